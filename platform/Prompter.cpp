/*
 * Tells people about refusals and supplies the two prompters that need no person present: one
 * prints each text and takes the fallback, the other replays queued answers.
 */
#include "platform/Prompter.h"

#include <cstdio>

namespace korv::platform {

void TellRefusal(Prompter& prompter, const Status& status) {
    if (status.ok())
        return;
    if (status.IsRefused())
        prompter.Beep();
    if (!status.message().empty())
        prompter.Show(status.message());
}

Prompter::Answer StderrPrompter::Ask(std::string_view text, Buttons, Answer fallback) {
    std::string out = toUtf8_ ? toUtf8_(text) : std::string(text);
    std::fprintf(stderr, "%s\n", out.c_str());
    std::fflush(stderr);
    return fallback;
}

Prompter::Answer ScriptedPrompter::Ask(std::string_view text, Buttons, Answer fallback) {
    texts.emplace_back(text);
    // With one queued No, the first Ask returns No, the second its own fallback.
    if (answers.empty())
        return fallback;
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

} // namespace korv::platform
