#include "store/base/Money.h"

#include <cmath>
#include <cstdlib>

namespace korv {

namespace {

constexpr double kLargestAmount = 9e16; // cents still fit in 63 bits

// floor(|amount| * 1000), exact: the double is mantissa * 2^exponent with a 53-bit mantissa.
unsigned __int128 Thousandths(double magnitude) {
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent
    const auto mantissa = static_cast<unsigned __int128>(std::ldexp(fraction, 53));
    const int shift = exponent - 53;
    const unsigned __int128 scaled = mantissa * 1000u;
    if (shift >= 0)
        return scaled << shift; // below 9e16 * 1000 < 2^77: no overflow
    if (shift <= -120)
        return 0;
    return scaled >> -shift;
}

} // namespace

int64_t RoundToCents(double amount) {
    if (std::isnan(amount) || amount == 0)
        return 0;
    const bool negative = amount < 0;
    double magnitude = std::fabs(amount);
    if (magnitude > kLargestAmount)
        magnitude = kLargestAmount;
    const unsigned __int128 thousandths = Thousandths(magnitude);
    auto cents = static_cast<int64_t>(thousandths / 10);
    if (thousandths % 10 >= 5)
        ++cents; // the exact third decimal is 5 or more: half goes away from zero
    return negative ? -cents : cents;
}

std::string FormatAmount(double amount) {
    const int64_t cents = RoundToCents(amount);
    const uint64_t magnitude = cents < 0 ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
    std::string text = cents < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += '.';
    text += static_cast<char>('0' + magnitude % 100 / 10);
    text += static_cast<char>('0' + magnitude % 10);
    return text;
}

} // namespace korv
