// The group tab's decisions, without widgets: the list of the station's groups with their
// descriptions and automatic schedule periods, adding a group, changing its description and e-mail
// address, giving, changing and ending its period, and deleting it. Texts are station bytes; the
// messages for the operator come from the text table.
//
// A period starts tomorrow at the earliest and lasts two days at least; the daily job applies it.
// A period that runs when its group is given a new period, loses its period or is deleted ends at
// once (the members' schedules go back), so nothing stays half-applied.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Groups.h"
#include "store/base/DateTime.h"
#include "store/config/Config.h"
#include "store/config/Session.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv::groups {

// The grid's rows below its header.
inline constexpr int kGroupRows = 1000;
// The longest name the tab gives a new group (a group slot's capacity).
inline constexpr int kNewGroupNameCapacity = 8;

struct TGroupRow {
    std::string name;        // empty on the add row
    std::string description; // "(" Add ")" on the add row
    std::string from, till;  // the period's days as yyyy/mm/dd; empty without a period
    std::string email;       // the address as the list was filled
};

// Where the form puts the focus after a refusal.
enum class TGroupField { None, Name, Description };

// The name a typed name becomes: upper-cased with the station's accents folded.
std::string FoldGroupName(std::string_view typed);
// The rule of the tab's new names: 1 to 8 bytes, each A to Z, 0 to 9, "-" or "_".
bool IsNewGroupName(std::string_view folded);

class TGroupsModel {
public:
    TGroupsModel(const TCompanyConfig& config, const Session& session);

    // The login whose group filter the next Fill applies.
    void SetSession(const Session& session) { session_ = session; }
    // Reads the groups (the session's group filter applies) and builds the rows: one per group,
    // then the add row when there is place for it.
    void Fill();
    const std::vector<TGroupRow>& rows() const { return rows_; }
    // The add row's index; -1 when 1000 groups leave it no place.
    int addRow() const { return addRow_; }
    bool IsGroupRow(int row) const {
        return row >= 0 && row < static_cast<int>(rows_.size()) && !rows_[row].name.empty();
    }
    // The row's address as the list was filled.
    std::string Email(int row) const;

    // Adds a group. Refused (the message in the Status, the field to focus in *focus) when the name
    // exists, the description is empty or the name breaks the rule, in that order. The new group
    // takes the add row's place; the rows are read again.
    [[nodiscard]] Status AddGroup(std::string_view typedName, std::string_view description, std::string_view email,
                                  TGroupField* focus);
    // Rewrites the row's description and e-mail address (an empty address removes its file): only
    // what the operator changed since the list was filled, as the files hold it now. Refused, with
    // nothing written, when a text does not fit, when another station changed the same text
    // meanwhile, or when it deleted the group (nothing makes it again).
    [[nodiscard]] Status SaveDescription(int row, std::string_view description, std::string_view email);

    // --- The period box of the selected group ---
    // Starts editing the row's period: today is read; the two days are the period's, or today.
    void BeginPeriod(int row);
    // One arrow: `first` picks the first or last day; direction kStepUp/kStepDown; unit
    // kStepYear/kStepMonth/kStepDay.
    void StepPeriodDay(bool first, int direction, int unit);
    const std::string& fromText() const { return fromText_; }
    const std::string& tillText() const { return tillText_; }
    bool hasPeriod() const { return hasPeriod_; }
    // Writes the period when today < first day < last day; else refused with TxtInvalidIntervalDate.
    [[nodiscard]] Status SavePeriod(int row);
    // Ends a running period (members back on their normal schedules), then erases the period.
    [[nodiscard]] Status DeletePeriod(int row);

    // --- Deleting a group ---
    // The accounts whose group slots name the row's group.
    std::vector<std::string> AccountsNaming(int row) const;
    // The question for the operator when accounts still name the group; empty when none does.
    std::string DeleteQuestion(int row) const;
    // Deletes the row's group. While accounts name it: refused, unless `clearSlots` (the operator
    // said yes), when their slots are cleared first; the files go only once no slot names it. A
    // running period ends first; the period file stays, as before. The rows are read again.
    [[nodiscard]] Status DeleteGroup(int row, bool clearSlots);

private:
    Status EndRunningPeriod(const std::string& group);

    TCompanyConfig config_;
    Session session_;
    std::vector<TGroupRow> rows_;
    int addRow_ = -1;
    TDateRec today_{};
    TDateRec from_{}, till_{};
    std::string fromText_, tillText_;
    bool hasPeriod_ = false;
};

} // namespace korv::groups
