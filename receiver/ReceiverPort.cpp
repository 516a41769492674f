/*
 * Converts a port's setup to and from its fixed byte record, and runs the ring that holds received
 * characters until a decoder takes them. Storing moves WritePos and taking moves ReadPos; since
 * equal positions can mean empty or full, RingFull has to be kept in step with both.
 */
#include "receiver/ReceiverPort.h"

#include "store/base/Codec.h"

#include <cstring>

namespace korv {

void DefaultPortSetup(TReceiverPortSetup& setup) {
    setup = TReceiverPortSetup{};
}

TReceiverPortSetup DecodePortSetup(const uint8_t* p) {
    using namespace codec;
    // Bytes are taken over without a range check, so a model number above 21 gets through to the
    // lookups.
    TReceiverPortSetup s;
    s.ReceiverModel = GetU8(p + 0);
    s.KeepReceiverDigits = GetU8(p + 1);
    s.KeepLineDigits = GetU8(p + 2);
    s.Prefix = GetU8(p + 3);
    s.CompressContactId = GetU8(p + 4);
    s.ShowHeartbeat = GetU8(p + 5);
    std::memcpy(s.Reserved.data(), p + 6, s.Reserved.size());
    s.BaudIndex = GetU8(p + 106);
    s.DataBitsIndex = GetU8(p + 107);
    s.StopBitsIndex = GetU8(p + 108);
    s.EvenParity = GetU8(p + 109);
    return s;
}

// The offsets must match those in DecodePortSetup, or stored records change meaning.
void EncodePortSetup(const TReceiverPortSetup& s, uint8_t* p) {
    using namespace codec;
    PutU8(p + 0, s.ReceiverModel);
    PutU8(p + 1, s.KeepReceiverDigits);
    PutU8(p + 2, s.KeepLineDigits);
    PutU8(p + 3, s.Prefix);
    PutU8(p + 4, s.CompressContactId);
    PutU8(p + 5, s.ShowHeartbeat);
    std::memcpy(p + 6, s.Reserved.data(), s.Reserved.size());
    PutU8(p + 106, s.BaudIndex);
    PutU8(p + 107, s.DataBitsIndex);
    PutU8(p + 108, s.StopBitsIndex);
    PutU8(p + 109, s.EvenParity);
}
static_assert(6 + 100 + 4 == kReceiverPortSetupSize);

void ResetPortState(TReceiverPortState& state) {
    state.WritePos = 1;
    state.ReadPos = 1;
    state.RingFull = false;
    state.FramesPending = 0;
    state.Terminator = kCharCr;
    state.AckChar = kCharAck;
    state.Synchronised = false;
    state.ActivitySeen = false;
    state.SilentReported = true;
}

namespace {

int16_t NextPosition(int16_t pos) {
    return static_cast<int16_t>(pos >= kRingSize ? 1 : pos + 1);
}

} // namespace

void StoreReceivedCharacter(TReceiverPortState& state, uint8_t c) {
    if (state.WritePos < 1 || state.WritePos > kRingSize)
        state.WritePos = 1;
    state.Ring[state.WritePos - 1] = c;
    state.WritePos = NextPosition(state.WritePos);
    // Tests the flag from before this store: only a ring already full loses a character.
    if (state.RingFull)
        state.ReadPos = state.WritePos; // the oldest character was overwritten
    else
        state.RingFull = state.WritePos == state.ReadPos;
}

int RingUnread(const TReceiverPortState& state) {
    if (state.RingFull)
        return kRingSize;
    // The added kRingSize keeps the result from going negative: WritePos 3 and ReadPos 1020 give
    // -1017, then 7.
    return ((state.WritePos - state.ReadPos) % kRingSize + kRingSize) % kRingSize;
}

bool TakeReceivedCharacter(TReceiverPortState& state, uint8_t* c) {
    if (state.ReadPos < 1 || state.ReadPos > kRingSize)
        state.ReadPos = 1;
    if (RingUnread(state) == 0)
        return false;
    *c = state.Ring[static_cast<size_t>(state.ReadPos - 1)];
    state.ReadPos = NextPosition(state.ReadPos);
    // One position is now free, so the ring cannot be full.
    state.RingFull = false;
    return true;
}

void EmptyRing(TReceiverPortState& state) {
    state.ReadPos = state.WritePos;
    // Equal positions with the flag still set would count as 1024 unread characters.
    state.RingFull = false;
}

} // namespace korv
