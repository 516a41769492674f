/*
 * Holds one client account while an operator views or edits it, from opening it to writing the
 * edits back. The editable parts live twice, as a working copy and as a snapshot of what was last
 * loaded or saved: an edit is a difference between the two, and dropping edits copies the snapshot
 * back. An account is opened by Find, OpenNew or View, the tabs then load their own parts, and
 * Save works on a detached copy whose results the session takes back. The save writes the linked
 * parts first and the account record last, because the earlier steps can change links kept in that
 * record. Accounts opened to edit hold a lock until the session closes or moves on; viewed ones
 * take none.
 */
#include "accounts/DossierSession.h"

#include "accounts/AccountFiles.h"
#include "accounts/AccountModule.h"
#include "accounts/AccountNumbers.h"
#include "accounts/GroupMembers.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/accounts/SideFiles.h"
#include "store/base/FieldMerge.h"
#include "store/base/FreeLists.h"
#include "store/base/TextHelpers.h"
#include "store/text/LangueTable.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace korv {

namespace {

// The pointer is dereferenced unchecked, so the current services must have a prompter before the
// session tells or asks anything.
platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

void Tell(std::string_view text) {
    Prompter().Beep();
    Prompter().Show(text);
}

// Calls fn(field) with the short string that holds `f` in `r`.
template <class Record, class Fn> void WithField(Record& r, TClientField f, Fn&& fn) {
    // The remainder keeps the index inside the array whatever the record's partition byte holds.
    // The three partition fields below all refer to this one block.
    auto& part = r.Partitions[static_cast<size_t>(r.CurrentPartition % kPartitionCount)];
    // The callers pass generic lambdas, because the fields need not share one string type. There
    // is no default case: a value outside the enumeration calls nothing, so Text would then give
    // an empty string and Capacity 0.
    switch (f) {
    case TClientField::Name:
        return fn(r.ClientName);
    case TClientField::Address1:
        return fn(r.ClientAddress1);
    case TClientField::Address2:
        return fn(r.ClientAddress2);
    case TClientField::Address3:
        return fn(r.ClientAddress3);
    case TClientField::Zip:
        return fn(r.ClientZip);
    case TClientField::Email:
        return fn(r.ClientEmail);
    case TClientField::PartitionName:
        return fn(part.PartitionName);
    case TClientField::Phone1:
        return fn(part.PartitionPhone1);
    case TClientField::Phone2:
        return fn(part.PartitionPhone2);
    case TClientField::Security:
        return fn(r.SecurityPhone);
    case TClientField::Note1:
        return fn(r.PermanentMemo[0]);
    case TClientField::Note2:
        return fn(r.PermanentMemo[1]);
    case TClientField::Note3:
        return fn(r.PermanentMemo[2]);
    case TClientField::Note4:
        return fn(r.PermanentMemo[3]);
    }
}

// A whole data-folder file, read without blocking anybody; false when it does not exist.
bool ReadDataFile(const std::string& name, std::string* bytes) {
    platform::FileHandle h;
    if (platform::TryOpenShared(platform::DataPath(name), platform::Access::Read, platform::Share::DenyNone,
                                false /*create*/, &h) != platform::kResultOk)
        return false;
    const int64_t size = platform::FileSize(h.fd());
    if (size < 0)
        return false;
    bytes->assign(static_cast<size_t>(size), '\0');
    // The buffer has to have its full size before the read. An empty file counts as read without a
    // disk access. After a failed read the buffer is already resized, so a caller must look at the
    // result before it uses the bytes.
    return size == 0 || platform::ReadAt(h.fd(), 0, bytes->data(), bytes->size()) == platform::kResultOk;
}

// Account 1234 gives 1234.P0 to 1234.P9. The order matters, since LoadQuoteText joins the pieces
// in the order of this list.
std::vector<std::string> QuotePieceNames(std::string_view account) {
    std::vector<std::string> names;
    for (int i = 0; i <= 9; ++i)
        names.push_back(std::string(account) + ".P" + std::to_string(i));
    return names;
}

// The first piece found settles the answer. Only existence is asked for, so an empty piece counts
// as well and gets erased by the next save.
bool QuoteHasPieces(std::string_view account) {
    struct stat st {};
    for (const std::string& n : QuotePieceNames(account))
        if (::stat(platform::DataPath(n).c_str(), &st) == 0)
            return true;
    return false;
}

} // namespace

// --- The quote text ---

std::string DossierSaveText(const Status& s) {
    const auto t = CurrentLangue();
    // A message about another station's change stands on its own, because part of the save may
    // have gone through; any other failure gets the "not saved" text in front.
    if (IsChangedMeanwhile(s, t->TxtChangedMeanwhile))
        return s.message();
    return t->TxtAccountNotSaved + s.message();
}

// Joins the .TXT file and then the pieces P0 to P9 into one text. A file that does not exist or
// cannot be read adds nothing, and an account that has no side files gives an empty text.
std::string LoadQuoteText(std::string_view account) {
    std::string text;
    if (!IsSideFileAccount(account))
        return text;
    std::vector<std::string> names{std::string(account) + ".TXT"};
    for (const std::string& n : QuotePieceNames(account))
        names.push_back(n);
    for (const std::string& n : names) {
        std::string piece;
        if (ReadDataFile(n, &piece))
            text += piece;
    }
    return text;
}

// Writes the whole text into the one .TXT file, then erases the numbered pieces. An empty text
// erases the .TXT file instead of leaving an empty one.
Status SaveQuoteText(std::string_view account, std::string_view text) {
    if (!IsSideFileAccount(account))
        return Status::InvalidArgument("no quote text for account " + std::string(account));
    const std::string name = std::string(account) + ".TXT";
    if (text.empty()) {
        THeldFiles quote;
        Status s = quote.HoldExisting({name}, kAccountFileWaitMs);
        if (s.ok())
            s = quote.EraseAll();
        if (!s.ok())
            return s;
    } else {
        const std::string path = platform::DataPath(name);
        platform::FileHandle h;
        // Declared before the open so that the limit is in force while the open waits for a file
        // that another station holds.
        platform::ScopedBusyWaitLimit limit(kAccountFileWaitMs);
        int r =
            platform::OpenShared(path, platform::Access::ReadWrite, platform::Share::DenyWrite, true /*create*/, &h);
        if (r == platform::kResultOk)
            r = platform::Truncate(h.fd(), 0);
        if (r == platform::kResultOk)
            r = platform::WriteAt(h.fd(), 0, text.data(), text.size());
        // Each step runs only when the one before it succeeded, so r keeps the code of the first
        // failure. Closing is checked like the write, because some file systems report a failed
        // write only then.
        if (r == platform::kResultOk)
            r = h.Close();
        if (r != platform::kResultOk)
            return Status::IOError(path + ": the quote text could not be written (" + std::to_string(r) + ")");
    }
    // The older pieces were read into the text: it holds them now.
    THeldFiles pieces;
    // This has to come after the text is written: until then the pieces are the only place that
    // holds their part. Pieces left behind would be appended again by the next LoadQuoteText,
    // doubling that part of the quote.
    Status s = pieces.HoldExisting(QuotePieceNames(account), kAccountFileWaitMs);
    if (s.ok())
        s = pieces.EraseAll();
    return s;
}

