// Receivers inject alarms while other stations delete, add and renumber the accounts they are for,
// at 1,000 and at 100,000 accounts: every event lands on a record that held its account during the
// call, or, as an unknown account, only when the account was not there the whole call through; a
// process that looks accounts up by number alone is held to the same rule.
//
// Each account of the churn has two numbers, 1xxxxx and 2xxxxx, and holds one of them at a time:
// its station deletes it and saves it again, under the same number or under the other one (a
// renumbering), taking the first free record. Every step is logged with the time it began and
// ended (the steady clock is one for all processes), so that the events can be judged afterwards.
#include "store/accounts/Clients.h"
#include "store/base/Codec.h"
#include "store/base/SortedLists.h"
#include "store/events/EventDatabase.h"
#include "store/intake/EventIntake.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/Intake.h"
#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPeriod = "202605";
constexpr int kStations = 2;       // stations that change accounts
constexpr int kChurnAccounts = 16; // accounts they change, shared out between them
constexpr int kReceivers = 2;      // processes that inject
constexpr int kLinesEach = 150;    // lines each receiver injects, one call each
constexpr int kLookups = 300;      // lookups of the process that only looks up
constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The station's account numbers: 100000 + i in record i.
std::string Filler(int i) {
    return std::to_string(100000 + i);
}

// A time during which an account held a record: it may hold it from `from` to `until` (its save
// began, its deletion ended), and surely holds it from `surelyFrom` to `surelyUntil`.
struct Holding {
    int32_t recno;
    int64_t from, surelyFrom, surelyUntil, until;
};

