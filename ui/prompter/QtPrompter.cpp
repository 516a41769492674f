#include "ui/prompter/QtPrompter.h"

#include "platform/NestedLoop.h"
#include "ui/QtText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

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
    const QMessageBox::Icon icon = question ? QMessageBox::Question : QMessageBox::Information;
    // A dialog of its own that is open (a print dialog, the language dialog) keeps its box a window.
    PageBoxHost::Page page;
    if (host_ && !QApplication::activeModalWidget())
        page = host_->BoxPage();
    if (page.widget && page.widget->isVisible()) {
        QMessageBox box(icon, title(), StationText(text), ButtonsOf(buttons));
        return AnswerOf(RunOverPage(page, box), fallback);
    }
    QMessageBox box(icon, title(), StationText(text), ButtonsOf(buttons), QApplication::activeWindow());
    const QPointer<QWidget> back = box.parentWidget();
    platform::NestedLoopScope nested;
    const int button = run_ ? run_(box) : box.exec();
    // The window the box stood over takes the keys again (its field's focus comes back with it).
    if (back)
        back->activateWindow();
    return AnswerOf(button, fallback);
}

int QtPrompter::RunOverPage(const PageBoxHost::Page& page, QMessageBox& box) {
    // A cover over the page takes its clicks, and the page's own widgets are held disabled, so that
    // only the box takes its keys; the rest of the window is not blocked.
    std::vector<QPointer<QWidget>> held;
    for (QWidget* child : page.widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isEnabled())
            continue;
        child->setEnabled(false);
        held.emplace_back(child);
    }
    QWidget cover(page.widget);
    cover.setObjectName(QStringLiteral("PageBoxCover"));
    cover.setGeometry(page.widget->rect());
    auto* centre = new QVBoxLayout(&cover);
    box.setParent(&cover, Qt::Widget);
    // Its own colours, not the page's (a coloured page would show through its text).
    const QPalette own = QApplication::palette(&box);
    box.setPalette(own);
    box.setAutoFillBackground(true);
    box.setStyleSheet(QStringLiteral("QMessageBox { background-color: %1; color: %2; border: 2px solid %3; }")
                          .arg(own.color(QPalette::Window).name(), own.color(QPalette::WindowText).name(),
                               own.color(QPalette::Dark).name()));
    centre->addWidget(&box, 0, Qt::AlignCenter);
    cover.show();
    cover.raise();
    box.show();
    if (QPushButton* first = box.defaultButton())
        first->setFocus();
    else
        box.setFocus();
    host_->PageBoxOpened(page.owner);
    int button = 0;
    {
        platform::NestedLoopScope nested(page.owner);
        button = run_ ? run_(box) : box.exec();
    }
    host_->PageBoxClosed(page.owner);
    centre->removeWidget(&box);
    box.hide();
    box.setParent(nullptr);
    for (const QPointer<QWidget>& w : held)
        if (w)
            w->setEnabled(true);
    return button;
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
