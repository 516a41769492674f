// What the report viewer decides, without its window: the lines it prints, when it may mail, what
// its e-mail says, saving under another name and writing the report an e-mail carries.
#pragma once

#include "platform/Prompter.h"
#include "platform/Status.h"
#include "reports/viewer/MailReportFile.h"
#include "reports/viewer/ReportPages.h"
#include "reports/viewer/RtfReport.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace korv::reports {

// The text of a page mark as the viewer shows it.
inline constexpr char16_t kPageMarkText[] = u"\\page";
// The message of an e-mail report refused while another one is being sent.
inline constexpr char kMailInProgressText[] = "email is in progress, please try again later.";
// The e-mail item's caption while the composer sends.
inline constexpr char kMailSendingCaption[] = "Email is in progress";

// One step of a printed report: a line of text, or a form feed (a new page); each is followed by
// a line end.
struct TPrintStep {
    bool formFeed = false;
    QString text;

    bool operator==(const TPrintStep&) const = default;
};

// The steps that print the viewer's `lines`: every line but the last, which is never printed; a
// line that holds "\page" anywhere is a form feed, and none of its own text is printed.
std::vector<TPrintStep> PrintSteps(const QStringList& lines);
// The step of one line that is not the last.
TPrintStep PrintStep(const QString& line);

// The e-mail item is enabled when the station's e-mail address and mail server are both set and
// the data folder holds the e-mail animation EMAIL.AVI.
bool ReportMailEnabled(const TCompanyConfig& config);

// The subject and body the viewer gives the composer (station bytes): the configuration's report
// subject, or `TxtKorvaneReport` when it is empty; an empty line, the two report headers, an empty
// line and the report footer.
struct TReportMailText {
    std::string subject;
    std::vector<std::string> bodyLines;
};
TReportMailText ReportMailText(const TCompanyConfig& config, const TLangueTable& texts);

// Save as: when `path` exists, `prompter` asks `TxtSave`, a blank and the path (Yes, No, Cancel)
// and any answer but Yes writes nothing (*saved false, OK). Otherwise `doc` replaces the file whole
// (rich text whatever the name ends with). An error names the file.
[[nodiscard]] Status SaveReportAs(const TPagedReport& report, const std::string& path, const TLangueTable& texts,
                                  platform::Prompter& prompter, bool* saved);
// Its question alone: true when the file may be written (it is not there, or the answer is Yes).
bool MayReplaceReport(const std::string& path, const TLangueTable& texts, platform::Prompter& prompter);
[[nodiscard]] Status SaveReportAs(const TReportDocument& doc, int codePage, const std::string& path,
                                  const TLangueTable& texts, platform::Prompter& prompter, bool* saved);

// The e-mail command before its composer opens: asks `TxtAreYouConnectedTo` (Yes, No), then writes
// `doc` to the mail report file. False when it stops: No, or a write refused while an e-mail is
// being sent (the message kMailInProgressText is shown), or another write error (shown).
bool PrepareReportMail(const TPagedReport& report, TMailReportFile& file, const TLangueTable& texts,
                       platform::Prompter& prompter);
// Its question alone: true on Yes.
bool ConnectedForReportMail(const TLangueTable& texts, platform::Prompter& prompter);
bool PrepareReportMail(const TReportDocument& doc, int codePage, TMailReportFile& file, const TLangueTable& texts,
                       platform::Prompter& prompter);

} // namespace korv::reports