class AccountChangesTest : public test::TempDataRoot, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        clock_.Set({2026, 5, 1, 10, 20, 8, 0, 5});
        // Nothing waits on the stack: every event is stored, none pushed.
        station_.config.AutoSaveAllEvents = 1;
        work_ = root_ + "/work";
        fs::create_directories(work_);
    }

    int Accounts() const { return GetParam(); }
    int32_t ChurnRecord(int k) const { return k * (Accounts() / kChurnAccounts) + Accounts() / (2 * kChurnAccounts); }
    std::string FirstNumber(int k) const { return Filler(ChurnRecord(k)); }
    std::string SecondNumber(int k) const { return "2" + FirstNumber(k).substr(1); }

    // Written through the codecs: the index and the sorted list of every account, and the records
    // of the accounts of the churn (the others are never read: their records stay holes of a sparse file).
    void BuildStation() {
        const int n = Accounts();
        std::string mdx(static_cast<size_t>(n) * kAccountEntrySize, '\0');
        std::string mdp(static_cast<size_t>(n) * kListRecordSize, '\0');
        for (int i = 0; i < n; ++i) {
            codec::PutShortString(reinterpret_cast<uint8_t*>(mdx.data()) + i * kAccountEntrySize,
                                  kAccountNumberCapacity, Filler(i));
            codec::PutListKey(reinterpret_cast<uint8_t*>(mdp.data()) + i * kListRecordSize, Filler(i));
        }
        WriteDataFile("CLIENT.MDX", mdx);
        WriteDataFile("CLIENT.MDP", mdp);
        const std::string path = platform::DataPath(kClientDataFile);
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(n) * kClientRecordSize), 0);
        for (int k = 0; k < kChurnAccounts; ++k) {
            std::string image(kClientRecordSize, '\0');
            codec::EncodeClientRecord(Record(FirstNumber(k), k), reinterpret_cast<uint8_t*>(image.data()));
            ASSERT_EQ(::pwrite(fd, image.data(), image.size(), static_cast<off_t>(ChurnRecord(k)) * kClientRecordSize),
                      static_cast<ssize_t>(image.size()));
        }
        ::close(fd);
    }

    static TClientRecord Record(const std::string& account, int k) {
        TClientRecord r;
        r.Account = account;
        r.ClientName = "Churn " + std::to_string(k);
        return r;
    }

    // Station `s`: deletes and saves again each of its accounts in turn, every other time under its
    // other number, until the readers are done. Log lines: "D|S number record began ended".
    int ChangeAccounts(int s) {
        std::ofstream log(work_ + "/station" + std::to_string(s));
        std::mt19937 rng(static_cast<unsigned>(s) + 7);
        std::uniform_int_distribution<int> pause(0, 600);
        std::map<int, std::string> held;
        for (int k = s; k < kChurnAccounts; k += kStations)
            held[k] = FirstNumber(k);
        for (int round = 0; !fs::exists(work_ + "/done") && round < 100000; ++round) {
            for (auto& [k, number] : held) {
                auto r = std::make_unique<TClientRecord>(Record(number, k));
                int64_t began = NowNs();
                int32_t recno = -1;
                if (!DeleteClient(*r, &recno).ok())
                    return 2;
                log << "D " << number << ' ' << recno << ' ' << began << ' ' << NowNs() << '\n';
                std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
                const bool renumber = (round + k) % 2 == 1;
                if (renumber)
                    number = number == FirstNumber(k) ? SecondNumber(k) : FirstNumber(k);
                *r = Record(number, k);
                began = NowNs();
                if (!SaveClient(*r, Session::Station(), &recno).ok())
                    return 3;
                log << "S " << number << ' ' << recno << ' ' << began << ' ' << NowNs() << '\n';
                std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
            }
            if (round == 0)
                std::ofstream(work_ + "/started" + std::to_string(s)) << "started";
        }
        return log.flush() ? 0 : 4;
    }

    std::string AnyNumber(std::mt19937& rng) const {
        const int k = std::uniform_int_distribution<int>(0, kChurnAccounts - 1)(rng);
        return rng() % 2 ? FirstNumber(k) : SecondNumber(k);
    }

    // True once every station has changed each of its accounts once (within a deadline), so that
    // the readers meet a churn under way however the processes are scheduled.
    bool ChurnUnderWay() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int s = 0; s < kStations; ++s)
            while (!fs::exists(work_ + "/started" + std::to_string(s))) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        return true;
    }

    // Receiver `r`: one line a call. Log lines: "token number began ended".
    int InjectLines(int r) {
        if (!ChurnUnderWay())
            return 4;
        std::ofstream log(work_ + "/receiver" + std::to_string(r));
        std::mt19937 rng(static_cast<unsigned>(r) + 100);
        TDateRec d;
        TTimeRec t;
        ReadLocalDate(d);
        ReadLocalTime(t);
        for (int i = 0; i < kLinesEach; ++i) {
            const std::string number = AnyNumber(rng);
            const std::string token = "#" + std::to_string(r) + "-" + std::to_string(i);
            TIntakeReport report;
            const int64_t began = NowNs();
            InjectEvents(station_.context, d, t, number + " E130 " + token + "\r", {}, &report);
            const int64_t ended = NowNs();
            if (report.stored != 1)
                return 2;
            log << token << ' ' << number << ' ' << began << ' ' << ended << '\n';
        }
        return log.flush() ? 0 : 3;
    }

    // Looks numbers up. Log lines: "number record began ended".
    int LookUp() {
        if (!ChurnUnderWay())
            return 4;
        std::ofstream log(work_ + "/lookups");
        std::mt19937 rng(55);
        for (int i = 0; i < kLookups; ++i) {
            const std::string number = AnyNumber(rng);
            const int64_t began = NowNs();
            const int32_t recno = FindClientRecord(number);
            log << number << ' ' << recno << ' ' << began << ' ' << NowNs() << '\n';
        }
        return log.flush() ? 0 : 2;
    }

    // What the stations' logs say each number held, and when.
    std::map<std::string, std::vector<Holding>> Holdings() const {
        std::map<std::string, std::vector<Holding>> h;
        for (int k = 0; k < kChurnAccounts; ++k)
            h[FirstNumber(k)].push_back({ChurnRecord(k), 0, 0, kForever, kForever});
        for (int s = 0; s < kStations; ++s) {
            std::ifstream in(work_ + "/station" + std::to_string(s));
            char op;
            std::string number;
            int32_t recno;
            int64_t began, ended;
            while (in >> op >> number >> recno >> began >> ended) {
                std::vector<Holding>& list = h[number];
                if (op == 'S') {
                    list.push_back({recno, began, ended, kForever, kForever});
                } else if (!list.empty()) {
                    list.back().surelyUntil = began;
                    list.back().until = ended;
                }
            }
        }
        return h;
    }

    // The rule for one answer about `number` during [began, ended]: a record it may have held
    // then, or -1 when it was not surely there all the while.
    static std::string Judge(const std::map<std::string, std::vector<Holding>>& holdings, const std::string& number,
                             int32_t recno, int64_t began, int64_t ended) {
        const auto it = holdings.find(number);
        const std::vector<Holding> none;
        const std::vector<Holding>& list = it == holdings.end() ? none : it->second;
        if (recno >= 0) {
            for (const Holding& h : list)
                if (h.recno == recno && h.from <= ended && h.until >= began)
                    return {};
            return number + " never held record " + std::to_string(recno) + " during the call";
        }
        for (const Holding& h : list)
            if (h.surelyFrom <= began && h.surelyUntil >= ended)
                return number + " was missed while it held record " + std::to_string(h.recno);
        return {};
    }

    std::string work_;
    test::IntakeHarness station_;
};

