/*
 * Opens printers through a shared library loaded from the program's folder on first use. The load
 * happens once and its outcome is kept, so after a failure each later call returns null with the
 * same error text and does not try again.
 */
#include "tools/korvstore/PrintModule.h"

#include "platform/Paths.h"
#include "store/base/CodePage.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace korv::tool {

std::unique_ptr<ModulePrinter> OpenModulePrinter(std::string* error) {
    // Never unloaded: Qt keeps the module's code in use until the program ends.
    static std::once_flag once;
    static OpenPrinterFunction open = nullptr;
    static std::string loadError;
    std::call_once(once, [] {
        const std::string path = (std::filesystem::path(platform::ExecutableFolder()) / "korvstore-print.so").string();
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module)
            open = reinterpret_cast<OpenPrinterFunction>(::dlsym(module, kOpenPrinterSymbol));
        if (!open) {
            // One call covers both failures, as dlsym is not tried when dlopen gave nothing.
            const char* why = ::dlerror();
            loadError = "cannot load the printer module " + path + ": " + (why ? why : "no entry");
        }
    });
    if (!open) {
        *error = loadError;
        return nullptr;
    }
    return std::unique_ptr<ModulePrinter>(open(StationCodePage(), error));
}

} // namespace korv::tool