// --- The billing defaults ---

void ApplyBillingDefaults(TClientRecord& r, const TCityRecord& city) {
    // Each default fills only an empty field, so a billing value that was typed in stays. The
    // number comes from the first partition that has a phone.
    if (r.AccountingNumber.empty()) {
        for (const TPartitionBlock& p : r.Partitions) {
            if (p.PartitionPhone1.empty())
                continue;
            std::string digits = p.PartitionPhone1.str();
            KeepDigits(digits, true /*digitsOnly*/);
            // The last eight digits are kept: 514-555-0123 becomes 5145550123, ten digits, so the
            // first two go and 45550123 remains. A shorter number is taken whole.
            if (digits.size() > 8)
                digits.erase(0, digits.size() - 8);
            r.AccountingNumber = digits;
            break;
        }
    }
    if (r.BillingName.empty())
        r.BillingName = r.ClientName.view();
    if (r.BillingAddress1.empty()) {
        r.BillingAddress1 = r.ClientAddress1.view();
        r.BillingAddress2 = r.ClientAddress2.view();
        r.BillingAddress3 = r.ClientAddress3.view();
    }
    if (r.BillingCity.empty())
        r.BillingCity = city.CityName.view();
    if (r.BillingZip.empty())
        r.BillingZip = r.ClientZip.view();
}

// --- The session ---

TDossierSession::TDossierSession(const Session& session, ConfigSource config)
    : session_(session), config_(std::move(config)), parts_(std::make_unique<Parts>()) {
    // Needs parts_ and config_ in place: it writes into the one and asks the other how a cleared
    // schedule looks.
    ResetParts();
}

TDossierSession::~TDossierSession() {
    // Only the key: the login and the configuration source may be gone already (the main window's
    // pages are destroyed with the window, after its model).
    if (!lockedAccount_.empty())
        ReleaseAccountLock(lockedAccount_);
}

// The result is never null: with no source, or a source that returns null, the caller gets a
// default configuration and can dereference it unchecked. The shared pointer keeps the
// configuration alive while the caller uses it, even if the source moves on to another.
std::shared_ptr<const TCompanyConfig> TDossierSession::config() const {
    if (config_)
        if (auto c = config_())
            return c;
    return std::make_shared<const TCompanyConfig>();
}

// Clears every part first and copies the cleared value into its snapshot afterwards, so that the
// two are equal and a freshly opened or closed session shows no edit.
void TDossierSession::ResetParts() {
    Parts& p = *parts_;
    const auto cfg = config();
    ClearSchedule(p.schedule, *cfg);
    p.savedSchedule = p.schedule;
    p.scheduleControl = p.savedScheduleControl = false;
    ClearDate(p.scheduleExpiry);
    p.savedScheduleExpiry = p.scheduleExpiry;
    ClearCodeEntries(p.codes);
    p.savedCodes = p.codes;
    ClearCodeBlockList(p.codeBlocks);
    ClearCodeNotes(p.notes);
    p.savedNotes = p.notes;
    ClearUserEntries(p.users);
    p.savedUsers = p.users;
    ClearUserBlockList(p.userBlocks);
    p.autoTest = TAutoTestRecord();
    p.savedAutoTest = p.autoTest;
    p.pager = TPagerRecord();
    p.savedPager = p.pager;
    ClearGuardTour(p.guardTour);
    p.savedGuardTour = p.guardTour;
    p.autoTestPresent = p.savedAutoTestPresent = false;
    p.guardTourPresent = p.savedGuardTourPresent = false;
    // A changed counter means that the part was reset or loaded anew. AdoptSaved keeps the live
    // counters, so that a save does not look like a load.
    ++p.scheduleLoads;
    ++p.linkedLoads;
    ++p.usersLoads;
}

// The common end of every way to open an account. Both record copies start equal and the tab parts
// start empty; Prepare or TabShown loads them later. The lock, the criteria and the browse
// position are not touched here, so the caller sets them.
void TDossierSession::Opened(const TClientRecord& r, TDossierOrigin origin) {
    client_ = r;
    savedClient_ = r;
    ClearCity(city_);
    quote_.clear();
    savedQuote_.clear();
    ResetParts();
    origin_ = origin;
    changes_ = {};
}

// The account open until now is closed without a question, so a caller who wants its edits offered
// for saving has to call Leave first. When nothing is found the session stays closed.
TBrowseResult TDossierSession::Find(const TBrowseCriteria& criteria) {
    Close();
    TClientRecord r;
    int32_t position = -1, recno = -1;
    const TBrowseResult result = BrowseAccount(criteria, true /*forward*/, r, position, &recno, session_);
    if (result != TBrowseResult::Found)
        return result;
    Opened(r, TDossierOrigin::Find);
    criteria_ = criteria;
    position_ = position;
    // BrowseAccount has locked the account it found. Remembering its key here is what lets Close
    // and the destructor give the lock up again.
    lockedAccount_ = r.Account.str();
    return result;
}

// On success the session holds the lock of a number that is not in the client file yet; the record
// gets there with the first save. Every other result leaves the session closed, since the previous
// account was closed at the start.
TDossierSession::TNewResult TDossierSession::OpenNew(std::string_view number, bool automatic, bool hexadecimal) {
    Close();
    TClientRecord r;
    r.Account = number;
    const auto texts = CurrentLangue();
    if (!MakeUniqueAccountNumber(r, automatic, hexadecimal)) {
        Tell(texts->TxtThisAccountNumberAlready.view());
        return r.Account.empty() ? TNewResult::NoNumber : TNewResult::Exists;
    }
    // Locked like any open account, so that two stations cannot add one number at once.
    if (!TakeAccountLock(r.Account.view(), session_))
        return TNewResult::Locked;
    // Looked up again under the lock, because another station may have added the number and
    // released it between the first check and the lock. The lock is given up by hand here:
    // lockedAccount_ is not set yet, so Close would not release it.
    if (FindClientRecord(r.Account.view()) >= 0) {
        ReleaseAccountLock(r.Account.view());
        Tell(texts->TxtThisAccountNumberAlready.view());
        return TNewResult::Exists;
    }
    Opened(r, TDossierOrigin::Add);
    lockedAccount_ = r.Account.str();
    return TNewResult::Opened;
}

// Takes no lock and leaves lockedAccount_ empty, so a viewer holds up no editor and releases
// nothing on closing. The argument must not refer to this session's own record, which Close clears
// before the argument is copied.
void TDossierSession::View(const TClientRecord& client) {
    Close();
    Opened(client, TDossierOrigin::Viewer);
}

// Reads the account by its number and shows it at the given partition. Close comes before the
// checks, so a false result leaves the session closed and not on the previous account.
bool TDossierSession::View(std::string_view account, int partition) {
    Close();
    TClientRecord r;
    int32_t recno = -1;
    if (partition < 0 || partition >= kPartitionCount)
        return false;
    LoadClient(account, recno, r, Session::Station());
    if (recno < 0 || !r.LoadedFlag)
        return false;
    r.CurrentPartition = static_cast<uint8_t>(partition);
    View(r);
    return true;
}

