// The backup page (Tbackup_opt): the backup folder, the FTP group (stored and shown only), the
// automatic backup and its hour, the full-backup choice, Save and Start, the last backup's date and
// time, and the log of a run. An ordinary window, shown without waiting by the main window's backup
// item. It binds its controls to the backup page's logic (admin/backup/BackupOptions.h) and runs the
// backups that StartBackup starts on the backup thread (admin/backup/BackupWorker.h): the run tells
// its lines and progress through queued calls, so the window never waits on it and the run never
// waits on the window.
#pragma once

#include "admin/backup/BackupOptions.h"
#include "admin/backup/BackupWorker.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"

#include <QDialog>
#include <QPointer>
#include <QScopedPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Ui {
class Tbackup_opt;
}

namespace korv::console {
class TPageWork;
}

namespace korv::admin {

class Tbackup_opt final : public QDialog {
    Q_OBJECT

public:
    struct Options {
        // The configuration of the moment (the main window's snapshot).
        std::function<TConfigSnapshot()> config;
        // After a save: the configuration as saved (the main window takes it).
        std::function<void(const TCompanyConfig&)> saved;
        // StartBackup by hand (the periodic tasks: stamp, start event, then StartRun).
        std::function<void()> startBackup;
        // BackupRunning changed: the main window's backup item follows it.
        std::function<void(bool running)> runningChanged;
        // The folder dialog; none: QFileDialog.
        backup::FolderPicker* picker = nullptr;
        // Bytes free at a folder; none: FreeBytesAt.
        std::function<int64_t(const std::string&)> freeBytes;
        // How long a data file another station updates is waited for during a run.
        int heldFileWaitMs = 30000;
    };

    explicit Tbackup_opt(Options options, QWidget* parent = nullptr);
    // Waits for a run that still goes on.
    ~Tbackup_opt() override;

    // Where Save runs (its panel and Cancel).
    console::TPageWork* work() const { return m_work; }
    // The backup thread's start (StartBackup's last step): the run of the configuration's folder and
    // full-backup choice, this computer's name, `previousBackup` the stamp before this start.
    void StartRun(TPackedDateTime previousBackup);
    // BackupRunning.
    bool running() const { return worker_.running(); }
    // At the program's end: waits for a run that goes on, with a panel that says so.
    void WaitForRun();

    // The result of the last run that ended (for the tests and the driver).
    backup::TBackupResult lastResult() const;

signals:
    // A run ended (its end event stored).
    void RunEnded();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_browseButton_clicked();
    void on_ftpCheckBox_toggled(bool checked);
    void on_autoBackupCheckBox_toggled(bool checked);
    void on_fullBackupCheckBox_toggled(bool checked);
    void on_saveButton_clicked();
    void on_startButton_clicked();

private:
    class Observer;
    void FormShow();
    void Captions();
    void ApplyAutoBackup();
    backup::TBackupPageFields Fields() const;
    // The fields as FormShow filled them: a Save writes only what the operator changed since.
    backup::TBackupPageFields m_filled;
    // The folder the record named when the page was filled, shown or not (station bytes).
    std::string m_storedFolder;
    // Saves the options off the window's thread (the company file may be held at another station),
    // then `then` on the window's thread once they are stored.
    void Save(std::function<void()> then = {});
    void AppendLog(const QString& line);
    void ShowProgress();
    void EndBackup(const backup::TBackupResult& result);
    void SetRunning(bool running);

    const QScopedPointer<Ui::Tbackup_opt> m_ui;
    Options m_options;
    console::TPageWork* m_work = nullptr;
    std::unique_ptr<backup::FolderPicker> m_ownPicker;
    std::unique_ptr<Observer> m_observer;
    mutable std::mutex m_resultMutex;
    backup::TBackupResult m_lastResult;
    backup::TBackupWorker worker_; // last: a run ends before the rest goes
};

// BrowseForFolder through QFileDialog::getExistingDirectory.
class QtFolderPicker final : public backup::FolderPicker {
public:
    explicit QtFolderPicker(QWidget* parent) : parent_(parent) {}
    bool BrowseForFolder(std::string* path, const std::string& title) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace korv::admin
