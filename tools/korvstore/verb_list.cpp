// list, freelist: sorted account lists and free-record lists of the data folder
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "platform/Paths.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Groups.h"
#include "store/base/CodePage.h"
#include "store/base/FreeLists.h"
#include "store/base/SortedLists.h"
#include "store/events/Periods.h"

#include <cstdio>

namespace korv::tool {

namespace {

// The key rule of each kind of sorted list.
enum class ListKind { Accounts, Periods, ArmedPrefixes };

// A file typed by the user ("CLIENT.MDP", "\KORV\client.mdp") as the data-folder name of a file
// directly in the data folder: upper case, one plain file name. Empty when it is not one.
std::string DataFileName(std::string_view typed) {
    std::string name = Utf8ToStation(typed);
    for (std::string_view prefix : {"\\KORV\\", "/KORV/", "KORV/", "KORV\\"})
        if (platform::UpperName(name).rfind(prefix, 0) == 0)
            name.erase(0, prefix.size());
    if (!platform::IsSafeFileComponent(name))
        return {};
    return platform::UpperName(name);
}

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() > end.size() && s.substr(s.size() - end.size()) == end;
}

// The sorted lists of the data folder and the kind of their keys: the account list, the month list,
// the armed-state prefixes, a group's member list, an operator's group intersection. Any other file
// is no list, and is never written as one.
std::optional<ListKind> SortedListKind(const std::string& name) {
    if (name == "CLIENT.MDP")
        return ListKind::Accounts;
    if (name == "PERIOD.INX")
        return ListKind::Periods;
    if (name == "ARMED.INX")
        return ListKind::ArmedPrefixes;
    if (EndsWith(name, ".GRP") && IsUsableGroupName(name.substr(0, name.size() - 4)))
        return ListKind::Accounts;
    if (EndsWith(name, "TMPGRP.TMP")) {
        const std::string number = name.substr(0, name.size() - 10);
        if (number == "-1" || (!number.empty() && number.size() <= 3 && IsPeriodName(number)))
            return ListKind::Accounts;
    }
    return std::nullopt;
}

// The free-record lists of the data folder.
bool IsFreeListFile(const std::string& name) {
    for (const char* f :
         {"CLIENT.FL", "CEDCTR.FL", "CODE.FL", "USER.FL", "PAGER.FL", "GUARDIAN.FL", "AUTOTEST.FL", "CONOT_FL.DAT"})
        if (name == f)
            return true;
    return false;
}

// A typed key in the form its list keeps; nullopt when it breaks the list's key rule.
std::optional<std::string> ListKeyOf(ListKind kind, std::string_view typed) {
    switch (kind) {
    case ListKind::Accounts:
        return AccountArg(typed);
    case ListKind::Periods:
        if (IsPeriodName(typed) && typed.size() == 6)
            return std::string(typed);
        return std::nullopt;
    case ListKind::ArmedPrefixes: {
        std::string prefix = Utf8ToStation(typed);
        if (IsArmedPrefix(prefix))
            return prefix;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

int ListDump(const std::string& file, bool json) {
    std::vector<std::string> keys;
    if (!ReadSortedList(file, &keys))
        return Refuse("cannot open " + platform::DataPath(file));
    if (json) {
        JsonWriter w;
        w.BeginArray();
        for (const auto& k : keys)
            w.String(k);
        w.EndArray().Print();
        return 0;
    }
    for (const auto& k : keys)
        std::printf("%s\n", Shown(k).c_str());
    return 0;
}

int ListFind(const std::string& file, const std::string& key, bool json) {
    // The count stays -1 only when the list cannot be opened.
    int32_t position = kListNoPosition, count = -1;
    bool found = SortedListFind(file, key, &position, &count);
    if (count < 0)
        return Refuse("cannot open " + platform::DataPath(file));
    if (json) {
        JsonWriter w;
        w.BeginObject().FieldBool("found", found).Field("position", position).Field("count", count).EndObject().Print();
        return 0;
    }
    std::printf("%s %d of %d\n", found ? "found at" : "not found, after", position, count);
    return 0;
}

} // namespace

KORVSTORE_VERB(
    ListVerb, "list",
    "list insert|delete FILE KEY... | list find FILE KEY [--json] | list dump FILE [--json]   sorted lists") {
    bool json = TakeFlag(args, "--json");
    if (args.size() < 2)
        return UsageError("usage: list insert|delete|find|dump FILE [KEY...]");
    const std::string op = args[0], name = DataFileName(args[1]);
    const std::optional<ListKind> kind = SortedListKind(name);
    if (!kind)
        return Refuse("not a sorted list of the data folder: " + args[1] +
                      " (CLIENT.MDP, PERIOD.INX, ARMED.INX, a group's .GRP)");
    const std::string file = "\\KORV\\" + name;
    std::vector<std::string> keys;
    for (size_t i = 2; i < args.size(); ++i) {
        auto key = ListKeyOf(*kind, args[i]);
        // A key that breaks the list's rule would be a key nothing ever finds again.
        if (!key)
            return Refuse("not a key of " + name + ": " + args[i]);
        keys.push_back(*key);
    }
    if (op == "dump") {
        if (!keys.empty())
            return UsageError("usage: list dump FILE [--json]");
        return ListDump(file, json);
    }
    if (op == "find") {
        if (keys.size() != 1)
            return UsageError("usage: list find FILE KEY [--json]");
        return ListFind(file, keys[0], json);
    }
    if (op != "insert" && op != "delete")
        return UsageError("unknown list operation: " + op);
    if (keys.empty())
        return UsageError("usage: list " + op + " FILE KEY...");
    for (const auto& key : keys) {
        Status s = op == "insert" ? SortedListInsert(file, key) : SortedListDelete(file, key);
        if (!s.ok())
            return Refuse(s.ToString());
    }
    return 0;
}

KORVSTORE_VERB(FreeListVerb, "freelist",
               "freelist take FILE | freelist release FILE N... | freelist dump FILE [--json]   free-record lists") {
    bool json = TakeFlag(args, "--json");
    if (args.size() < 2)
        return UsageError("usage: freelist take|release|dump FILE [N...]");
    const std::string op = args[0], name = DataFileName(args[1]);
    if (!IsFreeListFile(name))
        return Refuse("not a free-record list of the data folder: " + args[1] + " (CLIENT.FL, CODE.FL, ...)");
    const std::string file = "\\KORV\\" + name;
    if (op == "take") {
        if (args.size() != 2)
            return UsageError("usage: freelist take FILE");
        std::printf("%d\n", FreeListTake(file));
        return 0;
    }
    if (op == "release") {
        if (args.size() < 3)
            return UsageError("usage: freelist release FILE N...");
        std::vector<int32_t> numbers;
        for (size_t i = 2; i < args.size(); ++i) {
            auto n = ParseInt(args[i]);
            if (!n || *n > INT32_MAX)
                return UsageError("not a record number: " + args[i]);
            numbers.push_back(static_cast<int32_t>(*n));
        }
        for (int32_t n : numbers) {
            Status s = FreeListRelease(file, n);
            if (!s.ok())
                return Refuse(s.ToString());
        }
        return 0;
    }
    if (op == "dump") {
        if (args.size() != 2)
            return UsageError("usage: freelist dump FILE [--json]");
        std::vector<int32_t> slots;
        if (!ReadFreeList(file, &slots))
            return Refuse("cannot open " + platform::DataPath(file));
        if (json) {
            JsonWriter w;
            w.BeginArray();
            for (int32_t v : slots)
                w.Int(v);
            w.EndArray().Print();
        } else {
            for (int32_t v : slots)
                std::printf("%d\n", v);
        }
        return 0;
    }
    return UsageError("unknown freelist operation: " + op);
}

} // namespace korv::tool
