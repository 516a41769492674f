// The group, city and installer tabs of the configuration page, each a widget of its own over its
// model (admin/groups). The page builds them once and calls ShowTab() whenever the tab comes to the
// front: the tab reads its list again from the data folder and sets its captions from the station's
// texts. Messages go to the program's prompter; the group list report goes to `showReport`.
#pragma once

#include "admin/groups/CitiesTab.h"
#include "admin/groups/GroupsTab.h"
#include "store/config/Config.h"
#include "store/config/Session.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace korv::console {
class TPageWork;
}

namespace korv::admin {

// Shows a report file (its full path) in the current report viewer.
using ReportShower = std::function<void(const std::string& path)>;

class TGroupsTab final : public QWidget {
    Q_OBJECT
public:
    // `session` is the program's, as the login changes it. REQUIRES: it outlives the tab.
    TGroupsTab(const TCompanyConfig& config, const Session* session, ReportShower showReport,
               QWidget* parent = nullptr);
    void ShowTab();
    // Where the saves run off the window's thread (the page's); without it they run on the spot.
    void SetWork(console::TPageWork* work) { work_ = work; }
    // The captions in the station's language of the moment.
    void Captions();

    // The controls, for the page's keyboard order and for tests.
    QTabWidget* sheets() const { return sheets_; }
    QTableWidget* list() const { return list_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* printButton() const { return print_; }
    QGroupBox* addBox() const { return addBox_; }
    QGroupBox* descriptionBox() const { return descriptionBox_; }
    QGroupBox* periodBox() const { return periodBox_; }
    QLineEdit* newName() const { return newName_; }
    QLineEdit* newDescription() const { return newDescription_; }
    QLineEdit* newEmail() const { return newEmail_; }
    QPushButton* addButton() const { return addOk_; }
    QLineEdit* description() const { return description_; }
    QLineEdit* email() const { return email_; }
    QPushButton* descriptionSave() const { return descriptionSave_; }
    QLineEdit* from() const { return from_; }
    QLineEdit* till() const { return till_; }
    // Arrows: [first or last day][year, month, day][up, down].
    QPushButton* arrow(int last, int unit, int down) const { return arrows_[last][unit][down]; }
    QPushButton* periodSave() const { return periodSave_; }
    QPushButton* periodDelete() const { return periodDelete_; }

private:
    void FillList();
    void ShowRows();
    void RowClicked();
    // The modify sheet's caption: Add for the add row, else Modify.
    void SheetCaption();
    void ShowModifySheet();
    void AddGroup();
    void SaveDescription();
    void Step(int last, int unit, int down);
    void SavePeriod();
    void DeletePeriod();
    void DeleteGroup();
    void PrintList();
    int Row() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    console::TPageWork* work_ = nullptr;
    groups::TGroupsModel model_;
    const Session* session_;
    TCompanyConfig config_;
    ReportShower showReport_;
    QTabWidget* sheets_;
    QWidget* listSheet_;
    QWidget* modifySheet_;
    QLabel* periodLabel_;
    QTableWidget* list_;
    QPushButton* delete_;
    QPushButton* print_;
    QGroupBox* addBox_;
    QLabel* newNameLabel_;
    QLabel* newDescriptionLabel_;
    QLabel* newEmailLabel_;
    QLineEdit* newName_;
    QLineEdit* newDescription_;
    QLineEdit* newEmail_;
    QPushButton* addOk_;
    QGroupBox* descriptionBox_;
    QLabel* descriptionLabel_;
    QLabel* emailLabel_;
    QLineEdit* description_;
    QLineEdit* email_;
    QPushButton* descriptionSave_;
    QGroupBox* periodBox_;
    QLabel* dateLabel_;
    QLabel* fromLabel_;
    QLabel* tillLabel_;
    QLineEdit* from_;
    QLineEdit* till_;
    std::array<std::array<std::array<QPushButton*, 2>, 3>, 2> arrows_{};
    QPushButton* periodSave_;
    QPushButton* periodDelete_;
};

class TCitiesTab final : public QWidget {
    Q_OBJECT
public:
    explicit TCitiesTab(QWidget* parent = nullptr);
    void ShowTab();
    // Where the saves run off the window's thread (the page's); without it they run on the spot.
    void SetWork(console::TPageWork* work) { work_ = work; }
    // The captions in the station's language of the moment.
    void Captions();

    QTableWidget* list() const { return list_; }
    // Name, then police 1-3, fire 1-3, ambulance 1-3.
    QLineEdit* field(int i) const { return fields_[static_cast<size_t>(i)]; }
    QPushButton* saveButton() const { return save_; }

private:
    void FillList(int select);
    void ShowRow();
    void Save();
    bool eventFilter(QObject* watched, QEvent* event) override;

    console::TPageWork* work_ = nullptr;
    groups::TCitiesModel model_;
    QTableWidget* list_;
    std::array<QLineEdit*, 10> fields_{};
    std::array<QLabel*, 4> labels_{};
    QPushButton* save_;
    // The record as shown: a save writes only what the operator changed since.
    TCityRecord shown_;
};

class TInstallersTab final : public QWidget {
    Q_OBJECT
public:
    // `session` as for the group tab.
    explicit TInstallersTab(const Session* session, QWidget* parent = nullptr);
    void ShowTab();
    // Where the saves run off the window's thread (the page's); without it they run on the spot.
    void SetWork(console::TPageWork* work) { work_ = work; }
    // The captions in the station's language of the moment.
    void Captions();

    QTableWidget* list() const { return list_; }
    // Name, telephone 1, telephone 2, pager.
    QLineEdit* field(int i) const { return fields_[static_cast<size_t>(i)]; }
    QComboBox* group() const { return group_; }
    QPushButton* saveButton() const { return save_; }

private:
    void FillList(int select);
    void ShowRow();
    void Save();
    bool eventFilter(QObject* watched, QEvent* event) override;

    console::TPageWork* work_ = nullptr;
    groups::TInstallersModel model_;
    TInstallerRecord shown_;
    const Session* session_;
    QTableWidget* list_;
    std::array<QLineEdit*, 4> fields_{};
    std::array<QLabel*, 4> labels_{};
    QComboBox* group_;
    QPushButton* save_;
};

} // namespace korv::admin
