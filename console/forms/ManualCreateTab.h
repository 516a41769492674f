// The alarm screen's create tab (TabCreer): the account search, the partition list, the six
// options with the alarm code and the ending date and time, and the create command. It binds its
// widgets to the manual alarms' logic (console/ManualAlarms.h) and draws its state after each call.
#pragma once

#include "console/ManualAlarms.h"

#include <QScopedPointer>
#include <QWidget>

#include <functional>

class QAction;
class QAbstractSpinBox;
class QRadioButton;
class QTableWidget;

namespace Ui {
class TManualCreateTab;
}

namespace korv::console {

class TManualCreateTab final : public QWidget {
    Q_OBJECT

public:
    struct Hooks {
        // Create without an account found: the event page comes in front.
        std::function<void()> showAutoPage;
        // After each call (an event created, an account found).
        std::function<void()> changed;
        // The account display (ClientButton), and whether a viewer is there to show it.
        std::function<void()> accountDisplay;
        std::function<bool()> viewerInstalled;
        // The account's memo note (MemoButton).
        std::function<void()> memo;
    };

    // REQUIRES: `manual` outlives the tab.
    TManualCreateTab(ManualAlarm& manual, Hooks hooks, QWidget* parent = nullptr);
    ~TManualCreateTab() override;

    void InitLangue();
    // Draws the logic's state; the search fields are rewritten when the logic rewrote them.
    void Render();
    // Focus on the number field (TabCreerShow and the clear command).
    void FocusSearch();

    // GestionAlarme (the Create button and F1 of the manual menu).
    void Create();
    // The manual menu's search commands: next (Ctrl+PgDn), previous (Ctrl+PgUp), clear (Ctrl+Del).
    QList<QAction*> MenuActions() const;

    // For tests and screenshots.
    QAbstractSpinBox* TimeStepper(int unit) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_okButton_clicked();
    void on_predButton_clicked();
    void on_clearButton_clicked();
    void on_clientButton_clicked();
    void on_memoButton_clicked();
    void on_createButton_clicked();
    void on_partitionComboBox_activated(int index);
    void on_manuelCodeEntryLineEdit_textEdited(const QString& text);
    void on_manuelCodeEntryLineEdit_returnPressed();

private:
    void ReadFields();
    void SearchNext();
    void SearchPrevious();
    void Clear();
    void OptionKey();
    void Changed();

    const QScopedPointer<Ui::TManualCreateTab> m_ui;
    ManualAlarm& m_manual;
    Hooks m_hooks;
    std::array<QRadioButton*, kManualOptionCount> m_options{};
    std::array<QAbstractSpinBox*, 3> m_dateSteppers{};
    std::array<QAbstractSpinBox*, 2> m_timeSteppers{};
    QAction* const m_nextAction;
    QAction* const m_previousAction;
    QAction* const m_clearAction;
    uint64_t m_fieldsVersion = ~uint64_t{0};
    bool m_rendering = false;
};

// The inactive list (TabNoActive): the current deactivations; a double click or Enter on a row
// reactivates it.
class TInactiveListTab final : public QWidget {
    Q_OBJECT

public:
    TInactiveListTab(ManualAlarm& manual, std::function<void()> changed, QWidget* parent = nullptr);

    void InitLangue();
    // ClientInactifClick: the list filled again.
    void Refresh();
    void ReactivateCurrent();

    QWidget* grid() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ManualAlarm& m_manual;
    std::function<void()> m_changed;
    QTableWidget* const m_grid;
};

} // namespace korv::console
