#include "platform/KillPoints.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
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
    if (it == g_passes.end() || --it->second > 0)
        return;
    ::kill(::getpid(), SIGKILL);
}

void ArmKillPoint(std::string_view name, int pass) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_passes[std::string(name)] = pass < 1 ? 1 : pass;
    g_armed.store(true);
}

} // namespace korv::platform
