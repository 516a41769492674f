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

double IncreasedPrice(const TServiceLine& line) {
    if (line.IncreaseIsPercent != 0)
        return line.Price * (line.Increase / 100 + 1);
    return line.Price + line.Increase;
}

double CentsValue(double amount) {
    return static_cast<double>(RoundToCents(amount)) / 100;
}

TTaxFigures ComputeTaxes(double subTotal, double tax1Percent, double tax2Percent, bool tax2OnTax1) {
    TTaxFigures f;
    f.subTotal = subTotal;
    double base = subTotal;
    f.tax1 = CentsValue(tax1Percent / 100 * base);
    if (tax2OnTax1)
        base += f.tax1;
    f.tax2 = CentsValue(tax2Percent / 100 * base);
    f.total = tax2OnTax1 ? base + f.tax2 : base + f.tax1 + f.tax2;
    return f;
}

} // namespace korv::billing
