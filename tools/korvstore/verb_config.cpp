// init, config show, operators, operator set
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "platform/Paths.h"
#include "store/base/CodePage.h"
#include "store/base/DateTime.h"
#include "store/base/FileAccess.h"
#include "store/base/WholeFile.h"
#include "store/config/Config.h"
#include "store/config/Security.h"

#include <cstdio>
#include <filesystem>

namespace korv::tool {

namespace {

// Command-line verbs for the station's configuration and its operators. Init makes the data folder
// and the two files in it, config show and operators print what those files hold, and operator set
// writes a single entry. The verbs share no state in memory: each one loads what it needs from the
// files into a local record. Arguments are checked before the folder is looked at, so a mistyped
// command changes nothing. Apart from init, which makes the folder, each verb refuses to go on
// when it is missing, so init has to come first on a new station.
bool DataFolderExists() {
    // With an error code passed in, is_directory does not throw: a path that cannot be examined
    // gives false, just like a missing one or a plain file.
    std::error_code ec;
    return std::filesystem::is_directory(platform::DataFolder(), ec);
}

std::string Text(std::string_view stationBytes) {
    return Shown(stationBytes);
}

} // namespace

// Creates what is missing and keeps the rest, so a second run reports both files as kept. Nothing
// is rolled back: if the security file fails, a configuration made a moment earlier stays, and the
// next run finds it.
KORVSTORE_VERB(InitVerb, "init",
               "init   make a fresh data folder: configuration files and security file with the default operator") {
    if (!args.empty())
        return UsageError("init takes no arguments");
    if (!DataFolderExists() && platform::MakeFolders(platform::DataFolder()) != 0)
        return Refuse("cannot create the data folder " + platform::DataFolder());
    // Asked again because a zero from MakeFolders is not taken as proof; the steps below need a
    // directory that is really there.
    if (!DataFolderExists())
        return Refuse("cannot create the data folder " + platform::DataFolder());

    // Must be taken before the load, which creates a missing file: looked at afterwards, a new
    // file would be reported as kept. A file of 0 bytes already counts as present.
    const bool hadCompany = FileSizeAt(platform::DataPath(kCompanyFile)) >= 0;
    TCompanyConfig config;
    // The loaded record is not used afterwards; the call is made for its effect on the disk and
    // for its status.
    if (Status s = LoadCompanyConfigAtStart(&config); !s.ok())
        return Refuse("cannot load or create the configuration in " + platform::DataPath(kCompanyFile) + " (" +
                      s.ToString() + ")");

    // The same order as for the configuration: ReadSecurityFile makes a missing file, so the look
    // has to come first.
    const bool hadSecurity = FileSizeAt(platform::DataPath(kSecurityFile)) >= 0;
    TSecurityRecord sec;
    if (Status why; !ReadSecurityFile(sec, &why))
        return Refuse("cannot read or create the security file " + platform::DataPath(kSecurityFile) + " (" +
                      why.ToString() + ")");

    std::printf("data folder: %s\n", platform::DataFolder().c_str());
    std::printf("configuration: %s\n", hadCompany ? "kept" : "created with the defaults");
    std::printf("security file: %s\n", hadSecurity ? "kept" : "created with the default operator 1");
    return 0;
}

KORVSTORE_VERB(ConfigVerb, "config", "config show [--json]   the main fields of the station configuration") {
    bool json = TakeFlag(args, "--json");
    if (args.size() != 1 || args[0] != "show")
        return UsageError("usage: config show [--json]");
    if (!DataFolderExists())
        return Refuse("no data folder " + platform::DataFolder());
    TCompanyConfig c;
    // A failed read ends the verb before anything is printed, so a half-filled record never passes
    // for the station's settings.
    if (Status s = ReadCompanyConfig(kCompanyFile, &c); !s.ok())
        return Refuse("no configuration could be read from " + platform::DataPath(kCompanyFile) + " (" + s.ToString() +
                      ")");
    // The SMTP and FTP passwords are never shown, only whether one is set.
    if (json) {
        // The writer gets the text fields as stored, while the plain listing below passes them
        // through Text. A field added to one list has to be added to the other by hand.
        JsonWriter w;
        w.BeginObject()
            .Field("installation_name", c.InstallationName.view())
            .Field("company_name", c.CompanyName.view())
            .Field("language_code", static_cast<int64_t>(c.LanguageCode))
            .Field("supervision_interval", FormatHHMM(c.SupervisionInterval))
            .Field("default_open_close_delay", FormatHHMM(c.DefaultOpenCloseDelay))
            .FieldBool("auto_late_check", c.AutoLateCheck != 0)
            .FieldBool("show_late_opening", c.ShowLateOpening != 0)
            .FieldBool("auto_save_all_events", c.AutoSaveAllEvents != 0)
            .FieldBool("auto_save_same_priority", c.AutoSaveSamePriority != 0)
            .FieldBool("auto_save_invalid_account", c.AutoSaveInvalidAccount != 0)
            .Field("buzzer_interval", static_cast<int64_t>(c.BuzzerInterval))
            .Field("smtp_server", c.SmtpServer.view())
            .Field("station_email", c.StationEmail.view())
            .Field("smtp_user", c.SmtpUser.view())
            .FieldBool("smtp_password_set", !c.SmtpPassword.empty())
            .Field("notice_priorities", c.NoticePriorities.view())
            .Field("dial_prefix", c.DialPrefix.view())
            .Field("currency_symbol", c.CurrencySymbol.view())
            .Field("next_invoice_number", static_cast<int64_t>(c.NextInvoiceNumber))
            .Field("backup_folder", c.BackupFolder.view())
            .FieldBool("auto_backup", c.AutoBackup != 0)
            .Field("auto_backup_hour", static_cast<int64_t>(c.AutoBackupHour))
            .FieldBool("full_backup", c.FullBackup != 0)
            .EndObject()
            .Print();
        return 0;
    }
    // The switches are stored as bytes; 0 is no and anything else is yes, the same test as the !=
    // 0 in the JSON branch.
    auto yes = [](uint8_t b) { return b ? "yes" : "no"; };
    std::printf("installation name: %s\n", Text(c.InstallationName.view()).c_str());
    std::printf("company name: %s\n", Text(c.CompanyName.view()).c_str());
    std::printf("language code: %d\n", c.LanguageCode);
    std::printf("supervision interval: %s\n", FormatHHMM(c.SupervisionInterval).c_str());
    std::printf("default open/close delay: %s\n", FormatHHMM(c.DefaultOpenCloseDelay).c_str());
    std::printf("automatic late check: %s\n", yes(c.AutoLateCheck));
    std::printf("show late opening: %s\n", yes(c.ShowLateOpening));
    std::printf("auto-save all events: %s\n", yes(c.AutoSaveAllEvents));
    std::printf("auto-save same priority: %s\n", yes(c.AutoSaveSamePriority));
    std::printf("auto-save invalid account: %s\n", yes(c.AutoSaveInvalidAccount));
    std::printf("buzzer interval: %d s\n", c.BuzzerInterval);
    std::printf("smtp server: %s\n", Text(c.SmtpServer.view()).c_str());
    std::printf("station e-mail: %s\n", Text(c.StationEmail.view()).c_str());
    std::printf("smtp user: %s\n", Text(c.SmtpUser.view()).c_str());
    std::printf("smtp password: %s\n", c.SmtpPassword.empty() ? "not set" : "set");
    std::printf("notice priorities: %s\n", Text(c.NoticePriorities.view()).c_str());
    std::printf("dial prefix: %s\n", Text(c.DialPrefix.view()).c_str());
    std::printf("currency symbol: %s\n", Text(c.CurrencySymbol.view()).c_str());
    std::printf("next invoice number: %d\n", c.NextInvoiceNumber);
    std::printf("backup folder: %s\n", Text(c.BackupFolder.view()).c_str());
    // The hour is printed even when automatic backup is off, so the stored setting stays visible.
    std::printf("automatic backup: %s at hour %d\n", yes(c.AutoBackup), c.AutoBackupHour);
    std::printf("full backup: %s\n", yes(c.FullBackup));
    return 0;
}

KORVSTORE_VERB(OperatorsVerb, "operators", "operators [--json]   the operators: number, level and name") {
    bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return UsageError("usage: operators [--json]");
    if (!DataFolderExists())
        return Refuse("no data folder " + platform::DataFolder());
    TSecurityRecord sec;
    if (Status why; !ReadSecurityFile(sec, &why))
        return Refuse("cannot read the security file " + platform::DataPath(kSecurityFile) + " (" + why.ToString() +
                      ")");
    // Passwords are never listed. An operator is a slot with a number, as the login finds him: the
    // operators page leaves the in-use flag of the slots it fills as it was.
    if (json) {
        JsonWriter w;
        w.BeginArray();
        // Entries come out in slot order, which need not be the order of their numbers: operator 7
        // in an earlier slot is listed before operator 2 in a later one.
        for (const TOperatorEntry& e : sec.Operators) {
            // A negative number marks a free slot.
            if (e.Number < 0)
                continue;
            // Level is a single character with no terminator, hence the view of length 1.
            w.BeginObject()
                .Field("number", static_cast<int64_t>(e.Number))
                .Field("name", e.Name.view())
                .Field("level", std::string_view(&e.Level, 1))
                .EndObject();
        }
        w.EndArray().Print();
        return 0;
    }
    for (const TOperatorEntry& e : sec.Operators) {
        if (e.Number < 0)
            continue;
        // The number is padded to three places so the columns line up: operator 7 with level A
        // starts the line with two blanks, then 7, two blanks and A.
        std::printf("%3d  %c  %s\n", e.Number, e.Level, Text(e.Name.view()).c_str());
    }
    return 0;
}

// Names an operator and gives its level as a second station would: only that operator's entry is
// written, into the file as it stands under its hold. A new operator takes the first free slot and
// has no password yet.
KORVSTORE_VERB(OperatorVerb, "operator",
               "operator set NUMBER LEVEL NAME   name operator NUMBER (1..99) with level A..M, keeping its password") {
    const auto usage = [] { return UsageError("usage: operator set NUMBER LEVEL NAME"); };
    // A nonzero result is already the exit code, so it is returned as it is.
    if (int r = ValuesOnly(args))
        return r;
    if (args.size() != 4 || args[0] != "set")
        return usage();
    const auto number = ParseInt(args[1]);
    // The range is checked on the wide parsed value, before the casts to int and int16_t further
    // down could cut it.
    if (!number || *number < 1 || *number > 99)
        return UsageError("operator numbers are 1..99");
    // Capitals only: "a" and "N" are both refused, as is a longer word such as "AB".
    if (args[2].size() != 1 || args[2][0] < 'A' || args[2][0] > 'M')
        return UsageError("levels are one letter A..M");
    const auto typed = StationArg(args[3], "NAME", -1);
    if (!typed)
        return 1;
    const std::string name = *typed;
    // An overlong name is refused, not cut: 20 bytes pass and 21 do not. The length is that of the
    // converted argument, the form in which it is stored.
    if (name.empty() || name.size() > decltype(TOperatorEntry::Name)::kCapacity)
        return UsageError("a name has 1..20 characters");
    if (!DataFolderExists())
        return Refuse("no data folder " + platform::DataFolder());
    // Read again under the file's hold: another station's change of the other operators stands.
    const Status s = UpdateSecurityFile([&](TSecurityRecord* r) {
        int slot = -1;
        // An existing entry with this number is looked for first, so setting a known operator
        // changes him in place and cannot give him a second slot.
        FindOperatorEntry(static_cast<int>(*number), *r, slot);
        if (slot < 0)
            FindOperatorEntry(-1, *r, slot);
        // Still negative means neither the number nor a free slot was found. The last slot,
        // kOperatorSlots - 1, is not given out or changed here either.
        if (slot < 0 || slot == kOperatorSlots - 1)
            return Status::Refused("no free operator slot");
        TOperatorEntry& e = r->Operators[static_cast<size_t>(slot)];
        if (e.Number < 0) {
            // Cleared before it is filled, so nothing left in the slot by an earlier operator, a
            // password included, passes to the new one. An existing operator skips this branch and
            // keeps his password and in-use flag.
            ClearOperatorEntry(e);
            e.InUse = 1;
            e.Number = static_cast<int16_t>(*number);
        }
        e.Name = name;
        e.Level = args[2][0];
        return Status::OK();
    });
    // A refusal from inside the update, such as no free slot, also ends up here, so "saved" is
    // printed only after the update succeeded.
    if (!s.ok())
        return Refuse(s.message());
    std::printf("operator %d saved\n", static_cast<int>(*number));
    return 0;
}

} // namespace korv::tool