// Drops unsaved edits without asking, gives the lock up and returns to the empty state. The key is
// used before it is cleared, so a second call releases nothing and only resets again.
void TDossierSession::Close() {
    if (!lockedAccount_.empty())
        ReleaseAccountLock(lockedAccount_);
    lockedAccount_.clear();
    origin_ = TDossierOrigin::None;
    criteria_ = TBrowseCriteria();
    position_ = -1;
    ClearClient(client_);
    savedClient_ = client_;
    ClearCity(city_);
    quote_.clear();
    savedQuote_.clear();
    ResetParts();
    changes_ = {};
}

bool TDossierSession::SaveAll() {
    if (Status s = Save(); !s.ok()) {
        Tell(DossierSaveText(s));
        return false;
    }
    return true;
}

// True means that the caller may go on: there was nothing to save, the edits were dropped, or the
// save succeeded. A failed save counts like a refusal, so that leaving does not lose the edits
// that were not written.
bool TDossierSession::AskToSave(bool partitionOnly, bool mayCancel) {
    switch (AskSave(partitionOnly, mayCancel)) {
    case TSaveAnswer::Go:
        return true;
    case TSaveAnswer::Save:
        return SaveAll();
    case TSaveAnswer::Stay:
        break;
    }
    return false;
}

// Asks and carries out only the No answer, by dropping the edits. For Yes it returns Save and
// writes nothing itself, so the caller has to do the saving.
TDossierSession::TSaveAnswer TDossierSession::AskSave(bool partitionOnly, bool mayCancel) {
    // Changes comes last in the test because it runs the compare hook and updates the snapshot's
    // working fields, which is needless for a closed or read-only session.
    if (!isOpen() || readOnly() || !Changes().any())
        return TSaveAnswer::Go;
    using P = platform::Prompter;
    const auto answer =
        Prompter().Ask(CurrentLangue()->TxtSave.view(), mayCancel ? P::Buttons::YesNoCancel : P::Buttons::YesNo,
                       mayCancel ? P::Answer::Cancel : P::Answer::Yes);
    if (answer == P::Answer::Yes)
        return TSaveAnswer::Save;
    if (answer == P::Answer::No) {
        // On a change of partition only the schedule, codes, notes and users go back. The account
        // record, the quote, the pager, the test signal and the guard tour belong to the whole
        // account and keep their unsaved edits.
        if (partitionOnly)
            DropPartitionEdits();
        else
            DropEdits();
        return TSaveAnswer::Go;
    }
    return TSaveAnswer::Stay;
}

TBrowseResult TDossierSession::GoToAccount(bool forward) {
    // NoCriterion is also the answer when the operator chose to stay or a save failed; in each
    // case the present account stays open.
    if (origin_ != TDossierOrigin::Find || !AskToSave() || !AskBeforeLeave(true))
        return TBrowseResult::NoCriterion;
    // The browse works on copies, so when it finds no further account the session stays on the
    // present one, with its lock and position unchanged.
    TClientRecord r = client_;
    int32_t position = position_, recno = -1;
    const TBrowseResult result = BrowseAccount(criteria_, forward, r, position, &recno, session_);
    if (result != TBrowseResult::Found)
        return result;
    // The other account is locked already: only now is this one's key given up.
    const std::string left = lockedAccount_;
    Opened(r, TDossierOrigin::Find);
    position_ = position;
    lockedAccount_ = r.Account.str();
    if (!left.empty())
        ReleaseAccountLock(left);
    return result;
}

// Changes only the partition number. The schedule, codes and users in memory are still those of
// the old partition until the shown tab loads them through TabShown, so that call has to follow.
// The number is a working field and does not count as an edit of the account.
bool TDossierSession::GoToPartition(int partition) {
    if (!isOpen() || partition < 0 || partition >= kPartitionCount || partition == this->partition())
        return false;
    if (!AskToSave(true /*partitionOnly*/))
        return false;
    client_.CurrentPartition = static_cast<uint8_t>(partition);
    return true;
}

bool TDossierSession::Leave() {
    if (!isOpen())
        return true;
    // The hook is asked only after the edits are saved or dropped. A refusal at either point
    // leaves the account open and locked.
    if (!AskToSave() || !AskBeforeLeave(true))
        return false;
    Close();
    return true;
}

// For a departure that cannot be stopped: the question offers only Yes and No, and both results
// are ignored. SaveAll still tells of a failed save, but the account is closed all the same.
void TDossierSession::LeaveWithoutCancel() {
    if (!isOpen())
        return;
    (void)AskToSave(false, false /*mayCancel*/);
    (void)AskBeforeLeave(false);
    Close();
}

bool TDossierSession::AskBeforeLeave(bool mayCancel) {
    // A read-only session or a missing hook agrees at once. Otherwise the hook is called even when
    // it may not cancel, and the last term then turns its refusal into consent: with mayCancel
    // false the result is true whatever the hook answers.
    return readOnly() || !beforeLeave_ || beforeLeave_(mayCancel) || !mayCancel;
}

// The right needed depends on how the account was opened: a found account needs the right to
// modify, a new one the right to add. A viewed account may not be edited whatever rights the
// operator has.
bool TDossierSession::MayEdit() const {
    switch (origin_) {
    case TDossierOrigin::Find:
        return CheckOperatorRight(session_, kRightAccountModify);
    case TDossierOrigin::Add:
        return CheckOperatorRight(session_, kRightAccountAdd);
    case TDossierOrigin::None:
    case TDossierOrigin::Viewer:
        break;
    }
    return false;
}

// --- The edit model ---

bool TDossierSession::LinkedUnchanged() const {
    const Parts& p = *parts_;
    return p.codes == p.savedCodes && p.notes == p.savedNotes && p.autoTest == p.savedAutoTest &&
           p.pager == p.savedPager && p.guardTour == p.savedGuardTour;
}

