#include "receiver/forms/PendingSound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace korv {

bool HasWaveDevice() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

PendingSound::PendingSound(QObject* parent) : QObject(parent) {}

PendingSound::~PendingSound() = default;

bool PendingSound::Play(const QString& path) {
    ++m_played;
    // Made on first use, so that a computer that never plays never opens the audio system.
    if (!m_effect)
        m_effect = new QSoundEffect(this);
    const QUrl url = QUrl::fromLocalFile(path);
    if (m_effect->source() != url)
        m_effect->setSource(url);
    if (m_effect->status() == QSoundEffect::Error)
        return false;
    m_effect->play();
    return true;
}

} // namespace korv
