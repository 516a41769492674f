/*
 * Looks at running processes through /proc, translates program file names to the executables that
 * stand for them, and starts programs detached. The two process listings share the helpers that
 * read /proc links, where an unreadable link becomes an empty string and not an error. Processes
 * come and go during a scan, so a listing is a snapshot and its ids may be out of date by the time
 * they are used. Name comparisons go through ProgramStem and the kPrograms table, so letter case
 * and folder never matter.
 */
#include "platform/Process.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korv::platform {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed: tolower is undefined for negative values, which bytes
    // above 127 are where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string BaseName(std::string_view p) {
    auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// The target of a link of /proc; a file removed since is named without the " (deleted)" mark.
std::string ProcLink(const std::string& link) {
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    // readlink writes no terminating NUL, so the length must come from `n`. A process that has
    // gone or may not be looked into gives -1 and so an empty string, which LiesIn takes as
    // outside any non-empty folder.
    if (n <= 0)
        return std::string();
    std::string target(buf, static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
        target.resize(target.size() - kDeleted.size());
    return target;
}

// True when `path` is `folder` or lies below it. REQUIRES: `folder` ends without a slash.
bool LiesIn(std::string_view path, std::string_view folder) {
    // The slash test keeps out neighbours with a longer name: for folder "/data/korv", the path
    // "/data/korv2/x" has '2' at index 10 and does not match.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string ExeNameOf(const std::string& pidDir) {
    if (std::string target = ProcLink(pidDir + "/exe"); !target.empty())
        return BaseName(target);
    // Not ours to read (another user's process): fall back to the command line.
    std::ifstream in(pidDir + "/cmdline", std::ios::binary);
    std::string argv0;
    // The arguments in cmdline are separated by NUL, so reading up to the first one gives the
    // program alone, even with spaces in its path. Kernel threads have an empty cmdline and end up
    // with an empty name.
    std::getline(in, argv0, '\0');
    return BaseName(argv0);
}

struct ProgramEntry {
    // Must be written in lower case: DeliverableName lowers the name it looks up, but not this
    // one.
    const char* fileName; // as the system names it
    const char* deliverable;
};

// Program file names used by the system and the deliverables that stand for them.
constexpr std::array<ProgramEntry, 13> kPrograms{{
    {"korvane.exe", "korvane"},
    {"kvreceiver.exe", "kvreceiver"},
    {"pirolet.exe", "pirolet"},
    {"pirolet.vlt", "pirolet"},
    {"sms.exe", "sms"},
    {"kvpager.vlt", "kvpager"},
    {"kvpager.exe", "kvpager"},
    {"dunmere.exe", "dunmere"},
    {"logo.vlt", "logo"},
    {"logo.exe", "logo"},
    {"setup.exe", "korvane-setup"},
    {"install.exe", "korvane-setup"},
    {"uninstall.exe", "korvane-uninstall"},
}};

} // namespace

std::vector<ProcessInfo> ListProcesses() {
    std::vector<ProcessInfo> out;
    DIR* d = opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        // /proc also holds entries such as "meminfo"; those of processes start with a digit.
        if (!std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        std::string dir = std::string("/proc/") + name;
        std::string exe = ExeNameOf(dir);
        if (exe.empty())
            continue;
        out.push_back({std::atoi(name), exe});
    }
    closedir(d);
    return out;
}

