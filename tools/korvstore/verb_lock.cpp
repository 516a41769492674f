// lock take|release|test FILE KEY, lock list FILE [--json]
// `test` is the programs' own test: it frees this computer's stale entry for KEY on the way.
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "store/base/CodePage.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"

#include <cstdio>

namespace korv::tool {

namespace {

// FILE as typed ("GENERAL.LCK", "\KORV\GENERAL.LCK", "general.lck") -> "\KORV\GENERAL.LCK".
// Only a lock table directly in the data folder is accepted: the name is outside input.
std::optional<std::string> LockFileName(std::string_view typed) {
    std::string name = platform::UpperName(typed);
    for (std::string_view prefix : {"\\KORV\\", "/KORV/"})
        if (name.rfind(prefix, 0) == 0)
            name.erase(0, prefix.size());
    if (!platform::IsSafeFileComponent(name) || name.size() <= 4 || name.compare(name.size() - 4, 4, ".LCK") != 0)
        return std::nullopt;
    return "\\KORV\\" + name;
}

std::string HolderText(const TLockEntry& e) {
    return "computer " + Shown(e.computerName) + " (operator " + std::to_string(e.operatorNumber) + ")";
}

int LockUsage() {
    return UsageError("usage: lock take|release|test FILE KEY | lock list FILE [--json]");
}

} // namespace

KORVSTORE_VERB(LockVerb, "lock",
               "lock take|release|test FILE KEY | lock list FILE [--json]   keys of a lock table (GENERAL.LCK, ...)") {
    bool json = TakeFlag(args, "--json");
    if (args.empty())
        return LockUsage();
    const std::string action = args[0];
    const bool isList = action == "list";
    if (args.size() != (isList ? 2u : 3u) || (json && !isList))
        return LockUsage();
    auto file = LockFileName(args[1]);
    if (!file)
        return UsageError("FILE must be a lock table of the data folder, such as GENERAL.LCK");
    // The texts of the messages and of the wait panel, as the programs have them.
    ReadConfigAndSelectTexts();
    // Messages name the table as it is on disk.
    const std::string onDisk = platform::DataPath(*file);

    if (isList) {
        std::vector<TLockEntry> entries;
        // The entries any station reads: a take never writes past them.
        int r = ReadLockTable(*file, &entries);
        if (r == platform::kResultFileNotFound)
            return Refuse("no lock table " + onDisk);
        if (r != 0)
            return Refuse("cannot read " + onDisk + ": result " + std::to_string(r));
        if (json) {
            JsonWriter w;
            w.BeginArray();
            for (size_t i = 0; i < entries.size(); ++i) {
                w.BeginObject()
                    .Field("slot", static_cast<int64_t>(i))
                    .Field("computer", entries[i].computerName)
                    .Field("key", entries[i].key)
                    .Field("operator", static_cast<int64_t>(entries[i].operatorNumber))
                    .EndObject();
            }
            w.EndArray().Print();
        } else {
            for (size_t i = 0; i < entries.size(); ++i)
                std::printf("%zu\t%s\t%s\t%d\n", i, Shown(entries[i].computerName).c_str(),
                            Shown(entries[i].key).c_str(), entries[i].operatorNumber);
        }
        return 0;
    }

    // A key as the station's programs write it: in its code page (cut to 10 bytes by the table).
    const std::string key = Utf8ToStation(args[2]);
    if (key.empty())
        return UsageError("KEY must not be empty");
    std::string computer;
    if (Status s = ReadComputerName(&computer); !s.ok())
        return Refuse(s.message());

    if (action == "take") {
        TLockEntry holder;
        switch (TakeLock(*file, key, kDriverSession.LockOwner(), &holder)) {
        case LockTake::Taken:
            std::printf("taken\n");
            return 0;
        case LockTake::Held:
            return Refuse("key \"" + LockKey(key) + "\" of " + onDisk + " is held by computer " +
                          Shown(holder.computerName) + " (operator " + std::to_string(holder.operatorNumber) + ")");
        case LockTake::TableFull:
            return Refuse(onDisk + " is full: every one of its first " + std::to_string(kLockTableEntries) +
                          " entries is in use");
        case LockTake::Failed:
            return Refuse("cannot take key \"" + LockKey(key) + "\" of " + onDisk);
        }
    }
    if (action == "release") {
        ReleaseLock(*file, key);
        std::printf("released\n");
        return 0;
    }
    if (action == "test") {
        TLockEntry holder;
        if (IsLockHeld(*file, key, &holder))
            return Refuse("key \"" + LockKey(key) + "\" of " + onDisk + " is held by " + HolderText(holder));
        std::printf("free\n");
        return 0;
    }
    return LockUsage();
}

} // namespace korv::tool
