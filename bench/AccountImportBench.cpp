// Speed of the account import: client, code and user files of SIZE accounts (two codes and one user
// each) imported into an empty data folder. A plain program that prints its figures:
//   bench_AccountImportBench [SIZE...]      (default: 1000 100000)
#include "accounts/AccountImport.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "store/accounts/Clients.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class QuietReporter final : public korv::platform::WaitReporter {
public:
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
    bool KeepWaiting(const korv::platform::WaitInfo&) override { return true; }
};

int RunSize(int n) {
    const std::string root =
        (std::filesystem::temp_directory_path() / ("korv-import-bench-" + std::to_string(n))).string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/KORV");
    std::filesystem::create_directories(root + "/station");
    korv::platform::InitDataRoot(root);
    korv::platform::SetStationFolder(root + "/station");
    korv::TImportFiles files{root + "/client.txt", root + "/code.txt", root + "/user.txt"};
    {
        std::ofstream clients(files.clients), codes(files.codes), users(files.users);
        for (int i = 0; i < n; ++i) {
            const std::string a = std::to_string(100000 + i);
            clients << a << "\tClient " << a << "\t" << i % 997 << " Main Street\t\t\tH2X 1Y4\t(514) 555-" << a
                    << "\t\tc" << a << "@example.com\n";
            codes << a << "\tE130\tBurglary\t255\t3\n" << a << "\tR401\tOpening\t4\t1\n";
            users << a << "\tUser " << a << "\t\t1\tY\t1234\tHome\t\t\t555-" << a << "\n";
        }
    }
    const auto t0 = Clock::now();
    const korv::TImportResult done = korv::ImportAccounts(files, '\t', korv::Session::Station());
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!done.status.ok() || done.created != n || korv::CountClients() != n) {
        std::fprintf(stderr, "import of %d accounts failed: %s (%d created)\n", n, done.status.ToString().c_str(),
                     done.created);
        return 1;
    }
    const auto t1 = Clock::now();
    const korv::TImportResult again = korv::ImportAccounts(files, '\t', korv::Session::Station());
    const double againSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    if (again.duplicates != n)
        return 1;
    std::printf("%9d accounts: import %8.2f s (%9.0f accounts/s)   second run, all duplicates %8.2f s (%9.0f "
                "lines/s)\n",
                n, seconds, n / seconds, againSeconds, n / againSeconds);
    std::fflush(stdout);
    std::filesystem::remove_all(root);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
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
    for (int n : sizes)
        if (int rc = RunSize(n); rc != 0)
            return rc;
    return 0;
}
