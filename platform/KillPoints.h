// Named points inside updates that span several files, at which a test can have its own process
// die by SIGKILL: the way to prove that the files stay consistent whatever moment a station stops
// at. A point costs one relaxed atomic load while nothing is armed, which is always outside tests.
#pragma once

#include <string_view>

namespace korv::platform {

// Kills this process (SIGKILL) when `name` is armed and this is its armed pass; else nothing.
void KillPoint(std::string_view name);

// Arms `name`: its `pass`-th KillPoint call (1 = the next one) kills this process. For a test,
// in the child process that is to die.
void ArmKillPoint(std::string_view name, int pass = 1);

// Arms the point `named` gives, "NAME" or "NAME:PASS" (PASS 1 or more); false, nothing armed, when it
// is neither.
[[nodiscard]] bool ArmKillPointNamed(std::string_view named);

// A program started by another one, which no test can arm, is armed through its environment: a
// "NAME[:PASS]" in this variable.
inline constexpr char kKillAtVariable[] = "KORV_KILL_AT";
// Arms the point kKillAtVariable names, when it is set and well formed.
void ArmKillPointFromEnvironment();

} // namespace korv::platform
