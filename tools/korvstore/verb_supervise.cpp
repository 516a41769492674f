// supervise [--once]: the periodic tasks of a workstation (supervision slot, daily expiry, guard-tour
// check, automatic backup check and its run) under this computer's name and clock, as the main
// program's 15-second timer runs them. Two shells with two computer names act as two workstations.
#include "tools/korvstore/Verb.h"

#include "console/PeriodicTasks.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "store/base/DateTime.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace korv::tool {

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnStopSignal(int) {
    g_stop = true;
}

void PrintRun(const TPeriodicReport& r) {
    const platform::LocalDateTime now = platform::Now();
    const std::string at = platform::FormatIsoLocal(now);
    if (r.slotRan) {
        const TSupervisionReport& p = r.pass;
        std::printf("%s supervision pass: %d late opening(s), %d late closing(s), %d follow-up(s), "
                    "%d closing delay(s), %d deactivation(s) ended, %d missing test signal(s)\n",
                    at.c_str(), p.lateOpenings, p.lateClosings, p.followUps, p.closingDelays, p.deactivationsEnded,
                    p.testSignals);
    }
    if (r.expiryRan)
        std::printf("%s daily expiry: %d temporary change(s) ended, %d schedule(s) switched by group periods\n",
                    at.c_str(), r.expiredChanges, r.groupSchedules);
    if (r.guardCheckRan)
        std::printf("%s guard-tour check: %d late round(s)\n", at.c_str(), r.lateRounds);
    if (r.backup == TBackupCheck::Started)
        std::printf("%s backup started\n", at.c_str());
    std::fflush(stdout);
}

} // namespace

KORVSTORE_VERB(SuperviseVerb, "supervise",
               "supervise [--once]   the periodic tasks of this workstation (nobody logged in), every 15 s until "
               "interrupted") {
    const bool once = TakeFlag(args, "--once");
    if (!args.empty())
        return UsageError("supervise [--once]");
    std::string computer;
    if (Status s = ReadComputerName(&computer); !s.ok())
        return Refuse(s.message());
    platform::PresenceHold presence;
    if (!HoldDriverPresence(&presence))
        return 1;
    // Read once, as the other verbs do: a configuration saved meanwhile is seen by the next start.
    DriverIntake intake;
    if (!intake.printerError.empty())
        return Refuse(intake.printerError);

    PeriodicTasks tasks([](std::string_view text) {
        std::fprintf(stderr, "korvstore: %.*s\n", static_cast<int>(text.size()), text.data());
    });
    // An automatic backup that is due runs here, before the next pass.
    bool backupFailed = false;
    const auto backup = MakeDriverBackupStarter(intake.config, &backupFailed);
    tasks.SetBackupStarter(backup.get());
    if (once) {
        PrintRun(tasks.RunPeriodicTasks(intake.context, {}));
        return 0;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::printf("supervising as %s every 15 s; interrupt to stop\n", computer.c_str());
    std::fflush(stdout);
    while (!g_stop) {
        PrintRun(tasks.RunPeriodicTasks(intake.context, {}));
        // Sleep in short steps so that an interruption ends the loop at once.
        for (int i = 0; i < 150 && !g_stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("stopped\n");
    return 0;
}

} // namespace korv::tool
