// Account side files: the note codec, the names and the due rule, follow-ups, closing delays,
// deactivations and notes with their due times, erasing, and the two lists of the alarm screen.
#include "languages/LanguePacks.h"
#include "store/base/CodePage.h"
#include "store/events/EventSideFiles.h"

#include "store/base/FileAccess.h"
#include "store/config/Security.h"
#include "store/events/ReportFile.h"
#include "tests/util/station/ConsoleFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Checks the small per-account files whose name carries the account and kind and whose file time
// carries the due or ending date. The first tests cover the pure parts: the note's byte layout,
// name parsing and the due rule. The fixture tests then write files through the store calls, read
// them back, and compare contents, file times and the rows of the two lists. They share a clock
// that At moves, on 6 May 2026 unless another day is passed, and a session whose group filter
// limits what the lists show.
TEST(ClientNoteCodec, GoldenBytes) {
    TClientNote note;
    note.OperatorName = "ANNE";
    note.Lines[0] = "Key under mat";
    note.Lines[9] = std::string(80, 'x'); // cut to 70
    std::array<uint8_t, kClientNoteSize> img{};
    codec::EncodeClientNote(note, img.data());
    EXPECT_EQ(img[0], 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&img[1]), 4), "ANNE");
    // The operator name takes 21 bytes, a length byte and room for 20, so the first line starts at
    // 21. Each line takes 71, a length byte and room for 70.
    EXPECT_EQ(img[21], 13);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&img[22]), 13), "Key under mat");
    EXPECT_EQ(img[21 + 71], 0) << "line 2 empty";
    // 21 + 9 * 71 = 660 is the length byte of the tenth line. Its 70 characters then run to byte
    // 730, the last of the 731.
    EXPECT_EQ(img[660], 70) << "line 10 at 660, cut to its capacity";
    EXPECT_EQ(img[730], 'x');
    // The round trip is exact even for the long line, because the note itself already cut it to 70
    // when it was assigned.
    EXPECT_EQ(codec::DecodeClientNote(img.data()), note);

    ClearClientNote(note);
    EXPECT_EQ(note, TClientNote{});
}

