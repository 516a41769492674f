// The invoice designer without widgets: the layout being designed, the arithmetic of dragging an
// element over the scrolled grid, and the layout files it opens and saves.
//
// Positions are pixels in the designer's visible page (its viewport), as the mouse reports them;
// the page scrolls vertically only. A cell is 9 pixels wide and 17 high (ColumnX, RowY).
#pragma once

#include "InvoiceLayout.h"
#include "platform/Status.h"

#include <string>
#include <string_view>

namespace korv::billing {

inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 17;

// `value` to a multiple of `step`: a remainder below half a step rounds down, else up (9: 0..4
// down, 5..8 up; 17: 0..8 down, 9..16 up).
int SnapToStep(int value, int step);
// The vertical scroll position snapped to a row (a multiple of 17) before a drag; down when the
// scroll bar cannot go up to the snapped place (`maximum`), so the rows stay on the grid.
int SnapScroll(int position, int maximum);

struct TCell {
    int column = 1;
    int row = 1;
    bool operator==(const TCell&) const = default;
};
struct TPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TPoint&) const = default;
};

// Where the mouse took the label, relative to the label's top-left corner (with the small offset
// that keeps a press without movement in its cell).
TPoint GrabOffset(TPoint cursor, TPoint labelTopLeft);
// The label's top-left corner while dragged: the cursor less the grab offset, snapped to the grid.
TPoint DraggedLabelTopLeft(TPoint cursor, TPoint grab);
// The cell under a label whose top-left corner is at `labelTopLeft` in the viewport scrolled by
// `scrollSnap`: column = left / 9 - 2, row = top / 17 + scroll / 17 + 1, clipped to the grid so that
// a drop beyond an edge lands on the nearest cell.
TCell CellUnderLabel(TPoint labelTopLeft, int scrollSnap);
// The same cell as the designer shows it, unclipped ("column,row"), for the coordinate label.
std::string CellText(TPoint labelTopLeft, int scrollSnap);

// A layout file name as saved: ".INV" appended unless the fourth character from the end is a dot
// (a name ending in a dot and any three characters is kept as it is).
std::string WithLayoutExtension(std::string_view name);

// The layout in the designer: the grid, the file it came from or went to, the logo picture.
class TLayoutDesign {
public:
    const TInvoiceLayout& grid() const { return grid_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& logoPath() const { return logoPath_; }
    void SetLogoPath(std::string_view path) { logoPath_ = path; }

    // An empty grid, no file, no logo (New).
    void Clear();
    // Takes `id` out of the grid.
    void Remove(int id);
    // Puts element `id` in `cell` and nowhere else; a cell that held another element now holds this
    // one. A cell outside the grid is clipped to the nearest; an id that is not an element is ignored.
    void Drop(int id, TCell cell);
    // The cell that places `id` (the last one column by column); false when the layout lacks it.
    bool CellOf(int id, TCell* cell) const;

    // Reads a layout file: the grid and, when the layout holds the logo, the logo path from its
    // companion. A file shorter than 4800 bytes changes nothing. Bytes that are no element stay in
    // the grid (a save writes them back) but place nothing. A companion that cannot be read leaves
    // the layout opened without a logo path and is told in *companion (when given; else in the result).
    [[nodiscard]] Status Open(const std::string& path, Status* companion = nullptr);
    // Writes the companion (the logo path, or an empty document) and then the layout under
    // WithLayoutExtension(path); each is written beside and renamed into place, so a failed save
    // leaves the old layout whole. A layout another station holds for update is waited for (a wait
    // given up answers busy, nothing written). The design then names the saved file.
    [[nodiscard]] Status Save(const std::string& path);

    // The preview's round trip: saves the design as PreviewLayoutPath() (making the station folder
    // when missing) and opens it again, so the design then names that file.
    [[nodiscard]] Status SaveAsPreview();

private:
    TInvoiceLayout grid_{};
    std::string fileName_;
    std::string logoPath_;
};

// The preview's copy of the layout, "dummy.dum" in the station folder (its companion beside it).
inline constexpr std::string_view kPreviewLayoutFile = "dummy.dum";
std::string PreviewLayoutPath();

} // namespace korv::billing
