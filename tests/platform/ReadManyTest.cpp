// Many reads made together give what a pread of each gives, through the submission ring and with
// pread alone: whole reads, reads cut by the end of the file, reads of a bad descriptor, of a
// folder and of a file open for writing only, of several files in one list, and lists longer than
// the ring, and in a child of fork.
#include "platform/ReadMany.h"

#include "tests/util/Processes.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace korv::platform {
namespace {

// What a loop of pread gives: the bytes up to `length` or the end of the file, or -errno.
int64_t Pread(int fd, int64_t offset, size_t length, std::vector<char>& out) {
    out.assign(length, '\0');
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, length - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -errno;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

std::string WriteFile(const std::string& path, size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return bytes;
}

class ReadManyTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ForcePlainManyReads(GetParam());
        folder_ = test::MakeTempDir("korv-readmany");
    }
    void TearDown() override {
        ForcePlainManyReads(false);
        for (int fd : fds_)
            ::close(fd);
        test::RemoveTree(folder_);
    }
    int Open(const std::string& name, int flags) {
        const int fd = ::open((folder_ + "/" + name).c_str(), flags);
        EXPECT_GE(fd, 0) << name;
        fds_.push_back(fd);
        return fd;
    }

    std::string folder_;
    std::vector<int> fds_;
};

TEST_P(ReadManyTest, GivesWhatAPreadOfEachGives) {
    WriteFile(folder_ + "/A.DAT", 20000, 'a');
    WriteFile(folder_ + "/B.DAT", 100, 'b');
    const int a = Open("A.DAT", O_RDONLY), b = Open("B.DAT", O_RDONLY), folder = Open(".", O_RDONLY | O_DIRECTORY),
              writeOnly = Open("B.DAT", O_WRONLY);
    (void)ManyReadsUseRing(); // the ring's own descriptor taken before one is closed to be read
    const int closed = ::open((folder_ + "/A.DAT").c_str(), O_RDONLY);
    ::close(closed);
    struct Case {
        int fd;
        int64_t offset;
        size_t length;
    };
    std::vector<Case> cases = {
        {a, 0, 11},         {b, 40, 60},   {a, 19990, 100}, // cut by the end of the file
        {a, 25000, 50},     {b, 100, 1},   {a, 4096, 0},    {-1, 0, 10},         {closed, 0, 10},     {folder, 0, 10},
        {writeOnly, 0, 10}, {a, 0, 20000}, {b, 0, 100},     {a, 3799 * 3, 3799}, {a, 1621 * 5, 1621},
    };
    // More than the ring takes at once: the list goes in parts.
    for (int i = 0; i < 150; ++i)
        cases.push_back({i % 3 == 0 ? b : a, static_cast<int64_t>(i) * 131, static_cast<size_t>(i % 5 == 0 ? 11 : 97)});

    std::vector<std::vector<char>> buffers(cases.size());
    std::vector<ManyRead> reads;
    for (size_t i = 0; i < cases.size(); ++i) {
        buffers[i].assign(cases[i].length + 1, '\x55');
        reads.push_back({cases[i].fd, cases[i].offset, cases[i].length, buffers[i].data()});
    }
    ReadMany(reads);
    if (!GetParam()) {
        EXPECT_TRUE(ManyReadsUseRing()) << "the kernel refused the submission ring: the intake reads one by one";
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i) + " of fd " + std::to_string(cases[i].fd) + " at " +
                     std::to_string(cases[i].offset));
        std::vector<char> expected;
        const int64_t result = Pread(cases[i].fd, cases[i].offset, cases[i].length, expected);
        ASSERT_EQ(reads[i].result, result);
        if (result > 0) {
            EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + result, buffers[i].begin()));
        }
        EXPECT_EQ(buffers[i].back(), '\x55') << "nothing written past the read";
    }
    // The thread's ring serves the next list as well.
    std::vector<char> again(60);
    std::vector<ManyRead> second = {{b, 40, 60, again.data()}, {a, 0, 0, nullptr}};
    ReadMany(second);
    EXPECT_EQ(second[0].result, 60);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), buffers[1].begin()));

    // A child of fork reads through a ring of its own, and the parent's still serves the parent.
    const pid_t child = test::ForkChild([&] {
        std::vector<char> mine(60), cut(100);
        std::vector<ManyRead> list = {{b, 40, 60, mine.data()}, {a, 19990, 100, cut.data()}};
        ReadMany(list);
        return list[0].result == 60 && list[1].result == 10 && std::equal(mine.begin(), mine.end(), again.begin()) ? 0
                                                                                                                   : 1;
    });
    EXPECT_EQ(test::WaitChildren({child}, std::chrono::seconds(60)), std::vector<int>{0});
    second[0].result = 0;
    ReadMany(second);
    EXPECT_EQ(second[0].result, 60);
}

INSTANTIATE_TEST_SUITE_P(Ways, ReadManyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& way) { return way.param ? "Pread" : "Ring"; });

} // namespace
} // namespace korv::platform
