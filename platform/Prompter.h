// Message boxes and confirmations, as one of a program's services (platform/Services.h).
//
// Programs with windows use a Qt implementation; command-line programs the standard-error one;
// tests the scripted one. Texts are bytes in the station's code page: an implementation converts
// them where it shows them.
#pragma once

#include "platform/Status.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::platform {

class Prompter {
public:
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, OkAbort, OkCancelRetry, YesNoAll };
    enum class Answer { Ok, Cancel, Yes, No, Abort, Retry, All };

    virtual ~Prompter() = default;
    // Shows `text` with `buttons` and returns the answer; `fallback` is what a non-interactive
    // implementation answers.
    virtual Answer Ask(std::string_view text, Buttons buttons, Answer fallback) = 0;
    virtual void Beep() {}

    // A plain message with an OK button.
    void Show(std::string_view text) { Ask(text, Buttons::Ok, Answer::Ok); }
};

// Tells a person why something was not done: a refusal (Status::Refused) beeps first, then the
// message is shown when there is one. Nothing for OK. The store returns such Statuses; the layers
// that serve an operator tell them.
void TellRefusal(Prompter& prompter, const Status& status);

// Writes every text to standard error and answers with the fallback. `toUtf8` converts the station
// bytes for the terminal (a program gives the station's code page); without it the bytes go as
// they are.
class StderrPrompter final : public Prompter {
public:
    explicit StderrPrompter(std::function<std::string(std::string_view)> toUtf8 = {}) : toUtf8_(std::move(toUtf8)) {}
    Answer Ask(std::string_view text, Buttons buttons, Answer fallback) override;

private:
    std::function<std::string(std::string_view)> toUtf8_;
};

// Records every text and answers from a queue (then with the fallback); for tests.
class ScriptedPrompter final : public Prompter {
public:
    Answer Ask(std::string_view text, Buttons buttons, Answer fallback) override;
    void Beep() override { ++beeps; }
    void QueueAnswer(Answer a) { answers.push_back(a); }

    std::vector<std::string> texts;
    std::deque<Answer> answers;
    int beeps = 0;
};

} // namespace korv::platform
