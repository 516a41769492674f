// The account dossier's session: one account and one of its eleven partitions open at a time, held in
// working copies that every edit changes, next to snapshots taken when each copy was loaded or saved.
//
// Working copies and their snapshots (parts):
//   client     the account record (TClientRecord); its last byte is the current partition
//   schedule   the current partition's schedule, whether opening/closing control is on, its expiry
//   linked     the current partition's alarm codes and their notes, and the account's test signal,
//              notice contact and guard tour
//   users      the current partition's users (saved with users 1 to 10 in their places: they are
//              the procedures' responsibles)
//   quote      the account's quote text (<ACCOUNT>.TXT with its older pieces)
//
// The edit model: edits change the copies only; Changes() compares each copy with its snapshot byte
// for byte; Save() writes the parts that changed (and the account record last, when it differs, since
// the other parts may have changed its links); before the dossier moves to another account or
// partition, or is left, the operator is asked "Save" (Yes, No, Cancel) when anything changed, and No
// drops the edits that would otherwise travel along.
//
// Loading: what every dossier shows (the account record, its city, the quote text) is loaded when the
// dossier is prepared; the other parts load when their tab is shown, from the data files, when their
// copy still equals its snapshot: a part with unsaved edits is never reloaded under them.
//
// The edit lock: an account open here (found, browsed to, or new) holds its number as key in
// \KORV\CLIENT.LCK for this session's operator, from the moment it is opened to every way out: Close,
// a move to another account (the key is handed over only once the other account is locked), the
// session's destruction. The read-only viewer of the alarm screen takes no key and never changes.
//
// Everything runs on the GUI thread of the main program but SaveCopy, which writes a copy taken
// there (CopyForSave) on the page's job; messages and questions go through the program's prompter.
#pragma once

#include "accounts/AccountBrowse.h"
#include "platform/Status.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/CodeNotes.h"
#include "store/accounts/NoticeContacts.h"
#include "store/accounts/Schedules.h"
#include "store/accounts/Users.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korv {

// The tabs of the dossier, in their order.
enum class TDossierTab {
    Client,
    Misc,
    Schedule,
    GuardTour, // never shown: its settings travel with the alarm codes
    Users,
    AlarmCodes,
    Installation,
    Billing,
    Groups,
    Events,
    Pictures,
};
inline constexpr int kDossierTabCount = 11;

// The texts of the client and miscellaneous tabs, each a field of the account record (the partition's
// name and telephones those of the current partition).
enum class TClientField {
    Name,
    Address1,
    Address2,
    Address3,
    Zip,
    Email,
    PartitionName,
    Phone1,
    Phone2,
    Security,
    Note1,
    Note2,
    Note3,
    Note4,
};

// Which parts differ from their snapshots.
struct TDossierChanges {
    bool client = false;
    bool schedule = false;
    bool linked = false;
    bool users = false;
    bool quote = false;
    bool any() const { return client || schedule || linked || users || quote; }
};

// How the dossier was opened.
enum class TDossierOrigin { None, Find, Add, Viewer };

class TDossierSession {
public:
    using ConfigSource = std::function<std::shared_ptr<const TCompanyConfig>()>;

    // REQUIRES: `session` and `config` stay valid while the session is used; its destruction only
    // frees the key it holds.
    TDossierSession(const Session& session, ConfigSource config);
    ~TDossierSession();
    TDossierSession(const TDossierSession&) = delete;
    TDossierSession& operator=(const TDossierSession&) = delete;

    // --- Opening and leaving ---

    // The find tab: the first account of the criteria, loaded and locked. The criteria are kept for
    // the moves to the previous and next account.
    TBrowseResult Find(const TBrowseCriteria& criteria);

    enum class TNewResult { Opened, Exists, NoNumber, Locked };
    // The add tab: a new account from `number` (the stored form of the typed number) through
    // MakeUniqueAccountNumber; its number is locked so that no other station adds it meanwhile.
    // Exists: "This account number already exists" was shown; NoNumber: no free number fits.
    TNewResult OpenNew(std::string_view number, bool automatic, bool hexadecimal);

    // The alarm screen's viewer: `client` (its current partition the one shown) read-only, no key.
    void View(const TClientRecord& client);
    // The same for an account read as the station reads it; false (and nothing open) when it does not
    // exist or the partition is not 0..10.
    bool View(std::string_view account, int partition);

    // The save question before the dossier moves or is left: nothing changed, or Yes and the save
    // went through, or No (the edits dropped: all of them, or with `partitionOnly` those of the
    // partition's records): true. Cancel, or a save that failed (said to the operator): false, and
    // nothing moves.
    // Without `mayCancel` the question is Yes/No.
    bool AskToSave(bool partitionOnly = false, bool mayCancel = true);
    // The question alone, for a caller that saves elsewhere (off the window's thread): Go (nothing
    // changed, or No and the edits dropped as above), Save (Yes: nothing written yet), Stay (Cancel).
    enum class TSaveAnswer { Go, Save, Stay };
    TSaveAnswer AskSave(bool partitionOnly = false, bool mayCancel = true);

