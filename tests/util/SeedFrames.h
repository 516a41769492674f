// The frames of the decoder test tables, for the fuzz test and the decoding benchmark.
//
// The seed frames are the string literals of the decoder tests (tests/receiver/*.cpp), so a
// model's frames come in with its tests; the models are those of the model table that have a
// decoder, so a decoder added to the table is taken without an edit here.
#pragma once

#include "receiver/DecodeStep.h"
#include "receiver/ReceiverModels.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korv::fuzz {

namespace seed_detail {

inline bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int HexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}
inline bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Decodes the literal whose opening quote is at src[i]; returns the position after it.
inline size_t ReadLiteral(std::string_view src, size_t i, std::string& out) {
    if (i > 0 && src[i - 1] == 'R') { // raw string R"delim( ... )delim"
        size_t open = src.find('(', i);
        if (open == std::string_view::npos)
            return src.size();
        const std::string close = ")" + std::string(src.substr(i + 1, open - i - 1)) + "\"";
        size_t end = src.find(close, open);
        if (end == std::string_view::npos)
            return src.size();
        out.append(src.substr(open + 1, end - open - 1));
        return end + close.size();
    }
    ++i;
    while (i < src.size() && src[i] != '"') {
        char c = src[i++];
        if (c != '\\' || i >= src.size()) {
            out.push_back(c);
            continue;
        }
        char e = src[i++];
        switch (e) {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'a':
            out.push_back('\a');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'v':
            out.push_back('\v');
            break;
        case 'x': {
            int v = 0;
            while (i < src.size() && IsHex(src[i]))
                v = (v * 16 + HexValue(src[i++])) & 0xFF;
            out.push_back(static_cast<char>(v));
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                for (int n = 0; n < 2 && i < src.size() && src[i] >= '0' && src[i] <= '7'; ++n)
                    v = v * 8 + (src[i++] - '0');
                out.push_back(static_cast<char>(v & 0xFF));
            } else {
                out.push_back(e); // \\ \" \' \?
            }
        }
    }
    return i + 1;
}

} // namespace seed_detail

// The string literals of a C++ source, escapes decoded, adjacent literals joined; preprocessor
// lines, comments and character literals are skipped.
inline std::vector<std::string> StringLiterals(std::string_view src) {
    std::vector<std::string> out;
    std::string current;
    bool open = false; // literals seen since the last other token are joined
    auto flush = [&] {
        if (open)
            out.push_back(current);
        current.clear();
        open = false;
    };
    bool lineStart = true;
    size_t i = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (lineStart && c == '#') { // preprocessor line
            flush();
            i = src.find('\n', i);
            if (i == std::string_view::npos)
                break;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            i = src.find('\n', i);
            if (i == std::string_view::npos)
                break;
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            size_t end = src.find("*/", i + 2);
            i = end == std::string_view::npos ? src.size() : end + 2;
            continue;
        }
        if (c == '\'' &&
            !(i > 0 && seed_detail::IsIdentChar(src[i - 1]) && std::isdigit(static_cast<unsigned char>(src[i - 1])))) {
            flush();
            ++i;
            while (i < src.size() && src[i] != '\'')
                i += src[i] == '\\' ? 2 : 1;
            ++i;
            continue;
        }
        if (c == '"') {
            i = seed_detail::ReadLiteral(src, i, current);
            open = true;
            while (i < src.size() && seed_detail::IsIdentChar(src[i]))
                ++i; // suffix such as s or sv
            continue;
        }
        if (seed_detail::IsIdentChar(c) && i + 1 < src.size() && src[i + 1] == '"' &&
            (c == 'R' || c == 'L' || c == 'u' || c == 'U' || c == '8')) {
            ++i; // encoding or raw prefix: the quote follows
            continue;
        }
        flush();
        ++i;
    }
    flush();
    return out;
}

// The literals of every .cpp file in `dir` (the decoder tests), then of every .h file in the test
// data folder beside it (../data: the frames several tests share), that are at least two bytes
// long, without repeats, in file-name order.
inline std::vector<std::string> LoadSeedFrames(const std::string& dir) {
    std::vector<std::filesystem::path> files, shared;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".cpp")
            files.push_back(e.path());
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir) / ".." / "data", ec))
        if (e.path().extension() == ".h")
            shared.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::sort(shared.begin(), shared.end());
    files.insert(files.end(), shared.begin(), shared.end());
    std::vector<std::string> seeds;
    std::set<std::string> seen;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto& s : StringLiterals(text))
            if (s.size() >= 2 && seen.insert(s).second)
                seeds.push_back(std::move(s));
    }
    return seeds;
}

// Models 1..21 whose decoder is built, from the model table.
inline std::vector<int> ModelsWithDecoders() {
    std::vector<int> models;
    for (int m = 1; m <= kReceiverModelCount; ++m)
        if (ReceiverDecoder(m))
            models.push_back(m);
    return models;
}

// A seed made a frame of `model`: a trailing CR, DC4 or EOT of another model becomes this model's
// terminator, and a frame without it gets it appended.
inline std::string FrameForModel(const std::string& seed, int model) {
    const uint8_t term = ReceiverModelInfo(model)->Terminator;
    std::string f = seed;
    if (!f.empty()) {
        const auto last = static_cast<uint8_t>(f.back());
        if (last != term && (last == kCharCr || last == kCharDc4 || last == kCharEot))
            f.back() = static_cast<char>(term);
    }
    if (f.empty() || static_cast<uint8_t>(f.back()) != term)
        f.push_back(static_cast<char>(term));
    return f;
}

// The frame decodes to at least one event line on a fresh port of `model` with the default setup.
inline bool DecodesToLines(const std::string& frame, int model) {
    TReceiverPortSetup setup;
    setup.ReceiverModel = static_cast<uint8_t>(model);
    TReceiverPortState state;
    ResetPortState(state);
    SetPortFraming(state, model);
    state.Synchronised = true;
    bool lines = false;
    for (char ch : frame) {
        StoreReceivedCharacter(state, static_cast<uint8_t>(ch));
        if (static_cast<uint8_t>(ch) == state.Terminator)
            ++state.FramesPending;
    }
    while (state.FramesPending > 0)
        if (DecodeFrame(state, setup).output.Contains('\r'))
            lines = true;
    return lines;
}

} // namespace korv::fuzz
