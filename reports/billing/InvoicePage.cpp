#include "InvoicePage.h"

#include <type_traits>

namespace korv::billing {

namespace {

struct LabelKind {
    const char* stem;
    int count; // 0: a single label named stem
    LabelAlign align;
};

constexpr LabelKind kLabels[] = {
    {"SInvoiceLabel", 0, LabelAlign::Left},
    {"StermeLabel", 0, LabelAlign::Left},
    {"SClientLabel", 0, LabelAlign::Left},
    {"SFacturerALabel", 0, LabelAlign::Left},
    {"SAdresseProtegerLabel", 0, LabelAlign::Left},
    {"SDescriptionLabel", 0, LabelAlign::Left},
    {"SPriceLabel", 0, LabelAlign::Left},
    {"STaxLabel", 2, LabelAlign::Left},
    {"SSubTotalLabel", 0, LabelAlign::Left},
    {"STotalLabel", 0, LabelAlign::Left},
    {"SSeparator", 5, LabelAlign::Left},
    {"DDateLabel", 0, LabelAlign::Left},
    {"DInvoiceNumberLabel", 0, LabelAlign::Right},
    {"DTermeLabel", 0, LabelAlign::Left},
    {"DCustomerNumberLabel", 0, LabelAlign::Left},
    {"DTaxNumberLabel", 0, LabelAlign::Left},
    {"DDescriptionLabel", 0, LabelAlign::Left},
    {"DCieAddressLabel", 6, LabelAlign::Left},
    {"DBillingAddressLabel", 7, LabelAlign::Left},
    {"DProtectedAddressLabel", 6, LabelAlign::Left},
    {"DServicesLabel", 5, LabelAlign::Left},
    {"DPriceLabel", 5, LabelAlign::RightFixed},
    {"DSubTotalLabel", 0, LabelAlign::RightFixed},
    {"DTotalLabel", 0, LabelAlign::RightFixed},
    {"DTaxLabel", 2, LabelAlign::RightFixed},
    {"DMessageLabel", 2, LabelAlign::Left},
};

const std::string kSeparatorCaption(98, '_');

// Short and long fields of the text table alike.
template <class Field> std::string Text(const Field& f) {
    if constexpr (std::is_same_v<Field, std::string>)
        return f;
    else
        return f.str();
}

std::string Bracketed(std::string_view text) {
    std::string s = "[";
    s += text;
    s += ']';
    return s;
}

} // namespace

std::string LabelName(std::string_view stem, int number) {
    return std::string(stem) + std::to_string(number);
}

TInvoicePage::TInvoicePage() {
    for (const LabelKind& kind : kLabels) {
        if (kind.count == 0) {
            labels_.push_back(TPageLabel{kind.stem, {}, 0, 0, kind.align, false});
            continue;
        }
        for (int k = 1; k <= kind.count; ++k)
            labels_.push_back(TPageLabel{LabelName(kind.stem, k), {}, 0, 0, kind.align, false});
    }
    for (int k = 1; k <= 5; ++k)
        Find(LabelName("SSeparator", k))->caption = kSeparatorCaption;
}

TPageLabel* TInvoicePage::Find(std::string_view name) {
    for (TPageLabel& l : labels_)
        if (l.name == name)
            return &l;
    return nullptr;
}

const TPageLabel* TInvoicePage::Find(std::string_view name) const {
    return const_cast<TInvoicePage*>(this)->Find(name);
}

void TInvoicePage::SetCaption(std::string_view name, std::string_view caption) {
    if (TPageLabel* l = Find(name))
        l->caption = caption;
}

std::string TInvoicePage::Caption(std::string_view name) const {
    const TPageLabel* l = Find(name);
    return l ? l->caption : std::string();
}

void TInvoicePage::SwitchOff() {
    for (TPageLabel& l : labels_)
        l.on = false;
    logo_.on = false;
    logo_.path.clear();
}

void LoadReportLabels(TInvoicePage& page, const TLangueTable& t) {
    const std::pair<const char*, std::string> statics[] = {
        {"SInvoiceLabel", Text(t.TxtInvoice)},
        {"StermeLabel", Text(t.TxtTerms)},
        {"SClientLabel", Text(t.TxtClientNumber)},
        {"SFacturerALabel", Text(t.TxtBillingAddress)},
        {"SAdresseProtegerLabel", Text(t.TxtProtectedAddress)},
        {"SDescriptionLabel", Text(t.TxtDescription6)},
        {"SPriceLabel", Text(t.TxtPrice3)},
        {"STaxLabel1", Text(t.TxtTax3) + "1"},
        {"STaxLabel2", Text(t.TxtTax3) + "2"},
        {"SSubTotalLabel", Text(t.TxtSubTotal)},
        {"STotalLabel", Text(t.TxtTotal)},
        {"DDateLabel", Bracketed(Text(t.TxtDate6))},
        {"DInvoiceNumberLabel", Bracketed(Text(t.TxtInvoiceNumber2))},
        {"DTermeLabel", Bracketed(Text(t.TxtDays))},
        {"DCustomerNumberLabel", Bracketed(Text(t.TxtClientNumber))},
        {"DTaxNumberLabel", Bracketed(Text(t.TxtTaxNumber3))},
        {"DSubTotalLabel", Bracketed(Text(t.TxtSubTotal))},
        {"DTotalLabel", Bracketed(Text(t.TxtTotal))},
        {"DDescriptionLabel", Bracketed(Text(t.TxtInvoiceDescription))},
    };
    for (const auto& [name, caption] : statics)
        page.SetCaption(name, caption);
    const std::pair<const char*, int> blocks[] = {
        {"DCieAddressLabel", 6}, {"DBillingAddressLabel", 7}, {"DProtectedAddressLabel", 6},
        {"DServicesLabel", 5},   {"DPriceLabel", 5},          {"DTaxLabel", 2},
        {"DMessageLabel", 2}};
    const std::string blockCaptions[] = {Bracketed(Text(t.TxtAlarmsCompanyAddress)),
                                         Bracketed(Text(t.TxtBillingAddress)),
                                         Bracketed(Text(t.TxtProtectedAddress)),
                                         Bracketed(Text(t.TxtServicesColumn)),
                                         Bracketed(Text(t.TxtPriceColumn)),
                                         Bracketed(Text(t.TxtTax3)),
                                         Bracketed(Text(t.TxtMessage2))};
    for (size_t b = 0; b < std::size(blocks); ++b)
        for (int k = 1; k <= blocks[b].second; ++k)
            page.SetCaption(LabelName(blocks[b].first, k), blockCaptions[b]);
}

} // namespace korv::billing
