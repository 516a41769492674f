// The serial ports by the names the system gives them, COM1..COM16, and the devices they are on
// this workstation.
//
// The map is the text file `portmap.txt` in the station folder: one `COMn=/dev/...` a line (any
// case, blanks around either side allowed), blank lines and lines starting with '#' skipped; a
// later line for the same port wins. A port the file does not name is /dev/ttyS<n-1>. Every program
// turns a port name into a device through ResolvePortName, which also takes an absolute device path
// as it is, wherever a port name is typed.
#pragma once

#include "platform/Status.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv::platform {

inline constexpr int kSerialPortCount = 16;
inline constexpr char kPortMapFileName[] = "portmap.txt";
// No port map is bigger: one line a port, with comments.
inline constexpr int64_t kPortMapMaxBytes = 64 * 1024;

struct PortMap {
    std::array<std::string, kSerialPortCount> devices; // COM1 first
    std::array<bool, kSerialPortCount> named{};        // set by a line of the file
};

// 1..16 for "COM1".."COM16" in any case; 0 for anything else.
int PortNumber(std::string_view name);

// Every port at its default device.
PortMap DefaultPortMap();

// Reads a map's text. InvalidArgument naming `fileName` and the line for a line that is not
// `COMn=/absolute/path` with n in 1..16.
Status ParsePortMap(std::string_view text, const std::string& fileName, PortMap* out);

// Reads the map of the station folder; a missing file gives the defaults.
Status ReadPortMap(PortMap* out);

// OK when a port name as typed names a serial device: COM1..COM16 in any case, or an absolute
// device path; else InvalidArgument naming it. Reads no map: a malformed map is ResolvePortName's.
Status CheckPortName(std::string_view name);

// The device of a port name as typed: COM1..COM16 through the station's map, an absolute path
// unchanged. InvalidArgument for any other name, and the map's error when the map is malformed.
Status ResolvePortName(std::string_view name, std::string* device);

// The serial devices that exist ("/dev/ttyS0", "/dev/ttyUSB0", ...), from the tty class in sysfs
// (`sysClassTty`): entries backed by a device, leaving out UART slots with no UART behind them
// (type 0). Sorted.
std::vector<std::string> ListSerialDevices(const std::string& sysClassTty = "/sys/class/tty");

// The port names that exist, COM1 first: a port the map names when its device exists as a
// character device, a port at its default when sysfs lists its device.
Status ListSerialPorts(std::vector<std::string>* names, const std::string& sysClassTty = "/sys/class/tty");

} // namespace korv::platform
