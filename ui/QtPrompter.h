// The prompter of programs with windows: Qt message boxes with the program's title, and the system
// beep. The box waits in a nested event loop, marked as one (platform/NestedLoop.h) so that the
// program's timers do no work underneath it. On the offscreen platform, where nobody could answer a
// box, the text goes to standard error and the fallback answers.
#pragma once

#include "platform/Prompter.h"

#include <QString>

namespace korv::ui {

class QtPrompter final : public platform::Prompter {
public:
    explicit QtPrompter(QString title) : title_(std::move(title)) {}
    Answer Ask(std::string_view text, Buttons buttons, Answer fallback) override;
    void Beep() override;

    // The caption of the boxes (the application title of the program).
    void SetTitle(const QString& title) { title_ = title; }
    const QString& title() const { return title_; }

private:
    QString title_;
};

} // namespace korv::ui
