// Feeding raw receiver bytes through a port's ring, as the port's reads do, for decoder tests.
#pragma once

#include "store/base/EventLines.h"

#include "platform/Clock.h"
#include "receiver/DecodeStep.h"
#include "receiver/ReceiverModels.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv::test {

// The receiver's line as one text per event line, each without its CR; text after the last CR
// (not a line) is kept as a last element only when non-empty, so a lost CR shows.
inline std::vector<std::string> SplitLines(const std::string& output) {
    std::vector<std::string> lines;
    for (std::string_view line : SplitEventLines(output))
        lines.emplace_back(line);
    const size_t rest = output.rfind('\r') == std::string::npos ? 0 : output.rfind('\r') + 1;
    if (rest < output.size())
        lines.push_back("<no CR>" + output.substr(rest));
    return lines;
}

// A port set up for `model` with the given setup, synchronised, ring empty.
struct TestPort {
    TReceiverPortSetup setup;
    TReceiverPortState state;

    explicit TestPort(int model, TReceiverPortSetup s = {}) : setup(s) {
        setup.ReceiverModel = static_cast<uint8_t>(model);
        ResetPortState(state);
        SetPortFraming(state, model);
        state.Synchronised = true;
    }

    // One read: stores the bytes and counts the terminators among them.
    void Read(std::string_view bytes) {
        for (char ch : bytes) {
            StoreReceivedCharacter(state, static_cast<uint8_t>(ch));
            if (static_cast<uint8_t>(ch) == state.Terminator)
                ++state.FramesPending;
        }
    }

    // Decodes while frames are pending; one result per frame.
    std::vector<TDecodeIo> DecodePending() {
        std::vector<TDecodeIo> out;
        while (state.FramesPending > 0)
            out.push_back(DecodeFrame(state, setup));
        return out;
    }

    // One read of one frame and its decode: the frame's event lines.
    std::vector<std::string> Lines(std::string_view frame) {
        Read(frame);
        std::vector<std::string> lines;
        for (const auto& io : DecodePending())
            for (auto& l : SplitLines(io.output.Str()))
                lines.push_back(l);
        return lines;
    }
};

// A fresh data root with the process clock fixed at `Now` (the decoders read today's date).
template <platform::LocalDateTime Now> class ClockedDataRoot : public TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        clock_.Set(Now);
    }
    void TearDown() override { TempDataRoot::TearDown(); }
};

// One frame as the receiver sends it and the event lines it must give, each without its CR.
struct FrameCase {
    std::string frame;
    std::vector<std::string> want;
};

// Each frame on a fresh port of `model`; `check`, when given, looks at the port after the decode.
inline void ExpectFrames(int model, const std::vector<FrameCase>& cases, TReceiverPortSetup setup = {},
                         const std::function<void(const TestPort&, const std::string& frame)>& check = {}) {
    for (const auto& c : cases) {
        TestPort port(model, setup);
        EXPECT_EQ(port.Lines(c.frame), c.want) << "model " << model << " frame " << testing::PrintToString(c.frame);
        if (check)
            check(port, c.frame);
    }
}

} // namespace korv::test
