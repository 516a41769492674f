// The pending and work-order boxes on a fresh data folder.
#include "store/events/EventBoxes.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/config/Security.h"
#include "store/events/OperatorActions.h"
#include "store/text/LangueTable.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace korv {
namespace {

namespace fs = std::filesystem;

// Checks the two parking boxes, pending and work order, from the bytes of one item up to the
// command that lists and fills them. Event(i) builds a predictable record whose account, text,
// minute and number all come from i, so a record read back can be matched to the one parked. The
// fixture's Add stores each event in its month first and then parks it under the number it was
// given, since a box item refers to its event by that number. Later tests read the box files
// directly and compare whole images to show that a refused add wrote nothing.
TEventRecord Event(int i, TDateRec date = {2006, 3, 1, 3}) {
    TEventRecord e;
    e.account = std::to_string(1000 + i);
    e.text = "Fire zone " + std::to_string(i);
    e.date = date;
    // The remainder keeps the minute valid for any non-negative i: event 77 gets 09:17.
    e.time = {9, static_cast<uint16_t>(i % 60), 0, 0};
    e.eventNumber = i;
    return e;
}

// Pins the file layout: 200 event bytes, the event number in four bytes with the low byte first,
// then one count byte. The number 0x01020304 has four different bytes, so a changed byte order
// shows as a different tail.
TEST(PendingItemCodec, GoldenBytes) {
    TPendingItem item;
    item.event = Event(3);
    item.eventNumber = 0x01020304;
    item.count = 7;
    uint8_t b[kPendingItemSize];
    codec::EncodePendingItem(item, b);
    uint8_t event[kEventRecordSize];
    codec::EncodeEvent(item.event, event);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), kEventRecordSize),
              std::string(reinterpret_cast<char*>(event), kEventRecordSize));
    const uint8_t tail[] = {0x04, 0x03, 0x02, 0x01, 0x07};
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 200, 5), std::string(reinterpret_cast<const char*>(tail), 5));
    EXPECT_EQ(codec::DecodePendingItem(b), item);
}

TEST(PendingItemCodec, ClearedBoxIsClearedEventsWithCountZero) {
    TPendingBox box;
    // Nonzero values go in first, so the checks below can tell a field that was cleared from one
    // that was never touched.
    box.items[0].count = 9;
    box.items[4].event = Event(4);
    box.items[4].eventNumber = 44;
    ClearPendingBox(box);
    TEventRecord cleared;
    ClearEvent(cleared);
    for (const TPendingItem& item : box.items) {
        EXPECT_EQ(item.event, cleared);
        EXPECT_EQ(item.count, 0);
    }
    EXPECT_EQ(box.items[4].eventNumber, 44) << "the event number of a cleared item is not set";
    EXPECT_EQ(box.Count(), 0);
}

class EventBoxesTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        // Parking stamps its action with this date and time; ParkingLogsAnActionInTheEventsMonth
        // expects exactly 14:25 on 3 March.
        clock_.Set(platform::LocalDateTime{2006, 3, 3, 14, 25, 10});
        LoadLangueAng();
        session_.op.Number = 7;
    }

    // Stores the event in its month, as the alarm screen has before it parks one; returns its number.
    int32_t Store(TEventRecord& e) {
        int32_t n = -1;
        Status s = AddEvent(e, n, e.account.view());
        EXPECT_TRUE(s.ok()) << s.ToString();
        return n;
    }
    // Stores and parks events i = from..to-1; event i gets number i on a fresh folder.
    void Add(int kind, int from, int to) {
        for (int i = from; i < to; ++i) {
            TEventRecord e = Event(i);
            Status s = AddToPendingBox(e, Store(e), kind, session_);
            ASSERT_TRUE(s.ok()) << i << " " << s.ToString();
        }
    }
    bool Exists(const std::string& name) { return fs::exists(platform::DataPath("\\KORV\\" + name)); }
    Session session_; // operator 7 signs what is parked
};

TEST_F(EventBoxesTest, FirstAddCreatesTheBoxFile) {
    ASSERT_TRUE(IsPendingBoxEmpty(kPendingBoxKind));
    ASSERT_FALSE(IsPendingBoxFull(kPendingBoxKind));
    Add(kPendingBoxKind, 0, 1);
    const std::string bytes = ReadDataFile("PENDING.DAT");
    ASSERT_EQ(bytes.size(), size_t(kPendingBoxSize));
    // Offset 204 is the count byte of the first item, after 200 event bytes and 4 number bytes. It
    // holds the count of the whole box.
    EXPECT_EQ(uint8_t(bytes[204]), 1);
    TPendingBox box;
    ASSERT_TRUE(ReadPendingBox(box, kPendingBoxKind).ok());
    EXPECT_EQ(box.Count(), 1);
    EXPECT_EQ(box.items[0].event, Event(0));
    EXPECT_FALSE(Exists("WORDER.DAT")) << "the boxes are independent files";
}

