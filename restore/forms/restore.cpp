/*
 * Shows the restore page and passes what the user does to the session, which holds the choices and
 * runs the restore. FormShow has to run after a language is selected and before the page is used,
 * since the constructor leaves most texts and lists empty. Choosing a folder fills the date list,
 * the three lists hand their indexes to the session, and the Restore button checks the request
 * before it runs. The log is kept twice, as lines for saving and as text on the page.
 */
#include "restore/forms/restore.h"

#include "platform/Services.h"
#include "ui/QtText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace korv::restore {

namespace {

// Returns the widget it was given, so that one can be created, named and stored in a single
// expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QString Text(std::string_view bytes) {
    return ui::StationText(bytes);
}

} // namespace

TRestore_setting::TRestore_setting(TRestoreSession& session, std::function<void()> finished, QWidget* parent)
    : QWidget(parent), m_session(session), m_finished(std::move(finished)) {
    setObjectName(QStringLiteral("Restore_setting"));
    resize(517, 485);
    auto* layout = new QVBoxLayout(this);
    m_info = Named(new QLabel(this), "info");
    QFont bold = m_info->font();
    bold.setBold(true);
    m_info->setFont(bold);
    layout->addWidget(m_info);
    auto* source = new QHBoxLayout;
    m_local = Named(new QRadioButton(this), "Local");
    m_local->setChecked(true);
    m_ftp = Named(new QRadioButton(QStringLiteral("FTP"), this), "FTP");
    // Radio buttons of one parent exclude each other, so with this one disabled Local stays
    // checked.
    m_ftp->setEnabled(false);
    source->addWidget(m_local);
    source->addWidget(m_ftp);
    source->addStretch();
    layout->addLayout(source);

    auto* grid = new QGridLayout;
    m_labelZipfile = Named(new QLabel(this), "Label_zipfile");
    m_editFolder = Named(new QLineEdit(this), "Edit_folder");
    m_speedButton1 = Named(new QToolButton(this), "SpeedButton1");
    m_speedButton1->setText(QStringLiteral("..."));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_editFolder);
    folderRow->addWidget(m_speedButton1);
    grid->addWidget(m_labelZipfile, 0, 0);
    grid->addLayout(folderRow, 0, 1);
    m_labelDate = Named(new QLabel(this), "Label_date");
    m_filedateList = Named(new QComboBox(this), "filedateList");
    grid->addWidget(m_labelDate, 1, 0);
    grid->addWidget(m_filedateList, 1, 1);
    m_labelLocation = Named(new QLabel(this), "Label_location");
    m_drivelist = Named(new QComboBox(this), "Drivelist");
    grid->addWidget(m_labelLocation, 2, 0);
    grid->addWidget(m_drivelist, 2, 1);
    m_evtOpt = Named(new QLabel(this), "Evt_opt");
    m_evtOptLs = Named(new QComboBox(this), "Evt_opt_ls");
    grid->addWidget(m_evtOpt, 3, 0);
    grid->addWidget(m_evtOptLs, 3, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    m_restoreinfo = Named(new QPlainTextEdit(this), "restoreinfo");
    m_restoreinfo->setReadOnly(true);
    m_restoreinfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Replaces the text field's standard menu by the one with save and clear, opened from the
    // signal connected below.
    m_restoreinfo->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_restoreinfo, 1);
    m_menu = new QMenu(this);
    m_save = m_menu->addAction(QString());
    m_save->setObjectName(QStringLiteral("save"));
    m_clear = m_menu->addAction(QString());
    m_clear->setObjectName(QStringLiteral("clear"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_restore = Named(new QPushButton(this), "B_restore");
    m_finish = Named(new QPushButton(this), "B_finish");
    buttons->addWidget(m_restore);
    buttons->addWidget(m_finish);
    layout->addLayout(buttons);
    // Stays off until ListBackupDates finds a backup in the chosen folder.
    m_restore->setEnabled(false);

    connect(m_speedButton1, &QToolButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, Text(TextOf(CurrentLangue()->TxtSelectAFolder)),
                                                                 m_editFolder->text(), QFileDialog::ShowDirsOnly);
        // A cancelled dialog returns an empty name; the folder and its date list then stay as they
        // were.
        if (!folder.isEmpty())
            FolderChosen(folder);
    });
    // Emitted when Enter is pressed or the field loses the focus, but not by setText, which is why
    // FolderChosen lists the dates itself.
    connect(m_editFolder, &QLineEdit::editingFinished, this, &TRestore_setting::ListBackupDates);
    // Here and in the next two lists, index -1 (nothing selected) is passed on as well and clears
    // the session's choice.
    connect(m_filedateList, &QComboBox::currentIndexChanged, this, [this](int i) { m_session.ChooseDate(i); });
    connect(m_drivelist, &QComboBox::currentIndexChanged, this, [this](int i) { m_session.ChooseDrive(i); });
    connect(m_evtOptLs, &QComboBox::currentIndexChanged, this, [this](int i) { m_session.ChooseEvents(i); });
    connect(m_restore, &QPushButton::clicked, this, &TRestore_setting::B_restoreClick);
    // Closing goes through closeEvent, so this button and the window's own close button obey the
    // same rule.
    connect(m_finish, &QPushButton::clicked, this, &QWidget::close);
    // The signal gives a point relative to the text field, while the menu is placed in screen
    // coordinates.
    connect(m_restoreinfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_restoreinfo->mapToGlobal(at)); });
    connect(m_save, &QAction::triggered, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, m_save->text());
        if (!name.isEmpty())
            SaveLogTo(name);
    });
    connect(m_clear, &QAction::triggered, this, &TRestore_setting::ClearLog);
}

