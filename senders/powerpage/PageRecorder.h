// The recording back end of the paging library: each call appends its fourteen arguments to a
// file, so that tests see what the pager sender asked for.
//
// One call is one block: "PowerPage" on a line, then one line per argument, "<n>=<value>" (n from 1
// to 14), then an empty line. Values are escaped: a backslash is "\\", a byte below 32, 127 or
// above is "\xHH". The block is written with one append, so blocks of two processes never mix.
#pragma once

#include "platform/Status.h"

#include <array>
#include <string>

namespace korv::senders {

using PowerPageArgs = std::array<std::string, 14>;

// The block of one call.
std::string PageRecord(const PowerPageArgs& args);

// Appends the block to `file` (created when missing). IOError naming the file when it cannot be
// written whole.
Status RecordPage(const std::string& file, const PowerPageArgs& args);

} // namespace korv::senders