namespace {

// A field of a stored record takes the dossier's value only when the dossier changed it.
template <class T> void TakeEdited(T& stored, const T& current, const T& snapshot) {
    // With 5 loaded and 7 now in the file, a value still at 5 leaves the 7 alone, while one edited
    // to 6 replaces it.
    if (!(current == snapshot))
        stored = current;
}

// The fields of the record that are the dossier's working state, not the account's data.
void CopyWorkingFields(const TClientRecord& from, TClientRecord& to) {
    // Copied onto a snapshot before it is compared, so that another current partition or a new
    // save stamp does not look like an edit.
    to.CurrentPartition = from.CurrentPartition;
    to.LoadedFlag = from.LoadedFlag;
    to.LastSaved = from.LastSaved;
    to.LastSavedBy = from.LastSavedBy;
}

// Two values of a client field: service lines through their codec (they hold prices).
template <class T> bool SameClientValue(const T& a, const T& b) {
    return a == b;
}
bool SameClientValue(const TServiceLine& a, const TServiceLine& b) {
    // Both buffers start as zeros, so bytes the codec leaves alone compare equal. Comparing the
    // encoded form asks whether the stored bytes would differ, so two prices that encode alike
    // count as the same.
    std::array<uint8_t, kServiceLineSize> x{}, y{};
    codec::EncodeServiceLine(a, x.data());
    codec::EncodeServiceLine(b, y.data());
    return x == y;
}

using TDossierMergeField = TMergeField<TClientRecord, TClientRecord>;

// A field of the account record reached by `get`, merged as it is.
template <class Get> TDossierMergeField DossierClientField(std::string caption, Get get) {
    using T = std::remove_cvref_t<decltype(get(std::declval<TClientRecord&>()))>;
    // The cast lets one getter serve for reading and for writing. The result is handed out as a
    // const reference, so records that are only compared or shown are not changed through it.
    auto at = [get](const TClientRecord& r) -> const T& { return get(const_cast<TClientRecord&>(r)); };
    TDossierMergeField f;
    f.caption = std::move(caption);
    f.same = [at](const TClientRecord& a, const TClientRecord& b) { return SameClientValue(at(a), at(b)); };
    f.put = [get, at](const TClientRecord& from, TClientRecord* to) {
        get(*to) = at(from);
        return Status::OK();
    };
    // For a type that has no text form `show` stays unset, and the field can still be compared and
    // merged.
    if (auto text = ValueText<T>())
        f.show = [at, text](const TClientRecord& r) { return text(at(r)); };
    return f;
}

// The account record's fields the dossier edits, each merged on its own; the reserved bytes, the
// account, the stamps and the working bytes are not the operator's edits.
std::vector<TDossierMergeField> DossierClientFields() {
    // Changes compares the whole record, but SaveClient merges only the fields listed here. A new
    // editable member of the record therefore needs an entry in this list, or its edit is noticed
    // and yet not merged.
    const auto t = CurrentLangue();
    const auto n = [](int i) { return " " + std::to_string(i + 1); };
    std::vector<TDossierMergeField> f;
// The lambda returns auto&, so each member keeps its own type and `put` writes into the record
// itself; a returned value would only change a temporary.
#define KORV_CLIENT_FIELD(caption, member)                                                                             \
    f.push_back(DossierClientField(                                                                                    \
        caption, [](TClientRecord & r) -> auto& { return r.member; }))
    KORV_CLIENT_FIELD(t->TxtName.str(), ClientName);
    KORV_CLIENT_FIELD(t->TxtAddress.str() + n(0), ClientAddress1);
    KORV_CLIENT_FIELD(t->TxtAddress.str() + n(1), ClientAddress2);
    KORV_CLIENT_FIELD(t->TxtAddress.str() + n(2), ClientAddress3);
    KORV_CLIENT_FIELD(t->TxtCityStateProvince2.str(), CityNumber);
    KORV_CLIENT_FIELD(t->TxtZipCodePostalCode.str(), ClientZip);
    KORV_CLIENT_FIELD(t->TxtPager.str(), NoticeContact);
    KORV_CLIENT_FIELD(t->TxtLedgerAccountNumber.str(), AccountingNumber);
    KORV_CLIENT_FIELD(t->TxtName2.str(), BillingName);
    KORV_CLIENT_FIELD(t->TxtAddress2.str() + n(0), BillingAddress1);
    KORV_CLIENT_FIELD(t->TxtAddress2.str() + n(1), BillingAddress2);
    KORV_CLIENT_FIELD(t->TxtAddress2.str() + n(2), BillingAddress3);
    KORV_CLIENT_FIELD(t->TxtCityStateProvince.str(), BillingCity);
    KORV_CLIENT_FIELD(t->TxtZipCodePostalCode2.str(), BillingZip);
    KORV_CLIENT_FIELD(t->TxtAttn.str(), BillingAttention);
    KORV_CLIENT_FIELD(t->TxtExportAccountInfo.str(), BillingExport);
    KORV_CLIENT_FIELD(t->TxtPayments.str(), PaymentsLeft);
    KORV_CLIENT_FIELD(t->TxtSecurity2.str(), SecurityPhone);
    KORV_CLIENT_FIELD(t->TxtEMail.str(), ClientEmail);
    KORV_CLIENT_FIELD(t->TxtCompany.str(), ClientInstaller);
    KORV_CLIENT_FIELD(t->TxtInstallationDate2.str(), InstallationDate);
    KORV_CLIENT_FIELD(t->TxtReceiverPhoneNumber.str(), ReceiverPhone);
    KORV_CLIENT_FIELD(t->TxtTransmitterPhoneNumber.str(), TransmitterPhone);
    KORV_CLIENT_FIELD(t->TxtGuardRound.str(), GuardTourLink);
    KORV_CLIENT_FIELD(t->TxtAutoTest.str(), TestSignalLink);
    KORV_CLIENT_FIELD(t->TxtGroups.str(), GroupSlots);
#undef KORV_CLIENT_FIELD
    // The getters capture the index by value, because they run during the merge, long after the
    // loop has ended.
    for (size_t i = 0; i < kServiceLineCount; ++i)
        f.push_back(DossierClientField(
            t->TxtServiceDescription.str() + n(static_cast<int>(i)), [i](TClientRecord & r) -> auto& {
                return r.Services[i];
            }));
    for (size_t i = 0; i < 4; ++i)
        f.push_back(DossierClientField(
            t->TxtMemo.str() + n(static_cast<int>(i)), [i](TClientRecord & r) -> auto& { return r.PermanentMemo[i]; }));
    for (size_t i = 0; i < 5; ++i)
        f.push_back(DossierClientField(
            t->TxtInfoOnTheInstallation.str() + n(static_cast<int>(i)), [i](TClientRecord & r) -> auto& {
                return r.InstallationInfo[i];
            }));
    // Every partition's fields are entries of their own, so edits that two stations made to
    // different partitions of one account can both stand.
    for (size_t p = 0; p < kPartitionCount; ++p) {
        const std::string of = " (" + t->TxtPartition.str() + n(static_cast<int>(p)) + ")";
        f.push_back(DossierClientField(
            t->TxtPartitionName.str() + of, [p](TClientRecord & r) -> auto& { return r.Partitions[p].PartitionName; }));
        f.push_back(DossierClientField(
            t->TxtPhoneNumber.str() + of, [p](TClientRecord & r) -> auto& { return r.Partitions[p].PartitionPhone1; }));
        f.push_back(DossierClientField(
            t->TxtPhoneNumber2.str() + of, [p](TClientRecord & r) -> auto& {
                return r.Partitions[p].PartitionPhone2;
            }));
        f.push_back(DossierClientField(
            t->TxtSchedule.str() + of, [p](TClientRecord & r) -> auto& { return r.Partitions[p].ScheduleLink; }));
        f.push_back(DossierClientField(
            t->TxtUsers.str() + of, [p](TClientRecord & r) -> auto& { return r.Partitions[p].FirstUserBlock; }));
        f.push_back(DossierClientField(
            t->TxtAlarmCodes.str() + of, [p](TClientRecord & r) -> auto& { return r.Partitions[p].FirstCodeBlock; }));
    }
    return f;
}

} // namespace

// Compares with a copy of the snapshot so that the method can stay const; Changes makes the same
// comparison but aligns savedClient_ itself.
bool TDossierSession::ClientUnchanged() const {
    TClientRecord saved = savedClient_;
    CopyWorkingFields(client_, saved);
    return client_ == saved;
}

