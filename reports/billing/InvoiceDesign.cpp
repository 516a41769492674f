/*
 * Does the drag arithmetic of the invoice designer and keeps the layout being edited. GrabOffset's
 * result feeds DraggedLabelTopLeft, whose corner feeds CellUnderLabel, whose cell feeds Drop.
 * These steps share fixed pixel offsets, so changing one of them can shift the cell where a label
 * lands. When a layout cannot be read or a save fails, the design in memory stays as it was.
 */
#include "InvoiceDesign.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"

#include <algorithm>

namespace korv::billing {

namespace {

// Rounds towards minus infinity, where plain C++ division rounds towards zero: -1 / 9 gives -1 and
// -10 / 9 gives -2. Positions left of or above the page thus keep even steps. `b` must be
// positive.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

int SnapToStep(int value, int step) {
    const int below = FloorDiv(value, step) * step;
    return 2 * (value - below) < step ? below : below + step;
}

// With position 60 and maximum 65, 60 snaps up to 68, which is past the maximum, so the result is
// 51.
int SnapScroll(int position, int maximum) {
    const int snapped = SnapToStep(position, kCellHeight);
    return snapped > maximum ? snapped - kCellHeight : snapped;
}

TPoint GrabOffset(TPoint cursor, TPoint labelTopLeft) {
    return {cursor.x - labelTopLeft.x + 2, cursor.y - labelTopLeft.y + 4};
}

// The added 4 and 9 put the corner inside a cell, not on its edge. For a label at x = 31, an
// unmoved cursor gives 31 - 2 = 29, which snaps to 27 and returns to 31; the 2 comes from
// GrabOffset.
TPoint DraggedLabelTopLeft(TPoint cursor, TPoint grab) {
    return {SnapToStep(cursor.x - grab.x, kCellWidth) + 4, SnapToStep(cursor.y - grab.y, kCellHeight) + 9};
}

namespace {

// A label at (31, 9) with the page scrolled by 34 is in column 3 - 2 = 1 and row 0 + 2 + 1 = 3.
TCell RawCell(TPoint label, int scrollSnap) {
    return {FloorDiv(label.x, kCellWidth) - 2, FloorDiv(label.y, kCellHeight) + FloorDiv(scrollSnap, kCellHeight) + 1};
}

} // namespace

TCell CellUnderLabel(TPoint labelTopLeft, int scrollSnap) {
    const TCell raw = RawCell(labelTopLeft, scrollSnap);
    return {std::clamp(raw.column, 1, kLayoutColumns), std::clamp(raw.row, 1, kLayoutRows)};
}

std::string CellText(TPoint labelTopLeft, int scrollSnap) {
    const TCell raw = RawCell(labelTopLeft, scrollSnap);
    return std::to_string(raw.column) + "," + std::to_string(raw.row);
}

std::string WithLayoutExtension(std::string_view name) {
    std::string out(name);
    if (out.size() < 4 || out[out.size() - 4] != '.')
        out += ".INV";
    return out;
}

void TLayoutDesign::Clear() {
    grid_.fill(0);
    fileName_.clear();
    logoPath_.clear();
}

void TLayoutDesign::Remove(int id) {
    for (uint8_t& cell : grid_)
        if (cell == id)
            cell = 0;
}

void TLayoutDesign::Drop(int id, TCell cell) {
    if (!FindLayoutElement(id))
        return;
    // Clearing the old place first keeps the element in one cell. The id is checked before this,
    // so an unknown id erases nothing.
    Remove(id);
    const int column = std::clamp(cell.column, 1, kLayoutColumns);
    const int row = std::clamp(cell.row, 1, kLayoutRows);
    grid_[LayoutCell(column, row)] = static_cast<uint8_t>(id);
}

bool TLayoutDesign::CellOf(int id, TCell* cell) const {
    return FindElementCell(grid_, id, &cell->column, &cell->row);
}

Status TLayoutDesign::Open(const std::string& path, Status* companion) {
    // Read into a local grid, so that a failed read leaves the current design untouched.
    TInvoiceLayout grid{};
    if (Status s = ReadInvoiceLayout(path, &grid); !s.ok())
        return s;
    grid_ = grid;
    fileName_ = path;
    logoPath_.clear();
    Status logo = LayoutHasLogo(grid_) ? ReadLogoCompanion(path, &logoPath_) : Status::OK();
    if (!logo.ok())
        logoPath_.clear();
    if (companion) {
        *companion = logo;
        return Status::OK();
    }
    return logo;
}

Status TLayoutDesign::Save(const std::string& path) {
    const std::string name = WithLayoutExtension(path);
    // The layout is held for update while it is replaced, as its writers hold it: a save at another
    // station ends before this one starts (the wait is the caller thread's), never in between.
    platform::FileHandle held;
    // The handle lives until the function returns, so both writes below happen under the hold.
    // Results 2 and 3 do not stop the save, which then goes on without a held file.
    if (const int r = platform::OpenShared(name, platform::Access::ReadWrite, platform::Share::DenyWrite,
                                           false /*create*/, &held);
        r != 0 && r != 2 && r != 3)
        return platform::FileStatus(r, name, "opening");
    if (Status s = WriteLogoCompanion(name, logoPath_); !s.ok())
        return s;
    if (Status s = WriteInvoiceLayout(name, grid_); !s.ok())
        return s;
    fileName_ = name;
    return Status::OK();
}

Status TLayoutDesign::SaveAsPreview() {
    if (int made = platform::MakeFolders(platform::StationFolder()); made != 0)
        return platform::FileStatus(made, platform::StationFolder(), "making the station folder");
    const std::string path = PreviewLayoutPath();
    if (Status s = Save(path); !s.ok())
        return s;
    // No companion status is passed, so a logo path that cannot be read back becomes the result of
    // this call.
    return Open(path);
}

std::string PreviewLayoutPath() {
    return platform::StationPath(kPreviewLayoutFile);
}

} // namespace korv::billing
