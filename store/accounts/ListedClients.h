// The accounts of a sorted list read ahead for a walk over them (a report over the accounts).
#pragma once

#include <cstdint>
#include <string_view>

namespace korv {

// Within a file batch: reads ahead, together, the `count` keys of `listFile` (CLIENT.MDP or a group's
// list) after `position`, then what LoadClient reads of those accounts (ReadClientsAhead). The walk's
// reads of the list and of the accounts that follow take what was read here; a key another station
// wrote since is read as the walk's own read would have found it a moment earlier.
void ReadListedClientsAhead(std::string_view listFile, int32_t position, int count);

} // namespace korv
