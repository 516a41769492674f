// list, freelist: sorted account lists and free-record lists of the data folder
#include "tools/common/Json.h"
#include "tools/korvstore/Verb.h"

#include "platform/Paths.h"
#include "store/base/FreeLists.h"
#include "store/base/SortedLists.h"

#include <cstdio>

namespace korv::tool {

namespace {

// A file name typed by the user stays inside the data folder: no "..", no empty or odd component.
bool IsSafeDataName(std::string_view name) {
    bool any = false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (!part.empty()) {
            if (!platform::IsSafeFileComponent(part))
                return false;
            any = true;
        }
        start = end + 1;
    }
    return any;
}

int ListDump(const std::string& file, bool json) {
    std::vector<std::string> keys;
    if (!ReadSortedList(file, &keys))
        return Refuse("cannot open " + platform::DataPath(file));
    if (json) {
        JsonWriter w;
        w.BeginArray();
        for (const auto& k : keys)
            w.String(k);
        w.EndArray().Print();
        return 0;
    }
    for (const auto& k : keys)
        std::printf("%s\n", JsonWriter::ToUtf8(k).c_str());
    return 0;
}

int ListFind(const std::string& file, const std::string& key, bool json) {
    // The count stays -1 only when the list cannot be opened.
    int32_t position = kListNoPosition, count = -1;
    bool found = SortedListFind(file, key, &position, &count);
    if (count < 0)
        return Refuse("cannot open " + platform::DataPath(file));
    if (json) {
        JsonWriter w;
        w.BeginObject().FieldBool("found", found).Field("position", position).Field("count", count).EndObject().Print();
        return 0;
    }
    std::printf("%s %d of %d\n", found ? "found at" : "not found, after", position, count);
    return 0;
}

} // namespace

KORVSTORE_VERB(
    ListVerb, "list",
    "list insert|delete FILE KEY... | list find FILE KEY [--json] | list dump FILE [--json]   sorted lists") {
    bool json = TakeFlag(args, "--json");
    if (args.size() < 2)
        return UsageError("usage: list insert|delete|find|dump FILE [KEY...]");
    std::string op = args[0], file = args[1];
    std::vector<std::string> keys(args.begin() + 2, args.end());
    if (!IsSafeDataName(file))
        return Refuse("not a data-folder file name: " + file);
    if (op == "dump") {
        if (!keys.empty())
            return UsageError("usage: list dump FILE [--json]");
        return ListDump(file, json);
    }
    if (op == "find") {
        if (keys.size() != 1)
            return UsageError("usage: list find FILE KEY [--json]");
        return ListFind(file, keys[0], json);
    }
    if (op != "insert" && op != "delete")
        return UsageError("unknown list operation: " + op);
    if (keys.empty())
        return UsageError("usage: list " + op + " FILE KEY...");
    for (const auto& key : keys) {
        if (key.size() > static_cast<size_t>(kListKeyCapacity))
            return Refuse("key longer than " + std::to_string(kListKeyCapacity) + " bytes: " + key);
    }
    for (const auto& key : keys) {
        Status s = op == "insert" ? SortedListInsert(file, key) : SortedListDelete(file, key);
        if (!s.ok())
            return Refuse(s.ToString());
    }
    return 0;
}

KORVSTORE_VERB(FreeListVerb, "freelist",
               "freelist take FILE | freelist release FILE N... | freelist dump FILE [--json]   free-record lists") {
    bool json = TakeFlag(args, "--json");
    if (args.size() < 2)
        return UsageError("usage: freelist take|release|dump FILE [N...]");
    std::string op = args[0], file = args[1];
    if (!IsSafeDataName(file))
        return Refuse("not a data-folder file name: " + file);
    if (op == "take") {
        if (args.size() != 2)
            return UsageError("usage: freelist take FILE");
        std::printf("%d\n", FreeListTake(file));
        return 0;
    }
    if (op == "release") {
        if (args.size() < 3)
            return UsageError("usage: freelist release FILE N...");
        std::vector<int32_t> numbers;
        for (size_t i = 2; i < args.size(); ++i) {
            auto n = ParseInt(args[i]);
            if (!n || *n > INT32_MAX)
                return UsageError("not a record number: " + args[i]);
            numbers.push_back(static_cast<int32_t>(*n));
        }
        for (int32_t n : numbers) {
            Status s = FreeListRelease(file, n);
            if (!s.ok())
                return Refuse(s.ToString());
        }
        return 0;
    }
    if (op == "dump") {
        if (args.size() != 2)
            return UsageError("usage: freelist dump FILE [--json]");
        std::vector<int32_t> slots;
        if (!ReadFreeList(file, &slots))
            return Refuse("cannot open " + platform::DataPath(file));
        if (json) {
            JsonWriter w;
            w.BeginArray();
            for (int32_t v : slots)
                w.Int(v);
            w.EndArray().Print();
        } else {
            for (int32_t v : slots)
                std::printf("%d\n", v);
        }
        return 0;
    }
    return UsageError("unknown freelist operation: " + op);
}

} // namespace korv::tool
