// codes, code and interpret: an account partition's alarm codes with their notes, editing one code
// as the dossier's code tab does, and what the event intake would make of a received code.
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "languages/LanguePacks.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "store/accounts/Clients.h"
#include "store/accounts/CodeNotes.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/base/TextHelpers.h"
#include "store/config/Config.h"
#include "store/intake/CodeInterpretation.h"
#include "store/text/LangueTable.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace korv::tool {

namespace {

// Lists and edits the alarm codes of an account partition and shows how a received code would be
// interpreted. An edit runs in three steps: LoadWork takes the account's key and reads the record,
// the codes and their notes; the command changes them in memory; SaveWork writes them back, and
// the key is released when the work object goes. Codes and notes are parallel tables, so the same
// index must be used, and moved, in both. Rows are typed and printed from 1 and indexed from 0.
// Listing and interpreting take no key and call no save.
std::string Text(std::string_view stationBytes) {
    return Shown(stationBytes);
}

// These words are input as well as output, since ParseType compares against them: changing one
// changes what --type accepts. A value without a word of its own shows as "other".
const char* TypeName(uint8_t type) {
    switch (type) {
    case kCodeTypeNone:
        return "none";
    case kCodeTypeNoProcedure:
        return "auto-log";
    case kCodeTypeTestSignal:
        return "auto-test";
    case kCodeTypeGuardRound:
        return "guard-round";
    case kCodeTypeOpening:
        return "opening";
    case kCodeTypeClosing:
        return "closing";
    default:
        return "other";
    }
}

// Tries each known type by its word and by its decimal number, so the two spellings cannot drift
// apart from the listing. The match is on the exact text: "4" is taken, "04" is not, and "other"
// is refused because only named types are tried.
std::optional<uint8_t> ParseType(std::string_view s) {
    for (uint8_t t : {kCodeTypeNone, kCodeTypeNoProcedure, kCodeTypeTestSignal, kCodeTypeGuardRound, kCodeTypeOpening,
                      kCodeTypeClosing})
        if (s == TypeName(t) || s == std::to_string(t))
            return t;
    return std::nullopt;
}

const char* TicketName(uint8_t ticket) {
    switch (ticket) {
    case kTicketNone:
        return "none";
    case 1:
        return "service";
    case 2:
        return "medical";
    case 3:
        return "follow-up";
    default:
        return "other";
    }
}

// An empty result means the text was not understood. The word "none" is a proper answer, with the
// value that takes the ticket off a code.
std::optional<uint8_t> ParseTicket(std::string_view s) {
    for (uint8_t t : {kTicketNone, uint8_t{1}, uint8_t{2}, uint8_t{3}})
        if (s == TicketName(t) || s == std::to_string(t))
            return t;
    return std::nullopt;
}

// Equal ends mean that there is no window, whatever the time: -1 and -1 give an empty text, and so
// do 800 and 800.
std::string WindowText(const TCodeEntry& e) {
    if (e.WindowStart == e.WindowEnd)
        return {};
    return FormatHHMM(e.WindowStart) + "-" + FormatHHMM(e.WindowEnd);
}

// The account's record, read whatever the operator group filter says (the driver is no login).
bool ReadAccount(const std::string& account, int32_t& recno, TClientRecord& client) {
    // Reset first, so that a number left over from the caller cannot pass for a record that was
    // found.
    recno = -1;
    LoadClient(account, recno, client, kDriverSession);
    // A damaged record (told on the way) is no answer for the account.
    return recno >= 0 && client.LoadedFlag != 0;
}

// Every line is written, empty ones too, so an element's place in the array is its line in the
// note. The text listing skips empty lines instead.
void WriteNoteJson(JsonWriter& w, const TCodeNote& note) {
    w.BeginObject().Key("lines").BeginArray();
    for (const auto& line : note.NoteLines)
        w.String(line.view());
    w.EndArray().Key("begin").Utf8(DateText(note.NoteBegin)).Key("end").Utf8(DateText(note.NoteEnd)).EndObject();
}

// The row is the number a user types, already counted from 1 by the caller. The "note" key is
// always present: a null pointer and an empty note both give null, so a reader need not tell them
// apart.
void WriteCodeJson(JsonWriter& w, int row, const TCodeEntry& e, const TCodeNote* note) {
    w.BeginObject()
        .Field("row", static_cast<int64_t>(row))
        .Field("pattern", e.CodePattern.view())
        .Field("description", e.CodeDescription.view())
        .Key("type")
        .Utf8(TypeName(e.CodeType))
        .Field("priority", static_cast<int64_t>(e.Priority))
        .Field("delay", static_cast<int64_t>(e.Delay))
        .Key("ticket")
        .Utf8(TicketName(e.TicketKind))
        .FieldBool("notice", e.NoticeFlag != 0)
        .Field("procedure1", e.Procedure1.view())
        .Field("procedure2", e.Procedure2.view())
        .Key("window")
        .Utf8(WindowText(e))
        .Field("note_link", static_cast<int64_t>(e.NoteLink));
    w.Key("note");
    if (note && !IsCodeNoteEmpty(*note))
        WriteNoteJson(w, *note);
    else
        w.Null();
    w.EndObject();
}

// --- codes ---

int CodesUsage() {
    return UsageError("usage: codes ACCOUNT PARTITION [--json]   (PARTITION 0..10 or A)");
}

// --- code set / delete ---

int CodeUsage() {
    return UsageError(
        "usage: code set ACCOUNT PARTITION [--row N] [--pattern P] [--description D] [--type T] [--priority 0-9]\n"
        "         [--delay 0-99] [--ticket K] [--notice 0|1] [--proc1 KEYS] [--proc2 KEYS] [--window HHMM-HHMM|none]\n"
        "         [--note-line TEXT]... [--note-begin YYYY-MM-DD|none] [--note-end YYYY-MM-DD|none]\n"
        "       code delete ACCOUNT PARTITION ROW\n"
        "  T: none auto-log auto-test guard-round opening closing (or 255 1 2 3 4 5); K: none service medical "
        "follow-up");
}

// Everything one edit holds between reading and writing. The destructor gives the account's key
// back, so an early return at any step needs no cleanup of its own. Copying is ruled out because a
// second object would release the same key again.
struct TCodeWork {
    std::string account;
    int partition = 0;
    int32_t recno = -1;
    std::unique_ptr<TClientRecord> client = std::make_unique<TClientRecord>();
    std::unique_ptr<TCodeTable> table = std::make_unique<TCodeTable>();
    std::unique_ptr<TCodeNotes> notes = std::make_unique<TCodeNotes>();
    // Filled when the codes are read and handed back when they are saved, so the save knows which
    // blocks the table came from.
    TCodeBlockList blocks{};
    // Becomes true only once the key is really held. Without it, a failed attempt would make the
    // destructor release a key that belongs to another holder.
    bool locked = false;

