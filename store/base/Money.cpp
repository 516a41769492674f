#include "store/base/Money.h"

#include <charconv>
#include <cmath>

namespace korv {

namespace {

constexpr double kLargestAmount = 9e16; // cents still fit in 63 bits
constexpr double kLargestPercent = 1e9; // millionths of a percent still fit
constexpr int64_t kLargestCents = 9'000'000'000'000'000'000LL;
constexpr int64_t kMillionthsPerUnit = 100'000'000; // a rate in millionths of a percent, over 100 %

using Wide = __int128;

// n / d rounded half away from zero. REQUIRES: d > 0.
Wide DivideRounded(Wide n, Wide d) {
    const bool negative = n < 0;
    const Wide m = negative ? -n : n;
    Wide q = m / d;
    if ((m % d) * 2 >= d)
        ++q;
    return negative ? -q : q;
}

int64_t Clamped(Wide v) {
    if (v > kLargestCents)
        return kLargestCents;
    if (v < -kLargestCents)
        return -kLargestCents;
    return static_cast<int64_t>(v);
}

// value x 10^scale, taken on the shortest decimal that reads back as `value`, rounded half away
// from zero; |value| clamped to `limit`. REQUIRES: limit x 10^scale < 2^63.
int64_t ScaledDecimal(double value, int scale, double limit) {
    if (std::isnan(value) || value == 0)
        return 0;
    const bool negative = value < 0;
    double magnitude = std::fabs(value);
    if (magnitude > limit)
        magnitude = limit;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    // "d.ddddde+XX": at most 17 digits, then the power of ten.
    Wide digits = 0;
    int fraction = 0;
    bool point = false;
    const char* p = text;
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        digits = digits * 10 + (*p - '0');
        if (point)
            ++fraction;
    }
    int exponent = 0;
    if (p < written.ptr)
        std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
    const int power = exponent - fraction + scale;
    Wide scaled = 0;
    if (power >= 0) {
        scaled = digits;
        for (int i = 0; i < power; ++i)
            scaled *= 10;
    } else if (power > -20) { // 17 digits over 10^20 round to 0
        Wide divisor = 1;
        for (int i = 0; i < -power; ++i)
            divisor *= 10;
        scaled = DivideRounded(digits, divisor);
    }
    return static_cast<int64_t>(negative ? -scaled : scaled);
}

} // namespace

int64_t RoundToCents(double amount) {
    return ScaledDecimal(amount, 2, kLargestAmount);
}

int64_t PercentOfCents(int64_t cents, double percent) {
    const Wide millionths = ScaledDecimal(percent, 6, kLargestPercent);
    return Clamped(DivideRounded(Wide(cents) * millionths, kMillionthsPerUnit));
}

int64_t RaiseByPercent(int64_t cents, double percent) {
    const Wide millionths = ScaledDecimal(percent, 6, kLargestPercent);
    return Clamped(DivideRounded(Wide(cents) * (kMillionthsPerUnit + millionths), kMillionthsPerUnit));
}

int64_t AddCents(int64_t a, int64_t b) {
    return Clamped(Wide(a) + b);
}

int64_t MultiplyCents(int64_t cents, int64_t factor) {
    return Clamped(Wide(cents) * factor);
}

double CentsToAmount(int64_t cents) {
    // The decimal text read back gives the nearest double; cents / 100.0 rounds twice beyond 2^53.
    const std::string text = FormatCents(cents);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string FormatCents(int64_t cents) {
    const uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    std::string text = cents < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += '.';
    text += static_cast<char>('0' + magnitude % 100 / 10);
    text += static_cast<char>('0' + magnitude % 10);
    return text;
}

std::string FormatAmount(double amount) {
    return FormatCents(RoundToCents(amount));
}

} // namespace korv
