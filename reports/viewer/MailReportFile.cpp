/*
 * Replaces the file an e-mail attaches, but only while no send is counted: both Write forms pass
 * Ready first, then put a whole file in place, from bytes at hand or streamed from a paged report.
 */
#include "reports/viewer/MailReportFile.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "reports/viewer/ReportPages.h"
#include "store/base/WholeFile.h"

#include <filesystem>

namespace korv::reports {

namespace {

constexpr char kCannotWrite[] = "cannot write the report to send";

} // namespace

TMailReportFile::TMailReportFile(std::string path)
    : path_(path.empty() ? platform::StationPath(kMailReportFileName) : std::move(path)) {}

Status TMailReportFile::Write(std::string_view bytes) {
    if (Status s = Ready(); !s.ok())
        return s;
    if (const int r = ReplaceWholeFile(path_, bytes); r != 0)
        return platform::FileStatus(r, path_, kCannotWrite);
    return Status::OK();
}

Status TMailReportFile::Write(const TPagedReport& report, const std::function<Status(int64_t, int64_t)>& step) {
    if (Status s = Ready(); !s.ok())
        return s;
    return ReplaceWithRtf(report, path_, kCannotWrite, step);
}

Status TMailReportFile::Ready() const {
    if (sending())
        return Status::Busy(path_ + ": an e-mail that carries it is being sent");
    std::error_code ec;
    // With ec nothing is thrown here; a folder that could not be made shows as the failure of the
    // write that follows.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    return Status::OK();
}

// An extra call leaves the count at 0; below that, the next BeginSending would not make sending()
// true.
void TMailReportFile::EndSending() {
    if (sending_ > 0)
        --sending_;
}

} // namespace korv::reports
