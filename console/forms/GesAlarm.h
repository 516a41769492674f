// The alarm screen (GestionAlarme): the manual page and the event page over the main window's work
// area, registered as the main window's alarm screen. It binds its widgets to the alarm session
// (console/AlarmSession.h), which holds every decision: after each call it draws the session's state.
// Its timers: the poll (while the event page is in front), the priority sound's replay (while an
// event waits for its acknowledgement) and the account box's blink.
#pragma once

#include "console/AlarmSession.h"
#include "console/modules/AccountViewer.h"
#include "console/modules/forms/ModulePage.h"

#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;

namespace Ui {
class TGestionAlarme;
}

namespace korv::reports {
class ReportCover;
class TKvEditor;
} // namespace korv::reports

namespace korv::console {

class AlarmDelayPanel;
class AlarmManualLists;
class AlarmNotePanel;
class AlarmSounds;
class DesktopLinkOpener;
class TAlarmAckBox;
class TBoxKeyWaitBox;
class TInactiveListTab;
class TManualCreateTab;
class TPageWork;

class TGestionAlarme final : public QWidget, public ModulePage {
    Q_OBJECT

public:
    struct Options {
        // The main window's priority chart (an event left the stack) and its sound switch.
        std::function<void()> priorityChart;
        std::function<bool()> soundEnabled;
        // Plays / stops a wave file and says whether it still plays; none: QtMultimedia.
        std::function<void(const QString&)> playSound;
        std::function<void()> stopSound;
        std::function<bool()> soundPlaying;
        // The report viewer the screen's printed note opens in (the current one, else the accounts
        // module's); none: the note's report is only written.
        std::function<reports::TKvEditor*()> reportViewer;
    };

    // REQUIRES: `host`, `login`, `printing` and what `config` answers outlive the screen.
    TGestionAlarme(ModuleHost& host, const Session& login,
                   std::function<std::shared_ptr<const TCompanyConfig>()> config, const TPrinting& printing,
                   Options options, QWidget* parent = nullptr);
    ~TGestionAlarme() override;

    AlarmSession& session() { return m_session; }
    // The accounts module's read-only viewer (SAccountView) and the page that shows it: its widget
    // over this screen's place, its menu held while it shows, the screen's menu back when it
    // closes; none (null) leaves the viewer's commands disabled. The link opener (the desktop's by
    // default). REQUIRES: they outlive the screen.
    void SetAccountView(AccountViewer* view, ModulePage* page);
    void SetLinkOpener(LinkOpener* opener);
    // The program ends: an event on screen goes back to the stack.
    void Shutdown();

    // ModulePage.
    QWidget* FrontWidget() override { return this; }
    QMenu* PopupMenu() override { return m_heldMenu; }
    QColor Colour() const override;
    void Opened() override;
    void SetOpeningTag(int tag) override { m_openingTag = tag; }

    // For tests and screenshots.
    TAlarmAckBox* acknowledgementBox() const { return m_ackBox; }
    // The screen's writes off the window's thread, and the panel that says what they wait for.
    TPageWork* work() const { return m_work; }
    TBoxKeyWaitBox* boxKeyWaitBox() const { return m_boxWaitBox; }
    QTimer* boxKeyRetryTimer() const { return m_boxKeyTimer; }
    QMenu* autoMenu() const { return m_popAuto; }
    QMenu* manualMenu() const { return m_popManuel; }
    bool accountViewShown() const;
    QTimer* pollTimer() const { return m_autoTimer; }
    AlarmNotePanel* notePanel() const { return m_notePanel; }
    // A report viewer covers the screen (the printed note).
    bool reportShown() const;
    AlarmDelayPanel* delayPanel() const { return m_delayPanel; }
    AlarmManualLists* manualLists() const { return m_lists; }
    QAction* delayFollowUpAction() const { return m_delayFollowUpAction; }
    QAction* manualMemoAction() const { return m_manualMemoAction; }
    TManualCreateTab* createTab() const { return m_createTab; }
    TInactiveListTab* inactiveTab() const { return m_inactiveTab; }
    ManualAlarm& manualAlarm() { return *m_manual; }
    static QColor BackgroundColour();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A change of language (the language dialog) re-captions at once.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void on_pageAlarmeTabWidget_currentChanged(int index);
    void on_procedureTableWidget_cellDoubleClicked(int row, int column);
    void on_procedureTableWidget_currentCellChanged(int row, int column, int previousRow, int previousColumn);
    void on_rowPassWordLineEdit_textEdited(const QString& text);
    void on_rowPassWordLineEdit_returnPressed();
    void on_rowPassWordOkButton_clicked();
    void on_rowCommentLineEdit_textEdited(const QString& text);
    void on_rowCommentLineEdit_returnPressed();
    void on_rowCommentOkButton_clicked();
    void on_commentPlainTextEdit_textChanged();
    void on_passWordOkButton_clicked();
    void on_passWordLineEdit_returnPressed();
    void on_clientListWidget_itemClicked();
    void on_installerListWidget_itemClicked();
    void on_noteListWidget_itemClicked();

private:
    QAction* MakeAction(const char* name, const QKeySequence& key, void (TGestionAlarme::*slot)());
    void BuildMenus();
    void InitLangue();
    // Draws the session's state; the boxes are filled again when another event is shown.
    void Render();
    void FillEvent();
    void RenderStrip();
    // The wait for the boxes' key: its box and retry timer while the session waits.
    void RenderBoxKeyWait();
    void RenderRowPanel();
    void RenderCommands();
    void ApplyFocus();
    // The focus in the manual tab shown: the create tab's number field, else the tab's list.
    void FocusManualTab();
    // Ctrl+Tab: between the manual page's tabs and the screen's pages.
    void CtrlTabCommand();
    void KeepFocus();
    void HoldMenu(QMenu* menu);
    void Acknowledge();
    void AcknowledgementClosed();
    // Runs a write of the screen (the session's, a manual alarm's) as the screen's page job.
    bool RunWrite(std::string what, std::function<std::function<void()>()> write);
    // A write of the screen ended: its outcome is drawn, the focus back where the screen puts it.
    void WriteEnded();
    void SoundTick();
    void BlinkTick();
    void PlaySound(const QString& path);
    void StopSound();
    // The viewer shows an account: in this screen's place, in front of it, its menu held.
    void AccountViewShown();
    void AccountViewClosed();
    void ShowReport(const std::string& path);
    void ReportCoverChanged();

