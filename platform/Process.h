// The process list and starting other programs.
//
// Programs find one another by the names of their executables. Starting a program
// always takes an argument list: never a shell line, never text from data as a command.
#pragma once

#include "platform/Status.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korv::platform {

struct ProcessInfo {
    int pid = 0;
    std::string exeName; // base name of the executable
};

// Running processes with the base names of their executables (from /proc/<pid>/exe, else
// the first word of cmdline). The list includes the caller.
std::vector<ProcessInfo> ListProcesses();

// The processes other than the caller that use `folder`: their executable, their current folder or
// a file they hold open lies in it (links resolved). Only the processes this user may look into are
// seen (all of them for root). With the base names of their executables.
std::vector<ProcessInfo> ProcessesUsingFolder(const std::string& folder);

// The program name without a trailing ".exe" or ".vlt", in lower case: "KvReceiver.exe" -> "kvreceiver".
std::string ProgramStem(std::string_view name);

// True when a process executable `exeName` is the program `searched` (the whole name, ignoring case
// and a trailing .exe/.vlt). A longer name that merely contains the searched one does not match.
bool ProgramNameMatches(std::string_view exeName, std::string_view searched);

// The deliverable that stands for a program file name the system uses ("Pirolet.vlt" -> "pirolet",
// "KVPager.Vlt" -> "kvpager", "logo.vlt" -> "logo"); empty when the name is none of them.
std::string DeliverableName(std::string_view programFileName);

// Full path of a deliverable: the folder of the running executable, then its name.
std::string DeliverablePath(std::string_view programFileName);

// Set in the environment of every program StartDetached starts: a program started by another one,
// with nobody at its window, knows it (the SMS senders end a while after an error).
inline constexpr char kStartedByProgramVariable[] = "KORV_STARTED_BY_PROGRAM";

// Starts `program` with `args`, detached and not waited for, with kStartedByProgramVariable set.
// `workdir` empty = current directory.
// `extraEnv` (name, value) is set in its environment as well. `pid`, when given, gets its process id.
Status StartDetached(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workdir = std::string(),
                     const std::vector<std::pair<std::string, std::string>>& extraEnv = {}, int* pid = nullptr);

// This process's id.
int CurrentProcessId();

// True while process `pid` runs (whoever it belongs to); one that ended and waits to be collected
// by its parent does not.
bool ProcessExists(int pid);

// True when `path` names an existing regular file this user may execute.
bool IsExecutableFile(const std::string& path);

} // namespace korv::platform
