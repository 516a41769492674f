/*
 * Turns an invoice layout, a grid of element ids, into switched-on and positioned labels of a
 * TInvoicePage, and reads and writes the files that keep it. A fixed element table links the ids
 * in the grid to page label names; PlaceLayout walks that table, looks up the cell of each id and
 * converts it to pixels. Layout and companion files go through the same two helpers, which turn
 * platform results into a Status naming the file. The logo's path is not part of the grid, so a
 * caller reads it from the companion file and hands it to PlaceLayout.
 */
#include "InvoiceLayout.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"
#include "reports/viewer/RtfReport.h"
#include "store/base/CodePage.h"
#include "store/base/WholeFile.h"

#include <initializer_list>
#include <utility>

namespace korv::billing {

namespace {

// Changes position and switch but not the caption, so captions may be set before or after placing.
// A name the page does not know is passed over without a report.
void PlaceLabel(TInvoicePage& page, const std::string& name, int x, int y) {
    if (TPageLabel* l = page.Find(name)) {
        l->on = true;
        l->x = x;
        l->y = y;
    }
}

// Loads a whole file into memory. Sizes above 1,048,576 bytes (1 << 20) are refused before the
// buffer is allocated; an empty file succeeds with an empty string and no read.
Status ReadFile(const std::string& path, std::string* bytes) {
    platform::FileHandle h;
    const int r = platform::TryOpenShared(path, platform::Access::Read, platform::Share::DenyNone, false, &h);
    if (r != 0)
        return platform::FileStatus(r, path, "opening");
    const int64_t size = platform::FileSize(h.fd());
    if (size < 0 || size > (1 << 20))
        return Status::Corruption(path + ": not a layout or companion file");
    bytes->assign(static_cast<size_t>(size), '\0');
    if (size > 0) {
        if (int rr = platform::ReadAt(h.fd(), 0, bytes->data(), bytes->size()); rr != 0)
            return platform::FileStatus(rr, path, "reading");
    }
    return Status::OK();
}

Status WriteFile(const std::string& path, std::string_view bytes) {
    const int r = ReplaceWholeFile(path, bytes);
    return r == 0 ? Status::OK() : platform::FileStatus(r, path, "writing");
}

// Makes station bytes fit for rich text: backslash and braces, which are syntax there, get a
// backslash in front, and bytes from 0x80 up become hex escapes. C:\LOGO becomes C:\\LOGO, and
// byte 0xE9 becomes \'e9 (0xE9 >> 4 = 14 gives e, 0xE9 & 15 = 9 gives 9).
std::string RtfEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Plain char may be signed; without the cast a byte such as 0xE9 could be negative, miss
        // the 0x80 test and go out unescaped.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (b >= 0x80) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\'";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The order here is the order of placing. Page label names must match those TInvoicePage builds,
// letter for letter, or the element is silently not placed. With a line count above 0 the name is
// a stem and the labels are numbered from 1; the separators have count 0 because their number is
// already part of the name.
constexpr TLayoutElement kElements[] = {
    {1, "SInvoiceLabel", "SFacture", "SInvoiceLabel", 0, ElementKind::Static},
    {2, "StermeLabel", "STerme", "StermeLabel", 0, ElementKind::Static},
    {3, "SClientLabel", "SClient", "SClientLabel", 0, ElementKind::Static},
    {4, "SFacturerALabel", "SFacturerA", "SFacturerALabel", 0, ElementKind::Static},
    {5, "SAdresseProtegerLabel", "SAdresseProteger", "SAdresseProtegerLabel", 0, ElementKind::Static},
    {6, "SDescriptionLabel", "SDescription", "SDescriptionLabel", 0, ElementKind::Static},
    {7, "SPriceLabel", "SPrix", "SPriceLabel", 0, ElementKind::Static},
    {8, "STaxLabel", "STaxe", "STaxLabel", 2, ElementKind::Static},
    {9, "SSubTotalLabel", "SSousTotal", "SSubTotalLabel", 0, ElementKind::Static},
    {10, "STotalLabel", "STotal", "STotalLabel", 0, ElementKind::Static},
    {11, "DDateLabel", "DDate", "DDateLabel", 0, ElementKind::Data},
    {12, "DInvoiceNumberLabel", "DInvoiceNumber", "DInvoiceNumberLabel", 0, ElementKind::Data},
    {13, "DCieAddressLabel", "DCompanyName", "DCieAddressLabel", 6, ElementKind::Data},
    {14, "DCompanyLogoLabel", "DCompanyLogo", nullptr, 0, ElementKind::Data},
    {15, "DTermeLabel", "DTerms", "DTermeLabel", 0, ElementKind::Data},
    {16, "DcustomerNumberLabel", "DAccountNumber", "DCustomerNumberLabel", 0, ElementKind::Data},
    {17, "DBillingAddressLabel", "DAccountName", "DBillingAddressLabel", 7, ElementKind::Data},
    {18, "DProtectedAddressLabel", "DProtectedAddress", "DProtectedAddressLabel", 6, ElementKind::Data},
    {19, "DServicesLabel", "DServicesColunm", "DServicesLabel", 5, ElementKind::Data},
    {20, "DPriceLabel", "DPriceColunm", "DPriceLabel", 5, ElementKind::Data},
    {21, "DTaxNumberLabel", "DTaxeNumber", "DTaxNumberLabel", 0, ElementKind::Data},
    {22, "DTaxLabel", "DTaxe", "DTaxLabel", 2, ElementKind::Data},
    {23, "DSubTotalLabel", "DSubTotal", "DSubTotalLabel", 0, ElementKind::Data},
    {24, "DTotalLabel", "DTotal", "DTotalLabel", 0, ElementKind::Data},
    {25, "DDescriptionLabel", "InvoiceDescription", "DDescriptionLabel", 0, ElementKind::Data},
    {26, "DMessageLabel", "DMessage", "DMessageLabel", 2, ElementKind::Data},
    {32, "SSeparator1", "SLine1", "SSeparator1", 0, ElementKind::Separator},
    {33, "SSeparator2", "SLine2", "SSeparator2", 0, ElementKind::Separator},
    {34, "SSeparator3", "SLine3", "SSeparator3", 0, ElementKind::Separator},
    {35, "SSeparator4", "SLine4", "SSeparator4", 0, ElementKind::Separator},
    {36, "SSeparator5", "SLine5", "SSeparator5", 0, ElementKind::Separator},
};

} // namespace

std::span<const TLayoutElement> LayoutElements() {
    return kElements;
}

const TLayoutElement* FindLayoutElement(int id) {
    for (const TLayoutElement& e : kElements)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Runs on after a match so that the last cell wins: an id at column 1, row 50 and again at column
// 2, row 20 is reported at column 2. Without a match the two outputs are left untouched, so test
// the result before using them.
bool FindElementCell(const TInvoiceLayout& layout, int id, int* column, int* row) {
    bool found = false;
    for (int c = 1; c <= kLayoutColumns; ++c)
        for (int r = 1; r <= kLayoutRows; ++r)
            if (layout[LayoutCell(c, r)] == id) {
                *column = c;
                *row = r;
                found = true;
            }
    return found;
}

void PlaceLayout(const TInvoiceLayout& layout, std::string_view logoPath, TInvoicePage& page) {
    for (const TLayoutElement& e : LayoutElements()) {
        int c = 0, r = 0;
        if (!FindElementCell(layout, e.id, &c, &r))
            continue;
        const int x = ColumnX(c), y = RowY(r);
        if (e.id == kLogoElement) {
            TPagePicture& logo = page.logo();
            logo.on = true;
            logo.x = x;
            logo.y = y;
            logo.path = logoPath;
        } else if (e.lines == 0) {
            PlaceLabel(page, e.pageLabel, x, y);
        } else {
            // Stacks the numbered labels downwards from the element's cell. The five price lines
            // placed at column 62, row 22 start at x = 9 x 62 + 22 = 580 and y = 17 x 22 - 8 =
            // 366, and the fifth is at 366 + 17 x 4 = 434.
            for (int k = 0; k < e.lines; ++k)
                PlaceLabel(page, LabelName(e.pageLabel, k + 1), x, y + kLineStepPixels * k);
        }
    }
}

bool LayoutHasLogo(const TInvoiceLayout& layout) {
    for (uint8_t cell : layout)
        if (cell == kLogoElement)
            return true;
    return false;
}

// Starts from an all-empty grid and sets one cell per listed id. A stacked line is as high as a
// grid row, so a block needs as many free rows as it has lines: element 13 at row 2 has six lines
// and fills rows 2 to 7, which is why row 8 comes next. Ids 2, 14, 15, 35 and 36 are not listed,
// so PlaceLayout leaves them off.
TInvoiceLayout DefaultInvoiceLayout() {
    TInvoiceLayout g{};
    const std::initializer_list<std::array<int, 3>> cells = {
        // {id, column, row}
        {13, 2, 2},   {1, 58, 2},   {11, 58, 4},  {12, 58, 5}, {3, 46, 8},   {16, 60, 8}, {4, 2, 10},
        {17, 2, 11},  {5, 46, 10},  {18, 46, 11}, {32, 2, 19}, {6, 2, 20},   {7, 66, 20}, {19, 2, 22},
        {20, 62, 22}, {33, 2, 28},  {21, 2, 29},  {9, 46, 29}, {23, 62, 29}, {8, 46, 30}, {22, 62, 30},
        {10, 46, 32}, {24, 62, 32}, {34, 2, 34},  {25, 2, 35}, {26, 2, 37},
    };
    for (const auto& [id, c, r] : cells)
        g[LayoutCell(c, r)] = static_cast<uint8_t>(id);
    return g;
}

Status ReadInvoiceLayout(const std::string& path, TInvoiceLayout* layout) {
    std::string bytes;
    Status s = ReadFile(path, &bytes);
    if (!s.ok())
        return s;
    // Tested before the first cell is copied, so a short file leaves the caller's layout as it
    // was.
    if (bytes.size() < kLayoutSize)
        return Status::Corruption(path + ": a layout file holds 4800 bytes, this one " + std::to_string(bytes.size()));
    for (int i = 0; i < kLayoutSize; ++i)
        (*layout)[i] = static_cast<uint8_t>(bytes[i]);
    return Status::OK();
}

Status WriteInvoiceLayout(const std::string& path, const TInvoiceLayout& layout) {
    return WriteFile(path, std::string_view(reinterpret_cast<const char*>(layout.data()), layout.size()));
}

Status OpenDefaultInvoiceLayout(TInvoiceLayout* layout, std::string* path) {
    *path = platform::DataPath(kDefaultLayoutFile);
    int64_t size = 0;
    if (platform::StatFile(*path, &size) != 0) {
        Status s = WriteInvoiceLayout(*path, DefaultInvoiceLayout());
        if (!s.ok())
            return s;
    }
    // Read back even when just written, so the caller gets what the file holds. The path is
    // already set when any of these steps fails.
    return ReadInvoiceLayout(*path, layout);
}

std::string CompanionText(std::string_view bytes) {
    // The report viewer's reader: rich text, or plain text one paragraph a line.
    const reports::TReportDocument doc = reports::ReadRtfReport(bytes, StationCodePage());
    // A document without paragraphs gives an empty path; later paragraphs are ignored.
    QString path = doc.paragraphs.empty() ? QString() : doc.paragraphs.front().text;
    if (const qsizetype lineBreak = path.indexOf(QLatin1Char('\v')); lineBreak >= 0)
        path.truncate(lineBreak); // the path is the first line
    const QByteArray utf8 = path.toUtf8();
    return Utf8ToStation(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

Status ReadLogoCompanion(const std::string& layoutPath, std::string* logoPath) {
    std::string bytes;
    // The suffix is added to the full name, not put in place of the extension: DEFAULT.INV goes
    // with DEFAULT.INV.INP. When the read fails, logoPath keeps its old value.
    Status s = ReadFile(layoutPath + ".INP", &bytes);
    if (!s.ok())
        return s;
    *logoPath = CompanionText(bytes);
    return Status::OK();
}

Status WriteLogoCompanion(const std::string& layoutPath, std::string_view logoPath) {
    // The space after the last \f0 ends that control word and is not text, so the path starts
    // cleanly behind it. The header names no code page; CompanionText supplies the station's when
    // it reads the escaped bytes back.
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
    rtf += RtfEscape(logoPath);
    rtf += "\\par\r\n}\r\n";
    return WriteFile(layoutPath + ".INP", rtf);
}

} // namespace korv::billing
