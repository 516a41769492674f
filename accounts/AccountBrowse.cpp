/*
 * Chooses one walk from the filled search box, runs it on copies of the caller's record and
 * position, and hands the result over only once the account's lock is taken. The walks share one
 * contract: an unloaded record starts the order, a loaded one steps on from its place, and the
 * answer says whether an account was loaded. BrowseAccount turns that answer into a beep, a
 * message or a lock attempt. The lock of the account the caller had open before is not released
 * here; that takes a separate ReleaseAccountLock call.
 */
#include "accounts/AccountBrowse.h"

#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Groups.h"
#include "store/base/LockFiles.h"
#include "store/base/SortedLists.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"
#include "store/text/LockMessages.h"

namespace korv {

namespace {

// End only beeps, while NothingReadable also shows the invalid message, so a walk picks between
// them by whether a record was already loaded when it began.
enum class Walk { Found, NothingReadable, End };

// Number order. Hidden accounts come back unloaded with only their number: the walk goes on after
// them. It ends when the list gives nothing more.
Walk WalkByNumber(bool forward, TClientRecord& r, int32_t& position, int32_t* recno, const Session& session) {
    if (!r.LoadedFlag) {
        // Loads exactly the account the record carries, whatever the direction; an unreadable one
        // is not replaced by its neighbour.
        int32_t n = -1;
        LoadClient(r.Account.view(), n, r, session);
        position = -1;
        if (!r.LoadedFlag)
            return Walk::NothingReadable;
        *recno = n;
        return Walk::Found;
    }
    for (;;) {
        // Copied because the read below changes both; the comparison after it needs the old
        // values.
        const TAccountNumber before = r.Account;
        const int32_t beforePosition = position;
        int32_t n = -1;
        const bool read = forward ? ReadNextClient(r, position, n, session) : ReadPreviousClient(r, position, session);
        if (read) {
            *recno = forward ? n : FindClientRecord(r.Account.view());
            return Walk::Found;
        }
        // A failed read counts as a hidden account only if both place and number changed. From
        // 120, a hidden 121 comes back unloaded and the loop tries 122; a read that fails without
        // moving would otherwise repeat for ever.
        const bool moved = position != beforePosition && !(r.Account == before) && !r.LoadedFlag;
        if (!moved)
            return Walk::End;
    }
}

Walk WalkBySearch(int kind, std::string_view text, bool forward, TClientRecord& r, int32_t& position, int32_t* recno,
                  const Session& session) {
    const bool wasLoaded = r.LoadedFlag != 0;
    if (!wasLoaded)
        position = -1;
    const bool found = forward ? SearchClientForward(kind, text, position, r, session)
                               : SearchClientBackward(kind, text, position, r, session);
    // For the searches the position reached serves as the record number too.
    if (found) {
        *recno = position;
        return Walk::Found;
    }
    return wasLoaded ? Walk::End : Walk::NothingReadable;
}

Walk WalkByGroup(std::string_view group, bool forward, TClientRecord& r, int32_t& position, int32_t* recno,
                 const Session& session) {
    // Noted first because LoadClient rewrites the record inside the loop; the answer at the list's
    // end depends on how the browse began, not on the members skipped.
    const bool wasLoaded = r.LoadedFlag != 0;
    const std::string list = GroupFileName(group, ".GRP");
    if (list.empty())
        return Walk::NothingReadable;
    if (!wasLoaded)
        position = -1;
    // Each step moves the position by one; the list is finite.
    for (;;) {
        std::string key;
        if (forward)
            SortedListReadNext(list, &position, &key);
        else
            SortedListReadPrevious(list, &position, &key);
        // An empty key is the only end sign. The string is new in each round, so an earlier member
        // cannot be taken for the next one.
        if (key.empty())
            return wasLoaded ? Walk::End : Walk::NothingReadable;
        int32_t n = -1;
        LoadClient(key, n, r, session);
        if (r.LoadedFlag) {
            *recno = n;
            return Walk::Found;
        }
    }
}

} // namespace

// Only emptiness is tested, so a box holding a single blank counts as filled. With both a name and
// a group given, the group is ignored.
TBrowseKey BrowseKeyOf(const TBrowseCriteria& c) {
    if (!c.number.empty())
        return TBrowseKey::Number;
    if (!c.name.empty())
        return TBrowseKey::Name;
    if (!c.address.empty())
        return TBrowseKey::Address;
    if (!c.phone.empty())
        return TBrowseKey::Phone;
    if (!c.group.empty())
        return TBrowseKey::Group;
    return TBrowseKey::None;
}

std::string InvalidBrowseMessage() {
    return "     " + CurrentLangue()->TxtInvalid.str() + "     ";
}

bool TakeAccountLock(std::string_view account, const Session& session, int waitMs) {
    // The lock table is waited for a bounded time only; a refusal names the holder.
    platform::ScopedBusyWaitLimit limit(waitMs);
    const Status s = TakeLockTold(kClientLockFile, account, session.LockOwner());
    platform::TellRefusal(*platform::CurrentServices().prompter, s);
    return s.ok();
}

void ReleaseAccountLock(std::string_view account) {
    ReleaseLock(kClientLockFile, account);
}

TBrowseResult BrowseAccount(const TBrowseCriteria& criteria, bool forward, TClientRecord& r, int32_t& position,
                            int32_t* recno, const Session& session) {
    const TBrowseKey key = BrowseKeyOf(criteria);
    if (key == TBrowseKey::None)
        return TBrowseResult::NoCriterion;
    // Worked on copies: the caller's record is the open dossier's, which stays as it is unless another
    // account is found and locked.
    TClientRecord work = r;
    int32_t place = position;
    // The walks write the record number without a null test, so they get this local; the caller's
    // pointer may be null.
    int32_t found = -1;
    // The typed number matters only at the start. To jump to another number the caller must pass
    // an unloaded record, since a loaded one is stepped on from its own account.
    if (key == TBrowseKey::Number && !work.LoadedFlag)
        work.Account = criteria.number;
    Walk walk = Walk::End;
    switch (key) {
    case TBrowseKey::Number:
        walk = WalkByNumber(forward, work, place, &found, session);
        break;
    case TBrowseKey::Name:
        walk = WalkBySearch(kSearchByName, criteria.name, forward, work, place, &found, session);
        break;
    case TBrowseKey::Address:
        walk = WalkBySearch(kSearchByAddress, criteria.address, forward, work, place, &found, session);
        break;
    case TBrowseKey::Phone:
        walk = WalkBySearch(kSearchByPhone, criteria.phone, forward, work, place, &found, session);
        break;
    case TBrowseKey::Group:
        walk = WalkByGroup(criteria.group, forward, work, place, &found, session);
        break;
    case TBrowseKey::None:
        break;
    }
    platform::Prompter& prompter = *platform::CurrentServices().prompter;
    if (walk == Walk::End) {
        prompter.Beep();
        return TBrowseResult::End;
    }
    if (walk == Walk::NothingReadable) {
        prompter.Beep();
        prompter.Show(InvalidBrowseMessage());
        return TBrowseResult::Invalid;
    }
    // The last step that can fail, so the caller's values below are replaced only with the lock
    // held.
    if (!TakeAccountLock(work.Account.view(), session))
        return TBrowseResult::Locked;
    r = work;
    position = place;
    if (recno)
        *recno = found;
    return TBrowseResult::Found;
}

} // namespace korv
