// Every decoder of the model table fed its own hand-written frames and a few thousand mutations of
// them, under AddressSanitizer and UndefinedBehaviorSanitizer (this program and its copy of the
// receiver sources are built with both; a sanitizer report ends the run with a failure).
//
//   decoder_fuzz_test [--frames N] [--seed S] [--write-corpus DIR]
//
// --frames: mutated frames per model (default 250). --seed: the mutation sequence (default fixed,
// so a failure repeats). --write-corpus: writes each model's decoding seed frames as inputs of the
// libFuzzer target (model byte, setup byte, read-size byte, frame) into DIR and exits.
// Exit status 0 when every check held, 1 otherwise.
#include "platform/Paths.h"
#include "receiver/ReceiverModels.h"
#include "tests/fuzz/DecoderFuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace korv;
using namespace korv::fuzz;

namespace {

constexpr int kFramesPerPortSetup = 40; // a fresh port and setup after this many frames

std::string SetupText(const TReceiverPortSetup& s) {
    return "prefix " + std::string(1, static_cast<char>(s.Prefix)) + " keep-receiver " +
           std::to_string(s.KeepReceiverDigits) + " keep-line " + std::to_string(s.KeepLineDigits) + " compress " +
           std::to_string(s.CompressContactId);
}

void Report(int model, const TReceiverPortSetup& setup, const std::string& failure,
            const std::vector<std::string>& reads) {
    std::fprintf(stderr, "FAIL model %d (%s): %s\n", model, SetupText(setup).c_str(), failure.c_str());
    for (const auto& r : reads)
        std::fprintf(stderr, "  read \"%s\"\n", Escaped(r).c_str());
}

} // namespace

int main(int argc, char** argv) {
    int framesPerModel = 250;
    uint32_t seed = 18;
    std::string corpusDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc)
            framesPerModel = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--write-corpus" && i + 1 < argc)
            corpusDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: decoder_fuzz_test [--frames N] [--seed S] [--write-corpus DIR]\n");
            return 2;
        }
    }
    // No KORV folder can exist under this root: the raw frame log and the error log are skipped,
    // so the run writes no file and the timing is the decoders'.
    platform::InitDataRoot("/dev/null");

    const std::vector<std::string> seeds = LoadSeedFrames(KORV_DECODER_TABLES_DIR);
    const std::vector<int> models = ModelsWithDecoders();
    if (seeds.empty() || models.empty()) {
        std::fprintf(stderr, "FAIL no seed frames in %s or no decoder in the model table\n", KORV_DECODER_TABLES_DIR);
        return 1;
    }

    FrameMutator mutator(seed);
    int failures = 0;
    int totalFrames = 0;
    for (int model : models) {
        const uint8_t term = ReceiverModelInfo(model)->Terminator;
        // The model's own frames: the seeds that decode to at least one event line unmutated.
        std::vector<std::string> own;
        for (const auto& s : seeds) {
            const std::string frame = FrameForModel(s, model);
            CheckedPort port(model, TReceiverPortSetup{});
            if (!port.Read(frame)) {
                Report(model, TReceiverPortSetup{}, port.failure(), {frame});
                ++failures;
            } else if (port.lines() > 0) {
                own.push_back(frame);
            }
        }
        if (!corpusDir.empty()) {
            std::filesystem::create_directories(corpusDir);
            for (size_t k = 0; k < own.size(); ++k) {
                std::ofstream out(corpusDir + "/model" + std::to_string(model) + "-" + std::to_string(k),
                                  std::ios::binary);
                out << static_cast<char>(model) << '\0' << '\0' << own[k];
            }
            continue;
        }
        if (own.empty()) {
            std::fprintf(stderr, "FAIL model %d: no frame of the decoder tables gives it an event line\n", model);
            ++failures;
        }

        TReceiverPortSetup setup = mutator.RandomSetup(model);
        auto port = std::make_unique<CheckedPort>(model, setup);
        int decodes = 0, lines = 0;
        for (int k = 0; k < framesPerModel; ++k) {
            if (k % kFramesPerPortSetup == 0 && k > 0) {
                decodes += port->decodes();
                lines += port->lines();
                setup = mutator.RandomSetup(model);
                port = std::make_unique<CheckedPort>(model, setup);
            }
            const std::string& base = !own.empty() && mutator.Below(4) != 0
                                          ? own[mutator.Below(own.size())]
                                          : FrameForModel(seeds[mutator.Below(seeds.size())], model);
            const std::vector<std::string> reads = mutator.SplitIntoReads(mutator.Mutate(base, term, seeds));
            ++totalFrames;
            bool ok = true;
            for (const auto& r : reads) {
                if (!port->Read(r)) {
                    Report(model, setup, port->failure(), reads);
                    ++failures;
                    ok = false;
                    break;
                }
            }
            if (!ok)
                break; // the port's state is suspect; go on with the next model
        }
        decodes += port->decodes();
        lines += port->lines();
        std::printf("model %2d %-28s own frames %3zu  mutated frames %4d  decodes %5d  event lines %5d\n", model,
                    ReceiverModelInfo(model)->Name, own.size(), framesPerModel, decodes, lines);
    }
    if (!corpusDir.empty())
        return failures == 0 ? 0 : 1;
    std::printf("%zu models, %zu seed frames, %d mutated frames, %d failures\n", models.size(), seeds.size(),
                totalFrames, failures);
    return failures == 0 ? 0 : 1;
}
