// Account numbers as operators type them on the management panel, and the number of a new account.
//
// The typed account-number rule: a text that reads as a decimal number of 32 bits (leading blanks
// allowed, no sign) is that number in decimal ("0123" is 123); any other text that reads as a
// hexadecimal number of 32 bits is that number in upper-case hexadecimal without leading zeros ("0a1"
// is A1); anything else is no account number. A sign is refused: "-5" is not an account.
#pragma once

#include "store/accounts/Clients.h"
#include "store/config/Session.h"

#include <optional>
#include <string>
#include <string_view>

namespace korv {

// The stored form of a typed number; nullopt when the text fits neither reading.
std::optional<std::string> ApplyTypedAccountRule(std::string_view typed);

// What an operator is told when a typed number fits neither reading.
std::string TypedAccountError(std::string_view typed);

// The add tab's own check before the rule: not empty, every byte 0-9, A-F or a-f.
bool IsNewAccountText(std::string_view typed);

// Prepares a new account in `r` whose account field holds the number to start from (already through
// the typed rule): the record is cleared (its number kept) and marked loaded. Without `automatic`, a
// number that exists is refused (false). With it, the number becomes the first one from there that is
// not in CLIENT.MDP and, unless `hexadecimal`, made of decimal digits only (A0..FF are passed over: 9F
// gives 100). False also when no such number fits in 10 digits. Nothing is written: the new account
// exists once its dossier is saved.
bool MakeUniqueAccountNumber(TClientRecord& r, bool automatic, bool hexadecimal);

// The smallest number made of decimal digits that is not below the hexadecimal number `number`
// ("9F" gives "100", "19A" gives "200"); `number` itself when it has no letter.
std::string NextDecimalDigitsNumber(std::string_view number);

} // namespace korv
