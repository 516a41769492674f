// Invoices for a whole station printed to one PDF file: a plain program that prints its figures.
//   bench_BillingBench [ACCOUNTS]   (default: 10,000 accounts, each with two billed services)
// Each invoice takes its number from the shared counter, counts the account's payments down under
// its lock, appends its journal line and is painted on the PDF writer. Prints the time (and the
// CPU time, which other work on the machine does not stretch), pages per second, and the file's size.
#include "platform/Paths.h"
#include "reports/billing/BillingRun.h"
#include "reports/forms/InvoiceRenderer.h"
#include "store/accounts/AccountIndexes.h"
#include "store/accounts/Clients.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "tests/util/BenchDataRoot.h"

#include <QGuiApplication>
#include <QPdfWriter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>

namespace {

using namespace korv;

// Counts the processor time of all threads in this process, so a difference between two calls can
// exceed the elapsed time when several threads work.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Writes accounts 1000 to 1000 + n - 1 straight into the data file, without an index.
// ReindexClients must follow before the accounts can be used through the indexes.
bool WriteAccounts(int n) {
    std::FILE* f = std::fopen(platform::DataPath(kClientDataFile).c_str(), "wb");
    if (!f)
        return false;
    std::vector<uint8_t> img(kClientRecordSize);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
        TClientRecord r;
        // Puts the record in its cleared state first, so the fields not set below do not depend on
        // anything else.
        ClearClient(r);
        r.LoadedFlag = 1;
        r.Account = std::to_string(1000 + i);
        r.ClientName = "Client " + std::to_string(i * 7919 % 1000003);
        r.ClientAddress1 = std::to_string(i % 900 + 1) + " Harbour Road";
        r.AccountingNumber = "AC" + std::to_string(i);
        r.BillingName = "Billing " + std::to_string(i);
        r.BillingAddress1 = "PO Box " + std::to_string(i);
        r.PaymentsLeft = 12;
        r.Services[0].ServiceText = "Monitoring";
        // Prices run from 25.00 to 31.00 in steps of one, so neighbouring invoices have different
        // totals: i = 8 gives 26.00.
        r.Services[0].Price = 25.00 + i % 7;
        r.Services[0].GlNumber = 4100;
        r.Services[1].ServiceText = "Maintenance";
        r.Services[1].Price = 9.95;
        r.Services[1].GlNumber = 4200;
        codec::EncodeClientRecord(r, img.data());
        ok = std::fwrite(img.data(), img.size(), 1, f) == 1;
    }
    // The file is closed even when a write failed, and a failed close also makes the result false.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    const int accounts = argc > 1 ? std::atoi(argv[1]) : 10000;
    // Qt keeps references to these, so they must live as long as the application object. It gets
    // its own list so that the ACCOUNTS argument never reaches Qt.
    static int qtArgc = 1;
    static char name[] = "bench_BillingBench";
    static char* qtArgv[] = {name, nullptr};
    // Must be set before the application object is created, which is when Qt picks its platform.
    // With offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(qtArgc, qtArgv);
    const std::string root = test::MakeBenchDataRoot("billing", true);
    platform::SetStationFolder(root + "/station");
    TCompanyConfig config;
    config.CompanyName = "Vigil Alarms";
    config.Tax1Percent = 5;
    config.Tax2Percent = 7.5;
    // The reindex comes last because it reads the accounts just written. The first failure skips
    // the remaining steps.
    if (!WriteCompanyConfig(config, kCompanyFile, false).ok() || !WriteAccounts(accounts) || !ReindexClients().ok()) {
        std::fprintf(stderr, "could not write the station\n");
        return 1;
    }
    TLangueTable texts;
    FillLangueAng(texts);
    const Session session = Session::Station();
    billing::TInvoiceRunContext context;
    // The context holds only the addresses of the texts and the session, so both must outlive the
    // run.
    context.texts = &texts;
    context.session = &session;
    context.layout = billing::DefaultInvoiceLayout();
    billing::TInvoiceOptions options;
    // A fixed date keeps the invoices independent of the day the program is run.
    options.date = TDateRec{2026, 12, 15, 2};
    options.writeJournal = true;
    billing::TBillingSelection selection;
    if (!billing::ResolveAccountRange("", "", &selection.first, &selection.last).ok())
        return 1;

    const std::string pdf = root + "/invoices.pdf";
    // Both clocks start before the writer is created, so setting up and closing the PDF count in
    // the figures.
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    billing::TBillingSums sums;
    int pages = 0;
    {
        // The writer lives only inside this block. Its destruction completes the PDF before the
        // clocks are read and the file size is taken.
        QPdfWriter writer(QString::fromStdString(pdf));
        forms::PrepareInvoiceDevice(writer);
        // Works on the writer above and is declared after it, so it is destroyed first.
        forms::TDeviceInvoicePrinter printer(writer);
        if (Status s = billing::RunInvoices(selection, context, options, printer, &sums); !s.ok()) {
            std::fprintf(stderr, "run failed: %s\n", s.ToString().c_str());
            return 1;
        }
        pages = printer.pages();
        printer.Finish();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("accounts %d, invoices %d, time %.2f s (cpu %.2f s), %.1f pages/s, pdf %.1f MB\n", accounts, pages,
                seconds, cpu, pages / seconds, double(std::filesystem::file_size(pdf)) / 1e6);
    // Each account is expected to give exactly one page: 10000 accounts must give 10000 pages. Any
    // other count ends with exit code 1, though the figures are still printed.
    return pages == accounts ? 0 : 1;
}
