// Cost of the event intake at 1,000 and 100,000 accounts, beside the same per-event work done in
// SQLite, one line at a time (one transaction a line) and in batches of 40 (one transaction a
// batch, as the receiver stores the lines of a pass). A plain program that prints its figures:
//   bench_IntakeBench [SIZE...]      (default: 1000 100000; KORV_BENCH_LINES sets the lines, 20000;
//                                     KORV_BENCH_ONE_BATCH: all the lines in one batch, the station only)
// Each size gets a fresh data folder in the temporary directory (removed at the end): accounts with
// a code table, five users and office hours in partition 0 are written directly, then indexed; the
// lines are run once untimed (the month's folder and the armed-state files made, as in a station in
// operation, and the same for SQLite), and the folder is left quiet for three seconds, as a
// station's is between an operator's changes.
// Event lines of a receiver's mix (alarms, openings and closings, restores, test signals, unknown
// codes and unknown accounts) are injected one or forty at a time, the forty of any accounts or of
// four accounts a call (a few busy accounts sending many events); the station's calls and SQLite's
// alternate, so that a change in the machine's load meets both. Every 100 lines an operator empties
// the stack (not timed or counted). Printed: events per second, file opens and bytes read and
// written per event (counted in the file layer), the same over the first and the last tenth of the
// lines (the month grows meanwhile), what the account lookups read, and the ratio to
// 700 events per second, the most that sixteen receiver lines at 9600 baud can deliver.
//
// The baseline: the same station (the same client records and code blocks) in one SQLite database
// (WAL, synchronous=NORMAL) and the same lines, each call in one transaction: the account looked up by
// number with its record, its code block read and the code matched, the 200-byte event inserted
// (with an index by account, as EVENT.MDX), the stack's 175 slots with their overflow (duplicate
// check, first free slot), the last-100 row and a log line. Bytes read and written are those of the
// process's read and write calls (/proc/self/io); SQLite keeps its files open.
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SharedFile.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/ClientIndexMap.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Schedules.h"
#include "store/accounts/Users.h"
#include "store/base/FileAccess.h"
#include "store/base/LockFiles.h"
#include "store/config/Config.h"
#include "store/config/StationSettings.h"
#include "store/events/EventPrinter.h"
#include "store/events/EventRecord.h"
#include "store/events/EventStack.h"
#include "store/intake/EventIntake.h"
#include "store/intake/TestSignals.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/BenchDataRoot.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <time.h>

