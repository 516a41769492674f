/*
 * Draws report lines down the pages of a paint device, wrapping those too wide for it. A filled
 * page is only marked, and the next drawing starts the new one, so a report ending at the foot of
 * a page leaves no blank sheet. PrintReport feeds it steps from a list or straight from a paged
 * report, then ends the painter to learn whether printing succeeded.
 */
#include "reports/viewer/LinePrinter.h"

#include <QPagedPaintDevice>
#include <QPrinter>

namespace korv::reports {

LinePrinter::LinePrinter(QPagedPaintDevice& device, const QFont& font)
    : device_(device), font_(font), metrics_(font, &device) {
    ok_ = painter_.begin(&device_);
    if (!ok_)
        return;
    painter_.setFont(font_);
    painter_.setPen(Qt::black);
    lineHeight_ = metrics_.lineSpacing();
    ascent_ = metrics_.ascent();
    pageWidth_ = device_.width();
    pageHeight_ = device_.height();
}

LinePrinter::~LinePrinter() {
    End();
}

qsizetype LinePrinter::FitCount(const QString& text) const {
    if (text.isEmpty() || metrics_.horizontalAdvance(text) <= pageWidth_)
        return text.size();
    // The longest beginning that fits, and at least one character so that the line moves on.
    qsizetype lo = 1, hi = text.size() - 1;
    // Binary search on the measured width. With 100 characters of which 80 fit, the tries are 50,
    // 75, 87, 81, 78, 79 and 80. Rounding mid up is needed: rounded down, lo would stay put once
    // hi is lo + 1.
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (metrics_.horizontalAdvance(text.left(mid)) <= pageWidth_)
            lo = mid;
        else
            hi = mid - 1;
    }
    // A cut must not split a surrogate pair: one character is given back, or the whole pair taken
    // when it stands first.
    if (lo < text.size() && text[lo - 1].isHighSurrogate())
        lo = lo > 1 ? lo - 1 : lo + 1;
    return lo;
}

void LinePrinter::NewPage() {
    device_.newPage();
    ++pages_;
    y_ = 0;
    full_ = false;
}

void LinePrinter::Draw(const QString& piece) {
    if (full_)
        NewPage();
    if (!piece.isEmpty())
        painter_.drawText(QPointF(0, y_ + ascent_), piece);
}

void LinePrinter::LineEnd() {
    y_ += lineHeight_;
    if (y_ + lineHeight_ > pageHeight_)
        full_ = true;
}

void LinePrinter::WriteLine(const QString& text) {
    if (!ok_ || ended_)
        return;
    QString rest = ExpandTabs(text);
    do {
        const qsizetype n = FitCount(rest);
        Draw(rest.left(n));
        LineEnd();
        rest.remove(0, n);
    } while (!rest.isEmpty());
}

void LinePrinter::FormFeed() {
    if (!ok_ || ended_)
        return;
    // A form feed on an untouched page adds none. Print writes an empty line after each one, so
    // two in a row still give two pages.
    if (y_ > 0 || full_)
        NewPage();
}

bool LinePrinter::End() {
    if (!ok_)
        return false;
    if (!ended_) {
        ended_ = true;
        endedWell_ = painter_.end();
    }
    return endedWell_;
}

namespace {

void Print(LinePrinter& printer, const TPrintStep& step) {
    if (step.formFeed) {
        printer.FormFeed();
        printer.WriteLine({});
    } else {
        printer.WriteLine(step.text);
    }
}

Status EndPrint(LinePrinter& printer) {
    if (!printer.End())
        return Status::IOError("the printer failed while the report was printed");
    return Status::OK();
}

} // namespace

Status PrintReport(const std::vector<TPrintStep>& steps, const QFont& font, QPagedPaintDevice& device) {
    LinePrinter printer(device, font);
    if (!printer.ok())
        return Status::IOError("the printer could not be opened");
    for (const TPrintStep& step : steps)
        Print(printer, step);
    return EndPrint(printer);
}

Status PrintReport(const TPagedReport& report, const QFont& font, QPagedPaintDevice& device,
                   const TPagedReport::PartStep& step) {
    LinePrinter printer(device, font);
    if (!printer.ok())
        return Status::IOError("the printer could not be opened");
    bool stopped = false;
    const Status read = report.ForEachLine(
        [&printer](const QString& line, bool last) {
            if (!last) // the last line is never printed
                Print(printer, PrintStep(line));
            return Status::OK();
        },
        [&step, &stopped](int64_t done, int64_t total) {
            Status s = step ? step(done, total) : Status::OK();
            stopped = !s.ok();
            return s;
        });
    // The abort must come before EndPrint, which would otherwise finish the pages drawn so far as
    // a normal job. The reading error is returned ahead of the printer's.
    if (stopped)
        if (auto* p = dynamic_cast<QPrinter*>(&device))
            p->abort();
    const Status ended = EndPrint(printer);
    return read.ok() ? ended : read;
}

} // namespace korv::reports
