/*
 * Runs the backup options dialog: fills it from the configuration, saves it, and follows a backup
 * that a worker carries out. FormShow fills the controls and keeps a snapshot; Save hands that
 * snapshot and the current fields to background work, whose closing step reports back and may go
 * on to start a backup. StartRun takes its job from the stored configuration, so a start by hand
 * has to save first. The worker never touches a control: log lines, progress and the result are
 * queued to the page's thread, with mutexes around what both sides read.
 */
#include "admin/forms/backup_option.h"

#include "platform/Paths.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"
#include "ui/CaptionFit.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"
#include "ui_backup_option.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QSignalBlocker>

namespace korv::admin {

using ui::StationText;
using ui::ToStation;

namespace {

QString Utf8(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Hands what the run tells over to the page's thread. The progress is kept here and shown at most
// once per turn of the page's event loop, so a run of many small chunks never floods it.
class Tbackup_opt::Observer final : public backup::BackupObserver {
public:
    explicit Observer(Tbackup_opt* page) : page_(page) {}

    // Every line is posted by itself and none is merged, unlike the progress. The text is
    // converted and copied here because the caller's string may be gone when the queued call runs.
    void LogLine(const std::string& line) override {
        const QString text = Utf8(line);
        QMetaObject::invokeMethod(
            page_, [page = page_, text] { page->AppendLog(text); }, Qt::QueuedConnection);
    }
    void Progress(const std::string& file, uint64_t done, uint64_t total) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            file_ = file;
            done_ = done;
            total_ = total;
        }
        // Only the report that turns the flag from false to true posts a call. Later ones just
        // overwrite the values until Take clears it: ten reports before the page gets its turn
        // give one ShowProgress with the tenth's numbers.
        if (!pending_.exchange(true))
            QMetaObject::invokeMethod(
                page_, [page = page_] { page->ShowProgress(); }, Qt::QueuedConnection);
    }
    // The latest progress; the next report posts again.
    void Take(std::string* file, uint64_t* done, uint64_t* total) {
        // Cleared before the values are read. A report that comes in between posts once more, at
        // worst showing the same numbers twice; clearing afterwards could lose the last report.
        pending_ = false;
        std::lock_guard<std::mutex> lock(mutex_);
        *file = file_;
        *done = done_;
        *total = total_;
    }

private:
    Tbackup_opt* page_;
    std::mutex mutex_;
    std::string file_;
    uint64_t done_ = 0, total_ = 0;
    std::atomic<bool> pending_{false};
};

// On Cancel the dialog gives an empty string, and `path` is left as the caller set it.
bool QtFolderPicker::BrowseForFolder(std::string* path, const std::string& title) {
    const QString chosen =
        QFileDialog::getExistingDirectory(parent_, StationText(title), Utf8(*path), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    *path = chosen.toStdString();
    return true;
}

Tbackup_opt::Tbackup_opt(Options options, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::Tbackup_opt), m_options(std::move(options)),
      m_observer(std::make_unique<Observer>(this)) {
    m_ui->setupUi(this);
    m_work = new console::TPageWork(this);
    setModal(false);
    m_ui->ftpGroup->setVisible(false);
    m_ui->logEdit->setVisible(false);
    m_ui->progressLabel->setVisible(false);
    m_ui->progressBar->setVisible(false);
    // The edit and its up-down are one spin box; the hour is stepped, not typed.
    if (auto* edit = m_ui->hourSpinBox->findChild<QLineEdit*>())
        edit->setReadOnly(true);
    // The FTP settings are typed: held to their fields as every edit is (the folder is picked).
    ui::LimitEditsToStationBytes(m_ui->ftpGroup);
    // The caller's picker is used as given and not owned; only the fallback made here belongs to
    // the dialog.
    if (!m_options.picker) {
        m_ownPicker = std::make_unique<QtFolderPicker>(this);
        m_options.picker = m_ownPicker.get();
    }
    if (!m_options.freeBytes)
        m_options.freeBytes = &backup::FreeBytesAt;
    Captions();
}

Tbackup_opt::~Tbackup_opt() {
    // The run reports through m_observer and calls back into this object, so it must have ended
    // before the members go. Closing the dialog during a run can therefore take as long as the
    // run.
    worker_.Wait();
}

// Reads the texts afresh, so a changed language shows at the next opening. The fitting comes last
// because it needs the final captions.
void Tbackup_opt::Captions() {
    const auto texts = CurrentLangue();
    setWindowTitle(StationText(texts->TxtBackupOptions));
    m_ui->folderLabel->setText(StationText(texts->TxtDestinationFolder.view()));
    m_ui->ftpCheckBox->setText(StationText(texts->TxtBackupToAFTP));
    m_ui->saveButton->setText(StationText(texts->TxtSave.view()));
    m_ui->autoGroup->setTitle(StationText(texts->TxtAutomaticBackupSetup));
    m_ui->autoBackupCheckBox->setText(StationText(texts->TxtAutomaticBackup));
    m_ui->hourLabel->setText(StationText(texts->TxtStartTime));
    m_ui->startButton->setText(StationText(texts->TxtBackup));
    m_ui->lastDateLabel->setText(StationText(texts->TxtLastBackupDate));
    m_ui->lastTimeLabel->setText(StationText(texts->TxtLastBackupTime));
    m_ui->fullBackupCheckBox->setText(StationText(texts->TxtFullBackup));
    ui::FitCaptions(this);
}

void Tbackup_opt::showEvent(QShowEvent* event) {
    // Each showing refills the controls, so edits left unsaved at the last closing are dropped.
    FormShow();
    QDialog::showEvent(event);
}

void Tbackup_opt::FormShow() {
    Captions();
    const bool busy = running();
    m_ui->startButton->setEnabled(!busy);
    m_ui->saveButton->setEnabled(!busy);
    // A run that goes on keeps its log in view.
    m_ui->logEdit->setVisible(busy);
    m_ui->progressLabel->setVisible(busy);
    m_ui->progressBar->setVisible(busy);

    const auto config = m_options.config();
    const backup::TBackupPageView view = backup::LoadBackupPage(*config);
    const backup::TBackupPageFields& f = view.fields;
    m_ui->lastDateValue->setText(Utf8(view.lastDate));
    m_ui->lastTimeValue->setText(Utf8(view.lastTime));
    m_ui->folderEdit->setText(Utf8(f.folder));
    // Not shown anywhere: it is carried along so that Fields() can give it back beside the edited
    // folder.
    m_storedFolder = f.storedFolder;
    // With an FTP address the FTP group stands in for the folder, as a tick of the FTP box does; set
    // here whatever the box was, so that each opening shows the same.
    {
        // The toggle handler flips the enabled state of the folder controls instead of setting it.
        // Without the blocker, a change of the box here would run it as well; the state is set
        // outright below.
        const QSignalBlocker quiet(m_ui->ftpCheckBox);
        m_ui->ftpCheckBox->setChecked(f.ftp);
    }
    m_ui->ftpGroup->setVisible(f.ftp);
    m_ui->folderEdit->setEnabled(!f.ftp);
    m_ui->browseButton->setEnabled(!f.ftp);
    m_ui->ftpAddressEdit->setText(StationText(f.ftpAddress));
    m_ui->ftpUserEdit->setText(StationText(f.ftpUser));
    m_ui->ftpPasswordEdit->setText(StationText(f.ftpPassword));
    m_ui->ftpPortEdit->setText(StationText(f.ftpPort));
    m_ui->ftpRemoteFolderEdit->setText(StationText(f.ftpRemoteFolder));
    m_ui->hourSpinBox->setValue(f.hour);
    m_ui->autoBackupCheckBox->setChecked(f.autoBackup);
    m_ui->fullBackupCheckBox->setChecked(f.fullBackup);
    // Called outright, since setChecked() emits nothing when the box already had that value. It
    // also overrides the start button's state set above, which did not look at automatic backups.
    ApplyAutoBackup();
    // Must stay after all the filling: this is the state that Save compares the operator's fields
    // with, and a control set later would look like an edit.
    m_filled = Fields();
    m_ui->saveButton->setFocus();
}

void Tbackup_opt::ApplyAutoBackup() {
    const bool automatic = m_ui->autoBackupCheckBox->isChecked();
    m_ui->hourSpinBox->setEnabled(automatic);
    m_ui->hourLabel->setEnabled(automatic);
    // A start by hand is offered only while automatic backups are off.
    m_ui->startButton->setEnabled(!automatic && !running());
}

void Tbackup_opt::on_browseButton_clicked() {
    const auto texts = CurrentLangue();
    // A disabled edit may hold the "nothing selected" message instead of a path, so the picker
    // then starts from an empty folder.
    std::string folder = m_ui->folderEdit->isEnabled() ? m_ui->folderEdit->text().toStdString() : std::string();
    const bool chosen = m_options.picker->BrowseForFolder(&folder, texts->TxtSelectAFolder);
    if (backup::AcceptChosenFolder(chosen, folder)) {
        m_ui->folderEdit->setText(Utf8(folder));
        m_ui->folderEdit->setEnabled(true);
    } else {
        // The message takes the place of the path. Disabling the edit marks it as no folder, which
        // Fields() passes on in folderEnabled.
        m_ui->folderEdit->setText(StationText(texts->TxtNothingWasSelectedOr));
        m_ui->folderEdit->setEnabled(false);
    }
}

void Tbackup_opt::on_ftpCheckBox_toggled(bool checked) {
    m_ui->ftpGroup->setVisible(checked);
    m_ui->folderEdit->setEnabled(!m_ui->folderEdit->isEnabled());
    m_ui->browseButton->setEnabled(!m_ui->browseButton->isEnabled());
}

void Tbackup_opt::on_autoBackupCheckBox_toggled(bool) {
    ApplyAutoBackup();
}

void Tbackup_opt::on_fullBackupCheckBox_toggled(bool) {
    ApplyAutoBackup();
}

backup::TBackupPageFields Tbackup_opt::Fields() const {
    backup::TBackupPageFields f;
    f.folder = m_ui->folderEdit->text().toStdString();
    f.storedFolder = m_storedFolder;
    f.folderEnabled = m_ui->folderEdit->isEnabled();
    // isHidden() tells whether the group itself was hidden; isVisible() would also be false
    // whenever the dialog is not on screen.
    f.ftp = !m_ui->ftpGroup->isHidden();
    f.ftpAddress = ToStation(m_ui->ftpAddressEdit->text());
    f.ftpUser = ToStation(m_ui->ftpUserEdit->text());
    f.ftpPassword = ToStation(m_ui->ftpPasswordEdit->text());
    f.ftpPort = ToStation(m_ui->ftpPortEdit->text());
    f.ftpRemoteFolder = ToStation(m_ui->ftpRemoteFolderEdit->text());
    f.autoBackup = m_ui->autoBackupCheckBox->isChecked();
    f.hour = m_ui->hourSpinBox->value();
    f.fullBackup = m_ui->fullBackupCheckBox->isChecked();
    return f;
}

// Works in two stages. The outer function does the file work off the window's thread, so it gets
// copies of the fields and texts and touches no control; the function it returns does everything
// that needs the window. `then` runs only after a successful save, not after an error or a Cancel.
void Tbackup_opt::Save(std::function<void()> then) {
    m_work->Start(ToStation(m_ui->saveButton->text()),
                  [filled = m_filled, fields = Fields(), langue = CurrentLangue(), this,
                   then](console::TWorkControl&) mutable -> console::TPageWork::Finish {
                      std::optional<TCompanyConfig> written;
                      const Status s = backup::SaveBackupPage(filled, fields, *langue, &written);
                      // Looked at here, off the window's thread: the folder may be on a share.
                      const std::string notHere = s.ok() ? backup::KeptFolderNotHere(filled, fields) : std::string();
                      return [this, s, written, then, notHere, langue] {
                          // After a write the page shows what the file holds, the other station's
                          // values included.
                          if (written) {
                              // Tested apart from the status, so a record that was written is
                              // announced and shown whatever the status says. FormShow also renews
                              // the snapshot, and the next save compares with what is now stored.
                              if (m_options.saved)
                                  m_options.saved(*written);
                              FormShow();
                          }
                          if (!s.ok()) {
                              if (!s.IsBusy()) // given up (Cancel): nothing was written
                                  platform::CurrentServices().prompter->Show(s.message());
                              return;
                          }
                          // Saved, the folder kept as it was: the operator learns that this computer
                          // does not have it.
                          if (!notHere.empty())
                              platform::CurrentServices().prompter->Show(langue->TxtBackupFolderNotHere + notHere);
                          if (then)
                              then();
                      };
                  });
}

void Tbackup_opt::on_saveButton_clicked() {
    Save();
}

void Tbackup_opt::on_startButton_clicked() {
    const auto texts = CurrentLangue();
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    const std::string folder = m_ui->folderEdit->text().toStdString();
    // Checks the folder as typed, before anything is saved, so backing out here leaves the
    // configuration untouched.
    switch (backup::CheckBackupStart(folder, m_options.freeBytes(folder))) {
    case backup::TStartCheck::NoDestination:
        prompter.Show(texts->TxtThereIsNoDestination);
        return;
    case backup::TStartCheck::AskLowSpace:
        if (prompter.Ask(texts->TxtDestinationDiskSSpace, platform::Prompter::Buttons::YesNo,
                         platform::Prompter::Answer::No) == platform::Prompter::Answer::No)
            return;
        break;
    case backup::TStartCheck::Go:
        break;
    }
    // The save may finish long after this handler returns, so the start is passed along as its
    // continuation. If the save fails, no backup starts and the dialog stays open.
    Save([this] {
        if (m_options.startBackup)
            m_options.startBackup();
        close();
    });
}

void Tbackup_opt::StartRun(TPackedDateTime previousBackup) {
    const auto config = m_options.config();
    backup::TBackupJob job;
    job.backupFolder = config->BackupFolder.str();
    // The configuration's choice, not the page's box: an automatic run follows what was saved.
    job.fullBackup = config->FullBackup == 1;
    job.previousBackup = previousBackup;
    job.computerName = platform::ComputerName();
    job.texts = CurrentLangue();
    job.heldFileWaitMs = m_options.heldFileWaitMs;
    m_ui->logEdit->clear();
    // The observer is lent, not given: it lives as long as the dialog, whose destructor waits for
    // the worker.
    const bool started = worker_.Start(std::move(job), m_observer.get(), [this](const backup::TBackupResult& r) {
        {
            // Stored before the call is queued, so lastResult() can answer even while the page's
            // event loop is held up, as in WaitForRun().
            std::lock_guard<std::mutex> lock(m_resultMutex);
            m_lastResult = r;
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::lock_guard<std::mutex> lock(m_resultMutex);
                const backup::TBackupResult result = m_lastResult;
                EndBackup(result);
            },
            Qt::QueuedConnection);
    });
    // Even a run that ends at once is handled in the right order: its ending is queued and has to
    // wait until this function has returned to the event loop.
    if (started)
        SetRunning(true);
}

void Tbackup_opt::SetRunning(bool busy) {
    m_ui->startButton->setEnabled(!busy);
    m_ui->saveButton->setEnabled(!busy);
    // Shown in both states, so the log stays readable after the run; FormShow hides it at the next
    // idle opening.
    m_ui->logEdit->setVisible(true);
    m_ui->progressLabel->setVisible(busy);
    m_ui->progressBar->setVisible(busy);
    if (busy) {
        m_ui->progressLabel->clear();
        m_ui->progressBar->setRange(0, 100);
        m_ui->progressBar->setValue(0);
    }
    if (m_options.runningChanged)
        m_options.runningChanged(busy);
}

void Tbackup_opt::AppendLog(const QString& line) {
    m_ui->logEdit->appendPlainText(line);
}

void Tbackup_opt::ShowProgress() {
    std::string file;
    uint64_t done = 0, total = 0;
    m_observer->Take(&file, &done, &total);
    // The root is cut off only where the path starts with it; any other path is shown whole.
    const std::string root = platform::DataRootDir();
    // The file as the log names it, below the data root.
    if (file.rfind(root, 0) == 0)
        file.erase(0, root.size());
    m_ui->progressLabel->setText(Utf8(file));
    // An empty total counts as finished, which also avoids dividing by zero. Multiplying first
    // keeps the fraction: 3 of 8 gives 300 / 8 = 37, where 3 / 8 would give 0.
    m_ui->progressBar->setValue(total == 0 ? 100 : static_cast<int>(done * 100 / total));
}

void Tbackup_opt::EndBackup(const backup::TBackupResult&) {
    SetRunning(false);
    // Has to follow SetRunning(false), which enables the start button regardless; this turns it
    // off again while automatic backups are ticked.
    ApplyAutoBackup();
    // Only the date and time are renewed. A full FormShow would wipe out what the operator typed
    // during the run.
    const backup::TBackupPageView view = backup::LoadBackupPage(*m_options.config());
    m_ui->lastDateValue->setText(Utf8(view.lastDate));
    m_ui->lastTimeValue->setText(Utf8(view.lastTime));
    emit RunEnded();
}

backup::TBackupResult Tbackup_opt::lastResult() const {
    // Copied under the lock, as the run's callback may be writing the result at that moment.
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_lastResult;
}

void Tbackup_opt::WaitForRun() {
    if (!running())
        return;
    // Nothing else runs meanwhile: the panel is painted while the run is waited for, and no event is
    // taken (no timer may start work under it).
    QLabel panel(StationText(CurrentLangue()->TxtBackupInProgress), nullptr,
                 Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel.setAlignment(Qt::AlignCenter);
    panel.setMargin(24);
    panel.setStyleSheet("QLabel { background: #fff3c4; border: 2px solid #8a6d00; font-size: 14pt; }");
    panel.resize(360, 90);
    panel.show();
    // repaint() draws at once, without the event loop; an ordinary update would stay queued, since
    // no events are handled here.
    panel.repaint();
    // Waits in slices of 200 ms, so the panel is redrawn about five times a second. EndBackup
    // remains queued and runs only when the event loop goes on.
    while (!worker_.Wait(200))
        panel.repaint();
}

} // namespace korv::admin