    TCodeWork() = default;
    TCodeWork(const TCodeWork&) = delete;
    TCodeWork& operator=(const TCodeWork&) = delete;
    ~TCodeWork() {
        if (locked)
            ReleaseLock(kClientLockFile, account);
    }
};

// Takes the account's key (held as long as `w`), then loads the partition's codes and notes: no
// dossier saves them between the read and the write. Refuses when the account is missing or locked.
int LoadWork(const std::string& typedAccount, const std::string& typedPartition, TCodeWork& w) {
    auto account = AccountArg(typedAccount);
    if (!account)
        return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
    auto partition = PartitionArg(typedPartition);
    if (!partition)
        return CodeUsage();
    // Stored before the key is taken, because the destructor releases the key under this name.
    w.account = *account;
    w.partition = *partition;
    if (int r = TakeAccountKey(w.account))
        return r;
    w.locked = true;
    if (!ReadAccount(w.account, w.recno, *w.client))
        return Refuse("no account " + w.account);
    // SaveCodeTable is given the record but no partition number, so the partition being edited has
    // to be marked in the record itself.
    w.client->CurrentPartition = static_cast<uint8_t>(w.partition);
    Status chain;
    LoadCodeTable(*w.table, w.blocks, w.client->Partitions[w.partition].FirstCodeBlock, &chain);
    if (!chain.ok())
        std::fprintf(stderr, "korvstore: %s\n", chain.ToString().c_str());
    // Comes after the codes, because the notes are found through the links in the loaded table.
    LoadCodeNotes(*w.notes, *w.table);
    return 0;
}

// Notes first (the entries receive their note links), then the table, then the account record.
int SaveWork(TCodeWork& w) {
    // Copied before the table is saved, since that save can give the partition a new first block.
    // Comparing the two states afterwards shows which links moved.
    const TClientRecord before = *w.client;
    Status s = SaveCodeNotes(*w.notes, *w.table);
    if (s.ok())
        s = SaveCodeTable(*w.client, *w.table, w.blocks);
    // Only the code table's links the save moved, into the record as it stands.
    if (s.ok())
        s = SaveClientMerged(
            *w.client,
            [&before, now = *w.client](TClientRecord* r) {
                // If only partition 3 went from -1 to block 52, only that link is written. The
                // other partitions keep whatever the stored record holds by then, so the older
                // copy in memory does not undo their changes.
                for (size_t p = 0; p < now.Partitions.size(); ++p)
                    if (now.Partitions[p].FirstCodeBlock != before.Partitions[p].FirstCodeBlock)
                        r->Partitions[p].FirstCodeBlock = now.Partitions[p].FirstCodeBlock;
                return Status::OK();
            },
            kDriverSession);
    if (!s.ok())
        return Refuse(s.ToString());
    return 0;
}

// The options of `code set`, as given.
struct CodeSetOptions {
    // Values are kept as typed and checked later. An empty optional means the option was not given
    // and the stored field stays as it is, which is what lets one command change a single field of
    // an existing code.
    std::optional<std::string> row, pattern, description, type, priority, delay, ticket, notice, proc1, proc2, window;
    std::vector<std::string> noteLines;
    std::optional<std::string> noteBegin, noteEnd;
};

// Texts are taken as the code tab takes them: too long refused (and told).
bool CodeStationText(const std::string& utf8, int capacity, const char* what, std::string* out) {
    auto bytes = StationArg(utf8, what, capacity);
    if (bytes)
        *out = std::move(*bytes);
    return bytes.has_value();
}

// The code's fields given, set in `e`: 0, else the exit status of the first one refused.
int SetCodeFields(const CodeSetOptions& o, TCodeEntry& e) {
    // Fields are set one by one as they pass, so a refusal can leave the entry half changed. That
    // stays in memory: the caller returns without calling SaveWork.
    std::string text;
    if (o.pattern) {
        if (!CodeStationText(*o.pattern, 20, "the code", &text))
            return 1;
        // Only a to z are raised, so "e1a0" becomes "E1A0" while accented letters and other
        // station bytes stay untouched.
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        e.CodePattern = text;
    }
    if (o.description) {
        if (!CodeStationText(*o.description, 40, "the description", &text))
            return 1;
        e.CodeDescription = text;
    }
    if (o.type) {
        auto t = ParseType(*o.type);
        if (!t)
            return CodeUsage();
        e.CodeType = *t;
    }
    if (o.priority) {
        auto n = ParseInt(*o.priority);
        if (!n || *n > 9)
            return UsageError("--priority takes 0..9");
        e.Priority = static_cast<uint8_t>(*n);
    }
    if (o.delay) {
        auto n = ParseInt(*o.delay);
        if (!n || *n > 99)
            return UsageError("--delay takes 0..99 minutes");
        e.Delay = static_cast<uint8_t>(*n);
    }
    if (o.ticket) {
        auto t = ParseTicket(*o.ticket);
        if (!t)
            return CodeUsage();
        e.TicketKind = *t;
    }
    if (o.notice) {
        if (*o.notice != "0" && *o.notice != "1")
            return UsageError("--notice takes 0 or 1");
        e.NoticeFlag = *o.notice == "1" ? 1 : 0;
    }
    if (o.proc1) {
        if (!CodeStationText(*o.proc1, 40, "procedure 1", &text))
            return 1;
        e.Procedure1 = text;
    }
    if (o.proc2) {
        // The limit is 39 here but 40 for procedure 1. Accents are folded in this one only, after
        // the length has been accepted.
        if (!CodeStationText(*o.proc2, 39, "procedure 2", &text))
            return 1;
        FoldAccents(text);
        e.Procedure2 = text;
    }
    if (o.window) {
        if (*o.window == "none") {
            // Two equal ends are what WindowText reads as no window.
            e.WindowStart = e.WindowEnd = -1;
        } else {
            const size_t dash = o.window->find('-');
            int h1 = 0, m1 = 0, h2 = 0, m2 = 0;
            // The dash is tested first, so its position is used only if there is one. Both halves
            // must parse before either end is stored: "0830-1700" gives 8, 30, 17 and 0, kept as
            // 830 and 1700.
            if (dash == std::string::npos || !ParseHHMMText(o.window->substr(0, dash), h1, m1) ||
                !ParseHHMMText(o.window->substr(dash + 1), h2, m2))
                return UsageError("--window takes HHMM-HHMM (or none)");
            e.WindowStart = static_cast<int16_t>(h1 * 100 + m1);
            e.WindowEnd = static_cast<int16_t>(h2 * 100 + m2);
        }
    }
    return 0;
}

// The note's lines and dates given, set in `note`: 0, else the exit status of the first one refused.
int SetCodeNote(const CodeSetOptions& o, TCodeNote& note) {
    std::string text;
    // Checked before the loop below, which uses the count of given lines as an index into the
    // note.
    if (o.noteLines.size() > static_cast<size_t>(kCodeNoteLineCount))
        return UsageError("a note has ten lines");
    if (!o.noteLines.empty()) {
        // Giving any line replaces the whole text. Without this clearing, two new lines over a
        // note of five would leave the old lines three to five behind. If no line is given, the
        // text is kept and only the dates may change.
        for (auto& line : note.NoteLines)
            line.Clear();
        for (size_t i = 0; i < o.noteLines.size(); ++i) {
            if (!CodeStationText(o.noteLines[i], kCodeNoteLineCapacity, "a note line", &text))
                return 1;
            note.NoteLines[i] = text;
        }
    }
    // One loop treats both dates alike, each option paired with the field it sets. An option that
    // was not given leaves its date alone, while "none" clears it.
    for (auto [given, date] : {std::pair{&o.noteBegin, &note.NoteBegin}, std::pair{&o.noteEnd, &note.NoteEnd}}) {
        if (!*given)
            continue;
        if (**given == "none") {
            ClearDate(*date);
            continue;
        }
        auto d = DateArg(**given);
        if (!d)
            return UsageError("note dates take YYYY-MM-DD (or none)");
        *date = *d;
    }
    return 0;
}

int CodeSet(Args& args) {
    bool bad = false;
    CodeSetOptions o;
    o.row = TakeOption(args, "--row", &bad);
    o.pattern = TakeOption(args, "--pattern", &bad);
    o.description = TakeOption(args, "--description", &bad);
    o.type = TakeOption(args, "--type", &bad);
    o.priority = TakeOption(args, "--priority", &bad);
    o.delay = TakeOption(args, "--delay", &bad);
    o.ticket = TakeOption(args, "--ticket", &bad);
    o.notice = TakeOption(args, "--notice", &bad);
    o.proc1 = TakeOption(args, "--proc1", &bad);
    o.proc2 = TakeOption(args, "--proc2", &bad);
    o.window = TakeOption(args, "--window", &bad);
    // Each call takes one occurrence out of the arguments, so the option may be repeated. The loop
    // ends when none is left, and every turn adds one line to the note.
    while (auto line = TakeOption(args, "--note-line", &bad))
        o.noteLines.push_back(*line);
    o.noteBegin = TakeOption(args, "--note-begin", &bad);
    o.noteEnd = TakeOption(args, "--note-end", &bad);
    if (int r = ValuesOnly(args))
        return r;
    if (bad || args.size() != 2)
        return CodeUsage();

    // Lives until the function returns, so the key covers the read, the change and the save. The
    // argument count is checked above, before any key is taken.
    TCodeWork w;
    if (int r = LoadWork(args[0], args[1], w); r != 0)
        return r;

    int index = 0;
    if (o.row) {
        auto n = ParseInt(*o.row);
        if (!n || *n < 1 || *n > kCodeTableSize)
            return UsageError("--row takes a row 1..400");
        index = static_cast<int>(*n) - 1;
    } else {
        // After the last code in use.
        index = kCodeTableSize;
        // Searches from the end, so gaps are not filled: with rows 1, 2 and 5 in use the index
        // stops at 5, which is row 6. An empty table gives index 0, row 1. If the last row is in
        // use the index stays at 400, and no row follows it.
        while (index > 0 && IsCodeEntryEmpty((*w.table)[index - 1]))
            --index;
        if (index == kCodeTableSize)
            return Refuse("the partition's 400 codes are in use");
    }
    TCodeEntry& e = (*w.table)[index];
    TCodeNote& note = (*w.notes)[index];

    if (int r = SetCodeFields(o, e); r != 0)
        return r;
    if (int r = SetCodeNote(o, note); r != 0)
        return r;
    // The note carries its own copy of the account and the pattern. They are set after the options
    // were applied, so a pattern changed by this command reaches the note too.
    note.Account = w.client->Account;
    note.CodePattern = e.CodePattern;

    if (int r = SaveWork(w); r != 0)
        return r;
    if (IsCodeEntryEmpty(e))
        std::printf("row %d of account %s partition %d is empty and was dropped\n", index + 1, w.account.c_str(),
                    w.partition);
    else
        std::printf("code %s written at row %d of account %s partition %d\n", Text(e.CodePattern.view()).c_str(),
                    index + 1, w.account.c_str(), w.partition);
    return 0;
}

int CodeDelete(Args& args) {
    if (int r = ValuesOnly(args))
        return r;
    if (args.size() != 3)
        return CodeUsage();
    TCodeWork w;
    if (int r = LoadWork(args[0], args[1], w); r != 0)
        return r;
    auto n = ParseInt(args[2]);
    if (!n || *n < 1 || *n > kCodeTableSize)
        return UsageError("ROW takes a row 1..400");
    const int index = static_cast<int>(*n) - 1;
    // The rows below move up with their notes; the deleted code's note record is released.
    const int32_t releasedLink = (*w.table)[index].NoteLink;
    // Deleting row 3 brings row 4 to index 2, row 5 to index 3 and so on. Both tables must shift
    // by the same step, or the notes would end up beside other codes. The ranges overlap, which a
    // forward move allows because the target starts before the source. For row 400 there is
    // nothing to move.
    std::move(w.table->begin() + index + 1, w.table->end(), w.table->begin() + index);
    std::move(w.notes->begin() + index + 1, w.notes->end(), w.notes->begin() + index);
    // After the shift the last place still holds leftovers of the row that moved up, so it is
    // emptied in both tables.
    ClearCodeEntry(w.table->back());
    ClearCodeNote(w.notes->back());
    if (int r = SaveWork(w); r != 0)
        return r;
    // Only after the save succeeded, since until then the stored table still refers to this note.
    // A negative link means the code had no note record.
    if (releasedLink >= 0) {
        int32_t link = releasedLink;
        Status s = DeleteCodeNote(link);
        if (!s.ok())
            return Refuse(s.ToString());
    }
    std::printf("row %d of account %s partition %d deleted\n", index + 1, w.account.c_str(), w.partition);
    return 0;
}

// --- interpret ---

int InterpretUsage() {
    return UsageError("usage: interpret ACCOUNT CODE [--partition P] [--json]   (P 0..10 or A; nothing is stored)");
}

// The intake's side effects, listed instead of made.
struct DryRunHooks : TCodeInterpretHooks {
    void ClientMoved(const TClientRecord& client, int32_t recno) override {
        effects.push_back("event moved to account " + Text(client.Account.view()) + " (record " +
                          std::to_string(recno) + ")");
    }
    void RestampAutoTest(int32_t link) override { effects.push_back("auto test " + std::to_string(link) + " stamped"); }
    void CheckGuardRoundEvent(int32_t link, uint8_t&) override {
        effects.push_back("guard round " + std::to_string(link) + " checked");
    }
    void SetAreaDisarmed(std::string_view account, int partition, const TDateRec&, const TTimeRec&) override {
        effects.push_back("partition " + std::to_string(partition) + " of " + Text(account) + " disarmed");
    }
    void SetAreaArmed(std::string_view account, int partition, const TDateRec&, const TTimeRec&) override {
        effects.push_back("partition " + std::to_string(partition) + " of " + Text(account) + " armed");
    }
    void EraseClosingDelay(std::string_view account, int partition) override {
        effects.push_back("closing delay " + Text(account) + ".R" + std::to_string(partition) + " ended");
    }
    // Collected in the order the interpretation calls the hooks. The account texts have been
    // through Text by then, so the lines can be printed or written to JSON without another
    // conversion.
    std::vector<std::string> effects;
};

} // namespace

