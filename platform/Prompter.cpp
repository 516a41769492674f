#include "platform/Prompter.h"

#include <cstdio>

namespace korv::platform {

namespace {
StderrPrompter g_stderr;
Prompter* g_prompter = &g_stderr;
std::function<std::string(std::string_view)> g_toUtf8;
} // namespace

Prompter::Answer StderrPrompter::Ask(std::string_view text, Buttons, Answer fallback) {
    std::string out = g_toUtf8 ? g_toUtf8(text) : std::string(text);
    std::fprintf(stderr, "%s\n", out.c_str());
    std::fflush(stderr);
    return fallback;
}

void StderrPrompter::SetTextConverter(std::function<std::string(std::string_view)> toUtf8) {
    g_toUtf8 = std::move(toUtf8);
}

Prompter::Answer ScriptedPrompter::Ask(std::string_view text, Buttons, Answer fallback) {
    texts.emplace_back(text);
    if (answers.empty()) return fallback;
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

Prompter& GetPrompter() { return *g_prompter; }
void SetPrompter(Prompter* p) { g_prompter = p ? p : &g_stderr; }

} // namespace korv::platform
