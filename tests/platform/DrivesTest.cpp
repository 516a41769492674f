/*
 * Checks how the list of drives, which are plain folders here, is built and used. Text from the
 * mount table or a map file is parsed into absolute paths without duplicates, and DriveOf then
 * finds the drive that a path lies on. The fixture tests run the whole path on real folders:
 * ReadDriveMap picks the source and gives the list as written, and ListDrives keeps the folders
 * that can be entered. They steer the source through environment variables, which are process-wide
 * and so are set up and removed around each test.
 */
#include "platform/Drives.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korv::platform {
namespace {

namespace fs = std::filesystem;
using Folders = std::vector<std::string>;

TEST(Drives, DefaultListHoldsRealFileSystemsThenHome) {
    // Each line gives device, mount point and type. The sysfs, proc, tmpfs and overlay entries
    // must drop out, while disks and the network share stay.
    const char* mounts = "sysfs /sys sysfs rw,nosuid 0 0\n"
                         "proc /proc proc rw 0 0\n"
                         "/dev/sda2 / ext4 rw,relatime 0 0\n"
                         "tmpfs /run tmpfs rw 0 0\n"
                         "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n" // a blank, escaped
                         "server:/export /mnt/share nfs4 rw 0 0\n"
                         "overlay /var/lib/docker/overlay overlay rw 0 0\n"
                         "/dev/sda2 / ext4 rw,relatime 0 0\n" // mounted twice: listed once
                         "/dev/sdc1 /data/ xfs rw 0 0";       // no newline at the end
    // The order is that of the mount table with the home folder last. Trailing slashes go, so
    // "/data/" is listed as "/data", and the octal escape \040 becomes a blank.
    EXPECT_EQ(DefaultDrives(mounts, "/home/op/"),
              (Folders{"/", "/media/usb stick", "/mnt/share", "/data", "/home/op"}));
    // No home folder, or a relative one: nothing for it.
    EXPECT_EQ(DefaultDrives("/dev/sda2 / ext4 rw 0 0\n", ""), (Folders{"/"}));
    EXPECT_EQ(DefaultDrives("", "op"), Folders{});
}

TEST(Drives, MapFileLines) {
    Folders drives;
    // Blanks around a line and the carriage return are trimmed, but the blank inside "usb stick"
    // belongs to the path. The second /srv/korv equals the first only after trimming, and is
    // dropped.
    Status s = ParseDriveMap("# the station's drives\n"
                             "\n"
                             "  /srv/korv  \r\n"
                             "/mnt/share/\n"
                             "\t# the archive disk\n"
                             "/srv/korv\n"
                             "/media/usb stick",
                             "drives.txt", &drives);
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(drives, (Folders{"/srv/korv", "/mnt/share", "/media/usb stick"}));

    struct Case {
        const char* text;
        const char* message;
    } bad[] = {
        {"/srv\nsrv/korv\n", "drives.txt line 2: 'srv/korv' is not the absolute path of a folder"},
        {"\n\n./here\n", "drives.txt line 3: './here' is not"},
        {"~/korv\n", "drives.txt line 1: '~/korv' is not"},
    };
    for (const auto& c : bad) {
        // Starts with an entry of its own to show that a refused map leaves the caller's list as
        // it was, even when, as in the first case, a good line came before the bad one.
        Folders kept{"/unchanged"};
        s = ParseDriveMap(c.text, "drives.txt", &kept);
        EXPECT_TRUE(s.IsInvalidArgument()) << c.text;
        EXPECT_NE(s.message().find(c.message), std::string::npos) << s.message();
        EXPECT_EQ(kept, Folders{"/unchanged"}) << "a refused map changed the list";
    }
}

TEST(Drives, DriveOfTakesTheLongestDriveAbove) {
    // The root comes first and is above every absolute path, so taking the first match would be
    // wrong: the longest one has to win.
    const Folders drives{"/", "/home/op", "/home/op/korv data", "/mnt/share"};
    struct Case {
        const char* path;
        const char* drive;
    } cases[] = {
        {"/home/op/setup/cd", "/home/op"},
        {"/home/op", "/home/op"},
        {"/home/op/", "/home/op"},
        {"/home/operator/x", "/"}, // not a whole component
        {"/home/op/korv data/KORV", "/home/op/korv data"},
        {"/mnt/share/../share/KORV", "/mnt/share"},
        {"/usr/bin", "/"},
    };
    // The path is normalised before the comparison: "/mnt/share/../share/KORV" becomes
    // "/mnt/share/KORV" and lies on /mnt/share.
    for (const auto& c : cases)
        EXPECT_EQ(DriveOf(drives, c.path), c.drive) << c.path;
    // Without the root in the list a path may lie on no drive, and the answer is then an empty
    // string.
    EXPECT_EQ(DriveOf({"/home/op"}, "/usr"), "");
    EXPECT_EQ(DriveOf({}, "/usr"), "");
}

// Where the list comes from: the variable, else the station's file, else the default; only the
// folders that can be entered are drives to use.
class DriveMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("drives");
        ASSERT_FALSE(dir_.empty());
        // Points the program at a station folder of the test's own, so that a drives.txt on the
        // machine is not read.
        setenv("KORV_STATION_DIR", (dir_ + "/station").c_str(), 1);
        fs::create_directories(dir_ + "/station");
        // The variable may be inherited from the shell that runs the tests, and it would override
        // the file.
        unsetenv("KORV_DRIVES");
        for (const char* d : {"/a", "/b", "/locked"})
            fs::create_directories(dir_ + d);
    }
    void TearDown() override {
        unsetenv("KORV_DRIVES");
        unsetenv("KORV_STATION_DIR");
        // One test takes all rights from this folder; they are given back first so that removing
        // the tree can read it.
        fs::permissions(dir_ + "/locked", fs::perms::owner_all);
        test::RemoveTree(dir_);
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next call reads it. A second call replaces the map.
    void WriteMap(const std::string& text) { std::ofstream(dir_ + "/station/drives.txt") << text; }

    std::string dir_;
};

