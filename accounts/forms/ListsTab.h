// The Lists tab of the accounts module's management panel: the choices of an account list, OK (F2)
// that writes it, and a wait panel with Cancel while it is written. The choices are
// TAccountListModel's (accounts/AccountListTab.h); the report is written off the window's thread by
// the tab's page work (its panel shows the accounts walked of the list's), and once done goes to the
// hooks (the accounts module's report viewer and e-mail composer). A cancelled run shows nothing and
// leaves the report file as it was.
#pragma once

#include "accounts/AccountListTab.h"
#include "store/config/Config.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace korv::console {
class TPageWork;
}

namespace korv::ui {
class TAfterAlarmScreen;
}

namespace korv::accounts {

struct TAccountListHooks {
    // The report written: shown in the viewer with the font size; `address` goes to the composer;
    // `documentsAccount` (empty for a range) is the account whose documents the composer offers.
    std::function<void(const std::string& path, int fontSize, const std::string& address,
                       const std::string& documentsAccount)>
        showReport;
    // A written report waits while the alarm screen is shown.
    std::function<bool()> alarmScreenVisible;
};

class TListsTab final : public QWidget {
    Q_OBJECT

public:
    using ConfigSource = std::function<std::shared_ptr<const TCompanyConfig>()>;

    // REQUIRES: `session` outlives the tab.
    TListsTab(const Session& session, ConfigSource config, QWidget* parent = nullptr);
    ~TListsTab() override;

    void SetHooks(TAccountListHooks hooks) { m_hooks = std::move(hooks); }
    // Captions from the text table.
    void InitLangue();
    // The tab comes to the front (ClientListeButtonClick); `moduleReady` false resets every choice.
    void Prepare(bool moduleReady);
    // The open dossier's account alone (F10 in a dossier).
    void PrepareForAccount(const std::string& account);

    TAccountListModel& model() { return m_model; }
    bool waiting() const;
    // The run of a list, off the window's thread.
    console::TPageWork* work() const { return m_work; }
    // The report the last run wrote (empty when none was shown).
    const std::string& lastReport() const { return m_lastReport; }

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLineEdit* fromEdit() const { return m_from; }
    QLineEdit* toEdit() const { return m_to; }
    QComboBox* groupBox(int i) const { return m_groups[static_cast<size_t>(i)]; }
    QComboBox* excludeBox() const { return m_exclude; }
    QRadioButton* kindButton(TListKind kind) const { return m_kinds[static_cast<size_t>(kind)]; }
    QCheckBox* sectionBox(int i) const { return m_sections[static_cast<size_t>(i)]; }
    QCheckBox* partitionBox(int k) const { return m_partitions[static_cast<size_t>(k)]; }

private:
    void Build();
    void FillGroups();
    void ShowModel();
    bool Busy() const;
    void RunList();
    void ListWritten(const Status& run, const std::string& path, bool cancelled, const TAccountListHandOff& handOff);
    void HandOver(const std::string& path, const TAccountListHandOff& handOff);
    void AskCancel();

    const Session& m_session;
    ConfigSource m_config;
    TAccountListModel m_model;
    TAccountListHooks m_hooks;
    console::TPageWork* m_work = nullptr;
    // The report written waits here while the alarm screen is shown.
    ui::TAfterAlarmScreen* m_afterAlarm = nullptr;
    // Cancel answered Yes: the run's report is not shown, even when it was done already.
    bool m_cancelled = false;
    std::string m_lastReport;

    QStackedWidget* m_stack = nullptr;
    QLabel* m_clientLabel = nullptr;
    QLabel* m_fromLabel = nullptr;
    QLabel* m_toLabel = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    std::array<QLabel*, 5> m_groupLabels{};
    std::array<QComboBox*, 5> m_groups{};
    QLabel* m_emailLabel = nullptr;
    QLabel* m_excludeLabel = nullptr;
    QComboBox* m_exclude = nullptr;
    QLabel* m_partitionLabel = nullptr;
    std::array<QCheckBox*, kPartitionCount> m_partitions{};
    std::array<QRadioButton*, 5> m_kinds{};
    std::array<QCheckBox*, 6> m_sections{};
    QPushButton* m_ok = nullptr;
    QLabel* m_waitLabel = nullptr;
    QLabel* m_searchingLabel = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace korv::accounts
