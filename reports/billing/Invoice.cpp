/*
 * Builds one invoice in memory as label texts, tax figures and a journal line, and copies the
 * texts onto a page. ComposeInvoice goes through the service lines once, feeding the labels, the
 * journal and the sub-total together, and then takes the taxes from that sub-total. Each label
 * block is registered in full before it is filled, so FillInvoicePage also sets the captions of
 * unused lines. The journal line is positional: moving a statement that appends to it moves a
 * field.
 */
#include "Invoice.h"

#include "store/base/Money.h"

namespace korv::billing {

namespace {

// Fills the numbered labels of a block from its texts, skipping empty ones so the lines close up.
class BlockFiller {
public:
    // Registers all the block's labels with empty texts. Set only finds names that are already in
    // the list, so this has to come first.
    BlockFiller(TInvoice& inv, const char* stem, int count) : inv_(inv), stem_(stem), count_(count) {
        for (int k = 1; k <= count; ++k)
            inv_.texts.emplace_back(LabelName(stem, k), std::string());
    }
    // Skips an empty text without using up a label: "A", "", "B" land on labels 1 and 2. The
    // result says whether the text was non-empty, not whether a label was left for it; texts past
    // the last label are dropped.
    bool Add(std::string_view text) {
        if (text.empty())
            return false;
        if (next_ <= count_)
            Set(next_, text);
        ++next_;
        return true;
    }
    void Set(int k, std::string_view text) {
        const std::string name = LabelName(stem_, k);
        for (auto& [n, t] : inv_.texts)
            if (n == name)
                t = text;
    }

private:
    TInvoice& inv_;
    // Only the pointer is kept, so the stem must outlive the filler; the callers here pass string
    // literals.
    const char* stem_;
    int count_;
    int next_ = 1;
};

void Field(std::string& line, std::string_view text) {
    line += kJournalSeparator;
    line += text;
}

} // namespace

bool HasBilledService(const TClientRecord& account) {
    for (const TServiceLine& s : account.Services)
        if (!s.ServiceText.empty())
            return true;
    return false;
}

TInvoice ComposeInvoice(TClientRecord& a, const TCompanyConfig& c, const TLangueTable& t, const TInvoiceOptions& o,
                        int32_t number, std::string_view cityName) {
    TInvoice inv;
    inv.number = number;
    inv.texts.emplace_back("DTermeLabel", std::string());

    BlockFiller company(inv, "DCieAddressLabel", 6);
    if (c.PrintCompanyName != 0)
        for (std::string_view line : {c.CompanyName.view(), c.CompanyAddress1.view(), c.CompanyAddress2.view(),
                                      c.CompanyAddress3.view(), c.CompanyCity.view(), c.CompanyZip.view()})
            company.Add(line);

    BlockFiller billing(inv, "DBillingAddressLabel", 7);
    inv.texts.emplace_back("DCustomerNumberLabel", a.AccountingNumber.str());
    for (std::string_view line :
         {a.BillingName.view(), a.BillingAttention.view(), a.BillingAddress1.view(), a.BillingAddress2.view(),
          a.BillingAddress3.view(), a.BillingCity.view(), a.BillingZip.view()})
        billing.Add(line);

    BlockFiller protectedBlock(inv, "DProtectedAddressLabel", 6);
    // Only the first address lines are compared, and two empty ones count as equal. The block then
    // shows a single text on its second label.
    if (a.ClientAddress1.view() == a.BillingAddress1.view()) {
        protectedBlock.Set(2, t.TxtMEME.view());
    } else {
        for (std::string_view line : {a.ClientName.view(), a.ClientAddress1.view(), a.ClientAddress2.view(),
                                      a.ClientAddress3.view(), cityName.substr(0, 40), a.ClientZip.view()})
            protectedBlock.Add(line);
    }

    const std::string date = FormatDateYMD(o.date);
    inv.texts.emplace_back("DDateLabel", date);
    inv.texts.emplace_back("DInvoiceNumberLabel", std::to_string(number));

    std::string& j = inv.journalLine;
    // Field order: date, invoice number, accounting number, two fields for each service line, then
    // tax 1, tax 2 and total.
    j = date;
    Field(j, std::to_string(number));
    Field(j, a.AccountingNumber.view());

    BlockFiller services(inv, "DServicesLabel", 5);
    BlockFiller prices(inv, "DPriceLabel", 5);
    int64_t subTotal = 0;
    for (TServiceLine& s : a.Services) {
        const int64_t cents = o.applyIncrease ? IncreasedPrice(s) : RoundToCents(s.Price);
        // The raised price goes back into the caller's record, so composing twice from the same
        // record with applyIncrease raises it twice.
        if (o.applyIncrease)
            s.Price = CentsToAmount(cents);
        const std::string price = FormatCents(cents);
        // A price is added only when its service text was, which keeps price k beside service k
        // after empty lines close up. Lines without a text stay out of the sub-total; lines
        // without a ledger account still count in it.
        if (services.Add(s.ServiceText.view())) {
            prices.Add(PadAmount(price));
            // A line without a ledger account prints but leaves its journal fields empty.
            Field(j, s.GlNumber >= 0 ? std::string_view(price) : std::string_view());
            Field(j, s.GlNumber >= 0 ? std::to_string(s.GlNumber) : std::string());
            subTotal = AddCents(subTotal, cents);
        } else {
            // Two empty fields hold the place of a skipped service, so the taxes and the total
            // keep their position in the journal line.
            Field(j, {});
            Field(j, {});
        }
    }

    std::string taxNumbers;
    if (!c.Tax1Number.empty())
        taxNumbers = t.TxtTAXE.str() + " # " + c.Tax1Number.str() + "  ";
    if (!c.Tax2Number.empty())
        taxNumbers += t.TxtTAXE2.str() + " # " + c.Tax2Number.str();
    inv.texts.emplace_back("DTaxNumberLabel", taxNumbers);

    inv.figures = ComputeTaxes(subTotal, c.Tax1Percent, c.Tax2Percent, c.Tax2OnTax1 != 0);
    const std::string tax1 = PadAmount(FormatCents(inv.figures.tax1));
    const std::string tax2 = PadAmount(FormatCents(inv.figures.tax2));
    const std::string total = PadAmount(FormatCents(inv.figures.total));
    inv.texts.emplace_back("DSubTotalLabel", PadAmount(FormatCents(subTotal)));
    inv.texts.emplace_back("DTaxLabel1", tax1);
    inv.texts.emplace_back("DTaxLabel2", tax2);
    inv.texts.emplace_back("DTotalLabel", total);
    // These three fields carry the blank-padded texts, unlike the service prices above, which are
    // journaled unpadded.
    Field(j, tax1);
    Field(j, tax2);
    Field(j, total);

    inv.texts.emplace_back("DDescriptionLabel", o.description);
    inv.texts.emplace_back("DMessageLabel1", o.message1);
    inv.texts.emplace_back("DMessageLabel2", o.message2);
    return inv;
}

void FillInvoicePage(const TInvoice& invoice, TInvoicePage& page) {
    for (const auto& [name, text] : invoice.texts)
        page.SetCaption(name, text);
}

} // namespace korv::billing
