/*
 * Dials telephone numbers through a modem and answers whether, and from which file, an event's
 * priority sound should play. Each half depends on an earlier call: ShouldPlaySound needs
 * OpenSounds to have found the files, and Dial does nothing until OpenModem has succeeded. The
 * priority is read from the shared state at each call, so another event changes the sound by
 * itself.
 */
#include "console/AlarmDialSounds.h"

#include "console/AlarmEventState.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <filesystem>

namespace korv {

namespace {

// The error_code form reports a path that cannot be read as false instead of throwing.
bool DataFileExists(std::string_view name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::DataPath(name), ec);
}

} // namespace

// Priority 12 gives P9SOUND.WAV and -1 gives P0SOUND.WAV, so the name stays among the ten that
// OpenSounds checks.
std::string PrioritySoundName(int priority) {
    return "SOUNDS\\P" + std::to_string(std::clamp(priority, 0, 9)) + "SOUND.WAV";
}

AlarmDialSounds::AlarmDialSounds(const AlarmEventState& state, const TPrinting& printing,
                                 std::function<std::shared_ptr<const TCompanyConfig>()> config,
                                 std::function<bool()> soundEnabled)
    : state_(state), printing_(printing), config_(std::move(config)), soundEnabled_(std::move(soundEnabled)) {}

void AlarmDialSounds::OpenSounds() {
    open_ = SoundEnabled() && DataFileExists(kOnScreenReminderSound);
    for (int p = 0; p <= 9 && open_; ++p)
        open_ = DataFileExists(PrioritySoundName(p));
}

void AlarmDialSounds::OpenModem() {
    const std::string port = printing_.settings.DialModemPort.str();
    if (port.empty() || modem_.isOpen())
        return;
    if (!modem_.Open(port).ok())
        platform::CurrentServices().prompter->Show(CurrentLangue()->TxtAutomaticDialModemPort2);
}

void AlarmDialSounds::Dial(std::string_view number) {
    if (!modem_.isOpen())
        return;
    const std::string command = DialCommand(config_()->DialPrefix.view(), number);
    if (!modem_.Send(command).ok()) {
        // Until the next preparation of the manual page nothing more is dialled.
        modem_.Close();
        platform::CurrentServices().prompter->Show(CurrentLangue()->TxtAutomaticDialModemPort2);
    }
}

std::string AlarmDialSounds::PrioritySoundPath() const {
    return platform::DataPath(PrioritySoundName(state_.event.priority));
}

// The setting and the file are checked again here because either may change after OpenSounds set
// open_.
bool AlarmDialSounds::ShouldPlaySound() const {
    return repeat_ && open_ && SoundEnabled() && DataFileExists(PrioritySoundName(state_.event.priority));
}

} // namespace korv
