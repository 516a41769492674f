#include "admin/groups/CitiesTab.h"

#include "store/accounts/Groups.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

namespace korv::groups {

std::string AddRowMarker() {
    return "(" + CurrentLangue()->TxtAdd2.str() + ")";
}

void TCitiesModel::Fill() {
    rows_.clear();
    const int32_t count = GetLastCityNumber() + 1;
    for (int32_t r = 0; r < count; ++r) {
        TCityRecord city;
        (void)ReadCity(city, r);
        rows_.push_back(city.CityName.str());
    }
    rows_.push_back(AddRowMarker());
}

TCityRecord TCitiesModel::Select(int row) const {
    TCityRecord city;
    if (row >= 0 && row < addRow())
        (void)ReadCity(city, row);
    else
        ClearCity(city);
    return city;
}

Status TCitiesModel::Save(int row, const TCityRecord& city, int* savedRow) {
    if (row < 0 || row > addRow())
        return Status::InvalidArgument("no city is selected");
    int32_t at = -1;
    Status s = WriteCity(city, row == addRow() ? -1 : row, &at);
    Fill();
    if (s.ok() && savedRow)
        *savedRow = at;
    return s;
}

void TInstallersModel::Fill() {
    rows_.clear();
    for (int r = 0; r <= INT16_MAX; ++r) {
        TInstallerRecord installer;
        installer.InstallerNumber = static_cast<int16_t>(r);
        ReadInstaller(installer);
        if (installer.InstallerNumber == kInstallerNotFound)
            break;
        rows_.push_back(installer.InstallerName.str());
    }
    rows_.push_back(AddRowMarker());
    groups_ = ListGroups(session_.groupFilter);
}

TInstallerRecord TInstallersModel::Select(int row, int* groupIndex) const {
    TInstallerRecord installer;
    ClearInstaller(installer);
    *groupIndex = -1;
    if (row < 0 || row >= addRow())
        return installer;
    installer.InstallerNumber = static_cast<int16_t>(row);
    ReadInstaller(installer);
    for (size_t i = 0; i < groups_.size(); ++i) {
        if (CompareLengthFirst(groups_[i], installer.InstallerGroup.view()) == 2) {
            *groupIndex = static_cast<int>(i);
            break;
        }
    }
    return installer;
}

Status TInstallersModel::Save(int row, const TInstallerRecord& installer, int* savedRow, std::string* warning) {
    if (row < 0 || row > addRow())
        return Status::InvalidArgument("no installer is selected");
    Status s;
    int saved = row;
    if (row == addRow()) {
        int16_t number = -1;
        s = AppendInstaller(installer, &number);
        saved = number;
    } else {
        TInstallerRecord record = installer;
        record.InstallerNumber = static_cast<int16_t>(row);
        s = WriteInstaller(record, false /*erase*/);
    }
    Fill();
    if (s.ok() && savedRow)
        *savedRow = saved;
    if (s.ok() && warning) {
        warning->clear();
        if (IsEmptyText(installer.InstallerGroup.view()))
            *warning = "Installer " + installer.InstallerName.str() +
                       " has no group: a login as this installer sees no account until a group is given.";
    }
    return s;
}

} // namespace korv::groups