    // Menu commands.
    void SaveCommand();
    void PendingCommand();
    void PicturesCommand();
    void AccountDisplayCommand();
    void CommentsCommand();
    void ProcedureCommand();
    void SchedulesCommand();
    void EventsCommand();
    void MemoCommand();
    void WorkOrderCommand();
    void WorkOrderPendingCommand();
    void AutoExitCommand();
    void ManualExitCommand();
    void DelayFollowUpCommand();
    void ManualMemoCommand();
    // The side pages of the manual and event pages (note panel, delay panel, lists).
    void BuildSidePages(const Session& login, const TPrinting& printing);
    QMenu* ManualPageMenu() const;

    const QScopedPointer<Ui::TGestionAlarme> m_ui;
    ModuleHost& m_host;
    Options m_options;
    AlarmSession m_session;
    std::unique_ptr<DesktopLinkOpener> m_desktopLinks;
    AccountViewer* m_accountView = nullptr;
    ModulePage* m_accountViewPage = nullptr;
    QPointer<QWidget> m_accountViewWidget;
    TPageWork* m_work = nullptr;
    TAlarmAckBox* const m_ackBox;
    TBoxKeyWaitBox* const m_boxWaitBox;
    QTimer* const m_boxKeyTimer;
    AlarmSounds* const m_sounds;
    QTimer* const m_autoTimer;
    QTimer* const m_soundTimer;
    QTimer* const m_blinkTimer;
    QMenu* const m_popAuto;
    QMenu* const m_popManuel;
    QMenu* m_heldMenu;
    AlarmNotePanel* m_notePanel = nullptr;
    reports::ReportCover* m_reportCover = nullptr;
    AlarmDelayPanel* m_delayPanel = nullptr;
    AlarmManualLists* m_lists = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_pendingAction = nullptr;
    QAction* m_picturesAction = nullptr;
    QAction* m_accountDisplayAction = nullptr;
    QAction* m_commentsAction = nullptr;
    QAction* m_delayFollowUpAction = nullptr;
    QAction* m_procedureAction = nullptr;
    QAction* m_schedulesAction = nullptr;
    QAction* m_eventsAction = nullptr;
    QAction* m_memoAction = nullptr;
    QAction* m_workOrderAction = nullptr;
    QAction* m_workOrderPendingAction = nullptr;
    QAction* m_autoExitAction = nullptr;
    QAction* m_createAction = nullptr;
    QAction* m_manualAccountAction = nullptr;
    QAction* m_manualMemoAction = nullptr;
    QAction* m_manualExitAction = nullptr;
    uint64_t m_generation = ~uint64_t{0};
    int m_openingTag = 0;
    int m_commentPadding = 0;
    bool m_manualPageShown = false; // the manual page was shown at the last drawing
    QAction* m_ctrlTabAction = nullptr;
    uint64_t m_commentVersion = ~uint64_t{0};
    uint64_t m_focusSerial = 0;
    bool m_blinkRed = false;
    bool m_rendering = false;
    // The create tab and the inactive list, and the notices of the events created there.
    void BuildManualTabs(const Session& login, std::function<std::shared_ptr<const TCompanyConfig>()> config,
                         const TPrinting& printing);
    void ManualPagePrepared();
    void ManualAccountDisplay();
    const TClientRecord& NoteClient() const;
    void ManualTabShown();
    std::unique_ptr<AlarmNotices> m_notices;
    std::unique_ptr<ManualAlarm> m_manual;
    TManualCreateTab* m_createTab = nullptr;
    TInactiveListTab* m_inactiveTab = nullptr;
};

} // namespace korv::console
