/*
 * Builds a JSON document in one string as calls arrive, placing commas from a stack that holds one
 * flag per open container. Keys, values and Begin calls go through Separator, which reads that
 * stack and the mark Key leaves behind. Callers therefore have to nest Begin and End calls
 * properly and follow each key with one value. Nothing reaches standard output until Print.
 */
#include "tools/common/Json.h"

#include "store/base/CodePage.h"

#include <cstdio>

namespace korv::tool {

std::string JsonWriter::ToUtf8(std::string_view b) {
    return StationToUtf8(b);
}

void JsonWriter::Separator() {
    // The key's own call has already dealt with the comma, so its value only clears the mark:
    // Key("a").Int(1).Key("b") gives "a":1,"b":.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_ += ',';
        first_.back() = false;
    }
}

void JsonWriter::Quoted(std::string_view s) {
    out_ += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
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
void JsonWriter::Print() const {
    std::printf("%s\n", out_.c_str());
}

} // namespace korv::tool
