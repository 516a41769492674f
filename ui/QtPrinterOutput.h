// The printer output of programs that print: pages of the event printer drawn with QtPrintSupport
// on the printer at a position of QPrinterInfo::availablePrinterNames(), in Liberation Mono (the
// fixed-pitch face that stands in for Courier New), or in a double-byte station the fixed-pitch face
// of its code page (CodePageMonoFamily).
//
// Pages are printed by one worker thread in the order they were handed over, so the caller (the event
// intake, the alarm screen) never waits for a printer. When a PDF folder is set (the constructor's
// argument, else KORV_PRINT_TO_PDF_DIR) every page becomes a file of that folder instead,
// "<kind>-p<printer>-<nnnn>.pdf" (kind events, ticket or test; printer 1-based as in the settings;
// nnnn the next free number), and every printer position is accepted.
//
// REQUIRES: a QGuiApplication exists while pages are printed (fonts need it).
#pragma once

#include "store/events/EventPrinter.h"
#include "ui/QtText.h"

#include <QFont>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QPagedPaintDevice;
class QPrinter;

namespace korv::ui {

// The folder that takes every printed page as a PDF file instead of a printer: KORV_PRINT_TO_PDF_DIR;
// empty when it is not set (or set empty).
std::string PrintToPdfDir();

// The fixed-pitch print font in `pointSize`.
QFont PrintFont(int pointSize);

// Sets the printer's paper size to Letter; true when done.
bool SetLetterPaper(QPrinter& printer);

// Creates the next free "<dir>/<prefix>-<nnnn>.pdf" (nnnn from 0001; the folder is made when it is
// missing) with an exclusive create, so that two programs never share a file, and gives its path
// and its descriptor open for writing (the caller closes it).
[[nodiscard]] Status ClaimPdfFile(const std::string& dir, const std::string& prefix, std::string* path, int* fd);

// Draws the page's lines from the top of the device's page, going on on a new sheet when one is full.
// False (and *error) when the painter could not start.
bool DrawPage(const TPrintPage& page, QPagedPaintDevice& device, std::string* error);

class QtPrinterOutput final : public PrinterOutput {
public:
    // `pdfDir`: the PDF folder; none: KORV_PRINT_TO_PDF_DIR; empty: the system's printers.
    explicit QtPrinterOutput(std::optional<std::string> pdfDir = std::nullopt);
    // Prints what is queued, then stops the worker.
    ~QtPrinterOutput() override;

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
