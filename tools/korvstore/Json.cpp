/*
 * Builds a JSON document in one string and turns station bytes into UTF-8 on the way in. String
 * converts its text before quoting, while Utf8 and Key quote theirs as given. Commas come from a
 * stack with one flag per open container, plus a mark that Key sets for the value after it, so
 * each End call must match an earlier Begin. Print writes the finished text with a newline.
 */
#include "tools/korvstore/Json.h"

#include <cstdio>

namespace korv::tool {

namespace {

// Shared by all writers; while it is empty, ToUtf8 uses the built-in Windows-1252 mapping.
std::function<std::string(std::string_view)> g_conv;

// Windows-1252 bytes 0x80..0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Handles code points up to 0xFFFF, which covers the table above and plain bytes. 0x20AC takes the
// last branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

void JsonWriter::SetConverter(std::function<std::string(std::string_view)> fn) { g_conv = std::move(fn); }

std::string JsonWriter::ToUtf8(std::string_view b) {
    if (g_conv) return g_conv(b);
    std::string out;
    for (unsigned char c : b) {
        // Byte 0x80 reads entry 0, 0x20AC. Bytes from 0xA0 up equal their code points, so 0xE9
        // goes straight to AppendUtf8 and becomes C3 A9. Table entries of 0xFFFD show as the
        // replacement character.
        if (c >= 0x80 && c < 0xA0) AppendUtf8(&out, kCp1252High[c - 0x80]);
        else AppendUtf8(&out, c);
    }
    return out;
}

void JsonWriter::Separator() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        // For [1,2], BeginArray pushes true; 1 finds it, writes no comma and sets it to false; 2
        // finds false and writes the comma first. At the top level the stack is empty and no comma
        // is written.
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

void JsonWriter::Quoted(std::string_view s) {
    out_ += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out_ += buf;
            } else {
                out_ += static_cast<char>(c);
            }
        }
    }
    out_ += '"';
}

JsonWriter& JsonWriter::BeginArray() {
    Separator();
    out_ += '[';
    first_.push_back(true);
    return *this;
}
JsonWriter& JsonWriter::EndArray() {
    out_ += ']';
    first_.pop_back();
    return *this;
}
JsonWriter& JsonWriter::BeginObject() {
    Separator();
    out_ += '{';
    first_.push_back(true);
    return *this;
}
JsonWriter& JsonWriter::EndObject() {
    out_ += '}';
    first_.pop_back();
    return *this;
}
JsonWriter& JsonWriter::Key(std::string_view k) {
    Separator();
    Quoted(k);
    out_ += ':';
    // Makes the next Separator call skip the comma, also when the value is a container: BeginArray
    // then writes its bracket right after the colon.
    afterKey_ = true;
    return *this;
}
JsonWriter& JsonWriter::String(std::string_view b) {
    Separator();
    Quoted(ToUtf8(b));
    return *this;
}
JsonWriter& JsonWriter::Utf8(std::string_view s) {
    Separator();
    Quoted(s);
    return *this;
}
JsonWriter& JsonWriter::Int(int64_t v) {
    Separator();
    out_ += std::to_string(v);
    return *this;
}
JsonWriter& JsonWriter::Bool(bool v) {
    Separator();
    out_ += v ? "true" : "false";
    return *this;
}
JsonWriter& JsonWriter::Null() {
    Separator();
    out_ += "null";
    return *this;
}
void JsonWriter::Print() const { std::printf("%s\n", out_.c_str()); }

} // namespace korv::tool
