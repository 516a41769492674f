// Many keys into or out of a sorted list at once (SortedLists.h), for the import of accounts.
#pragma once

#include "platform/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace korv {

// SortedListInsert of many keys under one open: the list is read and written once, from the first
// key that moves on (an import adds its accounts so, without one read of the list per key).
[[nodiscard]] Status SortedListInsertMany(std::string_view listFile, std::vector<std::string> keys);
// Removes every one of `keys` the list holds under one open: the keys after the first one removed
// move up and the file is cut at its new end. A missing list holds none.
[[nodiscard]] Status SortedListDeleteMany(std::string_view listFile, std::vector<std::string> keys);

} // namespace korv
