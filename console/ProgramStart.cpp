#include "console/ProgramStart.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SharedFile.h"
#include "store/accounts/Cities.h"
#include "store/text/LangueTable.h"
#include "store/text/LockMessages.h"

#include <filesystem>

namespace korv {

namespace {

bool DataFileExists(std::string_view name) {
    std::error_code ec;
    return std::filesystem::exists(platform::DataPath(name), ec);
}

} // namespace

TProgramStart PrepareDataFolder(const std::function<void(std::string_view)>& notice) {
    TProgramStart out;
    std::error_code ec;
    // Made for the station's users only (0770), as every folder of the data folder.
    (void)platform::MakeFolders(platform::DataFolder());
    if (DataFileExists(kCityCompanion) && DataFileExists(kOldCityFile))
        std::filesystem::remove(platform::DataPath(kOldCityFile), ec);

    if (!DataFileExists(kAccountFile)) {
        const std::string program = platform::DataPath(kAccountProgram);
        if (Status s = platform::StartDetached(program, {}, platform::DataFolder()); s.ok())
            out.accountProgramStarted = true;
        else if (notice)
            notice(s.message() + " (started when " + std::string(kAccountFile) + " is missing)");
    }
    if (DataFileExists(kStartScreenMark)) {
        // Told the data folder, whose name its close request comes by, and this program, whose end
        // ends it even when the request came before it listened.
        const std::string program = platform::DeliverablePath("logo.vlt");
        if (Status s = platform::StartDetached(program, {"--data-root", platform::DataRootDir(), "--main-pid",
                                                         std::to_string(platform::CurrentProcessId())});
            s.ok())
            out.startScreenStarted = true;
        else if (notice)
            notice(s.message());
    }
    return out;
}

bool IsStartKeyHeld(TLockEntry* holder) {
    return IsLockHeld(kGeneralLockFile, kLockKeyStart, holder);
}

std::string StartKeyHolderText(const TLockEntry& holder) {
    return LockHolderMessage(*CurrentLangue(), kGeneralLockFile, holder);
}

} // namespace korv
