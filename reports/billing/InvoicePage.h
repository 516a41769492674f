// The printable invoice sheet as data: one logo picture and 57 text labels, each switched off until a
// layout places it. Positions are pixels at 96 per inch from the paper's top-left corner (margins
// included); a renderer maps them to its device (points = pixels x 0.75).
//
// Labels are found by name (the same names the layout's elements own). Texts are station bytes.
#pragma once

#include "store/text/LangueTable.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv::billing {

inline constexpr int kPagePixelsPerInch = 96;
// US Letter at 96 pixels per inch.
inline constexpr int kPageWidthPixels = 816;
inline constexpr int kPageHeightPixels = 1056;
inline constexpr int kPageMarginPixels = 48;
// Fixed width of the amount labels, from their placed x; their text is right-aligned in it.
inline constexpr int kAmountLabelWidth = 90;
// Font of every label: 10 points (13 pixels at 96 per inch).
inline constexpr int kLabelPointSize = 10;
inline constexpr int kLineStepPixels = 17; // further labels of a multi-line element

enum class LabelAlign {
    Left,       // starts at x, as wide as its text
    Right,      // as wide as its text; starts at x as well
    RightFixed, // right-aligned inside [x, x + 90)
};

struct TPageLabel {
    std::string name;
    std::string caption;
    int x = 0;
    int y = 0;
    LabelAlign align = LabelAlign::Left;
    bool on = false;
};

struct TPagePicture {
    std::string path; // empty: no picture
    int x = kPageMarginPixels;
    int y = kPageMarginPixels;
    int width = 721; // the picture is drawn at its own size, cut to this box
    int height = 961;
    bool on = false;
};

class TInvoicePage {
public:
    // The 57 labels, all off, with empty captions; the separators carry their 98 underscores.
    TInvoicePage();

    const std::vector<TPageLabel>& labels() const { return labels_; }
    // The label of that name; nullptr for an unknown name.
    TPageLabel* Find(std::string_view name);
    const TPageLabel* Find(std::string_view name) const;
    // Sets the caption of a known label (an unknown name is a programming error and is ignored).
    void SetCaption(std::string_view name, std::string_view caption);
    std::string Caption(std::string_view name) const;

    TPagePicture& logo() { return logo_; }
    const TPagePicture& logo() const { return logo_; }

    // Switches every label and the picture off and clears the picture.
    void SwitchOff();

private:
    std::vector<TPageLabel> labels_;
    TPagePicture logo_;
};

// The caption of layout element `id` in the designer's menu: the static elements' text, the data
// elements' in brackets, "Separator n" for the separators; empty for an unknown id.
std::string ElementCaption(int id, const TLangueTable& texts);

// Captions as the designer's elements name them (static captions, data labels in brackets).
void LoadReportLabels(TInvoicePage& page, const TLangueTable& texts);

// The numbered label of a block: LabelName("DPriceLabel", 2) = "DPriceLabel2".
std::string LabelName(std::string_view stem, int number);

} // namespace korv::billing
