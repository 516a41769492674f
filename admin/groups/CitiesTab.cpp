/*
 * Lists cities and installers as rows, and reads and saves the record behind a row. A row's index
 * is its record number, and the last row, a marker, stands for adding a record. Saving the marker
 * row appends; saving another row goes through MergeUnderHold, which reads the record again while
 * the file is held and puts in only the fields changed since it was shown, so stations editing
 * different fields of one record keep each other's work. Once the row is accepted, Save refills
 * the list whether or not the write succeeded, so row numbers must be taken afresh afterwards.
 */
#include "admin/groups/CitiesTab.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/accounts/Groups.h"
#include "store/base/FieldMerge.h"
#include "store/base/FileAccess.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

namespace korv::groups {

namespace {

// A text field of a record, compared and put as it stands.
template <class Record, int N>
TMergeField<Record, Record> TextField(std::string caption, ShortString<N> Record::*field) {
    // The lambda holds its own copies of the caption and the member pointer, so the field outlives
    // this call. The text for an overlong value is looked up when the field is put, not when the
    // list is built.
    return MemberField<Record, Record>(caption, field, [caption, field](const Record& from, Record* to) {
        return PutText(caption, (from.*field).view(), &(to->*field), CurrentLangue()->TxtMoreThanFieldHolds);
    });
}

// The fields a save of an existing city can change. One left out here would keep its stored value
// whatever was edited, since the merge starts from the stored record. The numbers 1 to 3 tell
// apart phones that share a caption.
std::vector<TMergeField<TCityRecord, TCityRecord>> CityFields() {
    const auto t = CurrentLangue();
    const std::string police = t->TxtPolice2.str(), fire = t->TxtFireDept2.str(), ambulance = t->TxtEmergency2.str();
    using R = TCityRecord;
    return {TextField(t->TxtCityStateProvince2.str(), &R::CityName),
            TextField(police + " 1", &R::PolicePhone1),
            TextField(police + " 2", &R::PolicePhone2),
            TextField(police + " 3", &R::PolicePhone3),
            TextField(fire + " 1", &R::FirePhone1),
            TextField(fire + " 2", &R::FirePhone2),
            TextField(fire + " 3", &R::FirePhone3),
            TextField(ambulance + " 1", &R::AmbulancePhone1),
            TextField(ambulance + " 2", &R::AmbulancePhone2),
            TextField(ambulance + " 3", &R::AmbulancePhone3)};
}

// InstallerNumber is not among the merged fields: it is the record's position, and Save sets it
// from the row before writing.
std::vector<TMergeField<TInstallerRecord, TInstallerRecord>> InstallerFields() {
    const auto t = CurrentLangue();
    using R = TInstallerRecord;
    return {TextField(t->TxtName6.str(), &R::InstallerName),
            TextField(t->TxtPhoneNumber4.str() + " 1", &R::InstallerPhone1),
            TextField(t->TxtPhoneNumber4.str() + " 2", &R::InstallerPhone2),
            TextField(t->TxtPager2.str(), &R::InstallerPager), TextField(t->TxtGroup.str(), &R::InstallerGroup)};
}

// Reads record `read` again while `file` is held for update, puts the changed fields into it and
// writes it with `write`; a file's failure is told after `notSaved`.
template <class Record>
Status MergeUnderHold(std::string_view file, int recordSize, const std::vector<TMergeField<Record, Record>>& fields,
                      const Record& shown, const Record& edited, const std::function<Record()>& read,
                      const std::function<Status(const Record&)>& write, std::string_view notSaved) {
    // Done before the file is opened, so an edit refused here never holds up other stations. The
    // stored record is not read yet, so the shown one takes its place.
    if (Status s = CheckChangedFields(fields, shown, edited, shown); !s.ok())
        return s;
    TFileBatch batch;
    TRecordFile held;
    if (const int r = OpenRecordFileWrite(held, file, recordSize); r != 0)
        return FileFailure(notSaved, platform::FileStatus(r, platform::DataPath(file), "update open"));
    // Must come after the open: a change another station wrote between an earlier read and the
    // hold would be overwritten.
    const Record stored = read();
    // Starting from the stored record keeps what others changed. If the page changed only a phone
    // while another station renamed the city, the new phone is written together with the new name.
    Record record = stored;
    std::vector<TFieldConflict> conflicts;
    Status s = MergeChangedFields(fields, shown, edited, stored, &record, &conflicts);
    if (s.ok())
        s = FileFailure(notSaved, write(record));
    (void)CloseRecordFile(held);
    // Conflicts do not stop the write: the record is already stored when they are reported. A
    // caller that gets this status must therefore not take it to mean that nothing was saved.
    if (s.ok() && !conflicts.empty())
        return ChangedMeanwhile(CurrentLangue()->TxtChangedMeanwhile, conflicts);
    return s;
}

} // namespace

std::string AddRowMarker() {
    return "(" + CurrentLangue()->TxtAdd2.str() + ")";
}

// The words are put directly before the message with nothing between, so they must bring their own
// separator. A status that is ok passes through unchanged.
Status FileFailure(std::string_view words, const Status& failure) {
    return failure.ok() ? failure : failure.WithMessage(std::string(words) + failure.message());
}

void TCitiesModel::Fill() {
    rows_.clear();
    // With a last number of 4, records 0 to 4 are read and the marker becomes row 5; a last number
    // of -1 would leave the marker alone.
    const int32_t count = GetLastCityNumber() + 1;
    for (int32_t r = 0; r < count; ++r) {
        TCityRecord city;
        (void)ReadCity(city, r);
        // A row is added even if the read failed, because skipping one would shift the later rows
        // away from their record numbers.
        rows_.push_back(city.CityName.str());
    }
    rows_.push_back(AddRowMarker());
}

// The marker row and any row out of range give a cleared record, which is also the blank form for
// a new city.
TCityRecord TCitiesModel::Select(int row) const {
    TCityRecord city;
    if (row >= 0 && row < addRow())
        (void)ReadCity(city, row);
    else
        ClearCity(city);
    return city;
}

// `shown` is the record as it was before editing; the merge compares against it to find what the
// operator changed. `savedRow` is written only on success, and for a new city it is the number
// that WriteCity gave.
Status TCitiesModel::Save(int row, const TCityRecord& shown, const TCityRecord& city, int* savedRow) {
    if (row < 0 || row > addRow())
        return Status::InvalidArgument(CurrentLangue()->TxtNoCitySelected);
    int32_t at = row;
    Status s;
    const std::string notSaved = CurrentLangue()->TxtCityNotSaved;
    // Compared before Fill runs, since an append moves the marker row: with five cities, row 5
    // adds, and afterwards row 5 is the new city.
    if (row == addRow())
        s = FileFailure(notSaved, WriteCity(city, -1, &at));
    else
        s = MergeUnderHold<TCityRecord>(
            kCityFile, kCityRecordSize, CityFields(), shown, city,
            [row] {
                TCityRecord stored;
                (void)ReadCity(stored, row);
                return stored;
            },
            [row](const TCityRecord& merged) { return WriteCity(merged, row); }, notSaved);
    Fill();
    if (s.ok() && savedRow)
        *savedRow = at;
    return s;
}

void TInstallersModel::Fill() {
    rows_.clear();
    // There is no count to go by, so numbers are tried from 0 until one is not found. The counter
    // is an int because an int16_t could never pass INT16_MAX and end the loop.
    for (int r = 0; r <= INT16_MAX; ++r) {
        TInstallerRecord installer;
        // The number in the record tells ReadInstaller which one to read, and the same field comes
        // back as kInstallerNotFound when there is none.
        installer.InstallerNumber = static_cast<int16_t>(r);
        ReadInstaller(installer);
        if (installer.InstallerNumber == kInstallerNotFound)
            break;
        rows_.push_back(installer.InstallerName.str());
    }
    rows_.push_back(AddRowMarker());
    groups_ = ListGroups(session_.groupFilter);
}

// `groupIndex` must not be null. It is -1 for the marker row, for a row out of range, and when the
// installer's group is not in the list Fill loaded, which the session's filter may have narrowed.
TInstallerRecord TInstallersModel::Select(int row, int* groupIndex) const {
    TInstallerRecord installer;
    ClearInstaller(installer);
    *groupIndex = -1;
    if (row < 0 || row >= addRow())
        return installer;
    installer.InstallerNumber = static_cast<int16_t>(row);
    ReadInstaller(installer);
    for (size_t i = 0; i < groups_.size(); ++i) {
        // A result of 2 is what counts as a match; the first matching group is taken.
        if (CompareLengthFirst(groups_[i], installer.InstallerGroup.view()) == 2) {
            *groupIndex = static_cast<int>(i);
            break;
        }
    }
    return installer;
}

// Works as the city save does, with a warning besides. `savedRow` and `warning` are left untouched
// when the save fails.
Status TInstallersModel::Save(int row, const TInstallerRecord& shown, const TInstallerRecord& installer, int* savedRow,
                              std::string* warning) {
    if (row < 0 || row > addRow())
        return Status::InvalidArgument(CurrentLangue()->TxtNoInstallerSelected);
    Status s;
    int saved = row;
    const std::string notSaved = CurrentLangue()->TxtInstallerNotSaved;
    if (row == addRow()) {
        int16_t number = -1;
        s = FileFailure(notSaved, AppendInstaller(installer, &number));
        saved = number;
    } else {
        s = MergeUnderHold<TInstallerRecord>(
            kInstallerFile, kInstallerRecordSize, InstallerFields(), shown, installer,
            [row] {
                TInstallerRecord stored;
                stored.InstallerNumber = static_cast<int16_t>(row);
                ReadInstaller(stored);
                return stored;
            },
            [row](const TInstallerRecord& merged) {
                TInstallerRecord record = merged;
                // The row decides where the record is written, whatever number the merged copy
                // carries.
                record.InstallerNumber = static_cast<int16_t>(row);
                return WriteInstaller(record, false /*erase*/);
            },
            notSaved);
    }
    Fill();
    if (s.ok() && savedRow)
        *savedRow = saved;
    // A missing group does not fail the save; the record is already stored and the caller only
    // gets a text to show. An empty warning means the installer has a group.
    if (s.ok() && warning) {
        warning->clear();
        if (IsEmptyText(installer.InstallerGroup.view()))
            *warning = CurrentLangue()->TxtInstallerWord + installer.InstallerName.str() +
                       CurrentLangue()->TxtInstallerHasNoGroup;
    }
    return s;
}

} // namespace korv::groups
