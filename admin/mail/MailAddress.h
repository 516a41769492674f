// E-mail addresses: checking them before they reach a server, and reading an address line typed
// by an operator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korv::mail {

// One mailbox. `address` is plain ASCII ("name@example.com"); `name` is a display name in bytes
// of the message's code page (empty = none).
struct MailAddress {
    std::string address;
    std::string name;

    bool operator==(const MailAddress&) const = default;
};

// True for an address a server can be given as it is: one "@", a local part of letters, digits
// and !#$%&'*+-/=?^_`{|}~ in dot-separated words, and a domain of dot-separated labels of letters,
// digits and "-" (or an IPv4 literal in brackets). Blanks, control bytes, quotes, angle brackets
// and bytes above 127 are refused, so nothing typed can add an SMTP command or a header.
bool IsValidMailAddress(std::string_view address);

// The address with blanks and tabs around it removed.
std::string_view TrimAddress(std::string_view address);

// An address line: split at every comma outside double quotes; each part trimmed and empty parts
// dropped. `"Name, Inc." <a@b.c>` and `Name <a@b.c>` give a name and an address, `a@b.c (Name)`
// too; anything else is the address as typed (checked only when sent).
std::vector<MailAddress> ParseAddressList(std::string_view text);

} // namespace korv::mail
