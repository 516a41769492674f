/*
 * Works out an invoice's money in whole cents: prices and fixed increases are rounded to cents
 * first, and the sums then add cents through AddCents.
 */
#include "InvoiceAmounts.h"

#include "store/base/Money.h"

namespace korv::billing {

std::string PadAmount(std::string_view text) {
    std::string padded;
    if (text.size() < kPaddedAmountWidth)
        padded.assign(kPaddedAmountWidth - text.size(), ' ');
    padded += text;
    return padded;
}

int64_t IncreasedPrice(const TServiceLine& line) {
    const int64_t price = RoundToCents(line.Price);
    if (line.IncreaseIsPercent != 0)
        return RaiseByPercent(price, line.Increase);
    return AddCents(price, RoundToCents(line.Increase));
}

TTaxFigures ComputeTaxes(int64_t subTotal, double tax1Percent, double tax2Percent, bool tax2OnTax1) {
    TTaxFigures f;
    f.subTotal = subTotal;
    f.tax1 = PercentOfCents(subTotal, tax1Percent);
    // With 10000 cents, 5% and 10%: tax 1 is 500, tax 2 on top of it 1050, total 11550. Without
    // tax2OnTax1, tax 2 is 1000 and the total 11500.
    f.tax2 = PercentOfCents(tax2OnTax1 ? AddCents(subTotal, f.tax1) : subTotal, tax2Percent);
    f.total = AddCents(AddCents(subTotal, f.tax1), f.tax2);
    return f;
}

} // namespace korv::billing
