// The restore program's prompter: Qt message boxes with the program's title. On the offscreen
// platform, where nobody could answer a box, the text goes to standard error and the fallback answers.
#pragma once

#include "platform/Prompter.h"

#include <QString>

namespace korv::restore {

class TRestorePrompter final : public platform::Prompter {
public:
    explicit TRestorePrompter(QString title) : title_(std::move(title)) {}
    Answer Ask(std::string_view text, Buttons buttons, Answer fallback) override;

private:
    QString title_;
};

} // namespace korv::restore
