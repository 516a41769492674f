// Taking a port's received bytes into its ring: frame ends, synchronisation, line errors, and the
// traffic text shown for the port.
//
// The first terminator after the port opens only synchronises: what came before it is dropped and
// its frame is not counted. Every later terminator counts a frame for decoding, except that a frame
// in which the line marked an error is taken back out of the ring whole, uncounted: the receiver,
// seeing no acknowledgement, sends it again, and the frames after it stay aligned with their
// terminators.
//
// The ring never takes more than it has room for (one position stays free, so a full ring is not
// read as an empty one) and at most 255 frames are counted; bytes past that stay in the caller's
// input until decoding makes room. A ring filled by one frame that never ends is emptied, since no
// decoder could take it; that does not synchronise a port that has seen no terminator yet.
//
// Traffic text: the characters since the last frame end, control codes by name (ControlCodeName).
// After each terminator it goes on top of the memo text (newest first; the memo keeps at most
// kMemoHistory characters below the new frame) unless the frame is a heartbeat (holds "@") and the
// setup hides heartbeats.
#pragma once

#include "platform/SerialLine.h"
#include "receiver/ReceiverPort.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace korv {

inline constexpr size_t kMemoHistory = 3500;
inline constexpr int kMaxFramesPending = 255;

// "<NUL>".."<US>" for codes 0-31, nothing for 255, the character itself otherwise.
std::string_view ControlCodeName(uint8_t c);

// Characters in the ring not yet extracted.
int RingUsed(const TReceiverPortState& state);
// Characters the ring can still take.
int RingFree(const TReceiverPortState& state);

class PortFramer {
public:
    // Back to the start: empty traffic and memo. Call with ResetPortState (the ring restarts at 1).
    void Reset();

    // Takes bytes of `in` from `from` on into the ring as far as there is room; returns how many
    // were taken.
    size_t Take(TReceiverPortState& state, const TReceiverPortSetup& setup, const platform::SerialInput& in,
                size_t from);

    const std::string& memo() const { return memo_; }
    const std::string& traffic() const { return traffic_; }
    // Replaces the memo (the port's open and failure texts).
    void SetMemo(std::string text) {
        memo_ = std::move(text);
        memoChanged_ = true;
    }
    // Puts a line of the program's own on top of the memo.
    void NoteOnTop(std::string_view line);
    // True once when the memo changed since the last call.
    bool TakeMemoChanged() {
        const bool changed = memoChanged_;
        memoChanged_ = false;
        return changed;
    }
    // Frames taken back out for a line error since the reset.
    int droppedFrames() const { return droppedFrames_; }

private:
    // `dropped`: the ring was emptied of a frame that never ended (shown, and no terminator).
    void EndOfFrame(TReceiverPortState& state, const TReceiverPortSetup& setup, bool dropped);

    int16_t frameStart_ = 1; // ring position where the frame being received begins
    bool frameError_ = false;
    int droppedFrames_ = 0;
    std::string traffic_;
    std::string memo_;
    bool memoChanged_ = false;
};

} // namespace korv
