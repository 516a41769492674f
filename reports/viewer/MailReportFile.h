// The report an e-mail carries: "KvReport.Rtf" in the station folder. A report viewer writes it
// just before its e-mail composer opens; the composer attaches it and reads it while it sends. One
// object for the program, shared by the viewers and the composers; on the window's thread, but for a
// viewer's job that writes it.
#pragma once

#include "platform/Status.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korv::reports {

class TPagedReport;

inline constexpr char kMailReportFileName[] = "KvReport.Rtf";

class TMailReportFile {
public:
    // `path`: the file's full path; empty: "KvReport.Rtf" of the station folder.
    explicit TMailReportFile(std::string path = {});

    const std::string& path() const { return path_; }

    // Replaces the file with `bytes` (a new file renamed into place, the station folder made when it
    // is missing). Refused with Busy, and nothing written, while an e-mail carrying it is being sent.
    [[nodiscard]] Status Write(std::string_view bytes);
    // The same with the rich text of `report`, written a part at a time.
    // Off the window's thread too (a viewer's job); `step` as ReplaceWithRtf's.
    [[nodiscard]] Status Write(const TPagedReport& report, const std::function<Status(int64_t, int64_t)>& step = {});

    // An e-mail carrying the file is being sent between the two calls (they pair up; several
    // composers may send at once).
    void BeginSending() { ++sending_; }
    void EndSending();
    bool sending() const { return sending_ > 0; }

private:
    // Busy while an e-mail is being sent; makes the station folder when it is missing.
    [[nodiscard]] Status Ready() const;

    std::string path_;
    std::atomic<int> sending_ = 0;
};

} // namespace korv::reports