TEST(SideFileNames, OnlyAnAccountAndAKnownExtension) {
    struct Case {
        const char* name;
        bool sideFile;
        TSideFileKind kind;
        int partition;
        const char* account;
    };
    using K = TSideFileKind;
    // An account has 1 to 10 letters or digits, and the extension may be in either case. A
    // partition runs from 0 to 10 without a leading zero, so R01 and R11 are refused. A
    // deactivation may leave the partition out and then reports -1, but a closing delay may not.
    const Case cases[] = {
        {"1234.FUP", true, K::FollowUp, -1, "1234"},
        {"ab12.fup", true, K::FollowUp, -1, "ab12"},
        {"1234.R0", true, K::ClosingDelay, 0, "1234"},
        {"1234.R10", true, K::ClosingDelay, 10, "1234"},
        {"7.Z0", true, K::Deactivation, 0, "7"},
        {"3.Z10", true, K::Deactivation, 10, "3"},
        {"3.Z", true, K::Deactivation, -1, "3"},
        {"1234.BNC", true, K::Note, -1, "1234"},
        {"123456789A.FUP", true, K::FollowUp, -1, "123456789A"},
        {"123456789A.Z10", true, K::Deactivation, 10, "123456789A"},
        // Not side files: left alone by the lists and the pass.
        {"1234.ZIP", false, K::FollowUp, -1, ""},
        {"1234.R", false, K::FollowUp, -1, ""},
        {"1234.R01", false, K::FollowUp, -1, ""},
        {"1234.R11", false, K::FollowUp, -1, ""},
        {"1234.Z1X", false, K::FollowUp, -1, ""},
        {"1234.FUP.BAK", false, K::FollowUp, -1, ""},
        {"1234.J2", false, K::FollowUp, -1, ""},
        {"12 4.FUP", false, K::FollowUp, -1, ""},
        {"123456789AB.FUP", false, K::FollowUp, -1, ""},
        {".FUP", false, K::FollowUp, -1, ""},
        {"1234", false, K::FollowUp, -1, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseSideFileName(c.name);
        // ASSERT, because the fields below are read through the optional and need a value to be
        // there.
        ASSERT_EQ(parsed.has_value(), c.sideFile) << c.name;
        if (!c.sideFile)
            continue;
        EXPECT_EQ(parsed->kind, c.kind) << c.name;
        EXPECT_EQ(parsed->partition, c.partition) << c.name;
        EXPECT_EQ(parsed->account, c.account) << c.name;
        // The name is kept as it was spelled, so "ab12.fup" still names the same file on a file
        // system that tells the cases apart.
        EXPECT_EQ(parsed->fileName, c.name);
    }
    // The explicit length keeps the zero byte in the string. Passed as a plain literal it would
    // end at "1", which is a valid account.
    for (const std::string& bad : std::vector<std::string>{"", "../1", "1/2", "a\\b", "1.2", "12 34",
                                                           std::string("1\0", 2), "12345678901", "\r1"})
        EXPECT_FALSE(IsSideFileAccount(bad)) << bad;
    EXPECT_EQ(ClosingDelayExtension(10), ".R10");
    EXPECT_EQ(DeactivationExtension(0), ".Z0");
    // A partition outside 0 to 10 gives an empty extension, not a name that the parser would later
    // refuse.
    EXPECT_EQ(ClosingDelayExtension(11), "");
    EXPECT_EQ(DeactivationExtension(-1), "");
}

TEST(SideFileDue, DateBeforeTodayOrTodayBeforeTheMinute) {
    const TDateRec today{2026, 5, 6, 3};
    const TTimeRec now{10, 31, 0, 0};
    struct Case {
        TDateRec date;
        TTimeRec time;
        bool due;
    };
    // Today is compared by the minute. At 10:31, a time of 10:30:59 is due and 10:31:00 is not. An
    // earlier date is due whatever its time, even across a new year, and a later date is not.
    const Case cases[] = {
        {{2026, 5, 6, 3}, {10, 30, 59, 0}, true},
        {{2026, 5, 6, 3}, {10, 31, 0, 0}, false}, // the current minute: not yet
        {{2026, 5, 6, 3}, {10, 32, 0, 0}, false},
        {{2026, 5, 5, 2}, {23, 59, 0, 0}, true},
        {{2025, 12, 31, 3}, {23, 59, 0, 0}, true},
        {{2026, 5, 7, 4}, {0, 0, 0, 0}, false},
        {{kNoEndYear, 1, 1, 0}, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSideFileDue(c.date, c.time, today, now), c.due)
            << FormatDate(c.date, 'I') << " " << FormatTimeHMS(c.time);
    // The no-end year does not fall due even when today is the last minute of 2098.
    EXPECT_FALSE(IsSideFileDue({kNoEndYear, 12, 31, 0}, {23, 59, 0, 0}, {2098, 12, 31, 3}, {23, 59, 0, 0}));
}

class SideFilesTest : public test::ConsoleFixture {};

TEST_F(SideFilesTest, AFollowUpReadsBackItsDueTimeAndEntry) {
    TEventStackEntry entry;
    entry.eventNumber = 17;
    entry.clientRecord = 3;
    // The entry holds the time of the event, 09:12. The due time of 14:30 is a separate argument
    // and is not part of the entry.
    entry.dateTime = PackDateTime(Day(6), Time(9, 12));
    entry.delay = -1;
    entry.StackPriority = '4';
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(14, 30), Day(6), ".FUP", entry).ok());
    std::array<uint8_t, kStackEntrySize> image;
    codec::EncodeStackEntry(entry, image.data());
    // The content is the encoded stack entry and nothing else.
    EXPECT_EQ(ReadDataFile("1234.FUP"), std::string(reinterpret_cast<char*>(image.data()), image.size()));
    // The due time is kept as the time of the file. Copying the file without its time would lose
    // it.
    EXPECT_EQ(FileTime("1234.FUP"), (platform::LocalDateTime{2026, 5, 6, 14, 30, 0, 0, 3}));

    TTimeRec time;
    TDateRec date;
    TEventStackEntry read;
    // Asking for ".fup" finds the file written as ".FUP".
    ASSERT_TRUE(ReadFollowUpFile("1234", time, date, ".fup", read));
    EXPECT_EQ(read, entry);
    EXPECT_EQ(date, Day(6));
    EXPECT_EQ(time.hour * 100 + time.minute, 1430);

    // The last writer wins, in the one file whatever the spelling.
    entry.eventNumber = 18;
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(16, 0), Day(7), ".fup", entry).ok());
    ASSERT_TRUE(ReadFollowUpFile("1234", time, date, ".FUP", read));
    EXPECT_EQ(read.eventNumber, 18);
    EXPECT_EQ(date, Day(7));
    // Still 14 bytes, one entry: the second write replaced the first and did not append to it.
    EXPECT_EQ(fs::file_size(platform::DataPath("1234.FUP")), 14u);

    // A closing delay of partition 10; a file of another size reads as an entry without event.
    TEventStackEntry delay;
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(18, 45), Day(6), ".R10", delay).ok());
    EXPECT_TRUE(ReadFollowUpFile("1234", time, date, ".R10", read));
    // An entry nobody filled in has event number -1, and this survives the trip through the file.
    EXPECT_EQ(read.eventNumber, -1);
    WriteDataFile("55.R1", "short");
    // "short" is 5 bytes where an entry has 14. The call still succeeds and gives back a default
    // entry, so a caller must check the event number and not just the result.
    EXPECT_TRUE(ReadFollowUpFile("55", time, date, ".R1", read));
    EXPECT_EQ(read, TEventStackEntry{});
    EXPECT_FALSE(ReadFollowUpFile("1234", time, date, ".R3", read)) << "no such file";
}

