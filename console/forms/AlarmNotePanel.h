// The account note panel (GaBlocNotePanel) of the alarm screen's manual page: the note's memo of
// ten lines of 70 characters, its author and ending date, the date's steppers, and its menu (Save
// F1, Delete F2, Print F3, Exit Esc), which the alarm screen holds while the panel is open. The
// note's rules are console/NotePage.h.
#pragma once

#include "console/NotePage.h"

#include <QGroupBox>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace korv {
struct TClientRecord;
} // namespace korv

namespace korv::console {

class AlarmStepper;

class AlarmNotePanel final : public QGroupBox {
    Q_OBJECT

public:
    struct Context {
        // The alarm screen's current account, the login, the configuration and the report's cancel flag.
        std::function<const TClientRecord&()> client;
        const Session* login = nullptr;
        std::function<std::shared_ptr<const TCompanyConfig>()> config;
        const std::atomic<bool>* cancelled = nullptr;
        // Runs the save's write off the window's thread (the alarm screen's page job); none: at once.
        std::function<bool(std::string what, std::function<std::function<void()>()> write)> runWrite;
    };
    // REQUIRES: what `context` names outlives the panel.
    AlarmNotePanel(Context context, QWidget* parent);
    ~AlarmNotePanel() override;

    // F10 on the manual page: loads the account's note and opens the panel in front, the memo focused.
    // Without an account on the screen only a beep.
    void Open();
    // Esc: the panel hides.
    void Close();
    // The printed note's report is handed to `show` with its path (none: it is only written).
    void SetReportShower(std::function<void(const std::string& path)> show) { m_showReport = std::move(show); }
    void InitLangue();

    QMenu* menu() const { return m_menu; }
    const NotePage& page() const { return m_page; }
    QPlainTextEdit* memo() const { return m_memo; }
    QLineEdit* dateEdit() const { return m_date; }
    QLabel* infoLabel() const { return m_info; }
    // The report path of the last print.
    const std::string& lastReport() const { return m_lastReport; }

signals:
    // Opened or closed: the alarm screen takes the right menu.
    void visibilityChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Save();
    void Delete();
    void Print();
    void Draw();
    void StepDate(int unit, bool up);
    std::string Account() const;

    Context m_context;
    NotePage m_page;
    std::function<void(const std::string& path)> m_showReport;
    std::string m_lastReport;
    QLabel* const m_info;
    QPlainTextEdit* const m_memo;
    QLabel* const m_dateLabel;
    QLineEdit* const m_date;
    AlarmStepper* const m_year;
    AlarmStepper* const m_month;
    AlarmStepper* const m_day;
    QMenu* const m_menu;
    QAction* const m_saveAction;
    QAction* const m_deleteAction;
    QAction* const m_printAction;
    QAction* const m_exitAction;
};

} // namespace korv::console
