// libFuzzer target over every decoder of the model table (built with clang only; see
// scripts/fuzz-decoders). Input: model byte, setup byte, read-size byte, then the received bytes.
// Setup byte: bit 0 keeps the receiver digits, bit 1 the line digits, bit 2 compresses Contact
// ID, bits 3-5 choose the prefix. Read size 0 gives the bytes in one read. KORV_FUZZ_MODELS (a
// list such as "9,11,17") keeps the run to those models.
#include "platform/Paths.h"
#include "receiver/ReceiverModels.h"
#include "tests/fuzz/DecoderFuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace korv;

namespace {

bool g_modelWanted[kReceiverModelCount + 1];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::InitDataRoot("/dev/null"); // nothing can be logged: every decode is measured alone
    const char* list = std::getenv("KORV_FUZZ_MODELS");
    for (int m = 0; m <= kReceiverModelCount; ++m)
        g_modelWanted[m] = !list || !*list;
    for (const char* p = list; p && *p;) {
        char* end = nullptr;
        const long m = std::strtol(p, &end, 10);
        if (end == p)
            break;
        if (m >= 0 && m <= kReceiverModelCount)
            g_modelWanted[m] = true;
        p = *end == ',' ? end + 1 : end;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int model = data[0] % (kReceiverModelCount + 1);
    if (!ReceiverDecoder(model) || !g_modelWanted[model])
        return 0;
    static const char kPrefixes[] = {'0', '1', '7', '9', 'A', 'C', 'F', '0'};
    TReceiverPortSetup setup;
    setup.KeepReceiverDigits = data[1] & 1;
    setup.KeepLineDigits = (data[1] >> 1) & 1;
    setup.CompressContactId = (data[1] >> 2) & 1;
    setup.Prefix = static_cast<uint8_t>(kPrefixes[(data[1] >> 3) & 7]);
    const size_t chunk = data[2] == 0 ? size : data[2];
    fuzz::CheckedPort port(model, setup);
    for (size_t at = 3; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        if (!port.Read(std::string_view(reinterpret_cast<const char*>(data + at), n))) {
            std::fprintf(stderr, "model %d: %s\n", model, port.failure().c_str());
            std::abort();
        }
    }
    return 0;
}
