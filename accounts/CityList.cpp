#include "accounts/CityList.h"

#include "store/base/FileAccess.h"

#include <algorithm>
#include <array>

namespace korv {

bool LoadCityList(std::vector<TCityItem>* items) {
    TRecordFile f;
    if (OpenRecordFileWrite(f, kCityFile, kCityRecordSize) != 0) {
        CloseRecordFile(f);
        return false;
    }
    std::vector<TCityItem> list;
    const int64_t count = f.RecordCount();
    std::array<uint8_t, kCityRecordSize> image;
    for (int64_t n = 0; n < count; ++n) {
        if (!f.ReadAt(n, image.data()))
            break;
        TCityRecord city = codec::DecodeCityRecord(image.data());
        std::string name = city.CityName.str();
        if (name.find('\0') != std::string::npos) {
            // A name with NUL bytes cannot be shown; the clean one is stored back for every station.
            name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
            city.CityName = name;
            codec::EncodeCityRecord(city, image.data());
            (void)f.WriteAt(n, image.data()); // the list shows the clean name even when it stays dirty on disk
        }
        list.push_back({name, static_cast<int32_t>(n)});
    }
    CloseRecordFile(f);
    std::stable_sort(list.begin(), list.end(), [](const TCityItem& a, const TCityItem& b) {
        return a.name != b.name ? a.name < b.name : a.number < b.number;
    });
    *items = std::move(list);
    return true;
}

int FindCityItem(const std::vector<TCityItem>& items, int32_t number) {
    if (number < 0)
        return -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].number == number)
            return static_cast<int>(i);
    return -1;
}

} // namespace korv