TEST_F(SideFilesTest, WritersRefuseWhatCannotBecomeASideFile) {
    const TEventStackEntry entry;
    struct Case {
        const char* account;
        const char* extension;
        TDateRec date;
        TTimeRec time;
    };
    // The accounts fail because of path characters, no characters, or 11 characters. The
    // extensions fail because of partition 11, a kind that belongs to deactivations, or a path.
    // The times fail because of 30 February, hour 24, or the no-end year, which a follow-up may
    // not have.
    const Case cases[] = {
        {"../x", ".FUP", Day(6), Time(10, 0)},      {"1/2", ".FUP", Day(6), Time(10, 0)},
        {"", ".FUP", Day(6), Time(10, 0)},          {"12345678901", ".FUP", Day(6), Time(10, 0)},
        {"1234", ".R11", Day(6), Time(10, 0)},      {"1234", ".Z0", Day(6), Time(10, 0)},
        {"1234", ".FUP/../X", Day(6), Time(10, 0)}, {"1234", ".FUP", {2026, 2, 30, 0}, Time(10, 0)},
        {"1234", ".FUP", Day(6), Time(24, 0)},      {"1234", ".FUP", {kNoEndYear, 1, 1, 0}, Time(10, 0)},
    };
    for (const Case& c : cases) {
        const Status s = WriteFollowUpFile(c.account, c.time, c.date, c.extension, entry);
        EXPECT_TRUE(s.IsInvalidArgument()) << c.account << c.extension << ": " << s.ToString();
    }
    // The reverse of the .Z0 case above: a closing delay's extension is refused for a
    // deactivation.
    EXPECT_TRUE(WriteDeactivationFile("1234", Time(10, 0), Day(6), ".R0", "").IsInvalidArgument());
    EXPECT_TRUE(WriteDeactivationFile("..", Time(10, 0), Day(6), ".Z0", "").IsInvalidArgument());
    TClientNote note;
    EXPECT_TRUE(WriteClientNote("a/b", note, Day(7), "ANNE").IsInvalidArgument());
    // The arguments are checked before anything is opened, so a refusal leaves not even an empty
    // file.
    EXPECT_TRUE(fs::is_empty(root_ + "/KORV")) << "nothing was created";
}

