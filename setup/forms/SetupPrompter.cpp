/*
 * Puts the prompter's questions to the user as Qt message boxes. Ask turns the wanted buttons into
 * Qt's, waits in the box's own event loop and turns the pressed button back into an answer.
 */
#include "setup/forms/SetupPrompter.h"

#include "platform/NestedLoop.h"
#include "ui/QtText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace korv::setup {

namespace {

QMessageBox::StandardButtons ButtonsOf(platform::Prompter::Buttons b) {
    using B = platform::Prompter::Buttons;
    switch (b) {
    case B::Ok:
        return QMessageBox::Ok;
    case B::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case B::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case B::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case B::OkAbort:
        return QMessageBox::Ok | QMessageBox::Abort;
    case B::OkCancelRetry:
        return QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Retry;
    case B::YesNoAll:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll;
    }
    // Reached only by a value outside the cases above; the box then still has one button to close
    // it with.
    return QMessageBox::Ok;
}

// Every button ButtonsOf can offer has a case here. One added there needs a case here too, or
// pressing it would give the fallback.
platform::Prompter::Answer AnswerOf(int button, platform::Prompter::Answer fallback) {
    using A = platform::Prompter::Answer;
    switch (button) {
    case QMessageBox::Ok:
        return A::Ok;
    case QMessageBox::Cancel:
        return A::Cancel;
    case QMessageBox::Yes:
        return A::Yes;
    case QMessageBox::No:
        return A::No;
    case QMessageBox::Abort:
        return A::Abort;
    case QMessageBox::Retry:
        return A::Retry;
    case QMessageBox::YesToAll:
        return A::All;
    default:
        return fallback;
    }
}

} // namespace

platform::Prompter::Answer TSetupPrompter::Ask(std::string_view text, Buttons buttons, Answer fallback) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Kept in a variable so that the bytes constData points to live until they are printed.
        const QByteArray line = ui::StationText(text).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        return fallback;
    }
    // Sets with a Yes button get the question icon; the others, OkCancelRetry among them, get the
    // information icon.
    const bool question = buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel || buttons == Buttons::YesNoAll;
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information, title_, ui::StationText(text),
                    ButtonsOf(buttons), QApplication::activeWindow());
    // Declared before exec so that it lives for as long as the box's event loop runs.
    platform::NestedLoopScope nested;
    return AnswerOf(box.exec(), fallback);
}

void TSetupPrompter::Beep() {
    QApplication::beep();
}

} // namespace korv::setup
