// The report viewer (TKvEditor): shows, read-only and in a fixed-pitch font, the report file that a
// report page has just written (read a part at a time, whatever its size), and lets the operator save it under another
// name (F2), print it (F3) or mail it through the e-mail composer (F4); Esc leaves it. The program has three, one for
// each module that makes reports (ReportViewers.h).
//
// How a report page uses it:
//     viewer->ShowReport(path, points, bold);   // loads the file, sets the font, opens the viewer
// The viewer does not place itself: whoever it is shown for (the module page, the alarm screen)
// listens to frontChanged() and puts Front() in front with FrontMenu() as the held menu while
// IsOpen(). The menu's items carry the keys (F1 Monitoring, F2 Save, F3 Print, F4 E-Mail, Esc
// Exit); the window that holds the menu makes them act.
#pragma once

#include "platform/Status.h"
#include "reports/viewer/MailReportFile.h"
#include "reports/viewer/ReportPages.h"
#include "reports/viewer/RtfReport.h"
#include "reports/viewer/ViewerRules.h"
#include "store/config/Config.h"

#include <QPointer>
#include <QScopedPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenu;
class QPrinter;

namespace Ui {
class TKvEditor;
}

namespace korv::console {
class TPageWork;
class TWorkControl;
} // namespace korv::console

namespace korv::reports {

class TKvEditor;
class TReportView;

// The e-mail composer as a viewer hands its report over (admin/forms TMail implements it).
class ReportComposer {
public:
    virtual ~ReportComposer() = default;
    // The report is in the mail report file: take the subject and body of `text`, keep the address
    // typed or given, and open over `viewer`, which the composer tells when it closes
    // (TKvEditor::ComposerClosed) and while it sends (TKvEditor::SetMailInProgress).
    virtual void Compose(TKvEditor* viewer, const TReportMailText& text) = 0;
    virtual bool IsOpen() const = 0;
    virtual QWidget* Widget() = 0;
    virtual QMenu* Menu() = 0;
};

// The font settings of the viewer's text (all of it: a report has one format).
struct TTextAttributes {
    QString name = QStringLiteral("Courier New");
    int pointSize = 10;
    bool bold = false;
    bool fixedPitch = true;

    bool operator==(const TTextAttributes&) const = default;
};

// The font that draws `a`: Liberation Mono stands in for Courier New.
QFont ReportFont(const TTextAttributes& a);

class TKvEditor final : public QWidget {
    Q_OBJECT

public:
    struct Context {
        // The configuration of the moment (the e-mail item, the e-mail's subject and body).
        std::function<std::shared_ptr<const TCompanyConfig>()> config;
        // The report an e-mail carries. REQUIRES: set, and outlives the viewer.
        TMailReportFile* mailFile = nullptr;
        // The composer that takes the report when the operator mails it (the current one); none:
        // the e-mail item does nothing.
        std::function<ReportComposer*()> composer;
        // F1: the main window's alarm command.
        std::function<void()> alarmCommand;
        // The printer chosen for a print, set up; nullptr when the operator cancels. None: the
        // system's print dialog, or a new PDF file of KORV_PRINT_TO_PDF_DIR when that is set.
        std::function<std::unique_ptr<QPrinter>(QWidget* parent)> choosePrinter;
        // The path chosen in the save dialog (preset "Untitled.Rtf"); nullopt when cancelled. None:
        // the system's save dialog.
        std::function<std::optional<std::string>(QWidget* parent)> chooseSaveName;
        // A file named by the program's first argument: shown in every viewer each time one is
        // shown (empty: none).
        std::string commandLineFile;
    };

    explicit TKvEditor(Context context, QWidget* parent = nullptr);
    ~TKvEditor() override;

    // --- Handing a report over ---
    // Loads the report at `path` (LoadEditorFile), sets fixed pitch, `points` and, when `bold`, bold
    // alone, and opens the viewer. A file that cannot be read keeps the previous report and opens
    // nothing; the error names the file.
    [[nodiscard]] Status ShowReport(const std::string& path, int points, bool bold);
    // Replaces the shown report with the file at `path` and names the viewer after it.
    [[nodiscard]] Status LoadEditorFile(const std::string& path);
    // The file name, and the window title "<file name> - <application title>".
    void SetEditorFileName(const std::string& path);
    const TTextAttributes& GetTextAttributes() const { return m_attributes; }
    void SetTextAttributes(const TTextAttributes& a);

    // --- Being in front ---
    // From ShowReport until the operator leaves it.
    bool IsOpen() const { return m_open; }
    // Opens it without another report (the report shown last stays).
    void Open();
    // What is in front while the viewer is open: the composer it handed its report to while that is
    // open, else the viewer; and that one's menu.
    QWidget* Front();
    QMenu* FrontMenu();
    QMenu* PopEditor() const { return m_popEditor; }

    // --- What the composer tells it ---
    // While the composer sends: the e-mail item is disabled and says "Email is in progress".
    void SetMailInProgress(bool sending);
    // The composer closed: the viewer is in front again, its text focused.
    void ComposerClosed();

    // The menu's captions from the text table.
    void InitLangue();

    const std::string& fileName() const { return m_fileName; }
    // The report on show, read a part at a time.
    const TPagedReport& report() const { return *m_report; }
    TReportView* editor() const;
    bool mailInProgress() const { return m_mailInProgress; }
    // Save and E-mail copy the report, and Print prints it, as this job while the window goes on.
    console::TPageWork* work() const { return m_work; }

    // The commands of the menu.
    void FileSaveAs();
    void FilePrint();
    void EmailButtonClick();
    void PrintExitButtonClick();

signals:
    // Opened, left, or its composer opened or closed: whoever shows it puts Front() in front again.
    void frontChanged();
    // Left by its exit command.
    void left();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Display();
    void ApplyMailItem();
    void OpenComposer();
    // While the viewer's job runs, a second is refused before its dialog or question: true then.
    bool WorkRefused();
    // The copy's or print's progress in MB, stopped between two parts on Cancel.
    static TPagedReport::PartStep CopyStep(console::TWorkControl& control);

    const QScopedPointer<Ui::TKvEditor> m_ui;
    Context m_context;
    QMenu* const m_popEditor;
    std::shared_ptr<TPagedReport> m_report;
    std::string m_fileName;
    TTextAttributes m_attributes;
    bool m_open = false;
    bool m_mailInProgress = false;
    console::TPageWork* m_work = nullptr;
    ReportComposer* m_composer = nullptr;
    QPointer<QWidget> m_composerWidget;
};

} // namespace korv::reports