TEST_F(SideFilesTest, DeactivationsWithAnEndOrWithout) {
    ASSERT_TRUE(WriteDeactivationFile("1234", Time(14, 30), Day(20), ".Z2", "E130,E131").ok());
    std::string codes;
    ASSERT_TRUE(ReadDeactivationFile("1234", codes, ".Z2"));
    EXPECT_EQ(codes, "E130,E131");
    const std::string bytes = ReadDataFile("1234.Z2");
    // A length byte and room for 20 characters. "E130,E131" takes 9, so bytes 10 to 20 are the 11
    // zeros checked below.
    ASSERT_EQ(bytes.size(), 21u);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes.substr(10), std::string(11, '\0')) << "the tail is zeroed";
    // The text comes from the file time, with a two-digit year. A partition without a marker gives
    // an empty text.
    EXPECT_EQ(DescribeDeactivation("1234", 2), " Until 26/05/20 At 14:30");
    EXPECT_EQ(DescribeDeactivation("1234", 3), "");

    // Codes are cut to 20 bytes; an empty text is the whole partition.
    ASSERT_TRUE(WriteDeactivationFile("1234", Time(14, 30), Day(20), ".Z2", std::string(25, 'C')).ok());
    ASSERT_TRUE(ReadDeactivationFile("1234", codes, ".Z2"));
    EXPECT_EQ(codes, std::string(20, 'C'));

    // Without end: kept as that far date, never due.
    ASSERT_TRUE(WriteDeactivationFile("77", Time(9, 0), {kNoEndYear, 5, 6, 0}, ".Z0", "").ok());
    EXPECT_EQ(FileTime("77.Z0").year, kNoEndYear);
    ASSERT_TRUE(ReadDeactivationFile("77", codes, ".Z0"));
    EXPECT_EQ(codes, "");
    ASSERT_TRUE(WriteDeactivationFile("78", Time(9, 0), {kNoEndYear, 2, 29, 0}, ".Z0", "").ok())
        << "made on 29 February";
    // 29 February is moved to the 28th, so a marker made on a leap day can still be stored under
    // the no-end year.
    EXPECT_EQ(FileTime("78.Z0"), (platform::LocalDateTime{kNoEndYear, 2, 28, 9, 0, 0, 0, 2}));
    // That allowance does not reach impossible days: 32 February is refused even without an end.
    EXPECT_TRUE(WriteDeactivationFile("78", Time(9, 0), {kNoEndYear, 2, 32, 0}, ".Z0", "").IsInvalidArgument());

    // A marker of another size cannot be read, and is left where it is.
    WriteDataFile("88.Z1", "abc");
    EXPECT_FALSE(ReadDeactivationFile("88", codes, ".Z1"));
    EXPECT_TRUE(DataFileExists("88.Z1"));
}

TEST_F(SideFilesTest, ErasingIsImmediateAndBounded) {
    const TEventStackEntry entry;
    ASSERT_TRUE(WriteFollowUpFile("1234", Time(10, 0), Day(6), ".R2", entry).ok());
    EXPECT_TRUE(EraseAccountFile("1234", ".R2").ok());
    EXPECT_FALSE(DataFileExists("1234.R2"));
    EXPECT_TRUE(EraseAccountFile("1234", ".R2").ok()) << "a missing file is no error";
    // The same name rules apply as for writing, so an erase cannot reach outside the account's own
    // files.
    EXPECT_TRUE(EraseAccountFile("1234", ".x/y").IsInvalidArgument());
    EXPECT_TRUE(EraseAccountFile("1234", ".TOOLONG").IsInvalidArgument());
    EXPECT_TRUE(EraseAccountFile("..", ".FUP").IsInvalidArgument());

    // Something that cannot be erased is reported at once rather than waited for.
    fs::create_directories(platform::DataPath("1234.R3") + "/inside");
    test::GiveUpWaits waits;
    // The test's own wait handler is plugged in to count the waits reported to it. The count must
    // stay 0.
    services_.services.waits = &waits;
    const Status s = EraseAccountFile("1234", ".R3");
    EXPECT_TRUE(s.IsIOError()) << s.ToString();
    EXPECT_NE(s.message().find("1234.R3"), std::string::npos) << "names the file";
    EXPECT_EQ(waits.reports(), 0) << "waited for it";
}

