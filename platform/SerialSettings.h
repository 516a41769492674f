// Line settings of a serial line, the index tables that stored setups use for them, and the
// termios image that each setting asks of the device.
//
// The image is kept as plain numbers in the layout of the kernel's termios2 (flag words, both
// speeds, VMIN and VTIME), so that it can be built and compared without a device; SerialLine
// writes it with TCSETS2, which carries any speed, not only the fixed B-constants.
#pragma once

#include "platform/Status.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korv::platform {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct SerialSettings {
    uint32_t baud = 1200;
    int dataBits = 8; // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool dtr = true;
    bool rts = false;
    // Hardware handshake: CTS gates output and the driver drives RTS (rts is then left to it).
    bool rtsCtsFlow = false;

    bool operator==(const SerialSettings&) const = default;
};

// The baud-rate index table: 1 = 110, 2 = 300, 3 = 600, 4 = 1200, 5 = 2400, 6 = 4800, 7 = 9600,
// 8 = 14400, 9 = 19200, 10 = 38400, 11 = 56000, 12 = 57600, 13 = 115200, 14 = 128000, 15 = 256000;
// 0 is "custom" (a rate outside the table).
inline constexpr int kBaudIndexCount = 16;
// The rate of an index; 0 for the custom index and for indexes outside the table.
uint32_t BaudRateOfIndex(int index);
// The index of a rate; 0 (custom) for a rate outside the table.
int BaudIndexOfRate(uint32_t baud);

// Indexes of a stored setup: data bits 0..3 = 5..8 bits; stop bits 0 = one, 1 = one and a half,
// 2 = two; parity 0 = none, 1 = even.
struct SerialSetupIndexes {
    int baud = 4;
    int dataBits = 3;
    int stopBits = 0;
    int evenParity = 0;

    bool operator==(const SerialSetupIndexes&) const = default;
};

// Sets the rate, data bits, stop bits and parity of *settings from stored indexes; DTR, RTS and
// flow control are left as they are. The custom baud index keeps the rate *settings holds.
// InvalidArgument naming the field when an index is outside its table; *settings is then unchanged.
Status ApplySetupIndexes(const SerialSetupIndexes& indexes, SerialSettings* settings);
// The indexes that store `settings` (a rate outside the table is custom; any parity but even is 0).
SerialSetupIndexes SetupIndexesOf(const SerialSettings& settings);

// The termios2 image asked of a device, as plain numbers.
struct SerialTermios {
    uint32_t iflag = 0;
    uint32_t oflag = 0;
    uint32_t cflag = 0;
    uint32_t lflag = 0;
    uint32_t ispeed = 0;
    uint32_t ospeed = 0;
    uint8_t vmin = 0;
    uint8_t vtime = 0;

    bool operator==(const SerialTermios&) const = default;
};

// Builds the image of `settings`: raw mode (no echo, no signals, no translation, no software flow
// control), the receiver on, modem status lines ignored, DTR dropped on the last close, line
// errors marked in the input (INPCK and PARMRK), reads returning as soon as one byte waits.
// Speeds in the table of B-constants use them, any other rate BOTHER; both speeds are filled in.
// A combination the line cannot send as asked (one and a half stop bits with 6 to 8 data bits,
// two with 5) is built as the line sends it and reported in *warnings.
// InvalidArgument for data bits outside 5..8 or a rate of 0.
Status BuildSerialTermios(const SerialSettings& settings, SerialTermios* out, std::vector<std::string>* warnings);

// One warning for each setting of `asked` that the device did not keep in `got` (the image read
// back after writing): speed, data bits, parity, stop bits, flow control, raw mode, error marks.
std::vector<std::string> RefusedSettings(const SerialTermios& asked, const SerialTermios& got);

} // namespace korv::platform
