// The verbs of the store driver. Each verb file registers itself with KORVSTORE_VERB.
//
// Exit status: 0 success, 1 a refusal (said on standard error), 2 bad usage.
#pragma once

#include "platform/Presence.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/config/StationSettings.h"
#include "store/events/EventPrinter.h"
#include "store/intake/EventIntake.h"
#include "tools/common/Json.h"
#include "tools/korvstore/PrintModule.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korv {
class BackupStarter; // console/PeriodicTasks.h
} // namespace korv

namespace korv::tool {

using Args = std::vector<std::string>;
using VerbFn = int (*)(Args& args);

struct VerbInfo {
    const char* name;
    const char* usage;
    VerbFn fn;
};

// Registers a verb at start-up; used through KORVSTORE_VERB.
struct VerbRegistrar {
    VerbRegistrar(const char* name, const char* usage, VerbFn fn);
};
const std::vector<VerbInfo>& Verbs();

#define KORVSTORE_VERB_CAT2(a, b) a##b
#define KORVSTORE_VERB_CAT(a, b) KORVSTORE_VERB_CAT2(a, b)
// KORVSTORE_VERB(Fn, "name", "usage") { ... return 0; }  defines `static int Fn(Args& args)` and registers it.
#define KORVSTORE_VERB(fn, name, usage)                                                                                \
    static int fn(::korv::tool::Args& args);                                                                           \
    static ::korv::tool::VerbRegistrar KORVSTORE_VERB_CAT(g_reg_, fn)(name, usage, &fn);                               \
    static int fn([[maybe_unused]] ::korv::tool::Args& args)

// Prints "korvstore: <msg>" on standard error; returns 2 (usage) or 1 (refusal). A usage error whose
// message is not the verb's usage ("usage: ...") is followed by it once the verb returns.
int UsageError(std::string_view msg);
int Refuse(std::string_view msg);
// True once a usage error said a usage itself.
bool UsageSaid();

// A writing verb calls it once it has taken its options: 0 when every argument left is a value,
// else the usage error naming the option left where a value belongs ("city add --help" must not
// store a city named "--help"). A negative number is a value.
int ValuesOnly(const Args& args);

// Removes `flag` from args; true when it was there.
bool TakeFlag(Args& args, std::string_view flag);
// Removes "--opt VALUE" (or "--opt=VALUE") from args and returns VALUE. Sets *bad when the value is missing.
std::optional<std::string> TakeOption(Args& args, std::string_view opt, bool* bad = nullptr);
// The parts of a comma-separated option value ("A,B" -> {"A", "B"}; "" -> {""}).
std::vector<std::string> SplitAtCommas(const std::string& text);
// Parses a whole decimal number; nullopt when `s` is not one.
std::optional<long long> ParseInt(std::string_view s);

// The arguments the verbs share. Each gives nullopt for a text it does not accept.
// ACCOUNT: its stored form (TypedAccountNumber of store/base/TextHelpers.h).
std::optional<std::string> AccountArg(std::string_view typed);
// PARTITION: 0..10, or "A" (either case) for 10, as operators see partitions.
std::optional<int> PartitionArg(std::string_view typed);
// A date "YYYY-MM-DD" (1980..2098), with its day of week.
std::optional<TDateRec> DateArg(std::string_view typed);
// "ACCOUNT PARTITION", the two arguments of the verbs over an account partition's codes and users:
// 0, else the exit status of a usage error (`usage` printing the verb's usage).
int AccountPartitionArgs(const Args& args, std::string* account, int* partition, int (*usage)());
// A text argument a writing verb stores, as the station stores it (TypedToStation of
// store/text/TypedText.h, in the code page and language main selected from the data folder):
// nullopt, the refusal said on standard error, when the code page cannot hold one of its characters
// or it takes more than `capacity` bytes; the verb then exits 1 before it writes anything.
std::optional<std::string> StationArg(std::string_view typed, std::string_view caption, int capacity);
// A date as the verbs print it: "YYYY-MM-DD", empty for an empty date.
std::string DateText(const TDateRec& d);
// The key "blocks" and a block chain's record numbers, up to the first -1.
void WriteBlockList(JsonWriter& w, std::span<const int32_t> blocks);

// Takes the account's key in CLIENT.LCK for a verb that writes the account: 0 once taken; else the
// verb's exit status, 1, the reason said once: another station's hold as the station says it and
// "account N is locked", a lock table that cannot be used as the file problem it is.
int TakeAccountKey(const std::string& account);

// Holds this computer's presence for a verb that takes keys and runs a while (inject, the checks,
// supervise, the reindexes), so that another station frees its keys when it is killed, and never
// while it runs. False, the reason said on standard error, when it cannot be held.
bool HoldDriverPresence(platform::PresenceHold* hold);

// Station bytes as the driver shows them: UTF-8, with control characters (and the backslash) escaped
// ("\t", "\n", "\r", "\xNN", "\\"), so that a name never breaks a tab-separated line.
std::string Shown(std::string_view stationBytes);

// The configuration of the data folder, or the defaults when it has none (as the verbs take it).
TCompanyConfig ReadConfigOrDefaults();
// The same, with the station's texts made those of its language (every pack of languages/ held).
TCompanyConfig ReadConfigAndSelectTexts();

// This computer's alarm printer (PrintModule.h) when `settings` name one, else none; none too, with
// *error, when the printer module cannot load.
std::unique_ptr<ModulePrinter> MakeDriverPrinter(const TStationSettings& settings, std::string* error);
// Waits (a minute at most) for the pages handed over; false, each error said, when one failed.
bool FinishDriverPrinter(ModulePrinter* printer);

// This computer's settings; the defaults (no printer) when it has none.
TStationSettings ReadDriverStationSettings();

// The intake as the programs run it: the station's configuration and texts, the default hooks, and
// this computer's alarm printer (its events are spooled and their pages printed, as the receiver's).
struct DriverIntake {
    TCompanyConfig config = ReadConfigAndSelectTexts();
    TStationSettings settings = ReadDriverStationSettings();
    // Why this computer's alarm printer cannot print (the verb then refuses before it stores anything).
    std::string printerError;
    std::unique_ptr<ModulePrinter> printer = MakeDriverPrinter(settings, &printerError);
    std::atomic<bool> cancelled{false};
    TPrinting printing{printer.get(), settings, cancelled};
    TIntakeHooks hooks;
    TIntakeContext context{config, printing, hooks};

    bool FinishPrinting() { return FinishDriverPrinter(printer.get()); }
};

// The backup run as the driver runs it (verb_backup.cpp): a run that StartBackup starts runs at once
// on the backup thread and is waited for; its log goes to standard output and *failed tells whether
// the last one failed. REQUIRES: `config` and `failed` outlive the starter.
std::unique_ptr<BackupStarter> MakeDriverBackupStarter(const TCompanyConfig& config, bool* failed);

// Who the driver works as: nobody logs in through it, so its reads see every account and its
// entries carry operator 0, as the station's own work does.
inline const Session kDriverSession = Session::Station();

// account import (verb_import.cpp).
int ImportAccountsVerb(Args& args);

} // namespace korv::tool
