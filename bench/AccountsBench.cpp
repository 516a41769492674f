// Cost of the account database at 1,000 and 100,000 accounts: lookup by number (of an account, of
// a number that is none, and the first one after an account was added or deleted), name search and a
// full reindex. A plain program that prints its figures:
//   bench_AccountsBench [SIZE...]      (default: 1000 100000)
// Each size gets a fresh data folder in the temporary directory: CLIENT.MDC is written directly,
// then the reindex builds CLIENT.MDX, CLIENT.MDP and the search copies (and is timed doing so).
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Clients.h"
#include "store/base/LockFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// The reindex panel would print on standard error; the figures are all this program says.
class QuietReporter final : public korv::platform::WaitReporter {
public:
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
    bool KeepWaiting(const korv::platform::WaitInfo&) override { return true; }
};

std::string AccountOf(int i) {
    return std::to_string(i + 1);
}
std::string NameOf(int i) {
    return "Client " + std::to_string(i * 7919 % 1000003) + " Dupont";
}

bool WriteDatabase(int n) {
    std::FILE* f = std::fopen(korv::platform::DataPath(korv::kClientDataFile).c_str(), "wb");
    if (!f)
        return false;
    std::vector<uint8_t> img(korv::kClientRecordSize);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        korv::TClientRecord r;
        r.Account = AccountOf(i);
        r.ClientName = NameOf(i);
        r.ClientAddress1 = std::to_string(i % 997) + " Main Street";
        r.Partitions[0].PartitionPhone1 = "(514) 555-" + std::to_string(1000 + i % 9000);
        korv::codec::EncodeClientRecord(r, img.data());
        ok = std::fwrite(img.data(), img.size(), 1, f) == 1;
    }
    return std::fclose(f) == 0 && ok;
}

int RunSize(int n, std::mt19937& rng) {
    std::string root = (std::filesystem::temp_directory_path() / ("korv-accounts-bench-" + std::to_string(n))).string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/KORV");
    korv::platform::InitDataRoot(root);

    if (!WriteDatabase(n)) {
        std::fprintf(stderr, "cannot write the test database in %s\n", root.c_str());
        return 1;
    }

    auto t0 = Clock::now();
    korv::Status s = korv::ReindexClients();
    const double reindexMs = MicrosSince(t0) / 1000.0;
    if (!s.ok()) {
        std::fprintf(stderr, "reindex failed: %s\n", s.ToString().c_str());
        return 1;
    }
    if (korv::CountClients() != n) {
        std::fprintf(stderr, "reindex listed %d accounts, expected %d\n", korv::CountClients(), n);
        return 1;
    }

    std::uniform_int_distribution<int> pick(0, n - 1);
    const int lookups = 1000;
    t0 = Clock::now();
    for (int k = 0; k < lookups; ++k) {
        const int i = pick(rng);
        if (korv::FindClientRecord(AccountOf(i)) != i) {
            std::fprintf(stderr, "lookup of %s failed\n", AccountOf(i).c_str());
            return 1;
        }
    }
    const double lookupUs = MicrosSince(t0) / lookups;

    t0 = Clock::now();
    for (int k = 0; k < lookups; ++k) {
        if (korv::FindClientRecord(AccountOf(n + pick(rng))) != -1) {
            std::fprintf(stderr, "a missing account was found\n");
            return 1;
        }
    }
    const double missingUs = MicrosSince(t0) / lookups;

    // The first lookup after an account was added or deleted reads the index whole again.
    const int changes = 20;
    double afterChangeUs = 0;
    for (int k = 0; k < changes; ++k) {
        korv::TClientRecord r;
        r.Account = AccountOf(n + k);
        if (k % 2 == 0 ? korv::UpdateClientIndex(r.Account.view(), false) < 0
                       : korv::UpdateClientIndex(AccountOf(n + k - 1), true) < 0)
            return 1;
        const int i = pick(rng);
        t0 = Clock::now();
        if (korv::FindClientRecord(AccountOf(i)) != i)
            return 1;
        afterChangeUs += MicrosSince(t0);
    }
    afterChangeUs /= changes;

    const int searches = n > 10000 ? 50 : 200;
    t0 = Clock::now();
    for (int k = 0; k < searches; ++k) {
        const int i = pick(rng);
        korv::TClientRecord r;
        int32_t position = -1;
        // The name is unique up to its last digits: take the first record that holds it.
        if (!korv::SearchClientForward(korv::kSearchByName, NameOf(i), position, r, korv::Session::Station()) ||
            position != i) {
            std::fprintf(stderr, "name search for record %d failed\n", i);
            return 1;
        }
    }
    const double searchUs = MicrosSince(t0) / searches;

    t0 = Clock::now();
    for (int k = 0; k < searches; ++k) {
        korv::TClientRecord r;
        int32_t position = -1;
        if (korv::SearchClientForward(korv::kSearchByName, "no such name", position, r, korv::Session::Station()))
            return 1;
    }
    const double missUs = MicrosSince(t0) / searches;

    std::printf("%9d accounts: lookup by number %8.1f us (missing %8.1f us, first after a change %8.1f us)   "
                "name search %10.1f us (no match: %10.1f us)   full reindex %10.1f ms\n",
                n, lookupUs, missingUs, afterChangeUs, searchUs, missUs, reindexMs);
    std::fflush(stdout);
    std::filesystem::remove_all(root);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        int n = std::atoi(argv[i]);
        if (n <= 0) {
            std::fprintf(stderr, "usage: %s [SIZE...]   (default: 1000 100000)\n", argv[0]);
            return 2;
        }
        sizes.push_back(n);
    }
    if (sizes.empty())
        sizes = {1000, 100000};

    korv::platform::SystemClock clock;
    korv::platform::StderrPrompter prompter;
    QuietReporter quiet;
    korv::platform::StderrNoticeSink notices;
    const korv::platform::Services services{&clock, &prompter, &quiet, &notices};
    korv::platform::ServicesScope scope(services);
    std::mt19937 rng(8);
    for (int n : sizes)
        if (int rc = RunSize(n, rng); rc != 0)
            return rc;
    return 0;
}
