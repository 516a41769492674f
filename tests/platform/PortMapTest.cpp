/*
 * Checks how the names COM1 to COM16 become Linux device paths, from the bare name up to the list
 * of ports present on a machine. The first tests call the name and map parsers directly on literal
 * text. The later ones run on a temporary station folder: the fixture points KORV_STATION_DIR at
 * it, a test writes portmap.txt there, and name resolution and port listing pick the map up from
 * that folder. The fake sysfs tree lives in the same folder but is handed to the listing calls as
 * an argument.
 */
#include "platform/PortMap.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korv::platform {
namespace {

// The prefix matches in either case and the number must be 1 to 16 with nothing before or after
// it. Everything else gives 0, including a leading zero ("COM01") and a trailing space.
TEST(PortMap, PortNumbers) {
    struct Case {
        const char* name;
        int number;
    } cases[] = {
        {"COM1", 1}, {"com9", 9},  {"Com16", 16}, {"COM10", 10}, {"COM0", 0}, {"COM17", 0},      {"COM01", 0},
        {"COM", 0},  {"COM1 ", 0}, {"LPT1", 0},   {"COM1A", 0},  {"", 0},     {"/dev/ttyS0", 0}, {"COM100", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortNumber(c.name), c.number) << "'" << c.name << "'";
}

TEST(PortMap, ParseKeepsDefaultsForPortsNotNamed) {
    // The text mixes a CRLF ending, blanks around name and value, an indented comment and an empty
    // line, none of which may end up in a device path.
    const char* text = "# this workstation\n"
                       "\n"
                       "COM1=/dev/ttyUSB0\r\n"
                       "  com3 = /dev/serial/by-id/usb-modem-if00  \n"
                       "\t# the receiver rack\n"
                       "COM16=/dev/ttyS3\n"
                       "COM1=/dev/ttyUSB1"; // a later line wins; no newline at the end
    PortMap map;
    Status s = ParsePortMap(text, "portmap.txt", &map);
    ASSERT_TRUE(s.ok()) << s.ToString();
    // Index is port number minus one, so COM1 is devices[0]. An unnamed port keeps /dev/ttyS with
    // that same index: COM10 is devices[9], /dev/ttyS9.
    EXPECT_EQ(map.devices[0], "/dev/ttyUSB1");
    EXPECT_EQ(map.devices[1], "/dev/ttyS1");
    EXPECT_EQ(map.devices[2], "/dev/serial/by-id/usb-modem-if00");
    EXPECT_EQ(map.devices[15], "/dev/ttyS3");
    EXPECT_EQ(map.devices[9], "/dev/ttyS9");
    // Only COM1, COM3 and COM16 occur in the text, so only indexes 0, 2 and 15 are marked as
    // named.
    for (int i = 0; i < kSerialPortCount; ++i)
        EXPECT_EQ(map.named[i], i == 0 || i == 2 || i == 15) << i;
}

TEST(PortMap, MalformedLinesAreNamed) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"COM3\n", "map.txt line 1: not COMn=/path/of/device"},
        {"\n\nCOM0=/dev/ttyS0\n", "map.txt line 3: the port name is not COM1 to COM16"},
        {"COM17=/dev/ttyS16\n", "line 1: the port name is not COM1 to COM16"},
        {"LPT1=/dev/lp0\n", "line 1: the port name is not COM1 to COM16"},
        {"COM3=ttyS2\n", "line 1: the device of COM3 is not an absolute path"},
        {"# ok\nCOM3=\n", "line 2: the device of COM3 is not an absolute path"},
    };
    for (const auto& c : cases) {
        PortMap map;
        Status s = ParsePortMap(c.text, "map.txt", &map);
        EXPECT_TRUE(s.IsInvalidArgument()) << c.text;
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
    }
}

class PortMapStationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("station");
        ASSERT_FALSE(dir_.empty());
        setenv("KORV_STATION_DIR", dir_.c_str(), 1);
    }
    // The variable belongs to the whole process, so it is removed before the folder it points to
    // is deleted.
    void TearDown() override {
        unsetenv("KORV_STATION_DIR");
        test::RemoveTree(dir_);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it. Each call replaces the previous map.
    void WriteMap(const std::string& text) { std::ofstream(dir_ + "/portmap.txt") << text; }
    // A file in a fake /sys/class/tty.
    void WriteSys(const std::string& path, const std::string& text = std::string()) {
        std::filesystem::create_directories(std::filesystem::path(dir_ + "/sys/" + path).parent_path());
        // A path ending in a slash with no text creates only the folder: "ttyS0/device/" has the
        // parent path "ttyS0/device", which was just made.
        if (!text.empty() || path.back() != '/')
            std::ofstream(dir_ + "/sys/" + path) << text;
    }

    std::string dir_;
};