TDossierChanges TDossierSession::Changes() {
    changes_ = {};
    // Without an open, editable account, or when the record and its snapshot have different
    // account numbers, there is nothing to compare and no change is reported.
    if (!isOpen() || readOnly() || !(client_.Account == savedClient_.Account))
        return changes_;
    // Runs before any comparison, so what the hook puts into the working copies is still counted
    // as an edit.
    if (beforeCompare_)
        beforeCompare_();
    CopyWorkingFields(client_, savedClient_);
    const Parts& p = *parts_;
    changes_.client = !(client_ == savedClient_);
    changes_.schedule = !(p.schedule == p.savedSchedule) || p.scheduleControl != p.savedScheduleControl ||
                        !(p.scheduleExpiry == p.savedScheduleExpiry);
    changes_.linked = !LinkedUnchanged();
    changes_.users = !(p.users == p.savedUsers);
    changes_.quote = savedQuote_.empty() ? !quote_.empty() : quote_ != savedQuote_;
    return changes_;
}

namespace {

// The first failure of a save whose steps go on past a failed one.
class TFirstFailure {
public:
    // True when `s` is ok.
    bool Note(const Status& s) {
        // Later failures are not kept, but each call still returns the result of its own step, so
        // that a caller can stop that step while the save goes on.
        if (!s.ok() && first_.ok())
            first_ = s;
        return s.ok();
    }
    const Status& first() const { return first_; }

private:
    // Relies on a default Status being ok: that is how Note recognises that nothing has failed
    // yet, and it is what a save without failures returns.
    Status first_;
};

// A linked record edited in the dossier (`cur`, loaded as `was`) rewritten by `update` at `link` on
// the record as the file holds it now, in the fields `take` finds edited; `cur` becomes what was
// written. Nothing when it was not edited.
template <class Record, class Take>
bool UpdateEdited(TFirstFailure& f, Status (*update)(int32_t, const std::function<void(Record&)>&, Record*),
                  int32_t link, const std::string& account, Record& cur, const Record& was, Take take) {
    if (cur == was)
        return true;
    // The written record is collected apart from `cur`, so a failed update leaves the operator's
    // values as they were for another try.
    Record written;
    if (!f.Note(update(
            link,
            [&](Record& r) {
                r.Account = account;
                take(r, cur, was);
            },
            &written)))
        return false;
    // From here on `cur` also carries what others changed in the fields not edited here, so the
    // snapshot taken from it later matches the file.
    cur = written;
    return true;
}

} // namespace

// Everything one save reads and changes, detached from the live session: the steps update links
// and snapshots in here, and AdoptSaved brings them back afterwards.
struct TDossierSession::TSaveCopy {
    // False: nothing to write (no dossier, or the viewer's).
    bool writable = false;
    TDossierChanges changes;
    // Points at the login the dossier session uses, which has to outlive this copy.
    const Session* session = nullptr;
    std::shared_ptr<const TCompanyConfig> config;
    TClientRecord client, savedClient;
    std::string quote, savedQuote;
    bool quotePieces = false;
    Parts parts;

    // The save's steps, one a tab or part, in SaveCopy's order. Each notes its failures in `f`; a
    // part's snapshot follows its copy only when the whole part was written. True: all written.
    void SaveSchedule(TFirstFailure& f);
    void SaveLinked(TFirstFailure& f);
    bool SaveAutoTest(TFirstFailure& f);
    bool SaveGuardTour(TFirstFailure& f);
    bool SaveCodes(TFirstFailure& f);
    bool SavePagerContact(TFirstFailure& f);
    void SaveUsers(TFirstFailure& f);
    void SaveQuote(TFirstFailure& f);
    bool SaveGroups(TFirstFailure& f);
    void SaveClient(TFirstFailure& f);
};

std::shared_ptr<TDossierSession::TSaveCopy> TDossierSession::CopyForSave() {
    auto copy = std::make_shared<TSaveCopy>();
    // Comes before anything is copied, because its hook may still alter the working copies and it
    // also brings the snapshot's working fields up to date.
    copy->changes = Changes();
    if (!isOpen() || readOnly())
        return copy;
    copy->writable = true;
    copy->session = &session_;
    copy->config = config();
    copy->client = client_;
    copy->savedClient = savedClient_;
    copy->quote = quote_;
    copy->savedQuote = savedQuote_;
    copy->quotePieces = quotePieces_;
    copy->parts = *parts_;
    return copy;
}

// Takes the results of a save back into the live session. The working copies are replaced whole,
// so the account must not be edited between CopyForSave and this call.
void TDossierSession::AdoptSaved(const TSaveCopy& copy) {
    // The dossier moved on meanwhile (closed, another account or partition): nothing of it is this one's.
    if (!copy.writable || !isOpen() || readOnly() || !(client_.Account == copy.client.Account) ||
        client_.CurrentPartition != copy.client.CurrentPartition)
        return;
    client_ = copy.client;
    savedClient_ = copy.savedClient;
    quote_ = copy.quote;
    savedQuote_ = copy.savedQuote;
    quotePieces_ = copy.quotePieces;
    // A save loads nothing, so the live counters outlast the exchange of the parts; those in the
    // copy may be older and would set them back.
    const uint64_t scheduleLoads = parts_->scheduleLoads, linkedLoads = parts_->linkedLoads,
                   usersLoads = parts_->usersLoads;
    *parts_ = copy.parts;
    parts_->scheduleLoads = scheduleLoads;
    parts_->linkedLoads = linkedLoads;
    parts_->usersLoads = usersLoads;
}

Status TDossierSession::Save() {
    // The copy is adopted after a failed save too: the steps that did succeed have changed links
    // and snapshots, and the session must know them or it would write those parts again under
    // outdated links.
    const std::shared_ptr<TSaveCopy> copy = CopyForSave();
    const Status s = SaveCopy(*copy);
    AdoptSaved(*copy);
    return s;
}

// A failed step does not stop the steps after it, except that the record is not written when the
// groups fail. The result is the first failure. Parts that were written count as saved, and the
// others stay edits for the next save.
Status TDossierSession::SaveCopy(TSaveCopy& d) {
    if (!d.writable)
        return Status::OK();
    const TDossierChanges c = d.changes;
    TFirstFailure f;
    if (c.schedule)
        d.SaveSchedule(f);
    if (c.linked)
        d.SaveLinked(f);
    if (c.users)
        d.SaveUsers(f);
    // Older pieces the quote was read from are merged into its text by any save.
    if (c.quote || d.quotePieces)
        d.SaveQuote(f);
    // Group memberships toggled in the dossier reach the member files with the save, before the
    // record: a record whose slots could not be matched by its member files is left unsaved. The
    // record goes last, since the steps above may have changed its links.
    if (d.SaveGroups(f))
        d.SaveClient(f);
    return f.first();
}

