// A data root with a company file, English texts and accounts that have service lines, for the
// tests of invoice printing.
#pragma once

#include "platform/Paths.h"
#include "reports/billing/InvoicePrinting.h"
#include "store/accounts/Clients.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "tests/util/Accounts.h"
#include "tests/util/TempDataRoot.h"

#include <string>
#include <vector>

namespace korv::test {

// Collects the pages a run prints.
class PageList final : public billing::TInvoicePrinter {
public:
    // Pages are copied in the order they are printed, and the answer is OK each time, so a run
    // never meets a printer failure here.
    Status PrintPage(const billing::TInvoicePage& page) override {
        pages.push_back(page);
        return Status::OK();
    }
    std::vector<billing::TInvoicePage> pages;
};

class BillingFixture : public TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        // Needs root_, so the base set-up comes first; the setting lives outside the fixture, and
        // TearDown has to undo it.
        platform::SetStationFolder(root_ + "/station");
        FillLangueAng(texts_);
        // Set after the fill, so that these words stand whatever the English table holds.
        texts_.TxtMEME = "SAME";
        texts_.TxtTAXE = "TAX 1";
        texts_.TxtTAXE2 = "TAX 2";
        config_.CompanyName = "Vigil Alarms";
        config_.CompanyAddress1 = "12 Harbour Road";
        config_.CompanyCity = "Portsmouth";
        // On MakeAccount's 15.50, 5 percent is 0.775 and 7.5 percent is 1.1625: neither is a whole
        // number of cents.
        config_.Tax1Percent = 5;
        config_.Tax2Percent = 7.5;
        config_.Tax1Number = "R-100";
        config_.Tax2Number = "Q-200";
        config_.NextInvoiceNumber = 1001;
        SaveConfig();
        // The context points at the fixture's own members, so a test's later change to texts_ or
        // session_ reaches the run.
        context_.texts = &texts_;
        context_.session = &session_;
        context_.layout = billing::DefaultInvoiceLayout();
        options_.date = TDateRec{2026, 12, 15, 2};
    }
    void TearDown() override {
        platform::SetStationFolder(std::nullopt);
        TempDataRoot::TearDown();
    }

    // A test that changes config_ must call this again before the file shows it. A failed
    // assertion leaves only this function; the caller goes on.
    void SaveConfig() { ASSERT_TRUE(WriteCompanyConfig(config_, kCompanyFile, false).ok()); }
    // Read from the file and not from config_, which keeps 1001 whatever a run stores.
    int32_t StoredNextNumber() {
        TCompanyConfig c;
        EXPECT_TRUE(ReadCompanyConfig(kCompanyFile, &c).ok());
        return c.NextInvoiceNumber;
    }

    // An account billed 10.00 and 5.50 (ledger accounts 4100 and 4200).
    TClientRecord MakeAccount(const std::string& account, uint8_t paymentsLeft = 3) {
        TClientRecord r;
        ClearClient(r);
        r.LoadedFlag = 1;
        r.Account = account;
        r.ClientName = "Client " + account;
        r.ClientAddress1 = "1 Main Street";
        r.AccountingNumber = "C" + account;
        r.BillingName = "Billing " + account;
        r.BillingAddress1 = "PO Box 7";
        r.PaymentsLeft = paymentsLeft;
        r.Services[0].ServiceText = "Monitoring";
        r.Services[0].Price = 10.00;
        r.Services[0].GlNumber = 4100;
        r.Services[1].ServiceText = "Maintenance";
        r.Services[1].Price = 5.50;
        r.Services[1].GlNumber = 4200;
        return r;
    }
    // Takes a copy, so whatever saving changes in the record does not reach the caller's; Load
    // gives the stored one.
    void Store(TClientRecord r) { ASSERT_GE(SaveClientNumber(r), 0) << r.Account.str(); }
    TClientRecord Load(const std::string& account) {
        TClientRecord r;
        // Starts below zero, so a load that sets no number fails the check.
        int32_t recno = -1;
        LoadClient(account, recno, r, session_);
        EXPECT_GE(recno, 0) << account;
        return r;
    }
    std::string Journal() { return ReadFileBytes(platform::StationPath("INVOICE.TFT")); }

    TLangueTable texts_;
    TCompanyConfig config_;
    Session session_ = Session::Station();
    billing::TInvoiceRunContext context_;
    billing::TInvoiceOptions options_;
};

} // namespace korv::test
