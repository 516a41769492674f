/*
 * Turns line settings into termios2 flag words and compares such words, without touching a device.
 * BuildSerialTermios checks the settings and makes the image to ask for; after that image has been
 * written and read back, RefusedSettings takes both and words the differences as warnings. Stored
 * setups go through a separate pair of functions that map index numbers to settings and back over
 * one rate table. Nothing is kept between calls.
 */
#include "platform/SerialSettings.h"

// The kernel's own termios (termios2, BOTHER); glibc's <termios.h> defines a different struct
// termios under the same names and must not be included in this file.
#include <asm/termbits.h>

#include <array>
#include <utility>

namespace korv::platform {

namespace {

// The position is the stored index, so reordering entries would change the speed of setups already
// stored. Slot 0 is the custom marker, not a rate.
constexpr std::array<uint32_t, kBaudIndexCount> kBaudTable = {
    0, 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000,
};

// Rates with a B-constant; the others go through BOTHER.
constexpr std::pair<uint32_t, uint32_t> kBaudConstants[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

uint32_t BaudBits(uint32_t baud) {
    for (const auto& [rate, bits] : kBaudConstants)
        if (rate == baud)
            return bits;
    // BOTHER makes the kernel take the speed from ispeed and ospeed, which BuildSerialTermios
    // fills in. 14400 and 56000, for example, are in the index table but have no constant above,
    // so they end here.
    return BOTHER;
}

uint32_t SizeBits(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

int DataBitsOf(uint32_t cflag) {
    // CSIZE is a field of two bits with CS5 as zero, so it is compared as a whole; testing for CS5
    // as a single flag could never succeed.
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

Parity ParityOf(uint32_t cflag) {
    // With PARENB off the other two bits have no effect, so a leftover PARODD in an image read
    // back still counts as no parity.
    if (!(cflag & PARENB))
        return Parity::None;
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? Parity::Mark : Parity::Space;
    return (cflag & PARODD) ? Parity::Odd : Parity::Even;
}

const char* ParityName(Parity p) {
    switch (p) {
    case Parity::None:
        return "no";
    case Parity::Even:
        return "even";
    case Parity::Odd:
        return "odd";
    case Parity::Mark:
        return "mark";
    case Parity::Space:
        return "space";
    }
    return "no";
}

// Input flags that would drop or change bytes, or act on XON and XOFF. The image asks for none of
// them, so one still set after reading back means raw mode was not taken.
constexpr uint32_t kRawIflagMask = IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY;
constexpr uint32_t kRawLflagMask = ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN;
// INPCK makes the driver check parity and PARMRK puts the mark before a bad byte. IGNPAR and
// IGNBRK have to stay off, or the byte would be dropped before it could be marked.
constexpr uint32_t kMarkIflags = INPCK | PARMRK;

} // namespace

uint32_t BaudRateOfIndex(int index) {
    if (index < 0 || index >= kBaudIndexCount)
        return 0;
    return kBaudTable[static_cast<size_t>(index)];
}

int BaudIndexOfRate(uint32_t baud) {
    for (int i = 1; i < kBaudIndexCount; ++i)
        if (kBaudTable[static_cast<size_t>(i)] == baud)
            return i;
    return 0;
}

Status ApplySetupIndexes(const SerialSetupIndexes& idx, SerialSettings* settings) {
    // All checks stand before the first assignment, which keeps *settings unchanged on an error. A
    // check for a new field belongs up here too.
    if (idx.baud < 0 || idx.baud >= kBaudIndexCount)
        return Status::InvalidArgument("baud-rate index " + std::to_string(idx.baud) + " is outside 0..15");
    if (idx.dataBits < 0 || idx.dataBits > 3)
        return Status::InvalidArgument("data-bits index " + std::to_string(idx.dataBits) + " is outside 0..3");
    if (idx.stopBits < 0 || idx.stopBits > 2)
        return Status::InvalidArgument("stop-bits index " + std::to_string(idx.stopBits) + " is outside 0..2");
    if (idx.evenParity < 0 || idx.evenParity > 1)
        return Status::InvalidArgument("parity value " + std::to_string(idx.evenParity) + " is neither 0 nor 1");
    // Indexes 7, 2, 0 and 1 (rate, data bits, stop bits, parity) give 9600 baud, 7 data bits, one
    // stop bit and even parity.
    if (idx.baud != 0)
        settings->baud = BaudRateOfIndex(idx.baud);
    settings->dataBits = 5 + idx.dataBits;
    settings->stopBits = idx.stopBits == 0 ? StopBits::One : idx.stopBits == 1 ? StopBits::OneAndHalf : StopBits::Two;
    settings->parity = idx.evenParity ? Parity::Even : Parity::None;
    return Status::OK();
}

// Loses what the indexes cannot express. A rate of 31250 becomes index 0, and ApplySetupIndexes
// gets it back only if the settings it is given already hold that rate. Data bits outside 5..8 are
// stored as 8.
SerialSetupIndexes SetupIndexesOf(const SerialSettings& s) {
    SerialSetupIndexes idx;
    idx.baud = BaudIndexOfRate(s.baud);
    idx.dataBits = s.dataBits >= 5 && s.dataBits <= 8 ? s.dataBits - 5 : 3;
    idx.stopBits = s.stopBits == StopBits::One ? 0 : s.stopBits == StopBits::OneAndHalf ? 1 : 2;
    idx.evenParity = s.parity == Parity::Even ? 1 : 0;
    return idx;
}

Status BuildSerialTermios(const SerialSettings& s, SerialTermios* out, std::vector<std::string>* warnings) {
    if (s.dataBits < 5 || s.dataBits > 8)
        return Status::InvalidArgument(std::to_string(s.dataBits) + " data bits: a line carries 5 to 8");
    // In termios a speed of zero means hang up, so it cannot stand for a line speed.
    if (s.baud == 0)
        return Status::InvalidArgument("a speed of 0 baud");

    SerialTermios t;
    t.iflag = kMarkIflags;
    t.oflag = 0;
    t.lflag = 0;
    t.cflag = CREAD | CLOCAL | HUPCL | SizeBits(s.dataBits) | BaudBits(s.baud);
    switch (s.parity) {
    case Parity::None:
        break;
    case Parity::Even:
        t.cflag |= PARENB;
        break;
    case Parity::Odd:
        t.cflag |= PARENB | PARODD;
        break;
    case Parity::Mark:
        // CMSPAR turns the parity bit into a fixed one: PARODD then selects 1 (mark), its absence
        // 0 (space). ParityOf decodes the same combinations.
        t.cflag |= PARENB | CMSPAR | PARODD;
        break;
    case Parity::Space:
        t.cflag |= PARENB | CMSPAR;
        break;
    }
    // A UART has one stop-bit switch: with 5 data bits "two" sends one and a half, otherwise two.
    if (s.stopBits != StopBits::One)
        t.cflag |= CSTOPB;
    if (s.stopBits == StopBits::OneAndHalf && s.dataBits != 5 && warnings)
        warnings->push_back("one and a half stop bits need 5 data bits; the line sends two");
    if (s.stopBits == StopBits::Two && s.dataBits == 5 && warnings)
        warnings->push_back("two stop bits with 5 data bits; the line sends one and a half");
    if (s.rtsCtsFlow)
        t.cflag |= CRTSCTS;
    // Filled in even when a B-constant carries the speed, because RefusedSettings compares these
    // numbers and not the speed bits in cflag.
    t.ispeed = s.baud;
    t.ospeed = s.baud;
    t.vmin = 1;
    t.vtime = 0;
    *out = t;
    return Status::OK();
}

std::vector<std::string> RefusedSettings(const SerialTermios& asked, const SerialTermios& got) {
    std::vector<std::string> w;
    // The match is exact: a device asked for 56000 that reports 56001 gets a warning.
    if (got.ospeed != asked.ospeed)
        w.push_back("a speed of " + std::to_string(asked.ospeed) + " baud refused; the line runs at " +
                    std::to_string(got.ospeed));
    if ((got.cflag & CSIZE) != (asked.cflag & CSIZE))
        w.push_back(std::to_string(DataBitsOf(asked.cflag)) + " data bits refused; the line keeps " +
                    std::to_string(DataBitsOf(got.cflag)));
    // Decoded parities are compared, not raw bits, so a difference without effect on the line
    // gives no warning.
    if (ParityOf(got.cflag) != ParityOf(asked.cflag))
        w.push_back(std::string(ParityName(ParityOf(asked.cflag))) + " parity refused; the line keeps " +
                    ParityName(ParityOf(got.cflag)) + " parity");
    if ((got.cflag & CSTOPB) != (asked.cflag & CSTOPB))
        w.push_back((asked.cflag & CSTOPB) ? "more than one stop bit refused; the line keeps one"
                                           : "one stop bit refused; the line keeps more");
    if ((got.cflag & CRTSCTS) != (asked.cflag & CRTSCTS))
        w.push_back((asked.cflag & CRTSCTS) ? "hardware handshake refused" : "hardware handshake cannot be turned off");
    // Of the output flags only OPOST is tested, since the other output translations do nothing
    // while it is off.
    if ((got.iflag & kRawIflagMask) != (asked.iflag & kRawIflagMask) || (got.lflag & kRawLflagMask) != 0 ||
        (got.oflag & OPOST) != 0)
        w.push_back("raw mode refused; bytes may be changed on the way");
    if ((got.iflag & kMarkIflags) != (asked.iflag & kMarkIflags))
        w.push_back("line-error marks refused; parity and framing errors go unseen");
    return w;
}

} // namespace korv::platform
