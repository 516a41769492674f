/*
 * Redirects the environment variables that locate a user's desktop folders, and restores them on
 * destruction. The environment belongs to the whole process, so anything that reads these
 * variables meanwhile sees the temporary folders.
 */
#include "tests/util/FakeDesktop.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace korv::test {

namespace fs = std::filesystem;

FakeDesktop::FakeDesktop(const std::string& dir) : dir_(dir) {
    const std::pair<const char*, std::string> vars[] = {
        {"HOME", home()},
        {"XDG_CONFIG_HOME", home() + "/.config"},
        {"XDG_DATA_HOME", home() + "/.local/share"},
        {"XDG_CONFIG_DIRS", dir_ + "/etc/xdg"},
    };
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        // An unset variable is saved as nullopt, apart from an empty one, so that the destructor
        // can remove it again instead of leaving it empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    // No user-dirs.dirs: the desktop is ~/Desktop.
    fs::create_directories(desktop());
}

FakeDesktop::~FakeDesktop() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

std::string FakeDesktop::autostart() const {
    // The effective user decides, and both folders lie under the temporary one, through
    // XDG_CONFIG_DIRS or XDG_CONFIG_HOME.
    return geteuid() == 0 ? dir_ + "/etc/xdg/autostart" : home() + "/.config/autostart";
}

std::vector<std::string> FakeDesktop::Trashed() const {
    std::vector<std::string> names;
    std::error_code ec;
    // Without a trash folder the iterator sets `ec` and the list stays empty: nothing has been
    // trashed yet.
    for (fs::directory_iterator it(home() + "/.local/share/Trash/files", ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting lets a test compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace korv::test
