// The waiting-alarm sound of the receiver window, through QtMultimedia.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSoundEffect;

namespace korv {

// Whether the computer reports an audio output (the wave-device test).
bool HasWaveDevice();

class PendingSound final : public QObject {
    Q_OBJECT

public:
    explicit PendingSound(QObject* parent = nullptr);
    ~PendingSound() override;

    // What stands in for the sound when the file cannot be played (a beep). The file loads while
    // it plays: a file found bad only then calls it too.
    void SetFallback(std::function<void()> fallback) { m_fallback = std::move(fallback); }

    // Plays the wave file `path`; false when the player has failed on it already (the fallback is
    // for the caller then).
    bool Play(const QString& path);
    int played() const { return m_played; }

private:
    void StatusChanged();

    QSoundEffect* m_effect = nullptr;
    std::function<void()> m_fallback;
    bool m_waitingForLoad = false; // a Play waits for the file to load
    int m_played = 0;
};

} // namespace korv
