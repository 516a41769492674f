#include "platform/Shortcuts.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace korv::platform {

namespace {

namespace fs = std::filesystem;

std::string Local8Bit(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

bool HasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// One argument of an Exec line: quoted when it holds a reserved character, with '"', '`', '$'
// and '\' escaped inside the quotes; '%' is doubled, as field codes start with it.
std::string ExecArgument(std::string_view arg) {
    constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
    const bool quoted = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quoted)
        out += '"';
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
    }
    if (quoted)
        out += '"';
    return out;
}

// A string value of a desktop entry: a backslash is written as two.
std::string EntryValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

Status ErrnoFailure(const std::string& path, std::string_view what, int err) {
    const std::string text = path + ": " + std::string(what) + ": " + std::strerror(err);
    if (err == EACCES || err == EPERM || err == EROFS)
        return Status::PermissionDenied(text);
    return Status::IOError(text);
}

// Writes `bytes` into `path` through a new file beside it renamed into place.
Status WriteFileWhole(const std::string& path, std::string_view bytes, mode_t mode) {
    const std::string temp = path + ".new" + std::to_string(getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return ErrnoFailure(temp, "create", errno);
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (err == 0 && ::fchmod(fd, mode) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return ErrnoFailure(path, "write", err);
    }
    return Status::OK();
}

} // namespace

std::string ReadShellFolder(ShellFolder folder) {
    switch (folder) {
    case ShellFolder::Desktop:
        return Local8Bit(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    case ShellFolder::Programs:
        return Local8Bit(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    case ShellFolder::Autostart: {
        if (geteuid() == 0) {
            // Every user's logon; the system's configuration folders come after the user's.
            const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
            const QString system = all.size() > 1 ? all.at(1) : QStringLiteral("/etc/xdg");
            return Local8Bit(system) + "/autostart";
        }
        const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return user.isEmpty() ? std::string() : Local8Bit(user) + "/autostart";
    }
    }
    return std::string();
}

Status DesktopEntryText(const Shortcut& shortcut, std::string* text) {
    if (shortcut.program.empty() || shortcut.program.front() != '/')
        return Status::InvalidArgument("'" + shortcut.program + "' is not the absolute path of a program");
    std::string exec = ExecArgument(shortcut.program);
    for (const auto& a : shortcut.args)
        exec += " " + ExecArgument(a);
    if (HasControl(exec) || HasControl(shortcut.name) || HasControl(shortcut.workFolder))
        return Status::InvalidArgument("a shortcut to " + shortcut.program +
                                       " cannot hold a control character in its name, paths or arguments");
    std::string t = "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Version=1.0\n"
                    "Name=" +
                    EntryValue(shortcut.name) + "\nExec=" + EntryValue(exec) + "\n";
    if (!shortcut.workFolder.empty())
        t += "Path=" + EntryValue(shortcut.workFolder) + "\n";
    t += "Terminal=false\n";
    *text = std::move(t);
    return Status::OK();
}

Status CreateShortcut(const Shortcut& shortcut, const std::string& linkFolder, const std::string& fileName) {
    std::string text;
    if (Status s = DesktopEntryText(shortcut, &text); !s.ok())
        return s;
    return WriteFileWhole(linkFolder + "/" + fileName, text, 0755);
}

Status DeleteToRecycleBin(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return Status::NotFound(path + ": no such file");
    // Without the user's data folder Qt (6.4) takes a trash below the current folder: the folder is
    // made first, as a desktop session has it.
    const std::string data = Local8Bit(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (!data.empty())
        fs::create_directories(data, ec);
    const QString original = QString::fromLocal8Bit(path.c_str());
    QFile file(original);
    if (!file.moveToTrash())
        return Status::IOError(path + ": could not be moved to the trash");
    if (!file.fileName().startsWith(QLatin1Char('/'))) {
        // Moved somewhere relative to the current folder, which is no trash: put it back.
        (void)QFile::rename(file.fileName(), original);
        return Status::IOError(path + ": no trash to move it to");
    }
    return Status::OK();
}

std::string RunAtLogonPath(std::string_view appName) {
    const std::string folder = ReadShellFolder(ShellFolder::Autostart);
    return folder.empty() ? std::string() : folder + "/" + std::string(appName) + ".desktop";
}

Status SetRunAtLogon(std::string_view appName, const std::string& program, const std::vector<std::string>& args,
                     bool write) {
    const std::string path = RunAtLogonPath(appName);
    if (path.empty())
        return Status::NotFound("no autostart folder (no home folder)");
    if (!write) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return ErrnoFailure(path, "remove", errno);
        return Status::OK();
    }
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec)
        return Status::IOError(fs::path(path).parent_path().string() + ": " + ec.message());
    std::string text;
    if (Status s = DesktopEntryText(Shortcut{std::string(appName), program, args, std::string()}, &text); !s.ok())
        return s;
    return WriteFileWhole(path, text, 0644);
}

} // namespace korv::platform
