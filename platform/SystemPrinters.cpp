/*
 * Lists printers and submits print jobs by running the lpstat and lp commands. Both go through
 * RunSpooler, which blocks the calling thread until the command ends and turns its outcome into a
 * Status. A listing is then split into lines, trimmed and sorted.
 */
#include "platform/SystemPrinters.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <strings.h>

namespace korv::platform {

namespace {

// The spooler answers at once; a minute covers a loaded machine and a slow network spooler.
constexpr int kSpoolerWaitMs = 60000;
// lpstat's list is a line a printer; more than this is not a printer list.
constexpr qint64 kMaxListBytes = 1 << 20;

std::string Trimmed(const QByteArray& bytes) {
    return bytes.trimmed().left(400).toStdString();
}

// `out` may be null when the output does not matter; it is set only once the command exited with
// 0.
Status RunSpooler(const char* command, const QStringList& args, QByteArray* out) {
    const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(command));
    if (exe.isEmpty())
        return Status::Refused(std::string(command) + ": the print spooler's command is not installed (cups-client)");
    QProcess process;
    process.setProgram(exe);
    process.setArguments(args);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kSpoolerWaitMs))
        return Status::IOError(std::string(command) + ": could not be started");
    // The wait also collects the command's output, so a full pipe does not stall it.
    if (!process.waitForFinished(kSpoolerWaitMs)) {
        process.kill();
        // Waits for the killed process to be gone before `process` is destroyed.
        process.waitForFinished(kSpoolerWaitMs);
        return Status::IOError(std::string(command) + ": the print spooler did not answer within a minute");
    }
    const QByteArray err = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        // The spooler's messages name their command ("lp: ...").
        return Status::Refused(err.trimmed().isEmpty()
                                   ? std::string(command) + ": failed (exit " + std::to_string(process.exitCode()) + ")"
                                   : Trimmed(err));
    if (out) {
        *out = process.read(kMaxListBytes);
        // Bytes left after the read mean that more than 1048576 came; the call fails rather than
        // pass a cut list off as whole.
        if (process.bytesAvailable() > 0)
            return Status::IOError(std::string(command) + ": the printer list is too long");
    }
    return Status::OK();
}

// The sort needs a strict order, so equal names give false both ways. "laser/draft" splits at the
// first slash into "laser" and "draft"; a name without a slash has an empty instance.
bool SpoolerOrder(const std::string& a, const std::string& b) {
    const auto split = [](const std::string& s) {
        const size_t slash = s.find('/');
        return std::make_pair(s.substr(0, slash), slash == std::string::npos ? std::string() : s.substr(slash + 1));
    };
    const auto [nameA, instanceA] = split(a);
    const auto [nameB, instanceB] = split(b);
    if (int d = strcasecmp(nameA.c_str(), nameB.c_str()); d != 0)
        return d < 0;
    // The printer itself before its instances.
    if (instanceA.empty() || instanceB.empty())
        return instanceA.empty() && !instanceB.empty();
    return strcasecmp(instanceA.c_str(), instanceB.c_str()) < 0;
}

} // namespace

std::vector<std::string> SortedPrinterNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const auto& l : lines) {
        // The newline that ends the output leaves an empty piece after the split; it is dropped
        // here.
        const QByteArray name = QByteArray::fromStdString(l).trimmed();
        if (!name.isEmpty())
            names.push_back(name.toStdString());
    }
    // Names that differ only in case compare equal, so the stable sort keeps them in the spooler's
    // order.
    std::stable_sort(names.begin(), names.end(), SpoolerOrder);
    return names;
}

// On failure `names` is left untouched; on success its old content is replaced.
Status ListSystemPrinters(std::vector<std::string>* names) {
    QByteArray out;
    if (Status s = RunSpooler("lpstat", {QStringLiteral("-e")}, &out); !s.ok())
        return s;
    std::vector<std::string> lines;
    for (const QByteArray& line : out.split('\n'))
        lines.push_back(line.toStdString());
    *names = SortedPrinterNames(lines);
    return Status::OK();
}

// The "--" ends lp's options, so a path that starts with a dash is still read as a file.
Status SpoolFile(const std::string& printer, const std::string& path, const std::string& title) {
    // An argument list, never a shell line: the printer and title are the settings' and the page's.
    return RunSpooler("lp",
                      {QStringLiteral("-d"), QString::fromStdString(printer), QStringLiteral("-t"),
                       QString::fromStdString(title), QStringLiteral("--"), QString::fromLocal8Bit(path.c_str())},
                      nullptr);
}

} // namespace korv::platform