TEST_F(EventBoxesTest, BoxesAreIndependentAndKeepTheirOrder) {
    Add(kPendingBoxKind, 0, 12);
    Add(kWorkOrderBoxKind, 20, 23);
    struct Case {
        int kind;
        const char* file;
        int count;
        int first;       // first event parked
        int firstNumber; // its record number
    };
    // Both boxes take events of the same month, so numbering runs on: events 0 to 11 get numbers 0
    // to 11, and events 20 to 22 get 12 to 14.
    for (const Case& c :
         {Case{kPendingBoxKind, "PENDING.DAT", 12, 0, 0}, Case{kWorkOrderBoxKind, "WORDER.DAT", 3, 20, 12}}) {
        TPendingBox box;
        ASSERT_TRUE(ReadPendingBox(box, c.kind).ok()) << c.file;
        ASSERT_EQ(box.Count(), c.count) << c.file;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(box.items[i].eventNumber, c.firstNumber + i) << c.file;
            EXPECT_EQ(box.items[i].event.text, Event(c.first + i).text) << c.file;
            // Only the first item carries the box's count; the count byte of each later item stays
            // 0.
            if (i > 0) {
                EXPECT_EQ(box.items[i].count, 0) << c.file;
            }
        }
        EXPECT_EQ(ReadDataFile(c.file).size(), size_t(kPendingBoxSize)) << c.file;
    }
}

TEST_F(EventBoxesTest, CountText) {
    Add(kPendingBoxKind, 0, 12);
    struct Case {
        int kind;
        std::string text;
        uint8_t waitingBefore, waitingAfter;
    };
    // The flag goes up when the box holds something and is otherwise left alone, so one flag can
    // gather the state of several boxes.
    const Case cases[] = {
        {kPendingBoxKind, "12", 0, 1},
        {kWorkOrderBoxKind, "0", 0, 0}, // no file
        {kWorkOrderBoxKind, "0", 1, 1}, // the flag is never cleared
    };
    for (const Case& c : cases) {
        uint8_t waiting = c.waitingBefore;
        std::string text = "x";
        GetPendingCountText(waiting, c.kind, text);
        EXPECT_EQ(text, c.text) << c.kind;
        EXPECT_EQ(waiting, c.waitingAfter) << c.kind;
    }
}

TEST_F(EventBoxesTest, FullBoxRefusesAndStaysAsItWas) {
    // Stops one short of the limit to pin the boundary: 49 items are not full, 50 are.
    Add(kWorkOrderBoxKind, 0, 49);
    EXPECT_FALSE(IsPendingBoxFull(kWorkOrderBoxKind));
    Add(kWorkOrderBoxKind, 49, 50);
    EXPECT_TRUE(IsPendingBoxFull(kWorkOrderBoxKind));
    const std::string before = ReadDataFile("WORDER.DAT");
    const std::string actionsBefore = ReadDataFile("200603.EVT/DEMA.MDC");

    Status s = AddToPendingBox(Event(77), 77, kWorkOrderBoxKind, session_);
    EXPECT_TRUE(s.IsRefused()) << s.ToString();
    EXPECT_EQ(s.message(), "Pending box is full");
    EXPECT_TRUE(prompter_.texts.empty()) << "the store tells, the operator's layer shows";
    EXPECT_EQ(prompter_.beeps, 0);
    EXPECT_EQ(ReadDataFile("WORDER.DAT"), before);
    EXPECT_EQ(ReadDataFile("200603.EVT/DEMA.MDC"), actionsBefore) << "no action for a refused add";
}

TEST_F(EventBoxesTest, ParkingLogsAnActionInTheEventsMonth) {
    // Parked on 3 March 2006, the event of 27 February: the action goes to February with today's date.
    TEventRecord e = Event(5, {2006, 2, 27, 1});
    const int32_t n = Store(e);
    ASSERT_TRUE(AddToPendingBox(e, n, kPendingBoxKind, session_).ok());
    std::vector<TActionRecord> actions;
    int count = 0;
    ASSERT_TRUE(FindEventActions(actions, "200602", n, count));
    // The count is one more than the actions found: storing logs none, parking logs one, and that
    // one is at index 1, giving 2.
    ASSERT_EQ(count, 2);
    const TActionRecord& a = actions[1];
    // The action is filed under the event's month, not today's, so the text itself carries the day
    // of parking.
    EXPECT_EQ(a.text, std::string(kActionTextIndent, ' ') + "2006/03/03: Pending");
    EXPECT_EQ(a.operatorNumber, 7);
    EXPECT_EQ(a.eventNumber, n);
    EXPECT_EQ(a.time.hour, 14);
    EXPECT_EQ(a.time.minute, 25);
    EXPECT_FALSE(Exists("200603.EVT/DEMA.MDC"));
}

