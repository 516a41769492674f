// The damage suite: a fixture station, and for each of its data files in turn each kind of damage,
// every store-driver verb that touches that file run with a time limit. Each run must end, exit 0
// or 1 (1 with a message), leave no sanitizer report, write nothing outside the data folder and
// change no data file but those the verb writes; a read verb changes nothing at all. A file that
// cannot be read at all (a folder, a FIFO, a link out of the data folder, no permission) is an
// error naming the file, exit 1.
//
// "No permission" is made with a mode of 000. The tests run as root, for whom modes do not count,
// so a root test hands the case to the unprivileged user 65534 and runs the verb as that user.
#include "store/base/Fnv.h"
#include "tests/util/TempDataRoot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace korv {
namespace {

namespace fs = std::filesystem;

constexpr char kNow[] = "2006-12-15T10:00:00";
constexpr char kComputer[] = "FIX";
constexpr char kMonth[] = "200612.EVT";
constexpr int kTimeLimitMs = 120000;
constexpr uid_t kUnprivileged = 65534;

enum class Damage { Emptied, CutByOne, Zeroed, RandomBytes, HugeSparse, Folder, Fifo, LinkOut, NoPermission };

constexpr Damage kDamages[] = {Damage::Emptied,     Damage::CutByOne,   Damage::Zeroed,
                               Damage::RandomBytes, Damage::HugeSparse, Damage::Folder,
                               Damage::Fifo,        Damage::LinkOut,    Damage::NoPermission};

const char* DamageName(Damage d) {
    switch (d) {
    case Damage::Emptied:
        return "emptied";
    case Damage::CutByOne:
        return "cut by one byte";
    case Damage::Zeroed:
        return "zeroed";
    case Damage::RandomBytes:
        return "random bytes";
    case Damage::HugeSparse:
        return "huge sparse";
    case Damage::Folder:
        return "folder";
    case Damage::Fifo:
        return "FIFO";
    case Damage::LinkOut:
        return "link out of the data folder";
    case Damage::NoPermission:
        return "no permission";
    }
    return "?";
}

// Damages after which nothing can be read from the file's place.
bool Unreadable(Damage d) {
    return d == Damage::Folder || d == Damage::Fifo || d == Damage::LinkOut || d == Damage::NoPermission;
}

// One verb as the suite runs it. Names are relative to the data folder; a name ending in "*" is a
// prefix ("200612.EVT*": the month folder and everything in it). What a verb touches is not listed
// here: it is measured on the intact fixture (Measure, below).
struct Verb {
    std::vector<std::string> args;
    std::vector<std::string> writes = {};   // what it may change; none: a read verb, which changes nothing
    std::string input = {};                 // its standard input
    std::vector<std::string> replaces = {}; // what it makes anew without reading it
    std::vector<std::string> touches = {};  // measured: the data files and folders it opens
};

bool Matches(const std::string& name, const std::string& pattern) {
    if (!pattern.empty() && pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return name == pattern;
}

bool MatchesAny(const std::string& name, const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return Matches(name, p); });
}

const std::vector<std::string> kClientWrites = {"CLIENT.MDX", "CLIENT.MDP", "CLIENT.MDC", "CLI_BIN.MDA",
                                                "NOM.INX",    "ADD.INX",    "TEL.INX",    "CLIENT.LCK"};
