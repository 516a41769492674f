// The report viewer's decisions: the lines it prints, when it may mail, what the e-mail says,
// saving under another name, and the report an e-mail carries.
#include "reports/viewer/ViewerRules.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace korv::reports {
namespace {

using Answer = platform::Prompter::Answer;

// Checks the decisions behind the viewer's print, e-mail and save commands without a window or a
// mail server. Documents are built in memory, the operator's answers are queued in prompter_
// before a call, and the result is read from the returned value, the texts the prompter recorded
// and the bytes on disk. An answer must therefore be queued before the call that asks for it. The
// helper here writes print steps as one string, with <FF> for a page feed and brackets round a
// printed line, so order and empty lines can be compared at once.
std::string Steps(const std::vector<TPrintStep>& steps) {
    std::string out;
    for (const TPrintStep& s : steps)
        out += s.formFeed ? "<FF>" : "[" + s.text.toStdString() + "]";
    return out;
}

// The last line is dropped first, whatever it holds, so {"a", "\page"} prints a and no page feed.
// Among the others, \page anywhere in a line turns the whole line into a page feed and its text is
// not printed: "\pageb" and "x \page y" give two feeds and neither b nor x.
TEST(PrintSteps, TheLastLineIsNeverPrintedAndAPageMarkLineIsAFormFeedAlone) {
    struct Case {
        const char* name;
        QStringList lines;
        std::string steps;
    };
    const std::vector<Case> cases = {
        {"no line", {}, ""},
        {"a report of one line prints nothing", {"only"}, ""},
        {"lines then the empty last line", {"a", "b", ""}, "[a][b]"},
        {"a last page mark makes no blank page", {"a", "\\page"}, "[a]"},
        {"a page mark with text prints as a page feed alone",
         {"a", "\\pageb", "x \\page y", "c", ""},
         "[a]<FF><FF>[c]"},
        {"empty lines are printed", {"", "a", "", ""}, "[][a][]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Steps(PrintSteps(c.lines)), c.steps) << c.name;
}

class ViewerRules : public test::TempDataRoot {
protected:
    // The base set-up is hidden by this one and has to be called by name. The language is loaded
    // before CurrentLangue is asked for it, since the tests compare with texts from that table.
    void SetUp() override {
        TempDataRoot::SetUp();
        LoadLangueAng();
        texts_ = CurrentLangue();
    }
    // Ends with an empty paragraph that has no mark of its own, as a report read from a file
    // ending in \par does. The {0} in each entry puts a line end before it, so two texts give
    // three line ends in the file, the last one just before the closing brace.
    static TReportDocument Document(std::vector<QString> paragraphs) {
        TReportDocument doc;
        for (QString& p : paragraphs)
            doc.paragraphs.push_back({std::move(p), {0}, true});
        doc.paragraphs.push_back({{}, {0}, false});
        return doc;
    }
    std::shared_ptr<const TLangueTable> texts_;
};

// The first row has all three conditions and each later row lacks exactly one, so a failing row
// points to the condition that was not looked at.
TEST_F(ViewerRules, TheEmailItemNeedsTheStationAddressTheServerAndTheAnimation) {
    struct Case {
        const char* name;
        const char* email;
        const char* server;
        bool animation;
        bool enabled;
    };
    const Case cases[] = {
        {"all three", "station@example.com", "mail.example.com", true, true},
        {"no animation file", "station@example.com", "mail.example.com", false, false},
        {"no station address", "", "mail.example.com", true, false},
        {"no server", "station@example.com", "", true, false},
    };
    for (const Case& c : cases) {
        // The file outlives a row: left over from "all three", it would supply the animation that
        // the next row must lack. Removing a file that is not there is no error.
        std::filesystem::remove(root_ + "/KORV/EMAIL.AVI");
        if (c.animation)
            WriteDataFile("EMAIL.AVI", "RIFF");
        TCompanyConfig config;
        config.StationEmail = c.email;
        config.SmtpServer = c.server;
        EXPECT_EQ(ReportMailEnabled(config), c.enabled) << c.name;
    }
}

TEST_F(ViewerRules, TheEmailTakesTheReportSubjectOrTheDefaultAndFiveBodyLines) {
    TCompanyConfig config;
    config.MailReportHeader1 = "Header one";
    config.MailReportHeader2 = "Header two";
    config.MailReportFooter = "Footer";
    // No subject is set yet, so the default from the language table is expected. The empty first
    // and fourth body lines are part of the text and set the headers and the footer apart.
    TReportMailText m = ReportMailText(config, *texts_);
    EXPECT_EQ(m.subject, texts_->TxtKorvaneReport.str());
    EXPECT_EQ(m.bodyLines, (std::vector<std::string>{"", "Header one", "Header two", "", "Footer"}));
    config.MailReportSubject = "Monthly";
    EXPECT_EQ(ReportMailText(config, *texts_).subject, "Monthly");
}

TEST_F(ViewerRules, SaveAsAsksBeforeReplacingAndWritesRichTextWhateverTheName) {
    const TReportDocument doc = Document({"line one", "caf\u00e9"});
    const std::string rtf = "{\\rtf1\r\nline one\\par\r\ncaf\\'e9\\par\r\n}";
    const std::string existing = root_ + "/old.RTF";
    struct Case {
        const char* name;
        Answer answer;
        bool saved;
    };
    const Case cases[] = {{"No keeps the file", Answer::No, false},
                          {"Cancel keeps the file", Answer::Cancel, false},
                          {"Yes replaces it", Answer::Yes, true}};
    for (const Case& c : cases) {
        // Written again for each row, so no row depends on what an earlier answer did to the file.
        std::ofstream(existing, std::ios::binary) << "old";
        prompter_.texts.clear();
        prompter_.QueueAnswer(c.answer);
        // Starts as the opposite of what No and Cancel must give, so a call that leaves the flag
        // untouched fails these rows.
        bool saved = true;
        ASSERT_TRUE(SaveReportAs(doc, 1252, existing, *texts_, prompter_, &saved).ok()) << c.name;
        EXPECT_EQ(saved, c.saved) << c.name;
        EXPECT_EQ(test::ReadFileBytes(existing), c.saved ? rtf : "old") << c.name;
        // ASSERT, because the next line reads the first text and there must be one.
        ASSERT_EQ(prompter_.texts.size(), 1u) << c.name;
        EXPECT_EQ(prompter_.texts[0], "Save " + existing) << c.name;
    }

    // A new name is written at once; ".TXT" gets rich text as well.
    prompter_.texts.clear();
    bool saved = false;
    ASSERT_TRUE(SaveReportAs(doc, 1252, root_ + "/copy.TXT", *texts_, prompter_, &saved).ok());
    EXPECT_TRUE(saved);
    EXPECT_TRUE(prompter_.texts.empty());
    EXPECT_EQ(test::ReadFileBytes(root_ + "/copy.TXT"), rtf);

    // The flag is still true from the save before, so the check below proves that a failed save
    // sets it to false.
    const Status s = SaveReportAs(doc, 1252, root_ + "/no/such/folder.rtf", *texts_, prompter_, &saved);
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(saved);
    EXPECT_NE(s.message().find("folder.rtf"), std::string::npos) << s.message();
}

TEST_F(ViewerRules, TheMailedReportIsNotRewrittenWhileAnEmailCarriesIt) {
    TMailReportFile file(root_ + "/station/KvReport.Rtf");
    const TReportDocument first = Document({"first"});
    const TReportDocument second = Document({"second"});

    // An answer of No must end the matter before the file is touched, with one question asked and
    // no second message.
    prompter_.QueueAnswer(Answer::No);
    EXPECT_FALSE(PrepareReportMail(first, 1252, file, *texts_, prompter_));
    EXPECT_FALSE(std::filesystem::exists(file.path())) << "No writes nothing";
    EXPECT_EQ(prompter_.texts, (std::vector<std::string>{texts_->TxtAreYouConnectedTo.str()}));

    prompter_.texts.clear();
    prompter_.QueueAnswer(Answer::Yes);
    ASSERT_TRUE(PrepareReportMail(first, 1252, file, *texts_, prompter_));
    EXPECT_EQ(test::ReadFileBytes(file.path()), WriteRtfReport(first, 1252));

    // Two composers send at once; the file stays as it is until both are done.
    file.BeginSending();
    file.BeginSending();
    // Sends are counted, not just flagged. The first round runs with two open and the second with
    // one, and both must refuse although the operator says Yes. Only after the second EndSending
    // does the count reach none, and the call after the loop may replace the file.
    for (int done = 0; done < 2; ++done) {
        prompter_.texts.clear();
        prompter_.QueueAnswer(Answer::Yes);
        EXPECT_FALSE(PrepareReportMail(second, 1252, file, *texts_, prompter_));
        // Takes the last text, because the connection question may have been recorded before the
        // refusal.
        EXPECT_EQ(prompter_.texts.back(), kMailInProgressText);
        EXPECT_EQ(test::ReadFileBytes(file.path()), WriteRtfReport(first, 1252));
        file.EndSending();
    }
    prompter_.QueueAnswer(Answer::Yes);
    ASSERT_TRUE(PrepareReportMail(second, 1252, file, *texts_, prompter_));
    EXPECT_EQ(test::ReadFileBytes(file.path()), WriteRtfReport(second, 1252));
}

} // namespace
} // namespace korv::reports
