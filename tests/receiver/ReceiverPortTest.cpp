// The port setup record, the port state and the model table.
#include "receiver/ReceiverPort.h"
#include "receiver/ReceiverModels.h"
#include "receiver/SurgardDecoders.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace korv {
namespace {

// DefaultPortSetup must overwrite every field: the model starts at 9 and byte 0 is expected to be
// 0. The 0xAA fill shows that EncodePortSetup writes the whole record, reserved bytes included.
TEST(PortSetup, DefaultRecordBytes) {
    TReceiverPortSetup s;
    s.ReceiverModel = 9;
    DefaultPortSetup(s);
    std::vector<uint8_t> bytes(kReceiverPortSetupSize, 0xAA);
    EncodePortSetup(s, bytes.data());
    std::vector<uint8_t> want(kReceiverPortSetupSize, 0);
    // Offset 3 is Prefix, which defaults to the character '0', not to a zero byte.
    want[3] = '0';
    want[106] = 4; // 1200 baud
    want[107] = 3; // 8 data bits
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(kReceiverPortSetupFileSize, 1760);
}

TEST(PortSetup, FieldsSitAtTheirOffsetsAndReservedBytesSurvive) {
    std::vector<uint8_t> bytes(kReceiverPortSetupSize);
    // Each byte holds its offset plus one, so a decoded value names its position: BaudIndex reads
    // 107 because it sits at offset 106.
    for (int i = 0; i < kReceiverPortSetupSize; ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    TReceiverPortSetup s = DecodePortSetup(bytes.data());
    EXPECT_EQ(s.ReceiverModel, 1);
    EXPECT_EQ(s.KeepReceiverDigits, 2);
    EXPECT_EQ(s.KeepLineDigits, 3);
    EXPECT_EQ(s.Prefix, 4);
    EXPECT_EQ(s.CompressContactId, 5);
    EXPECT_EQ(s.ShowHeartbeat, 6);
    EXPECT_EQ(s.Reserved[0], 7);
    EXPECT_EQ(s.Reserved[99], 106);
    EXPECT_EQ(s.BaudIndex, 107);
    EXPECT_EQ(s.DataBitsIndex, 108);
    EXPECT_EQ(s.StopBitsIndex, 109);
    EXPECT_EQ(s.EvenParity, 110);
    // The round trip fails if encoding zeroes the reserved bytes at offsets 6 to 105 instead of
    // copying them.
    std::vector<uint8_t> again(kReceiverPortSetupSize);
    EncodePortSetup(s, again.data());
    EXPECT_EQ(again, bytes);
}

TEST(PortState, ResetAndFramingByModel) {
    TReceiverPortState st;
    st.WritePos = 300;
    st.ReadPos = 200;
    st.FramesPending = 3;
    st.Synchronised = st.ActivitySeen = true;
    st.SilentReported = false;
    // Model 16 switches AckChar to 'A', so the kCharAck check below proves that the reset restores
    // it.
    SetPortFraming(st, 16);
    ResetPortState(st);
    EXPECT_EQ(st.WritePos, 1);
    EXPECT_EQ(st.ReadPos, 1);
    EXPECT_EQ(st.FramesPending, 0);
    EXPECT_EQ(st.Terminator, kCharCr);
    EXPECT_EQ(st.AckChar, kCharAck);
    EXPECT_FALSE(st.Synchronised);
    EXPECT_FALSE(st.ActivitySeen);
    EXPECT_TRUE(st.SilentReported);

    // One state is reused without a reset, so SetPortFraming must set both characters on each
    // call: model 17 has to undo the 'A' left by model 16.
    for (int model = 0; model <= kReceiverModelCount; ++model) {
        SetPortFraming(st, model);
        uint8_t term = kCharCr;
        if (std::set<int>{3, 5, 6, 7, 18, 20, 21}.count(model))
            term = kCharDc4;
        if (std::set<int>{9, 13, 15}.count(model))
            term = kCharEot;
        EXPECT_EQ(st.Terminator, term) << model;
        EXPECT_EQ(st.AckChar, model == 16 ? 'A' : kCharAck) << model;
    }
}

TEST(PortState, RingWrapsAfterItsLastPosition) {
    TReceiverPortState st;
    // Positions count from 1, so position p is Ring[p - 1]. 'x' fills the last slot, the position
    // wraps to 1, 'y' lands in Ring[0] and WritePos ends at 2.
    st.WritePos = kRingSize;
    StoreReceivedCharacter(st, 'x');
    StoreReceivedCharacter(st, 'y');
    EXPECT_EQ(st.Ring[kRingSize - 1], 'x');
    EXPECT_EQ(st.Ring[0], 'y');
    EXPECT_EQ(st.WritePos, 2);
}

TEST(ModelTable, ModelsAndTheirPortRules) {
    const std::set<int> watched{1, 2, 4, 5, 7, 8, 12, 18, 19, 21};
    // Entry 0 exists too, so kReceiverModelCount is the highest index and the bound is inclusive.
    for (int model = 0; model <= kReceiverModelCount; ++model) {
        const TReceiverModel* m = ReceiverModelInfo(model);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Index, model);
        EXPECT_EQ(m->Watched, watched.count(model) == 1) << model;
        EXPECT_EQ(m->Polled, model == 4 || model == 8) << model;
        EXPECT_EQ(m->SevenDataTwoStop, model == 9 || model == 20) << model;
    }
    // An index outside the table gives null, so callers must check before dereferencing.
    EXPECT_EQ(ReceiverModelInfo(-1), nullptr);
    EXPECT_EQ(ReceiverModelInfo(22), nullptr);
    EXPECT_STREQ(ReceiverModelInfo(7)->Name, "surgard slr/mlr2");
    EXPECT_STREQ(ReceiverModelInfo(19)->Name, "Tavlorine Enhaced");
    EXPECT_STREQ(ReceiverModelInfo(4)->StartString, "S");
    EXPECT_STREQ(ReceiverModelInfo(17)->StartString, "ATQ1M0S0=1S7=10\r");
    // A model without a start string holds null, not an empty string.
    EXPECT_EQ(ReceiverModelInfo(1)->StartString, nullptr);
}

TEST(ModelTable, DecodersAreFoundByModel) {
    for (int model : {5, 6, 7, 21})
        EXPECT_EQ(ReceiverDecoder(model), &DecodeSurgardFrame) << model;
    EXPECT_EQ(ReceiverDecoder(18), &DecodeRadionics6600Frame);
    // Model 0 has a table entry but no decoder, so a valid model does not guarantee a callable
    // result.
    EXPECT_EQ(ReceiverDecoder(0), nullptr);
    EXPECT_EQ(ReceiverDecoder(22), nullptr);
}

} // namespace
} // namespace korv
