// The accounts module's Lists tab without its widgets: the choices (kind, dossier sections, range,
// up to five groups and an excluded one, partitions), which controls they enable, the checks before
// a run and the run itself.
//
// A run lists the accounts of the range that belong to every named group, less the members of the
// excluded group, as detailed dossiers (the chosen sections), a summary, recall letters, address
// labels or user labels (reports/lists/AccountLists.h). Partitions: every one until a partition box
// is clicked, then the ticked ones only (possibly none). The same tab prints the open dossier's
// account alone (PrepareForAccount): detailed, range and groups locked.
#pragma once

#include "history/ReportContext.h"
#include "platform/Status.h"
#include "reports/lists/AccountLists.h"
#include "store/accounts/Clients.h"

#include <array>
#include <string>

namespace korv {

struct Session;
struct TLangueTable;

enum class TListKind { Detailed, Summary, Recall, AddressLabels, UserLabels };

// The report mode of the kind, and the viewer's font size for it.
char ListKindMode(TListKind kind);
int ListKindFontSize(TListKind kind);

struct TAccountListChoices {
    TListKind kind = TListKind::Detailed;
    // general, codes, memo, ids, contacts, schedules; page texts are never chosen here.
    TDossierSections sections;
    std::string from = "0";
    std::string to = "0";
    std::array<std::string, 5> groups;
    std::string excludedGroup;
    std::array<bool, kPartitionCount> partitions{};
    bool allPartitions = true;
};

// What a prepared run hands to the viewer and the e-mail composer.
struct TAccountListHandOff {
    char mode = '1';
    int fontSize = 11;
    // The composer's address: the account's e-mail for one account, else the first group's address.
    std::string mailAddress;
    // One account: its documents are offered as attachments; empty for a range.
    std::string documentsAccount;
};

class TAccountListModel {
public:
    // The tab shown: while the module is being prepared (not ready), every choice goes back to its
    // start (Detailed, no section, range 0..0, no group, every partition).
    void Show(bool moduleReady);
    // The open dossier's account alone: Detailed, no section, the range and groups locked.
    void PrepareForAccount(std::string_view account);

    void SelectKind(TListKind kind);
    void SetSection(int index, bool on); // 0 general .. 5 schedules
    void ClickPartition(int partition, bool on);

    const TAccountListChoices& choices() const { return c_; }
    TAccountListChoices& choices() { return c_; }
    bool okEnabled() const { return okEnabled_; }
    bool sectionsEnabled() const { return c_.kind == TListKind::Detailed; }
    // False while the open dossier's account is printed.
    bool rangeEnabled() const { return !forAccount_; }
    // "0".."9", "A" of the partitions to print.
    std::string PartitionText() const;

    // The checks and the request: the range (TxtInvalidIntervalAccount), the group list
    // (TxtNoEventForThis when the groups share no account). Refusals are Status::Refused.
    Status Prepare(const Session& session, const TLangueTable& texts, TAccountListRequest* request,
                   TAccountListHandOff* handOff) const;

    // Writes the report. A second run while one is going is refused (the first goes on).
    Status Run(const TAccountListRequest& request, const TAccountListEnvironment& env, ReportContext& context,
               std::string* path, TAccountListStats* stats = nullptr);
    bool running() const { return running_; }

private:
    TAccountListChoices c_;
    bool okEnabled_ = false;
    bool forAccount_ = false;
    bool running_ = false;
};

} // namespace korv
