/*
 * Asks through Qt message boxes that block until they are closed, so the caller gets the answer as
 * a return value.
 */
#include "restore/forms/RestorePrompter.h"

#include "ui/QtText.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace korv::restore {

platform::Prompter::Answer TRestorePrompter::Ask(std::string_view text, Buttons buttons, Answer fallback) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "dunmere: %s\n", ui::StationText(text).toUtf8().constData());
        return fallback;
    }
    // A text without a yes or no to give is only shown: the answer is Ok however the box is
    // closed, and the fallback plays no part.
    if (buttons != Buttons::YesNo && buttons != Buttons::YesNoCancel) {
        QMessageBox::information(nullptr, title_, ui::StationText(text));
        return Answer::Ok;
    }
    const auto pressed = QMessageBox::question(nullptr, title_, ui::StationText(text),
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

} // namespace korv::restore
