// A station with accounts for the accounts module's tests: the fixture station of the main program's
// tests (STATION1, 15 December 2006 10:30, English texts), and accounts with everything that can hang
// from one: code tables with a note, users, a schedule with its temporary marker, a test signal, a
// guard tour, a notice contact, a group, side files, quote text, pictures, a document, events of the
// month and armed states.
#pragma once

#include "platform/Paths.h"
#include "store/accounts/AlarmCodes.h"
#include "store/accounts/ArmedState.h"
#include "store/accounts/Clients.h"
#include "store/accounts/CodeNotes.h"
#include "store/accounts/Groups.h"
#include "store/accounts/NoticeContacts.h"
#include "store/accounts/ScheduleChanges.h"
#include "store/accounts/Schedules.h"
#include "store/accounts/SideFiles.h"
#include "store/accounts/Users.h"
#include "store/base/FreeLists.h"
#include "store/base/SortedLists.h"
#include "store/events/ActivityMap.h"
#include "store/events/Periods.h"
#include "store/intake/EventIntake.h"
#include "store/intake/GuardTours.h"
#include "store/intake/TestSignals.h"
#include "tests/util/Intake.h"
#include "tests/util/station/StationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korv::test {

// What MakeFullAccount made, to check against.
struct FullAccount {
    std::string number;
    int32_t recno = -1;
    TClientRecord record;
    std::vector<int32_t> codeBlocks; // of partitions 0 and 2
    std::vector<int32_t> userBlocks;
    int32_t note = -1; // the code note's record
};

// The files MakeFullAccount gives an account (data-folder names).
inline std::vector<std::string> FullAccountFiles(const std::string& n) {
    // Each name is the account number followed by "." or "_", the two forms FilesNamedAfter looks
    // for. Only the document lies in a subfolder, so its name carries the "PDF/" prefix in both
    // places.
    return {n + ".FUP", n + ".R0", n + ".R2",    n + ".Z1",    n + ".BNC",         n + ".J2",
            n + ".TXT", n + ".P0", n + "_1.JPG", n + "_3.JPG", "PDF/" + n + ".PDF"};
}

// Account, User and Code build values in memory, while Save, WritePartition and MakeFullAccount
// write to the station's files. All dated data made here starts from today_, which is read once
// per test, so schedules, armed states and events agree on the day.
class AccountFixture : public StationFixture {
protected:
    void SetUp() override {
        // The base comes first because the date read next, and the period name made from it,
        // belong to the station it sets up.
        StationFixture::SetUp();
        ReadLocalDate(today_);
        period_ = MakePeriodName(today_);
    }

    // Builds the record only; nothing is stored until Save. The telephone goes into partition 0,
    // not into a field of the account itself.
    static TClientRecord Account(std::string_view number, std::string_view name, std::string_view phone = {}) {
        TClientRecord r;
        r.Account = number;
        r.ClientName = name;
        r.ClientAddress1 = std::string("1 ") + std::string(name) + " St";
        r.Partitions[0].PartitionPhone1 = phone;
        r.LoadedFlag = 1;
        return r;
    }

    // A failed save is recorded without ending the test, and the result is then -1 unless
    // SaveClient set a number.
    int32_t Save(TClientRecord& r) {
        int32_t recno = -1;
        EXPECT_TRUE(SaveClient(r, Session::Station(), &recno).ok());
        return recno;
    }

    static TUserEntry User(std::string_view name) {
        TUserEntry u;
        ClearUserEntry(u);
        u.UserName = name;
        u.UserCode = "1";
        return u;
    }

    static TCodeEntry Code(std::string_view pattern, std::string_view description, uint8_t type = kCodeTypeNone) {
        TCodeEntry e;
        ClearCodeEntry(e);
        e.CodePattern = pattern;
        e.CodeDescription = description;
        e.CodeType = type;
        return e;
    }

    // Writes one partition's codes (with a note on the first one when `withNote`) and users.
    void WritePartition(TClientRecord& r, int partition, const std::vector<TCodeEntry>& codes,
                        const std::vector<TUserEntry>& users, FullAccount* full, bool withNote) {
        // The two save calls below take no partition number; the record carries the choice. It is
        // set back to 0 at the end so that the account is not saved with another partition
        // current.
        r.CurrentPartition = static_cast<uint8_t>(partition);
        auto table = std::make_unique<TCodeTable>();
        ClearCodeEntries(*table);
        // The copy has no bounds check: `codes`, like `users` further down, must not hold more
        // entries than its table.
        std::copy(codes.begin(), codes.end(), table->begin());
        // The note hangs on codes[0], so `codes` must not be empty when a note is wanted.
        if (withNote) {
            auto notes = std::make_unique<TCodeNotes>();
            ClearCodeNotes(*notes);
            (*notes)[0].Account = r.Account.view();
            (*notes)[0].CodePattern = codes[0].CodePattern;
            (*notes)[0].NoteLines[0] = "Call the owner first";
            // The notes are saved before the table because this call puts the note's record number
            // into the first code's NoteLink. Saving the table first would store that code without
            // its link.
            ASSERT_TRUE(SaveCodeNotes(*notes, *table).ok());
            full->note = (*table)[0].NoteLink;
        }
        TCodeBlockList list;
        ClearCodeBlockList(list);
        ASSERT_TRUE(SaveCodeTable(r, *table, list).ok());
        // Negative entries are unused places of the block list. The real numbers are appended, so
        // calls for several partitions gather all their blocks in the same vector.
        for (int32_t b : list)
            if (b >= 0)
                full->codeBlocks.push_back(b);
        auto people = std::make_unique<TUserTable>();
        ClearUserEntries(*people);
        std::copy(users.begin(), users.end(), people->begin());
        TUserBlockList blocks;
        ClearUserBlockList(blocks);
        ASSERT_TRUE(SaveUserList(r, *people, blocks).ok());
        for (int32_t b : blocks)
            if (b >= 0)
                full->userBlocks.push_back(b);
        r.CurrentPartition = 0;
    }

