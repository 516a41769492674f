// The prompter of the programs with windows that wait for their boxes' answers (the main program,
// the setup programs): Qt message boxes with the program's title, and the system beep. The box waits in a nested event
// loop, marked as one (platform/NestedLoop.h) so that the program's timers do no work underneath it. In a program of
// pages (SetPageBoxHost) a box lies over the page in front and is modal to that page only: the loop names the page, and
// the rest of the window goes on. Widgets belong to
// the GUI thread: a call from another thread (a worker that waits, a background task) is handed over to the GUI thread,
// and the caller waits there for the answer. On the offscreen platform, where nobody could answer a box, the text goes
// to standard error and the fallback answers.
#pragma once

#include "platform/Prompter.h"
#include "ui/PageBoxHost.h"

#include <QString>

#include <functional>
#include <mutex>

class QMessageBox;

namespace korv::ui {

class QtPrompter final : public platform::Prompter {
public:
    // How a box is answered: its exec() by default. Tests answer it themselves (then the box is
    // made on the offscreen platform too).
    using BoxRunner = std::function<int(QMessageBox& box)>;

    explicit QtPrompter(QString title, BoxRunner run = {}) : title_(std::move(title)), run_(std::move(run)) {}
    // REQUIRES (from a thread other than the GUI thread): the GUI thread runs its event loop and
    // does not wait for the calling thread meanwhile.
    Answer Ask(std::string_view text, Buttons buttons, Answer fallback) override;
    void Beep() override;

    // The caption of the boxes (the application title of the program).
    void SetTitle(const QString& title);
    QString title() const;
    // The pages the boxes lie over (none: every box is a window of its own, modal to the program).
    // GUI thread; REQUIRES: `host` outlives its setting.
    void SetPageBoxHost(PageBoxHost* host) { host_ = host; }

private:
    Answer AskHere(std::string_view text, Buttons buttons, Answer fallback);
    int RunOverPage(const PageBoxHost::Page& page, QMessageBox& box);

    mutable std::mutex titleMutex_;
    QString title_;
    BoxRunner run_;
    PageBoxHost* host_ = nullptr;
};

} // namespace korv::ui