namespace {

using namespace korv;

// The defaults, as a station that never saved a configuration.
const TCompanyConfig kConfig{};
using SteadyClock = std::chrono::steady_clock;
constexpr double kReceiverLinesMax = 700.0;
// Lines between two emptyings of the stack by an operator.
constexpr int kLinesBetweenDrains = 100;

class QuietReporter final : public platform::WaitReporter {
public:
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
    bool KeepWaiting(const platform::WaitInfo&) override { return true; }
};

class QuietNotices final : public platform::NoticeSink {
public:
    void Notice(std::string_view) override {}
};

class QuietHooks final : public TIntakeHooks {
public:
    void LineFailed(std::string_view, const Status&) override { ++failed; }
    int failed = 0;
};

std::string AccountOf(int i) {
    return std::to_string(1000 + i);
}

TCodeEntry Code(std::string_view pattern, std::string_view text, uint8_t type, uint8_t priority,
                std::string_view procedure) {
    TCodeEntry e;
    ClearCodeEntry(e);
    e.CodePattern = pattern;
    e.CodeDescription = text;
    e.CodeType = type;
    e.Priority = priority;
    e.Procedure1 = procedure;
    return e;
}

// The records of account i, as both stations keep them: record, code block, user block, schedule
// and test signal all at number i.
struct AccountImages {
    std::vector<uint8_t> client = std::vector<uint8_t>(kClientRecordSize);
    std::vector<uint8_t> codes = std::vector<uint8_t>(kCodeBlockSize);
    std::vector<uint8_t> users = std::vector<uint8_t>(kUserBlockSize);
    std::vector<uint8_t> schedule = std::vector<uint8_t>(kScheduleRecordSize);
    std::vector<uint8_t> test = std::vector<uint8_t>(kAutoTestRecordSize);
};

void MakeAccount(int i, AccountImages& out) {
    const std::string account = AccountOf(i);
    auto block = std::make_unique<TCodeBlock>();
    ClearCodeBlock(*block);
    block->Account = account;
    block->BlockNumber = 1;
    block->Entries[0] = Code("E130", "Burglary", kCodeTypeNone, 3, "01");
    block->Entries[1] = Code("E110", "Fire", kCodeTypeNone, 1, "0");
    block->Entries[2] = Code("R130", "Burglary restore", kCodeTypeNoProcedure, 0, "");
    block->Entries[3] = Code("1..9", "Opening", kCodeTypeOpening, 7, "");
    block->Entries[4] = Code("21..29", "Closing", kCodeTypeClosing, 7, "");
    block->Entries[5] = Code("T1", "Test", kCodeTypeTestSignal, 0, "");
    block->Entries[6] = Code("E301", "AC loss", kCodeTypeNone, 5, "0");
    codec::EncodeCodeBlock(*block, out.codes.data());

    auto users = std::make_unique<TUserBlock>();
    ClearUserBlock(*users);
    users->Account = account;
    users->Place = 1;
    for (int u = 0; u < 5; ++u) {
        TUserEntry& e = users->Users[static_cast<size_t>(u)];
        ClearUserEntry(e);
        e.UserName = "User " + std::to_string(u + 1);
        e.UserCode = std::to_string(u + 1) + "," + std::to_string(u + 21);
        e.AuthorisedDays.fill(1);
    }
    codec::EncodeUserBlock(*users, out.users.data());

    TScheduleRecord s = test::OfficeHoursSchedule(account, kConfig);
    s.DisplayNormalOpening = 1;
    codec::EncodeScheduleRecord(s, out.schedule.data());

    TDateRec today;
    TTimeRec now;
    ReadLocalDate(today);
    ReadLocalTime(now);
    TAutoTestRecord t;
    t.Account = account;
    t.LastTest = PackDateTime(today, now);
    codec::EncodeAutoTest(t, out.test.data());

    auto client = std::make_unique<TClientRecord>();
    client->Account = account;
    client->ClientName = "Client " + account;
    client->Partitions[0].FirstCodeBlock = i;
    client->Partitions[0].FirstUserBlock = i;
    client->Partitions[0].ScheduleLink = i;
    client->TestSignalLink = i;
    codec::EncodeClientRecord(*client, out.client.data());
}

struct Writer {
    std::FILE* f = nullptr;
    bool ok = true;
    explicit Writer(std::string_view name) : f(std::fopen(platform::DataPath(name).c_str(), "wb")) {
        ok = f != nullptr;
    }
    void Put(const std::vector<uint8_t>& img) { ok = ok && std::fwrite(img.data(), img.size(), 1, f) == 1; }
    bool Close() { return f && std::fclose(f) == 0 && ok; }
};

bool WriteStation(int n) {
    Writer clients(kClientDataFile), codes(kCodeBlockFile), users(kUserBlockFile), schedules(kScheduleFile),
        tests(kAutoTestFile);
    AccountImages a;
    for (int i = 0; i < n; ++i) {
        MakeAccount(i, a);
        clients.Put(a.client);
        codes.Put(a.codes);
        users.Put(a.users);
        schedules.Put(a.schedule);
        tests.Put(a.test);
    }
    bool ok = clients.Close();
    ok = codes.Close() && ok;
    ok = users.Close() && ok;
    ok = schedules.Close() && ok;
    return tests.Close() && ok;
}

// A line of one of the accounts `from` (any account when empty).
std::string LineFor(std::mt19937& rng, int n, const std::vector<int>& from = {}) {
    std::uniform_int_distribution<int> pick(0, n - 1), kind(0, 99), user(1, 5);
    const int which = from.empty() ? pick(rng) : from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
    const std::string account = AccountOf(which);
    const int k = kind(rng);
    if (k < 40)
        return account + " E130";
    if (k < 45)
        return account + " E110";
    if (k < 50)
        return account + " E301 AC  [ri0]";
    if (k < 65)
        return account + " R130";
    if (k < 75)
        return account + " " + std::to_string(user(rng));
    if (k < 85)
        return account + " " + std::to_string(20 + user(rng));
    if (k < 92)
        return account + " T1";
    if (k < 96)
        return account + " E999";
    return "9" + std::to_string(pick(rng) + 5000000) + " E130";
}

// The lines of one run, `perCall` a call, the same for both stations.
using Calls = std::vector<std::vector<std::string>>;

// `accountsPerCall` > 0: the lines of a call come from that many accounts, as a few busy accounts
// send many events at once; 0: every line from any account.
Calls MakeCalls(int n, int lines, unsigned seed, int perCall, int accountsPerCall = 0) {
    std::mt19937 rng(seed);
    Calls calls;
    for (int done = 0; done < lines;) {
        const int k = std::min(perCall, lines - done);
        std::vector<int> from;
        for (int a = 0; a < accountsPerCall; ++a)
            from.push_back(std::uniform_int_distribution<int>(0, n - 1)(rng));
        std::vector<std::string> call;
        for (int i = 0; i < k; ++i)
            call.push_back(LineFor(rng, n, from));
        calls.push_back(std::move(call));
        done += k;
    }
    return calls;
}

struct Figures {
    bool ok = false;
    double buildSeconds = 0;
    double seconds = 0;
    int events = 0, stored = 0, stacked = 0;
    double opens = 0, bytesRead = 0, bytesWritten = 0; // per event
    double EventsPerSecond() const { return seconds > 0 ? events / seconds : 0; }
};

struct IoCounters {
    uint64_t opens = 0, read = 0, written = 0;
};

// --- Korvane ---

IoCounters FileLayerNow() {
    const platform::FileCounters c = platform::ReadFileCounters();
    return {c.opens, c.bytesRead, c.bytesWritten};
}

void DrainStack() {
    TRecordFile f;
    TEventStack stack;
    if (OpenEventStack(f, stack).ok()) {
        ClearEventStack(stack);
        (void)WriteEventStack(f, stack);
    }
}

// The station's side: built, run once untimed, then timed a call at a time (Call), alternately with
// SQLite's, so that both meet the same load of the machine.
class KorvaneRun {
public:
    KorvaneRun(int n, const Calls& calls) : calls_(calls), intake_{kConfig, printing_, hooks_} {
        const auto t0 = SteadyClock::now();
        if (!WriteStation(n) || !ReindexClients().ok() || CountClients() != n) {
            std::fprintf(stderr, "cannot build the station in %s\n", platform::DataFolder().c_str());
            return;
        }
        fig_.buildSeconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
        ReadLocalDate(date_);
        ReadLocalTime(time_);
        // A station in operation: the month's folder and the accounts' armed-state files are there
        // (the same lines once, not timed), and the data folder has been quiet for a few seconds.
        for (const auto& call : calls) {
            const std::vector<std::string_view> batch(call.begin(), call.end());
            InjectEvents(intake_, date_, time_, batch, {}, nullptr);
        }
        DrainStack();
        hooks_.failed = 0;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        for (const auto& call : calls)
            lines_ += static_cast<int>(call.size());
        tenth_ = std::max(1, lines_ / 10);
        lookupsBefore_ = ReadClientIndexCounters();
        ready_ = true;
    }
    bool ready() const { return ready_; }