TEST_F(SideFilesTest, EmptyListsShowNoneAndAreDisabled) {
    const TSideFileGrid deactivations = ShowDeactivations(session_);
    EXPECT_FALSE(deactivations.enabled);
    EXPECT_EQ(deactivations.headings, (std::vector<std::string>{"Number", "Name"}));
    // The placeholder stands in the name column, the second cell. In the follow-up list below it
    // is the third, because a time comes first there.
    EXPECT_EQ(deactivations.rows, (std::vector<std::vector<std::string>>{{"", "(None)", ""}}));
    const TSideFileGrid followUps = ShowFollowUps(session_);
    EXPECT_FALSE(followUps.enabled);
    EXPECT_TRUE(followUps.headings.empty()) << "the caller's headings stay";
    EXPECT_EQ(followUps.rows, (std::vector<std::vector<std::string>>{{"", "", "(None)", ""}}));
}

TEST_F(SideFilesTest, DeactivationListShorterNamesFirstAndOnlyVisibleAccounts) {
    // The accounts are added out of order, so the expected order cannot come from the client file.
    for (const char* account : {"7", "12", "3", "123456789A"})
        ASSERT_GE(AddClient(account, "Client " + std::string(account)), 0);
    ASSERT_GE(AddClient("99", "Hidden", "NORTH"), 0);
    ASSERT_TRUE(WriteDeactivationFile("12", Time(9, 0), Day(7), ".Z0", "").ok());
    ASSERT_TRUE(WriteDeactivationFile("3", Time(9, 0), Day(7), ".Z10", "E130").ok());
    ASSERT_TRUE(WriteDeactivationFile("7", Time(9, 0), Day(7), ".Z0", "").ok());
    ASSERT_TRUE(WriteDeactivationFile("123456789A", Time(9, 0), Day(7), ".Z10", "BA").ok());
    ASSERT_TRUE(WriteDeactivationFile("4444", Time(9, 0), Day(7), ".Z1", "").ok()); // no such account
    ASSERT_TRUE(WriteDeactivationFile("99", Time(9, 0), Day(7), ".Z1", "").ok());
    WriteDataFile("7.ZIP", "not a marker");

    const TSideFileGrid grid = ShowDeactivations(session_);
    EXPECT_TRUE(grid.enabled);
    // Rows are sorted by the length of the marker's name and then by the name. 7.Z0 has 4
    // characters, while 12.Z0, 3.Z10 and 99.Z1 have 5, so account 12 comes before 3. A marker with
    // codes shows "Code" and the codes, and one without shows "Test". Account 4444 has no client
    // record and 7.ZIP is no marker, so neither appears.
    const std::vector<std::vector<std::string>> expected = {
        {"7", "Client 7", "Test P0"},
        {"12", "Client 12", "Test P0"},
        {"3", "Client 3", "Code P10 (E130)"},
        {"99", "Hidden", "Test P1"},
        {"123456789A", "Client 123456789A", "Code P10 (BA)"},
    };
    EXPECT_EQ(grid.rows, expected) << "whole names: a 10-character account keeps its partition";

    // While the filter was empty, accounts of every group were listed, the hidden one included.
    session_.groupFilter = "NORTH";
    const TSideFileGrid filtered = ShowDeactivations(session_);
    ASSERT_EQ(filtered.rows.size(), 1u);
    EXPECT_EQ(filtered.rows[0][0], "99") << "only the accounts of the operator's group";
}

