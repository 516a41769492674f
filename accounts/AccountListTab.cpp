/*
 * Holds the choices for an account list and turns them into a report request. The setters change
 * the choices and decide when a run may start. Prepare reads them without changing them, checks
 * the groups and then the range, and fills both the report request and the hand-off for the viewer
 * and composer. Run takes such a request and writes the report, so Prepare has to succeed first.
 */
#include "accounts/AccountListTab.h"

#include "history/HistoryPage.h"
#include "store/accounts/Groups.h"
#include "store/config/Session.h"
#include "store/text/LangueTable.h"

#include <memory>

namespace korv {

char ListKindMode(TListKind kind) {
    switch (kind) {
    case TListKind::Detailed:
        return '1';
    case TListKind::Summary:
        return '2';
    case TListKind::Recall:
        return '5';
    case TListKind::AddressLabels:
        return '3';
    case TListKind::UserLabels:
        return 'A';
    }
    return '1';
}

int ListKindFontSize(TListKind kind) {
    switch (kind) {
    case TListKind::Recall:
        return 7;
    case TListKind::AddressLabels:
    case TListKind::UserLabels:
        return 9;
    default:
        return 11;
    }
}

void TAccountListModel::Show(bool moduleReady) {
    c_.partitions.fill(false);
    forAccount_ = false;
    if (moduleReady)
        return;
    c_ = TAccountListChoices{};
    okEnabled_ = false;
}

// Equal range ends send Prepare into its one-account branch, which supplies the e-mail and
// documents account. OK stays disabled until SetSection is called.
void TAccountListModel::PrepareForAccount(std::string_view account) {
    c_.kind = TListKind::Detailed;
    c_.sections = TDossierSections{};
    c_.from = c_.to = std::string(account);
    c_.groups.fill({});
    c_.excludedGroup.clear();
    c_.partitions.fill(false);
    c_.allPartitions = true;
    forAccount_ = true;
    okEnabled_ = false;
}

void TAccountListModel::SelectKind(TListKind kind) {
    c_.kind = kind;
    // Detailed waits for a section; the other kinds can run at once.
    okEnabled_ = kind != TListKind::Detailed;
    if (kind != TListKind::Detailed)
        c_.sections = TDossierSections{};
}

void TAccountListModel::SetSection(int index, bool on) {
    TDossierSections& s = c_.sections;
    bool* flags[] = {&s.general, &s.codes, &s.codeMemo, &s.idInfo, &s.contacts, &s.schedules};
    if (index < 0 || index >= static_cast<int>(std::size(flags)))
        return;
    *flags[index] = on;
    okEnabled_ = true;
}

void TAccountListModel::ClickPartition(int partition, bool on) {
    if (partition < 0 || partition >= kPartitionCount)
        return;
    c_.partitions[static_cast<size_t>(partition)] = on;
    // The first click ends the "every partition" state, so only ticked boxes count from then on.
    c_.allPartitions = false;
}

std::string TAccountListModel::PartitionText() const {
    if (c_.allPartitions)
        return "0123456789A";
    std::string text;
    // Index 10 is written as 'A' to keep one character per partition: ticks on 0, 3 and 10 give
    // "03A".
    for (int k = 0; k < kPartitionCount; ++k)
        if (c_.partitions[static_cast<size_t>(k)])
            text += k == 10 ? 'A' : static_cast<char>('0' + k);
    return text;
}

Status TAccountListModel::Prepare(const Session& session, const TLangueTable& texts, TAccountListRequest* request,
                                  TAccountListHandOff* handOff) const {
    // Built in locals and moved out at the end, so a refusal leaves the caller's request and
    // hand-off untouched.
    TAccountListRequest r;
    TAccountListHandOff h;
    r.partitions = PartitionText();
    std::array<std::string, 5> packed;
    size_t named = 0;
    // Closes the gaps between named groups: "", "X", "", "Y", "" becomes "X", "Y" followed by
    // empty slots.
    for (const std::string& g : c_.groups)
        if (!g.empty())
            packed[named++] = g;
    if (!c_.groups[0].empty())
        h.mailAddress = ReadGroupEmail(c_.groups[0]);
    if (!GroupListsIntersect(packed, &r.groupListFile, session.op.Number))
        return Status::Refused(texts.TxtNoEventForThis.str());
    r.excludedGroup = c_.excludedGroup;
    TListKind kind = TListKind::Detailed;
    // A locked account skips the range check and keeps the Detailed kind set above.
    if (rangeEnabled()) {
        if (Status s = ResolveAccountRange(c_.from, c_.to, texts, &r.fromAccount, &r.toAccount); !s.ok())
            return Status::Refused(s.message());
        kind = c_.kind;
    } else {
        r.fromAccount = c_.from;
        r.toAccount = c_.to;
    }
    r.mode = ListKindMode(kind);
    r.sections = kind == TListKind::Detailed ? c_.sections : TDossierSections{};
    r.sections.pageTexts = false;
    h.mode = r.mode;
    h.fontSize = ListKindFontSize(kind);
    // Compared after the range is resolved, so a typed range whose ends come out equal also counts
    // as one account. Its e-mail then replaces the group's address.
    if (!r.fromAccount.empty() && r.fromAccount == r.toAccount) {
        auto scratch = std::make_unique<TClientRecord>();
        int32_t recno = -1;
        LoadClient(r.fromAccount, recno, *scratch, session);
        h.mailAddress = scratch->ClientEmail.str();
        h.documentsAccount = r.fromAccount;
    }
    *request = std::move(r);
    *handOff = std::move(h);
    return Status::OK();
}

Status TAccountListModel::Run(const TAccountListRequest& request, const TAccountListEnvironment& env,
                              ReportContext& context, std::string* path, TAccountListStats* stats) {
    if (running_)
        return Status::Refused("a list is already being written");
    running_ = true;
    // Reset only after the running check, so a refused second call cannot clear the context of the
    // run in progress.
    context.Reset();
    const Status s = PrintClientReport(request, env, context, path, stats);
    running_ = false;
    return s;
}

} // namespace korv