const std::vector<std::string> kCodeWrites = {"CODE.DAC", "CO_NOTE.DAC", "CODE.FL", "CONOT_FL.DAT"};
const std::vector<std::string> kConfigFiles = {"KVCIE.DTA", "KVCONFIG.DTA"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The verbs, each with what it may write. The intake and the month's writers change many files;
// their write sets name them all.
std::vector<Verb> Verbs() {
    const std::vector<std::string> month = {std::string(kMonth) + "*", "PERIOD.INX", "GENERAL.LCK"};
    const std::vector<std::string> intake = Join(
        {month, {"100EVT.DAT", "EVT.STK", "EVTOVER.STK", "STKJRNL*", "EVTDUMP.DAT", "12.OCC", "ARMED.INX", "EVT.LCK"}});
    return {
        // Accounts.
        {{"account", "show", "1234"}},
        {{"account", "show", "1234", "--json"}},
        {{"account", "list"}},
        {{"account", "find", "cafe"}},
        {{"account", "find", "haute", "--by", "address"}},
        {{"account", "find", "5551234", "--by", "phone"}},
        {{"account", "add", "99", "New", "--phone", "1", "--address", "a"}, kClientWrites},
        {{"account", "delete", "5678"}, Join({kClientWrites, {"NORD.GRP"}})},
        // A renumber notes itself in the month's events; a partition move takes the partition's
        // codes and armed state along.
        {{"account", "renumber", "5678", "5679"},
         Join({kClientWrites, month, {"100EVT.DAT", "NORD.GRP", "56.OCC", "ARMED.INX", "5678*", "5679*"}})},
        {{"account", "move-partition", "1234", "0", "1"},
         Join({kClientWrites, kCodeWrites, {"1234*", "CEDULE.CTN", "12.OCC", "ARMED.INX", "GENERAL.LCK"}})},
        {{"reindex"},
         Join({kClientWrites, {"GENERAL.LCK", "CLIENT.FL", "PROGRESS.LCK"}}),
         "",
         {"CLIENT.MDX", "CLIENT.MDP", "NOM.INX", "ADD.INX", "TEL.INX"}},
        {{"codes", "1234", "0"}},
        {{"code", "set", "1234", "0", "--row", "2", "--pattern", "E131", "--priority", "2"},
         Join({kClientWrites, kCodeWrites})},
        {{"interpret", "1234", "E130"}},
        {{"contact", "1234", "show"}},
        {{"contact", "1234", "set", "sms", "--number", "5550000"}, Join({kClientWrites, {"PAGER.DAT"}})},
        {{"users", "1234", "0"}},
        // Configuration and operators.
        {{"config", "show"}},
        {{"operators"}},
        {{"init"}, Join({kConfigFiles, {"SECURITE.MDA"}})},
        // Events.
        {{"events", "200612"}},
        {{"event", "200612", "0"}},
        {{"last100"}},
        {{"reindex-events", "200612"}, month},
        {{"add-event", "1234", "note", "--client-record", "0"}, Join({month, {"100EVT.DAT"}})},
        {{"inject"}, intake, "1234 E130\r5678 E130\r9999 E1\r"},
        {{"check-tours"}, intake},
        {{"check-tests"}, intake},
        {{"box", "pending"}},
        {{"box", "pending", "add", "200612", "1"}, Join({month, {"PENDING.DAT"}})},
        {{"stack"}},
        // An update of the stack keeps the alarms it cannot queue in its journal, takes over the journals
        // of programs that stopped, and tells the month's log what it could not do.
        {{"stack", "push", "AB", "--priority", "3"}, Join({month, {"EVT.STK", "EVTOVER.STK", "STKJRNL*"}})},
        {{"take"}, {std::string(kMonth) + "*", "EVT.STK", "EVTOVER.STK", "STKJRNL*", "EVT.LCK"}},
        {{"release", "1234"}, {"EVT.LCK"}},
        {{"spool", "1234", "line", "--printer", "1"}, {"EVTDUMP.DAT"}},
        // Groups.
        {{"group", "list"}},
        {{"group", "show", "NORD"}},
        {{"group", "describe", "NORD", "North"}, {"NORD.GRG"}},
        {{"group", "email", "NORD", "n@example.com"}, {"NORD.GRE"}, "", {"NORD.GRE"}},
        {{"group", "period", "NORD", "2007-01-01", "2007-01-02"}, {"NORD.GRC"}},
        {{"group", "add", "NORD", "AB"}, {"NORD.GRP"}},
        {{"group", "delete", "NORD"}, {"NORD.GRP", "NORD.GRG", "NORD.GRE"}},
        {{"group", "intersect", "NORD"}, {"-1TMPGRP.TMP"}},
        // Lists and lock tables.
        {{"list", "dump", "CLIENT.MDP"}},
        {{"list", "find", "CLIENT.MDP", "1234"}},
        {{"list", "dump", "PERIOD.INX"}},
        {{"list", "insert", "PERIOD.INX", "200701"}, {"PERIOD.INX"}},
        {{"freelist", "dump", "CLIENT.FL"}},
        {{"freelist", "take", "CLIENT.FL"}, {"CLIENT.FL"}},
        {{"freelist", "release", "CLIENT.FL", "9"}, {"CLIENT.FL"}},
        {{"lock", "list", "GENERAL.LCK"}},
        {{"lock", "list", "EVT.LCK"}},
        {{"lock", "take", "GENERAL.LCK", "3"}, {"GENERAL.LCK"}},
        {{"lock", "release", "CLIENT.LCK", "1234"}, {"CLIENT.LCK"}},
        // Armed states and schedules.
        {{"armed", "1234"}},
        // The listing writes its text for the printer, and drops prefixes whose block is gone.
        {{"armed", "list", "armed"}, {"RARMED.TMP", "ARMED.INX", "GENERAL.LCK"}},
        {{"armed", "set", "1234", "0", "disarmed"}, {"GENERAL.LCK", "ARMED.INX", "12.OCC"}},
        {{"armed", "reindex"}, {"ARMED.INX"}, "", {"ARMED.INX"}},
        {{"schedule", "show", "1234", "0"}},
        {{"schedule", "set", "1234", "0", "--enable", "2"}, Join({kClientWrites, {"CEDULE.CTN", "CEDULE.FL"}})},
        {{"schedule", "daily"}, Join({kClientWrites, intake, {"CEDULE.CTN", "*.J*"}})},
        {{"code", "delete", "1234", "0", "1"}, Join({kClientWrites, kCodeWrites})},
        // Cities and installers.
        {{"city", "list"}},
        {{"city", "add", "Lyon", "--police", "17"}, {"CITY.MDC", "CITY.FL"}},
        {{"installer", "list"}},
        {{"installer", "add", "Ann"}, {"INSTAL.MDC", "INSTAL.FL"}},
    };
}

// --- Snapshots of a folder tree ---

struct Entry {
    char type = '?'; // f file, d folder, l link, p FIFO, ? other
    uint64_t size = 0;
    uint64_t contentHash = 0; // of a small file's whole content
    std::string target;       // of a link
    int64_t mtimeNs = 0;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// Adds the entry of `path` as `rel`, without following a link and without opening a FIFO.
void Add(Snapshot& snap, const std::string& rel, const fs::path& path) {
    std::error_code ec;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    Entry e;
    e.size = static_cast<uint64_t>(st.st_size);
    e.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
        e.type = 'f';
        // A small file is told by its content (FNV-1a, read through one buffer: a snapshot is
        // taken four times a case, and copies of every file's bytes were most of the suite's own
        // work under the sanitizers); a big one by its size and modification time.
        if (e.size <= (1u << 20)) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                uint8_t buf[16384];
                ssize_t n;
                e.contentHash = Fnv1a64(buf, 0);
                while ((n = ::read(fd, buf, sizeof buf)) > 0)
                    e.contentHash = Fnv1a64(buf, static_cast<size_t>(n), e.contentHash);
                ::close(fd);
                e.mtimeNs = 0;
            }
        }
    } else if (S_ISDIR(st.st_mode)) {
        e.type = 'd';
        e.size = 0;
        e.mtimeNs = 0;
    } else if (S_ISLNK(st.st_mode)) {
        e.type = 'l';
        e.target = fs::read_symlink(path, ec).string();
        e.mtimeNs = 0;
    } else if (S_ISFIFO(st.st_mode)) {
        e.type = 'p';
        e.mtimeNs = 0;
    }
    snap[rel] = e;
}

