// The keys of an alarm code's procedures. A procedure is a string of one-character keys, each one
// call of the operator's action list, in order:
//
//   "0" "1"   the partition's telephones 1 and 2
//   "2" "3" "4"  the police, fire and ambulance numbers (first of each) of the account's city
//   "5"       the account's security word
//   "6".."9", "A".."Z"  the responsibles, users 1 to 10 of the partition, three telephones each:
//             user u, telephone t is the (3(u-1)+t)-th key of that sequence
//
// A procedure may also hold "*", another account number and ",": the alarm screen then takes the
// responsibles of the keys that follow from that account.
#pragma once

#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Users.h"
#include "store/text/LangueTable.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv {

// The responsibles' keys, in the order of users 1..10 and their telephones 1..3.
inline constexpr std::string_view kResponsibleKeys = "6789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A key offered for a code: its action text ("Name") and, for a responsible, the telephone's title.
struct TProcedureKey {
    char key = 0;
    std::string name;  // station bytes
    std::string title; // station bytes; empty for "0".."5"
};

// What the keys stand for, for one partition of an account.
struct TProcedureKeySource {
    const TClientRecord& client; // its current partition is the one the keys are for
    const TCityRecord& city;
    const TUserTable& users;
    const TLangueTable& texts;
};

// The keys whose number (or, for "5", the security word) is not empty, in key order.
std::vector<TProcedureKey> OfferedProcedureKeys(const TProcedureKeySource& source);
// The offered keys' characters concatenated (the keys a procedure box lets through).
std::string AllowedProcedureKeys(const std::vector<TProcedureKey>& offered);

// The action text of one key: for "0".."5" the text of its row, for a responsible's key the user's
// name, a blank and the telephone's title; for a character that is no key, an empty text.
std::string ExpandProcedureKey(char key, const TProcedureKeySource& source);

} // namespace korv
