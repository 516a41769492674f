// The interface of korvstore's printer module (korvstore-print.so, beside korvstore): drawing
// pages needs Qt Gui, which brings about thirty libraries (X11, OpenGL, fonts) to every start of a
// program linked with it, and the driver starts far more often than it prints. The module is
// loaded when a verb first prints (tools/korvstore/PrintModule.h).
#pragma once

#include "platform/Status.h"
#include "store/events/EventPrinter.h"

#include <string>
#include <vector>

namespace korv::tool {

// A printer output as the programs print (KORV_PRINT_TO_PDF_DIR: PDF files), holding the GUI
// application drawing needs. Destroying it prints what is queued first.
class ModulePrinter : public PrinterOutput {
public:
    // Waits until every page handed over is printed or failed; false when `timeoutMs` ran out.
    virtual bool WaitIdle(int timeoutMs) = 0;
    // Errors met while printing since the last call.
    virtual std::vector<Status> TakeErrors() = 0;
    // PDF files written so far, in order.
    virtual std::vector<std::string> WrittenFiles() = 0;
    // The PDF folder; empty when pages go to the system's printers.
    virtual std::string PdfDir() const = 0;
};

// The module's entry: a printer whose texts are read in `stationCodePage`, or nullptr with *error.
using OpenPrinterFunction = ModulePrinter* (*)(int stationCodePage, std::string* error);
inline constexpr char kOpenPrinterSymbol[] = "korvstore_open_printer";

} // namespace korv::tool
