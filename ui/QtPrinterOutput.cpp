/*
 * Prints one page on an installed printer through QPrinter. QtPrinterOutput hands PrintOnQPrinter
 * to its base class, and each check that fails returns its own Status at once, so DrawPage is
 * reached only with a printer that was found and is valid.
 */
#include "ui/QtPrinterOutput.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace korv::ui {

namespace {

Status PrintOnQPrinter(const TPrintPage& page) {
    const QStringList names = QPrinterInfo::availablePrinterNames();
    // The index is a position in the list just read: with two printers, 0 and 1 pass and 2 is
    // answered as not installed.
    if (page.printerIndex >= names.size())
        return PrinterNotInstalled(page.printerIndex, static_cast<size_t>(names.size()));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(names[page.printerIndex]);
    if (!printer.isValid())
        return Status::NotFound(names[page.printerIndex].toStdString() + ": no such printer");
    if (page.letterPaper && !SetLetterPaper(printer))
        return Status::Refused(names[page.printerIndex].toStdString() + ": Letter paper refused");
    printer.setDocName(StationText(page.title));
    printer.setPageMargins(kPrintMarginsInch, QPageLayout::Inch);
    std::string error;
    if (!DrawPage(page, printer, &error))
        return Status::IOError(names[page.printerIndex].toStdString() + ": " + error);
    return Status::OK();
}

} // namespace

bool SetLetterPaper(QPrinter& printer) {
    return printer.setPageSize(QPageSize(QPageSize::Letter));
}

QtPrinterOutput::QtPrinterOutput(std::optional<std::string> pdfDir)
    : QueuedPrinterOutput(std::move(pdfDir), PrintOnQPrinter) {}

} // namespace korv::ui
