// Speed of the account import: client, code and user files of SIZE accounts (two codes and one user
// each) imported into an empty data folder through the Import sheet (its job on a worker thread, as
// the program runs it; offscreen), beside a plain append of the same records (one write of a client
// record, a code block, a user block and an index entry per account, no look-ups, no holds). Prints
// the cost per account of each size and its ratio to the first size's, and the longest the window's
// thread went without serving its timer meanwhile. A plain program:
//   bench_AccountImportBench [SIZE...]      (default: 10000 100000)
#include "accounts/AccountImport.h"
#include "accounts/forms/ImportSheet.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/Users.h"
#include "ui/PageWorkPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

class QuietReporter final : public korv::platform::WaitReporter {
public:
    void ShowReindexPanel(int, int) override {}
    void StepReindexPanel(int) override {}
    void CloseReindexPanel() override {}
    bool KeepWaiting(const korv::platform::WaitInfo&) override { return true; }
};

// Seconds to append `n` accounts' records to four files with plain writes, then sync them.
double PlainAppend(const std::string& root, int n) {
    const int sizes[] = {korv::kClientRecordSize, korv::kCodeBlockSize, korv::kUserBlockSize, korv::kAccountEntrySize};
    std::vector<int> fds;
    for (int i = 0; i < 4; ++i)
        fds.push_back(
            ::open((root + "/plain" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0600));
    std::vector<char> record(static_cast<size_t>(korv::kClientRecordSize), 'x');
    const auto t0 = Clock::now();
    for (int a = 0; a < n; ++a)
        for (int i = 0; i < 4; ++i)
            if (::write(fds[static_cast<size_t>(i)], record.data(), static_cast<size_t>(sizes[i])) != sizes[i])
                return -1;
    for (int fd : fds) {
        ::fsync(fd);
        ::close(fd);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Seconds of an import run from the sheet, to its end; the longest gap between two ticks of a 20 ms
// timer on the window's thread meanwhile in *gapMillis.
double ImportThroughTheSheet(const korv::TImportFiles& files, int64_t* gapMillis) {
    korv::accounts::TImportSheet sheet(korv::Session::Station());
    sheet.clientsBox()->setText(QString::fromStdString(files.clients));
    sheet.codesBox()->setText(QString::fromStdString(files.codes));
    sheet.usersBox()->setText(QString::fromStdString(files.users));
    QElapsedTimer since;
    *gapMillis = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { *gapMillis = std::max<int64_t>(*gapMillis, since.restart()); });
    QEventLoop loop;
    QObject::connect(sheet.work(), &korv::console::TPageWork::finished, &loop, &QEventLoop::quit);
    const auto t0 = Clock::now();
    since.start();
    tick.start(20);
    sheet.Import();
    loop.exec();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The import's seconds for `n` accounts, the second run's and the plain append's; false on a failure.
bool RunSize(int n, double* importSeconds, double* againSeconds, double* appendSeconds, int64_t* gapMillis) {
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
    *importSeconds = ImportThroughTheSheet(files, gapMillis);
    if (korv::CountClients() != n) {
        std::fprintf(stderr, "import of %d accounts failed: %d accounts stored\n", n, korv::CountClients());
        return false;
    }
    const auto t1 = Clock::now();
    const korv::TImportResult again = korv::ImportAccounts(files, '\t', korv::Session::Station());
    *againSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    if (again.duplicates != n)
        return false;
    *appendSeconds = PlainAppend(root, n);
    std::filesystem::remove_all(root);
    return *appendSeconds >= 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
        if (n <= 0) {
            std::fprintf(stderr, "usage: %s [SIZE...]   (default: 10000 100000)\n", argv[0]);
            return 2;
        }
        sizes.push_back(n);
    }
    if (sizes.empty())
        sizes = {10000, 100000};
    korv::platform::SystemClock clock;
    korv::platform::StderrPrompter prompter;
    QuietReporter quiet;
    korv::platform::StderrNoticeSink notices;
    const korv::platform::Services services{&clock, &prompter, &quiet, &notices};
    korv::platform::ServicesScope scope(services);
    double firstCost = 0;
    for (int n : sizes) {
        double seconds = 0, again = 0, append = 0;
        int64_t gap = 0;
        if (!RunSize(n, &seconds, &again, &append, &gap))
            return 1;
        const double cost = seconds / n * 1e6;
        if (firstCost == 0)
            firstCost = cost;
        std::printf("%7d accounts: import %7.2f s (%7.0f accounts/s, %6.1f us each, %4.2fx the first size's)   "
                    "plain append %6.2f s (%8.0f accounts/s)   second run, all duplicates %6.2f s   "
                    "window's thread: longest gap between 20 ms ticks %lld ms\n",
                    n, seconds, n / seconds, cost, cost / firstCost, append, n / append, again,
                    static_cast<long long>(gap));
        std::fflush(stdout);
    }
    return 0;
}