void TDossierSession::TSaveCopy::SaveSchedule(TFirstFailure& f) {
    Parts& p = parts;
    const std::string account = client.Account.str();
    const int part = client.CurrentPartition;
    TPartitionBlock& block = client.Partitions[static_cast<size_t>(part)];
    bool ok = true;
    // With control on, the schedule is written. With control off and a link present, the schedule
    // is cleared and its number released. With neither, there is nothing to write and the snapshot
    // simply follows.
    if (p.scheduleControl) {
        p.schedule.Account = account;
        p.schedule.Partition = static_cast<uint8_t>(part);
        // Handed over as a local that WriteSchedule may change. The record takes it only after a
        // successful write, so a failure leaves the old link in place.
        int32_t link = block.ScheduleLink;
        ok = f.Note(WriteSchedule(link, p.schedule));
        if (ok)
            block.ScheduleLink = link;
        // The temporary schedule's end goes with the periods it switched: a marker removed on the
        // tab before the save would leave a declined edit's schedule without its end.
        if (ok)
            ok = f.Note(IsDateEmpty(p.scheduleExpiry) ? DeleteScheduleExpiry(account, part)
                                                      : WriteScheduleExpiry(account, p.scheduleExpiry, part));
    } else if (block.ScheduleLink >= 0) {
        // Cleared at its number before the number is offered to others.
        int32_t link = block.ScheduleLink;
        ClearSchedule(p.schedule, *config);
        ok = f.Note(WriteSchedule(link, p.schedule)) && f.Note(FreeListRelease(kScheduleFreeList, link));
        if (ok) {
            // These two results are noted but do not keep the link: the number has already been
            // released, and a record still pointing at it could end up sharing the schedule with
            // the number's next owner.
            f.Note(ClearAreaState(account, part));
            f.Note(DeleteScheduleExpiry(account, part));
            block.ScheduleLink = -1;
        }
    }
    // When the schedule was written but its end was not, the snapshot stays old, so the next save
    // writes both again.
    if (ok) {
        p.savedSchedule = p.schedule;
        p.savedScheduleControl = p.scheduleControl;
        p.savedScheduleExpiry = p.scheduleExpiry;
    }
}

// The test signal and the guard tour are rewritten only when edited, and then only in the fields
// edited, on the record as it is now: the intake restamps the last test and marks the rounds while
// the dossier is open.
void TDossierSession::TSaveCopy::SaveLinked(TFirstFailure& f) {
    // In the lines below the call stands to the left of &&, so each step runs even when an earlier
    // one failed. Turned round, one failure would skip the remaining steps.
    bool ok = SaveAutoTest(f);
    ok = SaveGuardTour(f) && ok;
    ok = SaveCodes(f) && ok;
    ok = SavePagerContact(f) && ok;
    if (ok) {
        Parts& p = parts;
        p.savedCodes = p.codes;
        p.savedNotes = p.notes;
        p.savedAutoTest = p.autoTest;
        p.savedPager = p.pager;
        p.savedGuardTour = p.guardTour;
        p.savedAutoTestPresent = p.autoTestPresent;
        p.savedGuardTourPresent = p.guardTourPresent;
    }
}

// The presence flag and the link decide together: present without a link adds a record, present
// with one updates it, absent with a link deletes it, and absent without one does nothing.
bool TDossierSession::TSaveCopy::SaveAutoTest(TFirstFailure& f) {
    Parts& p = parts;
    const std::string account = client.Account.str();
    if (p.autoTestPresent) {
        p.autoTest.Account = account;
        if (client.TestSignalLink < 0) {
            int32_t link = -1;
            const bool ok = f.Note(AddAutoTest(p.autoTest, link));
            // The link is kept even when the add reports a failure: a record that did get a number
            // would otherwise be reached by nothing, while with its link the next save can update
            // it.
            if (link >= 0)
                client.TestSignalLink = link;
            return ok;
        }
        return UpdateEdited(f, UpdateAutoTest, client.TestSignalLink, account, p.autoTest, p.savedAutoTest,
                            [](TAutoTestRecord& r, const TAutoTestRecord& cur, const TAutoTestRecord& was) {
                                TakeEdited(r.Period, cur.Period, was.Period);
                                TakeEdited(r.Grace, cur.Grace, was.Grace);
                                TakeEdited(r.AlwaysExpected, cur.AlwaysExpected, was.AlwaysExpected);
                            });
    }
    if (client.TestSignalLink < 0)
        return true;
    if (!f.Note(DeleteAutoTest(client.TestSignalLink)))
        return false;
    client.TestSignalLink = -1;
    return true;
}

bool TDossierSession::TSaveCopy::SaveGuardTour(TFirstFailure& f) {
    Parts& p = parts;
    const std::string account = client.Account.str();
    int32_t link = client.GuardTourLink;
    if (p.guardTourPresent) {
        p.guardTour.Account = account;
        // A new tour is written whole, since there is no stored record to merge with. The link
        // goes into the client record, which SaveClient writes at the end.
        if (link < 0) {
            if (!f.Note(WriteGuardTour(p.guardTour, link)))
                return false;
            client.GuardTourLink = link;
            return true;
        }
        return UpdateEdited(f, UpdateGuardTour, link, account, p.guardTour, p.savedGuardTour,
                            [](TGuardTourRecord& r, const TGuardTourRecord& cur, const TGuardTourRecord& was) {
                                TakeEdited(r.Delay, cur.Delay, was.Delay);
                                // Times and Marks run in parallel, one pair for each round, and
                                // each value is merged on its own. A mark the intake sets on one
                                // round while the dossier is open therefore survives an edit of
                                // another round.
                                for (size_t i = 0; i < r.Times.size(); ++i) {
                                    TakeEdited(r.Times[i], cur.Times[i], was.Times[i]);
                                    TakeEdited(r.Marks[i], cur.Marks[i], was.Marks[i]);
                                }
                            });
    }
    if (link < 0)
        return true;
    if (!f.Note(DeleteGuardTour(link)))
        return false;
    client.GuardTourLink = link;
    return true;
}

// The code notes, then the code table, then the notes of deleted codes.
bool TDossierSession::TSaveCopy::SaveCodes(TFirstFailure& f) {
    Parts& p = parts;
    const std::string account = client.Account.str();
    for (size_t i = 0; i < p.notes.size(); ++i) {
        if (IsCodeNoteEmpty(p.notes[i]))
            continue;
        p.notes[i].Account = account;
        // notes[i] belongs to codes[i]. The pattern is copied at each save, so that a note follows
        // its code when the pattern was edited.
        p.notes[i].CodePattern = p.codes[i].CodePattern;
    }
    // The notes go first because the entries of the table written next carry the links to them. A
    // failure here does not hold the table back; it only makes the result false.
    bool ok = f.Note(SaveCodeNotes(p.notes, p.codes));
    // Stops before any note is deleted: the table in the file may still be the old one, with links
    // to those notes.
    if (!f.Note(SaveCodeTable(client, p.codes, p.codeBlocks)))
        return false;
    // The notes of deleted codes: once the table no longer links them, nothing else would.
    for (const TCodeEntry& was : p.savedCodes) {
        int32_t link = was.NoteLink;
        const auto linked = [link](const TCodeEntry& e) { return e.NoteLink == link; };
        // A note goes only when no entry at all links it, so a code moved to another row keeps its
        // note. If the saved table linked notes 12 and 15 and the present one links only 12, note
        // 15 is deleted.
        if (link >= 0 && std::none_of(p.codes.begin(), p.codes.end(), linked))
            ok = f.Note(DeleteCodeNote(link)) && ok;
    }
    return ok;
}

