#include "reports/viewer/MailReportFile.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/WholeFile.h"

#include <filesystem>

namespace korv::reports {

TMailReportFile::TMailReportFile(std::string path)
    : path_(path.empty() ? platform::StationPath(kMailReportFileName) : std::move(path)) {}

Status TMailReportFile::Write(std::string_view bytes) {
    if (sending())
        return Status::Busy(path_ + ": an e-mail that carries it is being sent");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    if (const int r = ReplaceWholeFile(path_, bytes); r != 0)
        return platform::FileStatus(r, path_, "cannot write the report to send");
    return Status::OK();
}

void TMailReportFile::EndSending() {
    if (sending_ > 0)
        --sending_;
}

} // namespace korv::reports