// The rows of the deactivation list start with the language's row prefixes as its pack stores them:
// the Farsi ones hold the Latin P first, whatever the direction the list is shown in.
TEST_F(SideFilesTest, DeactivationRowsStartWithTheLanguagesRowPrefixes) {
    ASSERT_GE(AddClient("3", "Client 3"), 0);
    ASSERT_GE(AddClient("7", "Client 7"), 0);
    ASSERT_TRUE(WriteDeactivationFile("3", Time(9, 0), Day(7), ".Z10", "E130").ok());
    ASSERT_TRUE(WriteDeactivationFile("7", Time(9, 0), Day(7), ".Z0", "").ok());
    // The partition number follows the prefix with nothing in between: "P Testi" and 0 give "P
    // Testi0". Each pack therefore decides whether a blank or a P comes just before the number.
    const struct {
        uint8_t code;
        const char* codeRow; // UTF-8, as the table of packs quotes the prefixes
        const char* testRow;
    } cases[] = {
        {5, "P Kodu10 (E130)", "P Testi0"},  {6, "Κωδικός P10 (E130)", "Δοκιμή P0"}, {12, "Код P10 (E130)", "Тест P0"},
        {33, "رمز P10 (E130)", "اختبار P0"}, {37, "Pکد10 (E130)", "Pتست0"},
    };
    for (const auto& c : cases) {
        uint8_t code = c.code;
        SelectLangue(code, LangueFillers());
        const TSideFileGrid grid = ShowDeactivations(session_);
        // The shorter marker name (7.Z0) comes first.
        ASSERT_EQ(grid.rows.size(), 2u);
        ASSERT_EQ(grid.rows[0][0], "7");
        const int cp = LangueCodePage(c.code);
        // The grid holds bytes in the language's code page, so the expected UTF-8 text is
        // converted before it is compared.
        EXPECT_EQ(grid.rows[0][2], EncodeUtf8Lossy(c.testRow, cp)) << int(c.code);
        EXPECT_EQ(grid.rows[1][2], EncodeUtf8Lossy(c.codeRow, cp)) << int(c.code);
    }
    // This relies on language 37 being the last case, since its pack is still selected after the
    // loop. The raw bytes are checked because the conversion used above could hide a wrong
    // character on both sides.
    EXPECT_EQ(ShowDeactivations(session_).rows[1][2].substr(0, 3), "P\x98\xCF") << "P, keheh, dal";
    // Replaces the pack chosen by the last case, so that its prefixes do not stay selected.
    LoadLangueAng();
}

TEST_F(SideFilesTest, FollowUpListReadsEachEntrysEvent) {
    const int32_t client = AddClient("123456789A", "Long Number Ltd");
    const int32_t hidden = AddClient("55", "Hidden", "NORTH");
    TEventRecord event;
    event.date = Day(6);
    event.time = Time(9, 12, 40);
    event.text = "Burglary zone 3";
    int32_t number = -1;
    ASSERT_TRUE(AddEvent(event, number, "123456789A").ok());
    // The entry only points to the event by number and to the client by record. The texts shown in
    // the list have to be looked up from those.
    TEventStackEntry entry;
    entry.eventNumber = number;
    entry.clientRecord = client;
    entry.dateTime = PackDateTime(event.date, event.time);
    entry.delay = -1;
    ASSERT_TRUE(WriteFollowUpFile("123456789A", Time(11, 0), Day(6), ".FUP", entry).ok());
    // Both follow-ups name the same event and differ in their client record.
    entry.clientRecord = hidden;
    ASSERT_TRUE(WriteFollowUpFile("55", Time(11, 0), Day(6), ".FUP", entry).ok());

    session_.groupFilter = "SOUTH";
    // Each account fails the filter for its own reason: one belongs to NORTH and the other was
    // given no group.
    EXPECT_FALSE(ShowFollowUps(session_).enabled) << "neither account is in the operator's group";
    session_.groupFilter.clear();
    const TSideFileGrid grid = ShowFollowUps(session_);
    EXPECT_TRUE(grid.enabled);
    ASSERT_EQ(grid.rows.size(), 2u);
    // The time is the event's own, 09:12:40, and not the 11:00 at which the follow-up is due. The
    // row is second because "55.FUP" is the shorter file name.
    EXPECT_EQ(grid.rows[1], (std::vector<std::string>{"09:12:40", "123456789A", "Long Number Ltd", "Burglary zone 3"}));
    EXPECT_EQ(grid.rows[0][1], "55") << "shorter names first";
}