bool TDossierSession::TSaveCopy::SavePagerContact(TFirstFailure& f) {
    TPagerRecord& pager = parts.pager;
    pager.Account = client.Account.str();
    // Passed as a local, so that the record takes a new offset only after the contact has been
    // written.
    int32_t offset = client.NoticeContact;
    if (!f.Note(WritePagerContact(pager, offset, pager.Kind != kNoticeNone)))
        return false;
    client.NoticeContact = offset;
    return true;
}

void TDossierSession::TSaveCopy::SaveUsers(TFirstFailure& f) {
    Parts& p = parts;
    if (f.Note(SaveUserList(client, p.users, p.userBlocks, TUserPlaces::KeepResponsibles)))
        p.savedUsers = p.users;
}

void TDossierSession::TSaveCopy::SaveQuote(TFirstFailure& f) {
    // The flag is cleared only after success, when the pieces have been erased. While it stays
    // set, every later save tries again even if the text was not edited.
    if (f.Note(SaveQuoteText(client.Account.str(), quote))) {
        savedQuote = quote;
        quotePieces = false;
    }
}

bool TDossierSession::TSaveCopy::SaveGroups(TFirstFailure& f) {
    if (client.GroupSlots == savedClient.GroupSlots)
        return true;
    // The loaded slots tell which memberships were added or dropped. The new slots go by pointer,
    // so a correction made to them reaches the record that is written next.
    return f.Note(SaveGroupMembers(client.Account.str(), savedClient.GroupSlots, &client.GroupSlots));
}

// Only the fields changed here go into the record as the file holds it: another station's change
// of the others (an import, a driver verb) stands, and a field both changed keeps its value.
void TDossierSession::TSaveCopy::SaveClient(TFirstFailure& f) {
    if (client == savedClient)
        return;
    int32_t recno = -1;
    // Copied before the call, because SaveClientMerged gets `client` itself and may rewrite it,
    // while the merge needs the loaded and the edited values unchanged.
    const TClientRecord filled = savedClient, edited = client;
    const auto fields = DossierClientFields();
    std::vector<TFieldConflict> conflicts;
    f.Note(SaveClientMerged(
        client,
        [&](TClientRecord* stored) {
            // Emptied at the start of each run, so that a merge that is repeated does not list the
            // same conflict twice.
            conflicts.clear();
            // `stored` is the target of the merge, so the values found in the file are read from a
            // copy that the merge does not alter.
            const TClientRecord now = *stored;
            return MergeChangedFields(fields, filled, edited, now, stored, &conflicts);
        },
        *session, &recno));
    // A record number is taken as the sign that the record was written, so the snapshot follows
    // even when conflicts are reported below.
    if (recno >= 0)
        savedClient = client;
    if (!conflicts.empty())
        f.Note(ChangedMeanwhile(CurrentLangue()->TxtChangedMeanwhile, conflicts));
}

void TDossierSession::DropEdits() {
    // AskSave calls Changes first, which gives the snapshot the current partition. Without that,
    // restoring the record could jump back to the partition of the last load or save.
    client_ = savedClient_;
    quote_ = savedQuote_;
    Parts& p = *parts_;
    p.autoTest = p.savedAutoTest;
    p.pager = p.savedPager;
    p.guardTour = p.savedGuardTour;
    DropPartitionEdits();
    p.autoTestPresent = p.savedAutoTestPresent;
    p.guardTourPresent = p.savedGuardTourPresent;
}

void TDossierSession::DropPartitionEdits() {
    Parts& p = *parts_;
    p.schedule = p.savedSchedule;
    p.scheduleControl = p.savedScheduleControl;
    p.scheduleExpiry = p.savedScheduleExpiry;
    p.codes = p.savedCodes;
    p.notes = p.savedNotes;
    p.users = p.savedUsers;
    // The flags follow the codes' types.
    p.autoTestPresent = p.savedAutoTestPresent;
    p.guardTourPresent = p.savedGuardTourPresent;
}

void TDossierSession::ShowCodeEntryDefault(int index, const std::function<void(TCodeEntry&)>& change) {
    if (!isOpen() || readOnly() || index < 0 || index >= kCodeTableSize)
        return;
    Parts& p = *parts_;
    TCodeEntry& cur = p.codes[static_cast<size_t>(index)];
    TCodeEntry& saved = p.savedCodes[static_cast<size_t>(index)];
    // Has to be taken before `change` runs. An entry without edits gets the default in both
    // copies, so that showing it is no edit; an entry already edited keeps its snapshot and stays
    // an edit.
    const bool asSaved = cur == saved;
    change(cur);
    if (asSaved)
        saved = cur;
}

// --- Loading ---

void TDossierSession::LoadSchedule() {
    Parts& p = *parts_;
    const int part = partition();
    const int32_t link = client_.Partitions[static_cast<size_t>(part)].ScheduleLink;
    ReadSchedule(link, p.schedule, *config());
    // The switch is not stored by itself: a partition has a schedule of its own exactly when its
    // link is not negative. SaveSchedule keeps to this by setting the link to -1 when the switch
    // is off.
    p.scheduleControl = link >= 0;
    ReadScheduleExpiry(client_.Account.view(), p.scheduleExpiry, part);
    p.savedSchedule = p.schedule;
    p.savedScheduleControl = p.scheduleControl;
    p.savedScheduleExpiry = p.scheduleExpiry;
    ++p.scheduleLoads;
}

void TDossierSession::LoadLinked(bool pagerToo) {
    Parts& p = *parts_;
    // The pager is optional so that TabShown can read the codes anew while an edited contact
    // stays.
    if (pagerToo) {
        // Read through a local, so that a change the call might make to the offset does not reach
        // the record and look like an edit.
        int32_t offset = client_.NoticeContact;
        ReadPagerContact(p.pager, offset);
        p.savedPager = p.pager;
    }
    const int32_t first = client_.Partitions[static_cast<size_t>(partition())].FirstCodeBlock;
    LoadCodeTable(p.codes, p.codeBlocks, first);
    // The codes have to be loaded first, since the notes are looked up for the entries just read.
    LoadCodeNotes(p.notes, p.codes);
    ReadAutoTest(p.autoTest, client_.TestSignalLink);
    int32_t tour = client_.GuardTourLink;
    ReadGuardTour(p.guardTour, tour);
    p.savedCodes = p.codes;
    p.savedNotes = p.notes;
    p.savedAutoTest = p.autoTest;
    p.savedGuardTour = p.guardTour;
    p.autoTestPresent = p.savedAutoTestPresent = client_.TestSignalLink >= 0;
    p.guardTourPresent = p.savedGuardTourPresent = client_.GuardTourLink >= 0;
    ++p.linkedLoads;
}

void TDossierSession::LoadUsers() {
    Parts& p = *parts_;
    // A damaged chain loads as far as it goes; the next save writes a sound one.
    (void)LoadUserList(p.users, p.userBlocks, client_.Partitions[static_cast<size_t>(partition())].FirstUserBlock);
    p.savedUsers = p.users;
    ++p.usersLoads;
}

