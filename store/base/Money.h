// Amounts of money as the billing sums them (binary64) and as every report prints them.
//
// One rounding rule for every printed amount: half away from zero at the second decimal, decided on
// the exact decimal value of the double. printf("%.2f") rounds half to even on that value and would
// print 7.5 % of 15.00 (1.125) as 1.12.
#pragma once

#include <cstdint>
#include <string>

namespace korv {

// The amount in whole cents, rounded as above. Amounts beyond +-9e16 are clamped.
int64_t RoundToCents(double amount);

// "1.13", "-1.13", "0.00": two decimals, a point, no grouping; never "-0.00".
std::string FormatAmount(double amount);

} // namespace korv
