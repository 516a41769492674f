// The alarm screen's dial modem and sounds. The modem opens with the manual page's preparation and
// dials a procedure row's number; a failed dial closes it until the next preparation. The sounds are
// open when the main window's sound is on and all eleven sound files exist; the priority sound of
// the event taken plays again while it repeats (until acknowledged) and its file exists. GUI thread.
#pragma once

#include "console/DialModem.h"
#include "store/config/Config.h"
#include "store/events/EventPrinter.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korv {

struct AlarmEventState;

// The priority sound is played again at this pace until the event is acknowledged.
inline constexpr int kSoundReplayMs = 100;
// The data-folder sounds: the on-screen reminder and the ten priority sounds.
inline constexpr std::string_view kOnScreenReminderSound = "SOUNDS\\NOTIFY1.WAV";
std::string PrioritySoundName(int priority); // "SOUNDS\P<n>SOUND.WAV"

class AlarmDialSounds {
public:
    // REQUIRES: `state`, `printing` and what `config` answers outlive this.
    AlarmDialSounds(const AlarmEventState& state, const TPrinting& printing,
                    std::function<std::shared_ptr<const TCompanyConfig>()> config, std::function<bool()> soundEnabled);

    // At program start: whether the sounds are open.
    void OpenSounds();
    // The modem on this computer's dial-modem port, unless open or none is set; a port that does
    // not open is told.
    void OpenModem();
    // Dials `number` with the dial prefix when the modem is open; a failed send closes it and is told.
    void Dial(std::string_view number);
    void CloseModem() { modem_.Close(); }
    // The priority sound repeats (until acknowledged).
    void SetRepeat(bool repeat) { repeat_ = repeat; }

    bool soundsOpen() const { return open_; }
    bool soundRepeat() const { return repeat_; }
    std::string PrioritySoundPath() const;
    bool ShouldPlaySound() const;
    const DialModem& modem() const { return modem_; }

private:
    bool SoundEnabled() const { return soundEnabled_ && soundEnabled_(); }

    const AlarmEventState& state_;
    const TPrinting& printing_;
    std::function<std::shared_ptr<const TCompanyConfig>()> config_;
    std::function<bool()> soundEnabled_;
    DialModem modem_;
    bool open_ = false;
    bool repeat_ = false; // SoundRepeat
};

} // namespace korv
