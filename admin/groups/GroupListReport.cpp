/*
 * Builds the printed group list through a callback handed to the report writer: one loop writes
 * the groups and counts them, and a helper writes the heading whenever a page starts. The
 * session's filter decides which groups appear. The date is read once, so every page carries the
 * same day, and a non-zero result of the writing becomes a Status.
 */
#include "admin/groups/GroupListReport.h"

#include "platform/FileError.h"
#include "store/accounts/Groups.h"
#include "store/base/TextHelpers.h"
#include "store/events/ReportFile.h"

namespace korv::groups {

namespace {

constexpr int kWidth = 80;

std::string Centred(std::string text) {
    CenterText(text, 255, kWidth);
    return text;
}

void WriteHeader(TReportFile& f, const TCompanyConfig& config, const TDateRec& today, int page) {
    // The paragraph and blank-line helpers need a counter, but its value is not read here: pages
    // are cut by counting groups.
    int lines = 0;
    WriteReportParagraph(f, "", lines);
    if (page > 0)
        WriteReportParagraph(f, std::string(70, ' ') + "Page : " + std::to_string(page), lines);
    WriteReportParagraph(f, "", lines);
    WriteReportParagraph(f, Centred(config.InstallationName.str()), lines);
    WriteReportParagraph(f, Centred("LISTE DES GROUPES"), lines);
    WriteReportParagraph(f, Centred(FormatDate(today, 'i')), lines);
    WriteReportBlankLines(f, lines, 3);
    WriteReportChars(f, ' ', 14);
    WriteReportText(f, "NOM");
    // 14 + 3 + 13 = 30 puts DESCRIPTION over the rows' second column at 14 + 16 = 30; change both
    // together.
    WriteReportChars(f, ' ', 13);
    WriteReportText(f, "DESCRIPTION");
    WriteReportBlankLines(f, lines, 3);
}

} // namespace

Status PrintGroupList(const Session& session, const TCompanyConfig& config, const std::atomic<bool>& cancelled,
                      std::string* path) {
    const int r = WriteReportFile(
        session, cancelled,
        [&](TReportFile& f) {
            const std::vector<std::string> groups = ListGroups(session.groupFilter);
            if (!groups.empty()) {
                TDateRec today;
                ReadLocalDate(today);
                int page = 0;
                int onPage = 0;
                bool full = true;
                int lines = 0;
                // Runs one pass beyond the last group: with 24 groups that pass writes the heading
                // of page 2, with 25 it writes nothing.
                for (size_t i = 0; i <= groups.size() && !f.cancelled(); ++i) {
                    if (full) {
                        ++page;
                        WriteHeader(f, config, today, page);
                        full = false;
                        onPage = 0;
                    }
                    if (i == groups.size())
                        break;
                    const std::string& name = groups[i];
                    WriteReportChars(f, ' ', 14);
                    WriteReportText(f, name);
                    WriteReportChars(f, ' ', 16 - static_cast<int>(name.size()));
                    WriteReportParagraph(f, ReadGroupDescription(name), lines);
                    WriteReportParagraph(f, "", lines);
                    if (++onPage == kGroupsPerPage) {
                        WriteReportPageBreak(f);
                        full = true;
                    }
                }
                // Also reached after a cancel, so the page begun last is still ended.
                WriteReportPageBreak(f);
            }
        },
        path);
    // path must not be null, since a failure reads the file's name through it.
    if (r != 0)
        return platform::FileStatus(r, *path, "write");
    return Status::OK();
}

} // namespace korv::groups
