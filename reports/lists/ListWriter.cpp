/*
 * Builds fixed-width text lines by byte count and passes them to the report file as paragraphs,
 * while counting the pages begun. The writer reads the date once when it is made, so the footers
 * of a long run agree even when it passes midnight.
 */
#include "reports/lists/ListWriter.h"

#include "store/config/Config.h"

namespace korv {

std::string PaddedTo(std::string_view text, int width) {
    std::string out(text);
    if (static_cast<int>(out.size()) < width)
        out.append(static_cast<size_t>(width) - out.size(), ' ');
    return out;
}

std::string PaddedLeft(std::string_view text, int width) {
    std::string out;
    if (static_cast<int>(text.size()) < width)
        out.assign(static_cast<size_t>(width) - text.size(), ' ');
    return out.append(text);
}

std::string CentredIn(std::string_view text, int width) {
    std::string out;
    if (static_cast<int>(text.size()) < width)
        out.assign((static_cast<size_t>(width) - text.size()) / 2, ' ');
    return out.append(text);
}

TListWriter::TListWriter(TReportFile& file, const TLangueTable& texts, const TCompanyConfig& config,
                         ReportContext& context)
    : file_(file), texts_(texts), config_(config), context_(context) {
    ReadLocalDate(today_);
}

void TListWriter::Line(std::string_view text) {
    WriteReportParagraph(file_, text, linesLeft_);
}

void TListWriter::Lines(int count) {
    for (int i = 0; i < count; ++i)
        Line({});
}

void TListWriter::PageBreak() {
    WriteReportPageBreak(file_);
    ++pages_;
}

// The name is centred over all 80 columns first and its front then cut, so it keeps its place
// whatever the account's length. For account "1234" five characters go and " 1234" fills those
// same five columns; a name that starts further left than that loses its first letters.
std::string TListWriter::AccountHeading(std::string_view account) const {
    const std::string centred = CentredIn(config_.InstallationName.view(), 80);
    const size_t skip = account.size() + 1;
    return " " + std::string(account) + (skip < centred.size() ? centred.substr(skip) : std::string());
}

std::string TListWriter::Footer(std::string_view account) const {
    return PaddedTo(" " + std::string(account), 68) + Today('I');
}

} // namespace korv