TEST_F(DriveMapTest, VariableThenFileThenDefault) {
    Folders drives;
    // Nothing set: the default, which holds at least the root's file system or the home folder.
    ASSERT_TRUE(ReadDriveMap(&drives).ok());
    EXPECT_FALSE(drives.empty());

    WriteMap("# two drives\n" + dir_ + "/a\n" + dir_ + "/missing\n");
    // Reading the map does not look at the folders: the missing one is still in this list and goes
    // only in ListDrives.
    ASSERT_TRUE(ReadDriveMap(&drives).ok());
    EXPECT_EQ(drives, (Folders{dir_ + "/a", dir_ + "/missing"}));
    ASSERT_TRUE(ListDrives(&drives).ok());
    EXPECT_EQ(drives, Folders{dir_ + "/a"}) << "a folder that is not there is no drive";

    // Entries are split at colons. The empty one is skipped, "/a/" loses its slash and the second
    // "/b" is a duplicate, which leaves /b and /a in that order.
    setenv("KORV_DRIVES", (dir_ + "/b::" + dir_ + "/a/:" + dir_ + "/b").c_str(), 1);
    ASSERT_TRUE(ReadDriveMap(&drives).ok());
    EXPECT_EQ(drives, (Folders{dir_ + "/b", dir_ + "/a"})) << "the variable replaces the file";

    // One relative entry refuses the whole list, although /b before it is good. The message names
    // the variable instead of a file and line.
    setenv("KORV_DRIVES", (dir_ + "/b:relative").c_str(), 1);
    Status s = ListDrives(&drives);
    EXPECT_TRUE(s.IsInvalidArgument());
    EXPECT_NE(s.message().find("KORV_DRIVES: 'relative' is not the absolute path of a folder"), std::string::npos)
        << s.message();
}

TEST_F(DriveMapTest, MalformedFileStopsTheList) {
    WriteMap(dir_ + "/a\nb\n");
    Folders drives{"/unchanged"};
    Status s = ListDrives(&drives);
    EXPECT_TRUE(s.IsInvalidArgument());
    EXPECT_NE(s.message().find(dir_ + "/station/drives.txt line 2"), std::string::npos) << s.message();
    EXPECT_EQ(drives, Folders{"/unchanged"});
}

TEST_F(DriveMapTest, OnlyFoldersThatCanBeEnteredAreListed) {
    std::ofstream(dir_ + "/plain") << "x";
    // A link to a folder counts as a folder and is listed under the link's own path, not under /b.
    fs::create_directory_symlink(dir_ + "/b", dir_ + "/link");
    fs::permissions(dir_ + "/locked", fs::perms::none);
    setenv("KORV_DRIVES", (dir_ + "/a:" + dir_ + "/plain:" + dir_ + "/link:" + dir_ + "/locked").c_str(), 1);
    Folders drives;
    ASSERT_TRUE(ListDrives(&drives).ok());
    Folders expected{dir_ + "/a", dir_ + "/link"};
    // root enters any folder, whatever its mode.
    if (geteuid() == 0)
        expected.push_back(dir_ + "/locked");
    EXPECT_EQ(drives, expected);
}

// A drive named through a link and by its real path (in either order) is one drive, in its first
// place and under its first name.
TEST_F(DriveMapTest, ADriveNamedTwiceThroughALinkIsListedOnce) {
    fs::create_directory_symlink(dir_ + "/b", dir_ + "/link");
    // A link to a link: both hops must be followed to see that link2 is /b.
    fs::create_directory_symlink(dir_ + "/link", dir_ + "/link2");
    // The first two cases name /b under several paths and keep whichever comes first. The third
    // has two separate folders, so that dropping too much would fail as well.
    struct Case {
        std::string map;
        Folders listed;
    } cases[] = {
        {dir_ + "/link:" + dir_ + "/a:" + dir_ + "/b", {dir_ + "/link", dir_ + "/a"}},
        {dir_ + "/b:" + dir_ + "/link2:" + dir_ + "/link", {dir_ + "/b"}},
        {dir_ + "/a:" + dir_ + "/b", {dir_ + "/a", dir_ + "/b"}},
    };
    for (const Case& c : cases) {
        setenv("KORV_DRIVES", c.map.c_str(), 1);
        Folders drives;
        ASSERT_TRUE(ListDrives(&drives).ok());
        EXPECT_EQ(drives, c.listed) << c.map;
    }
}

} // namespace
} // namespace korv::platform
