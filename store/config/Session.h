// Who is logged in at this workstation, for the store routines whose answer depends on it.
//
// A program holds one Session per workstation login and passes it by reference to what needs it:
// the account reads (the operator's group filter and the installer scope decide what is visible),
// the saves (the operator signs the record) and the operator's own files (notes, report file). The
// login fills it (operator entry, then ApplyInstallerLogin of Installers.h); a logout resets it.
// Work the station does on its own (the event intake, the supervision checks, a reindex) uses
// Session::Station(): nobody logged in, nothing hidden.
//
// A Session is a plain value: it is not shared between threads while one of them changes it. A
// program whose worker threads read accounts gives them a copy taken when the login changes.
#pragma once

#include "store/base/LockFiles.h"
#include "store/config/Security.h"

#include <cstdint>
#include <string>

namespace korv {

// The installer scope of a login (Session::installerLogin).
inline constexpr int16_t kNoInstaller = -1;       // the operator is no installer
inline constexpr int16_t kInstallerNotFound = -2; // the installer named in the operator's name does not exist

struct Session {
    // The logged-in operator; InUse 0 and number -1 while nobody is. Its Level ("A".."M") holds
    // the rights (CheckOperatorRight of Security.h).
    TOperatorEntry op;
    // The group whose accounts alone this login may see; empty: no restriction.
    std::string groupFilter;
    // The installer this login stands for: kNoInstaller, kInstallerNotFound, or the installer's
    // number. An installer login sees only the accounts of its installer's group (none when the
    // installer is missing or has no group).
    int16_t installerLogin = kNoInstaller;

    // Nobody logged in: what the station does on its own sees every account.
    static Session Station() { return Session{}; }

    bool IsLoggedIn() const { return op.InUse != 0; }
    bool IsInstallerLogin() const { return installerLogin != kNoInstaller; }
    // Who the lock entries of this login name: the operator's number, 0 while nobody is logged in.
    TLockOwner LockOwner() const { return TLockOwner{op.Number < 0 ? int16_t{0} : op.Number}; }
};

// Whether the logged-in operator may use right `right` (1..20): false unless the session is logged
// in with a level "A".."M"; the security file is read at every call.
bool CheckOperatorRight(const Session& session, int right);

} // namespace korv
