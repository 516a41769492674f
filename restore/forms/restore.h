// The restore page: the backup folder and its dates, the destination drive, which events, Restore and
// Finish, and the restore log with its pop-up menu (save, clear). Decisions are TRestoreSession's.
#pragma once

#include "restore/RestorePages.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace korv::restore {

class TRestore_setting final : public QWidget {
    Q_OBJECT

public:
    // `finished` runs when the page closes (the program ends then).
    TRestore_setting(TRestoreSession& session, std::function<void()> finished, QWidget* parent = nullptr);

    // Fills the page: drives, captions, the log's first line.
    void FormShow();
    // The folder dialog's answer (the browse button asks for it).
    void FolderChosen(const QString& folder);
    void B_restoreClick();
    void SaveLogTo(const QString& fileName);
    void ClearLog();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ListBackupDates();
    void Log(const std::string& line);

    TRestoreSession& m_session;
    std::function<void()> m_finished;
    std::vector<std::string> m_log;
    QRadioButton* m_local;
    QRadioButton* m_ftp;
    QLabel* m_info;
    QLabel* m_labelZipfile;
    QLabel* m_labelLocation;
    QLabel* m_labelDate;
    QLabel* m_evtOpt;
    QLineEdit* m_editFolder;
    QToolButton* m_speedButton1;
    QComboBox* m_filedateList;
    QComboBox* m_drivelist;
    QComboBox* m_evtOptLs;
    QPushButton* m_restore;
    QPushButton* m_finish;
    QPlainTextEdit* m_restoreinfo;
    QMenu* m_menu;
    QAction* m_save;
    QAction* m_clear;
};

} // namespace korv::restore
