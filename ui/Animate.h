// An animation control: shows the frames of an uncompressed AVI file (ui/AviFile.h) and plays a
// range of them a number of times over, on the window's timer. Without a readable file it is hidden
// and plays nothing.
#pragma once

#include "ui/AviFile.h"

#include <QLabel>
#include <QTimer>

#include <string>

namespace korv::ui {

class TAnimate final : public QLabel {
public:
    explicit TAnimate(QWidget* parent = nullptr);

    // Takes the frames of the file at `path` (a missing or unreadable file: none, with the reason).
    [[nodiscard]] Status Open(const std::string& path);
    bool open() const { return !m_animation.frames.empty(); }
    int frameCount() const { return static_cast<int>(m_animation.frames.size()); }

    // Plays frames `from` to `to` (from 1, kept inside the file's) `repeat` times over, then stops.
    void Play(int from, int to, int repeat);
    // Stops and shows the first frame of the range played.
    void Stop();
    bool playing() const { return m_timer.isActive(); }
    // The frame shown, from 1 (0: none).
    int currentFrame() const { return m_current; }

private:
    void Show(int frame);
    void Advance();

    TAviAnimation m_animation;
    QTimer m_timer;
    int m_from = 1;
    int m_to = 1;
    int m_left = 0;
    int m_current = 0;
};

} // namespace korv::ui
