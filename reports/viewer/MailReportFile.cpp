#include "reports/viewer/MailReportFile.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "reports/viewer/ReportPages.h"
#include "store/base/WholeFile.h"

#include <filesystem>

namespace korv::reports {

TMailReportFile::TMailReportFile(std::string path)
    : path_(path.empty() ? platform::StationPath(kMailReportFileName) : std::move(path)) {}

Status TMailReportFile::Write(std::string_view bytes) {
    return WriteWith([bytes](const WholeFileWrite& write) { return write(bytes); });
}

Status TMailReportFile::Write(const TPagedReport& report) {
    Status read;
    const Status s = WriteWith([&](const WholeFileWrite& write) { return WriteRtfThrough(report, write, &read); });
    return read.ok() || s.IsBusy() ? s : read;
}

Status TMailReportFile::WriteWith(const std::function<int(const WholeFileWrite& write)>& produce) {
    if (sending())
        return Status::Busy(path_ + ": an e-mail that carries it is being sent");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    if (const int r = ReplaceWholeFileWith(path_, produce); r != 0)
        return platform::FileStatus(r, path_, "cannot write the report to send");
    return Status::OK();
}

void TMailReportFile::EndSending() {
    if (sending_ > 0)
        --sending_;
}

} // namespace korv::reports
