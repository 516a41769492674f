/*
 * Turns a program, its arguments and a work folder into desktop entry text and puts it in a file,
 * either in a folder the caller names or in the autostart folder. The text is checked and built in
 * memory first, so a refused shortcut leaves the older file untouched; the durable writer then
 * puts it in place. Folder lookups go through Qt, and an empty path stands for an unknown folder,
 * which callers must test before using it. Moving a file to the trash stands apart and shares only
 * the string conversion and the data folder lookup.
 */
#include "platform/Shortcuts.h"

#include "platform/DurableFile.h"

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

// The bytes are compared as unsigned char: as a signed char, a byte of 0x80 or above in an
// accented name would be negative and count as a control character.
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
    // An empty argument needs its quotes, or it would vanish from the Exec line and shift the
    // arguments after it.
    const bool quoted = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quoted)
        out += '"';
    for (char c : arg) {
        // Done with or without quotes: `50%` becomes `50%%`, and `/a b/$x` becomes `"/a b/\$x"`.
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
    // For Exec this comes on top of the escaping by ExecArgument: the argument `a\b` is first
    // `"a\\b"`, and here `"a\\\\b"`. A reader undoes the two layers in the opposite order.
    std::string out;
    for (char c : value) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Writes `bytes` into `path` whole (DurableFile.h), with the mode `mode`.
Status WriteFileWhole(const std::string& path, std::string_view bytes, mode_t mode) {
    DurableFileWriter w;
    Status s = w.Begin(path);
    if (s.ok())
        s = w.Append(bytes);
    // The mode is set before Commit, so the file never stands under its final name with another
    // mode. Unlike a mode given at creation, fchmod is not cut by the umask.
    if (s.ok() && ::fchmod(w.fd(), mode) != 0)
        s = DurableErrno(errno, path, "write");
    if (s.ok())
        s = w.Commit();
    return s;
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
            // Entry 0 is the user's own folder, so entry 1 is the first system one; with a single
            // entry the default is used.
            const QString system = all.size() > 1 ? all.at(1) : QStringLiteral("/etc/xdg");
            return Local8Bit(system) + "/autostart";
        }
        const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Without this test an unknown folder would come back as "/autostart", a path at the root
        // that callers would take for a real one.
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
    // Checking the finished Exec text covers the program and every argument at once, since quoting
    // neither adds nor removes control characters.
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
    // symlink_status looks at the link itself, so a link whose target is gone can still be moved
    // to the trash.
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
    // After a successful move, file.fileName() is the new path inside the trash and no longer
    // `path`, so a leading '/' tells a real trash from a relative one.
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
        // ENOENT also covers a missing autostart folder, so removing an entry twice succeeds.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return DurableErrno(errno, path, "remove");
        return Status::OK();
    }
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec)
        return Status::IOError(fs::path(path).parent_path().string() + ": " + ec.message());
    std::string text;
    // The empty last field leaves the work folder unset, so the entry gets no Path line.
    if (Status s = DesktopEntryText(Shortcut{std::string(appName), program, args, std::string()}, &text); !s.ok())
        return s;
    // Read permission for everyone matters when root writes the system entry, which other users'
    // sessions must read.
    return WriteFileWhole(path, text, 0644);
}

} // namespace korv::platform