    void Call(size_t c) {
        const std::vector<std::string_view> batch(calls_[c].begin(), calls_[c].end());
        const IoCounters before = FileLayerNow();
        const auto start = SteadyClock::now();
        TIntakeReport r;
        InjectEvents(intake_, date_, time_, batch, {}, &r);
        fig_.seconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        const IoCounters after = FileLayerNow();
        const IoCounters d{after.opens - before.opens, after.read - before.read, after.written - before.written};
        used_ = {used_.opens + d.opens, used_.read + d.read, used_.written + d.written};
        const int k = static_cast<int>(calls_[c].size());
        // Per-event figures over the first and the last tenth of the lines.
        if (fig_.events < tenth_) {
            first_ = {first_.opens + d.opens, first_.read + d.read, first_.written + d.written};
            firstEvents_ += k;
        } else if (fig_.events >= lines_ - tenth_) {
            last_ = {last_.opens + d.opens, last_.read + d.read, last_.written + d.written};
            lastEvents_ += k;
        }
        fig_.stored += r.stored;
        fig_.stacked += r.stacked;
        fig_.events += k;
        if ((fig_.events / kLinesBetweenDrains) != ((fig_.events - k) / kLinesBetweenDrains))
            DrainStack();
    }

    Figures Finish() {
        if (!ready_ || fig_.events == 0)
            return fig_;
        const TClientIndexCounters lookups = ReadClientIndexCounters();
        fig_.opens = double(used_.opens) / fig_.events;
        fig_.bytesRead = double(used_.read) / fig_.events;
        fig_.bytesWritten = double(used_.written) / fig_.events;
        fig_.ok = fig_.stored == fig_.events && hooks_.failed == 0;
        std::printf("  Korvane: station built in %.1f s; %d lines in %zu calls, %d stored, %d stacked, %d failed\n",
                    fig_.buildSeconds, fig_.events, calls_.size(), fig_.stored, fig_.stacked, hooks_.failed);
        // One call (the whole backlog in one batch) has no first and last tenth apart.
        if (firstEvents_ > 0 && lastEvents_ > 0)
            std::printf("           per event over the first and the last %d lines: %.1f and %.1f file opens, %.0f "
                        "and %.0f bytes read, %.0f and %.0f bytes written\n",
                        tenth_, double(first_.opens) / firstEvents_, double(last_.opens) / lastEvents_,
                        double(first_.read) / firstEvents_, double(last_.read) / lastEvents_,
                        double(first_.written) / firstEvents_, double(last_.written) / lastEvents_);
        std::printf("           account lookups: CLIENT.MDX read whole %llu times, %llu hits confirmed by one entry, "
                    "%llu misses answered from the map\n",
                    static_cast<unsigned long long>(lookups.wholeReads - lookupsBefore_.wholeReads),
                    static_cast<unsigned long long>(lookups.confirmedHits - lookupsBefore_.confirmedHits),
                    static_cast<unsigned long long>(lookups.trustedMisses - lookupsBefore_.trustedMisses));
        return fig_;
    }

private:
    const Calls& calls_;
    QuietHooks hooks_;
    const TStationSettings settings_; // no printers: the intake alone is timed
    std::atomic<bool> cancelled_{false};
    const TPrinting printing_{nullptr, settings_, cancelled_};
    const TIntakeContext intake_;
    TDateRec date_;
    TTimeRec time_;
    bool ready_ = false;
    Figures fig_;
    int lines_ = 0, tenth_ = 1, firstEvents_ = 0, lastEvents_ = 0;
    IoCounters used_, first_, last_;
    TClientIndexCounters lookupsBefore_;
};

// --- SQLite ---

IoCounters ProcessIoNow() {
    IoCounters c;
    std::ifstream in("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "rchar:")
            c.read = value;
        else if (key == "wchar:")
            c.written = value;
    }
    return c;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return ok_; }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& Bind(int i, std::string_view v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, const uint8_t* bytes, int size) {
        sqlite3_bind_blob(stmt_, i, bytes, size, SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row comes; the statement is reset once it is done.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            failed_ = true;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return false;
    }
    void Run() {
        while (Step()) {
        }
    }
    void Done() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    const uint8_t* Blob(int col) const { return static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col)); }
    int Bytes(int col) const { return sqlite3_column_bytes(stmt_, col); }
    bool failed() const { return failed_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
    bool failed_ = false;
};

