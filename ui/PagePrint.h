// Pages of the event printer drawn on any paged device, and the printer output that prints them one
// at a time, without widgets: pages are drawn in Liberation Mono (the fixed-pitch face that stands in
// for Courier New), or in a double-byte station the fixed-pitch face of its code page
// (CodePageMonoFamily).
//
// Pages are printed by one worker thread in the order they were handed over, so the caller (the event
// intake, the alarm screen) never waits for a printer. When a PDF folder is set (the constructor's
// argument, else KORV_PRINT_TO_PDF_DIR) every page becomes a file of that folder instead,
// "<kind>-p<printer>-<nnnn>.pdf" (kind events, ticket or test; printer 1-based as in the settings;
// nnnn the next free number), and every printer position is accepted. Otherwise the output's
// system print puts the page on the printer at its position (QtPrinterOutput.h, SpoolPrinterOutput.h).
//
// REQUIRES: a QGuiApplication exists while pages are printed (fonts need it).
#pragma once

#include "store/events/EventPrinter.h"
#include "ui/QtText.h"

#include <QFont>
#include <QMarginsF>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QPagedPaintDevice;

namespace korv::ui {

// A quarter inch all round: about the unprintable border of office printers, and room enough for
// the ticket's 59 lines of 11 points on Letter paper.
inline const QMarginsF kPrintMarginsInch(0.25, 0.25, 0.25, 0.25);

// The folder that takes every printed page as a PDF file instead of a printer: KORV_PRINT_TO_PDF_DIR;
// empty when it is not set (or set empty).
std::string PrintToPdfDir();

// The fixed-pitch print font in `pointSize`.
QFont PrintFont(int pointSize);

// Creates the next free "<dir>/<prefix>-<nnnn>.pdf" (nnnn from 0001; the folder is made when it is
// missing) with an exclusive create, so that two programs never share a file, and gives its path
// and its descriptor open for writing (the caller closes it).
[[nodiscard]] Status ClaimPdfFile(const std::string& dir, const std::string& prefix, std::string* path, int* fd);

// The refusal of a printer position beyond the `count` printers installed.
Status PrinterNotInstalled(int printerIndex, size_t count);

// Draws the page's lines from the top of the device's page, going on on a new sheet when one is full.
// False (and *error) when the painter could not start.
bool DrawPage(const TPrintPage& page, QPagedPaintDevice& device, std::string* error);

// Writes the page as a PDF document (A4, or Letter for a Letter page) into `fd`, which it closes;
// `path` names the file in errors.
[[nodiscard]] Status WritePdfPage(const TPrintPage& page, int fd, const std::string& path);

class QueuedPrinterOutput : public PrinterOutput {
public:
    // Puts a page on the printer at its position; runs on the worker thread.
    using SystemPrint = std::function<Status(const TPrintPage&)>;

    // `pdfDir`: the PDF folder; none: KORV_PRINT_TO_PDF_DIR; empty: the system's printers through
    // `systemPrint`.
    QueuedPrinterOutput(std::optional<std::string> pdfDir, SystemPrint systemPrint);
    // Prints what is queued, then stops the worker.
    ~QueuedPrinterOutput() override;

    // Queues the page. Refused when no QGuiApplication exists.
    Status PrintPage(TPrintPage page) override;

    // Waits until every page handed over is printed or failed; false when `timeoutMs` ran out.
    bool WaitIdle(int timeoutMs);
    // Errors met while printing since the last call (emptied by the call). Each is also written to
    // standard error when it happens.
    std::vector<Status> TakeErrors();
    // PDF files written so far, in order.
    std::vector<std::string> WrittenFiles();
    const std::string& pdfDir() const { return pdfDir_; }

private:
    void Run();
    Status PrintOne(const TPrintPage& page, std::string* file);

    std::string pdfDir_;
    SystemPrint systemPrint_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<TPrintPage> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::vector<Status> errors_;
    std::vector<std::string> files_;
    std::thread worker_;
};

} // namespace korv::ui
