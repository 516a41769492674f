// Amounts of money: whole cents in 64 bits for every sum and tax, and the texts every report prints.
//
// Stored amounts and rates are binary64 fields of the records. They are read as the shortest decimal
// that gives the same double back (what was typed: 2.675 is 2.675, not the 2.67499999... the double
// holds) and rounded half away from zero from there; printf("%.2f") rounds half to even on the
// binary value and would print 7.5 % of 15.00 (1.125) as 1.12. Doubles are made again only to store
// an amount or to show it.
#pragma once

#include <cstdint>
#include <string>

namespace korv {

// The amount in whole cents, rounded as above. Amounts beyond +-9e16 are clamped; NaN is 0.
int64_t RoundToCents(double amount);

// `percent` % of `cents`, rounded half away from zero to the cent. The rate is read to six decimals
// and clamped to +-1e9 %; results beyond +-9e18 cents are clamped.
int64_t PercentOfCents(int64_t cents, double percent);

// `cents` raised by `percent` % (cents x (percent / 100 + 1)), rounded as PercentOfCents.
int64_t RaiseByPercent(int64_t cents, double percent);

// Sum and multiple clamped to +-9e18 cents rather than wrapping.
int64_t AddCents(int64_t a, int64_t b);
int64_t MultiplyCents(int64_t cents, int64_t factor);

// The double stored for an amount in cents: the nearest to its decimal value.
double CentsToAmount(int64_t cents);

// "1.13", "-1.13", "0.00": two decimals, a point, no grouping; never "-0.00".
std::string FormatCents(int64_t cents);
// FormatCents(RoundToCents(amount)).
std::string FormatAmount(double amount);

} // namespace korv