    // Previous or next account by the criteria that opened the dossier (asks first). Found: the
    // dossier holds the other account and the key moved to it; any other result leaves the dossier
    // as it was. NoCriterion as well when the operator cancelled the save question or the question
    // after it (SetBeforeLeave).
    TBrowseResult GoToAccount(bool forward);

    // Another partition (asks first). False when `partition` is the current one, out of 0..10, or the
    // operator cancelled.
    bool GoToPartition(int partition);

    // Leaves the dossier (asks first, the save question then SetBeforeLeave's): false when the
    // operator cancelled (the edits stay). Otherwise the key is freed and the session is empty.
    bool Leave();
    // Leaves the dossier after a Yes/No save question, whatever the answer (a save that failed was
    // told to the operator): the operator logged in now may not edit it.
    void LeaveWithoutCancel();
    // The logged-in operator may edit the open dossier: the modify right for an account found, the
    // add right for a new one; never in the viewer.
    bool MayEdit() const;

    // Frees the key and empties the session without a question (program exit, logout).
    void Close();

    bool isOpen() const { return origin_ != TDossierOrigin::None; }
    TDossierOrigin origin() const { return origin_; }
    bool readOnly() const { return origin_ == TDossierOrigin::Viewer; }
    const TBrowseCriteria& criteria() const { return criteria_; }
    // The browse position (BrowsePos): -1 until the first account of a search is found.
    int32_t browsePosition() const { return position_; }

    // --- The edit model ---

    // Called first by Changes(): the tabs copy what their boxes hold but have not stored yet.
    void SetBeforeCompare(std::function<void()> f) { beforeCompare_ = std::move(f); }
    // Called after the save question when the dossier moves to another account or is left: the
    // tabs' own question about what belongs to the account outside its records (a picked document).
    // False (only where `mayCancel`) stops the move or the leave as Cancel at the save question does.
    void SetBeforeLeave(std::function<bool(bool mayCancel)> f) { beforeLeave_ = std::move(f); }
    // The parts that differ from their snapshots (nothing for the viewer). The current partition,
    // the loaded flag and the last-saved stamps of the account record never count.
    TDossierChanges Changes();
    bool Modified() { return Changes().any(); }
    // Writes the parts that changed; the first failure comes back (the parts written stay written,
    // the others stay changed so that a later save writes them). CopyForSave, SaveCopy and
    // AdoptSaved in a row.
    [[nodiscard]] Status Save();
    // A save off the window's thread runs on a copy. CopyForSave (window's thread): the working
    // records and their snapshots as they are, the tabs' boxes stored first. SaveCopy (any thread):
    // writes the copy's changed parts as Save does, touching nothing of the session. AdoptSaved
    // (window's thread): the session's records and snapshots become the copy's as the save left them,
    // unless the dossier holds another account or partition by then.
    struct TSaveCopy;
    [[nodiscard]] std::shared_ptr<TSaveCopy> CopyForSave();
    [[nodiscard]] static Status SaveCopy(TSaveCopy& copy);
    void AdoptSaved(const TSaveCopy& copy);
    // The save item: Save(), telling the operator when something could not be written.
    bool SaveAll();
    // Every copy back to its snapshot (an account change, a dossier left without saving).
    void DropEdits();
    // The copies of the partition's records (schedule, codes, notes, users) back to their snapshots.
    void DropPartitionEdits();

    // --- Loading ---

    // Prepares the dossier for its account and current partition: the city, the quote text, and the
    // parts of `tab`; then the account record's snapshot is taken.
    void Prepare(TDossierTab tab);
    // A tab is shown: its parts are reloaded from the data files when their copy equals their
    // snapshot, never under unsaved edits. The alarm codes count as unchanged only when the test
    // signal and the guard tour are, too, so that their edits survive showing the tab again.
    void TabShown(TDossierTab tab);
    // Counts the loads (and resets) of each part's working copy, so that a tab can tell a copy loaded
    // afresh, which starts at its first row, from one it shows again.
    uint64_t scheduleLoads() const { return parts_->scheduleLoads; }
    uint64_t linkedLoads() const { return parts_->linkedLoads; }
    uint64_t usersLoads() const { return parts_->usersLoads; }
    // After a tab change: the empty billing fields take their defaults from the account (in the
    // snapshot too, so that looking at a tab changes nothing).
    void AfterTabChange();

    // --- The client and miscellaneous tabs ---

    int partition() const { return client_.CurrentPartition; }
    // The field's text (station bytes) and its capacity in bytes.
    std::string Text(TClientField field) const;
    static int Capacity(TClientField field);
    // Stores typed text (station bytes) cut to the capacity. Typing a text back to what was loaded
    // gives back the loaded bytes, so that a no-op edit changes nothing. Nothing in the viewer.
    void SetText(TClientField field, std::string_view bytes);
    // The account's city (record number in CITY.MDC; negative: none); the city record follows.
    void SetCity(int32_t number);
    const TCityRecord& city() const { return city_; }
    // "<account> Partition <n>", the caption of every tab.
    std::string PartitionCaption() const;
    // The hint of partition n's menu item: "<Alt n> " (A for 10) and its name.
    std::string PartitionHint(int partition) const;
    // The account record is as loaded or last saved, its working bytes aside (the client tab then
    // refreshes from it).
    bool ClientUnchanged() const;

