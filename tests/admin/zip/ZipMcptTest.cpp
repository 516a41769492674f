// The zip component: archives that unzip accepts with the sources' bytes and times, generations that
// survive a failed write, extraction that never leaves its folder, and the reading side's routines.
#include "admin/zip/ZipMcpt.h"
#include "admin/zip/ZipPaths.h"
#include "platform/DurableFile.h"
#include "tests/util/Bzip2Archive.h"
#include "tests/util/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace korv::zip {
namespace {

namespace fs = std::filesystem;

class ZipTest : public test::TempDataRoot {
protected:
    void SetUp() override {
        TempDataRoot::SetUp();
        dir_ = root_ + "/work";
        fs::create_directories(dir_);
    }

    // Writes `bytes` to `path` and gives it the modification time `mtime` (seconds since the epoch).
    static void Put(const std::string& path, const std::string& bytes, std::time_t mtime = 1400000001) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::time_t MTime(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
    }
    // unzip with `args`; fails the test when unzip is not installed.
    static test::RunResult Unzip(const std::vector<std::string>& args) {
        const std::string unzip = test::FindOnPath("unzip");
        EXPECT_FALSE(unzip.empty()) << "unzip is needed (scripts/install-deps)";
        if (unzip.empty())
            return {};
        return test::RunProgram(unzip, args);
    }
    // Names of the entries, as unzip lists them.
    static std::vector<std::string> Listed(const std::string& archive) {
        const auto r = Unzip({"-Z1", archive});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> names;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            names.push_back(line);
        return names;
    }
    // Every file under `folder`, relative to it.
    static std::vector<std::string> FilesUnder(const std::string& folder) {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.push_back(fs::relative(e.path(), folder).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string dir_;
};

TEST_F(ZipTest, AnArchiveHoldsTheSourcesBytesAndTimesAsUnzipReadsThem) {
    std::string big;
    for (int i = 0; i < 30000; ++i)
        big += "record " + std::to_string(i * 7919 % 1000) + "\r\n";
    const std::map<std::string, std::pair<std::string, std::time_t>> sources = {
        {"CLIENT.MDC", {big, 1700000003}}, // several buffers long, odd second
        {"EMPTY.DAT", {"", 1500000000}},   // an entry of length 0
        {".HIDDEN", {std::string("\0\x01\xff", 3), 1600000000}},
        {"KVCIE.DTA", {std::string(8191, 'x'), 1650000000}}, // one byte short of the buffer
        {"GROUP.DAT", {std::string(8192, 'y'), 1650000010}}, // exactly one buffer
    };
    for (const auto& [name, s] : sources)
        Put(dir_ + "/" + name, s.first, s.second);

    const std::string archive = root_ + "/backupMon.bk";
    std::vector<std::pair<PrgsType, uint64_t>> progress;
    {
        TMiniZip zip;
        zip.OnProgress = [&](PrgsType t, const std::string&, uint64_t n) { progress.emplace_back(t, n); };
        zip.SetZipArchiveName(archive);
        for (const auto& [name, s] : sources)
            ASSERT_EQ(zip.AddFile(dir_ + "/" + name, name), 0) << name;
        EXPECT_FALSE(fs::exists(archive)) << "not under its name before it is complete";
        EXPECT_TRUE(fs::exists(archive + ".tmp"));
        ASSERT_EQ(zip.CloseZipArchive(), 0);
    }
    EXPECT_FALSE(fs::exists(archive + ".tmp"));
    EXPECT_EQ(Unzip({"-t", archive}).exitCode, 0);
    std::vector<std::string> expected;
    for (const auto& [name, s] : sources)
        expected.push_back(name);
    EXPECT_EQ(Listed(archive), expected);

    // Progress: each file announced with its size, then its chunks, the last one 0.
    uint64_t announced = 0, read = 0;
    int ends = 0;
    for (const auto& [kind, n] : progress) {
        if (kind == PrgsType::AddingFile)
            announced += n;
        if (kind == PrgsType::ReadFromFile) {
            read += n;
            ends += n == 0;
        }
    }
    EXPECT_EQ(announced, read);
    EXPECT_EQ(ends, static_cast<int>(sources.size()));

    // unzip extracts the same bytes with the same times (a zip time has 2-second steps).
    const std::string out = root_ + "/byunzip";
    ASSERT_EQ(Unzip({"-q", archive, "-d", out}).exitCode, 0);
    for (const auto& [name, s] : sources) {
        EXPECT_EQ(Get(out + "/" + name), s.first) << name;
        EXPECT_LE(std::abs(MTime(out + "/" + name) - s.second), 2) << name;
    }

    // And the component's own reading side gives them back the same way.
    const std::string back = root_ + "/byreader";
    TMiniZip reader;
    std::vector<std::string> log;
    reader.OnLog = [&](const std::string& line) { log.push_back(line); };
    reader.SetUnzipArchiveName(archive);
    ASSERT_TRUE(reader.ExtractAll(back));
    EXPECT_EQ(FilesUnder(back), expected);
    for (const auto& [name, s] : sources) {
        EXPECT_EQ(Get(back + "/" + name), s.first) << name;
        EXPECT_LE(std::abs(MTime(back + "/" + name) - s.second), 2) << name;
    }
    ASSERT_EQ(log.size(), sources.size());
    EXPECT_EQ(log[0], "Extract file:  " + back + "/.HIDDEN");

    std::vector<TZipEntryInfo> entries;
    ASSERT_TRUE(reader.ListFiles(&entries));
    ASSERT_EQ(entries.size(), sources.size());
    EXPECT_EQ(entries[1].name, "CLIENT.MDC");
    EXPECT_EQ(entries[1].uncompressedSize, big.size());
    EXPECT_LT(entries[1].compressedSize, big.size() / 4) << "deflated";
    EXPECT_LE(std::abs(entries[1].lastWriteTime - 1700000003), 2);
}

TEST_F(ZipTest, GenerationsAreReplacedOnlyByACompleteArchive) {
    Put(dir_ + "/A.DAT", "new a");
    Put(dir_ + "/B.DAT", "new b");
    const std::string first = root_ + "/backupSun.bk", second = root_ + "/backupMon.bk";
    Put(first, "last week's Sunday");
    Put(second, "last week's Monday");
    {
        TMiniZip zip;
        // Named but never added to: nothing is created, the older archive stays.
        zip.SetZipArchiveName(root_ + "/backupTue.bk");
        zip.SetZipArchiveName(first);
        EXPECT_FALSE(fs::exists(root_ + "/backupTue.bk.tmp"));
        EXPECT_EQ(zip.AddFile(dir_ + "/A.DAT", "A.DAT"), 0);
        EXPECT_EQ(zip.AddFile(dir_ + "/B.DAT", "B.DAT"), 0);
        // A missing source answers -1; the archive was opened all the same.
        EXPECT_EQ(zip.AddFile(dir_ + "/MISSING.DAT", "MISSING.DAT"), -1);
        EXPECT_EQ(zip.AddFile(dir_ + "/A.DAT", ""), -1) << "an entry needs a name";
        EXPECT_EQ(Get(first), "last week's Sunday") << "replaced only when complete";
        // Moving on to another name completes the first archive.
        zip.SetZipArchiveName(second);
        EXPECT_EQ(Listed(first), (std::vector<std::string>{"A.DAT", "B.DAT"}));
        EXPECT_EQ(zip.AddFile(dir_ + "/B.DAT", "B.DAT"), 0);
    } // the destructor completes the second
    EXPECT_FALSE(fs::exists(root_ + "/backupTue.bk"));
    EXPECT_EQ(Listed(second), std::vector<std::string>{"B.DAT"});

    // An archive whose last step fails (its name is taken by a folder) reports it, and leaves the
    // older generation and no temporary file.
    const std::string blocked = root_ + "/backupWed.bk";
    fs::create_directories(blocked + "/keep");
    TMiniZip zip;
    zip.SetZipArchiveName(blocked);
    EXPECT_EQ(zip.AddFile(dir_ + "/A.DAT", "A.DAT"), 0);
    EXPECT_NE(zip.CloseZipArchive(), 0);
    EXPECT_TRUE(fs::is_directory(blocked + "/keep"));
    EXPECT_FALSE(fs::exists(blocked + ".tmp"));
    EXPECT_EQ(zip.CloseZipArchive(), 0) << "nothing open any more";
}

TEST_F(ZipTest, OnlyRegularFilesAreAddedAndNothingIsWrittenThroughALink) {
    Put(dir_ + "/REAL.DAT", "real");
    ASSERT_EQ(::mkfifo((dir_ + "/PIPE").c_str(), 0600), 0);
    fs::create_symlink(dir_ + "/REAL.DAT", dir_ + "/LINK.DAT");
    const std::string outside = root_ + "/outside.txt";
    Put(outside, "not to be touched");
    const std::string archive = root_ + "/backupThu.bk";
    fs::create_symlink(outside, archive + ".tmp"); // planted under the temporary name

    TMiniZip zip;
    zip.SetZipArchiveName(archive);
    EXPECT_EQ(zip.AddFile(dir_ + "/PIPE", "PIPE"), -1) << "a FIFO never blocks the run";
    EXPECT_EQ(zip.AddFile(dir_ + "/LINK.DAT", "LINK.DAT"), -1);
    EXPECT_EQ(zip.AddFile(dir_ + "/REAL.DAT", "REAL.DAT"), 0);
    ASSERT_EQ(zip.CloseZipArchive(), 0);
    EXPECT_EQ(Get(outside), "not to be touched");
    EXPECT_EQ(Listed(archive), std::vector<std::string>{"REAL.DAT"});

    // Two writers of one generation at once (two stations started by hand): the second cannot open
    // it, and the first one's archive comes out whole.
    TMiniZip first, second;
    first.SetZipArchiveName(archive);
    second.SetZipArchiveName(archive);
    EXPECT_EQ(first.AddFile(dir_ + "/REAL.DAT", "FIRST.DAT"), 0);
    EXPECT_EQ(second.AddFile(dir_ + "/REAL.DAT", "SECOND.DAT"), -1);
    EXPECT_EQ(first.AddFile(dir_ + "/REAL.DAT", "THIRD.DAT"), 0);
    EXPECT_EQ(first.CloseZipArchive(), 0);
    EXPECT_EQ(second.CloseZipArchive(), 0) << "it had nothing open";
    EXPECT_EQ(Listed(archive), (std::vector<std::string>{"FIRST.DAT", "THIRD.DAT"}));
    EXPECT_EQ(Unzip({"-t", archive}).exitCode, 0);
}

// Writes an archive whose entries carry the given names, each holding its own name as bytes.
std::string ArchiveOf(const std::string& folder, const std::string& archive, const std::vector<std::string>& names) {
    TMiniZip zip;
    zip.SetZipArchiveName(archive);
    int i = 0;
    for (const std::string& name : names) {
        const std::string source = folder + "/src" + std::to_string(i++);
        std::ofstream(source, std::ios::binary) << name;
        EXPECT_EQ(zip.AddFile(source, name), 0) << name;
    }
    EXPECT_EQ(zip.CloseZipArchive(), 0);
    return archive;
}

TEST_F(ZipTest, EntryNamesThatLeaveTheDestinationAreRefused) {
    const std::string dest = root_ + "/restore/KORV";
    fs::create_directories(dest);
    const std::string archive = ArchiveOf(dir_, root_ + "/evil.bk",
                                          {"../x", "/etc/x", "C:\\x", "c:x", "a/../../x", "..\\x", "SUB\\..\\..\\x",
                                           "OK.DAT", "SUB/INNER.DAT", "SUB\\DEEP.DAT", "A:B/NAME"});
    TMiniZip zip;
    std::vector<std::string> log;
    zip.OnLog = [&](const std::string& line) { log.push_back(line); };
    zip.SetUnzipArchiveName(archive);
    ASSERT_TRUE(zip.ExtractAll(dest));
    // Only the three safe entries were written, all inside the destination.
    EXPECT_EQ(FilesUnder(root_ + "/restore"),
              (std::vector<std::string>{"KORV/OK.DAT", "KORV/SUB/DEEP.DAT", "KORV/SUB/INNER.DAT"}));
    EXPECT_FALSE(fs::exists(root_ + "/x"));
    EXPECT_FALSE(fs::exists(root_ + "/restore/x"));
    int refused = 0;
    for (const std::string& line : log)
        refused += line.find("would be written outside") != std::string::npos;
    EXPECT_EQ(refused, 8) << "each refused entry is logged";
    EXPECT_EQ(Get(dest + "/SUB/DEEP.DAT"), "SUB\\DEEP.DAT") << "a backslash separates folders";

    const std::vector<std::pair<std::string, bool>> names = {
        {"A.DAT", true},
        {"SUB/A.DAT", true},
        {"./A.DAT", true},
        {"A..B", true},
        {"SUB/C:X", true},
        {"", false},
        {"/A", false},
        {"..", false},
        {"SUB/..", false},
        {"C:", false},
        {"C:/A", false},
        {"D:A", false},
        {std::string("A\0B", 3), false},
    };
    for (const auto& [name, safe] : names)
        EXPECT_EQ(IsSafeEntryName(name), safe) << name;
}

TEST_F(ZipTest, ExtractionFollowsPathAndOverwriteSettings) {
    const std::string archive =
        ArchiveOf(dir_, root_ + "/set.bk", {"ONE.DAT", "DIR/TWO.DAT", "WIN\\THREE.DAT", "FOUR.DAT"});
    struct Case {
        bool withoutPath;
        std::vector<std::string> files;
    };
    for (const Case& c : {Case{false, {"DIR/TWO.DAT", "FOUR.DAT", "ONE.DAT", "WIN/THREE.DAT"}},
                          // "/" keeps its folders; "\" loses them.
                          Case{true, {"DIR/TWO.DAT", "FOUR.DAT", "ONE.DAT", "THREE.DAT"}}}) {
        const std::string dest = root_ + "/out" + std::to_string(c.withoutPath);
        TMiniZip zip;
        zip.UzWithoutPath = c.withoutPath;
        zip.SetUnzipArchiveName(archive);
        ASSERT_TRUE(zip.ExtractAll(dest));
        EXPECT_EQ(FilesUnder(dest), c.files) << c.withoutPath;
    }

    // Without overwriting, an existing target stops the walk there; the answer is still true.
    const std::string dest = root_ + "/keep";
    Put(dest + "/DIR/TWO.DAT", "mine");
    TMiniZip zip;
    zip.UzOverwrite = false;
    zip.SetUnzipArchiveName(archive);
    ASSERT_TRUE(zip.ExtractAll(dest));
    EXPECT_EQ(FilesUnder(dest), (std::vector<std::string>{"DIR/TWO.DAT", "ONE.DAT"}));
    EXPECT_EQ(Get(dest + "/DIR/TWO.DAT"), "mine");

    // The handler may allow it for one file.
    TMiniZip allowed;
    allowed.UzOverwrite = false;
    std::vector<std::string> asked;
    allowed.OnUnzipFile = [&](const TZipEntryInfo& e, const std::string& target, bool* can) {
        asked.push_back(e.name);
        *can = target == dest + "/" + e.name;
    };
    allowed.SetUnzipArchiveName(archive);
    ASSERT_TRUE(allowed.ExtractAll(dest));
    EXPECT_EQ(Get(dest + "/DIR/TWO.DAT"), "DIR/TWO.DAT");
    EXPECT_EQ(asked.size(), 4u);

    // An archive with no entries writes nothing; a missing one answers false.
    TMiniZip empty;
    empty.SetZipArchiveName(root_ + "/empty.bk");
    ASSERT_TRUE(empty.OpenZipArchive());
    ASSERT_EQ(empty.CloseZipArchive(), 0);
    empty.SetUnzipArchiveName(root_ + "/empty.bk");
    EXPECT_TRUE(empty.ExtractAll(root_ + "/none"));
    EXPECT_FALSE(fs::exists(root_ + "/none"));
    empty.SetUnzipArchiveName(root_ + "/missing.bk");
    EXPECT_FALSE(empty.ExtractAll(root_ + "/none"));
    std::vector<TZipEntryInfo> entries;
    EXPECT_FALSE(empty.ListFiles(&entries));
}

TEST_F(ZipTest, ADamagedEntryIsLoggedAndEndsTheWalk) {
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += std::to_string(i);
    Put(dir_ + "/A.DAT", body);
    Put(dir_ + "/B.DAT", "second");
    const std::string archive = root_ + "/damaged.bk";
    TMiniZip writer;
    writer.SetZipArchiveName(archive);
    ASSERT_EQ(writer.AddFile(dir_ + "/A.DAT", "A.DAT"), 0);
    ASSERT_EQ(writer.AddFile(dir_ + "/B.DAT", "B.DAT"), 0);
    ASSERT_EQ(writer.CloseZipArchive(), 0);
    // Flip bytes in the middle of the first entry's compressed data.
    {
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(200);
        f.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
    }
    TMiniZip zip;
    std::vector<std::string> log;
    zip.OnLog = [&](const std::string& line) { log.push_back(line); };
    zip.SetUnzipArchiveName(archive);
    EXPECT_TRUE(zip.ExtractAll(root_ + "/out"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("error ", 0), 0u) << log.back();
    EXPECT_FALSE(fs::exists(root_ + "/out/B.DAT")) << "the walk ends at the damaged entry";
    EXPECT_FALSE(fs::exists(root_ + "/out/A.DAT")) << "no file cut short is left for the entry";
    // With the entries asked for, the walk lists those it no longer extracts.
    std::vector<TZipEntryInfo> entries;
    EXPECT_TRUE(zip.ExtractAll(root_ + "/listed", &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "B.DAT");
    EXPECT_FALSE(fs::exists(root_ + "/listed/A.DAT"));
    EXPECT_FALSE(fs::exists(root_ + "/listed/B.DAT"));
}

// The archive keeps the files' Unix modes; extraction gives the store's (never writable by others,
// never set-id, whatever the archive says), with execute for the station's users where the entry
// had it, so that a program comes back runnable.
TEST_F(ZipTest, ExtractedFilesGetTheStoresModes) {
    struct Case {
        const char* name;
        fs::perms mode;
        bool program;
    };
    const Case cases[] = {
        {"PROGRAM.EXE", fs::perms(0755), true},   {"DATA.DAT", fs::perms(0640), false},
        {"READONLY.DAT", fs::perms(0444), false}, {"OPEN.DAT", fs::perms(0777), true},
        {"SETID.DAT", fs::perms(04777), true},    {"SHARED.DAT", fs::perms(0666), false},
    };
    const std::string archive = root_ + "/modes.bk";
    TMiniZip writer;
    writer.SetZipArchiveName(archive);
    for (const Case& c : cases) {
        Put(dir_ + "/" + c.name, "#!/bin/sh\nexit 7\n");
        fs::permissions(dir_ + "/" + c.name, c.mode);
        ASSERT_EQ(writer.AddFile(dir_ + "/" + c.name, c.name), 0) << c.name;
    }
    ASSERT_EQ(writer.CloseZipArchive(), 0);
    // unzip reads the same modes (its listing starts with them).
    const auto listed = Unzip({"-Z", archive});
    EXPECT_NE(listed.out.find("-rwxr-xr-x"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("-rw-r-----"), std::string::npos) << listed.out;

    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const bool viaTemp : {false, true}) {
        const std::string out = root_ + (viaTemp ? "/via" : "/direct");
        TMiniZip reader;
        reader.UzViaTemp = viaTemp;
        reader.SetUnzipArchiveName(archive);
        ASSERT_TRUE(reader.ExtractAll(out));
        EXPECT_EQ(reader.failedEntries(), 0);
        for (const Case& c : cases) {
            struct stat st {};
            ASSERT_EQ(::stat((out + "/" + c.name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, (c.program ? 0770u : 0660u) & ~mask) << c.name << " via temp " << viaTemp;
        }
    }
    const test::RunResult ran = test::RunProgram(root_ + "/direct/PROGRAM.EXE", {});
    EXPECT_EQ(ran.exitCode, 7) << "a restored program runs: " << ran.err;
}

// A link in a folder's place below the destination (at its top or deeper) is never written through,
// on one thread or several, directly or through a temporary file: those entries are not extracted
// and are counted as write failures, and nothing outside changes.
TEST_F(ZipTest, ExtractionNeverWritesThroughALinkedFolder) {
    const std::string archive = root_ + "/links.bk";
    TMiniZip writer;
    writer.SetZipArchiveName(archive);
    Put(dir_ + "/X", "from the archive");
    for (const std::string name : {"PDF/A1000.PDF", "DOCS/INNER/A.DAT", "TOP.DAT"})
        ASSERT_EQ(writer.AddFile(dir_ + "/X", name), 0);
    // Enough entries under the linked folder for the threads to take them.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(writer.AddFile(dir_ + "/X", "PDF/F" + std::to_string(i) + ".PDF"), 0);
    ASSERT_EQ(writer.CloseZipArchive(), 0);
    const std::string outside = root_ + "/outside";
    struct Case {
        bool viaTemp;
        int threads;
    };
    for (const Case c : {Case{false, 1}, Case{true, 1}, Case{false, 8}}) {
        SCOPED_TRACE(std::to_string(c.viaTemp) + " " + std::to_string(c.threads));
        const std::string dest = root_ + "/dest";
        fs::remove_all(dest);
        fs::remove_all(outside);
        Put(outside + "/A1000.PDF", "outside pdf");
        Put(outside + "/A.DAT", "outside file");
        fs::create_directories(dest + "/DOCS");
        fs::create_directory_symlink(outside, dest + "/PDF");
        fs::create_directory_symlink(outside, dest + "/DOCS/INNER");
        TMiniZip zip;
        zip.UzViaTemp = c.viaTemp;
        zip.UzThreads = c.threads;
        std::vector<std::string> log;
        zip.OnLog = [&](const std::string& line) { log.push_back(line); };
        zip.SetUnzipArchiveName(archive);
        EXPECT_TRUE(zip.ExtractAll(dest));
        EXPECT_EQ(zip.writeFailures(), 302);
        EXPECT_EQ(zip.failedEntries(), 302);
        EXPECT_NE(zip.writeProblem().find("a link stands in the folder's place"), std::string::npos)
            << zip.writeProblem();
        EXPECT_EQ(FilesUnder(outside), (std::vector<std::string>{"A.DAT", "A1000.PDF"}));
        EXPECT_EQ(Get(outside + "/A1000.PDF"), "outside pdf");
        EXPECT_EQ(Get(outside + "/A.DAT"), "outside file");
        EXPECT_EQ(Get(dest + "/TOP.DAT"), "from the archive");
        EXPECT_TRUE(fs::is_symlink(dest + "/PDF"));
    }
}

// A name with letters beyond ASCII is marked as UTF-8: unzip and Python's zipfile list it as it is,
// and this component reads it back as it wrote it. A plain ASCII name gets no flag.
TEST_F(ZipTest, NonAsciiNamesAreListedUnchangedByOtherTools) {
    const std::string name = "r\xc3\xa9sum\xc3\xa9.pdf"; // résumé.pdf
    const std::string archive = root_ + "/names.bk";
    Put(dir_ + "/a", "accented");
    Put(dir_ + "/b", "plain");
    TMiniZip writer;
    writer.SetZipArchiveName(archive);
    ASSERT_EQ(writer.AddFile(dir_ + "/a", name), 0);
    ASSERT_EQ(writer.AddFile(dir_ + "/b", "PLAIN.DAT"), 0);
    ASSERT_EQ(writer.CloseZipArchive(), 0);

    EXPECT_EQ(Listed(archive), (std::vector<std::string>{name, "PLAIN.DAT"}));
    const auto listed = Unzip({"-l", archive});
    EXPECT_NE(listed.out.find("   " + name + "\n"), std::string::npos) << listed.out;
    const std::string python = test::FindOnPath("python3");
    ASSERT_FALSE(python.empty()) << "python3 is needed (scripts/install-deps)";
    const auto py = test::RunProgram(
        python, {"-c",
                 "import sys, zipfile\n"
                 "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                 "    sys.stdout.buffer.write(i.filename.encode('utf-8') + b' %d\\n' % (i.flag_bits & 0x800))\n",
                 archive});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    EXPECT_EQ(py.out, name + " 2048\nPLAIN.DAT 0\n");

    TMiniZip reader;
    reader.SetUnzipArchiveName(archive);
    std::vector<TZipEntryInfo> entries;
    ASSERT_TRUE(reader.ListFiles(&entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, name);
    ASSERT_TRUE(reader.ExtractAll(root_ + "/out"));
    EXPECT_EQ(Get(root_ + "/out/" + name), "accented");
}

// An entry compressed with a method this component does not read (bzip2 here) is refused and named;
// nothing is written for it, and the entries beside it are extracted.
TEST_F(ZipTest, AnEntryOfAnotherMethodIsRefusedAndNamed) {
    const std::string archive = root_ + "/bzip2.bk";
    test::WriteBzip2Archive(archive, "PACKED.DAT", "PLAIN.DAT");
    for (const bool viaTemp : {false, true}) {
        const std::string out = root_ + (viaTemp ? "/via" : "/direct");
        TMiniZip zip;
        zip.UzViaTemp = viaTemp;
        std::vector<std::string> log;
        zip.OnLog = [&](const std::string& line) { log.push_back(line); };
        zip.SetUnzipArchiveName(archive);
        EXPECT_TRUE(zip.ExtractAll(out));
        EXPECT_EQ(zip.failedEntries(), 1);
        EXPECT_EQ(FilesUnder(out), std::vector<std::string>{"PLAIN.DAT"});
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], "error entry PACKED.DAT is compressed with method 12 (only deflate or stored is read): not "
                          "extracted");
    }
}

TEST_F(ZipTest, ViaTempATargetIsEitherOldOrNewAndKeptFilesAreLeftAlone) {
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += std::to_string(i);
    Put(dir_ + "/A.DAT", "new A");
    Put(dir_ + "/B.DAT", body);
    Put(dir_ + "/C.DAT", "new C");
    const std::string archive = root_ + "/set.bk";
    TMiniZip writer;
    writer.SetZipArchiveName(archive);
    for (const char* name : {"A.DAT", "KEEP.DAT", "B.DAT", "C.DAT"})
        ASSERT_EQ(writer.AddFile(dir_ + "/" + (std::string(name) == "KEEP.DAT" ? "A.DAT" : name), name), 0);
    ASSERT_EQ(writer.CloseZipArchive(), 0);

    const std::string dest = root_ + "/dest";
    for (const char* name : {"A.DAT", "KEEP.DAT", "B.DAT", "C.DAT"})
        Put(dest + "/" + name, std::string("old ") + name);
    TMiniZip zip;
    zip.UzViaTemp = true;
    zip.UzKeep = [&](const std::string& target) { return target == dest + "/KEEP.DAT"; };
    std::vector<std::string> log;
    zip.OnLog = [&](const std::string& line) { log.push_back(line); };
    zip.SetUnzipArchiveName(archive);
    ASSERT_TRUE(zip.ExtractAll(dest));
    EXPECT_EQ(Get(dest + "/A.DAT"), "new A");
    EXPECT_EQ(Get(dest + "/KEEP.DAT"), "old KEEP.DAT");
    EXPECT_EQ(Get(dest + "/B.DAT"), body);
    EXPECT_EQ(FilesUnder(dest), (std::vector<std::string>{"A.DAT", "B.DAT", "C.DAT", "KEEP.DAT"}));
    EXPECT_EQ(log[1], "Extract file: " + dest + "/KEEP.DAT") << "the kept file's line, and the walk went on";
    EXPECT_EQ(log.size(), 4u);

    // A damaged entry: its target keeps the old bytes whole and no ".tmp" is left behind.
    {
        std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes = Get(archive);
        const size_t at = bytes.find("B.DAT") + 5 + 200;
        f.seekp(static_cast<std::streamoff>(at));
        f.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
    }
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT"})
        Put(dest + "/" + name, std::string("old ") + name);
    TMiniZip damaged;
    damaged.UzViaTemp = true;
    damaged.SetUnzipArchiveName(archive);
    EXPECT_TRUE(damaged.ExtractAll(dest));
    EXPECT_EQ(Get(dest + "/A.DAT"), "new A");
    EXPECT_EQ(Get(dest + "/B.DAT"), "old B.DAT");
    EXPECT_EQ(Get(dest + "/C.DAT"), "old C.DAT") << "the walk ends at the damaged entry";
    EXPECT_EQ(FilesUnder(dest), (std::vector<std::string>{"A.DAT", "B.DAT", "C.DAT", "KEEP.DAT"}));
}

TEST(ZipPaths, TextRoutines) {
    struct Find {
        std::string text, pattern;
        int start, at;
    };
    for (const Find& c : std::vector<Find>{{"abcabc", "bc", 1, 2},
                                           {"abcabc", "bc", 3, 5},
                                           {"abcabc", "bc", -4, 2},
                                           {"abcabc", "bc", 6, 0},
                                           {"abcabc", "bc", 7, 0},
                                           {"", "a", 1, 0},
                                           {"abc", "", 1, 0},
                                           {"abc", "x", 1, 0}})
        EXPECT_EQ(FindTextFrom(c.text, c.pattern, c.start), c.at) << c.text << " " << c.pattern << " " << c.start;

    EXPECT_EQ(ReplaceTextAt("a/b/c", "/", "\\", 3), "a/b\\c");
    EXPECT_EQ(ReplaceTextAt("a/b/c", "/", "", 1), "ab/c");
    EXPECT_EQ(ReplaceTextAt("a/b/c", "/", "\\", 0), "a/b/c");
    EXPECT_EQ(ReplaceTextAt("a/b/c", "x", "\\", 1), "a/b/c");

    struct Pairs {
        std::string text;
        std::vector<std::string> pairs;
        int high;
        std::string result;
    };
    for (const Pairs& c : std::vector<Pairs>{
             {"a/b/c", {"/", "\\"}, 1, "a\\b\\c"},
             {"a/b/c", {"/", "\\"}, 0, "a/b/c"},          // no pair below the high index
             {"aaa", {"a", "aa"}, 1, "aaaaaa"},           // the search goes on after the inserted text
             {"aab", {"a", ""}, 1, "ab"},                 // one character on after a deletion
             {"x-y_z", {"-", "+", "_", "="}, 3, "x+y=z"}, // pairs at 0 and 2
             {"x-y_z", {"-", "+", "_", "="}, 2, "x+y_z"},
             {"x", {"x"}, 1, "x"}, // half a pair is none
         })
        EXPECT_EQ(ReplaceAllPairs(c.text, c.pairs, c.high), c.result) << c.text << " " << c.high;

    EXPECT_EQ(AddTrailingBackslash("/a"), "/a/");
    EXPECT_EQ(AddTrailingBackslash("/a/"), "/a/");
    EXPECT_EQ(AddTrailingBackslash(""), "");
    EXPECT_EQ(RemoveTrailingBackslash("/a//"), "/a/");
    EXPECT_EQ(ParentFolder("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(ParentFolder("/a"), "");
    EXPECT_EQ(ParentFolder("abc"), "");
}

TEST_F(ZipTest, FoldersAreTestedAndForced) {
    EXPECT_FALSE(FolderExists(""));
    EXPECT_TRUE(FolderExists(root_ + "/"));
    EXPECT_FALSE(FolderExists(root_ + "/."));
    EXPECT_FALSE(FolderExists(root_ + "/nothing"));
    Put(dir_ + "/FILE", "x");
    EXPECT_FALSE(FolderExists(dir_ + "/FILE"));

    EXPECT_TRUE(ForceFolder(root_ + "/a/b/c/"));
    EXPECT_TRUE(fs::is_directory(root_ + "/a/b/c"));
    EXPECT_TRUE(ForceFolder(root_ + "/a/b/c")) << "one that exists";
    EXPECT_FALSE(ForceFolder(dir_ + "/FILE/below")) << "a file in a folder's place";
    EXPECT_FALSE(ForceFolder(""));
}

// Entries with zip64 fields as another tool writes them, each read back whole: deflated and stored,
// with its sizes in the headers and after the data (an archive written to a stream).
TEST_F(ZipTest, Zip64ArchivesOfOtherToolsAreRead) {
    const std::string python = test::FindOnPath("python3");
    ASSERT_FALSE(python.empty()) << "python3 is needed (scripts/install-deps)";
    std::string content;
    for (int i = 0; i < 2000; ++i)
        content += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
    Put(dir_ + "/SOURCE.TXT", content);
    const std::string script = R"(
import sys, zipfile
source, seekable, streamed = sys.argv[1:4]
data = open(source, 'rb').read()
with zipfile.ZipFile(seekable, 'w') as z:
    for name, method in (('DEFLATED.TXT', zipfile.ZIP_DEFLATED), ('STORED.TXT', zipfile.ZIP_STORED)):
        info = zipfile.ZipInfo(name, (2014, 5, 13, 16, 53, 20))
        info.compress_type = method
        with z.open(info, 'w', force_zip64=True) as out:
            out.write(data)
class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(streamed, 'wb') as f, zipfile.ZipFile(Stream(f), 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('STREAMED.TXT', 'w', force_zip64=True) as out:
        out.write(data)
)";
    const std::string seekable = root_ + "/python64.zip";
    const std::string streamed = root_ + "/python64-stream.zip";
    const test::RunResult made = test::RunProgram(python, {"-c", script, dir_ + "/SOURCE.TXT", seekable, streamed});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (const auto& [archive, names] :
         {std::pair<std::string, std::vector<std::string>>{seekable, {"DEFLATED.TXT", "STORED.TXT"}},
          {streamed, {"STREAMED.TXT"}}}) {
        const std::string dest = root_ + "/out-" + fs::path(archive).stem().string();
        TMiniZip zip;
        zip.SetUnzipArchiveName(archive);
        std::vector<TZipEntryInfo> entries;
        ASSERT_TRUE(zip.ListFiles(&entries)) << archive;
        ASSERT_EQ(entries.size(), names.size()) << archive;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(entries[i].name, names[i]);
            EXPECT_EQ(entries[i].uncompressedSize, content.size()) << names[i];
        }
        ASSERT_TRUE(zip.ExtractAll(dest)) << archive;
        EXPECT_EQ(zip.failedEntries(), 0) << archive;
        for (const std::string& name : names)
            EXPECT_EQ(Get(dest + "/" + name), content) << archive << " " << name;
    }
}

// Beyond 65,535 entries the count no longer fits the end record: the archive carries the zip64 end
// records, which unzip checks and the reading side follows to every entry. 997 sources are added
// in turn, so that neighbouring entries differ and an entry read from another's place shows.
TEST_F(ZipTest, AnArchiveOfManyEntriesIsWholeForUnzipAndTheReader) {
    constexpr int kEntries = 70000;
    constexpr int kSources = 997;
    const auto content = [](int i) { return "content " + std::to_string(i % kSources); };
    for (int s = 0; s < kSources; ++s)
        std::ofstream(dir_ + "/" + std::to_string(s), std::ios::binary) << content(s);
    const auto nameOf = [](int i) { return "D" + std::to_string(i / 1000) + "/F" + std::to_string(i) + ".DAT"; };

    const std::string archive = root_ + "/many.zip";
    {
        TMiniZip zip;
        zip.SetZipArchiveName(archive);
        for (int i = 0; i < kEntries; ++i)
            ASSERT_EQ(zip.AddFile(dir_ + "/" + std::to_string(i % kSources), nameOf(i)), 0) << i;
        ASSERT_EQ(zip.CloseZipArchive(), 0);
    }
    const test::RunResult tested = Unzip({"-tq", archive});
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;

    const std::string back = root_ + "/back";
    TMiniZip reader;
    reader.SetUnzipArchiveName(archive);
    std::vector<TZipEntryInfo> entries;
    ASSERT_TRUE(reader.ListFiles(&entries));
    ASSERT_EQ(entries.size(), static_cast<size_t>(kEntries));
    EXPECT_EQ(entries.back().name, nameOf(kEntries - 1));
    ASSERT_TRUE(reader.ExtractAll(back));
    EXPECT_EQ(reader.failedEntries(), 0);
    int wrong = 0;
    for (int i = 0; i < kEntries; ++i)
        wrong += Get(back + "/" + nameOf(i)) != content(i);
    EXPECT_EQ(wrong, 0);
}

size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// On several threads an archive comes out as on one: the same files, bytes, times and modes, the
// same log lines in entry order, the same failures; an archive the threads cannot write alone (a
// damaged entry, two entries for one file, a file where a folder goes, a file there already) is
// written as one thread writes it. The same again with each file handed over open to be synced
// later: every one is closed once synced.
TEST_F(ZipTest, ThreadsExtractAsOneThreadDoes) {
    struct Case {
        const char* what;
        std::vector<std::string> extra; // entries after the 300 plain ones
        bool damaged;                   // the 150th entry's bytes damaged
        bool existing;                  // a file of the archive is there before
        bool threaded;                  // the threads write it
    };
    const Case cases[] = {
        {"plain", {"../OUT.DAT", "F1/KEPT.DAT", "F1//./SPELLED.DAT", "C:DRIVE.DAT"}, false, false, true},
        {"damaged", {}, true, false, false},
        {"two entries for one file", {"F1/FILE101.DAT"}, false, false, false},
        {"two spellings of one file", {"F1/./FILE101.DAT"}, false, false, false},
        {"a file where a folder goes", {"F2"}, false, false, false},
        {"a file there already", {}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string work = root_ + "/" + std::to_string(&c - cases);
        const std::string archive = work + ".bk";
        fs::create_directories(work);
        TMiniZip writer;
        writer.SetZipArchiveName(archive);
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i)
            names.push_back("F" + std::to_string(i / 100) + "/FILE" + std::to_string(i) + ".DAT");
        names.insert(names.end(), c.extra.begin(), c.extra.end());
        for (size_t i = 0; i < names.size(); ++i) {
            std::string body = names[i];
            for (size_t k = 0; k < i * 13 % 4000; ++k)
                body += static_cast<char>('a' + (k * k + i) % 26);
            const std::string source = work + "/src" + std::to_string(i);
            Put(source, body, 1400000001 + static_cast<std::time_t>(i) * 7777);
            fs::permissions(source, i % 3 == 0 ? fs::perms(0750) : fs::perms(0640));
            ASSERT_EQ(writer.AddFile(source, names[i]), 0) << names[i];
        }
        ASSERT_EQ(writer.CloseZipArchive(), 0);
        if (c.damaged) {
            std::string bytes = Get(archive);
            const size_t at = bytes.find("F1/FILE150.DAT");
            ASSERT_NE(at, std::string::npos);
            std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(at + 40));
            f.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
        }

        struct Outcome {
            bool walked = false;
            int failed = 0;
            std::vector<std::string> log, entries;
            std::map<std::string, std::tuple<std::string, std::time_t, fs::perms>> files;
            bool threaded = false;
            bool synced = true;
        };
        // `hold`: each file handed over open, a few at a time, and synced at the end.
        const auto extract = [&](int threads, bool hold) {
            Outcome o;
            const std::string out = work + "/out" + std::to_string(threads) + (hold ? "held" : "");
            platform::HeldFiles held(16);
            if (c.existing)
                Put(out + "/F0/FILE5.DAT", "there before");
            TMiniZip reader;
            reader.UzThreads = threads;
            reader.UzKeep = [&](const std::string& target) { return target == out + "/F1/KEPT.DAT"; };
            reader.OnLog = [&](std::string line) {
                for (size_t at = line.find(out); at != std::string::npos; at = line.find(out))
                    line.replace(at, out.size(), "<out>");
                o.log.push_back(line);
            };
            // The threads write every file before the first is told.
            reader.OnFileWritten = [&](const std::string&) {
                if (o.log.size() <= 1)
                    o.threaded = fs::exists(out + "/F2/FILE299.DAT");
            };
            if (hold)
                reader.UzHoldWritten = &held;
            reader.SetUnzipArchiveName(archive);
            std::vector<TZipEntryInfo> entries;
            o.walked = reader.ExtractAll(out, &entries);
            o.synced = held.SyncAll(out, {""}).ok();
            o.failed = reader.failedEntries();
            for (const TZipEntryInfo& e : entries)
                o.entries.push_back(e.name);
            for (const std::string& rel : FilesUnder(out))
                o.files[rel] = {Get(out + "/" + rel), MTime(out + "/" + rel),
                                fs::status(out + "/" + rel).permissions()};
            return o;
        };
        const size_t open = OpenDescriptors();
        const Outcome one = extract(1, false), several = extract(4, false), oneHeld = extract(1, true),
                      severalHeld = extract(4, true);
        EXPECT_EQ(OpenDescriptors(), open) << "every file handed over was closed";
        for (const Outcome* held : {&oneHeld, &severalHeld}) {
            EXPECT_TRUE(held->synced);
            EXPECT_EQ(held->walked, one.walked);
            EXPECT_EQ(held->log, one.log);
            EXPECT_TRUE(held->files == one.files) << "the same bytes, times and modes";
        }
        EXPECT_EQ(severalHeld.threaded, c.threaded);
        EXPECT_FALSE(one.threaded);
        EXPECT_EQ(several.threaded, c.threaded);
        EXPECT_TRUE(one.walked);
        EXPECT_EQ(several.walked, one.walked);
        EXPECT_EQ(several.failed, one.failed);
        EXPECT_EQ(several.log, one.log);
        EXPECT_EQ(several.entries, one.entries);
        EXPECT_EQ(several.files.size(), one.files.size());
        EXPECT_TRUE(several.files == one.files) << "the same bytes, times and modes";
        EXPECT_GE(one.files.size(), c.damaged ? 150u : 300u);
    }
}

// A sparse file of 4.3 GB and a small file after it (its header lies beyond 4 GB in the archive)
// come back whole. Registered apart, with the label "large" (tests/admin/zip/CMakeLists.txt).
class ZipLargeTest : public ZipTest {};

TEST_F(ZipLargeTest, AnEntryOver4GBAndTheEntryAfterItComeBack) {
    const uint64_t size = 4300ull << 20;
    const std::string big = dir_ + "/BIG.DAT";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Marks at the start, across the 4 GB line and at the end; the rest is a hole.
        for (const uint64_t at : {uint64_t{0}, (uint64_t{1} << 32) - 3, size - 5})
            ASSERT_EQ(::pwrite(fd, "MARK!", 5, static_cast<off_t>(at)), 5);
        ::close(fd);
    }
    Put(dir_ + "/AFTER.TXT", "the entry after the large one");
    const std::string archive = root_ + "/large.zip";
    {
        TMiniZip zip;
        zip.SetZipArchiveName(archive);
        ASSERT_EQ(zip.AddFile(big, "BIG.DAT"), 0);
        ASSERT_EQ(zip.AddFile(dir_ + "/AFTER.TXT", "AFTER.TXT"), 0);
        ASSERT_EQ(zip.CloseZipArchive(), 0);
    }
    fs::remove(big);

    const std::string dest = root_ + "/back";
    TMiniZip zip;
    zip.SetUnzipArchiveName(archive);
    std::vector<TZipEntryInfo> entries;
    ASSERT_TRUE(zip.ListFiles(&entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].uncompressedSize, size);
    EXPECT_EQ(entries[1].uncompressedSize, 29u);
    ASSERT_TRUE(zip.ExtractAll(dest));
    EXPECT_EQ(zip.failedEntries(), 0);
    EXPECT_EQ(Get(dest + "/AFTER.TXT"), "the entry after the large one");
    const std::string back = dest + "/BIG.DAT";
    ASSERT_EQ(fs::file_size(back), size);
    const int fd = ::open(back.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const uint64_t at : {uint64_t{0}, (uint64_t{1} << 32) - 3, size - 5, uint64_t{1} << 31}) {
        char bytes[5] = {};
        EXPECT_EQ(::pread(fd, bytes, 5, static_cast<off_t>(at)), 5);
        EXPECT_EQ(std::string(bytes, 5), at == uint64_t{1} << 31 ? std::string(5, '\0') : "MARK!") << at;
    }
    ::close(fd);
}

} // namespace
} // namespace korv::zip
