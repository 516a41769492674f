// group: account groups, their member lists, descriptions, e-mail addresses and periods
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "platform/Paths.h"
#include "store/accounts/Groups.h"
#include "store/base/CodePage.h"
#include "store/base/DateTime.h"
#include "store/base/SortedLists.h"

#include <chrono>
#include <cstdio>

namespace korv::tool {

namespace {

// An existing group, named as typed: refused unless its name stays inside the data folder and its
// member list is there (nothing is written for a group that does not exist: no orphan files).
// Erasing needs no member list (what is left of a group can always go).
int CheckGroup(const std::string& group, const std::string& typed, bool erasing = false) {
    // Tests the name before asking whether the group exists, and quotes it back as typed, not in
    // its station form. A result of 0 means go on; callers hand back anything else at once as the
    // exit code.
    if (!IsUsableGroupName(group))
        return Refuse(InvalidGroupNameMessage(typed));
    if (!erasing && !GroupExists(group))
        return Refuse("no group " + typed);
    return 0;
}

int GroupList(bool json) {
    auto names = ListGroups(kDriverSession.groupFilter);
    if (json) {
        JsonWriter w;
        w.BeginArray();
        for (const auto& n : names)
            w.String(n);
        w.EndArray().Print();
        return 0;
    }
    for (const auto& n : names)
        std::printf("%s\n", Shown(n).c_str());
    return 0;
}

int GroupShow(const std::string& group, bool json) {
    std::string description = ReadGroupDescription(group), email = ReadGroupEmail(group);
    TGroupPeriod period;
    bool hasPeriod = ReadGroupPeriod(group, &period);
    std::vector<std::string> members;
    ReadSortedList(GroupFileName(group, ".GRP"), &members);
    if (json) {
        JsonWriter w;
        // The chain ends on an open "period" key, so exactly one value has to follow: the
        // begin/end object, or null when no period was read. That keeps the key present in every
        // group's output.
        w.BeginObject().Field("name", group).Field("description", description).Field("email", email).Key("period");
        if (hasPeriod)
            w.BeginObject()
                .Field("begin", FormatDateYMD(period.begin))
                .Field("end", FormatDateYMD(period.end))
                .EndObject();
        else
            w.Null();
        w.Key("members").BeginArray();
        for (const auto& m : members)
            w.String(m);
        w.EndArray().EndObject().Print();
        return 0;
    }
    std::printf("group: %s\ndescription: %s\nemail: %s\n", Shown(group).c_str(), Shown(description).c_str(),
                Shown(email).c_str());
    if (hasPeriod)
        std::printf("period: %s - %s\n", FormatDateYMD(period.begin).c_str(), FormatDateYMD(period.end).c_str());
    std::printf("members:");
    for (const auto& m : members)
        std::printf(" %s", Shown(m).c_str());
    std::printf("\n");
    return 0;
}

// Checks each group, lets GroupListsIntersect leave its result in a file of the data folder, then
// reads that file back to print the keys.
int GroupIntersect(Args& args) {
    bool bad = false;
    auto op = TakeOption(args, "--operator", &bad);
    // The option is taken out first, so what is left in args is group names only. The limit of
    // five also keeps groups[i] below inside its array.
    if (bad || args.empty() || args.size() > 5)
        return UsageError("usage: group intersect [--operator N] GROUP...");
    // -1 stands for no operator given. The list verb knows both forms of result file: -1 or a
    // number of at most three digits in front of TMPGRP.TMP, hence the upper limit of 999 here.
    int operatorNumber = -1;
    if (op) {
        auto n = ParseInt(*op);
        if (!n || *n > 999)
            return UsageError("--operator takes a number 0..999");
        operatorNumber = static_cast<int>(*n);
    }
    std::array<std::string, 5> groups;
    // Every name is checked before any list is intersected, and the first bad one ends the
    // command. With two groups typed, the other three slots stay empty strings.
    for (size_t i = 0; i < args.size(); ++i) {
        groups[i] = Utf8ToStation(args[i]);
        if (int r = CheckGroup(groups[i], args[i]))
            return r;
    }
    std::string resultFile;
    bool any = GroupListsIntersect(groups, &resultFile, operatorNumber);
    std::vector<std::string> keys;
    ReadSortedList(resultFile, &keys);
    // The path and whatever keys there are get printed before the outcome is tested, so a script
    // has to go by the exit code and not by whether there was output.
    std::printf("%s\n", platform::DataPath(resultFile).c_str());
    for (const auto& k : keys)
        std::printf("%s\n", Shown(k).c_str());
    return any ? 0 : Refuse("no account belongs to every group");
}

} // namespace

// Takes the operation, then NAME, then leaves the operation's own arguments in args. Operations on
// an existing group pass CheckGroup once, and those that change something put their result in s,
// which the last line turns into the exit code.
KORVSTORE_VERB(GroupVerb, "group",
               "group list|create|delete|show|describe|email|period|add|remove|intersect ...   account groups "
               "(group help)") {
    bool json = TakeFlag(args, "--json");
    if (args.empty() || args[0] == "help") {
        std::printf("group list [--json]\n"
                    "group create NAME | group delete NAME | group show NAME [--json]\n"
                    "group describe NAME TEXT | group email NAME [ADDRESS]\n"
                    "group period NAME FROM TO (YYYY-MM-DD) | group period NAME --delete\n"
                    "group add NAME ACCOUNT... | group remove NAME ACCOUNT...   (member list only)\n"
                    "group intersect [--operator N] GROUP...   (up to five)\n");
        // Both cases print the help, but a bare "group" exits with 2 as a usage error while "group
        // help" exits with 0.
        return args.empty() ? 2 : 0;
    }
    std::string op = args[0];
    args.erase(args.begin());
    // These two are handled before NAME is taken off: list has no name, and intersect reads
    // several by itself.
    if (op == "list")
        return args.empty() ? GroupList(json) : UsageError("usage: group list [--json]");
    if (op == "intersect")
        return GroupIntersect(args);
    if (args.empty())
        return UsageError("usage: group " + op + " NAME ...");
    // Two forms of the name are kept: typed for messages to the user, group in the station's code
    // page for the store calls.
    const std::string typed = args[0];
    const std::string group = Utf8ToStation(typed);
    args.erase(args.begin());

    // Has to come before CheckGroup, which would refuse a group that does not exist yet.
    if (op == "create") {
        if (!args.empty())
            return UsageError("usage: group create NAME");
        const Status created = CreateGroup(group);
        if (created.ok())
            return 0;
        if (created.IsInvalidArgument())
            return Refuse(StationToUtf8(created.message()));
        return Refuse((created.IsRefused() ? "group exists: " : "cannot create group: ") + typed);
    }
    // NAME is already gone from args, so "group period NAME --delete" leaves exactly one argument
    // here. Setting a period with two dates still needs the member list.
    const bool erasing = op == "delete" || (op == "period" && args.size() == 1 && args[0] == "--delete");
    // Runs before the operation is recognised, so an unknown operation on a missing group is
    // answered with the missing group.
    if (int r = CheckGroup(group, typed, erasing))
        return r;
    Status s;
    if (op == "delete") {
        if (!args.empty())
            return UsageError("usage: group delete NAME");
        s = DeleteGroup(group);
    } else if (op == "show") {
        if (!args.empty())
            return UsageError("usage: group show NAME [--json]");
        return GroupShow(group, json);
    } else if (op == "describe") {
        if (args.size() != 1)
            return UsageError("usage: group describe NAME TEXT");
        const auto text = StationArg(args[0], "TEXT", kGroupTextCapacity);
        if (!text)
            return 1;
        s = WriteGroupDescription(group, *text);
    } else if (op == "email") {
        if (args.size() > 1)
            return UsageError("usage: group email NAME [ADDRESS]");
        // Without ADDRESS, StationArg is not called and the optional holds a value, so the exit
        // with 1 below can only come from a typed ADDRESS. Spelling out the optional gives both
        // branches the same type.
        const auto address =
            args.empty() ? std::optional<std::string>("") : StationArg(args[0], "ADDRESS", kGroupTextCapacity);
        if (!address)
            return 1;
        s = WriteGroupEmail(group, *address);
    } else if (op == "period") {
        if (args.size() == 1 && args[0] == "--delete") {
            s = DeleteGroupPeriod(group);
        } else {
            if (args.size() != 2)
                return UsageError("usage: group period NAME FROM TO | group period NAME --delete");
            auto from = DateArg(args[0]), to = DateArg(args[1]);
            if (!from || !to)
                return UsageError("dates are YYYY-MM-DD");
            s = WriteGroupPeriod(group, TGroupPeriod{*from, *to});
        }
    } else if (op == "add" || op == "remove") {
        if (args.empty())
            return UsageError("usage: group " + op + " NAME ACCOUNT...");
        std::string file = GroupFileName(group, ".GRP");
        std::vector<std::string> accounts;
        // All accounts are parsed before the list is touched: a typing error in the third one
        // leaves the first two unchanged as well.
        for (const auto& typedAccount : args) {
            auto account = AccountArg(typedAccount);
            if (!account)
                return Refuse("not an account number (1 to 10 hexadecimal digits): " + typedAccount);
            accounts.push_back(*account);
        }
        // Stops at the first failure, and s keeps that failure for the message. Accounts handled
        // before it stay inserted or deleted.
        for (const auto& account : accounts) {
            s = op == "add" ? SortedListInsert(file, account) : SortedListDelete(file, account);
            if (!s.ok())
                break;
        }
    } else {
        return UsageError("unknown group operation: " + op);
    }
    return s.ok() ? 0 : Refuse(s.ToString());
}

} // namespace korv::tool
