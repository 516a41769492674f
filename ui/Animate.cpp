/*
 * Swaps the pixmap of a label to play a range of frames from an AVI file. Open loads the frames
 * and sets the timer's interval, Play sets the range and starts the timer, and each timeout goes
 * through Advance to Show. Frame numbers count from 1; 0 means none is shown.
 */
#include "ui/Animate.h"

#include <QFile>
#include <QPixmap>

#include <algorithm>

namespace korv::ui {

namespace {

// An animation file larger than this is not one of ours.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

} // namespace

TAnimate::TAnimate(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    connect(&m_timer, &QTimer::timeout, this, &TAnimate::Advance);
}

Status TAnimate::Open(const std::string& path) {
    Stop();
    m_animation = {};
    m_current = 0;
    clear();
    // Without frames there is nothing to show: no empty box where the animation would be.
    hide();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return Status::NotFound(path + ": " + file.errorString().toStdString());
    if (file.size() > kMaxFileBytes)
        return Status::InvalidArgument(path + ": too large for an animation");
    const QByteArray bytes = file.readAll();
    TAviAnimation animation;
    if (Status s = ReadAvi(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), path, &animation);
        !s.ok())
        return s;
    m_animation = std::move(animation);
    m_timer.setInterval(m_animation.frameMs);
    Show(1);
    show();
    return Status::OK();
}

void TAnimate::Play(int from, int to, int repeat) {
    if (!open() || repeat <= 0)
        return;
    m_from = std::clamp(from, 1, frameCount());
    // A `to` below `from` becomes `from`: in a 20-frame file, 5 to 2 plays frame 5 alone.
    m_to = std::clamp(to, m_from, frameCount());
    m_left = repeat;
    Show(m_from);
    m_timer.start();
}

void TAnimate::Stop() {
    m_timer.stop();
    m_left = 0;
    if (open())
        Show(m_from);
}

void TAnimate::Show(int frame) {
    m_current = frame;
    setPixmap(QPixmap::fromImage(m_animation.frames[static_cast<size_t>(frame - 1)]));
}

void TAnimate::Advance() {
    if (m_current < m_to) {
        Show(m_current + 1);
        return;
    }
    // A pass ends once its last frame has had its interval. With frames 1 to 3 and repeat 2,
    // m_left goes 2, 1, 0, and frame 3 stays on show.
    if (--m_left <= 0) {
        m_timer.stop();
        return;
    }
    Show(m_from);
}

} // namespace korv::ui