// Prints what could be read of the table even if its block chain is damaged, and reports the
// damage at the end through a refusal. It works without the account's key, so it can run while the
// account is being edited elsewhere.
KORVSTORE_VERB(CodesVerb, "codes", "codes ACCOUNT PARTITION [--json]   the alarm codes of an account partition") {
    bool json = TakeFlag(args, "--json");
    std::string account;
    int partition = 0;
    if (int r = AccountPartitionArgs(args, &account, &partition, CodesUsage))
        return r;
    int32_t recno = -1;
    auto client = std::make_unique<TClientRecord>();
    if (!ReadAccount(account, recno, *client))
        return Refuse("no account " + account);

    auto table = std::make_unique<TCodeTable>();
    auto notes = std::make_unique<TCodeNotes>();
    TCodeBlockList blocks;
    Status chain;
    LoadCodeTable(*table, blocks, client->Partitions[partition].FirstCodeBlock, &chain);
    LoadCodeNotes(*notes, *table);
    if (json) {
        JsonWriter w;
        w.BeginObject().Field("account", client->Account.view()).Field("partition", static_cast<int64_t>(partition));
        WriteBlockList(w, blocks);
        w.Key("codes").BeginArray();
        // Runs over the whole table instead of stopping at the first empty row, because codes can
        // have gaps between them. The row given is the one that "code set --row" and "code delete"
        // expect.
        for (int i = 0; i < kCodeTableSize; ++i)
            if (!IsCodeEntryEmpty((*table)[i]))
                WriteCodeJson(w, i + 1, (*table)[i], &(*notes)[i]);
        w.EndArray().EndObject().Print();
    } else {
        for (int i = 0; i < kCodeTableSize; ++i) {
            const TCodeEntry& e = (*table)[i];
            if (IsCodeEntryEmpty(e))
                continue;
            std::printf("%d\t%s\t%s\t%s\tpriority %d\tdelay %d\tticket %s%s\t%s", i + 1,
                        Text(e.CodePattern.view()).c_str(), Text(e.CodeDescription.view()).c_str(),
                        TypeName(e.CodeType), e.Priority, e.Delay, TicketName(e.TicketKind),
                        e.NoticeFlag ? "\tnotice" : "", Text(e.Procedure1.view()).c_str());
            // In this form the window appears only next to procedure 2. The JSON form writes both
            // keys for every code, empty or not.
            if (!e.Procedure2.empty())
                std::printf("\t%s %s", Text(e.Procedure2.view()).c_str(), WindowText(e).c_str());
            std::printf("\n");
            const TCodeNote& note = (*notes)[i];
            if (IsCodeNoteEmpty(note))
                continue;
            std::printf("\tnote %s..%s:", DateText(note.NoteBegin).c_str(), DateText(note.NoteEnd).c_str());
            for (const auto& line : note.NoteLines)
                if (!line.empty())
                    std::printf(" | %s", Text(line.view()).c_str());
            std::printf("\n");
        }
    }
    return chain.ok() ? 0 : Refuse(chain.ToString());
}

