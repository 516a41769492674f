// Notice contacts in PAGER.DAT and the start of the sender programs: record layout, offsets and
// their reuse, reading at the end of the file, renaming, the argument lists, and a fake sender in a
// program folder of its own that records what it was given.
#include "store/accounts/NoticeContacts.h"
#include "store/base/FreeLists.h"
#include "store/config/Config.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Exercises the storage of a notice contact, from its packed bytes up to the program that sends
// the message. The first fixture works in-process: Write gives a record and an offset to
// WritePagerContact and hands back the offset the call settled on, which later reads, renames and
// deletions need. The second fixture runs the korvstore driver from a private folder, where shell
// scripts stand in for the senders and leave their arguments in a file that Recorded waits for.
TPagerRecord Contact(const std::string& account, uint8_t kind, const std::string& number) {
    TPagerRecord c;
    c.Account = account;
    c.Kind = kind;
    c.Number = number;
    return c;
}

class NoticeContactsTest : public test::TempDataRoot {
protected:
    TCompanyConfig config_; // the configuration the senders are given (its dialling prefix)
    // The offset is a local copy that WritePagerContact updates: -1 asks for a place, a value of 0
    // or more rewrites that record, and with keep false the record is released and -1 comes back.
    int32_t Write(const TPagerRecord& c, int32_t offset = -1, bool keep = true) {
        Status s = WritePagerContact(c, offset, keep);
        EXPECT_TRUE(s.ok()) << s.ToString();
        return offset;
    }
};

TEST(PagerRecord, GoldenBytes) {
    TPagerRecord c;
    c.Account = "1234";
    c.Kind = kNoticeAlphaPager;
    c.Number = "5551234";
    c.Identifier = "ID9";
    c.Baud = "1200";
    c.Delay = "5";
    c.MessageFlag1 = 1;
    c.MessageFlag2 = 0;
    uint8_t b[kPagerRecordSize];
    // The 0xAA fill makes any padding byte the encoder fails to write differ from the zeros in
    // want.
    std::memset(b, 0xAA, sizeof b);
    codec::EncodePagerRecord(c, b);
    std::string want(kPagerRecordSize, '\0');
    auto put = [&](int at, const std::string& s) { want.replace(size_t(at), s.size(), s); };
    // Text is stored as a length byte, the characters and zeros up to a fixed width: the account
    // takes 11 bytes, so the kind is at 11 and the number at 12. The literals are split because
    // "\x041234" would be read as one long hex escape.
    put(0, "\x04"
           "1234");
    put(11, "\x01");
    put(12, "\x07"
            "5551234");
    put(73, "\x03"
            "ID9");
    // The number and the identifier take 61 bytes each (12 + 61 = 73, 73 + 61 = 134), baud and
    // delay 11 each, which puts the first flag at 156 of the 158 bytes.
    put(134, "\x04"
             "1200");
    put(145, "\x01"
             "5");
    put(156, "\x01");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), sizeof b), want);
    EXPECT_EQ(codec::DecodePagerRecord(b), c);
}

TEST_F(NoticeContactsTest, OffsetsGrowBy158AndReleasedOffsetsAreReused) {
    EXPECT_EQ(Write(Contact("1", kNoticeSms, "5550001")), 0);
    EXPECT_EQ(Write(Contact("2", kNoticeSms, "5550002")), 158);
    EXPECT_EQ(ReadDataFile("PAGER.DAT").size(), 316u);

    // Deleting the first contact lists 0 and leaves a cleared record of the same account there.
    EXPECT_EQ(Write(Contact("1", kNoticeSms, "5550001"), 0, false /*keep*/), -1);
    std::vector<int32_t> free;
    ASSERT_TRUE(ReadFreeList(kPagerFreeList, &free));
    EXPECT_EQ(free, std::vector<int32_t>{0});
    TPagerRecord c;
    int32_t at = 0;
    ASSERT_TRUE(ReadPagerContact(c, at));
    EXPECT_EQ(c.Account, "1");
    EXPECT_EQ(c.Kind, kNoticeNone);
    EXPECT_TRUE(c.Number.empty());

    // The listed offset 0 is used before the file grows; with the list empty again, the next
    // contact goes to the end at 2 * 158 = 316.
    EXPECT_EQ(Write(Contact("3", kNoticeEmail, "a@b.c")), 0);
    ASSERT_TRUE(ReadPagerContact(c, at));
    EXPECT_EQ(c.Account, "3");
    EXPECT_EQ(Write(Contact("4", kNoticeSms, "5550004")), 316);

    // Rewriting an existing contact keeps its offset.
    EXPECT_EQ(Write(Contact("2", kNoticeNumericPager, "5559999"), 158), 158);
    at = 158;
    ASSERT_TRUE(ReadPagerContact(c, at));
    EXPECT_EQ(c.Number, "5559999");
}