void TDossierSession::LoadQuote() {
    quote_ = LoadQuoteText(client_.Account.view());
    savedQuote_ = quote_;
    // Remembered apart from the text, because a save has to merge and erase the pieces even when
    // the quote itself was not edited.
    quotePieces_ = IsSideFileAccount(client_.Account.view()) && QuoteHasPieces(client_.Account.view());
}

void TDossierSession::ReloadQuote() {
    // A quote with unsaved typing is left alone; reading it again would replace both the text and
    // the snapshot that shows the edit.
    if (isOpen() && quote_ == savedQuote_)
        LoadQuote();
}

// Loads what the first tab needs, right after an account is opened. Unlike TabShown it does not
// look for unsaved edits, and at the end it takes the record as its own snapshot, so an edit made
// before this call would be overwritten or pass for saved.
void TDossierSession::Prepare(TDossierTab tab) {
    if (!isOpen())
        return;
    ReadCity(city_, client_.CityNumber);
    LoadQuote();
    switch (tab) {
    case TDossierTab::AlarmCodes:
        LoadLinked(true /*pagerToo*/);
        break;
    case TDossierTab::Users:
        LoadUsers();
        break;
    case TDossierTab::Schedule:
        LoadSchedule();
        break;
    default:
        break;
    }
    savedClient_ = client_;
}

void TDossierSession::TabShown(TDossierTab tab) {
    if (!isOpen())
        return;
    // A part is read afresh only when it holds no unsaved edit: a reload under the operator would
    // silently drop what was typed.
    const Parts& p = *parts_;
    const bool usersAsLoaded = p.users == p.savedUsers;
    switch (tab) {
    case TDossierTab::Users:
        if (usersAsLoaded)
            LoadUsers();
        break;
    case TDossierTab::Schedule:
        if (p.schedule == p.savedSchedule && p.scheduleControl == p.savedScheduleControl &&
            p.scheduleExpiry == p.savedScheduleExpiry)
            LoadSchedule();
        break;
    case TDossierTab::AlarmCodes: {
        if (usersAsLoaded)
            LoadUsers();
        const bool pagerAsLoaded = p.pager == p.savedPager;
        // The codes, notes, test signal and guard tour are reloaded together or not at all,
        // because notes and codes match by position and one load replaces them all. The pager
        // stands apart and is read afresh even when the others hold edits.
        if (p.codes == p.savedCodes && p.notes == p.savedNotes && p.autoTest == p.savedAutoTest &&
            p.guardTour == p.savedGuardTour && p.autoTestPresent == p.savedAutoTestPresent &&
            p.guardTourPresent == p.savedGuardTourPresent)
            LoadLinked(pagerAsLoaded);
        else if (pagerAsLoaded) {
            int32_t offset = client_.NoticeContact;
            ReadPagerContact(parts_->pager, offset);
            parts_->savedPager = parts_->pager;
        }
        break;
    }
    default:
        break;
    }
}

void TDossierSession::AfterTabChange() {
    if (!isOpen() || readOnly())
        return;
    TClientRecord filled = client_;
    ApplyBillingDefaults(filled, city_);
    // A default fills the copy; where the snapshot held the same, it fills the snapshot too, so that
    // moving between tabs is no edit of the account.
    auto follow = [](auto& cur, auto& saved, const auto& def) {
        // With an empty name in both copies and the default Smith, both become Smith and no edit
        // shows. If the operator cleared a saved Jones, the copies differ, so only the working
        // copy becomes Smith and the edit remains. The snapshot must be compared before `cur` is
        // overwritten.
        if (cur == def)
            return;
        if (saved == cur)
            saved = def;
        cur = def;
    };
    follow(client_.AccountingNumber, savedClient_.AccountingNumber, filled.AccountingNumber);
    follow(client_.BillingName, savedClient_.BillingName, filled.BillingName);
    follow(client_.BillingAddress1, savedClient_.BillingAddress1, filled.BillingAddress1);
    follow(client_.BillingAddress2, savedClient_.BillingAddress2, filled.BillingAddress2);
    follow(client_.BillingAddress3, savedClient_.BillingAddress3, filled.BillingAddress3);
    follow(client_.BillingCity, savedClient_.BillingCity, filled.BillingCity);
    follow(client_.BillingZip, savedClient_.BillingZip, filled.BillingZip);
}

// --- The client and miscellaneous tabs ---

std::string TDossierSession::Text(TClientField field) const {
    std::string text;
    WithField(client_, field, [&text](const auto& s) { text = s.str(); });
    return text;
}

int TDossierSession::Capacity(TClientField field) {
    // An empty record is enough: the capacity belongs to the field's type, and the record only
    // serves to pick that type.
    TClientRecord r;
    int capacity = 0;
    WithField(r, field, [&capacity](const auto& s) { capacity = std::decay_t<decltype(s)>::kCapacity; });
    return capacity;
}

void TDossierSession::SetText(TClientField field, std::string_view bytes) {
    if (!isOpen() || readOnly())
        return;
    TClientRecord& saved = savedClient_;
    // Both records must select the same partition, or a partition's name or phone would be
    // compared with the text of another one.
    saved.CurrentPartition = client_.CurrentPartition;
    WithField(client_, field, [&](auto& cur) {
        using Text = std::decay_t<decltype(cur)>;
        // Brought into the field's own type first, so that the comparison sees the text as the
        // field can hold it.
        const Text typed(bytes);
        WithField(saved, field, [&](const auto& before) {
            // The inner lambda is compiled for every string type WithField can pass, but the
            // assignment is valid only for the matching one. When the text reads the same as
            // before, the snapshot's own value is put back, so typing something and undoing it
            // leaves no difference in the record.
            if constexpr (std::is_same_v<std::decay_t<decltype(before)>, Text>)
                cur = before.view() == typed.view() ? before : typed;
        });
    });
}

void TDossierSession::SetCity(int32_t number) {
    if (!isOpen() || readOnly())
        return;
    // Every negative number is stored as -1, so -7 becomes -1. Other numbers must fit into 16
    // bits.
    client_.CityNumber = static_cast<int16_t>(number < 0 ? -1 : number);
    // city_ has to follow the number, because AfterTabChange takes the default billing city from
    // it.
    ReadCity(city_, client_.CityNumber);
}

std::string TDossierSession::PartitionCaption() const {
    std::string caption = CurrentLangue()->TxtPartition.str();
    // Blanks at the end of the translated word are cut, so that exactly one separates it from the
    // number: 1234 Partition 0. The number counts from zero, like the key in PartitionHint.
    while (!caption.empty() && caption.back() == ' ')
        caption.pop_back();
    return client_.Account.str() + " " + caption + " " + std::to_string(partition());
}

std::string TDossierSession::PartitionHint(int partition) const {
    if (partition < 0 || partition >= kPartitionCount)
        return {};
    // Partitions 0 to 9 get their own digit and any later one gets A, so partition 3 named Shop
    // gives <Alt 3> Shop.
    const char key = partition < 10 ? static_cast<char>('0' + partition) : 'A';
    return std::string("<Alt ") + key + "> " + client_.Partitions[static_cast<size_t>(partition)].PartitionName.str();
}

} // namespace korv
