// Speed of the account import: client, code and user files of SIZE accounts (two codes and one user
// each) imported into an empty data folder, beside a plain writer of the same nine files
// (bench/plain_account_writer.py: Python's buffered writes of each account's records, no look-ups,
// no holds, every file synced at the end). Prints the seconds of each 10,000 accounts of both, the
// import's ratio to the plain writer and its last slice's cost to its first's (the slices imported
// one after the other into files one account imported untimed first made); then the import run
// from the Import sheet (its job on a worker thread, as the program runs it; offscreen) with the
// longest the window's thread went without serving its timer meanwhile, and a second run in which
// every account is a duplicate. A plain program:
//   bench_AccountImportBench [SIZE...]      (default: 10000 100000)
#include "accounts/AccountImport.h"
#include "accounts/forms/ImportSheet.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/Clients.h"
#include "store/accounts/SearchCopies.h"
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

constexpr int kSlice = 10000;

// The plain writer's run: when it had read code.txt and user.txt, the end of each slice of kSlice
// accounts, and its end (the list sorted, every file synced); seconds from its start.
struct PlainRun {
    double read = 0;
    std::vector<double> ends;
    double total = 0;
    double slice(size_t k) const { return ends[k] - (k == 0 ? read : ends[k - 1]); }
};

// The plain writer on the same input files, in `folder`; false when it could not run.
bool PlainWriter(const std::string& folder, const korv::TImportFiles& files, PlainRun* out) {
    const std::string sizes = std::to_string(korv::kClientRecordSize) + "," + std::to_string(korv::kAccountEntrySize) +
                              "," + std::to_string(korv::kNameIndexEntrySize) + "," +
                              std::to_string(korv::kPhoneIndexEntrySize) + "," +
                              std::to_string(korv::kAddressIndexEntrySize) + "," +
                              std::to_string(korv::kCodeBlockSize) + "," + std::to_string(korv::kUserBlockSize);
    const std::string command = "python3 '" KORV_BENCH_DIR "/plain_account_writer.py' '" + folder + "' '" +
                                files.clients + "' '" + files.codes + "' '" + files.users + "' " +
                                std::to_string(kSlice) + " " + sizes;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    char line[256];
    out->total = -1;
    while (std::fgets(line, sizeof line, p)) {
        int k = 0;
        double t = 0;
        if (std::sscanf(line, "slice %d %lf", &k, &t) == 2)
            out->ends.push_back(t);
        else if (std::sscanf(line, "read %lf", &t) == 1)
            out->read = t;
        else if (std::sscanf(line, "total %lf", &t) == 1)
            out->total = t;
    }
    return ::pclose(p) == 0 && out->total >= 0;
}

// Writes the input files of accounts [first, first + n): two codes and one user each.
korv::TImportFiles WriteInput(const std::string& folder, int first, int n) {
    std::filesystem::create_directories(folder);
    korv::TImportFiles files{folder + "/client.txt", folder + "/code.txt", folder + "/user.txt"};
    std::ofstream clients(files.clients), codes(files.codes), users(files.users);
    for (int i = first; i < first + n; ++i) {
        const std::string a = std::to_string(100000 + i);
        clients << a << "\tClient " << a << "\t" << i % 997 << " Main Street\t\t\tH2X 1Y4\t(514) 555-" << a << "\t\tc"
                << a << "@example.com\n";
        codes << a << "\tE130\tBurglary\t255\t3\n" << a << "\tR401\tOpening\t4\t1\n";
        users << a << "\tUser " << a << "\t\t1\tY\t1234\tHome\t\t\t555-" << a << "\n";
    }
    return files;
}

// Seconds of one import run directly (as the sheet's job runs it); -1 when it did not store `n` accounts.
double ImportOnce(const korv::TImportFiles& files, int n) {
    const auto t0 = Clock::now();
    const korv::TImportResult r = korv::ImportAccounts(files, '\t', korv::Session::Station());
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r.status.ok() && r.created == n ? seconds : -1;
}

// A fresh data root at `root` for the program's routines.
void FreshDataRoot(const std::string& root) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/KORV");
    std::filesystem::create_directories(root + "/station");
    korv::platform::InitDataRoot(root);
    korv::platform::SetStationFolder(root + "/station");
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