// Every entry under `root` (relative names). `skip`: a first-level name left out.
Snapshot Take(const std::string& root, const std::string& skip = {}) {
    Snapshot snap;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (!skip.empty() && (rel == skip || rel.rfind(skip + "/", 0) == 0)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                it.disable_recursion_pending();
            continue;
        }
        Add(snap, rel, it->path());
    }
    return snap;
}

// `snap`, taken of the intact data folder, as it is in `data` once `name` alone changed: the entries
// of `name` (and of what is under it) taken again, and the big files' times read again (a copy
// does not keep them).
Snapshot Retake(Snapshot snap, const std::string& data, const std::string& name) {
    for (auto it = snap.begin(); it != snap.end();) {
        if (it->first == name || it->first.rfind(name + "/", 0) == 0)
            it = snap.erase(it);
        else
            ++it;
    }
    for (auto& [rel, e] : snap) {
        struct stat st {};
        if (e.mtimeNs != 0 && ::lstat((data + "/" + rel).c_str(), &st) == 0)
            e.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    const fs::path path = data + "/" + name;
    Add(snap, name, path);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        for (const auto& [rel, e] : Take(path.string()))
            snap[name + "/" + rel] = e;
    return snap;
}

// Names whose entry differs between the two snapshots (added, removed or changed).
std::vector<std::string> Changed(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> out;
    for (const auto& [name, e] : a) {
        auto it = b.find(name);
        if (it == b.end() || !(it->second == e))
            out.push_back(name);
    }
    for (const auto& [name, e] : b)
        if (!a.count(name))
            out.push_back(name);
    return out;
}

// --- One case ---

struct Case {
    std::string file; // data-folder name of the damaged file or folder
    Damage damage;
    const Verb* verb;
};

std::string Describe(const Case& c) {
    std::string args;
    for (const auto& a : c.verb->args)
        args += (args.empty() ? "" : " ") + a;
    return c.file + " " + DamageName(c.damage) + " | korvstore " + args;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ChownTree(const std::string& root, uid_t uid) {
    ::lchown(root.c_str(), uid, uid);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        ::lchown(it->path().c_str(), uid, uid);
}

// Applies the damage to `path`; the original goes to `outside` first when it is to be linked to.
// Empty on success, else what went wrong.
std::string Apply(Damage d, const std::string& path, const std::string& outside, uint32_t seed) {
    std::error_code ec;
    const bool isFolder = fs::is_directory(path, ec);
    const std::string original = isFolder ? std::string() : ReadBytes(path);
    switch (d) {
    case Damage::Emptied:
        if (isFolder) {
            for (const auto& e : fs::directory_iterator(path, ec))
                fs::remove_all(e.path(), ec);
        } else {
            WriteBytes(path, "");
        }
        break;
    case Damage::CutByOne:
        WriteBytes(path, original.substr(0, original.empty() ? 0 : original.size() - 1));
        break;
    case Damage::Zeroed:
        WriteBytes(path, std::string(original.size(), '\0'));
        break;
    case Damage::RandomBytes: {
        std::mt19937 rng(seed);
        std::string bytes(std::max<size_t>(original.size(), 64), '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() & 0xFF);
        WriteBytes(path, bytes);
        break;
    }
    case Damage::HugeSparse:
        if (::truncate(path.c_str(), int64_t{1} << 32) != 0)
            return "truncate failed";
        break;
    case Damage::Folder:
        fs::remove_all(path, ec);
        if (isFolder)
            WriteBytes(path, "not a folder"); // a file where a folder is expected
        else
            fs::create_directory(path, ec);
        break;
    case Damage::Fifo:
        fs::remove_all(path, ec);
        if (::mkfifo(path.c_str(), 0666) != 0)
            return "mkfifo failed";
        break;
    case Damage::LinkOut: {
        const std::string target = outside + "/" + fs::path(path).filename().string();
        if (isFolder)
            fs::copy(path, target, fs::copy_options::recursive, ec);
        else
            WriteBytes(target, original);
        fs::remove_all(path, ec);
        fs::create_symlink(target, path, ec);
        if (ec)
            return "symlink failed";
        break;
    }
    case Damage::NoPermission:
        if (::chmod(path.c_str(), 0) != 0)
            return "chmod failed";
        break;
    }
    return {};
}

bool SanitizerReport(const std::string& err) {
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"})
        if (err.find(mark) != std::string::npos)
            return true;
    return false;
}

// The cases' folder, in memory when the machine has a memory file system: reading the holes of a
// huge sparse file on a disk fills the page cache with zeros, and that was most of the suite's time.
std::string CaseFolder() {
    if (::access("/dev/shm", W_OK | X_OK) == 0) {
        std::string tmpl = "/dev/shm/korv-damage-XXXXXX";
        if (::mkdtemp(tmpl.data()))
            return tmpl;
    }
    return test::MakeTempDir("korv-damage");
}

class DamageSuite : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = CaseFolder();
        ASSERT_FALSE(base_.empty());
        // The unprivileged runs go through this folder to their case.
        ::chmod(base_.c_str(), 0711);
        ASSERT_NO_FATAL_FAILURE(ShareFixture());
        intact_ = Take(fixture_ + "/KORV");
    }
    void TearDown() override {
        test::RemoveTree(base_);
        if (lock_ >= 0)
            ::close(lock_);
    }

    // What the shared fixture was made with: korvstore and this program, by size and time.
    static std::string Stamp() {
        std::string stamp;
        for (const std::string& program : {test::ToolPath("korvstore"), std::string("/proc/self/exe")}) {
            struct stat st {};
            if (::stat(program.c_str(), &st) != 0)
                return {};
            stamp += std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                     std::to_string(st.st_mtim.tv_nsec) + "\n";
        }
        return stamp;
    }

    // Every shard copies its cases from one fixture of the build folder: the first shard to come builds
    // it under the lock held alone, and again when korvstore or this program changed since. A shard
    // holds the lock shared while it copies from it, so that nobody builds it again meanwhile. A shard
    // asks for the lock alone only when the fixture is stale: such a request waits for every shard
    // running, and shards that each asked for it would run one after another.
    void ShareFixture() {
        const std::string shared = KORV_DAMAGE_FIXTURE_DIR;
        std::error_code ec;
        fs::create_directories(shared, ec);
        lock_ = ::open((shared + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lock_, 0) << shared << ": " << std::strerror(errno);
        fixture_ = shared + "/fixture";
        const std::string stamp = Stamp();
        ASSERT_FALSE(stamp.empty());
        const auto current = [&] {
            return stamp == ReadBytes(shared + "/stamp") && fs::is_directory(fixture_ + "/KORV");
        };
        ASSERT_EQ(::flock(lock_, LOCK_SH), 0);
        if (current())
            return;
        ASSERT_EQ(::flock(lock_, LOCK_EX), 0);
        // Another shard may have built it between the two holds.
        if (!current()) {
            fs::remove(shared + "/stamp", ec);
            test::RemoveTree(fixture_);
            ASSERT_NO_FATAL_FAILURE(BuildFixture());
            WriteBytes(shared + "/stamp", stamp);
        }
        ASSERT_EQ(::flock(lock_, LOCK_SH), 0);
    }

    std::vector<std::string> Env(const std::string& root) const {
        return {"KORV_STATION_DIR=" + root + "/station", "KORV_PRINT_TO_PDF_DIR=" + root + "/print",
                "KORV_COMPUTER_NAME=" + std::string(kComputer), "QT_QPA_PLATFORM=offscreen",
                "XDG_RUNTIME_DIR=" + root + "/run"};
    }

    test::RunResult Run(const std::string& root, const std::vector<std::string>& args, const std::string& input = {},
                        int uid = -1) const {
        test::RunLimits limits;
        limits.env = Env(root);
        limits.input = input;
        limits.timeoutMs = kTimeLimitMs;
        limits.uid = limits.gid = uid;
        std::vector<std::string> all{"--data-root", root, "--now", kNow};
        all.insert(all.end(), args.begin(), args.end());
        return test::RunProgramLimited(test::ToolPath("korvstore"), all, limits);
    }

    void BuildFixture() {
        for (const char* dir : {"", "/station", "/print", "/run", "/outside"})
            fs::create_directories(fixture_ + dir);
        ::chmod((fixture_ + "/run").c_str(), 0700);
        const std::vector<std::pair<std::vector<std::string>, std::string>> steps = {
            {{"init"}, ""},
            {{"account", "add", "1234", "Caf\xC3\xA9 Nord", "--phone", "555-1234", "--address", "1 rue Haute"}, ""},
            {{"account", "add", "5678", "Smith", "--phone", "555-9999"}, ""},
            {{"account", "add", "AB", "Third"}, ""},
            {{"group", "create", "NORD"}, ""},
            {{"group", "add", "NORD", "1234", "5678"}, ""},
            {{"group", "describe", "NORD", "Region"}, ""},
            {{"group", "email", "NORD", "nord@example.com"}, ""},
            {{"group", "period", "NORD", "2006-12-20", "2006-12-27"}, ""},
            {{"code", "set", "1234", "0", "--pattern", "E130", "--description", "Burglary", "--priority", "1",
              "--proc1", "1", "--note-line", "Call the owner", "--note-begin", "2006-12-01", "--note-end",
              "2006-12-31"},
             ""},
            {{"schedule", "set", "1234", "0", "--period", "1", "--days", "all", "--open", "0800", "--close", "1800"},
             ""},
            {{"armed", "set", "1234", "0", "armed"}, ""},
            {{"contact", "1234", "set", "email", "--number", "owner@example.com"}, ""},
            {{"city", "add", "Paris", "--police", "17"}, ""},
            {{"installer", "add", "Bob", "--group", "NORD"}, ""},
            {{"inject"}, "1234 E130\r5678 E130\r9999 E130\r"},
            {{"add-event", "1234", "operator note", "--client-record", "0"}, ""},
            {{"box", "pending", "add", "200612", "0"}, ""},
            {{"take"}, ""},
            {{"spool", "1234", "line", "--count", "3", "--printer", "1"}, ""},
            {{"freelist", "release", "CLIENT.FL", "7"}, ""},
            {{"lock", "take", "CLIENT.LCK", "1234"}, ""},
            {{"lock", "take", "GENERAL.LCK", "3"}, ""},
            {{"lock", "release", "GENERAL.LCK", "3"}, ""},
        };
        for (const auto& [args, input] : steps) {
            auto r = Run(fixture_, args, input);
            ASSERT_EQ(r.exitCode, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << r.err;
        }
    }

    // Fills in what `verb` opens, running it on an intact copy of the fixture under inotify's eye;
    // empty, or what went wrong (an intact run that fails or changes what it may not).
    std::string Measure(Verb& verb, int n) const {
        const std::string root = base_ + "/measure" + std::to_string(n);
        const std::string data = root + "/KORV";
        std::error_code ec;
        fs::copy(fixture_, root, fs::copy_options::recursive, ec);
        const int in = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (ec || in < 0)
            return "cannot prepare the measure";
        // The snapshots open every file too: taken while nothing watches.
        const Snapshot before = Take(data);
        std::map<int, std::string> folders; // watch -> folder name below the data folder ("": the folder)
        folders[::inotify_add_watch(in, data.c_str(), IN_OPEN)] = "";
        for (const auto& [name, e] : before)
            if (e.type == 'd')
                folders[::inotify_add_watch(in, (data + "/" + name).c_str(), IN_OPEN)] = name;
        const test::RunResult r = Run(root, verb.args, verb.input);
        std::set<std::string> opened;
        alignas(inotify_event) char buf[65536];
        ssize_t got;
        while ((got = ::read(in, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + got;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(p);
                const std::string& folder = folders[ev->wd];
                const std::string name = ev->len ? std::string(ev->name) : std::string();
                if (!name.empty())
                    opened.insert(folder.empty() ? name : folder + "/" + name);
                if (!folder.empty())
                    opened.insert(folder); // a file of a folder is reached through it
                p += sizeof(inotify_event) + ev->len;
            }
        }
        ::close(in);
        const Snapshot after = Take(data);
        verb.touches.assign(opened.begin(), opened.end());
        std::string why;
        if (r.exitCode != 0)
            why = "exit " + std::to_string(r.exitCode) + ": " + r.err;
        for (const std::string& name : Changed(before, after))
            if (!MatchesAny(name, verb.writes))
                why += " changes " + name + " beyond its write set;";
        test::RemoveTree(root);
        return why;
    }

    // The data files and folders of the fixture, in name order.
    std::vector<std::string> DataFiles() const {
        std::vector<std::string> names;
        for (const auto& [name, e] : intact_)
            if (e.type == 'f' || e.type == 'd')
                names.push_back(name);
        return names;
    }

    // Runs one case in its own copy of the fixture; empty when it behaved, else what went wrong.
    std::string RunCase(const Case& c, int n) const {
        const std::string root = base_ + "/case" + std::to_string(n);
        std::error_code ec;
        fs::copy(fixture_, root, fs::copy_options::recursive, ec);
        if (ec)
            return "cannot copy the fixture: " + ec.message();
        const std::string data = root + "/KORV";
        const std::string path = data + "/" + c.file;
        if (std::string why = Apply(c.damage, path, root + "/outside", static_cast<uint32_t>(n)); !why.empty()) {
            test::RemoveTree(root);
            return why;
        }
        int uid = -1;
        if (c.damage == Damage::NoPermission && ::geteuid() == 0) {
            ChownTree(root, kUnprivileged);
            uid = static_cast<int>(kUnprivileged);
        }
        // Only the damaged file differs from the intact fixture.
        const Snapshot dataBefore = Retake(intact_, data, c.file);
        const Snapshot outsideBefore = Take(root, "KORV");

        const test::RunResult r = Run(root, c.verb->args, c.verb->input, uid);

        const Snapshot dataAfter = Take(data);
        const Snapshot outsideAfter = Take(root, "KORV");
        std::string why;
        auto fail = [&why](const std::string& s) { why += (why.empty() ? "" : "; ") + s; };
        if (r.timedOut)
            fail("did not end within " + std::to_string(kTimeLimitMs / 1000) + " s");
        else if (r.exitCode != 0 && r.exitCode != 1)
            fail("exit " + std::to_string(r.exitCode));
        else if (r.exitCode == 1 && r.err.empty())
            fail("exit 1 without a message");
        if (SanitizerReport(r.err))
            fail("sanitizer report");
        const bool readVerb = c.verb->writes.empty();
        for (const std::string& name : Changed(outsideBefore, outsideAfter)) {
            // The printer's folder takes the pages a verb prints; a saved account may append its
            // billing export line in the station folder.
            const bool exportLine = name == "station/CUSTOMER.TFT" && MatchesAny("CLIENT.MDC", c.verb->writes);
            if (name.rfind("print/", 0) != 0 && name.rfind("run/", 0) != 0 && !exportLine)
                fail("changed outside the data folder: " + name);
        }
        for (const std::string& name : Changed(dataBefore, dataAfter)) {
            // The documented repair of the configuration: a working copy of a wrong size is set
            // aside and made again, by whichever verb loads it, which says so in the month's log.
            const bool configRepair = MatchesAny(c.file, kConfigFiles) && MatchesAny(c.file, c.verb->touches) &&
                                      (name.rfind(c.file, 0) == 0 || name == "KVCONFIG.DTA" ||
                                       (c.file == "KVCONFIG.DTA" && name == std::string(kMonth) + "/EVENTLOG.TXT"));
            const bool allowed =
                configRepair ||
                (!readVerb && (name == c.file || name.rfind(c.file + "/", 0) == 0 || MatchesAny(name, c.verb->writes)));
            if (!allowed)
                fail((readVerb ? "a read verb changed " : "changed ") + name);
        }
        if (Unreadable(c.damage) && !r.timedOut && !MatchesAny(c.file, c.verb->replaces)) {
            const std::string shown = fs::path(c.file).filename().string();
            // The journal of alarms to queue is a safety net: without it the verb's alarms are
            // still stored and queued, so the verb does its work and tells the journal's fault.
            if (c.file == "STKJRNL") {
                const std::string said = r.err + ReadBytes(data + "/" + kMonth + "/EVENTLOG.TXT");
                if (said.find(shown) == std::string::npos)
                    fail("the fault of " + shown + " is not told");
            } else if (r.exitCode != 1) {
                fail("an unreadable file gave exit " + std::to_string(r.exitCode));
            } else if (r.err.find(shown) == std::string::npos) {
                fail("the message does not name " + shown);
            }
        }
        if (!why.empty()) {
            std::string err = r.err.substr(0, 300);
            std::replace(err.begin(), err.end(), '\n', ' ');
            why += " [stderr: " + err + "]";
        }
        if (uid >= 0)
            ChownTree(root, 0);
        ::chmod(path.c_str(), 0700);
        test::RemoveTree(root);
        return why;
    }

    std::string base_;
    std::string fixture_;
    Snapshot intact_; // of the fixture's data folder
    int lock_ = -1;   // the shared fixture's lock, held shared while the test runs
};

// The verbs are dealt round into shards, and the cases of a shard's verbs into parts, each a test of
// its own, so that each stays well under its time limit under the sanitizers with the whole suite
// running too (a verb that touches many files has many cases), and a failure names its part.
constexpr int kShards = 24, kParts = 2;

class DamageShard : public DamageSuite, public ::testing::WithParamInterface<int> {};

TEST_P(DamageShard, EveryVerbSurvivesEveryDamageOfEveryFileItTouches) {
    const int shard = GetParam() / kParts, part = GetParam() % kParts;
    std::vector<Verb> verbs;
    {
        std::vector<Verb> all = Verbs();
        for (size_t i = static_cast<size_t>(shard); i < all.size(); i += kShards)
            verbs.push_back(std::move(all[i]));
    }
    ASSERT_FALSE(verbs.empty()) << "more shards than verbs";
    std::vector<std::string> failures;
    for (size_t i = 0; i < verbs.size(); ++i) {
        std::string args;
        for (const auto& a : verbs[i].args)
            args += " " + a;
        if (const std::string why = Measure(verbs[i], static_cast<int>(i)); !why.empty())
            failures.push_back("on the intact fixture, korvstore" + args + ": " + why);
    }
    std::vector<Case> cases;
    const std::vector<std::string> files = DataFiles();
    ASSERT_GT(files.size(), 30u) << "the fixture lacks files";
    for (const std::string& file : files) {
        const bool folder = fs::is_directory(fixture_ + "/KORV/" + file);
        for (Damage d : kDamages) {
            // A folder is emptied, replaced, linked out or closed; it has no bytes to cut or zero.
            if (folder &&
                (d == Damage::CutByOne || d == Damage::Zeroed || d == Damage::RandomBytes || d == Damage::HugeSparse))
                continue;
            for (const Verb& v : verbs)
                if (MatchesAny(file, v.touches))
                    cases.push_back({file, d, &v});
        }
    }
    std::vector<Case> mine;
    for (size_t i = static_cast<size_t>(part); i < cases.size(); i += kParts)
        mine.push_back(cases[i]);
    cases = std::move(mine);

    std::atomic<size_t> next{0};
    std::mutex mu;
    const unsigned workers = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 2u);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < cases.size();) {
                std::string why = RunCase(cases[i], static_cast<int>(i));
                if (!why.empty()) {
                    std::lock_guard<std::mutex> lock(mu);
                    failures.push_back(Describe(cases[i]) + ": " + why);
                }
            }
        });
    }
    for (auto& t : pool)
        t.join();
    std::sort(failures.begin(), failures.end());
    std::string report;
    for (const auto& f : failures)
        report += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases.size() << " cases failed (" << files.size()
                                  << " files):\n"
                                  << report;
}

INSTANTIATE_TEST_SUITE_P(Shards, DamageShard, ::testing::Range(0, kShards* kParts));

} // namespace
} // namespace korv
