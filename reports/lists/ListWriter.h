// What the account list writers share: the report file with the line forms they all use, the
// captions, the installation name and today's date. Fixed-pitch text; a line is one paragraph.
#pragma once

#include "history/ReportContext.h"
#include "store/base/DateTime.h"
#include "store/events/ReportFile.h"
#include "store/text/LangueTable.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

struct TCompanyConfig;

// `text` followed by blanks up to `width` (none when it is as long or longer).
std::string PaddedTo(std::string_view text, int width);
// Blanks in front of `text` up to `width` (none when it is as long or longer).
std::string PaddedLeft(std::string_view text, int width);
// (width - length) div 2 blanks in front when the text is shorter than `width`.
std::string CentredIn(std::string_view text, int width);

class TListWriter {
public:
    TListWriter(TReportFile& file, const TLangueTable& texts, const TCompanyConfig& config, ReportContext& context);

    void Line(std::string_view text);
    void Lines(int count); // `count` empty lines
    void PageBreak();
    bool Cancelled() const { return context_.Cancelled(); }
    // Keeps the caller's program usable between entries; false once the run is cancelled.
    bool Yield() { return context_.Yield(); }
    void Progress(int64_t done, int64_t total) { context_.Progress(done, total); }

    const TLangueTable& t() const { return texts_; }
    const TCompanyConfig& config() const { return config_; }
    // Today, as the report's clock gives it.
    const TDateRec& today() const { return today_; }
    std::string Today(int style) const { return FormatDate(today_, style); }
    int pages() const { return pages_; }

    // " <account>" with the centred installation name after it, its first (length + 1) characters
    // given up to the account.
    std::string AccountHeading(std::string_view account) const;
    // " <account>", blanks to column 68, today as yyyy/mm/dd.
    std::string Footer(std::string_view account) const;

private:
    TReportFile& file_;
    const TLangueTable& texts_;
    const TCompanyConfig& config_;
    ReportContext& context_;
    TDateRec today_{};
    int linesLeft_ = 0; // the report file's counter; these reports count their own lines
    int pages_ = 1;
};

} // namespace korv
