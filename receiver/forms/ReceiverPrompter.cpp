/*
 * Ask hands its text to a message box, or to standard error on the offscreen platform, and returns
 * the fallback at once, so the caller never learns what was clicked. A call from a thread other
 * than the GUI thread only queues the showing.
 */
#include "receiver/forms/ReceiverPrompter.h"

#include "ui/QtText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include <cstdio>

namespace korv {

ReceiverPrompter::~ReceiverPrompter() {
    if (!window_ && last_)
        delete last_.data();
}

platform::Prompter::Answer ReceiverPrompter::Ask(std::string_view text, Buttons, Answer fallback) {
    const QString shown = ui::StationText(text);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "%s\n", shown.toUtf8().constData());
        std::fflush(stderr);
        return fallback;
    }
    auto open = [this, shown] {
        auto* box = new QMessageBox(QMessageBox::Information, title_, shown, QMessageBox::Ok, window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        box->raise();
        box->activateWindow();
        // No parent will delete a box that has no window, so it is remembered here and the one
        // before it goes first. The QPointer turns null once a closed box has deleted itself, so
        // none is deleted twice.
        if (!window_) {
            if (last_)
                delete last_.data();
            last_ = box;
        }
    };
    // Widgets belong to the GUI thread; a message from another thread is shown from there.
    if (QThread::currentThread() == qApp->thread())
        open();
    else
        QMetaObject::invokeMethod(qApp, open, Qt::QueuedConnection);
    return fallback;
}

void ReceiverPrompter::Beep() {
    QApplication::beep();
}

} // namespace korv
