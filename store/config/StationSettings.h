// This computer's own settings (printers and modem ports), kept in the station folder, not in the
// shared data folder: platform::StationPath("KvKorvPort.Dta").
//
// TStationSettings, 144 bytes, little-endian:
//   off  size type       field             meaning
//     0    1  byte       AlarmPrinter      alarm printer: 1-based index in the printer list, 0 = none (PrinterAlarme)
//     1    1  byte       WorkOrderPrinter  service printer index, 0 = none (PrinterService)
//     2    6  string[5]  DialModemPort     dial modem port name, e.g. "COM1" (ModemDial)
//     8    6  string[5]  SmsModemPort      SMS modem port name (ModemSMS)
//    14    1  byte       SmsDelay          SMS delay in seconds (sms_delay)
//    15  129  bytes      Unused15          not used
//
// Older forms: a file of exactly 14 bytes holds offsets 0..13 (no SMS delay); one of exactly 8 bytes
// holds offsets 0..7 (no SMS port).
#pragma once

#include "platform/Status.h"
#include "store/base/ShortString.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korv {

inline constexpr int kStationSettingsSize = 144;
inline constexpr int kStationSettingsSize14 = 14;
inline constexpr int kStationSettingsSize8 = 8;
inline constexpr std::string_view kStationSettingsFile = "KvKorvPort.Dta";

struct TStationSettings {
    uint8_t AlarmPrinter = 0;
    uint8_t WorkOrderPrinter = 0;
    ShortString<5> DialModemPort;
    ShortString<5> SmsModemPort;
    uint8_t SmsDelay = 0;
    std::array<uint8_t, 129> Unused15{};
};

// REQUIRES: `out` holds 144 bytes.
void EncodeStationSettings(const TStationSettings& s, uint8_t* out);
// Decodes a file image of 144, 14 or 8 bytes; the fields an older form lacks keep their defaults.
// False for any other size.
bool DecodeStationSettings(const uint8_t* in, int size, TStationSettings* s);

// Full path of the settings file in the station folder.
std::string StationSettingsPath();

// Loads this computer's settings into *settings: defaults (printers 0, ports empty) first; then the
// file in its 144-, 14- or 8-byte form. A file of another length is set aside (renamed with ".BAD")
// and the defaults stay. True when a file was read. Programs keep what they read as a snapshot
// (TSnapshot of store/base/Snapshot.h) and pass it to what prints.
bool ReadStationSettings(TStationSettings* settings);

// Saves the settings as one 144-byte record, creating the station folder and the file when missing.
// Fails with the reason.
[[nodiscard]] Status WriteStationSettings(const TStationSettings& settings);

} // namespace korv
