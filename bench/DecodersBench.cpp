// Decoding speed of every receiver model on the hand-written frames of its decoder tests. A plain
// program that prints its figures:
//   bench_DecodersBench [SECONDS-PER-MODEL]      (default: 0.2)
// A model's frames are the literals of tests/receiver/*.cpp that decode to at least one event line
// with that model (KORV_DECODER_TABLES_DIR names another folder). Each is stored in the port's ring
// and every frame it completes is decoded as the port worker's decode step does; the raw frame log
// is off (the data root has no KORV folder), so the figures are the decoders' own.
#include "platform/Paths.h"
#include "receiver/DecodeStep.h"
#include "receiver/ReceiverModels.h"
#include "tests/util/SeedFrames.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace korv;

namespace {

using Clock = std::chrono::steady_clock;

std::string TablesDir() {
    if (const char* d = std::getenv("KORV_DECODER_TABLES_DIR"); d && *d)
        return d;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "receiver").string();
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.2;
    platform::InitDataRoot("/dev/null");
    const std::vector<std::string> seeds = fuzz::LoadSeedFrames(TablesDir());
    if (seeds.empty()) {
        std::fprintf(stderr, "no decoder test frames in %s\n", TablesDir().c_str());
        return 1;
    }
    std::printf("%-5s %-28s %7s %14s %12s\n", "model", "name", "frames", "frames/s", "ns/frame");
    for (int model : fuzz::ModelsWithDecoders()) {
        std::vector<std::string> frames;
        for (const auto& s : seeds) {
            std::string f = fuzz::FrameForModel(s, model);
            if (fuzz::DecodesToLines(f, model))
                frames.push_back(std::move(f));
        }
        const TReceiverModel* info = ReceiverModelInfo(model);
        if (frames.empty()) {
            std::printf("%-5d %-28s %7d %14s %12s\n", model, info->Name, 0, "-", "-");
            continue;
        }
        TReceiverPortSetup setup;
        setup.ReceiverModel = static_cast<uint8_t>(model);
        TReceiverPortState state;
        ResetPortState(state);
        SetPortFraming(state, model);
        state.Synchronised = true;
        long decoded = 0;
        size_t sink = 0;
        const auto t0 = Clock::now();
        const auto until = t0 + std::chrono::duration<double>(seconds);
        do {
            for (const auto& f : frames) {
                for (char ch : f) {
                    StoreReceivedCharacter(state, static_cast<uint8_t>(ch));
                    if (static_cast<uint8_t>(ch) == state.Terminator)
                        ++state.FramesPending;
                }
                while (state.FramesPending > 0) {
                    sink += DecodeFrame(state, setup).output.Length();
                    ++decoded;
                }
            }
        } while (Clock::now() < until);
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%-5d %-28s %7zu %14.0f %12.0f\n", model, info->Name, frames.size(), decoded / took,
                    took * 1e9 / static_cast<double>(decoded));
        if (sink == 0)
            std::printf("(no output)\n");
    }
    return 0;
}