std::vector<ProcessInfo> ProcessesUsingFolder(const std::string& folder) {
    std::vector<ProcessInfo> out;
    std::error_code ec;
    // The links in /proc show resolved absolute paths, so the folder must be resolved the same way
    // before the texts are compared. The weak form also accepts a folder whose last parts do not
    // exist.
    std::string root = std::filesystem::weakly_canonical(folder, ec).string();
    if (ec || root.empty())
        return out;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const int self = static_cast<int>(getpid());
    DIR* d = opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (!std::isdigit(static_cast<unsigned char>(name[0])) || std::atoi(name) == self)
            continue;
        const std::string dir = std::string("/proc/") + name;
        // The two single links are tried first; the open files, which may be many, are walked only
        // when neither settles it.
        bool uses = LiesIn(ProcLink(dir + "/exe"), root) || LiesIn(ProcLink(dir + "/cwd"), root);
        if (!uses)
            if (DIR* fds = opendir((dir + "/fd").c_str())) {
                // Descriptors that are no files read as names like "socket:[123]" and cannot start
                // with an absolute folder, so they need no special case.
                while (dirent* f = readdir(fds))
                    if (f->d_name[0] != '.' && LiesIn(ProcLink(dir + "/fd/" + f->d_name), root)) {
                        uses = true;
                        break;
                    }
                closedir(fds);
            }
        if (uses)
            out.push_back({std::atoi(name), ExeNameOf(dir)});
    }
    closedir(d);
    return out;
}

std::string ProgramStem(std::string_view name) {
    std::string l = Lower(BaseName(name));
    // The length test keeps a name that is nothing but ".exe" from becoming empty.
    if (l.size() > 4 && (l.ends_with(".exe") || l.ends_with(".vlt")))
        l.resize(l.size() - 4);
    return l;
}

bool ProgramNameMatches(std::string_view exeName, std::string_view searched) {
    std::string a = ProgramStem(exeName);
    if (a.empty())
        return false;
    if (a == ProgramStem(searched))
        return true;
    // Catches names whose executable is called differently: searching "Setup.exe" finds a running
    // "korvane-setup", though the stems differ. The table holds names with their extension, so a
    // bare "setup" gets no such second chance.
    std::string d = DeliverableName(searched);
    return !d.empty() && a == d;
}

std::string DeliverableName(std::string_view programFileName) {
    std::string l = Lower(BaseName(programFileName));
    for (const auto& p : kPrograms)
        if (l == p.fileName)
            return p.deliverable;
    return std::string();
}

std::string DeliverablePath(std::string_view programFileName) {
    std::string d = DeliverableName(programFileName);
    // A name outside the table stands for itself: "Report.exe" becomes "report" beside the running
    // executable.
    if (d.empty())
        d = ProgramStem(programFileName);
    return ExecutableFolder() + "/" + d;
}

Status StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& workdir,
                     const std::vector<std::pair<std::string, std::string>>& extraEnv, int* pid) {
    // The program is checked as a path, with no search through PATH: a bare name means a file in
    // the current folder.
    if (!IsExecutableFile(program))
        return Status::NotFound(program + ": no such program");
    QStringList qargs;
    for (const auto& a : args)
        qargs << QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
    QProcess process;
    process.setProgram(QString::fromLocal8Bit(program.c_str()));
    process.setArguments(qargs);
    if (!workdir.empty())
        process.setWorkingDirectory(QString::fromLocal8Bit(workdir.c_str()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kStartedByProgramVariable), QStringLiteral("1"));
    // Inserted last, so an entry here replaces an inherited variable of the same name.
    for (const auto& [name, value] : extraEnv)
        env.insert(QString::fromLocal8Bit(name.c_str()), QString::fromLocal8Bit(value.c_str()));
    process.setProcessEnvironment(env);
    qint64 started = 0;
    if (!process.startDetached(&started))
        return Status::IOError(program + ": could not be started");
    if (pid)
        *pid = static_cast<int>(started);
    return Status::OK();
}

int CurrentProcessId() {
    return static_cast<int>(::getpid());
}

bool ProcessExists(int pid) {
    // Another user's process answers EPERM: it is there all the same.
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    // A process that ended stays until its parent collects it; it runs no more.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The line reads "pid (name) state ...", and the name may itself hold blanks and parentheses.
    // Searching from the end is therefore needed: in "812 (a (b) c) Z 1" the state is two
    // characters after the last ')'. Z is a zombie and X a dead process.
    const size_t name = line.rfind(')');
    return name == std::string::npos || name + 2 >= line.size() || (line[name + 2] != 'Z' && line[name + 2] != 'X');
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // A folder can pass the X_OK test too, so the regular-file test is needed.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace korv::platform
