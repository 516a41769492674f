// The waiting-alarm sound of the receiver window, through QtMultimedia.
#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

namespace korv {

// Whether the computer reports an audio output (the wave-device test).
bool HasWaveDevice();

class PendingSound final : public QObject {
    Q_OBJECT

public:
    explicit PendingSound(QObject* parent = nullptr);
    ~PendingSound() override;

    // Plays the wave file `path`; false when the player has failed on it.
    bool Play(const QString& path);
    int played() const { return m_played; }

private:
    QSoundEffect* m_effect = nullptr;
    int m_played = 0;
};

} // namespace korv