TEST_F(NoticeContactsTest, ReadingMissingShortAndNegative) {
    TPagerRecord c = Contact("9", kNoticeSms, "stale");
    c.Baud = "9600";
    int32_t at = 0;
    // A missing file and a negative offset both fail, but only the missing file resets the
    // caller's offset to -1; a negative one is handed back as it was.
    EXPECT_FALSE(ReadPagerContact(c, at)); // no PAGER.DAT
    EXPECT_EQ(at, -1);
    EXPECT_EQ(c.Kind, kNoticeNone);
    EXPECT_TRUE(c.Number.empty());
    EXPECT_EQ(c.Baud, "9600"); // clearing leaves account, baud and delay

    at = -5;
    EXPECT_FALSE(ReadPagerContact(c, at));
    EXPECT_EQ(at, -5);

    // A record cut short by the end of the file: what is there is read, the rest stays cleared.
    uint8_t rec[kPagerRecordSize];
    codec::EncodePagerRecord(Contact("77", kNoticeSms, "5551234"), rec);
    // Twenty bytes end exactly after the number: 11 for the account, 1 for the kind, 1 for the
    // number's length and 7 digits. The delay at 145 lies beyond the cut, so the preset "3" must
    // survive.
    WriteDataFile("PAGER.DAT", std::string(reinterpret_cast<char*>(rec), 20));
    TPagerRecord got = Contact("", 0, "");
    got.Delay = "3";
    at = 0;
    ASSERT_TRUE(ReadPagerContact(got, at));
    EXPECT_EQ(got.Account, "77");
    EXPECT_EQ(got.Kind, kNoticeSms);
    EXPECT_EQ(got.Number, "5551234");
    EXPECT_EQ(got.Delay, "3");
}

TEST_F(NoticeContactsTest, RenameChangesOnlyTheOwnersContact) {
    int32_t at = Write(Contact("100", kNoticeSms, "5550100"));
    // A record whose account is not the old name given is left alone, and that still counts as
    // success, so the status does not tell whether anything was renamed.
    Status s = RenamePagerContactAccount("999", "200", at);
    ASSERT_TRUE(s.ok());
    TPagerRecord c;
    int32_t read = at;
    ASSERT_TRUE(ReadPagerContact(c, read));
    EXPECT_EQ(c.Account, "100");
    ASSERT_TRUE(RenamePagerContactAccount("100", "200", at).ok());
    ASSERT_TRUE(ReadPagerContact(c, read));
    EXPECT_EQ(c.Account, "200");
    EXPECT_EQ(c.Number, "5550100");

    // With the file gone there is nothing to rename; the call succeeds and sets the stale offset
    // to -1.
    fs::remove(platform::DataPath(kPagerFile));
    ASSERT_TRUE(RenamePagerContactAccount("200", "300", at).ok());
    EXPECT_EQ(at, -1);
}