bool Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    sqlite3_free(error);
    return false;
}

constexpr const char* kSchema = R"(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE clients(recno INTEGER PRIMARY KEY, account TEXT NOT NULL UNIQUE, record BLOB NOT NULL);
CREATE TABLE codes(block INTEGER PRIMARY KEY, image BLOB NOT NULL);
CREATE TABLE events(number INTEGER PRIMARY KEY, account TEXT NOT NULL, image BLOB NOT NULL);
CREATE INDEX events_by_account ON events(account);
CREATE TABLE stack(slot INTEGER PRIMARY KEY, event INTEGER NOT NULL, client INTEGER NOT NULL,
                   at INTEGER NOT NULL, delay INTEGER NOT NULL, priority TEXT NOT NULL);
CREATE TABLE overflow(id INTEGER PRIMARY KEY, event INTEGER NOT NULL, client INTEGER NOT NULL,
                      at INTEGER NOT NULL, delay INTEGER NOT NULL, priority TEXT NOT NULL);
CREATE TABLE last100(id INTEGER PRIMARY KEY, image BLOB NOT NULL);
CREATE TABLE log(id INTEGER PRIMARY KEY, line TEXT NOT NULL);
)";

bool BuildSqliteStation(sqlite3* db, int n) {
    if (!Exec(db, kSchema) || !Exec(db, "BEGIN"))
        return false;
    {
        Statement client(db, "INSERT INTO clients(recno, account, record) VALUES(?1, ?2, ?3)");
        Statement code(db, "INSERT INTO codes(block, image) VALUES(?1, ?2)");
        Statement slot(db,
                       "INSERT INTO stack(slot, event, client, at, delay, priority) VALUES(?1, -1, -1, -1, -1, ' ')");
        if (!client.ok() || !code.ok() || !slot.ok())
            return false;
        AccountImages a;
        for (int i = 0; i < n; ++i) {
            MakeAccount(i, a);
            client.Bind(1, i).Bind(2, AccountOf(i)).Bind(3, a.client.data(), kClientRecordSize).Run();
            code.Bind(1, i).Bind(2, a.codes.data(), kCodeBlockSize).Run();
        }
        for (int s = 0; s < kEventStackSlots; ++s)
            slot.Bind(1, s).Run();
        if (client.failed() || code.failed() || slot.failed())
            return false;
    }
    return Exec(db, "COMMIT") && Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// The per-event work of the baseline, its statements prepared once.
class SqliteIntake {
public:
    explicit SqliteIntake(sqlite3* db)
        : begin_(db, "BEGIN"), commit_(db, "COMMIT"),
          client_(db, "SELECT recno, record FROM clients WHERE account = ?1"),
          code_(db, "SELECT image FROM codes WHERE block = ?1"),
          event_(db, "INSERT INTO events(number, account, image) VALUES(?1, ?2, ?3)"),
          waiting_(db, "SELECT EXISTS(SELECT 1 FROM stack WHERE event >= 0 AND client = ?1 AND priority = ?2) OR "
                       "EXISTS(SELECT 1 FROM overflow WHERE client = ?1 AND priority = ?2)"),
          push_(db, "UPDATE stack SET event = ?1, client = ?2, at = ?3, delay = ?4, priority = ?5 "
                    "WHERE slot = (SELECT slot FROM stack WHERE event < 0 ORDER BY slot LIMIT 1)"),
          keep_(db, "INSERT INTO overflow(event, client, at, delay, priority) VALUES(?1, ?2, ?3, ?4, ?5)"),
          last_(db, "INSERT INTO last100(id, image) VALUES(?1, ?2)"),
          dropLast_(db, "DELETE FROM last100 WHERE id <= ?1"), log_(db, "INSERT INTO log(line) VALUES(?1)"), db_(db) {}

    bool ok() const {
        for (const Statement* s :
             {&begin_, &commit_, &client_, &code_, &event_, &waiting_, &push_, &keep_, &last_, &dropLast_, &log_})
            if (!s->ok())
                return false;
        return true;
    }
    bool failed() const {
        for (const Statement* s :
             {&begin_, &commit_, &client_, &code_, &event_, &waiting_, &push_, &keep_, &last_, &dropLast_, &log_})
            if (s->failed())
                return true;
        return false;
    }

    void Begin() { begin_.Run(); }
    void Commit() { commit_.Run(); }

    // One line, inside the caller's transaction; true when it was pushed onto the stack.
    bool Line(std::string_view line, const TDateRec& date, const TTimeRec& time) {
        const TEventLineParts parts = SplitEventLine(line);
        TEventRecord event;
        ClearEvent(event);
        event.date = date;
        event.time = time;
        event.partition = parts.partition;
        int32_t recno = -1;
        client_.Bind(1, parts.account);
        if (client_.Step() && client_.Bytes(1) == kClientRecordSize) {
            recno = static_cast<int32_t>(client_.Int(0));
            codec::DecodeClientRecord(client_.Blob(1), *client);
        }
        client_.Done();
        bool queued = true;
        if (recno < 0) {
            event.account = "0";
            event.type = kEventUnknownAccount;
            event.text = "[" + std::string(line) + "]  Invalid";
        } else {
            event.account = client->Account;
            const TCodeEntry* found = nullptr;
            code_.Bind(1, client->Partitions[0].FirstCodeBlock);
            if (code_.Step() && code_.Bytes(0) == kCodeBlockSize) {
                *block = codec::DecodeCodeBlock(code_.Blob(0));
                for (const TCodeEntry& e : block->Entries)
                    if (MatchCodePattern(e.CodePattern.view(), parts.code)) {
                        found = &e;
                        break;
                    }
            }
            code_.Done();
            std::string text = std::string(7 - std::min<size_t>(7, parts.code.size()), ' ') + parts.code + " > ";
            if (found) {
                text += found->CodeDescription.str();
                // At the bench's hour openings and closings are outside the office hours.
                event.type = found->CodeType;
                if (found->CodeType == kCodeTypeOpening)
                    event.type = kEventOpeningOutside;
                if (found->CodeType == kCodeTypeClosing)
                    event.type = kEventClosingOutside;
                event.priority = found->Priority;
                event.procedure = found->Procedure1;
            } else {
                text += "This Alarm code is unknown";
                event.type = kEventUnknownCode;
            }
            event.text = text + parts.rest;
            queued =
                event.type != kEventNoProcedure && event.type != kEventTestSignal && event.type != kEventClosingOutside;
        }
        event.clientRecord = recno;
        event.notQueued = queued ? 0 : 1;
        event.eventNumber = nextEvent_;
        uint8_t image[kEventRecordSize];
        codec::EncodeEvent(event, image);
        event_.Bind(1, nextEvent_++).Bind(2, event.account.view()).Bind(3, image, kEventRecordSize).Run();

        if (queued) {
            const int64_t at = PackDateTime(date, time);
            std::string priority(1, static_cast<char>('0' + event.priority));
            waiting_.Bind(1, recno).Bind(2, priority);
            if (waiting_.Step() && waiting_.Int(0) != 0)
                priority = "0";
            waiting_.Done();
            push_.Bind(1, event.eventNumber).Bind(2, recno).Bind(3, at).Bind(4, 0).Bind(5, priority).Run();
            if (sqlite3_changes(db_) == 0)
                keep_.Bind(1, event.eventNumber).Bind(2, recno).Bind(3, at).Bind(4, 0).Bind(5, priority).Run();
        }

        last_.Bind(1, nextLast_).Bind(2, image, kEventRecordSize).Run();
        dropLast_.Bind(1, nextLast_ - kLastEventCount).Run();
        ++nextLast_;
        log_.Bind(1, FormatDate(date, 'I') + " " + FormatTimeHMS(time) + " " + event.text.str()).Run();
        return queued;
    }

private:
    Statement begin_, commit_, client_, code_, event_, waiting_, push_, keep_, last_, dropLast_, log_;
    sqlite3* db_;
    int64_t nextEvent_ = 0;
    int64_t nextLast_ = 0;
    std::unique_ptr<TClientRecord> client = std::make_unique<TClientRecord>();
    std::unique_ptr<TCodeBlock> block = std::make_unique<TCodeBlock>();
};

// SQLite's side, as the station's: built, run once untimed, then timed a call at a time.
class SqliteRun {
public:
    SqliteRun(int n, const Calls& calls, const std::string& folder) : calls_(calls) {
        const std::string path = folder + "/station.db";
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return;
        }
        const auto t0 = SteadyClock::now();
        if (!BuildSqliteStation(db_, n))
            return;
        fig_.buildSeconds = std::chrono::duration<double>(SteadyClock::now() - t0).count();
        intake_ = std::make_unique<SqliteIntake>(db_);
        if (!intake_->ok()) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
            return;
        }
        ReadLocalDate(date_);
        ReadLocalTime(time_);
        // The same lines once, not timed, as for the station.
        for (const auto& call : calls) {
            intake_->Begin();
            for (const std::string& line : call)
                (void)intake_->Line(line, date_, time_);
            intake_->Commit();
        }
        Exec(db_, "BEGIN; UPDATE stack SET event = -1; DELETE FROM overflow; COMMIT");
        ready_ = true;
    }
    ~SqliteRun() {
        intake_.reset();
        sqlite3_close(db_);
    }
    bool ready() const { return ready_; }

    void Call(size_t c) {
        const IoCounters before = ProcessIoNow();
        const auto start = SteadyClock::now();
        // One transaction a call: a line alone, or the batch.
        intake_->Begin();
        for (const std::string& line : calls_[c])
            fig_.stacked += intake_->Line(line, date_, time_) ? 1 : 0;
        intake_->Commit();
        fig_.seconds += std::chrono::duration<double>(SteadyClock::now() - start).count();
        const IoCounters after = ProcessIoNow();
        used_.read += after.read - before.read;
        used_.written += after.written - before.written;
        const int k = static_cast<int>(calls_[c].size());
        fig_.events += k;
        if ((fig_.events / kLinesBetweenDrains) != ((fig_.events - k) / kLinesBetweenDrains))
            Exec(db_, "BEGIN; UPDATE stack SET event = -1; DELETE FROM overflow; COMMIT");
    }

    Figures Finish() {
        if (!ready_ || fig_.events == 0)
            return fig_;
        fig_.stored = fig_.events;
        fig_.bytesRead = double(used_.read) / fig_.events;
        fig_.bytesWritten = double(used_.written) / fig_.events;
        fig_.ok = !intake_->failed();
        std::printf("  SQLite:  database built in %.1f s; %d lines, %d stacked\n", fig_.buildSeconds, fig_.events,
                    fig_.stacked);
        return fig_;
    }

