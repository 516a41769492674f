/*
 * Reads small text files and hands their meaningful lines, one by one, to a callback that parses
 * them. ReadStationMapFile fetches the text and tells a missing file from an unreadable one;
 * ForEachMapLine then walks it, and the callback can word its errors with MapLineError.
 */
#include "platform/MapFile.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korv::platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int ReadWholeFile(const std::string& path, std::string* text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    text->clear();
    char buf[4096];
    ssize_t n;
    // A read broken off by a signal (EINTR) is tried again; 0 ends the loop as the end of the
    // file.
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text->append(buf, static_cast<size_t>(n));
    // Taken before close can change errno. After a failed read *text may hold the part read so
    // far.
    const int err = n < 0 ? errno : 0;
    ::close(fd);
    return err;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

Status ForEachMapLine(std::string_view text, const std::function<Status(int, std::string_view)>& entry) {
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const size_t nl = text.find('\n');
        const std::string_view line = TrimBlanks(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (Status s = entry(lineNo, line); !s.ok())
            return s;
    }
    return Status::OK();
}

std::string MapLineError(const std::string& fileName, int lineNo, const std::string& what) {
    return fileName + " line " + std::to_string(lineNo) + ": " + what;
}

Status ReadStationMapFile(std::string_view name, std::string* text, bool* found) {
    const std::string path = StationPath(name);
    *found = false;
    if (const int err = ReadWholeFile(path, text); err != 0) {
        // Drops what a read that failed midway had already appended.
        text->clear();
        if (err == ENOENT)
            return Status::OK();
        return Status::IOError(path + ": " + std::strerror(err));
    }
    *found = true;
    return Status::OK();
}

} // namespace korv::platform
