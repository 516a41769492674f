// The city and installer tabs' decisions, without widgets: a list of the records in file order with
// an add row at its end, the selected record shown and saved in place. Records are added or changed,
// never deleted. A new record takes its number while the file is held for update, so two stations
// adding at once never write one record; the list is read again after every add. A change of a
// record reads it again under the file's hold and writes only the fields the operator changed since
// the record was shown (`shown`): a field that another station saved meanwhile stays, and one that
// both changed refuses the save, naming it.
#pragma once

#include "platform/Status.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Installers.h"
#include "store/config/Session.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv::groups {

class TCitiesModel {
public:
    // Reads the cities: one row per record, then the add row.
    void Fill();
    // Names of the records, then the add marker.
    const std::vector<std::string>& rows() const { return rows_; }
    int addRow() const { return static_cast<int>(rows_.size()) - 1; }
    // The row's city; a cleared record for the add row.
    TCityRecord Select(int row) const;
    // Saves the record at the row (the fields changed since `shown`, Select's record), or appends it
    // on the add row. *savedRow (when given) receives the row it now stands in (another station may
    // have added cities meanwhile).
    [[nodiscard]] Status Save(int row, const TCityRecord& shown, const TCityRecord& city, int* savedRow = nullptr);

private:
    std::vector<std::string> rows_;
};

class TInstallersModel {
public:
    explicit TInstallersModel(const Session& session) : session_(session) {}

    // The login whose group filter the next Fill applies.
    void SetSession(const Session& session) { session_ = session; }
    // Reads the installers and the group names (the session's group filter applies).
    void Fill();
    const std::vector<std::string>& rows() const { return rows_; }
    int addRow() const { return static_cast<int>(rows_.size()) - 1; }
    const std::vector<std::string>& groupNames() const { return groups_; }
    // The row's installer (cleared, number -1, for the add row) and the index of its group in
    // groupNames() (-1: none).
    TInstallerRecord Select(int row, int* groupIndex) const;
    // Saves the installer at the row (the fields changed since `shown`, Select's record), or appends
    // it on the add row; the fields the tab does not show keep what the file holds. *savedRow as for
    // cities. *warning (when given) receives what the operator must know: an installer without a
    // group logs in to no account.
    [[nodiscard]] Status Save(int row, const TInstallerRecord& shown, const TInstallerRecord& installer,
                              int* savedRow = nullptr, std::string* warning = nullptr);

private:
    Session session_;
    std::vector<std::string> rows_;
    std::vector<std::string> groups_;
};

// The add row's text: "(" Add ")".
std::string AddRowMarker();

// A file's failure as a tab tells it: the tab's words (from the text table), then the failure's own
// text. OK stays OK.
Status FileFailure(std::string_view words, const Status& failure);

} // namespace korv::groups
