// A desktop session of its own for a test: HOME and the XDG folders point into a temporary folder
// (the desktop folder made), so that shortcuts, autostart entries and the trash land there and
// never in the machine's own. The variables are put back when it goes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korv::test {

class FakeDesktop {
public:
    // REQUIRES: `dir` is an existing folder that the test removes afterwards.
    explicit FakeDesktop(const std::string& dir);
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    std::string home() const { return dir_ + "/home"; }
    std::string desktop() const { return home() + "/Desktop"; }
    std::string applications() const { return home() + "/.local/share/applications"; }
    // Where a run-at-logon entry goes: the user's autostart folder, the system's one for root.
    std::string autostart() const;
    // The files moved to the trash, by name.
    std::vector<std::string> Trashed() const;

private:
    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace korv::test
