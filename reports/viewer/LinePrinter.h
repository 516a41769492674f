// The line channel the report viewer prints through, on any paged device (a printer, a PDF file):
// each line is drawn at the left edge of the device's printable area below the previous one, in one
// font; a line wider than the page goes on onto the next line; a new page starts when the next line
// would not fit, and at a form feed. No margins beyond the device's, no headers, no page numbers.
#pragma once

#include "platform/Status.h"
#include "reports/viewer/ViewerRules.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>

#include <vector>

class QPagedPaintDevice;

namespace korv::reports {

class LinePrinter {
public:
    // Starts the job on `device` (see ok()). REQUIRES: `device` outlives the printer; a
    // QGuiApplication exists (fonts need it).
    LinePrinter(QPagedPaintDevice& device, const QFont& font);
    // Ends the job when End was not called.
    ~LinePrinter();
    LinePrinter(const LinePrinter&) = delete;
    LinePrinter& operator=(const LinePrinter&) = delete;

    // False when the device could not be painted on; nothing is drawn then.
    bool ok() const { return ok_; }
    // The text (tabs set every 8 columns), broken where it is wider than the page, then a line end.
    void WriteLine(const QString& text);
    // The next line goes on a new page. A page that nothing was written on yet is not left blank.
    void FormFeed();
    // Ends the job; false when the device failed.
    bool End();
    // Pages begun so far.
    int pages() const { return pages_; }

private:
    void Draw(const QString& piece);
    void LineEnd();
    void NewPage();
    qsizetype FitCount(const QString& text) const;

    QPagedPaintDevice& device_;
    QPainter painter_;
    QFont font_;
    QFontMetricsF metrics_;
    bool ok_ = false;
    bool ended_ = false;
    bool endedWell_ = false;
    qreal y_ = 0;
    qreal lineHeight_ = 0;
    qreal ascent_ = 0;
    qreal pageWidth_ = 0;
    qreal pageHeight_ = 0;
    // The page is full: the next line starts a new one.
    bool full_ = false;
    int pages_ = 1;
};

// Prints `steps` (PrintSteps of the viewer's lines) on `device` in `font`. An error when the
// device could not be painted on or failed.
[[nodiscard]] Status PrintReport(const std::vector<TPrintStep>& steps, const QFont& font, QPagedPaintDevice& device);
// The same for a whole report, read a part at a time: every line but the last, as PrintSteps says.
// Off the window's thread too (a viewer's job). `step` (as WriteRtf's) may stop it between parts:
// the job is then aborted on a printer (nothing more is printed) and ended on another device, and
// the result is the step's failure.
[[nodiscard]] Status PrintReport(const TPagedReport& report, const QFont& font, QPagedPaintDevice& device,
                                 const TPagedReport::PartStep& step = {});

} // namespace korv::reports