TEST_F(EventBoxesTest, DamagedOrShortBoxFiles) {
    // A count byte past 50: the box reads as full and nothing is written past its end.
    std::string bytes(kPendingBoxSize, '\0');
    // Count() limits this 200 to the 50 items a box has, while the byte in the file stays as it
    // is.
    bytes[204] = char(200);
    WriteDataFile("PENDING.DAT", bytes);
    EXPECT_TRUE(IsPendingBoxFull(kPendingBoxKind));
    TPendingBox box;
    ASSERT_TRUE(ReadPendingBox(box, kPendingBoxKind).ok());
    EXPECT_EQ(box.Count(), kPendingBoxItems);
    EXPECT_TRUE(AddToPendingBox(Event(1), 1, kPendingBoxKind, session_).IsRefused());
    EXPECT_EQ(ReadDataFile("PENDING.DAT"), bytes);

    // A short file: its whole items are read, the rest is cleared.
    TPendingBox two;
    ClearPendingBox(two);
    two.items[0].event = Event(1);
    two.items[0].count = 2;
    two.items[1].event = Event(2);
    std::string image(kPendingBoxSize, '\0');
    codec::EncodePendingBox(two, reinterpret_cast<uint8_t*>(image.data()));
    // Cuts the image 17 bytes into the third item. That fragment is dropped, and the count of 2
    // survives because it sits in the first item.
    WriteDataFile("WORDER.DAT", image.substr(0, 2 * kPendingItemSize + 17));
    ASSERT_TRUE(ReadPendingBox(box, kWorkOrderBoxKind).ok());
    EXPECT_EQ(box.Count(), 2);
    EXPECT_EQ(box.items[1].event, Event(2));
    TEventRecord cleared;
    ClearEvent(cleared);
    EXPECT_EQ(box.items[2].event, cleared);

    // A box that exists but cannot be read is never overwritten with an empty one.
    fs::remove(platform::DataPath("\\KORV\\WORDER.DAT"));
    // A folder in the file's place makes the read fail whatever rights the test runs with. The
    // file must be removed first, or the folder could not be made.
    fs::create_directories(platform::DataPath("\\KORV\\WORDER.DAT"));
    EXPECT_FALSE(ReadPendingBox(box, kWorkOrderBoxKind).ok());
    EXPECT_FALSE(AddToPendingBox(Event(3), 3, kWorkOrderBoxKind, session_).ok());
    EXPECT_TRUE(fs::is_directory(platform::DataPath("\\KORV\\WORDER.DAT")));
    // Both questions are answered for an unreadable box as for an empty one; only the Status of
    // ReadPendingBox tells the two apart.
    EXPECT_TRUE(IsPendingBoxEmpty(kWorkOrderBoxKind));
    EXPECT_FALSE(IsPendingBoxFull(kWorkOrderBoxKind));
}

TEST_F(EventBoxesTest, KorvstoreListsAndAddsUnderTheBoxKey) {
    auto korv = [&](std::vector<std::string> args) {
        return Korvstore(args, test::KorvstoreRun::As("A", "2006-03-03T10:00:00"));
    };
    TEventRecord e = Event(0);
    int32_t n = -1;
    // The account given here replaces the 1000 that Event(0) carries, so the 1234 listed below
    // shows that the command parked the stored event.
    ASSERT_TRUE(AddEvent(e, n, "1234").ok());
    auto add = korv({"box", "worder", "add", "200603", "0"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    auto list = korv({"box", "worder", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // Items are listed from 1, while event numbers start at 0.
    EXPECT_EQ(list.out, "[{\"item\":1,\"period\":\"200603\",\"event\":0,\"account\":\"1234\",\"time\":\"09:00:00\","
                        "\"text\":\"Fire zone 0\"}]\n");
    EXPECT_EQ(korv({"box", "pending"}).out, "");
    // Exit code 1 means the request was understood but month 200603 has no event 9; an unknown box
    // name gives 2.
    EXPECT_EQ(korv({"box", "worder", "add", "200603", "9"}).exitCode, 1);
    EXPECT_EQ(korv({"box", "other"}).exitCode, 2);
}

} // namespace
} // namespace korv