TEST_F(SideFilesTest, ANoteLivesUntilItsEndingDate) {
    TClientNote note;
    note.Lines[0] = "Dog in the yard";
    At(9, 41, 17);
    ASSERT_TRUE(WriteClientNote("1234", note, Day(8), "ANNE").ok());
    // Saving also fills in the operator's name in the caller's note, which is why the comparison
    // with the note read back holds.
    EXPECT_EQ(note.OperatorName.str(), "ANNE");
    EXPECT_EQ(FileTime("1234.BNC"), (platform::LocalDateTime{2026, 5, 8, 9, 41, 17, 0, 5}))
        << "the ending date with the time of the save";
    EXPECT_EQ(fs::file_size(platform::DataPath("1234.BNC")), 731u);

    TClientNote read;
    TDateRec end;
    // One minute before midnight on 7 May, the last day on which the note can still be read.
    At(23, 59, 0, 7);
    ASSERT_TRUE(ReadClientNote("1234", read, end));
    EXPECT_EQ(read, note);
    EXPECT_EQ(end, Day(8));

    // On its ending date the note goes at its first reading.
    At(0, 1, 0, 8);
    EXPECT_FALSE(ReadClientNote("1234", read, end));
    // The ending date is given back although the reading fails, so a caller can tell a note that
    // has just expired from one that never existed. On the next call the file is gone and the date
    // is empty.
    EXPECT_EQ(end, Day(8));
    EXPECT_FALSE(DataFileExists("1234.BNC"));
    EXPECT_FALSE(ReadClientNote("1234", read, end));
    EXPECT_TRUE(IsDateEmpty(end));

    // A note of another size is neither shown nor deleted.
    WriteDataFile("1234.BNC", "garbage");
    // "garbage" is 7 bytes where a note has 731. The size is checked before the date may delete
    // anything.
    EXPECT_FALSE(ReadClientNote("1234", read, end));
    EXPECT_TRUE(DataFileExists("1234.BNC"));
}

TEST_F(SideFilesTest, PrintedNote) {
    // The report goes to the operator's file, so the number 7 gives 7IOREP.RTF.
    session_.op.Number = 7;
    config_.InstallationName = "Central";
    const std::atomic<bool> cancelled{false};
    auto client = std::make_unique<TClientRecord>();
    client->Account = "1234";
    client->ClientName = "Shop";
    TClientNote note;
    note.Lines[0] = "Dog {big}";
    At(10, 0);
    std::string path;
    ASSERT_EQ(PrintClientNote(session_, config_, cancelled, *client, note, Day(8), path), 0);
    EXPECT_EQ(path, platform::DataPath("7IOREP.RTF"));
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string rtf = ss.str();

    // The installation name stays centred: (80 - 7) div 2 = 36 blanks, less the 5 of " 1234".
    EXPECT_NE(rtf.find("\\par\r\n 1234" + std::string(31, ' ') + "Central\\par\r\n"), std::string::npos) << rtf;
    // Centred by the same rule as the installation name: (80 - 4) div 2 = 38 blanks before "Memo".
    EXPECT_NE(rtf.find(std::string(38, ' ') + "Memo\\par\r\n"), std::string::npos);
    EXPECT_NE(rtf.find("   Shop\\par\r\n"), std::string::npos);
    // The label and date are written without a blank between them, and a rule of 79 dashes closes
    // the heading.
    EXPECT_NE(rtf.find("Ending date2026/05/08\\par\r\n" + std::string(79, '-') + "\\par\r\n"), std::string::npos);
    EXPECT_NE(rtf.find("   Dog \\{big\\}\\par\r\n"), std::string::npos) << "note text is escaped";
    // The foot line repeats the account and pads it so that today's date ends at column 78: 5 + 63
    // + 10. This is the day of printing, 6 May, and not the ending date shown above.
    EXPECT_NE(rtf.find(" 1234" + std::string(63, ' ') + "2026/05/06\r\n\\\\page}"), std::string::npos) << rtf;
}

} // namespace
} // namespace korv
