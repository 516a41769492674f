/*
 * Copies serial bytes into a port's ring, counts complete frames and builds the readable traffic
 * text. Take stores a byte first and judges the frame only at its terminator: it is counted, or
 * taken back by moving the write position. EndOfFrame then moves the traffic to the memo and marks
 * the port synchronised. The ring and its counters in TReceiverPortState are shared with the
 * decoders, which free the room Take waits for.
 */
#include "receiver/core/PortFraming.h"

#include <algorithm>
#include <array>

namespace korv {

namespace {

constexpr std::string_view kControlNames[32] = {"<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
                                                "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<NP>",  "<CR>",  "<SO>",  "<SI>",
                                                "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
                                                "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};

constexpr std::string_view kSynchro = "<Synchro>\r\n";

} // namespace

std::string_view ControlCodeName(uint8_t c) {
    // The returned view points into this table, which therefore has to outlive the call; a view of
    // the parameter would dangle.
    static const std::array<char, 256> kPlain = [] {
        std::array<char, 256> a{};
        for (int i = 0; i < 256; ++i)
            a[i] = static_cast<char>(i);
        return a;
    }();
    if (c < 32)
        return kControlNames[c];
    if (c == 255)
        return {};
    return std::string_view(&kPlain[c], 1);
}

int RingUsed(const TReceiverPortState& state) {
    return RingUnread(state);
}

int RingFree(const TReceiverPortState& state) {
    return std::max(0, kRingSize - 1 - RingUsed(state));
}

void PortFramer::Reset() {
    frameStart_ = 1;
    frameError_ = false;
    droppedFrames_ = 0;
    traffic_.clear();
    memo_.clear();
    memoChanged_ = true;
}

void PortFramer::NoteOnTop(std::string_view line) {
    std::string top(line);
    top += "\r\n";
    memo_ = top + memo_.substr(0, kMemoHistory);
    memoChanged_ = true;
}

void PortFramer::EndOfFrame(TReceiverPortState& state, const TReceiverPortSetup& setup, bool dropped) {
    // Synchronised is read here before it is set, so the frame that synchronises is shown even if
    // it holds "@" and heartbeats are hidden.
    if (dropped || traffic_.find('@') == std::string::npos || setup.ShowHeartbeat == 1 || !state.Synchronised) {
        // Only a terminator synchronises: a ring emptied of noise leaves the port as it was, so the
        // first frame after it still only synchronises.
        if (!dropped)
            state.Synchronised = true;
        memo_ = traffic_ + memo_.substr(0, kMemoHistory);
        memoChanged_ = true;
    }
    traffic_.clear();
}

size_t PortFramer::Take(TReceiverPortState& state, const TReceiverPortSetup& setup, const platform::SerialInput& in,
                        size_t from) {
    if (state.WritePos < 1 || state.WritePos > kRingSize)
        state.WritePos = 1;
    if (state.ReadPos < 1 || state.ReadPos > kRingSize)
        state.ReadPos = 1;
    size_t i = from;
    for (; i < in.bytes.size(); ++i) {
        if (state.FramesPending >= kMaxFramesPending)
            break;
        if (RingFree(state) == 0) {
            if (state.FramesPending > 0)
                break; // decoding makes room
            // One unended frame fills the ring: it can never be decoded.
            EmptyRing(state);
            frameStart_ = state.WritePos;
            frameError_ = false;
            EndOfFrame(state, setup, true);
        }
        const auto c = static_cast<uint8_t>(in.bytes[i]);
        const bool error = i < in.lineError.size() && in.lineError[i];
        StoreReceivedCharacter(state, c);
        // Stays set across calls until the frame ends, since a frame may arrive in several pieces.
        if (error)
            frameError_ = true;
        if (c != state.Terminator) {
            traffic_ += ControlCodeName(c);
            continue;
        }
        // EndOfFrame sets Synchronised afterwards, so this branch takes the first terminator and
        // the next one can count a frame. Both positions go back to 1, which drops everything
        // stored so far.
        if (!state.Synchronised) {
            traffic_ += kSynchro;
            state.WritePos = 1;
            state.ReadPos = 1;
            state.RingFull = false;
        } else if (frameError_) {
            // If a bad frame began at 101 and moved the write position to 121, it goes back to
            // 101, terminator included. FramesPending is left alone, so it still matches the
            // terminators in the ring.
            state.WritePos = frameStart_;
            state.RingFull = false;
            ++droppedFrames_;
        } else {
            traffic_ += ControlCodeName(c);
            traffic_ += "\r\n";
            ++state.FramesPending;
        }
        frameStart_ = state.WritePos;
        frameError_ = false;
        EndOfFrame(state, setup, false);
    }
    return i - from;
}

} // namespace korv
