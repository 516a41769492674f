#include "InvoicePrinting.h"

#include "InvoiceCounter.h"
#include "InvoiceJournal.h"
#include "platform/Services.h"
#include "platform/WaitReporter.h"
#include "store/accounts/Cities.h"
#include "store/base/LockFiles.h"
#include "store/base/Money.h"

#include <string>

namespace korv::billing {

namespace {

// The account's record, read again while its key is held; the key is freed when this ends.
class AccountHold {
public:
    AccountHold(std::string account, const TLockOwner& owner) : account_(std::move(account)) {
        held_ = AcquireLockWaiting(kClientLockFile, account_, owner);
    }
    ~AccountHold() {
        if (held_)
            ReleaseLock(kClientLockFile, account_);
    }
    AccountHold(const AccountHold&) = delete;
    AccountHold& operator=(const AccountHold&) = delete;
    bool held() const { return held_; }

private:
    std::string account_;
    bool held_ = false;
};

// Once its account is held an invoice is made whole (number, count-down, journal line, page): the
// waits after that are still reported, but a Cancel no longer gives them up, so that no number is
// taken without its invoice. A run cancelled meanwhile stops before its next account.
class InvoiceWaitsToTheEnd final : public platform::WaitReporter {
public:
    InvoiceWaitsToTheEnd() : outer_(platform::Waits()), scope_(*this) {}
    bool KeepWaiting(const platform::WaitInfo& w) override {
        (void)outer_.KeepWaiting(w);
        return true;
    }
    int64_t FirstReportMillis(platform::WaitInfo::Reason reason) const override {
        return outer_.FirstReportMillis(reason);
    }
    int64_t NextReportMillis(int64_t lastReportMillis) const override {
        return outer_.NextReportMillis(lastReportMillis);
    }
    void ShowReindexPanel(int maximum, int position) override { outer_.ShowReindexPanel(maximum, position); }
    void StepReindexPanel(int delta) override { outer_.StepReindexPanel(delta); }
    void CloseReindexPanel() override { outer_.CloseReindexPanel(); }

private:
    platform::WaitReporter& outer_;
    platform::ScopedWaitReporter scope_;
};

} // namespace

Status PrintInvoice(std::string_view account, const TInvoiceRunContext& ctx, const TInvoiceOptions& options,
                    TInvoicePrinter& printer, TBillingSums* sums, bool* printed, TInvoice* composed) {
    if (printed)
        *printed = false;
    const Session& session = *ctx.session;
    AccountHold hold{std::string(account), session.LockOwner()};
    if (!hold.held())
        return Status::Busy("account " + std::string(account) + " is held by another station");
    InvoiceWaitsToTheEnd whole;

    TClientRecord record;
    int32_t recno = -1;
    LoadClient(account, recno, record, session);
    if (recno < 0 || record.LoadedFlag == 0)
        return Status::NotFound("account " + std::string(account) + " could not be read");
    if (!HasBilledService(record) || IsClientInactive(recno) != 0)
        return Status::OK();
    if (Status s = printer.Open(); !s.ok())
        return s;

    int32_t number = 0;
    TCompanyConfig config;
    if (Status s = TakeInvoiceNumber(session.LockOwner(), &number, &config); !s.ok())
        return s;

    TCityRecord city;
    ReadCity(city, record.CityNumber);
    TClientRecord changed = record;
    const TInvoice invoice = ComposeInvoice(changed, config, *ctx.texts, options, number, city.CityName.view());
    if (composed)
        *composed = invoice;
    if (record.PaymentsLeft > 0) {
        // Only the payments left and the prices change; the rest stays as read.
        record.PaymentsLeft = static_cast<uint8_t>(record.PaymentsLeft - 1);
        for (size_t i = 0; i < record.Services.size(); ++i)
            record.Services[i].Price = changed.Services[i].Price;
        if (Status s = SaveClient(record, session); !s.ok())
            return s;
    }
    if (options.writeJournal)
        if (Status s = AppendInvoiceJournal(invoice.journalLine); !s.ok())
            return s;

    sums->subTotal = AddCents(sums->subTotal, invoice.figures.subTotal);
    sums->tax1 = AddCents(sums->tax1, invoice.figures.tax1);
    sums->tax2 = AddCents(sums->tax2, invoice.figures.tax2);
    ++sums->invoices;

    TInvoicePage page;
    LoadReportLabels(page, *ctx.texts);
    PlaceLayout(ctx.layout, ctx.logoPath, page);
    FillInvoicePage(invoice, page);
    if (printed)
        *printed = true;
    return printer.PrintPage(page);
}

} // namespace korv::billing
