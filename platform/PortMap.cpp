/*
 * Translates the names COM1 to COM16 into device paths and lists the ports this computer has. Each
 * lookup starts from the default table, over which the lines of the station folder's port map are
 * laid; the file is read anew on each call, so an edit takes effect without a restart.
 * ResolvePortName serves a caller about to open a port, and ListSerialPorts combines the same map
 * with what the kernel reports under its tty class folder. The named flags carry from parsing to
 * listing which entries came from the file.
 */
#include "platform/PortMap.h"

#include "platform/FileError.h"
#include "platform/MapFile.h"
#include "platform/Paths.h"
#include "platform/SharedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace korv::platform {

namespace {

bool IsCharacterDevice(const std::string& path) {
    struct stat st {};
    // stat follows links, so a map entry may name a stable link that leads to the device.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Reads the port map as a data file is read: a regular file only, no link followed in the station
// folder, never blocking (a FIFO in its place), at most kPortMapMaxBytes. Returns 0, or the result
// number (FileResults.h); *tooBig for a file bigger than a port map.
int ReadPortMapFile(const std::string& path, std::string* text, bool* tooBig) {
    *tooBig = false;
    FileHandle h;
    if (const int r = TryOpenShared(path, Access::Read, Share::DenyNone, false, &h); r != kResultOk)
        return r;
    const int64_t size = FileSize(h.fd());
    if (size < 0)
        return ResultFromErrno(errno, path);
    if (size > kPortMapMaxBytes) {
        *tooBig = true;
        // The result is OK although nothing was read: the caller must look at *tooBig before it
        // uses the text.
        return kResultOk;
    }
    // The text gets its full size first, since ReadAt writes straight into its buffer; an empty
    // file needs no read.
    text->assign(static_cast<size_t>(size), '\0');
    return size == 0 ? kResultOk : ReadAt(h.fd(), 0, text->data(), text->size());
}

} // namespace

int PortNumber(std::string_view name) {
    // Three letters and one or two digits. This keeps digits from being empty below and n at 99 or
    // less, so the sum cannot overflow.
    if (name.size() < 4 || name.size() > 5)
        return 0;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return 0;
    std::string_view digits = name.substr(3);
    // One spelling per port: "com3" gives 3, but "COM03" and "COM0" give 0.
    if (digits.front() == '0')
        return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n <= kSerialPortCount ? n : 0;
}

PortMap DefaultPortMap() {
    PortMap map;
    // COM numbers start at 1 and ttyS numbers at 0: COM1 is /dev/ttyS0.
    for (int i = 0; i < kSerialPortCount; ++i)
        map.devices[static_cast<size_t>(i)] = "/dev/ttyS" + std::to_string(i);
    return map;
}

Status ParsePortMap(std::string_view text, const std::string& fileName, PortMap* out) {
    // Built in a local map, so a bad line leaves *out untouched. Ports without a line keep their
    // default.
    PortMap map = DefaultPortMap();
    const Status s = ForEachMapLine(text, [&](int lineNo, std::string_view line) {
        // The first '=' splits, so a device path may contain more of them.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return Status::InvalidArgument(MapLineError(fileName, lineNo, "not COMn=/path/of/device"));
        const std::string_view name = TrimBlanks(line.substr(0, eq));
        const std::string_view device = TrimBlanks(line.substr(eq + 1));
        const int n = PortNumber(name);
        if (n == 0)
            return Status::InvalidArgument(MapLineError(fileName, lineNo, "the port name is not COM1 to COM16"));
        // A NUL would cut the path short where it is passed on as a C string.
        if (device.empty() || device.front() != '/' || device.find('\0') != std::string_view::npos)
            return Status::InvalidArgument(
                MapLineError(fileName, lineNo, "the device of COM" + std::to_string(n) + " is not an absolute path"));
        // "com2 = /dev/ttyUSB0" fills index 1. When a port is listed twice, the later line wins.
        map.devices[static_cast<size_t>(n - 1)] = std::string(device);
        map.named[static_cast<size_t>(n - 1)] = true;
        return Status::OK();
    });
    if (!s.ok())
        return s;
    *out = std::move(map);
    return Status::OK();
}

Status ReadPortMap(PortMap* out) {
    std::string text;
    const std::string path = StationPath(kPortMapFileName);
    bool tooBig = false;
    if (const int r = ReadPortMapFile(path, &text, &tooBig); r != kResultOk) {
        // Having no port map is normal and means the defaults. Other failures are reported, so
        // that a port is not silently sent to the wrong device.
        if (r == kResultFileNotFound || r == kResultPathNotFound) {
            *out = DefaultPortMap();
            return Status::OK();
        }
        return FileStatus(r, path, "read");
    }
    if (tooBig)
        return Status::Corruption(path + ": damaged: bigger than a port map (" + std::to_string(kPortMapMaxBytes) +
                                  " bytes at most)");
    return ParsePortMap(text, path, out);
}

Status CheckPortName(std::string_view name) {
    // A path is accepted by its first character alone; whether a device is there shows only when
    // it is used.
    if ((!name.empty() && name.front() == '/') || PortNumber(name) != 0)
        return Status::OK();
    return Status::InvalidArgument("'" + std::string(name) +
                                   "' is no serial port: COM1 to COM16, or the absolute path of a device");
}

Status ResolvePortName(std::string_view name, std::string* device) {
    // A path skips the map, so a damaged port map does not keep it from being used.
    if (!name.empty() && name.front() == '/') {
        *device = std::string(name);
        return Status::OK();
    }
    if (Status s = CheckPortName(name); !s.ok())
        return s;
    // Between 1 and kSerialPortCount here, as CheckPortName has passed a name that is no path; n -
    // 1 is thus a valid index.
    const int n = PortNumber(name);
    PortMap map;
    if (Status s = ReadPortMap(&map); !s.ok())
        return s;
    *device = map.devices[static_cast<size_t>(n - 1)];
    return Status::OK();
}

std::vector<std::string> ListSerialDevices(const std::string& sysClassTty) {
    namespace fs = std::filesystem;
    std::vector<std::string> devices;
    std::error_code ec;
    // With the error code overload, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(sysClassTty, ec)) {
        // Virtual terminals, the console and pseudo-terminals have no device behind them.
        if (!fs::exists(entry.path() / "device", ec))
            continue;
        // The UART driver keeps slots for ports that are not fitted; they show type 0.
        std::string type;
        // The file holds "0" and a line end, hence the trim. A device without a readable type file
        // stays in the list.
        if (ReadWholeFile((entry.path() / "type").string(), &type) == 0 && TrimBlanks(type) == "0")
            continue;
        devices.push_back("/dev/" + entry.path().filename().string());
    }
    // Directory order is arbitrary. This is text order, so /dev/ttyS10 comes before /dev/ttyS2.
    std::sort(devices.begin(), devices.end());
    return devices;
}

Status ListSerialPorts(std::vector<std::string>* names, const std::string& sysClassTty) {
    PortMap map;
    if (Status s = ReadPortMap(&map); !s.ok())
        return s;
    const std::vector<std::string> found = ListSerialDevices(sysClassTty);
    const std::set<std::string> present(found.begin(), found.end());
    // Cleared only after the map was read, so a failure leaves the caller's list as it was.
    names->clear();
    for (int n = 1; n <= kSerialPortCount; ++n) {
        const std::string& device = map.devices[static_cast<size_t>(n - 1)];
        // A device named in the map need only exist as a character device, which admits links and
        // devices the kernel list leaves out. A default must be in that list, because /dev/ttyS
        // nodes can exist for ports that are not fitted.
        const bool exists =
            map.named[static_cast<size_t>(n - 1)] ? IsCharacterDevice(device) : present.count(device) > 0;
        if (exists)
            names->push_back("COM" + std::to_string(n));
    }
    return Status::OK();
}

} // namespace korv::platform