void TRestore_setting::FormShow() {
    const auto texts = CurrentLangue();
    {
        // A combo box selects its first item as soon as one is added. Unblocked, that signal would
        // choose the first drive without the user's doing.
        const QSignalBlocker block(m_drivelist);
        m_drivelist->clear();
        for (const auto& d : m_session.drives())
            m_drivelist->addItem(QString::fromStdString(d));
        m_drivelist->setCurrentIndex(-1);
    }
    // The signals were blocked while the list was filled, so the session has to be told that no
    // drive is chosen.
    m_session.ChooseDrive(-1);
    // Cleared before the introductory line is logged, which would otherwise be wiped with the
    // rest.
    ClearLog();
    Log(std::string(TextOf(texts->TxtToRestoreYourData)));
    m_local->setText(Text(TextOf(texts->TxtLocalComputer)));
    m_info->setText(Text(TextOf(texts->TxtLocateBackupFolderAnd)));
    m_labelZipfile->setText(Text(TextOf(texts->TxtBackupFolder)));
    m_labelLocation->setText(Text(TextOf(texts->TxtDestinationDrive)));
    m_restore->setText(Text(TextOf(texts->TxtRestore)));
    m_finish->setText(Text(TextOf(texts->TxtFinish)));
    setWindowTitle(Text(TextOf(texts->TxtRestore)) + QStringLiteral(" 1.0b"));
    m_save->setText(Text(TextOf(texts->TxtSaveLogToA)));
    m_clear->setText(Text(TextOf(texts->TxtClearLog)));
    m_labelDate->setText(Text(TextOf(texts->TxtBackupDate)));
    m_evtOpt->setText(Text(TextOf(texts->TxtFileTypeOption)));
    {
        // The index of an item becomes the EventOption by a cast in Request(), so the order is
        // fixed: 0 data only, 1 the current month, 2 all months.
        const QSignalBlocker block(m_evtOptLs);
        m_evtOptLs->clear();
        m_evtOptLs->addItem(Text(TextOf(texts->TxtDataFilesOnlyNo)));
        m_evtOptLs->addItem(Text(TextOf(texts->TxtDataFilesPlusCurrent)));
        m_evtOptLs->addItem(Text(TextOf(texts->TxtDataFilesPlusAll)));
        m_evtOptLs->setCurrentIndex(-1);
    }
    m_session.ChooseEvents(-1);
    m_editFolder->setFocus();
}

