// The printer output of the programs with windows: the pages of PagePrint.h drawn with
// QtPrintSupport on the printer at a position of QPrinterInfo::availablePrinterNames(), or written
// into the PDF folder when one is set.
//
// REQUIRES: a QGuiApplication exists while pages are printed (fonts need it).
#pragma once

#include "ui/PagePrint.h"

#include <optional>
#include <string>

class QPrinter;

namespace korv::ui {

// Sets the printer's paper size to Letter; true when done.
bool SetLetterPaper(QPrinter& printer);

class QtPrinterOutput final : public QueuedPrinterOutput {
public:
    // `pdfDir`: the PDF folder; none: KORV_PRINT_TO_PDF_DIR; empty: the system's printers.
    explicit QtPrinterOutput(std::optional<std::string> pdfDir = std::nullopt);
};

} // namespace korv::ui
