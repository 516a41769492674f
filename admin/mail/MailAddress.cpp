/*
 * Splits a typed list of mail addresses into address and display name, and checks the form of a
 * single address. The two paths are separate: ParseAddressList cuts the text at commas and hands
 * each non-empty part to ParseOne without checking it, so a caller that needs well-formed
 * addresses must pass each to IsValidMailAddress. That check works on the text alone and looks
 * nothing up.
 */
#include "admin/mail/MailAddress.h"

#include <cstring>

namespace korv::mail {

namespace {

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsAtext(char c) {
    // strchr also finds the string's closing zero, so a zero byte has to be excluded first.
    return IsAlnum(c) || (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool IsDotAtom(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.')
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '.') {
            // i is at least 1 here, because a leading dot was refused above.
            if (s[i - 1] == '.')
                return false;
        } else if (!IsAtext(s[i])) {
            return false;
        }
    }
    return true;
}

bool IsIpv4Literal(std::string_view s) {
    if (s.size() < 2 || s.front() != '[' || s.back() != ']')
        return false;
    s = s.substr(1, s.size() - 2);
    int parts = 0;
    while (true) {
        size_t n = 0;
        int value = 0;
        // Takes three digits at most; a fourth one then stands where a dot must be and is refused.
        while (n < s.size() && s[n] >= '0' && s[n] <= '9' && n < 3)
            value = value * 10 + (s[n++] - '0');
        if (n == 0 || value > 255)
            return false;
        ++parts;
        s.remove_prefix(n);
        if (s.empty())
            return parts == 4;
        if (s.front() != '.')
            return false;
        // After a trailing dot nothing is left, so the next round finds no digit and refuses.
        s.remove_prefix(1);
    }
}

bool IsDomain(std::string_view s) {
    if (IsIpv4Literal(s))
        return true;
    if (s.empty() || s.size() > 253)
        return false;
    size_t start = 0;
    // The bound includes s.size() so that a trailing dot yields an empty last label, which is
    // refused.
    while (start <= s.size()) {
        size_t end = s.find('.', start);
        if (end == std::string_view::npos)
            end = s.size();
        const std::string_view label = s.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!IsAlnum(c) && c != '-')
                return false;
        start = end + 1;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// `"a \"b\""` -> `a "b"`; a text without quotes around it is kept.
std::string Unquote(std::string_view s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return std::string(s);
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        // A backslash right before the closing quote has nothing to escape and is kept as a
        // character.
        if (s[i] == '\\' && i + 2 < s.size())
            ++i;
        out.push_back(s[i]);
    }
    return out;
}

// part must not be empty, since back() is read at once; ParseAddressList skips empty parts.
MailAddress ParseOne(std::string_view part) {
    // Name <address>
    if (part.back() == '>') {
        const size_t open = part.rfind('<');
        if (open != std::string_view::npos)
            return {std::string(Trim(part.substr(open + 1, part.size() - open - 2))),
                    Unquote(Trim(part.substr(0, open)))};
    }
    // address (Name)
    if (part.back() == ')') {
        const size_t open = part.find('(');
        // With the bracket in first place there would be no address before it, so such a part is
        // kept whole as the address.
        if (open != std::string_view::npos && open > 0)
            return {std::string(Trim(part.substr(0, open))),
                    std::string(Trim(part.substr(open + 1, part.size() - open - 2)))};
    }
    return {std::string(part), {}};
}

} // namespace

bool IsValidMailAddress(std::string_view address) {
    if (address.size() > 254)
        return false;
    // Splits at the last @; an earlier one falls into the local part, where IsAtext refuses it.
    const size_t at = address.rfind('@');
    if (at == std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, at);
    return local.size() <= 64 && IsDotAtom(local) && IsDomain(address.substr(at + 1));
}

std::string_view TrimAddress(std::string_view address) {
    return Trim(address);
}

std::vector<MailAddress> ParseAddressList(std::string_view text) {
    std::vector<MailAddress> out;
    size_t start = 0;
    bool quoted = false;
    // The pass at text.size() acts as a final comma and delivers the last part, even when a quote
    // was never closed.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size()) {
            // Skips the escaped character, so that \" inside quotes does not end them and expose a
            // later comma.
            if (text[i] == '\\' && quoted && i + 1 < text.size()) {
                ++i;
                continue;
            }
            if (text[i] == '"')
                quoted = !quoted;
            if (text[i] != ',' || quoted)
                continue;
        }
        const std::string_view part = Trim(text.substr(start, i - start));
        if (!part.empty())
            out.push_back(ParseOne(part));
        start = i + 1;
    }
    return out;
}

} // namespace korv::mail