TEST_F(PortMapStationTest, ResolveNamesThroughTheMap) {
    std::string device;
    // No map: the defaults.
    ASSERT_TRUE(ResolvePortName("COM1", &device).ok());
    EXPECT_EQ(device, "/dev/ttyS0");
    ASSERT_TRUE(ResolvePortName("com16", &device).ok());
    EXPECT_EQ(device, "/dev/ttyS15");

    // Names were already resolved without a map, so this passes only if a later call notices the
    // new file.
    WriteMap("COM2=/dev/pts/9\n");
    ASSERT_TRUE(ResolvePortName("COM2", &device).ok());
    EXPECT_EQ(device, "/dev/pts/9");
    ASSERT_TRUE(ResolvePortName("COM3", &device).ok());
    EXPECT_EQ(device, "/dev/ttyS2");
    ASSERT_TRUE(ResolvePortName("/dev/ttyACM0", &device).ok());
    EXPECT_EQ(device, "/dev/ttyACM0");

    for (const char* bad : {"", "COM", "COM17", "ttyS0", "dev/ttyS0", "COM2 "}) {
        Status s = ResolvePortName(bad, &device);
        EXPECT_TRUE(s.IsInvalidArgument()) << bad;
        EXPECT_NE(s.message().find("COM1 to COM16, or the absolute path of a device"), std::string::npos)
            << s.message();
    }

    // A broken map stops every name it could have changed; a typed path needs no map.
    WriteMap("COM2=/dev/pts/9\nCOM2 /dev/pts/8\n");
    Status s = ResolvePortName("COM5", &device);
    EXPECT_TRUE(s.IsInvalidArgument());
    EXPECT_NE(s.message().find(dir_ + "/portmap.txt line 2"), std::string::npos) << s.message();
    EXPECT_TRUE(ResolvePortName("/dev/ttyS4", &device).ok());
}

// Ports that exist: sysfs entries with a device behind them and a fitted UART, and mapped devices
// that exist as character devices.
TEST_F(PortMapStationTest, ListsThePortsThatExist) {
    WriteSys("ttyS0/device/");
    WriteSys("ttyS0/type", "4\n");
    WriteSys("ttyS1/device/");
    WriteSys("ttyS1/type", "0\n"); // a slot with no UART
    WriteSys("ttyS2/type", "4\n"); // no device behind it
    WriteSys("ttyS5/device/");
    WriteSys("ttyS5/type", "4\n");
    WriteSys("ttyUSB0/device/");
    WriteSys("tty0/dev", "4:0\n");
    WriteSys("console/dev", "5:1\n");
    const std::string sys = dir_ + "/sys";
    // ttyUSB0 has no type file and is still listed, while tty0 and console drop out for want of a
    // device entry.
    EXPECT_EQ(ListSerialDevices(sys), (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS5", "/dev/ttyUSB0"}));

    std::vector<std::string> names;
    ASSERT_TRUE(ListSerialPorts(&names, sys).ok());
    // The defaults turn ttyS0 into COM1 and ttyS5 into COM6. No port maps to ttyUSB0, so it gets
    // no name here.
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM6"}));

    std::ofstream(dir_ + "/plain") << "x";
    WriteMap("COM6=" + dir_ + "/ttyS5\n" + // once named, its own device decides: missing
             "COM3=/dev/null\n" +          // a character device
             "COM4=" + dir_ + "/plain\n"); // not a device
    // The vector still holds COM1 and COM6 from the call before, so the result must replace its
    // contents, not add to them.
    ASSERT_TRUE(ListSerialPorts(&names, sys).ok());
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM3"}));

    // The valid first line does not help: "COM" without a number on the second fails the whole
    // listing.
    WriteMap("COM3=/dev/null\nCOM=/dev/null\n");
    EXPECT_TRUE(ListSerialPorts(&names, sys).IsInvalidArgument());
}

} // namespace
} // namespace korv::platform
