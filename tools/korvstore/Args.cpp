// The argument helpers of the verbs (Verb.h).
#include "tools/korvstore/Verb.h"

#include "languages/LanguePacks.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/base/ShownText.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"
#include "store/text/LockMessages.h"
#include "store/text/TypedText.h"

namespace korv::tool {

std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        // Without a further comma the count is npos minus from, which substr cuts to the rest of
        // the text. "A," thus gives "A" and then an empty part, since from may equal the length.
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

bool TakeFlag(Args& args, std::string_view flag) {
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (*it == flag) {
            // The erase invalidates the iterator, so the search ends here; a flag given twice
            // loses only its first occurrence.
            args.erase(it);
            return true;
        }
    }
    return false;
}

std::optional<std::string> TakeOption(Args& args, std::string_view opt, bool* bad) {
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (*it == opt) {
            if (it + 1 == args.end()) {
                if (bad)
                    *bad = true;
                args.erase(it);
                return std::nullopt;
            }
            // The value is copied before the erase destroys it. The next argument is taken
            // whatever it looks like, even when it starts with a dash.
            std::string v = *(it + 1);
            args.erase(it, it + 2);
            return v;
        }
        // The size test keeps the index in range, and the '=' test stops "--optional=x" from
        // matching "--opt". "--opt=" returns an empty value and leaves *bad alone, unlike a bare
        // "--opt" at the end.
        if (it->size() > opt.size() && it->compare(0, opt.size(), opt) == 0 && (*it)[opt.size()] == '=') {
            std::string v = it->substr(opt.size() + 1);
            args.erase(it);
            return v;
        }
    }
    return std::nullopt;
}

// Both outputs are written only after both arguments are accepted, so a nonzero return leaves them
// as they were.
int AccountPartitionArgs(const Args& args, std::string* account, int* partition, int (*usage)()) {
    if (args.size() != 2)
        return usage();
    auto typed = AccountArg(args[0]);
    if (!typed)
        return UsageError("ACCOUNT must be 1 to 10 hexadecimal digits");
    auto p = PartitionArg(args[1]);
    if (!p)
        return usage();
    *account = *typed;
    *partition = *p;
    return 0;
}

std::string DateText(const TDateRec& d) {
    return IsDateEmpty(d) ? std::string() : FormatDateYMD(d);
}

void WriteBlockList(JsonWriter& w, std::span<const int32_t> blocks) {
    w.Key("blocks").BeginArray();
    for (int32_t b : blocks) {
        // The first negative number ends the list, so 5, 9, -1, 7 writes [5,9]. A span without one
        // is written whole.
        if (b < 0)
            break;
        w.Int(b);
    }
    w.EndArray();
}

std::optional<long long> ParseInt(std::string_view s) {
    // Eighteen digits reach at most 999999999999999999, which fits a long long, so the loop needs
    // no overflow check. Signs fail the digit test below: "-5" and "+5" give nullopt.
    if (s.empty() || s.size() > 18)
        return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<std::string> AccountArg(std::string_view typed) {
    return TypedAccountNumber(typed);
}

std::optional<int> PartitionArg(std::string_view typed) {
    if (typed == "A" || typed == "a")
        return 10;
    auto n = ParseInt(typed);
    // ParseInt gives no negative numbers, so the upper bound is the only range check needed. "10"
    // and "A" mean the same partition.
    if (!n || *n > 10)
        return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<TDateRec> DateArg(std::string_view typed) {
    if (typed.size() != 10 || typed[4] != '-' || typed[7] != '-')
        return std::nullopt;
    // The length and dash checks above fix each part's place, so "2006-12-15" splits into 2006, 12
    // and 15. Four digits at most also means the casts to uint16_t lose nothing.
    auto y = ParseInt(typed.substr(0, 4)), m = ParseInt(typed.substr(5, 2)), d = ParseInt(typed.substr(8, 2));
    if (!y || !m || !d)
        return std::nullopt;
    TDateRec date;
    date.year = static_cast<uint16_t>(*y);
    date.month = static_cast<uint16_t>(*m);
    date.day = static_cast<uint16_t>(*d);
    if (!IsValidDate(date))
        return std::nullopt;
    // Computed only once the date has passed IsValidDate, and from its parts, so the caller gets a
    // complete record.
    date.dayOfWeek = static_cast<uint16_t>(DayOfWeek(date.year, date.month, date.day));
    return date;
}

int TakeAccountKey(const std::string& account) {
    // The key is taken in the name of the driver's own session. Nothing here gives it back, and a
    // verb may write the account only after a return of 0.
    const Status s = TakeLockTold(kClientLockFile, account, kDriverSession.LockOwner());
    if (s.ok())
        return 0;
    // Held at another station (or a full table): the station's message, then what it means here.
    if (s.IsRefused()) {
        platform::TellRefusal(*platform::CurrentServices().prompter, s);
        return Refuse("account " + account + " is locked");
    }
    // A lock table that cannot be used: the take has said it, as the file problem it is, once.
    return 1;
}

bool HoldDriverPresence(platform::PresenceHold* hold) {
    if (Status s = HoldStationPresence(hold); !s.ok()) {
        (void)Refuse("this computer's presence cannot be held: " + s.message());
        return false;
    }
    return true;
}

std::string Shown(std::string_view stationBytes) {
    return ShownStationText(stationBytes);
}

TStationSettings ReadDriverStationSettings() {
    TStationSettings settings;
    // Missing settings are the defaults: no printer.
    if (!ReadStationSettings(&settings))
        settings = TStationSettings{};
    return settings;
}

TCompanyConfig ReadConfigOrDefaults() {
    TCompanyConfig config;
    // A missing or unreadable configuration leaves the defaults, which the verbs then use.
    if (!ReadCompanyConfig(kCompanyFile, &config).ok())
        config = TCompanyConfig{};
    return config;
}

// Besides returning the configuration, this switches the current language for the whole program.
// main calls it before running a verb over a data folder, so texts the verb shows or converts
// already follow the station.
TCompanyConfig ReadConfigAndSelectTexts() {
    TCompanyConfig config = ReadConfigOrDefaults();
    SelectLangue(config.LanguageCode, LangueFillers());
    return config;
}

std::optional<std::string> StationArg(std::string_view typed, std::string_view caption, int capacity) {
    std::string bytes, refusal;
    // An empty optional means refused and already reported, while an accepted text comes back as
    // the converted bytes.
    if (!TypedToStation(typed, caption, capacity, &bytes, &refusal)) {
        Refuse(refusal);
        return std::nullopt;
    }
    return bytes;
}

} // namespace korv::tool
