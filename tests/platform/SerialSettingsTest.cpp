// What each line setting asks of the device, checked against the kernel's own termios constants.
#include "platform/SerialSettings.h"

#include <asm/termbits.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korv::platform {
namespace {

bool AnyWarningContains(const std::vector<std::string>& list, const std::string& part) {
    for (const auto& s : list)
        if (s.find(part) != std::string::npos)
            return true;
    return false;
}

// Index 0 stands for a custom rate: it has no rate of its own, and a rate the table lacks maps
// back to it. `rates` needs at least kBaudIndexCount entries, since the loop bound does not come
// from the array.
TEST(SerialSettings, BaudIndexTable) {
    const uint32_t rates[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                              14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int i = 0; i < kBaudIndexCount; ++i) {
        EXPECT_EQ(BaudRateOfIndex(i), rates[i]) << i;
        if (i > 0) {
            EXPECT_EQ(BaudIndexOfRate(rates[i]), i) << rates[i];
        }
    }
    for (int bad : {-1, 16, 255})
        EXPECT_EQ(BaudRateOfIndex(bad), 0u) << bad;
    for (uint32_t custom : {0u, 31250u, 230400u})
        EXPECT_EQ(BaudIndexOfRate(custom), 0) << custom;
}

// Every rate of the index table: the B-constant where one exists, else BOTHER; both speeds always.
TEST(SerialSettings, EveryTableRateAsksItsSpeed) {
    struct Case {
        uint32_t baud;
        uint32_t bits;
    } cases[] = {
        {110, B110},     {300, B300},     {600, B600},       {1200, B1200},    {2400, B2400},
        {4800, B4800},   {9600, B9600},   {14400, BOTHER},   {19200, B19200},  {38400, B38400},
        {56000, BOTHER}, {57600, B57600}, {115200, B115200}, {128000, BOTHER}, {256000, BOTHER},
    };
    for (const auto& c : cases) {
        SerialSettings s;
        s.baud = c.baud;
        SerialTermios t;
        ASSERT_TRUE(BuildSerialTermios(s, &t, nullptr).ok()) << c.baud;
        EXPECT_EQ(t.cflag & CBAUD, c.bits) << c.baud;
        EXPECT_EQ(t.cflag & CIBAUD, 0u) << c.baud << ": input speed follows the output speed";
        EXPECT_EQ(t.ospeed, c.baud);
        EXPECT_EQ(t.ispeed, c.baud);
    }
}

// Data bits, parity and stop bits of the setups (8N1 default, 7E2 of the models that force it) and
// the combinations a UART sends otherwise than asked.
TEST(SerialSettings, FrameFormatFlags) {
    // CSTOPB is a single flag, so OneAndHalf and Two both set it and the UART picks the length:
    // one and a half with 5 data bits, two with more. The rows where that differs from the request
    // expect a warning, such as 8 bits with OneAndHalf; 5 bits with OneAndHalf gets what it asked
    // for and expects none.
    struct Case {
        int dataBits;
        Parity parity;
        StopBits stop;
        uint32_t size;
        // CMSPAR makes the parity bit constant, and PARODD then chooses its value: mark with it,
        // space without it.
        uint32_t parityBits;
        bool cstopb;
        const char* warning; // part of the warning, or nullptr for none
    } cases[] = {
        {8, Parity::None, StopBits::One, CS8, 0, false, nullptr},
        {7, Parity::Even, StopBits::Two, CS7, PARENB, true, nullptr},
        {7, Parity::Odd, StopBits::One, CS7, PARENB | PARODD, false, nullptr},
        {8, Parity::Mark, StopBits::One, CS8, PARENB | PARODD | CMSPAR, false, nullptr},
        {8, Parity::Space, StopBits::One, CS8, PARENB | CMSPAR, false, nullptr},
        {6, Parity::Even, StopBits::One, CS6, PARENB, false, nullptr},
        {5, Parity::None, StopBits::OneAndHalf, CS5, 0, true, nullptr},
        {8, Parity::None, StopBits::OneAndHalf, CS8, 0, true, "one and a half stop bits need 5 data bits"},
        {5, Parity::None, StopBits::Two, CS5, 0, true, "sends one and a half"},
    };
    for (const auto& c : cases) {
        SerialSettings s;
        s.dataBits = c.dataBits;
        s.parity = c.parity;
        s.stopBits = c.stop;
        SerialTermios t;
        std::vector<std::string> warnings;
        ASSERT_TRUE(BuildSerialTermios(s, &t, &warnings).ok()) << c.dataBits;
        const std::string what = std::to_string(c.dataBits) + " bits, parity " +
                                 std::to_string(static_cast<int>(c.parity)) + ", stop " +
                                 std::to_string(static_cast<int>(c.stop));
        EXPECT_EQ(t.cflag & CSIZE, c.size) << what;
        EXPECT_EQ(t.cflag & (PARENB | PARODD | CMSPAR), c.parityBits) << what;
        EXPECT_EQ((t.cflag & CSTOPB) != 0, c.cstopb) << what;
        if (c.warning) {
            ASSERT_EQ(warnings.size(), 1u) << what;
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << what << ": " << (warnings.empty() ? "" : warnings[0]);
        }
    }
}

// Raw both ways, receiver on, modem status ignored, DTR dropped on close, errors marked in the input.
TEST(SerialSettings, RawModeWithErrorMarks) {
    for (bool flow : {false, true}) {
        SerialSettings s;
        s.rtsCtsFlow = flow;
        SerialTermios t;
        ASSERT_TRUE(BuildSerialTermios(s, &t, nullptr).ok());
        // Compared whole, so one extra input flag fails the test. With PARMRK and neither IGNPAR
        // nor ISTRIP, a byte with a parity or framing error arrives as 0xFF 0x00 and the byte,
        // while a genuine 0xFF arrives doubled, which keeps the two apart for the reader.
        EXPECT_EQ(t.iflag, static_cast<uint32_t>(INPCK | PARMRK)) << "no IGNPAR, ISTRIP, ICRNL, IXON, BRKINT...";
        EXPECT_EQ(t.oflag, 0u);
        EXPECT_EQ(t.lflag, 0u);
        EXPECT_EQ(t.cflag & (CREAD | CLOCAL | HUPCL), static_cast<uint32_t>(CREAD | CLOCAL | HUPCL));
        EXPECT_EQ((t.cflag & CRTSCTS) != 0, flow);
        // A blocking read returns as soon as one byte is there, with no timer between bytes.
        EXPECT_EQ(t.vmin, 1);
        EXPECT_EQ(t.vtime, 0);
    }
}

TEST(SerialSettings, BadSettingsAreRefused) {
    SerialSettings s;
    SerialTermios t;
    for (int bits : {0, 4, 9}) {
        s.dataBits = bits;
        EXPECT_TRUE(BuildSerialTermios(s, &t, nullptr).IsInvalidArgument()) << bits;
    }
    // Back to a valid size, so that the zero rate alone can cause the refusal.
    s.dataBits = 8;
    s.baud = 0;
    EXPECT_TRUE(BuildSerialTermios(s, &t, nullptr).IsInvalidArgument());
}

TEST(SerialSettings, StoredIndexesToSettings) {
    // The indexes stand in the order baud rate, data bits, stop bits, parity. The data-bits index
    // counts up from 5 bits, so {7, 2, 2, 1} means 9600 baud, 7 bits, two stop bits, even parity.
    struct Case {
        SerialSetupIndexes idx;
        uint32_t baud;
        int dataBits;
        StopBits stop;
        Parity parity;
    } cases[] = {
        {{4, 3, 0, 0}, 1200, 8, StopBits::One, Parity::None}, // the default setup
        {{7, 2, 2, 1}, 9600, 7, StopBits::Two, Parity::Even},
        {{1, 0, 1, 0}, 110, 5, StopBits::OneAndHalf, Parity::None},
        {{15, 1, 0, 1}, 256000, 6, StopBits::One, Parity::Even},
        {{0, 3, 0, 0}, 31250, 8, StopBits::One, Parity::None}, // custom keeps the rate held
    };
    for (const auto& c : cases) {
        SerialSettings s;
        // 31250 is not in the rate table, so finding it again in the last row proves that index 0
        // left the rate alone. dtr and rts have no index and must also come through unchanged.
        s.baud = 31250;
        s.dtr = false;
        s.rts = true;
        ASSERT_TRUE(ApplySetupIndexes(c.idx, &s).ok()) << c.idx.baud;
        EXPECT_EQ(s.baud, c.baud);
        EXPECT_EQ(s.dataBits, c.dataBits);
        EXPECT_EQ(s.stopBits, c.stop);
        EXPECT_EQ(s.parity, c.parity);
        EXPECT_FALSE(s.dtr);
        EXPECT_TRUE(s.rts);
    }
    // Every stored combination comes back as it was stored.
    for (int b = 1; b < kBaudIndexCount; ++b)
        for (int d = 0; d <= 3; ++d)
            for (int st = 0; st <= 2; ++st)
                for (int p = 0; p <= 1; ++p) {
                    SerialSettings s;
                    // b starts at 1 because index 0 sets no rate: the way back would then give the
                    // index of the rate s already held.
                    const SerialSetupIndexes idx{b, d, st, p};
                    ASSERT_TRUE(ApplySetupIndexes(idx, &s).ok());
                    EXPECT_EQ(SetupIndexesOf(s), idx) << b << d << st << p;
                }
    // The way back loses what the stored form cannot say. Odd parity has no stored value and
    // becomes 0, as no parity does, and 31250 becomes the custom index, so the indexes alone do
    // not bring these settings back.
    SerialSettings odd;
    odd.parity = Parity::Odd;
    odd.baud = 31250;
    EXPECT_EQ(SetupIndexesOf(odd), (SerialSetupIndexes{0, 3, 0, 0}));
}

TEST(SerialSettings, IndexesOutsideTheirTablesAreRefused) {
    const struct {
        SerialSetupIndexes idx;
        const char* field;
    } cases[] = {
        {{16, 3, 0, 0}, "baud-rate index 16"}, {{-1, 3, 0, 0}, "baud-rate index -1"},
        {{4, 4, 0, 0}, "data-bits index 4"},   {{4, 3, 3, 0}, "stop-bits index 3"},
        {{4, 3, 0, 2}, "parity value 2"},
    };
    for (const auto& c : cases) {
        SerialSettings s;
        // A refusal leaves the settings whole, even for {4, 3, 0, 2}, where the first three
        // indexes are good and only the last is bad: s may not change before all four have been
        // checked.
        const SerialSettings before = s;
        Status st = ApplySetupIndexes(c.idx, &s);
        EXPECT_TRUE(st.IsInvalidArgument()) << c.field;
        EXPECT_NE(st.message().find(c.field), std::string::npos) << st.message();
        EXPECT_EQ(s, before) << c.field;
    }
}

// What a device kept, compared with what was asked: a pseudo-terminal keeps 8 data bits and drops
// parity; a UART may not reach a rate; a driver may keep cooked mode or drop the marks.
TEST(SerialSettings, RefusedSettingsNameEachOne) {
    SerialSettings s;
    s.baud = 9600;
    s.dataBits = 7;
    s.parity = Parity::Even;
    s.stopBits = StopBits::Two;
    SerialTermios asked;
    ASSERT_TRUE(BuildSerialTermios(s, &asked, nullptr).ok());
    EXPECT_TRUE(RefusedSettings(asked, asked).empty());

    SerialTermios pty = asked;
    // CSIZE is a field of several bits, so it has to be cleared before CS8 goes in. CSTOPB stays
    // set, which is why the two stop bits draw no third warning.
    pty.cflag = (pty.cflag & ~static_cast<uint32_t>(CSIZE | PARENB)) | CS8;
    auto w = RefusedSettings(asked, pty);
    EXPECT_EQ(w.size(), 2u);
    EXPECT_TRUE(AnyWarningContains(w, "7 data bits refused; the line keeps 8"));
    EXPECT_TRUE(AnyWarningContains(w, "even parity refused; the line keeps no parity"));

    // In the 9615 row only ospeed changes while the B9600 bits stay, so the comparison has to look
    // at the numeric speed and not just at the CBAUD bits.
    struct Case {
        void (*change)(SerialTermios*);
        const char* warning;
    } cases[] = {
        {[](SerialTermios* t) { t->ospeed = 9615; }, "a speed of 9600 baud refused; the line runs at 9615"},
        {[](SerialTermios* t) { t->cflag &= ~static_cast<uint32_t>(CSTOPB); }, "more than one stop bit refused"},
        {[](SerialTermios* t) { t->cflag |= CRTSCTS; }, "hardware handshake cannot be turned off"},
        {[](SerialTermios* t) { t->lflag |= ICANON | ECHO; }, "raw mode refused"},
        {[](SerialTermios* t) { t->iflag |= ICRNL; }, "raw mode refused"},
        {[](SerialTermios* t) { t->iflag &= ~static_cast<uint32_t>(PARMRK); }, "line-error marks refused"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps the changes apart, so exactly one warning is due. ICANON
        // and ECHO together still give one, since both mean that raw mode was not kept.
        SerialTermios got = asked;
        c.change(&got);
        w = RefusedSettings(asked, got);
        ASSERT_EQ(w.size(), 1u) << c.warning;
        EXPECT_NE(w[0].find(c.warning), std::string::npos) << w[0];
    }
}

} // namespace
} // namespace korv::platform
