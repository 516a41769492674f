/*
 * Shows and edits the note of the account on the alarm screen, with its ending date. m_page holds
 * the loaded note and Draw copies it into the widgets, while typed text stays in the memo until
 * Save hands it over. Save checks the text first, then writes it, possibly away from the window's
 * thread, and loads the note again when the write succeeds. An event filter on the memo and the
 * date field handles Escape, the date keys and the limits on the note's lines.
 */
#include "console/forms/AlarmNotePanel.h"

#include "console/forms/AlarmSteppers.h"
#include "platform/Services.h"
#include "store/accounts/Clients.h"
#include "store/base/LinkTargets.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace korv::console {

using ui::StationText;

namespace {

platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

// Adds the action to the end of the menu, so the order of the calls is the order of the entries.
QAction* MenuAction(QMenu* menu, const char* name, const QKeySequence& key) {
    auto* a = new QAction(menu);
    a->setObjectName(name);
    a->setShortcut(key);
    menu->addAction(a);
    return a;
}

} // namespace

// The menu must be initialised before its actions, because MenuAction adds to it at once. The
// comma expression puts a separator just before the exit entry.
AlarmNotePanel::AlarmNotePanel(Context context, QWidget* parent)
    : QGroupBox(parent), m_context(std::move(context)), m_info(new QLabel(this)), m_memo(new QPlainTextEdit(this)),
      m_dateLabel(new QLabel(this)), m_date(new QLineEdit(this)),
      m_year(new AlarmStepper(
          "noteYearStepper", "Year", [this](bool up) { StepDate(kStepYear, up); }, this)),
      m_month(new AlarmStepper(
          "noteMonthStepper", "Month", [this](bool up) { StepDate(kStepMonth, up); }, this)),
      m_day(new AlarmStepper(
          "noteDayStepper", "Day", [this](bool up) { StepDate(kStepDay, up); }, this)),
      m_menu(new QMenu(this)), m_saveAction(MenuAction(m_menu, "noteSaveAction", Qt::Key_F1)),
      m_deleteAction(MenuAction(m_menu, "noteDeleteAction", Qt::Key_F2)),
      m_printAction(MenuAction(m_menu, "notePrintAction", Qt::Key_F3)),
      m_exitAction((m_menu->addSeparator(), MenuAction(m_menu, "noteExitAction", Qt::Key_Escape))) {
    setObjectName("GaBlocNotePanel");
    setAccessibleName("Account note");
    m_menu->setObjectName("popBlocNoteMenu");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(255, 255, 192));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);

    m_info->setObjectName("noteInfoLabel");
    QFont bold = m_info->font();
    bold.setBold(true);
    m_info->setFont(bold);
    m_memo->setObjectName("noteMemo");
    m_memo->setAccessibleName("Note text");
    // Seventy characters a line, ten lines: a fixed-pitch font shows the wrap where it is.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    m_memo->setFont(mono);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setStyleSheet("QPlainTextEdit { background: white; color: black; }");
    // Ten lines of text plus 14 pixels: a line spacing of 16 gives a height of 174.
    m_memo->setFixedHeight(QFontMetrics(mono).lineSpacing() * 10 + 14);
    m_memo->installEventFilter(this);
    m_dateLabel->setObjectName("noteDateLabel");
    m_date->setObjectName("noteDateEdit");
    // The date is not typed: it changes through the steppers and the keys handled in eventFilter,
    // which both go through StepDate.
    m_date->setReadOnly(true);
    m_date->setFixedWidth(110);
    m_date->setStyleSheet("QLineEdit { background: white; color: black; }");
    m_date->installEventFilter(this);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(m_dateLabel);
    dateRow->addWidget(m_date);
    dateRow->addWidget(m_year);
    dateRow->addWidget(m_month);
    dateRow->addWidget(m_day);
    dateRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_info);
    layout->addWidget(m_memo);
    layout->addLayout(dateRow);
    layout->addStretch(1);

    connect(m_saveAction, &QAction::triggered, this, &AlarmNotePanel::Save);
    connect(m_deleteAction, &QAction::triggered, this, &AlarmNotePanel::Delete);
    connect(m_printAction, &QAction::triggered, this, &AlarmNotePanel::Print);
    connect(m_exitAction, &QAction::triggered, this, &AlarmNotePanel::Close);
    // Starts closed. Save, Delete and Print do nothing while the panel is hidden, so Open has to
    // come first.
    hide();
    InitLangue();
}

AlarmNotePanel::~AlarmNotePanel() = default;

void AlarmNotePanel::InitLangue() {
    const auto texts = CurrentLangue();
    setTitle(StationText(texts->TxtMemo3.view()));
    m_dateLabel->setText(StationText(texts->TxtEndingDate.view()));
    m_saveAction->setText(StationText(texts->TxtSave.view()));
    m_deleteAction->setText(StationText(texts->TxtDelete3.view()));
    m_printAction->setText(StationText(texts->TxtPrint.view()));
    m_exitAction->setText(StationText(texts->TxtExit3.view()));
}

std::string AlarmNotePanel::Account() const {
    return m_context.client().Account.str();
}

void AlarmNotePanel::Open() {
    const std::string account = Account();
    // An account that cannot have a note is refused with a beep before anything is loaded, and the
    // panel stays as it was.
    if (!IsSideFileAccount(account)) {
        Prompter().Beep();
        return;
    }
    m_page.Load(account, true);
    Draw();
    show();
    raise();
    m_memo->setFocus();
    m_memo->moveCursor(QTextCursor::End);
    emit visibilityChanged();
}