TEST_P(AccountChangesTest, EveryEventLandsOnTheRecordItsAccountHeld) {
    BuildStation();
    FindClientRecord(FirstNumber(0)); // the children start from a map of the station as built

    std::vector<pid_t> stations, readers;
    for (int s = 0; s < kStations; ++s)
        stations.push_back(test::ForkChild([&, s] { return ChangeAccounts(s); }));
    for (int r = 0; r < kReceivers; ++r)
        readers.push_back(test::ForkChild([&, r] { return InjectLines(r); }));
    readers.push_back(test::ForkChild([&] { return LookUp(); }));
    for (int code : test::WaitChildren(readers, std::chrono::seconds(120)))
        EXPECT_EQ(code, 0) << "a receiver or the lookups";
    std::ofstream(work_ + "/done") << "done";
    for (int code : test::WaitChildren(stations, std::chrono::seconds(60)))
        EXPECT_EQ(code, 0) << "a station changing accounts";

    const auto holdings = Holdings();

    std::map<std::string, TEventRecord> events; // by token
    for (int32_t n = 0;; ++n) {
        TEventRecord e;
        if (!ReadEvent(kPeriod, e, n))
            break;
        const std::string text = e.text.str();
        const size_t at = text.find('#');
        ASSERT_NE(at, std::string::npos) << text;
        events[text.substr(at, text.find_first_of(" ]", at) - at)] = e;
    }
    ASSERT_EQ(events.size(), static_cast<size_t>(kReceivers * kLinesEach));

    int known = 0, unknown = 0;
    int64_t firstLine = kForever, lastLine = 0;
    for (int r = 0; r < kReceivers; ++r) {
        std::ifstream in(work_ + "/receiver" + std::to_string(r));
        std::string token, number;
        int64_t began, ended;
        while (in >> token >> number >> began >> ended) {
            firstLine = std::min(firstLine, began);
            lastLine = std::max(lastLine, ended);
            ASSERT_EQ(events.count(token), 1u) << token;
            const TEventRecord& e = events[token];
            const std::string account = e.account.str();
            if (account == number) {
                ++known;
                EXPECT_EQ(Judge(holdings, number, e.clientRecord, began, ended), "") << token;
            } else {
                ++unknown;
                EXPECT_EQ(account, "0") << token << " of " << number << " landed on another account's record";
                EXPECT_EQ(e.type, kEventUnknownAccount) << token;
                EXPECT_EQ(e.clientRecord, -1) << token;
                EXPECT_EQ(Judge(holdings, number, -1, began, ended), "") << token;
            }
        }
    }
    EXPECT_GT(known, 0);
    EXPECT_GT(unknown, 0);
    int savesWhileInjecting = 0;
    for (const auto& [number, list] : holdings)
        for (const Holding& h : list)
            savesWhileInjecting += h.from >= firstLine && h.from <= lastLine ? 1 : 0;
    EXPECT_GT(savesWhileInjecting, 0) << "the accounts were changed while the receivers injected";

    std::ifstream in(work_ + "/lookups");
    std::string number;
    int32_t recno;
    int64_t began, ended;
    int lookups = 0;
    while (in >> number >> recno >> began >> ended) {
        ++lookups;
        EXPECT_EQ(Judge(holdings, number, recno, began, ended), "") << "lookup " << lookups;
    }
    EXPECT_EQ(lookups, kLookups);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AccountChangesTest, ::testing::Values(1000, 100000),
                         [](const ::testing::TestParamInfo<int>& size) {
                             return std::to_string(size.param) + "Accounts";
                         });

} // namespace
} // namespace korv