struct Figures {
    PlainRun plain;
    double import = 0, again = 0, sheet = 0;
    std::vector<double> each; // the successive imports of kSlice accounts
    int64_t gapMillis = 0;
};

// Every figure for `n` accounts; false on a failure.
bool RunSize(int n, Figures* f) {
    const std::string base =
        (std::filesystem::temp_directory_path() / ("korv-import-bench-" + std::to_string(n))).string();
    std::filesystem::remove_all(base);
    const korv::TImportFiles files = WriteInput(base + "/input", 0, n);
    std::vector<korv::TImportFiles> slices;
    for (int first = 0; first < n; first += kSlice)
        slices.push_back(WriteInput(base + "/input" + std::to_string(first), first, std::min(kSlice, n - first)));

    std::filesystem::create_directories(base + "/plain");
    if (!PlainWriter(base + "/plain", files, &f->plain)) {
        std::fprintf(stderr, "the plain writer (python3 %s/plain_account_writer.py) failed\n", KORV_BENCH_DIR);
        return false;
    }
    std::filesystem::remove_all(base + "/plain");

    FreshDataRoot(base + "/whole");
    f->import = ImportOnce(files, n);
    const auto t1 = Clock::now();
    const korv::TImportResult again = korv::ImportAccounts(files, '\t', korv::Session::Station());
    f->again = std::chrono::duration<double>(Clock::now() - t1).count();
    std::filesystem::remove_all(base + "/whole");
    if (f->import < 0 || again.duplicates != n) {
        std::fprintf(stderr, "import of %d accounts failed\n", n);
        return false;
    }

    // The files are made by one account imported untimed first, as on a station in operation: the
    // first slice does not carry their making, which the others do not have.
    FreshDataRoot(base + "/each");
    if (ImportOnce(WriteInput(base + "/warm", -1, 1), 1) < 0) {
        std::fprintf(stderr, "import of the first account failed\n");
        return false;
    }
    for (size_t k = 0; k < slices.size(); ++k) {
        f->each.push_back(ImportOnce(slices[k], std::min(kSlice, n - static_cast<int>(k) * kSlice)));
        if (f->each.back() < 0) {
            std::fprintf(stderr, "import of the accounts from %zu failed\n", k * kSlice + 1);
            return false;
        }
    }
    std::filesystem::remove_all(base + "/each");

    FreshDataRoot(base + "/sheet");
    f->sheet = ImportThroughTheSheet(files, &f->gapMillis);
    if (korv::CountClients() != n) {
        std::fprintf(stderr, "import of %d accounts from the sheet failed: %d accounts stored\n", n,
                     korv::CountClients());
        return false;
    }
    std::filesystem::remove_all(base);
    return true;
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
    for (int n : sizes) {
        Figures f;
        if (!RunSize(n, &f))
            return 1;
        std::printf("%d accounts: import %.2f s (%.0f accounts/s), plain writer %.2f s: %.2fx;  from the Import sheet "
                    "%.2f s (window's thread: longest gap between 20 ms ticks %lld ms);  second run, all duplicates "
                    "%.2f s\n",
                    n, f.import, n / f.import, f.plain.total, f.import / f.plain.total, f.sheet,
                    static_cast<long long>(f.gapMillis), f.again);
        std::printf("  each %d accounts imported on top of the ones before, into files one account made (each run "
                    "reads its three files and syncs at its end), beside the plain writer's slices of its one run:\n",
                    kSlice);
        for (size_t k = 0; k < f.each.size(); ++k) {
            std::printf("  accounts %7zu..%-7zu  import %6.3f s", k * kSlice + 1,
                        std::min<size_t>((k + 1) * kSlice, static_cast<size_t>(n)), f.each[k]);
            if (k < f.plain.ends.size())
                std::printf("   plain writer %6.3f s", f.plain.slice(k));
            std::printf("\n");
        }
        std::printf("  import: the last %d cost %.2fx the first;  plain writer: reading code.txt and user.txt "
                    "%.2f s, sorting the list and syncing %.2f s\n",
                    kSlice, f.each.back() / f.each.front(), f.plain.read,
                    f.plain.total - (f.plain.ends.empty() ? f.plain.read : f.plain.ends.back()));
        std::fflush(stdout);
    }
    return 0;
}
