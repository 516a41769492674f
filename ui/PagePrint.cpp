/*
 * Queues pages for a worker thread and draws them as text runs, line by line. PrintPage() checks
 * and queues a page, Run() takes it out and prints it with the lock released, and PrintOne() sends
 * it to the system print or, through ClaimPdfFile() and WritePdfPage(), into a new file. The
 * queue, the flags and the results are shared under mu_, and one condition variable wakes both the
 * worker and WaitIdle().
 */
#include "ui/PagePrint.h"

#include "store/base/CodePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korv::ui {

namespace {

const char* KindName(TPrintKind k) {
    switch (k) {
    case TPrintKind::EventPage:
        return "events";
    case TPrintKind::ServiceTicket:
        return "ticket";
    case TPrintKind::Test:
        return "test";
    }
    return "page";
}

bool HaveGuiApplication() {
    // False for a plain QCoreApplication as well as for no application at all, as the cast of a
    // null pointer gives null.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

std::string PrintToPdfDir() {
    const char* dir = std::getenv("KORV_PRINT_TO_PDF_DIR");
    // getenv gives null for an unset variable, which a std::string must not be built from.
    return dir ? dir : "";
}

QFont PrintFont(int pointSize) {
    // A double-byte station prints in a face whose characters take two columns, as they take two bytes.
    const QString cjk = CodePageMonoFamily(StationCodePage());
    QFont f(cjk.isEmpty() ? QStringLiteral("Liberation Mono") : cjk);
    // Asks for another fixed-pitch face if the named family is not installed.
    f.setStyleHint(QFont::Monospace, QFont::PreferMatch);
    f.setFixedPitch(true);
    f.setPointSize(pointSize > 0 ? pointSize : kEventPagePointSize);
    return f;
}

Status ClaimPdfFile(const std::string& dir, const std::string& prefix, std::string* path, int* fd) {
    QDir().mkpath(QString::fromStdString(dir));
    *fd = -1;
    // Each call counts from 1 and takes the first number free: with 0001 and 0002 present it
    // creates 0003. Four digits are a minimum, so 10000 and above also fit.
    for (int n = 1; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "-%04d.pdf", n);
        *path = dir + "/" + prefix + name;
        *fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (*fd >= 0)
            return Status::OK();
        // Only a name already taken is worth another try; any other error, such as a folder that
        // could not be made, ends the search.
        if (errno != EEXIST)
            return Status::IOError(*path + ": " + std::strerror(errno));
    }
    return Status::IOError(dir + ": no free file name");
}

Status PrinterNotInstalled(int printerIndex, size_t count) {
    // Positions count from 0 inside and from 1 in messages: index 2 with 2 printers reads "printer
    // 3 is not installed (2 printers)".
    return Status::NotFound("printer " + std::to_string(printerIndex + 1) + " is not installed (" +
                            std::to_string(count) + " printers)");
}

bool DrawPage(const TPrintPage& page, QPagedPaintDevice& device, std::string* error) {
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = "the printer could not be opened";
        return false;
    }
    const qreal pageHeight = device.height();
    qreal y = 0;
    for (const TPrintLine& line : page.lines) {
        qreal ascent = 0, height = 0;
        // A line without runs takes the height of the page's own font; otherwise blank lines would
        // take no room.
        if (line.runs.empty()) {
            QFontMetricsF fm(PrintFont(page.pointSize), &device);
            ascent = fm.ascent();
            height = fm.lineSpacing();
        }
        // The tallest run is found before anything is drawn, so that runs of different sizes share
        // a baseline: with ascents 10 and 16, both stand at y + 16.
        for (const TPrintRun& run : line.runs) {
            QFontMetricsF fm(PrintFont(run.pointSize), &device);
            ascent = std::max(ascent, fm.ascent());
            height = std::max(height, fm.lineSpacing());
        }
        // On a sheet 1000 high, a line of 30 at y 980 would end at 1010 and moves to a new one.
        // The test of y keeps a line taller than the sheet from leaving an empty sheet before it.
        if (y > 0 && y + height > pageHeight) {
            // The sheet holds fewer lines than the page: the rest goes on the next sheet.
            device.newPage();
            y = 0;
        }
        qreal x = 0;
        for (const TPrintRun& run : line.runs) {
            QFont font = PrintFont(run.pointSize);
            painter.setFont(font);
            QString text = StationText(run.text);
            painter.drawText(QPointF(x, y + ascent), text);
            // Measured for the device, in the same units as the painter's, so the next run starts
            // where this one ends.
            x += QFontMetricsF(font, &device).horizontalAdvance(text);
        }
        y += height;
    }
    painter.end();
    return true;
}

