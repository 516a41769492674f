// The report composer's e-mail: the address line checked before anything is sent, and the files it
// carries.
#include "admin/mail/ReportMail.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace korv::mail {
namespace {

// The checks run in order: an empty line, then a line without both an @ and a dot, then each
// address by itself. So "nobody@localhost" stops at the second check for want of a dot, while "@."
// passes it and is refused as an address.
TEST(ReportMail, TheAddressLineIsCheckedNeverCleaned) {
    struct Case {
        const char* line;
        TRecipientCheck check;
        std::vector<std::string> addresses;
        std::string bad;
    };
    const Case cases[] = {
        {"", TRecipientCheck::kEmpty, {}, ""},
        {"nobody", TRecipientCheck::kNoAtOrDot, {}, ""},
        {"nobody@localhost", TRecipientCheck::kNoAtOrDot, {}, ""},
        {"@.", TRecipientCheck::kNotValid, {}, "@."},
        {" , ", TRecipientCheck::kNoAtOrDot, {}, ""},
        {"a@b.c, ,", TRecipientCheck::kOk, {"a@b.c"}, ""},
        {"a@b.c, \"Roy, Marc\" <marc@example.com>, c@d.e (Desk)",
         TRecipientCheck::kOk,
         {"a@b.c", "marc@example.com", "c@d.e"},
         ""},
        {"a@b.c, second at example.org", TRecipientCheck::kNotValid, {}, "second at example.org"},
        {"a@b.c\r\nRCPT TO:x@y.z", TRecipientCheck::kNotValid, {}, "a@b.c\r\nRCPT TO:x@y.z"},
        {"caf\xE9@example.com", TRecipientCheck::kNotValid, {}, "caf\xE9@example.com"},
    };
    for (const Case& c : cases) {
        const TRecipients r = CheckRecipients(c.line);
        EXPECT_EQ(r.check, c.check) << c.line;
        std::vector<std::string> addresses;
        for (const MailAddress& a : r.list)
            addresses.push_back(a.address);
        EXPECT_EQ(addresses, c.addresses) << c.line;
        EXPECT_EQ(r.bad, c.bad) << c.line;
    }
}

class ReportAttachmentsTest : public test::TempDataRoot {};

TEST_F(ReportAttachmentsTest, TheReportAlwaysThenTheTickedDocumentsThatExist) {
    const std::string report = root_ + "/KvReport.Rtf"; // not there: its sending fails, it is not left out
    const std::string text = root_ + "/1234.TXT";
    const std::string pdf = root_ + "/1234.PDF";
    // The temporary stream closes at the end of the statement, so the file exists for the cases
    // below. The PDF is deliberately not written yet.
    std::ofstream(text) << "quote";
    struct Case {
        const char* name;
        std::string text;
        bool tickText;
        std::string pdf;
        bool tickPdf;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"nothing ticked", text, false, pdf, false, {report}},
        {"text ticked and there", text, true, pdf, false, {report, text}},
        {"PDF ticked but missing", text, true, pdf, true, {report, text}},
        {"ticked but not named", "", true, "", true, {report}},
    };
    // A document needs a tick, a name and an existing file; failing any of these it is left out
    // without an error.
    for (const Case& c : cases)
        EXPECT_EQ(ReportAttachments(report, c.text, c.tickText, c.pdf, c.tickPdf), c.files) << c.name;
    // With the PDF now on disk, the call that gave two files in the third case gives three, in the
    // order report, text, PDF.
    std::ofstream(pdf) << "%PDF";
    EXPECT_EQ(ReportAttachments(report, text, true, pdf, true), (std::vector<std::string>{report, text, pdf}));
}

} // namespace
} // namespace korv::mail
