// The main program's report viewers: one for each module that makes reports (KvEditorAccounts,
// KvEditorHistory, KvEditorBilling), the current one (KvEditor) and the current e-mail composer
// (Mail) that its reports are mailed with. The one entry point of report pages:
//
//     ReportViewers& viewers = ...;              // made once by the program (CreateReportEditors)
//     viewers.SelectModule(TReportModule::History);   // the module commands (F2, F3, F5) do this
//     Status s = viewers.Current()->ShowReport(path, 8, true);   // history page, billing page
//     Status s = viewers.KvEditorAccounts()->ShowReport(path, 11, true);  // account lists
//     Status s = viewers.CurrentOrAccounts()->ShowReport(path, 11, false); // alarm screen, groups
//
// A failed ShowReport (the file cannot be read, or is too large) says why; show it to the operator.
// Then put the viewer in front: a module page shows viewer->Front() while viewer->IsOpen() and
// follows its frontChanged() signal (see EditorPrint.h).
#pragma once

#include "reports/viewer/EditorPrint.h"
#include "reports/viewer/MailReportFile.h"

#include <QPointer>

#include <array>

namespace korv::reports {

enum class TReportModule { Accounts = 0, History = 1, Billing = 2 };

class ReportViewers {
public:
    // Creates the three viewers (no parent: whoever shows one takes it into its window) with the
    // font "Courier New". `context.composer` and `context.mailFile` are the set's own: the current
    // composer and the set's mail report file (`mailFilePath`, empty: KvReport.Rtf of the station
    // folder).
    explicit ReportViewers(TKvEditor::Context context, std::string mailFilePath = {});
    // Deletes the viewers that no window took over.
    ~ReportViewers();
    ReportViewers(const ReportViewers&) = delete;
    ReportViewers& operator=(const ReportViewers&) = delete;

    TKvEditor* Viewer(TReportModule module) const { return m_viewers[static_cast<size_t>(module)]; }
    TKvEditor* KvEditorAccounts() const { return Viewer(TReportModule::Accounts); }
    TKvEditor* KvEditorHistory() const { return Viewer(TReportModule::History); }
    TKvEditor* KvEditorBilling() const { return Viewer(TReportModule::Billing); }

    // KvEditor: the viewer of the module opened last; nullptr until one was.
    TKvEditor* Current() const {
        return m_currentModule < 0 ? nullptr : Viewer(static_cast<TReportModule>(m_currentModule));
    }
    // The viewer of the pages that have none of their own (alarm screen, configuration): the
    // current one, else the accounts module's.
    TKvEditor* CurrentOrAccounts() const { return Current() ? Current() : KvEditorAccounts(); }

    // The accounts, history and billing commands make their module's viewer and composer current.
    void SelectModule(TReportModule module);

    // The composers of the modules (admin/forms); the current one takes the reports mailed from any
    // viewer, the accounts module's while no module was opened. REQUIRES: each outlives the set.
    void SetComposer(TReportModule module, ReportComposer* composer);
    ReportComposer* CurrentComposer() const;

    TMailReportFile& mailFile() { return m_mailFile; }

private:
    TMailReportFile m_mailFile;
    std::array<QPointer<TKvEditor>, 3> m_viewers;
    std::array<ReportComposer*, 3> m_composers{};
    int m_currentModule = -1;
};

} // namespace korv::reports
