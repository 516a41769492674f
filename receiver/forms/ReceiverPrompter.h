// The prompter of the receiver window. Its ports must go on being read and acknowledged while a
// message is up, and its intake (which may be the one telling) cannot be entered a second time, so a
// message is shown in a box that does not wait for its answer: no nested event loop runs (the main
// program's ui::QtPrompter waits for its boxes, with its timers held meanwhile). The
// receiver asks its operator nothing; a question would be shown the same way and answered with its
// fallback. On the offscreen platform, where nobody could see a box, the text goes to standard error.
#pragma once

#include "platform/Prompter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace korv {

class ReceiverPrompter final : public platform::Prompter {
public:
    explicit ReceiverPrompter(QString title) : title_(std::move(title)) {}
    ~ReceiverPrompter() override;

    Answer Ask(std::string_view text, Buttons buttons, Answer fallback) override;
    void Beep() override;

    // The window the boxes belong to (they close with it). REQUIRES: called on the GUI thread.
    void SetWindow(QWidget* window) { window_ = window; }

private:
    QString title_;
    QPointer<QWidget> window_;
    QPointer<QWidget> last_; // a box without a window is deleted with the prompter
};

} // namespace korv
