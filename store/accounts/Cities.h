// Cities: the station's list of cities with the emergency numbers the alarm procedures call. An
// account refers to its city by record number (CityNumber; -1 = none).
//
// TCityRecord (230 bytes), the records of \KORV\CITY.MDC (str[n] = length byte + n bytes):
//   off  size   type      field
//   0    41     str[40]   CityName
//   41   3x21   str[20]   PolicePhone1..3     (41, 62, 83)
//   104  3x21   str[20]   FirePhone1..3       (104, 125, 146)
//   167  3x21   str[20]   AmbulancePhone1..3  (167, 188, 209)
//
// TOldCityRecord (104 bytes), the records of the older file \KORV\CITY.DAT:
//   0 CityName str[40]; 41 PolicePhone str[20]; 62 FirePhone str[20]; 83 AmbulancePhone str[20].
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"

#include <cstdint>

namespace korv {

inline constexpr int kCityRecordSize = 230;
inline constexpr int kOldCityRecordSize = 104;
// Cities are numbered by 16-bit numbers in the client records: a city file of more records is damaged.
inline constexpr int64_t kMaxCityRecords = int64_t{1} << 15;
inline constexpr char kCityFile[] = "\\KORV\\CITY.MDC";
inline constexpr char kOldCityFile[] = "\\KORV\\CITY.DAT";

struct TCityRecord {
    ShortString<40> CityName;
    ShortString<20> PolicePhone1, PolicePhone2, PolicePhone3;
    ShortString<20> FirePhone1, FirePhone2, FirePhone3;
    ShortString<20> AmbulancePhone1, AmbulancePhone2, AmbulancePhone3;

    bool operator==(const TCityRecord&) const = default;
};

struct TOldCityRecord {
    ShortString<40> CityName;
    ShortString<20> PolicePhone;
    ShortString<20> FirePhone;
    ShortString<20> AmbulancePhone;

    bool operator==(const TOldCityRecord&) const = default;
};

namespace codec {

void EncodeCityRecord(const TCityRecord& c, uint8_t* out);
TCityRecord DecodeCityRecord(const uint8_t* in);
void EncodeOldCityRecord(const TOldCityRecord& c, uint8_t* out);
TOldCityRecord DecodeOldCityRecord(const uint8_t* in);

} // namespace codec

// Name and the nine telephones empty.
void ClearCity(TCityRecord& city);

// Record count of CITY.MDC minus 1; -1 when the file cannot be opened.
int32_t GetLastCityNumber();

// Clears the city, then reads record `recno` when it is not negative, not above GetLastCityNumber
// and the file opens. True when the record was read.
bool ReadCity(TCityRecord& city, int32_t recno);

// Opens CITY.MDC for update. When it is missing it is created and the city goes to number 0;
// otherwise -1 appends at the end and any other number writes there (a number below -1 is
// refused). `writtenAt`, when given, receives the number written.
[[nodiscard]] Status WriteCity(const TCityRecord& city, int32_t recno, int32_t* writtenAt = nullptr);

// When CITY.MDC does not exist and CITY.DAT opens: creates CITY.MDC with one city per old record,
// in order, each old number as telephone 1 of its kind and the other telephones empty. CITY.DAT
// stays. Nothing is done when CITY.MDC exists (or another station created it meanwhile).
[[nodiscard]] Status ConvertCityFile();

} // namespace korv
