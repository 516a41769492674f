/*
 * Shows one paged report and runs its save, print and mail commands as jobs on a shared work
 * panel. Each job captures its own shared pointer to the report, so loading another one meanwhile
 * does not disturb it, and leaves prompts and changes to the viewer to the closure it returns
 * through Finish. A command first refuses to start beside a running job, then asks its questions,
 * then starts. Mailing goes on from the written mail file to the composer, which takes the front
 * until it reports itself closed.
 */
#include "reports/viewer/EditorPrint.h"

#include "ui_EditorPrint.h"

#include "platform/NestedLoop.h"
#include "platform/Services.h"
#include "reports/viewer/LinePrinter.h"
#include "reports/viewer/ReportView.h"
#include "store/base/CodePage.h"
#include "store/text/LangueTable.h"
#include "ui/PageWorkPanel.h"
#include "ui/QtPrinterOutput.h"
#include "ui/QtText.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>

#include <unistd.h>

#include <filesystem>

namespace korv::reports {

namespace {

platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

// A new PDF file of KORV_PRINT_TO_PDF_DIR when that is set, else the printer the operator chooses.
std::unique_ptr<QPrinter> SystemPrinter(QWidget* parent) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (const std::string pdfDir = ui::PrintToPdfDir(); !pdfDir.empty()) {
        std::string path;
        int fd = -1;
        // The claim returns the new file's name together with an open descriptor. Only the name is
        // needed, as QPrinter opens the output itself, so the descriptor is closed straight after.
        if (Status s = ui::ClaimPdfFile(pdfDir, "report", &path, &fd); !s.ok()) {
            Prompter().Show(s.message());
            return nullptr;
        }
        ::close(fd);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(path));
        return printer;
    }
    QPrintDialog dialog(printer.get(), parent);
    platform::NestedLoopScope nested;
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return printer;
}