private:
    const Calls& calls_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteIntake> intake_;
    TDateRec date_;
    TTimeRec time_;
    bool ready_ = false;
    Figures fig_;
    IoCounters used_;
};

// --- Both ---

int RunSize(int n, int lines) {
    std::printf("%d accounts:\n", n);
    struct Mode {
        const char* name;
        int perCall;
        int accountsPerCall;
    };
    int rc = 0;
    double batchRatio = 0;
    for (const Mode mode : {Mode{"one line a call, one transaction a line", 1, 0},
                            Mode{"40 lines a call, one transaction a batch", 40, 0},
                            Mode{"40 lines a call of 4 accounts, one transaction a batch", 40, 4}}) {
        const std::string root =
            (std::filesystem::temp_directory_path() / ("korv-intake-bench-" + std::to_string(n))).string();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/KORV");
        platform::InitDataRoot(root);
        const Calls calls = MakeCalls(n, lines, 15, mode.perCall, mode.accountsPerCall);
        std::printf(" %s:\n", mode.name);
        Figures k, s;
        {
            KorvaneRun korvane(n, calls);
            SqliteRun sqlite(n, calls, root);
            // Call by call, one side then the other: a change of the machine's load meets both.
            if (korvane.ready() && sqlite.ready()) {
                for (size_t c = 0; c < calls.size(); ++c) {
                    korvane.Call(c);
                    sqlite.Call(c);
                }
            }
            k = korvane.Finish();
            s = sqlite.Finish();
        }
        std::filesystem::remove_all(root);
        std::printf("  %-8s %12s %12s %12s %14s\n", "", "events/s", "file opens", "bytes read", "bytes written");
        std::printf("  %-8s %12.0f %12.1f %12.0f %14.0f   (per event)\n", "Korvane", k.EventsPerSecond(), k.opens,
                    k.bytesRead, k.bytesWritten);
        std::printf("  %-8s %12.0f %12s %12.0f %14.0f   (per event)\n", "SQLite", s.EventsPerSecond(), "-", s.bytesRead,
                    s.bytesWritten);
        const double ratio = s.EventsPerSecond() > 0 ? k.EventsPerSecond() / s.EventsPerSecond() : 0.0;
        std::printf("  Korvane/SQLite %.2f; Korvane %.1f x the 700 events/s of sixteen 9600-baud lines\n", ratio,
                    k.EventsPerSecond() / kReceiverLinesMax);
        if (mode.perCall > 1)
            batchRatio = batchRatio > 0 ? std::min(batchRatio, ratio) : ratio;
        rc |= k.ok && s.ok ? 0 : 1;
    }
    std::printf(" batches: Korvane/SQLite %.2f, the lower of the two mixes (goal: 1.2 or more)\n", batchRatio);
    return rc;
}

