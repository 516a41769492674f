#include "console/forms/AlarmSounds.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace korv::console {

bool HasWaveDevice() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

AlarmSounds::AlarmSounds(QObject* parent) : QObject(parent) {}

AlarmSounds::~AlarmSounds() = default;

void AlarmSounds::Play(const QString& path) {
    ++m_played;
    m_last = path;
    // Made on first use, so that a station without sound never opens the audio system.
    if (!m_effect)
        m_effect = new QSoundEffect(this);
    const QUrl url = QUrl::fromLocalFile(path);
    if (m_effect->source() != url)
        m_effect->setSource(url);
    m_effect->play();
}

void AlarmSounds::Stop() {
    if (m_effect)
        m_effect->stop();
}

bool AlarmSounds::IsPlaying() const {
    return m_effect && m_effect->isPlaying();
}

} // namespace korv::console
