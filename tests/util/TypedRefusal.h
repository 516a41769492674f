// The table of the typed-text tests: text the station's code page cannot hold, typed key by key into
// an edit or a grid cell on a Western and a Cyrillic station, is refused with a tip that names the
// characters; the characters the code page holds are taken.
#pragma once

#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QTableWidget>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace korv::test {

struct TypedCase {
    const char* station;
    uint8_t language; // its pack sets the station's code page
    const char* typed;
    std::vector<const char*> refused; // each named in the tip
    const char* kept;                 // what the edit holds after the keys
};

inline const std::vector<TypedCase>& TypedCases() {
    static const std::vector<TypedCase> cases = {
        {"Western", 1, "\u0416\u0443\u043A", {"\u0416", "\u0443", "\u043A"}, ""},
        {"Western", 1, "\u0391\u03B2\u03B3", {"\u0391", "\u03B2", "\u03B3"}, ""},
        {"Western", 1, "Li \u706B Wei", {"\u706B"}, "Li  Wei"},
        {"Cyrillic", 12, "Caf\u00E9", {"\u00E9"}, "Caf"},
    };
    return cases;
}

// Makes the case's station language (and code page) the current one.
inline void UseStationOf(const TypedCase& c) {
    uint8_t code = c.language;
    SelectLangue(code, LangueFillers());
}

// Types the case's text key by key into `w`; the tips shown meanwhile (a key hides the one before).
inline QString TypeKeys(QWidget* w, const TypedCase& c) {
    ui::HideRefusalTip();
    QApplication::processEvents();
    QString tips;
    for (const QChar ch : QString::fromUtf8(c.typed)) {
        // As a keyboard layout of the language gives the key: its character, no Latin key code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
        QApplication::processEvents();
        if (const QString tip = ui::ShownRefusalTip(); !tip.isEmpty() && !tips.contains(tip))
            tips += tip;
    }
    return tips;
}

// Opens the editor of a grid's cell, types the case's text into it and commits it with Enter, as
// an operator does; the tips shown.
inline QString TypeIntoCell(QTableWidget* grid, int row, int column, const TypedCase& c) {
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    QApplication::processEvents();
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    if (!editor)
        return QStringLiteral("no cell editor");
    editor->clear();
    const QString tips = TypeKeys(editor, c);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // The view commits the edit from its queue; what the page does after the commit is queued too.
    QApplication::processEvents();
    QApplication::processEvents();
    return tips;
}

// The tip names every refused character, in the station's language.
inline ::testing::AssertionResult NamesRefused(const QString& tip, const TypedCase& c) {
    const QString lead = QString::fromStdString(StationToUtf8(CurrentLangue()->TxtCharactersNotHeld));
    if (!tip.startsWith(lead))
        return ::testing::AssertionFailure() << "no refusal told: \"" << tip.toStdString() << "\"";
    for (const char* ch : c.refused)
        if (!tip.contains(QString::fromUtf8(ch)))
            return ::testing::AssertionFailure() << ch << " not named in \"" << tip.toStdString() << "\"";
    return ::testing::AssertionSuccess();
}

// Types the case's text into every line edit under `root` held to the station's bytes (an edit
// held to digits or other keys has its own filter): each keeps what the code page holds, up to its
// length, and names the rest in its tip. Returns how many edits were tried.
inline int TypeIntoEveryHeldEdit(QWidget* root, const TypedCase& c) {
    int tried = 0;
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        if (edit->isReadOnly() || !edit->isEnabled() ||
            !dynamic_cast<const ui::StationBytesValidator*>(edit->validator()))
            continue;
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->clear();
        const QString tip = TypeKeys(edit, c);
        EXPECT_EQ(edit->text().toStdString(), std::string(c.kept).substr(0, static_cast<size_t>(edit->maxLength())));
        // A field already full where the first refused character comes takes no more keys: there
        // is nothing of the code page's to tell.
        const QString typed = QString::fromUtf8(c.typed);
        const qsizetype firstRefused = typed.indexOf(QString::fromUtf8(c.refused.front()));
        if (firstRefused < edit->maxLength()) {
            EXPECT_TRUE(NamesRefused(tip, c));
        }
        ++tried;
    }
    return tried;
}

} // namespace korv::test
