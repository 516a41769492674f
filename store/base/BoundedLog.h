// A text log that programs of several stations append lines to and that never grows past a size:
// when a line would take it past its size, the oldest half of its lines is dropped first.
//
// Every writer holds the log for update (others denied writing) while it appends or drops, as the
// update opens do, so that no line is cut into or lost. The smaller log is written beside the old one
// and renamed over it (platform/DurableFile.h): a kill or a power cut at any moment leaves the old
// log or the new one whole. A writer that waited on the old log while it was replaced appends to the
// new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

// Appends `line` (with its line end) to the log at `path` (a full path), made when missing. When the
// log would pass `mostBytes`, only its newest lines within half of `mostBytes` are kept before it.
// A busy log is waited for as OpenShared does. Returns 0 or the result number of the file layer.
int AppendBoundedLog(const std::string& path, std::string_view line, int64_t mostBytes);

} // namespace korv