void TRestore_setting::FolderChosen(const QString& folder) {
    m_editFolder->setText(folder);
    ListBackupDates();
}

void TRestore_setting::ListBackupDates() {
    // The session comes first: the items and the state of the Restore button below are read from
    // its new list. It also drops the chosen date, so the blocked signals leave nothing untold.
    m_session.SetFolder(m_editFolder->text().toStdString());
    const QSignalBlocker block(m_filedateList);
    m_filedateList->clear();
    for (const auto& item : m_session.DateItems(*CurrentLangue()))
        m_filedateList->addItem(Text(item));
    // The user has to pick a date, even when there is only one backup.
    m_filedateList->setCurrentIndex(-1);
    // Depends on the backups alone: Restore can be pressed with no date, drive or event option
    // chosen.
    m_restore->setEnabled(m_session.canRestore());
}

void TRestore_setting::B_restoreClick() {
    const auto texts = CurrentLangue();
    auto& prompter = *platform::CurrentServices().prompter;
    // The request is built anew from the present choices at each press.
    const TRestoreCheck check = m_session.Check(*texts);
    if (check.outcome == TRestoreCheck::Outcome::Refused) {
        prompter.Show(check.message);
        return;
    }
    if (check.outcome == TRestoreCheck::Outcome::Unfinished) {
        // Yes finishes it, No undoes it; a new restore waits until it is settled.
        const auto answer = prompter.Ask(check.message + "\r\nYes: finish it.  No: undo it.",
                                         platform::Prompter::Buttons::YesNoCancel, platform::Prompter::Answer::Cancel);
        if (answer != platform::Prompter::Answer::Yes && answer != platform::Prompter::Answer::No)
            return;
        // Both buttons are off while the work runs, so no second run can be started from them. The
        // session's running flag covers the other ways to close the window.
        m_finish->setEnabled(false);
        m_restore->setEnabled(false);
        const auto log = [this](const std::string& line) { Log(line); };
        if (answer == platform::Prompter::Answer::Yes)
            m_session.Finish(*texts, log);
        else
            m_session.Undo(log);
        m_restore->setEnabled(m_session.canRestore());
        m_finish->setEnabled(true);
        // Settling the old restore ends this click. A new restore takes another press, which
        // checks the request again.
        return;
    }
    // Only Confirm asks, and only a Yes goes on; Ready skips the question.
    if (check.outcome == TRestoreCheck::Outcome::Confirm &&
        prompter.Ask(check.message, platform::Prompter::Buttons::YesNo, platform::Prompter::Answer::No) !=
            platform::Prompter::Answer::Yes)
        return;
    m_finish->setEnabled(false);
    m_restore->setEnabled(false);
    m_session.Run(*texts, [this](const std::string& line) { Log(line); });
    // Asked of the session again and not simply switched on, so the button follows the same rule
    // as after a folder change.
    m_restore->setEnabled(m_session.canRestore());
    m_finish->setEnabled(true);
}

// m_log takes the line's bytes as they came, and SaveLogTo writes those; only the page gets
// converted text. Lines should be added here alone, so that the saved log matches the one shown.
void TRestore_setting::Log(const std::string& line) {
    m_log.push_back(line);
    m_restoreinfo->appendPlainText(Text(line));
}

void TRestore_setting::SaveLogTo(const QString& fileName) {
    // Only a failure is reported; a saved log gives no message.
    if (const Status s = SaveLog(fileName.toStdString(), m_log); !s.ok())
        platform::CurrentServices().prompter->Show(s.message());
}

void TRestore_setting::ClearLog() {
    m_log.clear();
    m_restoreinfo->clear();
}

void TRestore_setting::closeEvent(QCloseEvent* event) {
    // A close request during a run is dropped, so the page is not closed under a restore that
    // still logs to it.
    if (!m_session.finishEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    // Calling an empty std::function throws, so a page made without a callback simply closes.
    if (m_finished)
        m_finished();
}

} // namespace korv::restore
