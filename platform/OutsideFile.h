// Files that an operator picks or names outside the data folder (files to import, a picture, a
// document, the import log). They come from anywhere: a folder, a FIFO, a link to a device or a file
// larger than anything the system keeps may stand in their place, so each is opened without
// blocking, looked at before a byte is read, and read in blocks.
#pragma once

#include "platform/SharedFile.h"
#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace korv::platform {

// Whether a link as the last part of a path is followed.
enum class OutsideLinks { Follow, Refuse };

// Opens `path` for reading: a regular file (a link to one is followed, unless `links` refuses it) of
// at most `maxBytes`. A folder, FIFO, device or socket, a file that cannot be opened and a larger
// file are refused with a message that names the path and says why. *size receives the size.
[[nodiscard]] Status OpenOutsideFile(const std::string& path, int64_t maxBytes, FileHandle* out, int64_t* size,
                                     OutsideLinks links = OutsideLinks::Follow);

// Reads up to `len` bytes at the file position: the count read (0 at the end), -1 on an error.
int64_t ReadBlock(int fd, void* buf, size_t len);

// Writes all `len` bytes at the file position; false on an error.
bool WriteBlock(int fd, const void* buf, size_t len);

// Back to the start of the file; false on an error.
bool RewindFile(int fd);

// Creates `path` for writing, or empties it when it is there: refused when it is a symbolic link,
// not a regular file, or a file with other names (a hard link), whose content would be lost.
[[nodiscard]] Status CreateOutsideFile(const std::string& path, FileHandle* out);

} // namespace korv::platform
