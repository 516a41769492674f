// The prompter of the setup programs: Qt message boxes with the program's title that wait for their
// answer (the installer and the uninstaller do one thing at a time, and nothing runs underneath a
// box), and the system beep. On the offscreen platform, where nobody could answer a box, the text
// goes to standard error and the fallback answers.
#pragma once

#include "platform/Prompter.h"

#include <QString>

namespace korv::setup {

class TSetupPrompter final : public platform::Prompter {
public:
    explicit TSetupPrompter(QString title) : title_(std::move(title)) {}
    Answer Ask(std::string_view text, Buttons buttons, Answer fallback) override;
    void Beep() override;

private:
    QString title_;
};

} // namespace korv::setup
