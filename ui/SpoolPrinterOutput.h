// The printer output of the programs without windows: the pages of PagePrint.h written as PDF
// documents and handed to the system's print spooler for the printer at their position of its list
// (platform/SystemPrinters.h, the order the widget programs' printer list has), or written into the
// PDF folder when one is set. Needs Qt Gui only.
//
// REQUIRES: a QGuiApplication exists while pages are printed (fonts need it).
#pragma once

#include "ui/PagePrint.h"

#include <optional>
#include <string>

namespace korv::ui {

class SpoolPrinterOutput final : public QueuedPrinterOutput {
public:
    // `pdfDir`: the PDF folder; none: KORV_PRINT_TO_PDF_DIR; empty: the system's printers.
    explicit SpoolPrinterOutput(std::optional<std::string> pdfDir = std::nullopt);
};

} // namespace korv::ui
