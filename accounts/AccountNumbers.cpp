#include "accounts/AccountNumbers.h"

#include "store/base/TextHelpers.h"

#include <cstdint>

namespace korv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool HasHexLetter(std::string_view s) {
    for (char c : s)
        if (!IsDigit(c))
            return true;
    return false;
}

} // namespace

std::optional<std::string> ApplyTypedAccountRule(std::string_view typed) {
    // Decimal reading: leading blanks, then digits only, within a signed 32-bit value.
    size_t start = 0;
    while (start < typed.size() && typed[start] == ' ')
        ++start;
    std::string_view digits = typed.substr(start);
    bool decimal = !digits.empty();
    uint64_t value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) {
            decimal = false;
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 2147483647u) {
            decimal = false;
            break;
        }
    }
    if (decimal)
        return std::to_string(value);

    // Hexadecimal reading: hexadecimal digits only, within 32 bits.
    if (typed.empty() || !IsHexNumber(typed))
        return std::nullopt;
    value = 0;
    for (char c : typed) {
        const int d = IsDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
        value = value * 16 + static_cast<uint64_t>(d);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return FormatHexNumber(value);
}

std::string TypedAccountError(std::string_view typed) {
    return "'" + std::string(typed) + "' is not a valid account number";
}

bool IsNewAccountText(std::string_view typed) {
    return !typed.empty() && IsHexNumber(typed);
}

std::string NextDecimalDigitsNumber(std::string_view number) {
    size_t letter = 0;
    while (letter < number.size() && IsDigit(number[letter]))
        ++letter;
    if (letter == number.size())
        return std::string(number);
    // The digits before the first letter, counted up in decimal, then zeros: every number in
    // between holds a letter at that place or before it.
    std::string prefix(number.substr(0, letter));
    int i = static_cast<int>(prefix.size()) - 1;
    while (i >= 0 && prefix[static_cast<size_t>(i)] == '9')
        prefix[static_cast<size_t>(i--)] = '0';
    if (i < 0)
        prefix.insert(prefix.begin(), '1');
    else
        ++prefix[static_cast<size_t>(i)];
    std::string result = prefix + std::string(number.size() - letter, '0');
    StripLeadingZeros(result);
    return result;
}

bool MakeUniqueAccountNumber(TClientRecord& r, bool automatic, bool hexadecimal) {
    std::string account = r.Account.str();
    ClearClient(r);
    r.Account = account;
    bool unique = true;
    if (!automatic) {
        int32_t freeSlot = 0;
        if (FindClientRecordAndSlot(account, freeSlot) >= 0)
            unique = false;
    } else {
        // Each round either ends or moves the number past an account or a run of numbers with
        // letters; the list holds finitely many accounts, and 10 digits bound the numbers.
        for (;;) {
            NextFreeAccount(account);
            if (account.empty() || hexadecimal || !HasHexLetter(account))
                break;
            account = NextDecimalDigitsNumber(account);
            if (static_cast<int>(account.size()) > kAccountNumberCapacity) {
                account.clear();
                break;
            }
        }
        if (account.empty())
            unique = false;
        else
            r.Account = account;
    }
    r.LoadedFlag = 1;
    return unique;
}

} // namespace korv
