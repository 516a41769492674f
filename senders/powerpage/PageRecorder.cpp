/*
 * Formats a page call as one text block and appends it to a file. RecordPage builds the whole
 * block in memory first, so that a single write carries it.
 */
#include "senders/powerpage/PageRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korv::senders {

std::string PageRecord(const PowerPageArgs& args) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "PowerPage\n";
    for (size_t i = 0; i < args.size(); ++i) {
        out += std::to_string(i + 1) + "=";
        for (char c : args[i]) {
            // Unsigned, so that bytes from 128 up do not turn negative in the comparison and the
            // shifts below.
            const auto b = static_cast<unsigned char>(c);
            if (c == '\\') {
                out += "\\\\";
            } else if (b < 32 || b >= 127) {
                out += "\\x";
                // High half first: a line feed (10) gives "\x0A", which keeps each value on one
                // line.
                out += kHex[b >> 4];
                out += kHex[b & 0xf];
            } else {
                out += c;
            }
        }
        out += "\n";
    }
    out += "\n";
    return out;
}

Status RecordPage(const std::string& file, const PowerPageArgs& args) {
    const std::string block = PageRecord(args);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return Status::IOError("cannot record the page in " + file + ": " + std::strerror(errno));
    const ssize_t n = ::write(fd, block.data(), block.size());
    // Saved before close, which may change errno.
    const int err = errno;
    ::close(fd);
    if (n != static_cast<ssize_t>(block.size()))
        return Status::IOError("cannot record the page in " + file + ": " +
                               (n < 0 ? std::strerror(err) : std::string("short write")));
    return Status::OK();
}

} // namespace korv::senders
