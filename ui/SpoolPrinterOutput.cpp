/*
 * Prints a page by writing it as a PDF to a temporary file and handing that file to the system
 * spooler under the page's title.
 */
#include "ui/SpoolPrinterOutput.h"

#include "platform/SystemPrinters.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace korv::ui {

namespace {

Status SpoolPage(const TPrintPage& page) {
    std::vector<std::string> names;
    if (Status s = platform::ListSystemPrinters(&names); !s.ok())
        return s;
    if (page.printerIndex >= static_cast<int>(names.size()))
        return PrinterNotInstalled(page.printerIndex, names.size());
    const std::string& printer = names[static_cast<size_t>(page.printerIndex)];
    std::string path = QDir::tempPath().toStdString() + "/korv-print-XXXXXX.pdf";
    // The 4 is the length of ".pdf"; mkstemps fills in the X's in place, so path then holds the
    // real file name.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0)
        return Status::IOError(path + ": " + std::strerror(errno));
    // A failed write skips the spooler, but either outcome reaches the unlink below.
    Status s = WritePdfPage(page, fd, path);
    if (s.ok())
        s = platform::SpoolFile(printer, path, StationText(page.title).toStdString());
    // The spooler holds its own copy of a job it took.
    ::unlink(path.c_str());
    if (!s.ok())
        return Status::IOError(printer + ": " + s.message());
    return Status::OK();
}

} // namespace

SpoolPrinterOutput::SpoolPrinterOutput(std::optional<std::string> pdfDir)
    : QueuedPrinterOutput(std::move(pdfDir), SpoolPage) {}

} // namespace korv::ui