    // --- Working copies (the tabs edit these; the snapshots are the session's) ---

    TClientRecord& client() { return client_; }
    const TClientRecord& client() const { return client_; }
    const TClientRecord& savedClient() const { return savedClient_; }
    TScheduleRecord& schedule() { return parts_->schedule; }
    bool& scheduleControl() { return parts_->scheduleControl; }
    TDateRec& scheduleExpiry() { return parts_->scheduleExpiry; }
    TCodeTable& codes() { return parts_->codes; }
    TCodeNotes& notes() { return parts_->notes; }
    TUserTable& users() { return parts_->users; }
    TAutoTestRecord& autoTest() { return parts_->autoTest; }
    TPagerRecord& pager() { return parts_->pager; }
    TGuardTourRecord& guardTour() { return parts_->guardTour; }
    // The account has a test-signal code, a guard-round code (at most one of each, in any partition):
    // set from the account's links when the codes are loaded, changed by the codes' types, and what
    // the save keeps or deletes the test-signal and guard-tour records by.
    bool& autoTestPresent() { return parts_->autoTestPresent; }
    bool& guardTourPresent() { return parts_->guardTourPresent; }
    // A value a tab puts in an entry merely by showing it (a row's defaults): it goes into the
    // working copy, and into the snapshot too where the snapshot held the entry's same bytes, so that
    // looking at the codes is no edit of them.
    void ShowCodeEntryDefault(int index, const std::function<void(TCodeEntry&)>& change);
    std::string& quote() { return quote_; }
    // The quote page shown: the text is read again from its files only while it holds no unsaved
    // typing, which a reload would drop.
    void ReloadQuote();
    const Session& session() const { return session_; }
    std::shared_ptr<const TCompanyConfig> config() const;

private:
    // SetBeforeLeave's question; true when there is none, or without `mayCancel`.
    bool AskBeforeLeave(bool mayCancel);

    // The records of the current partition and the account's linked records, with their snapshots.
    struct Parts {
        TScheduleRecord schedule, savedSchedule;
        bool scheduleControl = false, savedScheduleControl = false;
        TDateRec scheduleExpiry, savedScheduleExpiry;
        TCodeTable codes, savedCodes;
        TCodeBlockList codeBlocks{};
        TCodeNotes notes, savedNotes;
        TUserTable users, savedUsers;
        TUserBlockList userBlocks{};
        TAutoTestRecord autoTest, savedAutoTest;
        TPagerRecord pager, savedPager;
        TGuardTourRecord guardTour, savedGuardTour;
        bool autoTestPresent = false, savedAutoTestPresent = false;
        bool guardTourPresent = false, savedGuardTourPresent = false;
        uint64_t scheduleLoads = 0, linkedLoads = 0, usersLoads = 0;
    };

    void ResetParts();
    void Opened(const TClientRecord& r, TDossierOrigin origin);
    void LoadSchedule();
    void LoadLinked(bool pagerToo);
    void LoadUsers();
    void LoadQuote();
    bool LinkedUnchanged() const;

    const Session& session_;
    ConfigSource config_;
    TDossierOrigin origin_ = TDossierOrigin::None;
    TBrowseCriteria criteria_;
    int32_t position_ = -1;
    std::string lockedAccount_;
    TClientRecord client_, savedClient_;
    TCityRecord city_;
    std::string quote_, savedQuote_;
    // The quote was read from older pieces (.P0 to .P9) too: the next save merges them into .TXT.
    bool quotePieces_ = false;
    std::unique_ptr<Parts> parts_;
    TDossierChanges changes_;
    std::function<void()> beforeCompare_;
    std::function<bool(bool)> beforeLeave_;
};

// What the operator is told of a save that did not go through (`s` not ok), in the station's
// language: a field another station changed meanwhile as it is (the other changes were written),
// anything else after TxtAccountNotSaved.
std::string DossierSaveText(const Status& s);

// --- The quote text ---

// <ACCOUNT>.TXT followed by the older pieces <ACCOUNT>.P0 .. .P9 that exist, as stored (station bytes).
std::string LoadQuoteText(std::string_view account);
// Writes the text as <ACCOUNT>.TXT (erased when the text is empty) and erases the older pieces.
[[nodiscard]] Status SaveQuoteText(std::string_view account, std::string_view text);

// --- The billing defaults ---

// Fills the empty billing fields of `r` from the account: account number from the first partition's
// telephone 1 (last 8 digits), name, the three address lines (when billing line 1 is empty), the city
// name, the postal code.
void ApplyBillingDefaults(TClientRecord& r, const TCityRecord& city);

} // namespace korv
