/*
 * Counts down the passes of armed points and kills the process when one reaches zero. Arming fills
 * g_passes under g_mutex and then raises g_armed, which KillPoint reads first, so an unarmed
 * program touches neither the lock nor the map.
 */
#include "platform/KillPoints.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace korv::platform {

namespace {

std::atomic<bool> g_armed{false};
std::mutex g_mutex;
std::map<std::string, int, std::less<>> g_passes;

} // namespace

void KillPoint(std::string_view name) {
    if (!g_armed.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_passes.find(name);
    // Armed with 3, the first two calls leave 2 and 1; the third reaches 0 and kills.
    if (it == g_passes.end() || --it->second > 0)
        return;
    ::kill(::getpid(), SIGKILL);
}

void ArmKillPoint(std::string_view name, int pass) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_passes[std::string(name)] = pass < 1 ? 1 : pass;
    g_armed.store(true);
}

bool ArmKillPointNamed(std::string_view named) {
    // The last colon splits: "a:b:2" is pass 2 of "a:b".
    const size_t colon = named.rfind(':');
    const std::string_view name = named.substr(0, colon);
    const std::string_view pass = colon == std::string_view::npos ? "1" : named.substr(colon + 1);
    // Six digits at most keep stoi within int.
    if (name.empty() || pass.empty() || pass.size() > 6 || pass.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int n = std::stoi(std::string(pass));
    if (n < 1)
        return false;
    ArmKillPoint(name, n);
    return true;
}

void ArmKillPointFromEnvironment() {
    if (const char* named = std::getenv(kKillAtVariable); named != nullptr && *named != '\0')
        (void)ArmKillPointNamed(named);
}

} // namespace korv::platform