// A backlog handed to the intake in one batch (a long hold of a file let go): every line of any
// account in one call, timed, with the intake's own peak memory above what was held before.
int RunOneBatch(int n, int lines) {
    const std::string root =
        (std::filesystem::temp_directory_path() / ("korv-intake-bench-" + std::to_string(n))).string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/KORV");
    platform::InitDataRoot(root);
    const Calls calls = MakeCalls(n, lines, 15, lines);
    Figures k;
    double seconds = 0, cpu = 0; // CPU time: what other work on the machine does not stretch
    long before = -1, peak = -1;
    {
        KorvaneRun korvane(n, calls);
        if (korvane.ready()) {
            malloc_trim(0);
            const bool reset = test::ResetPeakMemory();
            before = test::ProcessStatusKb("VmRSS");
            timespec c0{}, c1{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
            korvane.Call(0);
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
            cpu = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) / 1e9;
            peak = reset ? test::ProcessStatusKb("VmHWM") : -1;
        }
        k = korvane.Finish();
        seconds = k.seconds;
    }
    std::filesystem::remove_all(root);
    std::printf("%d accounts, one batch of %d lines of any accounts: %.2f s (CPU %.2f s, %.1f us a line), %.1f file "
                "opens a line, peak %.1f MB resident over the %.1f MB held before\n",
                n, lines, seconds, cpu, lines ? cpu * 1e6 / lines : 0.0, k.opens,
                peak >= 0 && before >= 0 ? double(peak - before) / 1024.0 : -1.0, double(before) / 1024.0);
    return k.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    static platform::ScriptedPrompter prompter;
    static QuietReporter reporter;
    static QuietNotices notices;
    // A Wednesday morning, inside the office hours.
    static platform::FixedClock clock(platform::LocalDateTime{2026, 5, 6, 10, 20, 0, 0, 3});
    static const platform::Services services{&clock, &prompter, &reporter, &notices};
    static platform::ServicesScope scope(services);
    LoadLangueAng();

    int lines = 20000;
    if (const char* l = std::getenv("KORV_BENCH_LINES"))
        lines = std::max(1, std::atoi(l));
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 100000};
    // KORV_BENCH_ONE_BATCH: each size's lines in one batch of the intake, the station's side only.
    const bool oneBatch = std::getenv("KORV_BENCH_ONE_BATCH") != nullptr;
    int rc = 0;
    for (int n : sizes)
        if (n > 0)
            rc |= oneBatch ? RunOneBatch(n, lines) : RunSize(n, lines);
    return rc;
}
