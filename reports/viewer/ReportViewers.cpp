/*
 * Builds three editors that share one mail file and one composer lookup. The lookup runs each time
 * it is called, so SelectModule and SetComposer take effect without touching the editors. It holds
 * a pointer to this set and must not be called after the set is gone.
 */
#include "reports/viewer/ReportViewers.h"

namespace korv::reports {

ReportViewers::ReportViewers(TKvEditor::Context context, std::string mailFilePath)
    : m_mailFile(std::move(mailFilePath)) {
    context.mailFile = &m_mailFile;
    context.composer = [this] { return CurrentComposer(); };
    static constexpr const char* kNames[] = {"KvEditorAccounts", "KvEditorHistory", "KvEditorBilling"};
    for (size_t i = 0; i < m_viewers.size(); ++i) {
        auto* viewer = new TKvEditor(context);
        viewer->setObjectName(QString::fromLatin1(kNames[i]));
        TTextAttributes a = viewer->GetTextAttributes();
        a.name = QStringLiteral("Courier New");
        viewer->SetTextAttributes(a);
        m_viewers[i] = viewer;
    }
}

ReportViewers::~ReportViewers() {
    // A QPointer turns null once its viewer is destroyed elsewhere, and deleting null does
    // nothing.
    for (QPointer<TKvEditor>& viewer : m_viewers)
        delete viewer.data();
}

void ReportViewers::SelectModule(TReportModule module) {
    m_currentModule = static_cast<int>(module);
}

void ReportViewers::SetComposer(TReportModule module, ReportComposer* composer) {
    m_composers[static_cast<size_t>(module)] = composer;
}

ReportComposer* ReportViewers::CurrentComposer() const {
    return m_composers[m_currentModule < 0 ? 0 : static_cast<size_t>(m_currentModule)];
}

} // namespace korv::reports