Status WritePdfPage(const TPrintPage& page, int fd, const std::string& path) {
    QFile out;
    // With AutoCloseHandle the file owns the descriptor once opened; if opening fails, it is
    // closed by hand below.
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Status::IOError(path + ": cannot be written");
    }
    std::string error;
    bool ok;
    {
        // The writer is gone before the flush below, so nothing of the document can be written
        // after the sync.
        QPdfWriter writer(&out);
        writer.setTitle(StationText(page.title));
        writer.setCreator(QStringLiteral("Korvane"));
        writer.setPageSize(QPageSize(page.letterPaper ? QPageSize::Letter : QPageSize::A4));
        writer.setPageMargins(kPrintMarginsInch, QPageLayout::Inch);
        ok = DrawPage(page, writer, &error);
    }
    // The file is named as printed only once it is on disk.
    if (ok && (!out.flush() || ::fsync(out.handle()) != 0)) {
        ok = false;
        error = "cannot be written";
    }
    out.close();
    if (!ok)
        return Status::IOError(path + ": " + error);
    return Status::OK();
}

QueuedPrinterOutput::QueuedPrinterOutput(std::optional<std::string> pdfDir, SystemPrint systemPrint)
    : pdfDir_(pdfDir ? *pdfDir : PrintToPdfDir()), systemPrint_(std::move(systemPrint)) {}

QueuedPrinterOutput::~QueuedPrinterOutput() {
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. The lock is released before the join, as the worker needs it to finish.
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

// OK means queued, not printed; a later failure shows up in TakeErrors().
Status QueuedPrinterOutput::PrintPage(TPrintPage page) {
    if (!HaveGuiApplication())
        return Status::Refused("printing needs the program's QGuiApplication");
    if (page.printerIndex < 0)
        return Status::InvalidArgument("no printer chosen");
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (stop_)
            return Status::Refused("the printer output is closing");
        queue_.push_back(std::move(page));
        // The first page starts the worker, under the lock, so two callers cannot both start one.
        if (!worker_.joinable())
            worker_ = std::thread([this] { Run(); });
    }
    // Wakes all waiters, since a single wake-up could go to a WaitIdle() caller instead of the
    // worker.
    cv_.notify_all();
    return Status::OK();
}

bool QueuedPrinterOutput::WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    // An empty queue is not enough: the last page has left it while it is still being printed.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return queue_.empty() && !busy_; });
}

std::vector<Status> QueuedPrinterOutput::TakeErrors() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Status> out;
    out.swap(errors_);
    return out;
}

std::vector<std::string> QueuedPrinterOutput::WrittenFiles() {
    std::lock_guard<std::mutex> lock(mu_);
    return files_;
}

void QueuedPrinterOutput::Run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Tested instead of stop_, so pages still queued at closing are printed first.
        if (queue_.empty())
            return; // stopping, and everything handed over is printed
        TPrintPage page = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Printing may be slow; without the lock, callers can go on queueing meanwhile.
        lock.unlock();
        std::string file;
        Status s = PrintOne(page, &file);
        if (!s.ok())
            std::fprintf(stderr, "print: %s\n", s.ToString().c_str());
        lock.lock();
        // The results are stored before busy_ is cleared, under one lock, so whoever returns from
        // WaitIdle() finds them.
        if (!s.ok())
            errors_.push_back(s);
        if (!file.empty())
            files_.push_back(file);
        busy_ = false;
        cv_.notify_all();
    }
}

// `file` stays empty for a system print and for a failure, so Run() lists only files written in
// full.
Status QueuedPrinterOutput::PrintOne(const TPrintPage& page, std::string* file) {
    if (pdfDir_.empty())
        return systemPrint_(page);
    int fd = -1;
    std::string path;
    char prefix[48];
    // A ticket for printer index 0 gets the prefix "ticket-p1", and its first file is
    // "ticket-p1-0001.pdf".
    std::snprintf(prefix, sizeof prefix, "%s-p%d", KindName(page.kind), page.printerIndex + 1);
    if (Status s = ClaimPdfFile(pdfDir_, prefix, &path, &fd); !s.ok())
        return s;
    if (Status s = WritePdfPage(page, fd, path); !s.ok())
        return s;
    *file = path;
    return Status::OK();
}

} // namespace korv::ui
