/*
 * Lets the operator pick three text files and a field separator, then runs the account import as a
 * job of the sheet's page work. The boxes are read into plain values before the job starts. The
 * job feeds the import's progress and cancel state through its work control, counts the accounts
 * and returns a closure. That closure brings the result to Imported, which fills the result lines
 * and emits the signal that the count may have changed.
 */
#include "accounts/forms/ImportSheet.h"

#include "accounts/AccountImport.h"
#include "platform/Services.h"
#include "store/accounts/Clients.h"
#include "store/text/LangueTable.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace korv::accounts {

using ui::StationText;

namespace {
// Same order as the file boxes: 0 clients, 1 alarm codes, 2 users. One of these shows when the
// file dialog returns no name.
constexpr const char* kMustSelect[3] = {"Must select the clients data file for import",
                                        "Must select the alarm codes data file for import",
                                        "Must select the users data file for import"};
constexpr const char* kBoxNames[3] = {"clientsLineEdit", "codesLineEdit", "usersLineEdit"};
} // namespace

TImportSheet::TImportSheet(const Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_title(new QLabel(this)), m_separatorLabel(new QLabel(this)),
      m_separator(new QComboBox(this)), m_import(new QPushButton(this)), m_result(new QLabel(this)),
      m_count(new QLabel(this)), m_work(new console::TPageWork(this)) {
    setObjectName("importSheet");
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_title, 0, 0, 1, 3);
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QLabel(this);
        m_files[i] = new QLineEdit(this);
        m_files[i]->setObjectName(kBoxNames[i]);
        m_files[i]->setMinimumWidth(360);
        auto* browse = new QToolButton(this);
        browse->setText("...");
        // The index is captured by value, since the loop variable is gone when the button is
        // clicked. A dialog closed without a choice leaves the path already in the box as it was.
        connect(browse, &QToolButton::clicked, this, [this, i] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "text file (*.txt)");
            if (file.isEmpty())
                platform::CurrentServices().prompter->Show(kMustSelect[i]);
            else
                m_files[i]->setText(file);
        });
        grid->addWidget(m_labels[i], 1 + i, 0);
        grid->addWidget(m_files[i], 1 + i, 1);
        grid->addWidget(browse, 1 + i, 2);
    }
    m_separator->setObjectName("separatorComboBox");
    grid->addWidget(m_separatorLabel, 4, 0);
    grid->addWidget(m_separator, 4, 1, Qt::AlignLeft);
    m_import->setObjectName("importPushButton");
    grid->addWidget(m_import, 5, 1, Qt::AlignLeft);
    m_result->setObjectName("importResultLabel");
    m_result->setWordWrap(true);
    grid->addWidget(m_result, 6, 0, 1, 3);
    m_count->setObjectName("numberOfAccountImportLabel");
    grid->addWidget(m_count, 7, 0, 1, 3);
    // The result lines say nothing until an import has run.
    m_result->hide();
    m_count->hide();
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
    connect(m_import, &QPushButton::clicked, this, &TImportSheet::Import);
}

// The separator list is rebuilt in the current language, and clear() loses the selection, so the
// index is saved first. With the semicolon chosen, 2 is saved and set again; on an empty list
// currentIndex() is -1 and the first entry, tab, is selected.
void TImportSheet::InitLangue(const TLangueTable& t) {
    const int chosen = m_separator->currentIndex();
    m_separator->clear();
    // Import turns the position in this list into the separator character, so the order here must
    // match its separators array.
    for (const auto* text : {&t.TxtTab, &t.TxtComma, &t.TxtSemicolon})
        m_separator->addItem("[" + StationText(text->view()) + "]");
    m_separator->setCurrentIndex(chosen < 0 ? 0 : chosen);
    m_title->setText(StationText(t.TxtImportDataFromText.view()));
    m_labels[0]->setText(StationText(t.TxtClientsDataFile.view()));
    m_labels[1]->setText(StationText(t.TxtAlarmCodesDataFile.view()));
    m_labels[2]->setText(StationText(t.TxtUsersDataFile.view()));
    m_separatorLabel->setText(StationText(t.TxtSeparatorOfFields.view()));
    m_import->setText(StationText(t.TxtImport.view()));
}

void TImportSheet::Import() {
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    // This checks just that the three boxes hold text; whether the files can be read is left to
    // the import.
    if (m_files[0]->text().isEmpty() || m_files[1]->text().isEmpty() || m_files[2]->text().isEmpty()) {
        prompter.Show(import_text::kSelectAll);
        return;
    }
    const char separators[3] = {kImportTab, kImportComma, kImportSemicolon};
    const int chosen = m_separator->currentIndex();
    const TImportFiles files{m_files[0]->text().toStdString(), m_files[1]->text().toStdString(),
                             m_files[2]->text().toStdString()};
    const char separator = separators[chosen < 0 ? 0 : chosen];
    // The job gets copies of the paths and the separator and reads no widget. It holds `this` just
    // to pass it on to the returned closure.
    m_work->Start(
        CurrentLangue()->TxtImport.str(),
        [files, separator, &session = m_session, this](console::TWorkControl& c) -> console::TPageWork::Finish {
            TImportProgress progress;
            progress.line = [&c](int line, int lines) { c.Progress(line - 1, lines); };
            progress.stop = [&c] { return c.Cancelled(); };
            TImportResult done = ImportAccounts(files, separator, session, progress);
            // A wait given up on Cancel fails the batch it held up: no error for the operator, the
            // log tells where it stopped.
            if (c.Cancelled())
                done.status = Status::OK();
            if (done.created > 0 || done.codes > 0 || done.users > 0)
                c.PartKept();
            const int count = CountClients();
            return [this, done = std::move(done), count] { Imported(done, count); };
        });
}

// A failed import still comes through here to the end: after the message the log path and the
// count are shown and imported() is emitted, because accounts may have been created before it
// stopped.
void TImportSheet::Imported(const TImportResult& done, int count) {
    if (!done.status.ok())
        platform::CurrentServices().prompter->Show(done.status.message());
    m_result->setText(StationText(CurrentLangue()->TxtPleaseCheckTheFile.view()) + "\n" +
                      QString::fromStdString(done.logPath));
    m_count->setText(QString::number(count) + " Accounts");
    // An empty log is not worth a look: only an import that logged or stopped names it.
    m_result->setVisible(done.logged > 0 || !done.status.ok());
    m_count->show();
    emit imported();
}

} // namespace korv::accounts