KORVSTORE_VERB(CodeVerb, "code", "code set|delete ACCOUNT PARTITION ...   edit one alarm code (code help)") {
    if (args.empty())
        return CodeUsage();
    const std::string action = args[0];
    args.erase(args.begin());
    if (action == "set")
        return CodeSet(args);
    if (action == "delete")
        return CodeDelete(args);
    return CodeUsage();
}

// Runs the real interpretation on a made-up event, with hooks that note each side effect as text.
// The record and the event are local, so what the interpretation changes in them ends up in the
// report and not in a save.
KORVSTORE_VERB(InterpretVerb, "interpret",
               "interpret ACCOUNT CODE [--partition P] [--json]   what the intake would make of a received code") {
    bool json = TakeFlag(args, "--json");
    bool bad = false;
    auto partitionText = TakeOption(args, "--partition", &bad);
    if (bad || args.size() != 2)
        return InterpretUsage();
    auto account = AccountArg(args[0]);
    if (!account)
        return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
    int partition = 0;
    if (partitionText) {
        auto p = PartitionArg(*partitionText);
        if (!p)
            return InterpretUsage();
        partition = *p;
    }
    // The texts and notice priorities of the station.
    const TCompanyConfig config = ReadConfigAndSelectTexts();

    int32_t recno = -1;
    auto client = std::make_unique<TClientRecord>();
    if (!ReadAccount(*account, recno, *client))
        return Refuse("no account " + *account);
    // As the intake: the received code cut to 20 and without blanks; the received partition is
    // worked in when it has codes, else partition 0.
    std::string code = Utf8ToStation(args[1]).substr(0, 20);
    // Blanks go after the cut, not before: a text of 22 characters with two blanks among the first
    // 20 keeps 18, not 20.
    std::erase(code, ' ');
    // Kept apart because code itself is handed to the interpretation; the JSON output reports this
    // copy.
    const std::string received = code;
    // If partition 3 was asked for and its first block is -1, the codes of partition 0 are worked
    // with while the event below still carries partition 3. Block 0 counts as having codes.
    client->CurrentPartition =
        client->Partitions[partition].FirstCodeBlock < 0 ? uint8_t{0} : static_cast<uint8_t>(partition);
    // Cleared and then stamped with the local date and time, so an answer that depends on the time
    // holds for the moment the command runs.
    TEventRecord event;
    ClearEvent(event);
    ReadLocalDate(event.date);
    ReadLocalTime(event.time);
    event.partition = static_cast<uint8_t>(partition);

    DryRunHooks hooks;
    TCodeSearchResult search;
    // The record and its number are passed in and read again afterwards: when the event is moved
    // to another account, the output names the account and record they hold after the call.
    const bool matched = InterpretAlarmCode(*client, recno, code, event, hooks, config, &search);
    TCodeNote note;
    const bool noteShown = ReadValidCodeNote(note, event.codeNoteRecord);
    // Taken after the interpretation, for the same reason. A record without an account number is
    // shown as account "0".
    const std::string eventAccount = client->Account.empty() ? std::string("0") : client->Account.str();

    if (json) {
        JsonWriter w;
        w.BeginObject()
            .Field("code", received)
            .FieldBool("matched", matched)
            .Field("account", eventAccount)
            .Field("client_record", static_cast<int64_t>(recno))
            .Field("partition", static_cast<int64_t>(event.partition))
            .Field("working_partition", static_cast<int64_t>(client->CurrentPartition))
            .Field("type", static_cast<int64_t>(event.type))
            .Field("priority", static_cast<int64_t>(event.priority))
            .Field("delay", static_cast<int64_t>(event.delay))
            .Field("ticket", static_cast<int64_t>(event.ticketKind))
            .Field("note_link", static_cast<int64_t>(event.codeNoteRecord))
            .Field("notice_offset", static_cast<int64_t>(event.noticeOffset))
            .Field("procedure", event.procedure.view())
            .Field("text", event.text.view());
        // The keys "found", "problem" and "note" are always written, with null when there is
        // nothing to tell, so a reader can rely on them being there.
        w.Key("found");
        if (search.found)
            w.BeginObject()
                .Field("account", search.tableAccount.view())
                .Field("partition", static_cast<int64_t>(search.tablePartition))
                .Field("block", static_cast<int64_t>(search.block))
                .Field("index", static_cast<int64_t>(search.index))
                .Field("pattern", search.entry.CodePattern.view())
                .EndObject();
        else
            w.Null();
        w.FieldBool("fallback", search.fallbackUsed).Field("redirects", static_cast<int64_t>(search.redirects));
        w.Key("problem");
        if (search.problem.ok())
            w.Null();
        else
            w.Utf8(search.problem.ToString());
        w.Key("note");
        if (noteShown)
            WriteNoteJson(w, note);
        else
            w.Null();
        w.Key("effects").BeginArray();
        for (const auto& e : hooks.effects)
            w.Utf8(e);
        w.EndArray().EndObject().Print();
        return 0;
    }
    std::printf("account: %s\npartition: %d (codes of partition %d)\ntype: %d\npriority: %d\ndelay: %d\n"
                "procedure: %s\ntext: %s\n",
                Text(eventAccount).c_str(), event.partition, client->CurrentPartition, event.type, event.priority,
                event.delay, Text(event.procedure.view()).c_str(), Text(event.text.view()).c_str());
    // Entries are counted from 1 here and from 0 in the JSON "index": index 4 is printed as entry
    // 5.
    if (search.found)
        std::printf("found: account %s partition %d block %d entry %d%s\n", Text(search.tableAccount.view()).c_str(),
                    search.tablePartition, search.block, search.index + 1, search.fallbackUsed ? " (fallback)" : "");
    else
        std::printf("found: no\n");
    // A negative offset means that no notice applies, so the line is left out; the JSON form gives
    // the raw number.
    if (event.noticeOffset >= 0)
        std::printf("notice: %d\n", event.noticeOffset);
    if (!search.problem.ok())
        std::printf("problem: %s\n", search.problem.ToString().c_str());
    if (noteShown)
        for (const auto& line : note.NoteLines)
            if (!line.empty())
                std::printf("note: %s\n", Text(line.view()).c_str());
    for (const auto& e : hooks.effects)
        std::printf("effect: %s\n", e.c_str());
    return 0;
}

} // namespace korv::tool
