/*
 * Keeps the group list in memory as rows and turns each operator action into reads and writes of
 * the group files. Fill builds the rows, and the other methods take a row index into them, so an
 * index is good only until the next Fill. The period methods share one edit state: BeginPeriod
 * loads today and the two days, StepPeriodDay moves them, and SavePeriod and DeletePeriod rely on
 * that earlier call. Actions that add or delete a group read the whole list again, while the
 * others update just their row.
 */
#include "admin/groups/GroupsTab.h"

#include "admin/groups/CitiesTab.h"
#include "store/accounts/GroupRemoval.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/base/FieldMerge.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

namespace korv::groups {

namespace {

// Shortens by bytes without telling the operator. AddGroup uses it, whereas SaveDescription
// refuses a text that is too long.
std::string Cut(std::string_view text, int capacity) {
    return std::string(text.substr(0, static_cast<size_t>(capacity)));
}

std::string AddMarker() {
    return "(" + CurrentLangue()->TxtAdd2.str() + ")";
}

} // namespace

// Works on a copy because FoldAccents changes its argument in place.
std::string FoldGroupName(std::string_view typed) {
    std::string name(typed);
    FoldAccents(name);
    return name;
}

// Expects the folded name: a lower-case letter, a blank or an accented byte is refused. "NORD-1"
// passes, "NORD 1" does not.
bool IsNewGroupName(std::string_view folded) {
    if (folded.empty() || folded.size() > static_cast<size_t>(kNewGroupNameCapacity))
        return false;
    for (char c : folded) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

TGroupsModel::TGroupsModel(const TCompanyConfig& config, const Session& session) : config_(config), session_(session) {}

void TGroupsModel::Fill() {
    rows_.clear();
    for (const std::string& name : ListGroups(session_.groupFilter)) {
        // Groups beyond the 1000th are left out of the list.
        if (static_cast<int>(rows_.size()) == kGroupRows)
            break;
        TGroupRow row;
        row.name = name;
        row.description = ReadGroupDescription(name);
        row.email = ReadGroupEmail(name);
        TGroupPeriod period;
        if (ReadGroupPeriod(name, &period)) {
            row.from = FormatDate(period.begin, 'I');
            row.till = FormatDate(period.end, 'I');
        }
        rows_.push_back(std::move(row));
    }
    // With 999 groups the add row gets index 999; with 1000 there is none and -1 stays, which
    // AddGroup takes as a full list.
    addRow_ = -1;
    if (static_cast<int>(rows_.size()) < kGroupRows) {
        addRow_ = static_cast<int>(rows_.size());
        // The empty name is what marks the add row: IsGroupRow tests it, so the methods that
        // change or delete a group turn this row away.
        rows_.push_back({{}, AddMarker(), {}, {}, {}});
    }
}

std::string TGroupsModel::Email(int row) const {
    return IsGroupRow(row) ? rows_[row].email : std::string();
}

Status TGroupsModel::AddGroup(std::string_view typedName, std::string_view description, std::string_view email,
                              TGroupField* focus) {
    const auto texts = CurrentLangue();
    const std::string name = FoldGroupName(typedName);
    const std::string text = Cut(description, kGroupTextCapacity);
    const std::string address = Cut(email, kGroupTextCapacity);
    *focus = TGroupField::None;
    // An empty name passes this test, so a blank form is first told about its description and only
    // then about the name rule.
    if (!name.empty() && GroupExists(name)) {
        *focus = TGroupField::Name;
        return Status::Refused(texts->TxtThisGroupNameAlready.view());
    }
    if (IsEmptyText(text)) {
        *focus = TGroupField::Description;
        return Status::Refused(texts->TxtThisGroupNeedsA.view());
    }
    if (!IsNewGroupName(name)) {
        *focus = TGroupField::Name;
        return Status::Refused(texts->TxtThisGroupNameIs.view());
    }
    if (addRow_ < 0)
        return Status::Refused(texts->TxtGroupListFull);
    // Each step runs only if the one before succeeded, so the first failure is the one reported. A
    // failure after CreateGroup does not undo the group.
    Status s = CreateGroup(name);
    if (s.ok())
        s = WriteGroupDescription(name, text);
    if (s.ok())
        s = WriteGroupEmail(name, address);
    // Runs after a failure too, so that the rows show what the files really hold.
    Fill();
    return FileFailure(texts->TxtGroupNotSaved, s);
}

Status TGroupsModel::SaveDescription(int row, std::string_view description, std::string_view email) {
    if (!IsGroupRow(row))
        return Status::InvalidArgument(CurrentLangue()->TxtNoGroupSelected);
    // A copy, not a reference: Fill below empties rows_, and the refusal after it still needs the
    // name.
    const std::string name = rows_[row].name;
    struct TTexts {
        std::string description, email;
    };
    const auto t = CurrentLangue();
    auto text = [](std::string caption, std::string TTexts::*member) {
        // Caption and member are captured by value because the check is kept in the field list and
        // runs after this helper has returned.
        return MemberField<TTexts, TTexts>(caption, member, [caption, member](const TTexts& from, TTexts* to) {
            if ((from.*member).size() > static_cast<size_t>(kGroupTextCapacity))
                return TextTooLong(caption, kGroupTextCapacity, CurrentLangue()->TxtMoreThanFieldHolds);
            to->*member = from.*member;
            return Status::OK();
        });
    };
    const std::vector<TMergeField<TTexts, TTexts>> fields = {text(t->TxtDescription.str(), &TTexts::description),
                                                             text(t->TxtEMailAddress.str(), &TTexts::email)};
    // The merge compares three states: filled is what the operator was shown, edited is what was
    // typed, and stored is what the files hold now. If only the description was typed over, an
    // e-mail address saved elsewhere meanwhile stays.
    const TTexts filled{rows_[row].description, rows_[row].email};
    const TTexts edited{std::string(description), std::string(email)};
    // Checks the lengths before UpdateGroupTexts, so a text that does not fit is refused without
    // holding the files.
    if (Status s = CheckChangedFields(fields, filled, edited); !s.ok())
        return s;
    // Read again and written with both files held, so that a save at another station meanwhile is
    // merged, never lost.
    std::vector<TFieldConflict> conflicts;
    // Keeps the merge's own verdict apart from the result of the file update, since the two are
    // worded differently below.
    Status merge;
    Status s = UpdateGroupTexts(name, [&](std::string* heldDescription, std::string* heldEmail) {
        conflicts.clear();
        const TTexts stored{*heldDescription, *heldEmail};
        TTexts merged = stored;
        merge = MergeChangedFields(fields, filled, edited, stored, &merged, &conflicts);
        *heldDescription = merged.description;
        *heldEmail = merged.email;
        return merge;
    });
    if (s.IsNotFound()) {
        // The row no longer stands for a group, so the whole list is read again.
        Fill();
        return Status::Refused(t->TxtGroupWord + name + t->TxtDeletedAtAnotherStation);
    }
    // The merge's refusal is told as it stands; a file's failure after the tab's words.
    if (merge.ok())
        s = FileFailure(t->TxtGroupNotSaved, s);
    // Done after a refusal as well: the row is the filled side of the next save, which must start
    // from what the files hold now.
    rows_[row].description = ReadGroupDescription(name);
    rows_[row].email = ReadGroupEmail(name);
    if (s.ok() && !conflicts.empty())
        return ChangedMeanwhile(t->TxtChangedMeanwhile, conflicts);
    return s;
}

// Sets today_, which SavePeriod and DeletePeriod use without reading the date again. Without a
// stored period both texts stay empty, and SavePeriod refuses while either one is.
void TGroupsModel::BeginPeriod(int row) {
    ReadLocalDate(today_);
    from_ = till_ = today_;
    fromText_.clear();
    tillText_.clear();
    hasPeriod_ = false;
    TGroupPeriod period;
    if (IsGroupRow(row) && ReadGroupPeriod(rows_[row].name, &period)) {
        from_ = period.begin;
        till_ = period.end;
        fromText_ = FormatDate(from_, 'I');
        tillText_ = FormatDate(till_, 'I');
        hasPeriod_ = true;
    }
}

void TGroupsModel::StepPeriodDay(bool first, int direction, int unit) {
    // Date and text must be picked as a pair, or the box would show one day while the other moves.
    TDateRec& date = first ? from_ : till_;
    std::string& text = first ? fromText_ : tillText_;
    // A refused step leaves the text as StepDateField made it; never refused without notInPast.
    (void)StepDateField(direction, date, unit, text, false /*notInPast*/);
}

// Goes by today_, so the caller must have had the date read first: DeleteGroup does it itself, the
// period methods count on BeginPeriod.
Status TGroupsModel::EndRunningPeriod(const std::string& group) {
    // Ends it only while in force (first day <= today < last day); otherwise nothing changes.
    ApplyGroupSchedulePeriods(today_, group, config_);
    return Status::OK();
}

Status TGroupsModel::SavePeriod(int row) {
    if (!IsGroupRow(row))
        return Status::InvalidArgument(CurrentLangue()->TxtNoGroupSelected);
    // Both comparisons are strict: if today is the 10th, the earliest period accepted runs from
    // the 11th to the 12th.
    const bool valid =
        CompareDates(today_, from_) < 0 && CompareDates(from_, till_) < 0 && !fromText_.empty() && !tillText_.empty();
    if (!valid)
        return Status::Refused(CurrentLangue()->TxtInvalidIntervalDate.view());
    const std::string& name = rows_[row].name;
    // A running period must not be left switched on with nobody to switch it back.
    TGroupPeriod old;
    // The days in old are not used; the read only tells whether a period is stored. Ending comes
    // before the write below, which replaces the stored days.
    if (ReadGroupPeriod(name, &old))
        (void)EndRunningPeriod(name);
    Status s = WriteGroupPeriod(name, {from_, till_});
    if (!s.ok())
        return FileFailure(CurrentLangue()->TxtGroupNotSaved, s);
    rows_[row].from = FormatDate(from_, 'I');
    rows_[row].till = FormatDate(till_, 'I');
    hasPeriod_ = true;
    return s;
}

Status TGroupsModel::DeletePeriod(int row) {
    if (!IsGroupRow(row))
        return Status::InvalidArgument(CurrentLangue()->TxtNoGroupSelected);
    const std::string& name = rows_[row].name;
    (void)EndRunningPeriod(name);
    // Comes after the ending, which is given only the group's name and so needs the period still
    // stored.
    Status s = DeleteGroupPeriod(name);
    if (!s.ok())
        return FileFailure(CurrentLangue()->TxtGroupNotSaved, s);
    rows_[row].from.clear();
    rows_[row].till.clear();
    // Empty texts make SavePeriod refuse the days left in from_ and till_.
    fromText_.clear();
    tillText_.clear();
    hasPeriod_ = false;
    return s;
}

std::vector<std::string> TGroupsModel::AccountsNaming(int row) const {
    return IsGroupRow(row) ? AccountsNamingGroup(rows_[row].name) : std::vector<std::string>();
}

std::string TGroupsModel::DeleteQuestion(int row) const {
    const std::vector<std::string> accounts = AccountsNaming(row);
    if (accounts.empty())
        return {};
    const auto t = CurrentLangue();
    // With three accounts the text starts with 3, names the first account and adds ", ..." for the
    // rest; with one account the dots are left out.
    return std::to_string(accounts.size()) + t->TxtAccountsBelongToGroup + rows_[row].name + " (" + accounts.front() +
           (accounts.size() > 1 ? ", ..." : "") + "). " + t->TxtTakeGroupOutAndDelete;
}

Status TGroupsModel::DeleteGroup(int row, bool clearSlots) {
    if (!IsGroupRow(row))
        return Status::OK();
    const std::string name = rows_[row].name;
    // If the accounts could not all be read, one of them might still name the group, so nothing is
    // deleted.
    bool readable = true;
    const std::vector<std::string> accounts = AccountsNamingGroup(name, &readable);
    if (!readable)
        return Status::IOError(CurrentLangue()->TxtGroupKeptUnread + name);
    // The refusal carries the question itself; after a yes the caller calls again with clearSlots
    // set.
    if (!accounts.empty() && !clearSlots)
        return Status::Refused(DeleteQuestion(row));
    // Before the member list goes: ending the period walks its members.
    ReadLocalDate(today_);
    (void)EndRunningPeriod(name);
    if (!accounts.empty()) {
        // Slots go before the group: if clearing fails, the group's files stay and no account is
        // left naming a deleted group.
        if (Status s = ClearGroupFromAccounts(name, session_); !s.ok()) {
            Fill();
            return FileFailure(CurrentLangue()->TxtGroupNotDeleted, s);
        }
    }
    // The korv:: prefix is needed, because the plain name would find this member function instead.
    Status s = korv::DeleteGroup(name);
    Fill();
    return FileFailure(CurrentLangue()->TxtGroupNotDeleted, s);
}

} // namespace korv::groups
