/*
 * Holds the viewer's decisions around printing, saving and mailing a report. Lines become print
 * steps, and saving and mailing each put a question to the user before anything is written. The
 * versions that take a document wrap it as a paged report and pass it on, so both forms go through
 * the same questions and the same writing.
 */
#include "reports/viewer/ViewerRules.h"

#include "platform/FileError.h"
#include "platform/Paths.h"
#include "store/base/WholeFile.h"

#include <sys/stat.h>

namespace korv::reports {

// The last line gets no step: three lines give two steps, and one line or none gives an empty
// list.
std::vector<TPrintStep> PrintSteps(const QStringList& lines) {
    std::vector<TPrintStep> steps;
    if (lines.size() < 2)
        return steps;
    steps.reserve(static_cast<size_t>(lines.size() - 1));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        steps.push_back(PrintStep(lines[i]));
    return steps;
}

TPrintStep PrintStep(const QString& line) {
    // A page mark anywhere in the line makes the whole line a page step, and its other text is
    // dropped.
    if (line.contains(QStringView(kPageMarkText)))
        return {true, {}};
    return {false, line};
}

bool ReportMailEnabled(const TCompanyConfig& config) {
    // Both settings are needed; without them the disk is not looked at.
    if (config.StationEmail.empty() || config.SmtpServer.empty())
        return false;
    struct stat st {};
    return ::stat(platform::DataPath("EMAIL.AVI").c_str(), &st) == 0;
}

TReportMailText ReportMailText(const TCompanyConfig& config, const TLangueTable& texts) {
    TReportMailText m;
    m.subject = config.MailReportSubject.empty() ? texts.TxtKorvaneReport.str() : config.MailReportSubject.str();
    // Always five lines: a header or footer that is not set stays as an empty line.
    m.bodyLines = {"", config.MailReportHeader1.str(), config.MailReportHeader2.str(), "",
                   config.MailReportFooter.str()};
    return m;
}

Status SaveReportAs(const TReportDocument& doc, int codePage, const std::string& path, const TLangueTable& texts,
                    platform::Prompter& prompter, bool* saved) {
    return SaveReportAs(*TPagedReport::FromDocument(doc, codePage), path, texts, prompter, saved);
}

Status SaveReportAs(const TPagedReport& report, const std::string& path, const TLangueTable& texts,
                    platform::Prompter& prompter, bool* saved) {
    *saved = false;
    // A refusal is no error: the status is OK and *saved stays false, so a caller must look at
    // *saved to know whether a file was written.
    if (!MayReplaceReport(path, texts, prompter))
        return Status::OK();
    if (Status s = ReplaceWithRtf(report, path, "cannot save the report"); !s.ok())
        return s;
    *saved = true;
    return Status::OK();
}

bool PrepareReportMail(const TReportDocument& doc, int codePage, TMailReportFile& file, const TLangueTable& texts,
                       platform::Prompter& prompter) {
    return PrepareReportMail(*TPagedReport::FromDocument(doc, codePage), file, texts, prompter);
}

bool MayReplaceReport(const std::string& path, const TLangueTable& texts, platform::Prompter& prompter) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // something to replace.
    if (::lstat(path.c_str(), &st) != 0)
        return true;
    const std::string question = texts.TxtSave.str() + " " + path;
    // No and Cancel both refuse.
    return prompter.Ask(question, platform::Prompter::Buttons::YesNoCancel, platform::Prompter::Answer::Cancel) ==
           platform::Prompter::Answer::Yes;
}

bool ConnectedForReportMail(const TLangueTable& texts, platform::Prompter& prompter) {
    return prompter.Ask(texts.TxtAreYouConnectedTo.view(), platform::Prompter::Buttons::YesNo,
                        platform::Prompter::Answer::No) == platform::Prompter::Answer::Yes;
}

bool PrepareReportMail(const TPagedReport& report, TMailReportFile& file, const TLangueTable& texts,
                       platform::Prompter& prompter) {
    // Asked first, so that a refusal leaves the mail file untouched.
    if (!ConnectedForReportMail(texts, prompter))
        return false;
    const Status s = file.Write(report);
    // Busy is picked out before the general failure because it has a text of its own; other
    // failures show the message of the status.
    if (s.IsBusy()) {
        prompter.Show(kMailInProgressText);
        return false;
    }
    if (!s.ok()) {
        prompter.Show(s.message());
        return false;
    }
    return true;
}

} // namespace korv::reports
