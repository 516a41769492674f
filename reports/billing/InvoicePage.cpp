/*
 * Builds the sheet's labels from a fixed table and gives them their captions from the text table.
 * The constructor creates the whole set, switched off, and later calls find labels by name and
 * change them in place. LoadReportLabels goes through the layout elements and asks ElementCaption
 * for their texts, while positions and switches come from PlaceLayout. The label names therefore
 * have to agree between the table here and the layout's element table.
 */
#include "InvoicePage.h"

#include "InvoiceLayout.h"

#include <type_traits>

namespace korv::billing {

namespace {

struct LabelKind {
    const char* stem;
    int count; // 0: a single label named stem
    LabelAlign align;
};

// Stems and counts must agree with the page labels and line counts of the layout elements: a count
// of 2 for STaxLabel makes STaxLabel1 and STaxLabel2, the names PlaceLayout looks for. The
// alignment is set here and no layout changes it.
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
    // Has to be decided at compile time: std::string has no str(), so an ordinary if would not
    // compile for the long fields.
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
    // The result of Find is used unchecked, which relies on the table giving SSeparator a count of
    // 5. Change the two numbers together.
    for (int k = 1; k <= 5; ++k)
        Find(LabelName("SSeparator", k))->caption = kSeparatorCaption;
}

// Compares names exactly, upper and lower case included. The pointer leads into the page's own
// vector, to which nothing is added after construction, so setting other captions does not
// invalidate it.
TPageLabel* TInvoicePage::Find(std::string_view name) {
    for (TPageLabel& l : labels_)
        if (l.name == name)
            return &l;
    return nullptr;
}

// Casting const away is harmless here because the other overload changes nothing, and the result
// is const again.
const TPageLabel* TInvoicePage::Find(std::string_view name) const {
    return const_cast<TInvoicePage*>(this)->Find(name);
}

void TInvoicePage::SetCaption(std::string_view name, std::string_view caption) {
    if (TPageLabel* l = Find(name))
        l->caption = caption;
}

// An unknown name and a label without text both give an empty string; use Find to tell them apart.
std::string TInvoicePage::Caption(std::string_view name) const {
    const TPageLabel* l = Find(name);
    return l ? l->caption : std::string();
}

// Captions and label positions stay. PlaceLayout switches nothing off, so a page used again with
// another layout needs this call first, or labels of the old layout would remain on.
void TInvoicePage::SwitchOff() {
    for (TPageLabel& l : labels_)
        l.on = false;
    logo_.on = false;
    logo_.path.clear();
}

// Some static and data elements share one text, and the brackets tell them apart: ids 3 and 16
// both use TxtClientNumber, plain for the heading and bracketed for the value. Ids 27 to 31 belong
// to no element and fall to the default.
std::string ElementCaption(int id, const TLangueTable& t) {
    switch (id) {
    case 1:
        return Text(t.TxtInvoice);
    case 2:
        return Text(t.TxtTerms);
    case 3:
        return Text(t.TxtClientNumber);
    case 4:
        return Text(t.TxtBillingAddress);
    case 5:
        return Text(t.TxtProtectedAddress);
    case 6:
        return Text(t.TxtDescription6);
    case 7:
        return Text(t.TxtPrice3);
    case 8:
        return Text(t.TxtTax3);
    case 9:
        return Text(t.TxtSubTotal);
    case 10:
        return Text(t.TxtTotal);
    case 11:
        return Bracketed(Text(t.TxtDate6));
    case 12:
        return Bracketed(Text(t.TxtInvoiceNumber2));
    case 13:
        return Bracketed(Text(t.TxtAlarmsCompanyAddress));
    case 14:
        return Bracketed(Text(t.TxtCompanyLogo));
    case 15:
        return Bracketed(Text(t.TxtDays));
    case 16:
        return Bracketed(Text(t.TxtClientNumber));
    case 17:
        return Bracketed(Text(t.TxtBillingAddress));
    case 18:
        return Bracketed(Text(t.TxtProtectedAddress));
    case 19:
        return Bracketed(Text(t.TxtServicesColumn));
    case 20:
        return Bracketed(Text(t.TxtPriceColumn));
    case 21:
        return Bracketed(Text(t.TxtTaxNumber3));
    case 22:
        return Bracketed(Text(t.TxtTax3));
    case 23:
        return Bracketed(Text(t.TxtSubTotal));
    case 24:
        return Bracketed(Text(t.TxtTotal));
    case 25:
        return Bracketed(Text(t.TxtInvoiceDescription));
    case 26:
        return Bracketed(Text(t.TxtMessage2));
    case 32:
        return Text(t.TxtSeparator);
    case 33:
        return Text(t.TxtSeparator2);
    case 34:
        return Text(t.TxtSeparator3);
    case 35:
        return Text(t.TxtSeparator4);
    case 36:
        return Text(t.TxtSeparator5);
    default:
        return {};
    }
}

// Sets captions and leaves switches and positions alone, so it may run before or after
// PlaceLayout.
void LoadReportLabels(TInvoicePage& page, const TLangueTable& t) {
    for (const TLayoutElement& e : LayoutElements()) {
        if (!e.pageLabel || e.kind == ElementKind::Separator)
            continue; // the picture has no caption; the separators keep their underscores
        const std::string caption = ElementCaption(e.id, t);
        if (e.lines == 0)
            page.SetCaption(e.pageLabel, caption);
        // Does nothing for single labels, whose count is 0. If the tax text is "Tax", STaxLabel1
        // and STaxLabel2 get "Tax1" and "Tax2", while DTaxLabel1 and DTaxLabel2 both get "[Tax]".
        for (int k = 1; k <= e.lines; ++k) // the static tax captions are numbered, the data lines not
            page.SetCaption(LabelName(e.pageLabel, k),
                            e.kind == ElementKind::Static ? caption + std::to_string(k) : caption);
    }
}

} // namespace korv::billing
