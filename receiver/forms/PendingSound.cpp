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
    if (!m_effect) {
        m_effect = new QSoundEffect(this);
        connect(m_effect, &QSoundEffect::statusChanged, this, &PendingSound::StatusChanged);
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (m_effect->source() != url)
        m_effect->setSource(url);
    if (m_effect->status() == QSoundEffect::Error)
        return false;
    // Still loading: whether the file plays is known only when the load ends.
    m_waitingForLoad = m_effect->status() != QSoundEffect::Ready;
    m_effect->play();
    return true;
}

void PendingSound::StatusChanged() {
    if (!m_waitingForLoad)
        return;
    if (m_effect->status() == QSoundEffect::Ready) {
        m_waitingForLoad = false;
    } else if (m_effect->status() == QSoundEffect::Error) {
        m_waitingForLoad = false;
        if (m_fallback)
            m_fallback();
    }
}

} // namespace korv
