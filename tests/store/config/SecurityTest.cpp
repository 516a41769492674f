// Operators, passwords and rights in the security file; operator notes; the backup stamp.
#include "store/config/Security.h"
#include "store/config/BackupStamp.h"
#include "store/config/OperatorNotes.h"
#include "store/config/Session.h"

#include "platform/Paths.h"
#include "store/base/CodePage.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace korv {
namespace {

// The length is passed in, so zero bytes inside an image survive, where building from a plain C
// string would stop at the first one.
std::string ImageBytes(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// A short-string image as slot `slot` of the file holds it: each text byte plus the slot's shift.
std::string ScrambledImage(std::string_view text, int capacity, int slot) {
    // The length byte and the padding stay unshifted; only text bytes get the shift. For "Bob" in
    // slot 1 the image is 3, then 'B' (0x42) + 0x5E = 0xA0, and so on, then zeros. The text must
    // not be longer than the capacity, as nothing here cuts it.
    std::string img(capacity + 1, '\0');
    img[0] = static_cast<char>(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        img[1 + i] = static_cast<char>(static_cast<uint8_t>(text[i]) + kScrambleBase + slot);
    return img;
}

// One file slot built by hand: in use, name, number, plain (older) password, level.
std::string FileSlot(int slot, std::string_view name, int16_t number, std::string_view password, char level) {
    // Layout of the 36 bytes: in use at 0, name length and 20 characters at 1 to 21, number at 22
    // and 23, password length and 10 characters at 24 to 34, level at 35.
    std::string s(kOperatorEntrySize, '\0');
    s[0] = 1;
    s.replace(1, 21, ScrambledImage(name, 20, slot));
    // Low byte first, so number 5 is stored as 05 00.
    s[22] = static_cast<char>(number & 0xFF);
    s[23] = static_cast<char>((number >> 8) & 0xFF);
    // The password goes in unhashed and merely shifted, which is the form the login must still
    // accept and then replace.
    s.replace(24, 11, ScrambledImage(password, 10, slot));
    s[35] = level;
    return s;
}

// A free slot has number -1 (FF FF) and a blank level, so a search for number -1 finds one. An
// all-zero slot would not compare equal to it.
std::string FreeSlot() {
    std::string s(kOperatorEntrySize, '\0');
    s[22] = s[23] = '\xFF';
    s[35] = ' ';
    return s;
}

// A whole file: free slots except those given, level "A" with every right.
std::string SecurityFileWith(const std::vector<std::pair<int, std::string>>& slots) {
    std::string f;
    for (int k = 0; k < kOperatorSlots; ++k)
        f += FreeSlot();
    // Each replacement is exactly one slot long, so the file keeps its size and the later slots
    // keep their offsets.
    for (const auto& [k, bytes] : slots)
        f.replace(k * kOperatorEntrySize, kOperatorEntrySize, bytes);
    // One row per right, one byte per level, with level "A" first. The 20 rows of 13 bytes follow
    // the 100 slots from offset 3600, giving 3600 + 260 = 3860 bytes in all.
    for (int r = 0; r < kRightCount; ++r)
        f += '\x01' + std::string(kLevelCount - 1, '\0');
    return f;
}

// Shared ground for the tests that touch data files. The base class supplies the temporary data
// root, the file helpers and the collected notices; this class adds a fresh login and clears the
// password setting, so that a test starts with no security file unless it writes one.
class SecurityTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        // A value inherited from the environment would change the password given to the default
        // operator and fail the tests that expect the built-in one.
        unsetenv(kDefaultOperatorPasswordSetting);
        session_ = Session{};
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value set by one test would otherwise
        // reach the next. The base class is torn down last, mirroring the set-up.
        unsetenv(kDefaultOperatorPasswordSetting);
        session_ = Session{};
        TempDataRoot::TearDown();
    }
    std::string SecurityBytes() { return ReadDataFile("SECURITE.MDA"); }

    Session session_; // the login at this workstation
};

TEST_F(SecurityTest, FirstReadCreatesTheFileWithTheDefaultOperator) {
    TSecurityRecord r;
    // With no file present, the read itself writes the default file and returns true, so the bytes
    // can be checked straight afterwards.
    ASSERT_TRUE(ReadSecurityFile(r));
    const std::string file = SecurityBytes();
    ASSERT_EQ(file.size(), 3860u);

    // Slot 0: in use, "Korvane" scrambled with shift 0x5D, number 1, a hashed password, level "A".
    EXPECT_EQ(file[0], 1);
    EXPECT_EQ(file.substr(1, 21), ScrambledImage("Korvane", 20, 0));
    EXPECT_EQ(file.substr(22, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(file[24], 10);
    // A hashed password is told from a plain one by its first character. On disk that mark is
    // shifted like other text, here by the base alone because the slot is 0.
    EXPECT_EQ(static_cast<uint8_t>(file[25]), static_cast<uint8_t>(kPasswordHashMark + kScrambleBase));
    EXPECT_EQ(file[35], 'A');
    for (int k = 1; k < kOperatorSlots; ++k)
        ASSERT_EQ(file.substr(k * 36, 36), FreeSlot()) << "slot " << k;
    // Rights count from 1 but rows from 0: right 20 starts at 3600 + 19 * 13 = 3847 and ends with
    // the file at 3860.
    for (int right = 1; right <= 20; ++right)
        EXPECT_EQ(file.substr(3600 + (right - 1) * 13, 13), '\x01' + std::string(12, '\0')) << "right " << right;

    const TOperatorEntry& op = r.Operators[0];
    EXPECT_EQ(op.Name.view(), "Korvane");
    EXPECT_TRUE(IsHashedPassword(op.Password));
    EXPECT_TRUE(MatchOperatorPassword(op, "DORPLEX"));
    // Case and blanks are dropped before the comparison, so this spelling is the same password.
    EXPECT_TRUE(MatchOperatorPassword(op, "dor plex"));
    EXPECT_FALSE(MatchOperatorPassword(op, "DORPLEX1"));

    // A second read finds the file and keeps it.
    TSecurityRecord again;
    ASSERT_TRUE(ReadSecurityFile(again));
    // Creating the default again would draw a new salt and change the stored password, so equal
    // bytes show that the second read wrote nothing.
    EXPECT_EQ(SecurityBytes(), file);
    EXPECT_EQ(again.Operators[0].Password, op.Password);
}

TEST_F(SecurityTest, DefaultOperatorPasswordIsASetting) {
    EXPECT_EQ(DefaultOperatorPassword(), "DORPLEX");
    // The setting must be in place before the first read, since that is when the default operator
    // and its password are made.
    setenv(kDefaultOperatorPasswordSetting, "Sesame 12", 1);
    EXPECT_EQ(DefaultOperatorPassword(), "Sesame 12");
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[0], "sesame12"));
    EXPECT_FALSE(MatchOperatorPassword(r.Operators[0], "DORPLEX"));
    // An empty setting counts as no setting, so it cannot produce a default operator with an empty
    // password.
    setenv(kDefaultOperatorPasswordSetting, "", 1);
    EXPECT_EQ(DefaultOperatorPassword(), "DORPLEX");
}

TEST_F(SecurityTest, OperatorsPasswordsAndRightsRoundTrip) {
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    // Starting at -2 tells an untouched result from -1, which means not found.
    int free = -2;
    // Looking for number -1 finds the first free slot. Slot 0 holds the default operator, so the
    // answer is 1.
    FindOperatorEntry(-1, r, free);
    ASSERT_EQ(free, 1);
    TOperatorEntry& e = r.Operators[free];
    e.InUse = 1;
    e.Name = "Zoe Tremblay";
    e.Number = 7;
    e.Level = 'C';
    // 0x82 is e acute in the older data's code page, here the station's.
    ASSERT_TRUE(InitCodePage(kOlderDataCodePage));
    // Folding happens when the password is set, so the code page has to be chosen first. The
    // accents, case and blank go, leaving PETE42 as the text that is hashed.
    SetOperatorPassword(e, "p\x82t\x82 42");
    // Rights are indexed by right - 1 and level - 'A': right 3 for level "C" is [2][2], which lies
    // at 3600 + 2 * 13 + 2 = 3628 in the file.
    r.Rights[3 - 1]['C' - 'A'] = 1;
    r.Rights[20 - 1]['C' - 'A'] = 1;
    ASSERT_TRUE(WriteSecurityFile(r).ok());

    TSecurityRecord back;
    ASSERT_TRUE(ReadSecurityFile(back));
    int idx = -2;
    FindOperatorEntry(7, back, idx);
    ASSERT_EQ(idx, 1);
    const TOperatorEntry& b = back.Operators[idx];
    EXPECT_EQ(b.Name.view(), "Zoe Tremblay");
    EXPECT_EQ(b.Level, 'C');
    const struct {
        const char* typed;
        bool match;
    } cases[] = {
        {"PETE42", true},  {"pete 42", true}, {"p\x82te42", true}, {" P E T E 4 2 ", true},
        {"PETE43", false}, {"PETE4", false},  {"PETE421", false},  {"", false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(MatchOperatorPassword(b, k.typed), k.match) << k.typed;
    // The code page is shared by the whole program, so it is put back for the tests that run
    // afterwards.
    ASSERT_TRUE(InitCodePage(kDefaultCodePage));

    EXPECT_TRUE(LevelHasRight(back, 'C', 3));
    EXPECT_FALSE(LevelHasRight(back, 'C', 4));
    EXPECT_TRUE(LevelHasRight(back, 'C', 20));
    // Rights outside 1 to 20 are refused, not looked up.
    EXPECT_FALSE(LevelHasRight(back, 'C', 21));
    EXPECT_FALSE(LevelHasRight(back, 'C', 0));
    // Levels run from "A" to "M". Taken as an index, "N" would be column 13, one past the row,
    // which in the file is level "A" of right 2, a granted right.
    EXPECT_FALSE(LevelHasRight(back, 'N', 1));
    EXPECT_TRUE(LevelHasRight(back, 'A', 20));
    EXPECT_FALSE(LevelHasRight(back, 'B', 1));
    FindOperatorEntry(42, back, idx);
    EXPECT_EQ(idx, -1);

    // Neither the password, nor its folded form, nor their scrambled forms are in the file.
    const std::string file = SecurityBytes();
    for (std::string_view pw : {"p\x82t\x82 42", "PETE 42", "PETE42"}) {
        EXPECT_EQ(file.find(pw), std::string::npos) << pw;
        // The length byte is left off, so the search is for the shifted text alone. Slot 1 is used
        // because that is where the operator was stored.
        EXPECT_EQ(file.find(ScrambledImage(pw, 10, 1).substr(1, pw.size())), std::string::npos) << pw;
    }
    EXPECT_TRUE(IsHashedPassword(b.Password));
}

// Passwords fold in the station's code page (Windows-1252: é is 0xE9); a hash made by an earlier
// version, which folded with the DOS table whatever the station's code page, still lets its operator in.
TEST_F(SecurityTest, PasswordsFoldTheStationsCodePage) {
    TOperatorEntry e;
    SetOperatorPassword(e, "Caf\xE9 42");
    // The literals are split after the accented byte because a hex escape takes in all the hex
    // digits that follow, and 4 and 2 are hex digits.
    for (const char* typed : {"CAFE42", "cafe 42",
                              "Caf\xE9"
                              "42",
                              "CAF\xC9"
                              "42"})
        EXPECT_TRUE(MatchOperatorPassword(e, typed)) << typed;
    EXPECT_FALSE(MatchOperatorPassword(e, "CAFF42"));

    // Made as an earlier version did: the 1252 bytes folded with the DOS table (0xE9 kept).
    ASSERT_TRUE(InitCodePage(kOlderDataCodePage));
    // With the older table in force the stored hash is of CAF, the byte 0xE9, then 42; the accent
    // is not folded to E.
    TOperatorEntry older;
    SetOperatorPassword(older, "caf\xE9"
                               "42");
    ASSERT_TRUE(InitCodePage(kDefaultCodePage));
    // Back in the default page the typed text folds to CAFE42, which is not what was hashed. The
    // match therefore also has to try the older table's folding.
    EXPECT_TRUE(MatchOperatorPassword(older, "caf\xE9"
                                             "42"));
    EXPECT_TRUE(MatchOperatorPassword(older, "CAF\xE9"
                                             "42"));
    EXPECT_FALSE(MatchOperatorPassword(older, "CAFF42"));
}

TEST_F(SecurityTest, NewPasswordsAreCutToTenCharactersAsBefore) {
    TOperatorEntry e;
    SetOperatorPassword(e, "abcdefghijkl");
    // The cut is made when the password is set, not when it is typed: the first ten letters match,
    // while the full twelve do not.
    EXPECT_TRUE(MatchOperatorPassword(e, "ABCDEFGHIJ"));
    EXPECT_FALSE(MatchOperatorPassword(e, "ABCDEFGHIJKL"));
    // Two settings of one password give two different stored forms (fresh salt).
    TOperatorEntry f;
    SetOperatorPassword(f, "abcdefghijkl");
    // Stored forms cannot be compared to see whether two passwords are equal; that takes a match
    // against the typed text.
    EXPECT_NE(e.Password, f.Password);
    // An entry with no password matches nothing, not even empty text, so leaving the field blank
    // does not get past it.
    EXPECT_FALSE(MatchOperatorPassword(TOperatorEntry{}, ""));
}

TEST_F(SecurityTest, NamesAreScrambledBySlot) {
    TSecurityRecord r;
    SetDefaultSecurityRecord(r);
    const struct {
        int slot;
        // The slots cover both ends of the range, an empty name, whose image is all zeros, and
        // bytes that wrap when shifted.
        const char* name;
    } cases[] = {{0, "Anne"}, {1, "Bob"}, {98, ""}, {99, "\x50\xA3z"}};
    for (const auto& k : cases) {
        r.Operators[k.slot].InUse = 1;
        r.Operators[k.slot].Name = k.name;
        r.Operators[k.slot].Number = static_cast<int16_t>(k.slot);
    }
    uint8_t img[kSecurityRecordSize];
    EncodeSecurityRecord(r, img);
    for (const auto& k : cases)
        EXPECT_EQ(ImageBytes(img + k.slot * 36 + 1, 21), ScrambledImage(k.name, 20, k.slot)) << "slot " << k.slot;
    // Slot 99 shifts by 0x5D + 99 = 0xC0, wrapping past 255: 0x50 becomes 0x10.
    EXPECT_EQ(img[99 * 36 + 2], 0x10);

    TSecurityRecord back;
    // Decoding takes the shift off with the same wrap: 0x10 - 0xC0 comes back to 0x50.
    DecodeSecurityRecord(img, &back);
    for (const auto& k : cases)
        EXPECT_EQ(back.Operators[k.slot].Name.view(), k.name) << "slot " << k.slot;
}

TEST_F(SecurityTest, OlderPlainPasswordLogsInOnceAndIsRehashed) {
    // Both operators have plain passwords, so the test can show that a login converts its own
    // entry and leaves the other alone.
    WriteDataFile("SECURITE.MDA", SecurityFileWith({{0, FileSlot(0, "Korvane", 1, "DORPLEX", 'A')},
                                                    {2, FileSlot(2, "Old Timer", 5, "OLD PASS", 'B')}}));
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    EXPECT_EQ(r.Operators[2].Password.view(), "OLD PASS");
    EXPECT_FALSE(IsHashedPassword(r.Operators[2].Password));

    // A wrong password changes nothing.
    const std::string before = SecurityBytes();
    EXPECT_FALSE(CheckOperatorPassword(r, 2, "OLDPAS"));
    EXPECT_EQ(SecurityBytes(), before);

    // Meanwhile another station adds an operator: the rehash must keep it.
    TSecurityRecord other;
    // From here on `r` is older than the file. Writing the whole of `r` back during the rehash
    // would wipe out the operator added in slot 3.
    ASSERT_TRUE(ReadSecurityFile(other));
    other.Operators[3].InUse = 1;
    other.Operators[3].Number = 9;
    other.Operators[3].Name = "Added";
    ASSERT_TRUE(WriteSecurityFile(other).ok());

    EXPECT_TRUE(CheckOperatorPassword(r, 2, "oldpass"));
    // The caller's record is brought up to date along with the file, so a later check through `r`
    // meets the hashed form.
    EXPECT_TRUE(IsHashedPassword(r.Operators[2].Password));

    TSecurityRecord back;
    ASSERT_TRUE(ReadSecurityFile(back));
    EXPECT_TRUE(IsHashedPassword(back.Operators[2].Password));
    EXPECT_TRUE(MatchOperatorPassword(back.Operators[2], "Old Pass"));
    EXPECT_FALSE(MatchOperatorPassword(back.Operators[2], "OLD PAS"));
    EXPECT_EQ(back.Operators[3].Name.view(), "Added");
    EXPECT_FALSE(IsHashedPassword(back.Operators[0].Password)); // untouched until it logs in
    EXPECT_EQ(SecurityBytes().find(ScrambledImage("OLD PASS", 10, 2)), std::string::npos);

    // -1 is what a failed operator search returns and 100 is one past the last slot; both must be
    // refused before the index is used.
    EXPECT_FALSE(CheckOperatorPassword(back, -1, "x"));
    EXPECT_FALSE(CheckOperatorPassword(back, 100, "x"));
}

TEST_F(SecurityTest, RightsFollowTheLoggedInOperatorAndTheFile) {
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    // A new session has nobody logged in, so each right is refused although the file grants them
    // all to level "A".
    for (int n = 1; n <= 20; ++n)
        EXPECT_FALSE(CheckOperatorRight(session_, n)) << n;

    session_.op.InUse = 1;
    session_.op.Number = 4;
    session_.op.Level = 'B';
    EXPECT_FALSE(CheckOperatorRight(session_, 1));
    // Another station grants right 1 to level "B": the next call sees it.
    r.Rights[0][1] = 1;
    ASSERT_TRUE(WriteSecurityFile(r).ok());
    EXPECT_TRUE(CheckOperatorRight(session_, 1));
    EXPECT_FALSE(CheckOperatorRight(session_, 2));

    session_.op.Level = 'A';
    EXPECT_TRUE(CheckOperatorRight(session_, 20));
    EXPECT_FALSE(CheckOperatorRight(session_, 0));
    EXPECT_FALSE(CheckOperatorRight(session_, 21));
    // After a logout the level stays in the session; it grants nothing any more.
    session_.op.InUse = 0;
    EXPECT_FALSE(CheckOperatorRight(session_, 1));
    session_.op.InUse = 1;
    // Even with the operator logged in, a level past "M" has no column and so no rights.
    session_.op.Level = 'N';
    EXPECT_FALSE(CheckOperatorRight(session_, 1));
}

TEST_F(SecurityTest, ShortFileIsKeptAndLetsNobodyIn) {
    // Each byte is 1, so a decoder that accepted part of a file would see slots in use. The record
    // must come back empty instead.
    WriteDataFile("SECURITE.MDA", std::string(100, '\x01'));
    TSecurityRecord r;
    EXPECT_FALSE(ReadSecurityFile(r));
    for (const auto& e : r.Operators)
        EXPECT_EQ(e.InUse, 0);
    // The short file is not replaced by a default one, which would bring back the default operator
    // and destroy what might be recovered.
    EXPECT_EQ(SecurityBytes(), std::string(100, '\x01'));
    // A session that is already logged in at level "A" loses its rights too, as they cannot be
    // read from the file.
    session_.op.InUse = 1;
    session_.op.Level = 'A';
    EXPECT_FALSE(CheckOperatorRight(session_, 1));
}

// A damaged security file (cut, zeroed, random) lets nobody in, and says so with the file's name
// wherever it is read: nobody would otherwise know why every login is refused. It is kept as it is.
TEST_F(SecurityTest, ADamagedFileIsToldWithItsName) {
    std::string random(kSecurityRecordSize, '\0');
    // A fixed seed gives the same bytes on each run. The size is right, so only the content can
    // show that the file is damaged.
    uint32_t x = 12345;
    for (char& c : random) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    const struct {
        const char* name;
        std::string bytes;
        std::string told;
    } cases[] = {
        {"cut", SecurityFileWith({{0, FileSlot(0, "Chief", 1, "SECRET", 'A')}}).substr(0, 2000), "2000 bytes"},
        {"zeroed", std::string(kSecurityRecordSize, '\0'), "no operator in it"},
        {"random", random, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDataFile("SECURITE.MDA", c.bytes);
        // Cleared for each case, so the first notice read below comes from this file and not from
        // the previous one.
        notices_.Clear();
        TSecurityRecord r;
        Status why;
        EXPECT_FALSE(ReadSecurityFile(r, &why));
        EXPECT_TRUE(why.IsCorruption()) << why.ToString();
        EXPECT_NE(why.message().find("SECURITE.MDA"), std::string::npos) << why.message();
        EXPECT_NE(why.message().find(c.told), std::string::npos) << why.message();
        for (const auto& e : r.Operators)
            EXPECT_EQ(e.InUse, 0);
        EXPECT_FALSE(ReadExistingSecurityFile(r).ok());
        ASSERT_FALSE(notices_.Texts().empty()) << "told to the log as well";
        EXPECT_NE(notices_.Texts()[0].find("SECURITE.MDA"), std::string::npos);
        EXPECT_EQ(SecurityBytes(), c.bytes) << "kept as it is";
    }
}

// The read for a password check alone: a missing file stays missing, a short one is refused, and a
// whole one reads as ReadSecurityFile reads it.
TEST_F(SecurityTest, ExistingFileReadNeverCreatesIt) {
    TSecurityRecord r;
    // A missing file is reported as not found, apart from damage, and the default is not created
    // on the way.
    Status s = ReadExistingSecurityFile(r);
    EXPECT_TRUE(s.IsNotFound()) << s.message();
    EXPECT_FALSE(std::filesystem::exists(root_ + "/KORV/SECURITE.MDA"));
    for (const auto& e : r.Operators)
        EXPECT_EQ(e.InUse, 0);

    WriteDataFile("SECURITE.MDA", std::string(100, '\x01'));
    s = ReadExistingSecurityFile(r);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find("SECURITE.MDA"), std::string::npos) << s.message();
    EXPECT_EQ(SecurityBytes(), std::string(100, '\x01'));

    WriteDataFile("SECURITE.MDA", SecurityFileWith({{3, FileSlot(3, "Chief", 7, "SECRET", 'A')}}));
    ASSERT_TRUE(ReadExistingSecurityFile(r).ok());
    EXPECT_EQ(r.Operators[3].Name.view(), "Chief");
    EXPECT_EQ(r.Operators[3].Number, 7);
    // A plain password is folded like a hashed one, so the typed case does not matter here either.
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[3], "secret"));
}

// The name is built from the two numbers alone, so no data root is needed. Each number is written
// in decimal and cut to its first two characters: 105 becomes 10, and -1 keeps its sign.
TEST(OperatorNotesName, NumbersCutToTwoCharacters) {
    const struct {
        int sender, recipient;
        const char* name;
    } cases[] = {{3, 12, "\\KORV\\O3U12.OP"},
                 {105, 7, "\\KORV\\O10U7.OP"},
                 {0, 99, "\\KORV\\O0U99.OP"},
                 {-1, 5, "\\KORV\\O-1U5.OP"}};
    for (const auto& k : cases)
        EXPECT_EQ(OperatorNotesFileName(k.sender, k.recipient), k.name);
}

TEST_F(SecurityTest, OperatorNotesRoundTrip) {
    // The sender is the operator in the session and the recipient is the argument, so together
    // they pick the file O3U12.OP.
    session_.op.Number = 3;
    TOperatorNotes n;
    EXPECT_FALSE(OperatorNotesExist(session_, 12));
    EXPECT_FALSE(ReadOperatorNotes(session_, 12, n));

    n.DateText = "2006/12/31 23:59";
    n.Lines[0] = "Check the east door";
    n.Lines[4] = "Bye";
    ASSERT_TRUE(WriteOperatorNotes(session_, 12, n).ok());
    const std::string file = ReadDataFile("O3U12.OP");
    ASSERT_EQ(file.size(), 226u);
    EXPECT_EQ(file.substr(0, 17), "\x10"
                                  "2006/12/31 23:59");
    EXPECT_EQ(file.substr(21, 20), "\x13"
                                   "Check the east door");
    EXPECT_EQ(file.substr(62, 2), std::string("\0\0", 2));
    EXPECT_EQ(file.substr(185, 4), "\x03"
                                   "Bye");

    EXPECT_TRUE(OperatorNotesExist(session_, 12));
    session_.op.Number = 4; // another sender has nothing for 12
    EXPECT_FALSE(OperatorNotesExist(session_, 12));
    session_.op.Number = 3;
    TOperatorNotes back;
    // Old text in the caller's record must be overwritten by the empty line from the file, not
    // left standing.
    back.Lines[2] = "stale";
    ASSERT_TRUE(ReadOperatorNotes(session_, 12, back));
    EXPECT_EQ(back.DateText.view(), "2006/12/31 23:59");
    EXPECT_EQ(back.Lines[0].view(), "Check the east door");
    EXPECT_TRUE(back.Lines[2].empty());

    // Writing again replaces the note.
    n.Lines[0] = "Short";
    ASSERT_TRUE(WriteOperatorNotes(session_, 12, n).ok());
    // The shorter line is padded with zeros to its 41 bytes, so nothing of the longer text before
    // it stays in the file.
    EXPECT_EQ(ReadDataFile("O3U12.OP").substr(21, 41), std::string("\x05Short") + std::string(35, '\0'));

    EXPECT_TRUE(DeleteOperatorNotes(session_, 12).ok());
    EXPECT_FALSE(OperatorNotesExist(session_, 12));
    EXPECT_TRUE(DeleteOperatorNotes(session_, 12).ok()); // a missing file is no error
}

TEST_F(SecurityTest, BackupStampRecord) {
    TBackupStamp s;
    s.When = 0x12345678;
    s.Computer = "STATION-1";
    uint8_t img[kBackupStampSize];
    EncodeBackupStamp(s, img);
    // The time is four bytes, low byte first, followed by the length 9 and the name: 4 + 1 + 9 =
    // 14. The count is given so that the string has exactly those bytes.
    EXPECT_EQ(ImageBytes(img, 14), std::string("\x78\x56\x34\x12\x09"
                                               "STATION-1",
                                               14));
    EXPECT_EQ(ImageBytes(img + 14, 21), std::string(21, '\0'));

    TBackupStamp back;
    EXPECT_FALSE(ReadBackupStamp(back));
    // An empty file is refused just like a missing one.
    WriteDataFile("LASTBKUP.DAT", "");
    EXPECT_FALSE(ReadBackupStamp(back));
    ASSERT_TRUE(WriteBackupStamp(s).ok());
    EXPECT_EQ(ReadDataFile("LASTBKUP.DAT"), ImageBytes(img, sizeof img));
    ASSERT_TRUE(ReadBackupStamp(back));
    EXPECT_EQ(back.When, 0x12345678u);
    EXPECT_EQ(back.Computer.view(), "STATION-1");
    // The main program's own stamp starts cleared.
    const TBackupStamp atStart;
    EXPECT_EQ(atStart.When, 0u);
    EXPECT_TRUE(atStart.Computer.empty());
}

TEST_F(SecurityTest, KorvstoreListsOperatorsWithoutPasswords) {
    auto run = [&](std::vector<std::string> args) { return Korvstore(args); };
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    r.Operators[5].InUse = 1;
    r.Operators[5].Number = 12;
    r.Operators[5].Name = "Night Shift";
    r.Operators[5].Level = 'D';
    r.Operators[6].InUse = 1;
    r.Operators[6].Number = 13;
    r.Operators[6].Name = "Legacy";
    // Assigned directly, so it is stored without hashing. That gives the listing a readable
    // password it could leak, which the search further down looks for.
    r.Operators[6].Password = "PLAINPW";
    r.Operators[6].Level = 'E';
    ASSERT_TRUE(WriteSecurityFile(r).ok());

    auto text = run({"operators"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "  1  A  Korvane\n 12  D  Night Shift\n 13  E  Legacy\n");
    auto json = run({"operators", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, "[{\"number\":1,\"name\":\"Korvane\",\"level\":\"A\"},"
                        "{\"number\":12,\"name\":\"Night Shift\",\"level\":\"D\"},"
                        "{\"number\":13,\"name\":\"Legacy\",\"level\":\"E\"}]\n");
    EXPECT_EQ((text.out + json.out).find("PLAINPW"), std::string::npos);
    // A surplus argument is a usage error, with exit code 2, and is not ignored.
    EXPECT_EQ(run({"operators", "extra"}).exitCode, 2);
}

TEST_F(SecurityTest, AWriteOverWhatWasReadIsRefusedOnceTheFileChanged) {
    TSecurityRecord base;
    ASSERT_TRUE(ReadSecurityFile(base));
    TSecurityRecord mine = base;
    mine.Operators[0].Name = "Mine";

    // Bytes past a name's length are not a change.
    std::string bytes = SecurityBytes();
    // Offset 12 is the eleventh character of the name in slot 0, past the seven in use. The
    // comparison must therefore be on decoded values, as a comparison of raw bytes would refuse
    // this write.
    bytes[1 + 1 + 10] = '\x7F';
    WriteDataFile("SECURITE.MDA", bytes);
    ASSERT_TRUE(WriteSecurityFileIfUnchanged(base, mine).ok());
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    EXPECT_EQ(r.Operators[0].Name.str(), "Mine");

    // `base` no longer is the file: refused, the file as it is.
    const std::string now = SecurityBytes();
    // The earlier write changed the name in slot 0, so `base` is now out of date and a write
    // resting on it would undo that change.
    TSecurityRecord again = base;
    again.Operators[0].Name = "Again";
    const Status s = WriteSecurityFileIfUnchanged(base, again);
    EXPECT_TRUE(s.IsRefused());
    EXPECT_EQ(s.message(), kSecurityChangedMessage);
    EXPECT_EQ(SecurityBytes(), now);

    // A file gone meanwhile is not made again from a stale copy.
    std::filesystem::remove(root_ + "/KORV/SECURITE.MDA");
    // `mine` is what the file last held, so the refusal comes from the file being gone and not
    // from a difference in content.
    EXPECT_TRUE(WriteSecurityFileIfUnchanged(mine, again).IsRefused());
    EXPECT_FALSE(std::filesystem::exists(root_ + "/KORV/SECURITE.MDA"));
}

TEST_F(SecurityTest, KorvstoreNamesAnOperatorKeepingItsPassword) {
    TSecurityRecord r;
    ASSERT_TRUE(ReadSecurityFile(r));
    SetOperatorPassword(r.Operators[0], "first");
    ASSERT_TRUE(WriteSecurityFile(r).ok());

    // Number 1 already exists, so its entry is changed in place: name and level are new, the
    // password stays.
    auto rename = Korvstore({"operator", "set", "1", "B", "Renamed"});
    ASSERT_EQ(rename.exitCode, 0) << rename.err;
    // Number 42 is new and takes the first free slot, 1. Its password is empty, which matches
    // nothing typed until one is set.
    auto added = Korvstore({"operator", "set", "42", "C", "New one"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    ASSERT_TRUE(ReadSecurityFile(r));
    EXPECT_EQ(r.Operators[0].Name.str(), "Renamed");
    EXPECT_EQ(r.Operators[0].Level, 'B');
    EXPECT_TRUE(MatchOperatorPassword(r.Operators[0], "first"));
    EXPECT_EQ(r.Operators[1].Number, 42);
    EXPECT_TRUE(r.Operators[1].Password.empty());
    EXPECT_EQ(Korvstore({"operators"}).out, "  1  B  Renamed\n 42  C  New one\n");

    const std::string before = SecurityBytes();
    // The cases cover numbers 0 and 100, a level past "M", a level of two letters, an empty name,
    // a name one over the 20 characters, an unknown verb and a missing name. The first element
    // spells out its type because the compiler cannot deduce the list's type from bare braces.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"operator", "set", "0", "A", "X"},
                                                {"operator", "set", "100", "A", "X"},
                                                {"operator", "set", "5", "N", "X"},
                                                {"operator", "set", "5", "AB", "X"},
                                                {"operator", "set", "5", "A", ""},
                                                {"operator", "set", "5", "A", std::string(21, 'n')},
                                                {"operator", "get", "5", "A", "X"},
                                                {"operator", "set", "5", "A"}})
        EXPECT_EQ(Korvstore(bad).exitCode, 2) << bad[2] << " " << bad.size();
    // Arguments are refused before anything is written, so the bytes are the same after all the
    // bad calls.
    EXPECT_EQ(SecurityBytes(), before);
}

} // namespace
} // namespace korv
