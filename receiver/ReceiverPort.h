// One receiver port: its setup record (kept per station, 16 records COM1 first) and its in-memory
// state with the ring buffer the port's reads fill and the decoders extract frames from.
//
// TReceiverPortSetup record, 110 bytes:
//   offset   size  field                                              default
//   0        1     ReceiverModel 0..21 (0 = none, port not opened)    0
//   1        1     keep the receiver digits in the account (0/1)      0
//   2        1     keep the line digits in the account (0/1)          0
//   3        1     account prefix character ('0'-'9', 'A'-'F')        '0'
//   4        1     compress Contact ID (0/1)                          0
//   5        1     show heartbeat frames in the traffic memo (0/1)    0
//   6        100   reserved (kept as read; zero by default)           zero
//   106      1     baud-rate index of the serial line                 4 (1200)
//   107      1     data-bits index (0 = 5 bits .. 3 = 8 bits)         3
//   108      1     stop-bits index (0 = one, 1 = one and a half, 2)   0
//   109      1     even parity (0 = none, 1 = even)                   0
#pragma once

#include <array>
#include <cstdint>

namespace korv {

inline constexpr int kReceiverPortSetupSize = 110;
inline constexpr int kReceiverPortCount = 16;
inline constexpr int kReceiverPortSetupFileSize = kReceiverPortSetupSize * kReceiverPortCount; // 1760

struct TReceiverPortSetup {
    uint8_t ReceiverModel = 0;
    uint8_t KeepReceiverDigits = 0;
    uint8_t KeepLineDigits = 0;
    uint8_t Prefix = '0';
    uint8_t CompressContactId = 0;
    uint8_t ShowHeartbeat = 0;
    std::array<uint8_t, 100> Reserved{};
    uint8_t BaudIndex = 4;
    uint8_t DataBitsIndex = 3;
    uint8_t StopBitsIndex = 0;
    uint8_t EvenParity = 0;

    bool operator==(const TReceiverPortSetup&) const = default;
};

void DefaultPortSetup(TReceiverPortSetup& setup);
// REQUIRES: p points at kReceiverPortSetupSize bytes.
TReceiverPortSetup DecodePortSetup(const uint8_t* p);
void EncodePortSetup(const TReceiverPortSetup& setup, uint8_t* p);

inline constexpr int kRingSize = 1024;
inline constexpr uint8_t kCharEot = 4;
inline constexpr uint8_t kCharAck = 6;
inline constexpr uint8_t kCharCr = 13;
inline constexpr uint8_t kCharDc4 = 20;

// Memory only. Positions in the ring are 1-based (1..kRingSize). WritePos equal to ReadPos is an
// empty ring, or a full one (kRingSize unread characters) when RingFull says so.
struct TReceiverPortState {
    std::array<uint8_t, kRingSize> Ring{};
    int16_t WritePos = 1;      // next position to write
    int16_t ReadPos = 1;       // next position to extract
    bool RingFull = false;     // WritePos has come round to ReadPos: every position is unread
    uint8_t FramesPending = 0; // counted terminators not yet decoded
    uint8_t Terminator = kCharCr;
    uint8_t AckChar = kCharAck;
    bool Synchronised = false;  // the first terminator has been seen
    bool ActivitySeen = false;  // a decoder marked a frame since the last watch pass
    bool SilentReported = true; // reported silent; also means "not watched"
};

// Start values of every field (the ring's contents are left as they are; nothing reads them).
void ResetPortState(TReceiverPortState& state);

// Stores one received character at WritePos and advances it (after kRingSize it becomes 1).
// A full ring overwrites its oldest characters, as the line delivers them (ReadPos moves on with it).
void StoreReceivedCharacter(TReceiverPortState& state, uint8_t c);

// Characters received and not yet taken: 0..kRingSize.
int RingUnread(const TReceiverPortState& state);

// Takes the character at ReadPos and advances it; false when nothing is left to take.
bool TakeReceivedCharacter(TReceiverPortState& state, uint8_t* c);

// Empties the ring where it stands (nothing left to take).
void EmptyRing(TReceiverPortState& state);

} // namespace korv
