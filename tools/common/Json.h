// A small streaming JSON writer for the listing verbs. Texts given to String() are station bytes
// and are converted to UTF-8 here, at the output boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv::tool {

class JsonWriter {
public:
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& Key(std::string_view k);
    JsonWriter& String(std::string_view stationBytes);
    JsonWriter& Utf8(std::string_view utf8);
    JsonWriter& Int(int64_t v);
    JsonWriter& Bool(bool v);
    JsonWriter& Null();

    // key + value shorthands
    JsonWriter& Field(std::string_view k, std::string_view stationBytes) { return Key(k).String(stationBytes); }
    JsonWriter& Field(std::string_view k, int64_t v) { return Key(k).Int(v); }
    JsonWriter& FieldBool(std::string_view k, bool v) { return Key(k).Bool(v); }

    const std::string& str() const { return out_; }
    // Writes the document and a newline to standard output.
    void Print() const;

    // Station bytes as UTF-8, in the station's code page (StationToUtf8).
    static std::string ToUtf8(std::string_view stationBytes);

private:
    void Separator();
    void Quoted(std::string_view utf8);
    std::string out_;
    std::vector<bool> first_; // per open container: no element yet
    bool afterKey_ = false;
};

} // namespace korv::tool
