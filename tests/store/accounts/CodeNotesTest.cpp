// Code notes: the record codec, notes in CO_NOTE.DAC with CONOT_FL.DAT, saving and loading the
// notes of a code table, the validity period against a fixed clock, and renaming an account.
#include "store/accounts/CodeNotes.h"
#include "store/base/FreeLists.h"
#include "tests/util/TempDataRoot.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace korv {
namespace {

// Clears the note first, so whatever is not set here has its cleared value and whole notes can be
// compared. A date left out is all zeros, which ReadValidCodeNote takes as no limit on that side.
TCodeNote Note(std::string_view account, std::string_view firstLine, TDateRec begin = {}, TDateRec end = {}) {
    TCodeNote n;
    ClearCodeNote(n);
    n.Account = account;
    n.CodePattern = "E130";
    n.NoteLines[0] = firstLine;
    n.NoteBegin = begin;
    n.NoteEnd = end;
    return n;
}

// The numbers waiting for reuse, in the order the list holds them. Negative slots are vacant
// places in the list and are left out.
std::vector<int32_t> FreeNotes() {
    std::vector<int32_t> slots, listed;
    ReadFreeList(kCodeNoteFreeListFile, &slots);
    for (int32_t n : slots)
        if (n >= 0)
            listed.push_back(n);
    return listed;
}

class CodeNotesTest : public test::TempDataRoot {
protected:
    void TearDown() override { TempDataRoot::TearDown(); }
    // WriteCodeNote sets recno to the number it really used, and that is what comes back. The
    // default of -1 asks for a new record; a number given may be replaced, as when 7 becomes 0 for
    // the first note of the file.
    int32_t Write(const TCodeNote& note, int32_t recno = -1) {
        Status s = WriteCodeNote(recno, note);
        EXPECT_TRUE(s.ok()) << s.ToString();
        return recno;
    }
};

TEST(CodeNoteCodec, Bytes) {
    TCodeNote n = Note("1A2", "Call the owner", {2006, 12, 20, 3}, {2007, 1, 5, 5});
    n.NoteLines[9] = "last";
    std::array<uint8_t, kCodeNoteSize> image{};
    codec::EncodeCodeNote(n, image.data());
    struct Field {
        int offset;
        std::vector<uint8_t> bytes;
    } golden[] = {
        {0, {3, '1', 'A', '2', 0}},
        {11, {4, 'E', '1', '3', '0', 0}},
        {32, {0, 14, 'C', 'a', 'l', 'l', ' ', 't', 'h', 'e', ' ', 'o', 'w', 'n', 'e', 'r', 0}},
        {64, {0}},
        {312, {4, 'l', 'a', 's', 't', 0}},
        {343, {0xD6, 0x07, 12, 0, 20, 0, 3, 0, 0xD7, 0x07, 1, 0, 5, 0, 5, 0}},
    };
    for (const auto& f : golden)
        EXPECT_EQ(std::memcmp(image.data() + f.offset, f.bytes.data(), f.bytes.size()), 0) << "offset " << f.offset;
    EXPECT_EQ(codec::DecodeCodeNote(image.data()), n);
}

TEST_F(CodeNotesTest, WriteReadDeleteAndReuse) {
    TCodeNote n;
    EXPECT_FALSE(ReadCodeNote(n, 0)) << "no CO_NOTE.DAC yet";

    EXPECT_EQ(Write(Note("1", "a"), 7), 0) << "the note that creates the file is record 0";
    EXPECT_EQ(Write(Note("1", "b")), 1);
    EXPECT_EQ(Write(Note("1", "c")), 2);
    EXPECT_EQ(Write(Note("1", "B"), 1), 1) << "a number of the file is rewritten in place";
    ASSERT_TRUE(ReadCodeNote(n, 1));
    EXPECT_EQ(n.NoteLines[0], "B");

    // The link is passed by reference, and deletion sets it to -1 so that the caller does not keep
    // pointing at a record that may be handed out again.
    int32_t link = 1;
    ASSERT_TRUE(DeleteCodeNote(link).ok());
    EXPECT_EQ(link, -1);
    ASSERT_TRUE(ReadCodeNote(n, 1));
    EXPECT_EQ(n, TCodeNote{}) << "a deleted note is cleared in place";
    EXPECT_EQ(FreeNotes(), std::vector<int32_t>{1});
    EXPECT_EQ(Write(Note("1", "d")), 1) << "the next new note reuses the released number";
    EXPECT_TRUE(FreeNotes().empty());

    // A number past the end is only forgotten: listing it would make a hole in the file.
    link = 9;
    ASSERT_TRUE(DeleteCodeNote(link).ok());
    EXPECT_EQ(link, -1);
    EXPECT_TRUE(FreeNotes().empty());
    // The file holds records 0 to 2 here, so 3 is the first number past its end.
    EXPECT_FALSE(ReadCodeNote(n, 3));
    EXPECT_FALSE(ReadCodeNote(n, -1));
}

TEST_F(CodeNotesTest, SaveAndLoadFollowTheEntries) {
    auto entries = std::make_unique<TCodeTable>();
    ClearCodeEntries(*entries);
    auto notes = std::make_unique<TCodeNotes>();
    ClearCodeNotes(*notes);
    (*notes)[0] = Note("5", "first");
    (*notes)[3] = Note("5", "fourth");
    (*notes)[399] = Note("5", "last");
    // Notes with text get records in table order and their entries receive the numbers: indexes 0,
    // 3 and 399 become records 0, 1 and 2. Entries without a note keep -1.
    ASSERT_TRUE(SaveCodeNotes(*notes, *entries).ok());
    EXPECT_EQ((*entries)[0].NoteLink, 0);
    EXPECT_EQ((*entries)[1].NoteLink, -1);
    EXPECT_EQ((*entries)[3].NoteLink, 1);
    EXPECT_EQ((*entries)[399].NoteLink, 2);

    // Emptying a note's lines deletes its record; a link outside the file is dropped on load.
    (*notes)[3].NoteLines[0].Clear();
    (*notes)[0].NoteLines[5] = "sixth";
    // Whether a note exists depends on its lines alone: note 3 still has its account and code
    // pattern, yet its record 1 is released. Note 0 is rewritten under its old number.
    ASSERT_TRUE(SaveCodeNotes(*notes, *entries).ok());
    EXPECT_EQ((*entries)[3].NoteLink, -1);
    EXPECT_EQ(FreeNotes(), std::vector<int32_t>{1});
    (*entries)[7].NoteLink = 3;

    auto loaded = std::make_unique<TCodeNotes>();
    // Loading also corrects the entries. Entry 7 points at record 3 while the file ends at 2, so
    // its link becomes -1, and the caller's table must be writable.
    LoadCodeNotes(*loaded, *entries);
    EXPECT_EQ((*loaded)[0], (*notes)[0]);
    EXPECT_EQ((*loaded)[399], (*notes)[399]);
    EXPECT_EQ((*loaded)[3], TCodeNote{});
    EXPECT_EQ((*entries)[7].NoteLink, -1);
    EXPECT_EQ((*entries)[0].NoteLink, 0);
}

TEST_F(CodeNotesTest, ANoteIsValidOnlyWithinItsPeriod) {
    // Today is Friday 2006-12-15.
    clock_.Set({2006, 12, 15, 10, 30, 0});
    const TDateRec before{2006, 12, 14, 4}, today{2006, 12, 15, 5}, after{2006, 12, 16, 6}, none{};
    struct Case {
        TDateRec begin, end;
        bool valid;
    } cases[] = {
        {none, none, true},      {before, after, true},
        {today, today, true},    {before, today, true},
        {today, after, true},    {none, after, true},
        {before, none, true},    {after, none, false},
        {none, before, false},   {after, after, false},
        {before, before, false}, {after, before, false}, // a period that ends before it begins holds no day
    };
    // The first write replaces -1 with the new number, so the later cases rewrite that one record.
    int32_t recno = -1;
    // Both ends of the period belong to it, and a zero date leaves its side open.
    for (const auto& c : cases) {
        TCodeNote written = Note("1", "shown", c.begin, c.end);
        ASSERT_TRUE(WriteCodeNote(recno, written).ok());
        // The old content must be gone after the call: a note outside its period comes back
        // cleared, not just reported as invalid.
        TCodeNote n = Note("x", "stale");
        EXPECT_EQ(ReadValidCodeNote(n, recno), c.valid)
            << c.begin.year << "-" << c.begin.month << "-" << c.begin.day << " .. " << c.end.year << "-" << c.end.month
            << "-" << c.end.day;
        EXPECT_EQ(n, c.valid ? written : TCodeNote{});
    }

    // The same note is shown inside its period and not after it.
    TCodeNote week = Note("1", "holiday", {2006, 12, 11, 1}, {2006, 12, 17, 0});
    ASSERT_TRUE(WriteCodeNote(recno, week).ok());
    TCodeNote n;
    EXPECT_TRUE(ReadValidCodeNote(n, recno));
    // Only the day counts, not the time: the last day holds until 23:59, and the note ends at
    // midnight.
    clock_.Set({2006, 12, 17, 23, 59, 0});
    EXPECT_TRUE(ReadValidCodeNote(n, recno));
    clock_.Set({2006, 12, 18, 0, 0, 0});
    EXPECT_FALSE(ReadValidCodeNote(n, recno));
    clock_.Set({2006, 12, 10, 12, 0, 0});
    EXPECT_FALSE(ReadValidCodeNote(n, recno));
    EXPECT_FALSE(ReadValidCodeNote(n, -1));
    EXPECT_FALSE(ReadValidCodeNote(n, recno + 1));
}

TEST_F(CodeNotesTest, RenameMovesOnlyTheOldAccountsNotes) {
    EXPECT_TRUE(RenameCodeNotesAccount("12", "99").ok()) << "no file: nothing to rename";
    Write(Note("12", "a"));
    // Account 123 begins with 12 and must stay, so the whole account has to match, not its start.
    Write(Note("123", "b"));
    Write(Note("12", "c"));
    ASSERT_TRUE(RenameCodeNotesAccount("12", "99").ok());
    TCodeNote n;
    const char* expected[] = {"99", "123", "99"};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(ReadCodeNote(n, i));
        EXPECT_EQ(n.Account, expected[i]) << i;
    }
    // n still holds record 2, the last one read: the rename left its text alone.
    EXPECT_EQ(n.NoteLines[0], "c");

    // Across the blocks the file is read in: every note of the old account, none of another.
    for (int32_t i = 3; i < 2100; ++i)
        Write(Note(i == 2047 || i == 2048 || i == 2099 ? "12" : "7", "x"));
    // The matching notes sit on either side of record 2048 and at the very end, 2099, where a
    // block boundary or a short last block could lose one.
    ASSERT_TRUE(RenameCodeNotesAccount("12", "55").ok());
    for (int32_t i = 3; i < 2100; ++i) {
        ASSERT_TRUE(ReadCodeNote(n, i));
        ASSERT_EQ(n.Account, i == 2047 || i == 2048 || i == 2099 ? "55" : "7") << i;
    }
}

} // namespace
} // namespace korv
