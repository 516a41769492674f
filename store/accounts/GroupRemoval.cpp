/*
 * Walks the client file record by record to find the accounts whose slots name a group, either to
 * list them or to empty those slots. Both public functions share one walk, which hands each
 * matching record to a callback and reports whether the whole file could be read. Clearing edits
 * the record in memory through RemoveClientFromGroup and then saves it.
 */
#include "store/accounts/GroupRemoval.h"

#include "store/accounts/Clients.h"
#include "store/accounts/Groups.h"
#include "store/base/FileAccess.h"

namespace korv {

namespace {

int64_t ClientRecordCount(bool* readable) {
    TRecordFile f;
    const int r = OpenRecordFileRead(f, kClientDataFile, kClientRecordSize);
    const int64_t n = r == 0 ? f.RecordCount() : 0;
    CloseRecordFile(f);
    // No account file: no account names anything.
    if (readable)
        *readable = r == 0 || r == 2 || r == 3;
    return n;
}

// Calls `visit` with each record that holds an account and a slot naming the group.
template <typename Visit> bool ForEachAccountNaming(std::string_view group, Visit visit) {
    bool readable = true;
    const int64_t n = ClientRecordCount(&readable);
    const Session station = Session::Station();
    for (int64_t recno = 0; recno < n; ++recno) {
        TClientRecord r;
        // A record that fails to read is skipped so that later accounts are still visited; the
        // false result tells the caller the walk was incomplete.
        if (!ReadClientRecord(static_cast<int32_t>(recno), r, station)) {
            readable = false;
            continue;
        }
        if (r.Account.empty() || !HasGroupSlot(group, r.GroupSlots))
            continue;
        visit(r);
    }
    return readable;
}

} // namespace

std::vector<std::string> AccountsNamingGroup(std::string_view group, bool* readable) {
    std::vector<std::string> accounts;
    const bool ok = ForEachAccountNaming(group, [&](TClientRecord& r) { accounts.push_back(r.Account.str()); });
    if (readable)
        *readable = ok;
    return accounts;
}

Status ClearGroupFromAccounts(std::string_view group, const Session& session) {
    Status first;
    const bool readable = ForEachAccountNaming(group, [&](TClientRecord& r) {
        Status s = RemoveClientFromGroup(group, &r.GroupSlots, r.Account.str());
        Status saved = SaveClient(r, session);
        // A failed save outranks a failed list edit of the same account, since the stored record
        // then still names the group.
        if (first.ok())
            first = !saved.ok() ? saved : s;
    });
    if (first.ok() && !readable)
        return Status::IOError("the accounts could not all be read: some may still name group " + std::string(group));
    return first;
}

} // namespace korv
