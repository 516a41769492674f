// paths, running
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "platform/Paths.h"
#include "store/base/ProgramSearch.h"

#include <cstdio>

namespace korv::tool {

// Answers two questions about this computer: which folders and computer name the platform layer
// reports, as text or JSON, and whether a named program is running.
KORVSTORE_VERB(PathsVerb, "paths", "paths [--json]   data folder, station folder and computer name") {
    bool json = TakeFlag(args, "--json");
    if (!args.empty())
        return UsageError("paths takes no arguments");
    if (json) {
        JsonWriter w;
        w.BeginObject()
            .Key("data_folder")
            .Utf8(platform::DataFolder())
            .Key("station_folder")
            .Utf8(platform::StationFolder())
            .Key("computer")
            .Utf8(platform::ComputerName())
            .EndObject()
            .Print();
        return 0;
    }
    std::printf("data folder: %s\nstation folder: %s\ncomputer: %s\n", platform::DataFolder().c_str(),
                platform::StationFolder().c_str(), platform::ComputerName().c_str());
    return 0;
}

KORVSTORE_VERB(RunningVerb, "running", "running NAME   whether a program (e.g. KvReceiver.exe) runs") {
    // This check comes before the count, so its own exit status wins when it refuses the
    // arguments.
    if (int rc = ValuesOnly(args); rc != 0)
        return rc;
    if (args.size() != 1)
        return UsageError("usage: running NAME");
    bool running = IsProgramRunning(args[0]);
    // Both answers exit with 0, so a script has to read the printed word and not the exit status.
    std::printf("%s\n", running ? "running" : "not running");
    return 0;
}

} // namespace korv::tool