TEST_F(NoticeContactsTest, SenderArgumentLists) {
    TPagerRecord c = Contact("1234", kNoticeSms, "5551234");
    // Account and message are joined into one argument with the quotes untouched, since the
    // arguments travel as a list and need no escaping.
    TSenderCommand sms = SmsCommandLine("1234", "Door \"3\" open", c, "COM2", config_);
    EXPECT_EQ(sms.program, platform::ExecutableFolder() + "/pirolet");
    EXPECT_EQ(sms.args, (std::vector<std::string>{"COM2", "5551234", "1234 Door \"3\" open"}));
    EXPECT_EQ(sms.workdir, root_);

    config_.DialPrefix = "9,";
    EXPECT_EQ(SmsCommandLine("1", "x", c, "COM2", config_).args[1], "9,5551234");
    // Prefix and number together are kept to 80 bytes.
    config_.DialPrefix = std::string(20, '9');
    // 20 + 60 bytes just fill the limit; one more character on the number, the X, is cut from the
    // end and the prefix stays whole.
    EXPECT_EQ(SmsTelephone(std::string(60, '5'), config_), std::string(20, '9') + std::string(60, '5'));
    EXPECT_EQ(SmsTelephone(std::string(60, '5') + "X", config_), std::string(20, '9') + std::string(60, '5'));
    config_.DialPrefix = "";

    // Station bytes reach the sender in UTF-8.
    EXPECT_EQ(SmsCommandLine("1",
                             "Entr\xE9"
                             "e",
                             c, "COM2", config_)
                  .args[2],
              "1 Entr\xC3\xA9"
              "e");

    // The pager sender gets the contact's offset in decimal instead of its number. Each space
    // becomes its own underscore, so two spaces in a row give two.
    TSenderCommand pager = PagerCommandLine(316, "1234 Door 3  open");
    EXPECT_EQ(pager.program, platform::ExecutableFolder() + "/kvpager");
    EXPECT_EQ(pager.args, (std::vector<std::string>{"316", "1234_Door_3__open"}));
}

TEST_F(NoticeContactsTest, NothingStartsWithoutPortNumberOrOffset) {
    // started is set to true before each call, so the false afterwards shows that the call itself
    // wrote it. A missing port, an empty number or a negative offset is not an error: the status
    // stays ok and only started tells the caller.
    bool started = true;
    ASSERT_TRUE(StartSmsSender("1", "msg", Contact("1", kNoticeSms, "555"), "", config_, &started).ok());
    EXPECT_FALSE(started);
    started = true;
    ASSERT_TRUE(StartSmsSender("1", "msg", Contact("1", kNoticeSms, ""), "COM2", config_, &started).ok());
    EXPECT_FALSE(started);
    started = true;
    ASSERT_TRUE(StartPagerSender(-1, "msg", &started).ok());
    EXPECT_FALSE(started);
}

TEST_F(NoticeContactsTest, MissingSenderIsReported) {
    // No sender program beside the test program.
    ASSERT_FALSE(fs::exists(platform::ExecutableFolder() + "/kvpager"));
    bool started = true;
    Status s = StartPagerSender(0, "page", &started);
    EXPECT_TRUE(s.IsNotFound()) << s.ToString();
    EXPECT_FALSE(started);
}

