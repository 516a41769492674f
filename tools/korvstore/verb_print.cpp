// contact ACCOUNT show|set|clear|send, print-test, print-ticket, spool
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "platform/Services.h"
#include "store/accounts/Clients.h"
#include "store/accounts/NoticeContacts.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"
#include "store/config/Security.h"
#include "store/config/StationSettings.h"
#include "store/events/EventPrinter.h"
#include "store/text/LangueTable.h"
#include "tools/korvstore/PrintModule.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace korv::tool {

namespace {

// Shows, changes and uses an account's notice contact, and drives the alarm and ticket printers
// from the command line. The contact verb loads the account into a LoadedAccount, drops its first
// two arguments and hands the rest to one handler; set and clear both end in StoreContact, which
// writes under the account's key. The printing verbs settle on a printer, open a ModulePrinter,
// give it work and finish in FinishPrinting, which waits for the output and turns its errors into
// the exit status. Settings are read before the printer is opened, and a printer given as an
// option replaces the stored one for that run.
int ContactUsage() {
    return UsageError(
        "usage: contact ACCOUNT show [--json] | contact ACCOUNT set KIND [--number T] [--id I] [--baud B] "
        "[--delay D] [--flag1 0|1] [--flag2 0|1] | contact ACCOUNT clear | contact ACCOUNT send TEXT [--port P]\n"
        "  KIND: alpha (alphanumeric pager), numeric (numeric pager), email, sms");
}

const char* KindName(uint8_t kind) {
    switch (kind) {
    case kNoticeNone:
        return "none";
    case kNoticeAlphaPager:
        return "alpha";
    case kNoticeNumericPager:
        return "numeric";
    case kNoticeEmail:
        return "email";
    case kNoticeSms:
        return "sms";
    }
    // Reached for a stored byte that matches no known kind, so a damaged or newer record can still
    // be shown.
    return "unknown";
}

std::optional<uint8_t> ParseKind(std::string_view s) {
    // Compares against KindName, so the words accepted here are the ones that show prints. The
    // walk starts at the alpha pager, so "none" cannot be set as a kind; clear is the way to drop
    // a contact. A new kind is accepted only if its code lies between these two ends.
    for (uint8_t k = kNoticeAlphaPager; k <= kNoticeSms; ++k)
        if (s == KindName(k))
            return k;
    return std::nullopt;
}

struct LoadedAccount {
    std::string account;
    // Negative means no such account; LoadAccount tests this after the load.
    int32_t recno = -1;
    TClientRecord record;
};

// Fills *out and returns 0, or returns the exit status of the refusal. A missing account and one
// whose record cannot be read get different messages: the first is told by the negative recno, the
// second by LoadedFlag.
int LoadAccount(std::string_view typed, LoadedAccount* out) {
    auto account = AccountArg(typed);
    if (!account)
        return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
    out->account = *account;
    LoadClient(*account, out->recno, out->record, kDriverSession);
    if (out->recno < 0)
        return Refuse("no account " + *account);
    if (!out->record.LoadedFlag)
        return Refuse("account " + *account + " cannot be read");
    return 0;
}

int ShowContact(const LoadedAccount& a, Args& args) {
    bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return ContactUsage();
    int32_t offset = a.record.NoticeContact;
    TPagerRecord c;
    bool read = ReadPagerContact(c, offset);
    // The JSON form is written even when nothing was read, with "read" false, so a consumer must
    // look at that field before it uses the others. The text form stops at one line in that case.
    // Both exit with 0.
    if (json) {
        JsonWriter w;
        w.BeginObject().Field("account", a.account).Field("offset", static_cast<int64_t>(offset));
        w.FieldBool("read", read).Key("kind").Utf8(KindName(c.Kind));
        w.Field("owner", c.Account.view()).Field("number", c.Number.view()).Field("identifier", c.Identifier.view());
        w.Field("baud", c.Baud.view()).Field("delay", c.Delay.view());
        w.Field("flag1", static_cast<int64_t>(c.MessageFlag1)).Field("flag2", static_cast<int64_t>(c.MessageFlag2));
        w.EndObject().Print();
        return 0;
    }
    if (!read) {
        std::printf("account %s: no notice contact\n", a.account.c_str());
        return 0;
    }
    std::printf("account: %s\noffset: %d\nkind: %s\nnumber: %s\nidentifier: %s\nbaud: %s\ndelay: %s\nflags: %d %d\n",
                a.account.c_str(), offset, KindName(c.Kind), Shown(c.Number.view()).c_str(),
                Shown(c.Identifier.view()).c_str(), Shown(c.Baud.view()).c_str(), Shown(c.Delay.view()).c_str(),
                c.MessageFlag1, c.MessageFlag2);
    return 0;
}

// Writes the contact and the account's notice link, under the account's edit lock.
int StoreContact(LoadedAccount& a, const TPagerRecord& c, bool keep) {
    // A refusal here returns without ReleaseLock, because the key was not obtained.
    if (int r = TakeAccountKey(a.account))
        return r;
    // A copy, so that after the write it can be compared with the link in the account. When the
    // two are equal the account record needs no save.
    int32_t offset = a.record.NoticeContact;
    Status s = WritePagerContact(c, offset, keep);
    // The contact is written first and the account linked to it second, so a failed contact write
    // never changes the link.
    if (s.ok() && offset != a.record.NoticeContact) {
        // Only the link, into the record as it stands: another station's edit of the rest stays.
        s = SaveClientMerged(
            a.record,
            [offset](TClientRecord* r) {
                r->NoticeContact = offset;
                return Status::OK();
            },
            kDriverSession);
    }
    // Stands before the status check so that the key is given back on failure as well as on
    // success. A return added between taking the key and this line would have to release it too.
    ReleaseLock(kClientLockFile, a.account);
    if (!s.ok())
        return Refuse(s.ToString());
    if (keep) {
        std::printf("account %s: contact at offset %d\n", a.account.c_str(), offset);
    } else {
        std::printf("account %s: contact released\n", a.account.c_str());
    }
    return 0;
}

// Takes all options out of the arguments first, so that exactly one word, the KIND, must remain.
// Then it lays the given values over the stored contact and saves the result through StoreContact.
int SetContact(LoadedAccount& a, Args& args) {
    bool bad = false;
    auto number = TakeOption(args, "--number", &bad);
    auto id = TakeOption(args, "--id", &bad);
    auto baud = TakeOption(args, "--baud", &bad);
    auto delay = TakeOption(args, "--delay", &bad);
    auto flag1 = TakeOption(args, "--flag1", &bad);
    auto flag2 = TakeOption(args, "--flag2", &bad);
    if (bad || args.size() != 1)
        return ContactUsage();
    auto kind = ParseKind(args[0]);
    if (!kind)
        return ContactUsage();
    // True when the option is absent, leaving the stored flag alone, or is exactly "0" or "1";
    // false for other text, with *out unchanged.
    auto flag = [](const std::optional<std::string>& v, uint8_t* out) {
        if (!v)
            return true;
        if (*v != "0" && *v != "1")
            return false;
        *out = static_cast<uint8_t>(*v == "1");
        return true;
    };
    int32_t offset = a.record.NoticeContact;
    TPagerRecord c;
    (void)ReadPagerContact(c, offset); // the fields not given keep what is stored
    // Owner and kind are set on every run, whatever was read: the KIND word is required, unlike
    // the options.
    c.Account = a.account;
    c.Kind = *kind;
    // The texts as the record stores them, or refused before anything is written.
    auto put = [](const std::optional<std::string>& typed, const char* option, auto* field) {
        // An option that was not given counts as success and leaves the stored text in place.
        if (!typed)
            return true;
        // The limit comes from the field's own type, so each option is checked against the
        // capacity of the field it fills. The parameter is a pointer, hence remove_pointer_t.
        const auto bytes = StationArg(*typed, option, std::remove_pointer_t<decltype(field)>::kCapacity);
        if (bytes)
            *field = *bytes;
        return bytes.has_value();
    };
    // The chain stops at the first text refused, so later options are not looked at. Nothing is on
    // disk yet, only the local record has changed.
    if (!put(number, "--number", &c.Number) || !put(id, "--id", &c.Identifier) || !put(baud, "--baud", &c.Baud) ||
        !put(delay, "--delay", &c.Delay))
        return 1;
    if (!flag(flag1, &c.MessageFlag1) || !flag(flag2, &c.MessageFlag2))
        return UsageError("flags are 0 or 1");
    return StoreContact(a, c, true /*keep*/);
}

int ClearContact(LoadedAccount& a, Args& args) {
    if (!args.empty())
        return ContactUsage();
    // A negative link means the account has no contact, so there is nothing to release.
    if (a.record.NoticeContact < 0)
        return Refuse("account " + a.account + " has no notice contact");
    // Apart from the owner, the record passed on is a fresh one; the old texts are not read back.
    TPagerRecord c;
    c.Account = a.account;
    return StoreContact(a, c, false /*keep*/);
}

// Starts the sender program that fits the stored kind. Pagers are handed the contact's offset, SMS
// the record already read together with port and configuration. The account is only read here, so
// its key is not taken.
int SendContact(const LoadedAccount& a, Args& args) {
    bool bad = false;
    auto port = TakeOption(args, "--port", &bad);
    if (bad || args.size() != 1)
        return ContactUsage();
    int32_t offset = a.record.NoticeContact;
    TPagerRecord c;
    if (!ReadPagerContact(c, offset))
        return Refuse("account " + a.account + " has no notice contact");
    const std::string text = Utf8ToStation(args[0]);
    // Separate from the status: a sender can report success and still have started nothing, which
    // is refused further down with its own message.
    bool started = false;
    Status s;
    switch (c.Kind) {
    case kNoticeAlphaPager:
    case kNoticeNumericPager:
        s = StartPagerSender(offset, text, &started);
        break;
    // The braces are needed because this case declares initialised variables, and the later labels
    // may not jump past them.
    case kNoticeSms: {
        const TCompanyConfig config = ReadConfigOrDefaults(); // the dialling prefix
        TStationSettings settings;
        // Without settings the port must be given; the defaults name none.
        (void)ReadStationSettings(&settings);
        // A port typed on the command line wins over the one in the station settings.
        std::string smsPort = port ? Utf8ToStation(*port) : settings.SmsModemPort.str();
        s = StartSmsSender(a.account, text, c, smsPort, config, &started);
        break;
    }
    case kNoticeEmail:
        return Refuse("e-mail notices are mailed, not handed to a sender program");
    default:
        return Refuse("account " + a.account + " has no notice contact");
    }
    if (!s.ok())
        return Refuse(s.ToString());
    if (!started)
        return Refuse("nothing to send: the SMS port or the contact's number is empty");
    std::printf("account %s: %s sender started\n", a.account.c_str(), c.Kind == kNoticeSms ? "SMS" : "pager");
    return 0;
}

// Waits for the output and reports what it did.
int FinishPrinting(ModulePrinter& output) {
    // The wait is in milliseconds: 60000 is the minute named in the message.
    if (!output.WaitIdle(60000))
        return Refuse("the printer did not finish within a minute");
    auto errors = output.TakeErrors();
    // Only the first error is reported, and the file list is then left out. FinishDriverPrinter
    // prints them all instead.
    if (!errors.empty())
        return Refuse(errors.front().ToString());
    for (const auto& f : output.WrittenFiles())
        std::printf("%s\n", f.c_str());
    return 0;
}

// Returns nothing both when the option is absent and when it is wrong; only *bad tells the two
// apart, so callers must test it.
std::optional<int> PrinterOption(Args& args, bool* bad) {
    auto printer = TakeOption(args, "--printer", bad);
    if (!printer)
        return std::nullopt;
    auto n = ParseInt(*printer);
    // The upper end matters because callers store the number in a uint8_t: 256 would become 0,
    // which stands for no printer.
    if (!n || *n < 1 || *n > 255) {
        *bad = true;
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

} // namespace

// Null has two meanings: the station has no alarm printer, and then *error is untouched, or
// opening failed. Callers tell them apart by settings.AlarmPrinter or the error text.
std::unique_ptr<ModulePrinter> MakeDriverPrinter(const TStationSettings& settings, std::string* error) {
    return settings.AlarmPrinter != 0 ? OpenModulePrinter(error) : nullptr;
}

// A null printer counts as success, so the result of MakeDriverPrinter can be passed on unchecked
// when the station has no printer.
bool FinishDriverPrinter(ModulePrinter* printer) {
    if (!printer)
        return true;
    if (!printer->WaitIdle(60000)) {
        std::fprintf(stderr, "korvstore: the printer did not finish within a minute\n");
        return false;
    }
    const auto errors = printer->TakeErrors();
    for (const Status& e : errors)
        std::fprintf(stderr, "korvstore: %s\n", e.ToString().c_str());
    return errors.empty();
}

KORVSTORE_VERB(ContactVerb, "contact",
               "contact ACCOUNT show|set|clear|send ...   the account's notice contact (contact help for details)") {
    // This also answers "contact help": one word is too few, so the usage text appears before any
    // account is looked up.
    if (args.size() < 2)
        return ContactUsage();
    LoadedAccount a;
    if (int r = LoadAccount(args[0], &a); r != 0)
        return r;
    const std::string action = args[1];
    // The handlers get only what follows the action. The action was copied above because this
    // erase removes it.
    args.erase(args.begin(), args.begin() + 2);
    if (action == "show")
        return ShowContact(a, args);
    if (action == "set")
        return SetContact(a, args);
    if (action == "clear")
        return ClearContact(a, args);
    if (action == "send")
        return SendContact(a, args);
    return ContactUsage();
}

KORVSTORE_VERB(PrintTestVerb, "print-test",
               "print-test [--printer N] [--lines N]   a page of sample event lines on the alarm printer "
               "(KORV_PRINT_TO_PDF_DIR: as PDF files)") {
    bool bad = false;
    auto printer = PrinterOption(args, &bad);
    auto lines = TakeOption(args, "--lines", &bad);
    if (bad || !args.empty())
        return UsageError("usage: print-test [--printer 1..255] [--lines N]");
    int index = 0;
    // With a printer given, the station settings are not read at all.
    if (printer) {
        index = *printer;
    } else {
        TStationSettings settings;
        // Missing settings are the defaults: no alarm printer.
        (void)ReadStationSettings(&settings);
        index = settings.AlarmPrinter;
        if (index == 0)
            return Refuse("this computer has no alarm printer (use --printer N)");
    }
    int count = kEventDumpPageLines;
    if (lines) {
        auto n = ParseInt(*lines);
        if (!n || *n < 1 || *n > 1000)
            return UsageError("--lines takes 1..1000");
        count = static_cast<int>(*n);
    }

    TPrintPage page;
    page.kind = TPrintKind::Test;
    // Printers count from 1 for the user and from 0 in the page: --printer 1 gives index 0.
    page.printerIndex = index - 1;
    page.pointSize = kEventPagePointSize;
    page.title = "Korvane print test";
    TEventRecord e;
    ClearEvent(e);
    ReadLocalDate(e.date);
    ReadLocalTime(e.time);
    // In the last sample the letter e after \xE9 is written as \x65, because a hexadecimal escape
    // runs on through every hex digit that follows and a plain e would be taken into it.
    static const char* const kSamples[] = {"E130 Burglary",
                                           "R130 Restore",
                                           "E301 AC loss",
                                           "E401 Opening",
                                           "R401 Closing",
                                           "E110 Fire",
                                           "Porte d'entr\xE9\x65 ouverte"}; // station bytes, 1252
    // The samples repeat in turn. With seven of them, i = 7 starts over: account 1007, "E130
    // Burglary #8".
    for (int i = 0; i < count; ++i) {
        e.account = std::to_string(1000 + i);
        e.text = std::string(kSamples[i % std::size(kSamples)]) + " #" + std::to_string(i + 1);
        page.lines.push_back({{{FormatEventLine(e), kEventPagePointSize}}});
    }

    std::string error;
    auto output = OpenModulePrinter(&error);
    if (!output)
        return Refuse(error);
    // The page is moved away here and must not be used afterwards; the message below relies on
    // count and index instead.
    Status s = output->PrintPage(std::move(page));
    if (!s.ok())
        return Refuse(s.ToString());
    // With a PDF folder in use no printer is named; FinishPrinting lists the files written.
    if (output->PdfDir().empty())
        std::printf("printing %d lines on printer %d\n", count, index);
    return FinishPrinting(*output);
}

KORVSTORE_VERB(SpoolVerb, "spool",
               "spool ACCOUNT TEXT [--count N] [--printer N]   events as the intake spools them for the alarm "
               "printer (TEXT #1, #2, ...)") {
    bool bad = false;
    auto printer = PrinterOption(args, &bad);
    auto countText = TakeOption(args, "--count", &bad);
    if (bad || args.size() != 2)
        return UsageError("usage: spool ACCOUNT TEXT [--count N] [--printer 1..255]");
    auto account = AccountArg(args[0]);
    if (!account)
        return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
    int count = 1;
    if (countText) {
        auto n = ParseInt(*countText);
        if (!n || *n < 1 || *n > 100000)
            return UsageError("--count takes 1..100000");
        count = static_cast<int>(*n);
    }
    TStationSettings settings;
    // Missing settings are the defaults: no alarm printer.
    (void)ReadStationSettings(&settings);
    if (printer)
        settings.AlarmPrinter = static_cast<uint8_t>(*printer); // this run only
    if (settings.AlarmPrinter == 0)
        return Refuse("this computer has no alarm printer (use --printer N)");

    std::string error;
    auto output = OpenModulePrinter(&error);
    if (!output)
        return Refuse(error);
    std::atomic<bool> cancelled{false};
    // Built after the --printer override, so that the spooling works with the printer chosen for
    // this run. The cancel flag is required by TPrinting and stays false here.
    const TPrinting printing{output.get(), settings, cancelled};
    const std::string text = Utf8ToStation(args[1]);
    int failed = 0;
    // Each event gets its own number and a freshly read date and time, so a long run carries the
    // times at which its events were made.
    for (int i = 1; i <= count; ++i) {
        TEventRecord e;
        ClearEvent(e);
        e.account = *account;
        e.text = text + " #" + std::to_string(i);
        ReadLocalDate(e.date);
        ReadLocalTime(e.time);
        Status s = SpoolEventLine(printing, e);
        if (!s.ok()) {
            std::fprintf(stderr, "korvstore: %s\n", s.ToString().c_str());
            // One failure does not end the run; the remaining events are still tried and the total
            // is refused at the end.
            ++failed;
        }
    }
    // Runs even after failures, so that the events that were accepted still get printed before the
    // verb exits.
    int r = FinishPrinting(*output);
    if (failed > 0)
        return Refuse(std::to_string(failed) + " events could not be spooled");
    return r;
}

KORVSTORE_VERB(PrintTicketVerb, "print-ticket",
               "print-ticket ACCOUNT TEXT [--comment LINE]... [--installer NAME] [--operator N] [--printer N]   "
               "the service ticket of an event of the account, now") {
    bool bad = false;
    auto printer = PrinterOption(args, &bad);
    auto installer = TakeOption(args, "--installer", &bad);
    auto op = TakeOption(args, "--operator", &bad);
    std::vector<std::string> comments;
    // --comment may be repeated: each pass takes one out of the arguments until none is left,
    // keeping the order typed.
    while (auto c = TakeOption(args, "--comment", &bad))
        comments.push_back(*c);
    // The limit on comments also guards the copy into comment.lines below, which indexes without a
    // check of its own.
    if (bad || args.size() != 2 || comments.size() > kCommentLineCount)
        return UsageError("usage: print-ticket ACCOUNT TEXT [--comment LINE]... [--installer NAME] [--operator N] "
                          "[--printer 1..255]");
    LoadedAccount a;
    if (int r = LoadAccount(args[0], &a); r != 0)
        return r;
    ReadConfigAndSelectTexts();
    TStationSettings settings;
    // Missing settings are the defaults: no service printer.
    (void)ReadStationSettings(&settings);
    if (printer)
        settings.WorkOrderPrinter = static_cast<uint8_t>(*printer); // this run only
    if (settings.WorkOrderPrinter == 0)
        return Refuse("this computer has no service printer (use --printer N)");
    // A copy, so that --operator changes the number for this ticket and not the shared driver
    // session.
    Session session = kDriverSession;
    if (op) {
        auto n = ParseInt(*op);
        if (!n || *n > 99)
            return UsageError("--operator takes 0..99");
        session.op.Number = static_cast<int16_t>(*n);
    }
    TCommentBlock comment;
    ClearComment(comment);
    for (size_t i = 0; i < comments.size(); ++i)
        comment.lines[i] = Utf8ToStation(comments[i]);
    TDateRec date;
    TTimeRec time;
    ReadLocalDate(date);
    ReadLocalTime(time);

    std::string error;
    auto output = OpenModulePrinter(&error);
    if (!output)
        return Refuse(error);
    std::atomic<bool> cancelled{false};
    const TPrinting printing{output.get(), settings, cancelled};
    // Starts false because a good status alone does not prove a ticket: with the key held
    // elsewhere the call succeeds without printing, and the check below turns that into a refusal.
    bool printed = false;
    Status s = PrintAlarmSheet(printing, session, Utf8ToStation(args[1]), comment, a.record, time, date,
                               installer ? Utf8ToStation(*installer) : std::string(), &printed);
    // The wait is done only when the sheet was accepted; otherwise the refusal itself is the
    // result.
    int r = s.ok() ? FinishPrinting(*output) : Refuse(s.ToString());
    if (r == 0 && !printed)
        return Refuse("no ticket: another station holds the ticket printer's key \"8\"");
    return r;
}

} // namespace korv::tool
