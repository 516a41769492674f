/*
 * Starts the outside SMS program at most once per call, after checking in turn that it is needed,
 * not yet running and executable.
 */
#include "receiver/program/ResidentSmsSender.h"

#include "platform/Paths.h"
#include "platform/Process.h"
#include "store/base/ProgramSearch.h"

namespace korv {

SmsSenderStart StartResidentSmsSender(const TStationSettings& settings, std::string* note) {
    // Cleared before the checks, so a text left from an earlier call cannot be taken for this
    // one's; the note stays empty unless the result is Missing or Failed.
    if (note)
        note->clear();
    if (settings.SmsModemPort.empty())
        return SmsSenderStart::NotNeeded;
    if (IsProgramRunning("PIROLET.EXE"))
        return SmsSenderStart::AlreadyRunning;
    const std::string path = platform::DataPath(kResidentSmsSenderFile);
    if (!platform::IsExecutableFile(path)) {
        if (note)
            *note = "Resident SMS sender " + path + " is missing or not executable: SMS notices wait in SMS.STK";
        return SmsSenderStart::Missing;
    }
    if (Status s = platform::StartDetached(path, {}, platform::DataFolder()); !s.ok()) {
        if (note)
            *note = "Resident SMS sender not started: " + s.message();
        return SmsSenderStart::Failed;
    }
    return SmsSenderStart::Started;
}

} // namespace korv
