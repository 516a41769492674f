#include "ui/prompter/QtPrompter.h"

#include "platform/NestedLoop.h"
#include "ui/QtText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <cstdio>

namespace korv::ui {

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
    return QMessageBox::Ok;
}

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

platform::Prompter::Answer QtPrompter::Ask(std::string_view text, Buttons buttons, Answer fallback) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return AskHere(text, buttons, fallback);
    // The box is made and answered on the GUI thread; this thread waits for the answer.
    const std::string copy(text);
    Answer answer = fallback;
    QMetaObject::invokeMethod(
        app, [&] { answer = AskHere(copy, buttons, fallback); }, Qt::BlockingQueuedConnection);
    return answer;
}

platform::Prompter::Answer QtPrompter::AskHere(std::string_view text, Buttons buttons, Answer fallback) {
    // Without a screen nobody could answer the box: the text goes to standard error instead.
    if (!run_ && (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
                  QGuiApplication::platformName() == QLatin1String("offscreen"))) {
        const QByteArray line = StationText(text).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        return fallback;
    }
    const bool question = buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel || buttons == Buttons::YesNoAll;
    QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information, title(), StationText(text),
                    ButtonsOf(buttons), QApplication::activeWindow());
    const QPointer<QWidget> back = box.parentWidget();
    platform::NestedLoopScope nested;
    const int button = run_ ? run_(box) : box.exec();
    // The window the box stood over takes the keys again (its field's focus comes back with it).
    if (back)
        back->activateWindow();
    return AnswerOf(button, fallback);
}

void QtPrompter::Beep() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return;
    if (QThread::currentThread() == app->thread())
        QApplication::beep();
    else
        QMetaObject::invokeMethod(
            app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

void QtPrompter::SetTitle(const QString& title) {
    std::lock_guard<std::mutex> lock(titleMutex_);
    title_ = title;
}

QString QtPrompter::title() const {
    std::lock_guard<std::mutex> lock(titleMutex_);
    return title_;
}

} // namespace korv::ui
