// Message boxes and confirmations, as a replaceable service.
//
// Programs with windows install a Qt implementation; command-line programs use the
// standard-error one; tests use the scripted one. Texts are bytes in the station's
// code page: an implementation converts them where it shows them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::platform {

class Prompter {
public:
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, OkAbort, OkCancelRetry };
    enum class Answer { Ok, Cancel, Yes, No, Abort, Retry };

    virtual ~Prompter() = default;
    // Shows `text` with `buttons` and returns the answer; `fallback` is what a non-interactive
    // implementation answers.
    virtual Answer Ask(std::string_view text, Buttons buttons, Answer fallback) = 0;
    virtual void Beep() {}

    // A plain message with an OK button.
    void Show(std::string_view text) { Ask(text, Buttons::Ok, Answer::Ok); }
};

// Writes every text to standard error and answers with the fallback.
class StderrPrompter final : public Prompter {
public:
    Answer Ask(std::string_view text, Buttons buttons, Answer fallback) override;
    // Converts station bytes for the terminal; identity until the code-page module installs one.
    static void SetTextConverter(std::function<std::string(std::string_view)> toUtf8);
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

// The process prompter (standard error unless replaced). REQUIRES: a prompter given to
// SetPrompter outlives its use; nullptr restores the standard-error one.
Prompter& GetPrompter();
void SetPrompter(Prompter* p);

} // namespace korv::platform
