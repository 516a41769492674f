// codepage: the station code page's conversion and cut, as a user sees them.
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "store/base/CodePage.h"
#include "store/base/Codec.h"

#include <cstdio>
#include <vector>

namespace korv::tool {

namespace {

// Shows what a text becomes in a chosen code page: its bytes in hexadecimal and the text they give
// when read back. The code page has to be selected before the encoding, which asks for the current
// one. "exact" reports on the encoding alone, so a later cut does not change it.
std::string Hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    // The unsigned type matters: byte E9 read as a signed char would widen to FFFFFFE9 and be cut
    // to "FFF" in the buffer.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

} // namespace

KORVSTORE_VERB(CodePageVerb, "codepage",
               "codepage CODEPAGE TEXT [--cut N]   TEXT in a station code page: its bytes, cut to N, and back") {
    bool bad = false;
    auto cut = TakeOption(args, "--cut", &bad);
    if (bad || args.size() != 2)
        return UsageError("usage: codepage CODEPAGE TEXT [--cut N]");
    auto codePage = ParseInt(args[0]);
    if (!codePage || *codePage > 65535)
        return UsageError("CODEPAGE must be a number such as 1252");
    std::optional<long long> capacity;
    if (cut) {
        capacity = ParseInt(*cut);
        if (!capacity || *capacity > 255)
            return UsageError("--cut takes a capacity of 0 to 255 bytes");
    }
    if (!InitCodePage(static_cast<int>(*codePage)))
        return Refuse("code page not supported: " + args[0]);

    std::string bytes;
    const bool exact = EncodeUtf8(args[1], StationCodePage(), &bytes);
    if (capacity) {
        // Through a short string, as a record field is written.
        std::vector<uint8_t> image(static_cast<size_t>(*capacity) + 1);
        // The image has one byte more than the capacity, for the length in front. With --cut 3,
        // "ABCDE" comes back as "ABC".
        codec::PutShortString(image.data(), static_cast<int>(*capacity), bytes);
        bytes = codec::GetShortString(image.data(), static_cast<int>(*capacity));
    }
    JsonWriter w;
    w.BeginObject()
        .Field("code_page", static_cast<int64_t>(StationCodePage()))
        .FieldBool("exact", exact)
        .Key("bytes")
        .Utf8(Hex(bytes))
        .Field("length", static_cast<int64_t>(bytes.size()))
        .Field("text", bytes)
        .EndObject()
        .Print();
    return 0;
}

} // namespace korv::tool