    // An account with everything attached (see the file comment), member of group NORTH.
    FullAccount MakeFullAccount(const std::string& number, const std::string& name) {
        // The order matters: each attached item is written first and its link put into `r`, then
        // the record is saved with all the links, and only then do the side files, armed states
        // and events follow.
        FullAccount full;
        full.number = number;
        TClientRecord r = Account(number, name, "(514) 555-" + number);
        // A test may make several full accounts; the second one joins the group the first one
        // created.
        if (!GroupExists("NORTH")) {
            EXPECT_TRUE(CreateGroup("NORTH").ok());
        }
        EXPECT_TRUE(AddClientToGroup("NORTH", &r.GroupSlots, number));
        WritePartition(
            r, 0,
            {Code("100", "Fire"), Code("200", "Test", kCodeTypeTestSignal), Code("300", "Round", kCodeTypeGuardRound)},
            {User("Ann"), User("Al")}, &full, true);
        // Partition 1 is left without codes or users, so the account has a gap between its two
        // filled partitions.
        WritePartition(r, 2, {Code("400", "Door")}, {User("Bob")}, &full, false);
        r.Partitions[2].PartitionName = "Shop";

        TScheduleRecord s;
        ClearSchedule(s, config_);
        s.Account = number;
        // The partition named inside the schedule must match the one whose ScheduleLink is set
        // below.
        s.Partition = 2;
        s.Enabled[0] = s.InForce[0] = 1;
        int32_t link = -1;
        EXPECT_TRUE(WriteSchedule(link, s).ok());
        r.Partitions[2].ScheduleLink = link;
        // Steps a copy, since today_ is still needed for the armed states and events.
        TDateRec tomorrow = today_;
        StepDateForward(tomorrow, 1);
        EXPECT_TRUE(WriteScheduleExpiry(number, tomorrow, 2).ok());

        TAutoTestRecord test;
        test.Account = number;
        int32_t testLink = -1;
        EXPECT_TRUE(AddAutoTest(test, testLink).ok());
        r.TestSignalLink = testLink;
        TGuardTourRecord tour;
        tour.Account = number;
        tour.Time(1, 1) = 1400;
        int32_t tourLink = -1;
        EXPECT_TRUE(WriteGuardTour(tour, tourLink).ok());
        r.GuardTourLink = tourLink;
        TPagerRecord contact;
        contact.Account = number;
        contact.Kind = kNoticeEmail;
        contact.Number = "owner@example.com";
        int32_t offset = -1;
        EXPECT_TRUE(WritePagerContact(contact, offset, true).ok());
        r.NoticeContact = offset;
        // The links gathered in `r` reach the client file only here. The copy in full.record is
        // taken afterwards, so it includes whatever the save changed in `r`.
        full.recno = Save(r);
        full.record = r;

        // The .BNC file gets exactly kClientNoteSize bytes. Every other file holds a text with its
        // own name in it, so a mix-up between files shows in the content.
        for (const std::string& f : FullAccountFiles(number))
            WriteDataFile(f, f == number + ".BNC" ? std::string(kClientNoteSize, 'n') : "content of " + f);
        TTimeRec t{10, 0, 0, 0};
        // One area is armed and the other disarmed, so the account has a state of both kinds.
        EXPECT_TRUE(SetAreaArmed(number, 0, today_, t).ok());
        EXPECT_TRUE(SetAreaDisarmed(number, 2, today_, t).ok());
        IntakeHarness intake;
        // Runs after the save, so the account is already stored when its lines come in. For number
        // "500" the text is "500 E100\r500 E400\r": two lines, each ended by a carriage return.
        InjectEvents(intake.context, today_, t, number + " E100\r" + number + " E400\r");
        return full;
    }

    // Data-folder names (upper case, PDF/ included) that belong to `number` by their name.
    std::vector<std::string> FilesNamedAfter(const std::string& number) {
        std::vector<std::string> found;
        for (const auto& dir : {std::string(), std::string("PDF")}) {
            const std::string folder = platform::DataPath(dir);
            // The PDF folder may not exist, and directory_iterator would throw on a missing
            // folder.
            if (!std::filesystem::is_directory(folder))
                continue;
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                // rfind with position 0 is a prefix test. The separator is part of the prefix, so
                // "50" finds "50.TXT" and "50_1.JPG" but not "500.TXT".
                if (name.rfind(number + ".", 0) == 0 || name.rfind(number + "_", 0) == 0)
                    found.push_back(dir.empty() ? name : dir + "/" + name);
            }
        }
        // Directory order is unspecified; sorting lets a test compare the result with a sorted
        // list.
        std::sort(found.begin(), found.end());
        return found;
    }

    static std::vector<std::string> ListKeys(std::string_view list) {
        std::vector<std::string> keys;
        ReadSortedList(list, &keys);
        return keys;
    }
    static bool Contains(const std::vector<std::string>& keys, const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    // Gives the entries as read, so kFreeListEmptySlot may be among them; a caller that counts
    // free blocks has to leave those out.
    static std::vector<int32_t> FreeList(std::string_view list) {
        std::vector<int32_t> numbers;
        ReadFreeList(list, &numbers);
        return numbers;
    }
    static bool Listed(const std::vector<int32_t>& numbers, int32_t n) {
        return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
    }

    TCompanyConfig config_;
    TDateRec today_;
    // Derived from today_ in SetUp; a test that changes today_ has to make it again to read events
    // of the new date's period.
    std::string period_;
};

} // namespace korv::test
