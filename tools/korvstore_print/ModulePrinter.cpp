// The printer module of korvstore (ModulePrinter.h): the pages drawn and spooled on
// Qt Gui, with the application it needs and no window.
#include "tools/korvstore_print/ModulePrinter.h"

#include "store/base/CodePage.h"
#include "ui/SpoolPrinterOutput.h"

#include <QGuiApplication>

#include <cstdlib>

namespace korv::tool {
namespace {

bool NoWindows() {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

class Printer final : public ModulePrinter {
public:
    Status PrintPage(TPrintPage page) override { return output_.PrintPage(std::move(page)); }
    bool WaitIdle(int timeoutMs) override { return output_.WaitIdle(timeoutMs); }
    std::vector<Status> TakeErrors() override { return output_.TakeErrors(); }
    std::vector<std::string> WrittenFiles() override { return output_.WrittenFiles(); }
    std::string PdfDir() const override { return output_.pdfDir(); }

private:
    bool platformSet_ = NoWindows(); // before the application reads it
    int argc_ = 1;
    char arg0_[10] = "korvstore";
    char* argv_[2] = {arg0_, nullptr};
    QGuiApplication app_{argc_, argv_};
    ui::SpoolPrinterOutput output_; // before the application goes: its worker draws
};

} // namespace
} // namespace korv::tool

// The module holds its own copy of the station's code page, set from the program's.
extern "C" __attribute__((visibility("default"))) korv::tool::ModulePrinter*
korvstore_open_printer(int stationCodePage, std::string* error) {
    if (!korv::InitCodePage(stationCodePage)) {
        *error = "code page " + std::to_string(stationCodePage) + " is not supported";
        return nullptr;
    }
    return new korv::tool::Printer;
}
