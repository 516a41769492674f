// The city list of the account dossier's client tab (and of the configuration page): one item per
// record of \KORV\CITY.MDC, sorted by name, each carrying its record number.
#pragma once

#include "store/accounts/Cities.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korv {

struct TCityItem {
    std::string name; // station bytes
    int32_t number = -1;
};

// Reads every city in file order (a name holding NUL bytes loses them, in the file as well), then sorts
// the items by name and, for equal names, by number. False, with `items` unchanged, when CITY.MDC
// cannot be opened for update (another station keeps it past the wait, or it does not exist).
bool LoadCityList(std::vector<TCityItem>* items);

// The position of the item whose number is `number`; -1 when the number is negative or not listed.
int FindCityItem(const std::vector<TCityItem>& items, int32_t number);

} // namespace korv