void AlarmNotePanel::Close() {
    hide();
    emit visibilityChanged();
}

// Overwrites the memo with the text of m_page, so calling it while the operator is typing would
// lose what was typed. StepDate updates the date field alone for this reason.
void AlarmNotePanel::Draw() {
    setTitle(StationText(CurrentLangue()->TxtMemo3.str() + " - " + Account()));
    m_info->setText(StationText(m_page.info()));
    m_memo->setPlainText(StationText(m_page.memoText()));
    m_date->setText(StationText(m_page.endDateText()));
    m_deleteAction->setEnabled(m_page.deleteEnabled());
}

void AlarmNotePanel::Save() {
    // isHidden() is true only when the panel itself was hidden, whereas isVisible() would also be
    // false when a parent is not shown.
    if (isHidden())
        return;
    // Shared because the write and the closure that reports it may both run after Save has
    // returned.
    auto w = std::make_shared<NotePage::Written>();
    // Takes the text out of the widget here, before the write starts, so that the write touches no
    // widget. A refusal shows its message and leaves the memo alone.
    if (const Status s =
            m_page.TakeSave(Account(), ui::ToStation(m_memo->toPlainText()), m_context.login->op.Name.view(), *w);
        !s.ok()) {
        Prompter().Beep();
        Prompter().Show(s.message());
        return;
    }
    // The note file may be held at another station: written off the window's thread.
    auto write = [this, w]() -> std::function<void()> {
        const Status s = NotePage::Write(*w);
        return [this, w, s] {
            if (!s.ok()) {
                // The memo stays as typed.
                Prompter().Beep();
                Prompter().Show(s.message());
                return;
            }
            // Loads the note as it now stands in the file, so that the information line, date and
            // delete entry follow the save.
            m_page.Load(w->account, true);
            Draw();
            m_memo->setFocus();
        };
    };
    if (!m_context.runWrite) {
        // Without a runner both steps happen here: the first call writes, and the second runs the
        // returned closure that shows the result.
        write()();
        return;
    }
    if (!m_context.runWrite(CurrentLangue()->TxtMemo3.str(), std::move(write)))
        Prompter().Beep(); // another write of the screen runs: the memo stays as typed
}

void AlarmNotePanel::Delete() {
    if (isHidden() || !m_page.deleteEnabled())
        return;
    if (const Status s = m_page.Delete(Account()); !s.ok())
        Prompter().Show(s.message());
    // Redraws after a failure as well, so the widgets show whatever m_page holds then.
    Draw();
}

void AlarmNotePanel::Print() {
    if (isHidden())
        return;
    std::string path;
    // Prints from m_page and does not read the memo widget. A result of 0 means the report was
    // written and `path` names it.
    const int r = m_page.Print(*m_context.login, *m_context.config(), *m_context.cancelled, m_context.client(), path);
    if (r != 0) {
        Prompter().Show("The report file cannot be written (" + std::to_string(r) + ")");
        return;
    }
    m_lastReport = path;
    if (m_showReport)
        m_showReport(path);
}

// The step is made in m_page and the field shows the outcome, so the date on the screen is the one
// a later save works with.
void AlarmNotePanel::StepDate(int unit, bool up) {
    m_page.StepDate(up ? kStepUp : kStepDown, unit);
    m_date->setText(StationText(m_page.endDateText()));
}

bool AlarmNotePanel::eventFilter(QObject* watched, QEvent* event) {
    // Returning true stops a key here, and false lets the watched widget handle it. Events other
    // than key presses go to the base class.
    if (event->type() != QEvent::KeyPress)
        return QGroupBox::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        Close();
        return true;
    }
    if (watched == m_date) {
        // The arrows step the day, the page keys the month.
        switch (key->key()) {
        case Qt::Key_Up:
            StepDate(kStepDay, true);
            return true;
        case Qt::Key_Down:
            StepDate(kStepDay, false);
            return true;
        case Qt::Key_PageUp:
            StepDate(kStepMonth, true);
            return true;
        case Qt::Key_PageDown:
            StepDate(kStepMonth, false);
            return true;
        default:
            return false;
        }
    }
    if (watched == m_memo) {
        const bool newLine = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QString text = key->text();
        // Only Enter and printable characters can make the note grow. Arrows carry no text and
        // Backspace carries a control character, so they pass unchecked.
        if (newLine || (!text.isEmpty() && text.at(0).isPrint())) {
            QTextCursor cursor = m_memo->textCursor();
            // Lines do not wrap, so one block is one line. The column counts from 1: at the end of
            // a line of 70 characters the call passes length 70 and column 71.
            const TNoteKey action = NoteKeyAction(m_memo->blockCount(), cursor.block().text().size(),
                                                  cursor.positionInBlock() + 1, newLine);
            if (action == TNoteKey::Refuse) {
                Prompter().Beep();
                return true;
            }
            if (action == TNoteKey::NewLineFirst) {
                // Only the line break is inserted here; the key then goes on to the memo, which
                // types the character at the start of the new line. textCursor() returned a copy,
                // so the moved cursor has to be set back.
                cursor.insertText("\n");
                m_memo->setTextCursor(cursor);
            }
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace korv::console