std::optional<std::string> SystemSaveName(QWidget* parent) {
    platform::NestedLoopScope nested;
    // The dialog's own overwrite question is switched off because FileSaveAs asks through
    // MayReplaceReport, which also covers names that come from chooseSaveName; otherwise the
    // operator would be asked twice.
    const QString name = QFileDialog::getSaveFileName(parent, QString(), QStringLiteral("Untitled.Rtf"),
                                                      QStringLiteral("Rich Text Files (*.RTF);;Text Files (*.TXT)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return std::nullopt;
    return name.toStdString();
}

} // namespace

QFont ReportFont(const TTextAttributes& a) {
    QFont f(a.name == QLatin1String("Courier New") ? QStringLiteral("Liberation Mono") : a.name);
    if (a.fixedPitch) {
        f.setStyleHint(QFont::Monospace, QFont::PreferMatch);
        f.setFixedPitch(true);
    }
    // QFont takes only sizes above zero, so zero or a negative size falls back to 10 points.
    f.setPointSize(a.pointSize > 0 ? a.pointSize : 10);
    f.setBold(a.bold);
    return f;
}

TKvEditor::TKvEditor(Context context, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TKvEditor), m_context(std::move(context)), m_popEditor(new QMenu(this)) {
    m_ui->setupUi(this);
    m_work = new console::TPageWork(this);
    setObjectName(QStringLiteral("KvEditor"));
    m_popEditor->setObjectName(QStringLiteral("popEditorMenu"));
    m_popEditor->addAction(m_ui->popAlarmesAction);
    m_popEditor->addSeparator();
    m_popEditor->addActions({m_ui->popSauveAction, m_ui->popImprimerAction, m_ui->popemailAction});
    m_popEditor->addSeparator();
    m_popEditor->addAction(m_ui->popSortirAction);

    connect(m_ui->popAlarmesAction, &QAction::triggered, this, [this] {
        if (m_context.alarmCommand)
            m_context.alarmCommand();
    });
    connect(m_ui->popSauveAction, &QAction::triggered, this, &TKvEditor::FileSaveAs);
    connect(m_ui->popImprimerAction, &QAction::triggered, this, &TKvEditor::FilePrint);
    connect(m_ui->popemailAction, &QAction::triggered, this, &TKvEditor::EmailButtonClick);
    connect(m_ui->popSortirAction, &QAction::triggered, this, &TKvEditor::PrintExitButtonClick);

    // An empty report stands in until the first load, so m_report is never null: report() and the
    // jobs dereference it without a test.
    m_report = TPagedReport::FromDocument({}, StationCodePage());
    SetTextAttributes(m_attributes);
    InitLangue();
    ApplyMailItem();
}

// Defined here because the header only forward-declares Ui::TKvEditor, and QScopedPointer needs
// the complete type to delete it.
TKvEditor::~TKvEditor() = default;

TReportView* TKvEditor::editor() const {
    return m_ui->editorTextEdit;
}

// Without a text table the captions stay as they are. The e-mail caption is left alone during a
// sending, since ApplyMailItem has put the progress text there.
void TKvEditor::InitLangue() {
    const auto texts = CurrentLangue();
    if (!texts)
        return;
    m_ui->popAlarmesAction->setText(ui::StationText(texts->TxtMonitoring.view()));
    m_ui->popSauveAction->setText(ui::StationText(texts->TxtSave.view()));
    m_ui->popImprimerAction->setText(ui::StationText(texts->TxtPrint.view()));
    m_ui->popSortirAction->setText(ui::StationText(texts->TxtExit3.view()));
    if (!m_mailInProgress)
        m_ui->popemailAction->setText(ui::StationText(texts->TxtEMail.view()));
}

Status TKvEditor::LoadEditorFile(const std::string& path) {
    std::shared_ptr<TPagedReport> report;
    // Opened into a local pointer, so a failure returns with the previous report, file name and
    // title untouched.
    if (Status s = TPagedReport::Open(path, StationCodePage(), &report); !s.ok())
        return s;
    m_report = std::move(report);
    Display();
    SetEditorFileName(path);
    return Status::OK();
}

void TKvEditor::SetEditorFileName(const std::string& path) {
    m_fileName = path;
    setWindowTitle(QStringLiteral("%1 - %2").arg(QFileInfo(QString::fromStdString(path)).fileName(),
                                                 QCoreApplication::applicationName()));
}

void TKvEditor::SetTextAttributes(const TTextAttributes& a) {
    m_attributes = a;
    const QFont font = ReportFont(a);
    m_ui->editorTextEdit->SetReportFont(font);
}

// Starts from the current attributes, so the font name carries over from report to report. Bold is
// only switched on here: passing false leaves the present setting. The viewer opens last, once
// text and font are in place, because Open makes listeners bring it to the front.
Status TKvEditor::ShowReport(const std::string& path, int points, bool bold) {
    if (Status s = LoadEditorFile(path); !s.ok())
        return s;
    TTextAttributes a = m_attributes;
    a.fixedPitch = true;
    a.pointSize = points;
    if (bold)
        a.bold = true;
    SetTextAttributes(a);
    Open();
    return Status::OK();
}

void TKvEditor::Open() {
    m_open = true;
    emit frontChanged();
}

void TKvEditor::Display() {
    m_ui->editorTextEdit->SetReport(m_report);
}

// The composer is held as a plain pointer, while its widget is a QPointer that turns null when the
// widget is destroyed. Testing the widget before calling IsOpen keeps a composer whose widget has
// gone from being called. FrontMenu makes the same test, so widget and menu belong to the same
// one.
QWidget* TKvEditor::Front() {
    if (m_composer && m_composerWidget && m_composer->IsOpen())
        return m_composerWidget;
    return this;
}

QMenu* TKvEditor::FrontMenu() {
    if (m_composer && m_composerWidget && m_composer->IsOpen())
        return m_composer->Menu();
    return m_popEditor;
}

void TKvEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

// Runs at each show, not just the first, so captions and the e-mail item follow the text table and
// configuration of that moment. A command-line name that is not a regular file is passed over
// silently; one that fails to load is reported and the earlier report stays.
void TKvEditor::FormShow() {
    if (!m_context.commandLineFile.empty() && std::filesystem::is_regular_file(m_context.commandLineFile)) {
        if (Status s = LoadEditorFile(m_context.commandLineFile); !s.ok())
            Prompter().Show(s.message());
    }
    InitLangue();
    ApplyMailItem();
    m_ui->popImprimerAction->setEnabled(true);
    if (window() != this && window()->isMinimized())
        window()->showNormal();
}

// A sending in progress outranks the configuration. Otherwise the item is enabled only when there
// is a configuration and it allows report mail; the caption is not restored here but in InitLangue
// or SetMailInProgress.
void TKvEditor::ApplyMailItem() {
    if (m_mailInProgress) {
        m_ui->popemailAction->setText(QString::fromLatin1(kMailSendingCaption));
        m_ui->popemailAction->setEnabled(false);
        return;
    }
    const auto config = m_context.config ? m_context.config() : nullptr;
    m_ui->popemailAction->setEnabled(config && ReportMailEnabled(*config));
}

void TKvEditor::SetMailInProgress(bool sending) {
    m_mailInProgress = sending;
    if (sending) {
        ApplyMailItem();
        return;
    }
    // The end of a sending gives the item back whatever the configuration says now.
    if (const auto texts = CurrentLangue())
        m_ui->popemailAction->setText(ui::StationText(texts->TxtEMail.view()));
    m_ui->popemailAction->setEnabled(true);
}

// The composer is forgotten before the signal goes out, so listeners that ask Front() and
// FrontMenu() in reply get the viewer again.
void TKvEditor::ComposerClosed() {
    m_composer = nullptr;
    m_composerWidget = nullptr;
    emit frontChanged();
    m_ui->editorTextEdit->setFocus();
}

bool TKvEditor::WorkRefused() {
    if (!m_work->Running())
        return false;
    // Said by the panel (a beep and "still at work") before any dialog or question is shown.
    (void)m_work->Start(std::string(), [](console::TWorkControl&) { return console::TPageWork::Finish(); });
    return true;
}

void TKvEditor::FileSaveAs() {
    if (WorkRefused())
        return;
    const std::optional<std::string> name =
        m_context.chooseSaveName ? m_context.chooseSaveName(this) : SystemSaveName(this);
    if (!name || name->empty())
        return;
    const auto texts = CurrentLangue();
    if (!MayReplaceReport(*name, *texts, Prompter()))
        return;
    // A report of hundreds of MB takes seconds: copied as the viewer's job, a part at a time.
    m_work->Start(texts->TxtSave.str(), [report = m_report, path = *name, this](console::TWorkControl& c) {
        // The shown name and title change only after a successful save, in the closure below. A
        // cancelled save also comes back as an error status, so the cancel flag is read separately
        // to keep the operator's own Cancel from raising a message.
        const Status s = ReplaceWithRtf(*report, path, "cannot save the report", CopyStep(c));
        const bool cancelled = c.Cancelled();
        return console::TPageWork::Finish([s, path, cancelled, this] {
            if (s.ok())
                SetEditorFileName(path);
            else if (!cancelled)
                Prompter().Show(s.message());
        });
    });
}

// The returned step holds the control by reference, so it may be used only while the job's
// function runs; each job passes it straight to its copy or print call.
TPagedReport::PartStep TKvEditor::CopyStep(console::TWorkControl& control) {
    return [&control](int64_t done, int64_t total) {
        // Told in MB: the panel counts "done of total".
        control.Progress(done >> 20, (total + (1 << 20) - 1) >> 20);
        // Stopped between parts, the file being written is removed and the one there stays; a print
        // is aborted.
        return control.Cancelled() ? Status::Refused("cancelled") : Status::OK();
    };
}

void TKvEditor::FilePrint() {
    if (WorkRefused())
        return;
    std::unique_ptr<QPrinter> printer = m_context.choosePrinter ? m_context.choosePrinter(this) : SystemPrinter(this);
    if (!printer)
        return;
    printer->setDocName(QFileInfo(QString::fromStdString(m_fileName)).fileName());
    // A report of hundreds of MB prints for minutes: printed as the viewer's job, Cancel between parts.
    std::shared_ptr<QPrinter> device(printer.release());
    // The font is worked out as the job is created, so a later change of attributes does not reach
    // a print under way. The printer is shared because both the job and its closing closure hold
    // it.
    m_work->Start(CurrentLangue()->TxtPrint.str(),
                  [report = m_report, font = ReportFont(m_attributes), device](console::TWorkControl& c) {
                      const Status s = PrintReport(*report, font, *device, CopyStep(c));
                      const bool cancelled = c.Cancelled();
                      return console::TPageWork::Finish([s, cancelled, device] {
                          if (!s.ok() && !cancelled)
                              Prompter().Show(s.message());
                      });
                  });
}

// The item's state is tested here as well, since the command can be called directly and not just
// from the menu. The connection and a sending already under way are checked before the copy
// starts, which spares a long copy that could not be used.
void TKvEditor::EmailButtonClick() {
    if (!m_ui->popemailAction->isEnabled())
        return;
    ReportComposer* composer = m_context.composer ? m_context.composer() : nullptr;
    const auto config = m_context.config ? m_context.config() : nullptr;
    if (!composer || !config || !m_context.mailFile || WorkRefused())
        return;
    const auto texts = CurrentLangue();
    if (!ConnectedForReportMail(*texts, Prompter()))
        return;
    if (m_context.mailFile->sending()) {
        Prompter().Show(kMailInProgressText);
        return;
    }
    m_work->Start(texts->TxtEMail.str(),
                  [report = m_report, file = m_context.mailFile, this](console::TWorkControl& c) {
                      const Status s = file->Write(*report, CopyStep(c));
                      const bool cancelled = c.Cancelled();
                      return console::TPageWork::Finish([s, cancelled, this] {
                          // Busy can still come back although sending() was tested above, because
                          // a sending may begin between that test and the write.
                          if (s.IsBusy())
                              Prompter().Show(kMailInProgressText);
                          else if (!s.ok() && !cancelled)
                              Prompter().Show(s.message());
                          // The composer opens on the viewer it belongs to, not over a page the operator went on to.
                          if (s.ok() && isVisible())
                              OpenComposer();
                      });
                  });
}

// Composer and configuration are fetched afresh, since either may have changed while the report
// was being copied.
void TKvEditor::OpenComposer() {
    ReportComposer* composer = m_context.composer ? m_context.composer() : nullptr;
    const auto config = m_context.config ? m_context.config() : nullptr;
    if (!composer || !config)
        return;
    // Composer and widget are stored before Compose, and frontChanged is sent after it, so that
    // Front() already finds an open composer when listeners ask.
    m_composer = composer;
    m_composerWidget = composer->Widget();
    composer->Compose(this, ReportMailText(*config, *CurrentLangue()));
    emit frontChanged();
}

// The open flag is cleared before the signals, so listeners see the viewer as closed. The report
// itself is kept, which lets Open() show it again.
void TKvEditor::PrintExitButtonClick() {
    m_open = false;
    hide();
    emit left();
    emit frontChanged();
}

} // namespace korv::reports