// A program folder of its own: a copy of the store driver beside fake senders that write their
// working folder and arguments (one per line) to <name>.args.
class FakeSenderTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        bin_ = test::MakeTempDir("korv-bin");
        station_ = test::MakeTempDir("korv-station");
        // The senders are looked up in the folder of the running executable, so the driver has to
        // be copied beside the scripts for them to be found.
        fs::copy_file(test::ToolPath("korvstore"), bin_ + "/korvstore");
        for (const char* name : {"pirolet", "kvpager"}) {
            std::string path = bin_ + "/" + name;
            // The script writes to a .part file and renames it at the end, so the .args file
            // appears only when complete and a reader polling for it can't catch half a list.
            std::ofstream(path) << "#!/bin/sh\n"
                                   "out=\"$(dirname \"$0\")/"
                                << name
                                << ".args\"\n"
                                   "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                                   "mv \"$out.part\" \"$out\"\n";
            chmod(path.c_str(), 0755);
        }
    }
    void TearDown() override {
        test::RemoveTree(bin_);
        test::RemoveTree(station_);
        TempDataRoot::TearDown();
    }
    test::RunResult Korv(std::vector<std::string> args) {
        std::vector<std::string> all{"--data-root", root_, "--computer", "ST1"};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunProgram(bin_ + "/korvstore", all, {"KORV_STATION_DIR=" + station_});
    }
    // The lines the fake sender wrote, waiting for it (it runs detached).
    std::vector<std::string> Recorded(const std::string& name) {
        std::string path = bin_ + "/" + name + ".args";
        // Waits up to 500 * 10 ms = 5 seconds. If the file never comes, the stream fails to open
        // and an empty list is returned, which fails the caller's comparison.
        for (int i = 0; i < 500 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    std::string bin_, station_;
};

TEST_F(FakeSenderTest, SmsMessageArrivesAsOneUnchangedArgument) {
    ASSERT_EQ(Korv({"account", "add", "1234", "Dupont"}).exitCode, 0);
    auto set = Korv({"contact", "1234", "set", "sms", "--number", "5551234"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // Quotes, a semicolon and spaces would be split or acted on if a shell parsed the text;
    // arriving as one element shows that none does.
    const std::string message = "Door \"3\" open; rm -rf /";
    auto send = Korv({"contact", "1234", "send", message, "--port", "COM2"});
    ASSERT_EQ(send.exitCode, 0) << send.err;
    EXPECT_EQ(Recorded("pirolet"),
              (std::vector<std::string>{fs::canonical(root_).string(), "COM2", "5551234", "1234 " + message}));
}

TEST_F(FakeSenderTest, PagerGetsTheOffsetAndTheTextWithUnderscores) {
    ASSERT_EQ(Korv({"account", "add", "1", "First"}).exitCode, 0);
    ASSERT_EQ(Korv({"account", "add", "2", "Second"}).exitCode, 0);
    ASSERT_EQ(Korv({"contact", "1", "set", "sms", "--number", "5550001"}).exitCode, 0);
    // Account 1 holds offset 0, so this contact lands at 158 and the test can tell a passed offset
    // from a default of zero.
    ASSERT_EQ(Korv({"contact", "2", "set", "alpha", "--number", "5550002", "--id", "77", "--baud", "1200"}).exitCode,
              0);
    auto show = Korv({"contact", "2", "show", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("\"offset\":158"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\"kind\":\"alpha\""), std::string::npos) << show.out;
    auto send = Korv({"contact", "2", "send", "Door 3 open"});
    ASSERT_EQ(send.exitCode, 0) << send.err;
    EXPECT_EQ(Recorded("kvpager"), (std::vector<std::string>{fs::canonical(root_).string(), "158", "Door_3_open"}));
}

TEST_F(FakeSenderTest, FailedStartIsReported) {
    fs::remove(bin_ + "/pirolet");
    ASSERT_EQ(Korv({"account", "add", "1234", "Dupont"}).exitCode, 0);
    ASSERT_EQ(Korv({"contact", "1234", "set", "sms", "--number", "5551234"}).exitCode, 0);
    auto send = Korv({"contact", "1234", "send", "x", "--port", "COM2"});
    EXPECT_EQ(send.exitCode, 1);
    EXPECT_NE(send.err.find("pirolet"), std::string::npos) << send.err;
}

TEST_F(FakeSenderTest, ClearingReleasesTheOffsetForTheNextContact) {
    ASSERT_EQ(Korv({"account", "add", "1", "First"}).exitCode, 0);
    ASSERT_EQ(Korv({"account", "add", "2", "Second"}).exitCode, 0);
    ASSERT_EQ(Korv({"contact", "1", "set", "email", "--number", "a@b.c", "--flag1", "1"}).exitCode, 0);
    auto clear = Korv({"contact", "1", "clear"});
    ASSERT_EQ(clear.exitCode, 0) << clear.err;
    EXPECT_NE(Korv({"contact", "1", "show"}).out.find("no notice contact"), std::string::npos);
    ASSERT_EQ(Korv({"contact", "2", "set", "sms", "--number", "5550002"}).exitCode, 0);
    // Offset 0 can only come from the released record; had it not been reused, account 2 would be
    // at 158.
    EXPECT_NE(Korv({"contact", "2", "show", "--json"}).out.find("\"offset\":0"), std::string::npos);
}

} // namespace
} // namespace korv
