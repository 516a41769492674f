// The alarm sounds through QtMultimedia (the main window's waiting-alarm sound, the alarm screen's
// priority sounds). A computer without an audio output, or a data folder
// without SOUNDS/NOTIFY.WAV, plays nothing and says nothing.
#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

namespace korv::console {

// Whether the computer reports an audio output (the wave-device test).
bool HasWaveDevice();

class AlarmSounds final : public QObject {
    Q_OBJECT

public:
    explicit AlarmSounds(QObject* parent = nullptr);
    ~AlarmSounds() override;

    // Plays the wave file `path` (a data-folder file).
    void Play(const QString& path);
    // Stops the sound and rewinds it.
    void Stop();
    bool IsPlaying() const;
    // The file last played; for tests.
    const QString& lastPlayed() const { return m_last; }
    int played() const { return m_played; }

private:
    QSoundEffect* m_effect = nullptr;
    QString m_last;
    int m_played = 0;
};

} // namespace korv::console
