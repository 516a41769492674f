// The presence of the computers that work on the data folder: how a station tells a computer that
// still runs from one that stopped (crash, power cut, network loss), so that the keys a stopped
// computer left in the lock tables never block the others for good.
//
// Each computer has one small file, \KORV\PRESENCE\<NAME>.PRS (named through the path builder, so
// in upper case). Every program of that computer holds an open-file-description lock on it for its
// whole life, a shared one, so that several programs of one computer hold it together. The lock goes
// with the process however it ends, also on a network file system that honours locks; the file
// stays (removing it could let a starting program lock a file nobody else looks at any more).
//
// A computer is present while any lock is held on its file. A computer without a file has never
// shown a presence (a program that holds none, such as a short driver verb): it counts as present,
// so that nobody is robbed of a key on a guess. Names that differ only by case share one file, and
// so count as present while either runs.
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"

#include <functional>
#include <string>
#include <string_view>

namespace korv::platform {

enum class PresenceState {
    Present,    // a program of the computer holds its presence
    Absent,     // the computer has shown a presence, and no program of it holds one now
    NeverShown, // no presence file (or a name that cannot name one): counts as present
};

// The file of `computer`'s presence; empty when the name cannot name a file (empty, a '/', a '\',
// NUL, "." or "..").
std::string PresencePath(std::string_view computer);

// Whether `computer` runs now. Takes no lock and never waits.
PresenceState ComputerPresence(std::string_view computer);

// A held presence; let go when destroyed (or when its process ends, however). Move-only.
class PresenceHold {
public:
    PresenceHold() = default;
    PresenceHold(PresenceHold&&) = default;
    PresenceHold& operator=(PresenceHold&&) = default;

    bool held() const { return handle_.valid(); }
    // True when no other program of the computer held its presence when this one was taken.
    bool first() const { return first_; }
    void Release() { handle_.Close(); }

private:
    friend Status HoldPresence(std::string_view, PresenceHold*, const std::function<void()>&);
    friend Status HoldOneCopy(std::string_view, std::string_view, PresenceHold*);
    FileHandle handle_;
    bool first_ = false;
};

// Holds `computer`'s presence in *out, creating its file (and the PRESENCE folder) when missing.
// When no other program of the computer holds it, `whileFirst` (when given) runs before the presence
// is shared: no other program of the computer can begin meanwhile, so the first program may free the
// computer's stale lock entries there without taking those of a program that has just started. A
// program that starts while another one runs `whileFirst` waits for it, at most kPresenceWaitMillis.
// Fails (nothing held) when the name cannot name a file or the file cannot be made or locked.
[[nodiscard]] Status HoldPresence(std::string_view computer, PresenceHold* out,
                                  const std::function<void()>& whileFirst = {});

inline constexpr int kPresenceWaitMillis = 30000;

// The one-copy rule of a program that may run once per computer name on a data folder, whichever
// user or session starts it: an exclusive lock on \KORV\PRESENCE\<NAME>.<extension>, beside the
// presence file (the data folder and that folder made when missing). Busy when another copy holds
// it; InvalidArgument when the name cannot name a file; IOError when the file cannot be made or
// locked. Like the presence, the lock goes with its process however it ends.
[[nodiscard]] Status HoldOneCopy(std::string_view computer, std::string_view extension, PresenceHold* out);

} // namespace korv::platform
