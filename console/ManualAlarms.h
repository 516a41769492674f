// The alarm screen's create tab and its inactive list (the manual alarms and account options of
// GesAlarm without their widgets): finding an account, choosing one of its partitions and an
// option, and creating the event: a special event, a work order on the client's request, a late
// closing, a typed alarm code, or the deactivation of the account or of some of its codes; and
// reactivating a deactivation from the list.
//
// The form (console/forms/ManualCreateTab) owns one ManualAlarm, calls it from its widgets and
// draws what it answers. A created event is stored in the month's event database like a received
// one and handed to the alarm session (the `open` hook), which either shows it on the event page or
// closes it at once. Messages and questions go through the program's prompter. GUI thread only.
#pragma once

#include "console/AlarmNotices.h"
#include "store/accounts/Cities.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Installers.h"
#include "store/accounts/Schedules.h"
#include "store/config/Config.h"
#include "store/config/Session.h"
#include "store/events/EventPrinter.h"
#include "store/events/EventRecord.h"
#include "store/text/LangueTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class TStackJournal;

struct TSideFileGrid;

// --- The options ---

inline constexpr int kManualOptionNone = -1;
inline constexpr int kManualSpecialEvent = 0;
inline constexpr int kManualWorkOrder = 1;
inline constexpr int kManualLateClosing = 2;
inline constexpr int kManualAlarmCode = 3;
inline constexpr int kManualDisableAccount = 4;
inline constexpr int kManualDisableCode = 5;
inline constexpr int kManualOptionCount = 6;

// The rights the options need (Security.h numbering).
inline constexpr int kRightAlarmCodeEntry = 2;
inline constexpr int kRightDisableAccount = 3;
inline constexpr int kRightDisableCode = 4;
inline constexpr int kRightMemo = 18;

// Limits of the create tab's fields.
inline constexpr int kManualAccountChars = 10;
inline constexpr int kManualNameChars = 40;
inline constexpr int kManualAddressChars = 30;
inline constexpr int kManualPhoneChars = 20;
inline constexpr int kManualGroupChars = 8;
inline constexpr int kManualCodeChars = 20;
// The time box steps by a quarter of an hour.
inline constexpr int kManualMinuteStep = 15;

// What decides which options are open for the account's chosen partition.
struct TManualOptionFacts {
    bool serviceTicketPrinter = false; // this computer has a service-ticket printer
    bool partitionHasSchedule = false; // the partition has a work schedule
    bool rightCodeEntry = false;       // right 2
    bool rightDisableAccount = false;  // right 3
    bool rightDisableCode = false;     // right 4
    bool partitionDeactivated = false; // <account>.Z<partition> exists
};

// One row of the option table: the radio button's name, its caption, and the panels it shows.
struct TManualOptionRow {
    int value = kManualOptionNone;
    std::string_view radioName;
    std::string caption;
    bool codeEntry = false;  // the alarm code entry
    bool expiration = false; // the ending date and time
};

// The six options in order, captioned from `texts`.
std::array<TManualOptionRow, kManualOptionCount> ManualOptionTable(const TLangueTable& texts);
// Which of the six radio buttons are enabled.
std::array<bool, kManualOptionCount> EnabledManualOptions(const TManualOptionFacts& facts);
// Whether an event of `type` is closed as soon as it is created (it needs no handling): the
// schedule's display flags decide for normal openings and closings.
bool ClosesAtOnce(uint8_t type, const TScheduleRecord& schedule);

// --- The search fields and the partitions ---

struct TManualSearchFields {
    std::string number; // station bytes, as typed
    std::string name;
    std::string address;
    std::string phone;
    std::string group;
};

// Search modes (SearchMode).
inline constexpr int kSearchNew = 0;
inline constexpr int kSearchAccountOrder = 1;
inline constexpr int kSearchName = 2;
inline constexpr int kSearchAddress = 3;
inline constexpr int kSearchPhone = 4;
inline constexpr int kSearchGroup = 5;
inline constexpr int kSearchLoaded = 99;
inline constexpr uint8_t kNoChosenPartition = 255;

// An event created on the create tab or the inactive list, stored, for the alarm session.
struct TCreatedEvent {
    TEventRecord event;
    int32_t eventNumber = -1;
    std::shared_ptr<TClientRecord> client;
    int32_t clientRecordNumber = -1;
    std::string steps;
    TScheduleRecord schedule;
    TCityRecord city;
    TInstallerRecord installer;
    bool followUpWaiting = false;
    // Written and closed at once; otherwise shown on the event page.
    bool closeAtOnce = false;
    // One to be shown is recorded before it is stored, as a taken event is: a program killed from
    // then on leaves it to the next stack update, which queues it.
    std::shared_ptr<TStackJournal> journal;
};

class ManualAlarm {
public:
    struct Hooks {
        // A created event for the alarm session (ShowEvent or SaveAlarme).
        std::function<void(const TCreatedEvent&)> open;
        // This computer's SMS modem port, handed to the SMS sender.
        std::function<std::string()> smsPort;
        // Runs the created event's store writes off the window's thread (the alarm screen's page
        // job): `write` on a worker, the closure it returns back on the window's thread. False when it
        // could not start. None: both at once.
        std::function<bool(std::string what, std::function<std::function<void()>()> write)> runWrite;
    };

    // REQUIRES: `session`, `printing`, `notices` and what `config` answers outlive the object.
    ManualAlarm(const Session& session, std::function<std::shared_ptr<const TCompanyConfig>()> config,
                const TPrinting& printing, AlarmNotices& notices, Hooks hooks);

