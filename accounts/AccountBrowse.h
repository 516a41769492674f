// Finding an account from the find tab's boxes, and moving to the previous or next one by the same
// criterion: account-number order (CLIENT.MDP) when a number was typed, else the matches of the name,
// address or telephone search (the search copies), else the members of the typed group.
//
// Accounts the session may not see, and inactive ones, are passed over in every order (in number
// order as well, so that an operator restricted to a group is not stopped at the first hidden
// neighbour). The account found is locked in \KORV\CLIENT.LCK before it is handed over; the caller's
// record and position change only when an account was found and locked.
#pragma once

#include "accounts/AccountFiles.h"
#include "store/accounts/Clients.h"
#include "store/config/Session.h"

#include <cstdint>
#include <string>

namespace korv {

// The five search boxes, in station bytes. `number` is the stored form of the typed number (the
// typed account-number rule applied by the caller); the other texts are as typed.
struct TBrowseCriteria {
    std::string number;
    std::string name;
    std::string address;
    std::string phone;
    std::string group;
};

enum class TBrowseKey { None, Number, Name, Address, Phone, Group };
// The number decides when given; otherwise the first box that is not empty, in the order name,
// address, telephone, group.
TBrowseKey BrowseKeyOf(const TBrowseCriteria& criteria);

enum class TBrowseResult {
    Found,       // the record holds the account found, loaded and locked
    Invalid,     // nothing readable was found: beep and five blanks, " Invalid", five blanks were shown
    End,         // the start or end of the order: beep
    Locked,      // the account found is open on another station: its holder was shown
    NoCriterion, // every box is empty: nothing happens
};

// Browses from `r`: a record that is not loaded starts the order (by number: the account it carries),
// a loaded one continues after it (`forward`) or before it. `position` is the place in the order
// (-1: none yet). Found: `r`, `position` and `*recno` (when given) describe the account found and its
// key is taken for `session`; any other result leaves all three as they were.
TBrowseResult BrowseAccount(const TBrowseCriteria& criteria, bool forward, TClientRecord& r, int32_t& position,
                            int32_t* recno, const Session& session);

// Takes the account's edit lock in CLIENT.LCK for the session, telling the operator who holds it
// when another station does; the lock table is waited for `waitMs` at most. True when taken.
bool TakeAccountLock(std::string_view account, const Session& session, int waitMs = kAccountFileWaitMs);
// Frees this station's key of the account (the table is held only for a moment by anybody, so the
// release waits for it as long as it takes: a key left behind would keep the account from others).
void ReleaseAccountLock(std::string_view account);

// The message of a browse that found nothing readable: five blanks, " Invalid", five blanks.
std::string InvalidBrowseMessage();

} // namespace korv