    // PrepGestionManuelAlarme (this tab's part): the search, the partitions and the options reset,
    // the ending date today and the ending time empty.
    void Prepare();

    // The five search fields as typed (each cut to its limit; the number in upper case).
    void SetSearchFields(const TManualSearchFields& fields);
    // GASearcAccountClick: true when an account was found (the fields then show it). A first search
    // with every field empty says "Invalid number"; a group name that breaks the group-name rule is
    // refused before it becomes a file name. The accounts are read through hooks.runWrite (they may
    // wait for another station's reindex); then `done` is told whether one was found. With a runner
    // the answer is false and the outcome comes through `done` alone.
    bool SearchForward(std::function<void(bool found)> done = {});
    // GAPreviousAccountClick.
    bool SearchBackward(std::function<void(bool found)> done = {});

    // PartitionComboBoxChange: line 0 is the list's heading.
    void ChoosePartition(int line);
    // A radio button clicked: the option and its panels (nothing for a disabled one).
    void ChooseOption(int option);
    void SetCodeEntry(std::string_view text);
    // The date and time up-down buttons and keys (kStepUp / kStepDown, unit kStepYear.. / kStepHour..).
    void StepExpiryDate(int direction, int unit);
    void StepExpiryTime(int direction, int unit);

    // GestionAlarme: creates the event of the chosen option. False when nothing was created (a
    // refusal was said, or the operator answered No).
    bool Create();

    // The inactive list (ShowDeactivations), and reactivating its row `row` (1-based grid row).
    const TSideFileGrid& FillInactiveList();
    bool Reactivate(int row);

    // --- State for the form ---
    bool accountFound() const { return accountFound_; }
    const TManualSearchFields& fields() const { return fields_; }
    int searchMode() const { return searchMode_; }
    bool previousEnabled() const { return previousEnabled_; }
    bool memoEnabled() const { return accountFound_ && memoRight_; }
    bool accountDisplayEnabled() const { return accountDisplay_; }
    // The partition list: shown only when the account has two or more coded partitions.
    bool partitionListShown() const { return partitionListShown_; }
    const std::vector<std::string>& partitionLines() const { return partitionLines_; }
    int partitionLine() const { return partitionLine_; }
    uint8_t chosenPartition() const { return chosenPartition_; }
    bool optionsOpen() const { return optionsOpen_; }
    const std::array<bool, kManualOptionCount>& optionsEnabled() const { return optionsEnabled_; }
    int option() const { return option_; }
    bool codePanelShown() const;
    bool expirationPanelShown() const;
    const std::string& codeEntry() const { return codeEntry_; }
    const std::string& expiryDateText() const { return expiryDateText_; }
    const std::string& expiryTimeText() const { return expiryTimeText_; }
    const TClientRecord& client() const { return *client_; }
    int32_t clientRecordNumber() const { return clientRecordNumber_; }
    const TSideFileGrid& inactiveList() const { return *inactive_; }
    // Changes whenever the fields are rewritten by a search or a preparation.
    uint64_t fieldsVersion() const { return fieldsVersion_; }

private:
    void ResetOptions();
    void ShowFound(int32_t recno);
    void ListPartitions();
    void OpenOptions();
    // One step of a search, on copies: the accounts read off the window's thread.
    struct SearchStep {
        int mode = 0;
        int32_t position = -1;
        std::string text;
        std::string groupFile;
        std::string number; // the number typed, for a new search
        std::shared_ptr<TClientRecord> client;
        int32_t recno = -1; // of the account found
        bool found = false;
    };
    static void RunSearchStep(SearchStep& step, bool forward, const Session& session);
    static bool LoadGroupMember(SearchStep& step, bool forward, const Session& session);
    // A step from where the search stands (`number`: the number typed, for a new search).
    bool RunSearch(std::string number, bool forward, std::function<void(bool found)> done);
    // Stores the event (AddEvent and what follows it) and hands it to the session.
    bool StoreAndOpen(TCreatedEvent& created, const std::string& actionText, bool spool, bool notice);
    static void AddPartitionTag(const TClientRecord& client, TEventRecord& event);

    const Session& session_;
    std::function<std::shared_ptr<const TCompanyConfig>()> config_;
    const TPrinting& printing_;
    AlarmNotices& notices_;
    Hooks hooks_;

    TManualSearchFields fields_;
    uint64_t fieldsVersion_ = 0;
    // Changes with each preparation: a search that ends after one is not shown.
    uint64_t searchSerial_ = 0;
    bool accountFound_ = false;
    int searchMode_ = kSearchNew;
    int32_t searchPosition_ = -1;
    std::string searchText_;
    std::string searchGroupFile_;
    bool previousEnabled_ = false;
    bool memoRight_ = false;
    bool accountDisplay_ = false;
    std::shared_ptr<TClientRecord> client_;
    int32_t clientRecordNumber_ = -1;
    bool partitionListShown_ = false;
    std::vector<std::string> partitionLines_;
    int partitionLine_ = 0;
    uint8_t chosenPartition_ = kNoChosenPartition;
    std::string partitionText_;
    bool optionsOpen_ = false;
    std::array<bool, kManualOptionCount> optionsEnabled_{};
    int option_ = kManualOptionNone;
    bool followUpWaiting_ = false;
    std::string codeText_;
    std::string codeEntry_;
    TDateRec expiryDate_;
    int expiryTime_ = 0;
    std::string expiryDateText_;
    std::string expiryTimeText_;
    std::unique_ptr<TSideFileGrid> inactive_;
};

} // namespace korv
