/*
 * Binds the controls of the receiver's window to its model in both directions: apart from
 * Minimize, the slots pass the operator's actions to the model, and the model reports back through
 * the view methods, which update the window. Construction prepares the widgets, then creates the
 * model and takes captions, lists, font and setup box from it; the model's Show follows once the
 * window has first been shown. Closing the window and destroying it both close the model.
 */
#include "receiver/forms/KvComUnit.h"

#include "platform/Services.h"
#include "receiver/forms/PendingSound.h"
#include "receiver/forms/PortSettings.h"
#include "ui/QtText.h"
#include "ui_KvComUnit.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QPrinterInfo>
#include <QShortcut>
#include <QValidator>

namespace korv {

namespace {

// The VCL colours the setup box takes: grey while locked, silver while open.
const QColor kLockedColour(128, 128, 128);
const QColor kUnlockedColour(192, 192, 192);
const QColor kLockedTextColour(236, 236, 236);

// Edits that hold upper case only, as typed.
class UpperCaseValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Changes the text in place and accepts it, so no key is refused: typing "ab1" leaves "AB1" in
    // the edit.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

QString Text(std::string_view bytes) {
    return ui::StationText(bytes);
}

} // namespace

// The order matters: the model gets this window as its view, so the widgets must exist before it
// does, and the captions, lists and lock state are read from it only after Create.
TComMain::TComMain(ComMainOptions options, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TComMain), m_sound(new PendingSound(this)) {
    m_ui->setupUi(this);
    // A sound file found bad once it loads: the beep stands in for it, as for one that never loads.
    m_sound->SetFallback([] { platform::CurrentServices().prompter->Beep(); });
    m_ui->panelMessageLabel->hide();
    m_ui->passwordPanelFrame->hide();
    // The progress line shows only while there is progress to tell; its room stays.
    QSizePolicy progress = m_ui->debugLabel->sizePolicy();
    progress.setRetainSizeWhenHidden(true);
    // Its text never widens the window: what does not fit is cut short (ElideProgress).
    progress.setHorizontalPolicy(QSizePolicy::Ignored);
    m_ui->debugLabel->setSizePolicy(progress);
    m_ui->debugLabel->setMinimumWidth(0);
    // The label's width now follows the layout, not its text, so each resize has to cut the text
    // anew; eventFilter does that.
    m_ui->debugLabel->installEventFilter(this);
    // Its whole text is read under the mouse also while a box of the program is in front.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    m_ui->debugLabel->hide();
    m_ui->prefixEdit->setValidator(new UpperCaseValidator(m_ui->prefixEdit));
    m_ui->passwordEdit->setValidator(new UpperCaseValidator(m_ui->passwordEdit));
    m_ui->passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    // The password button is the panel's default and cancel button.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), m_ui->passwordPanelFrame);
    // Escape acts only while the focus is inside the password panel, not elsewhere in the window.
    cancel->setContext(Qt::WidgetWithChildrenShortcut);
    connect(cancel, &QShortcut::activated, m_ui->passwordButton, &QPushButton::click);
    QPalette bar = m_ui->runningProgressBar->palette();
    bar.setColor(QPalette::Highlight, Qt::yellow);
    m_ui->runningProgressBar->setPalette(bar);
    // Shows the box locked until the model can tell its state; the captions are not loaded yet, so
    // the call after ApplyCaptions sets title and button text again.
    ShowSetupLock(false);

    m_model = std::make_unique<ComMainModel>(this, std::move(options));
    m_model->Create();
    m_captions = ComMainCaptions(*CurrentLangue());
    ApplyCaptions();
    FillLists();
    ApplyListFont();
    ShowSetupLock(m_model->setupLock().unlocked());
    // Port 0 means that no port is shown; the setup box and the traffic page then stay as the form
    // made them.
    if (m_model->shownPort() != 0) {
        ShowSetupBox(m_model->setupBox());
        BringTrafficToFront(m_model->shownPort());
    }
}

// Runs while the widgets still exist, so whatever the model reports during Close has somewhere to
// go. After a normal closing of the window this is the second Close, which the model must
// therefore accept.
TComMain::~TComMain() {
    m_model->Close();
}

// Finds the memo by its object name in the form, so renaming one there breaks the link: port 3
// looks for "com3TrafficEdit". Returns nullptr when no such memo exists.
QPlainTextEdit* TComMain::trafficMemo(int port) const {
    return findChild<QPlainTextEdit*>(QStringLiteral("com%1TrafficEdit").arg(port));
}

// The dialog object is kept for reuse after it closes, so its existence alone does not mean that
// it is open.
TPortSettingsDialog* TComMain::portSettingsDialog() const {
    return m_portSettings && m_portSettings->isVisible() ? m_portSettings : nullptr;
}

// The setup box's title and the lock button's text are left out, since they depend on the lock
// state; ShowSetupLock sets them and must follow a change of captions.
void TComMain::ApplyCaptions() {
    const TComMainCaptions& c = m_captions;
    m_ui->workingLabel->setText(Text(c.workingOnPort));
    m_ui->passwordLabel->setText(Text(c.password));
    m_ui->receiverGroupBox->setTitle(Text(c.receiverOption));
    m_ui->portSettingsButton->setText(Text(c.portSettings));
    m_ui->saveButton->setText(Text(c.saveInfo));
    m_ui->miscGroupBox->setTitle(Text(c.misc));
    m_ui->compressCidCheckBox->setText(Text(c.compressContactId));
    m_ui->showHeartbeatCheckBox->setText(Text(c.showHeartbeat));
    m_ui->accountPrefixGroupBox->setTitle(Text(c.accountNumberPrefix));
    m_ui->prefixLabel->setText(Text(c.prefix));
    m_ui->receiverNumberCheckBox->setText(Text(c.receiverNumber));
    m_ui->lineNumberCheckBox->setText(Text(c.lineNumber));
    m_ui->trafficGroupBox->setTitle(Text(c.traffic));
    m_ui->panelMessageLabel->setText(Text(c.panelMessage));
    m_ui->printerGroupBox->setTitle(Text(c.printerBox));
    m_ui->minimizeButton->setText(Text(c.minimize));
}

void TComMain::FillLists() {
    m_ui->portComboBox->clear();
    for (const std::string& p : m_model->ports())
        m_ui->portComboBox->addItem(Text(p));
    // A name that is not in the list gives -1, which leaves the box with no choice.
    m_ui->portComboBox->setCurrentIndex(m_ui->portComboBox->findText(Text(m_model->shownPortName())));

    m_ui->receiverComboBox->clear();
    for (const std::string& name : m_model->modelNames())
        m_ui->receiverComboBox->addItem(Text(name));

    // Item 0 is the "none" entry, so the system's printers start at 1, and the model counts the
    // same way. With two printers the list has three items: a saved 2 picks the second printer,
    // while a saved 3 selects nothing.
    m_ui->alarmPrinterComboBox->clear();
    m_ui->alarmPrinterComboBox->addItem(Text(m_captions.printerNone));
    m_ui->alarmPrinterComboBox->addItems(QPrinterInfo::availablePrinterNames());
    const int printer = m_model->alarmPrinter();
    m_ui->alarmPrinterComboBox->setCurrentIndex(printer < m_ui->alarmPrinterComboBox->count() ? printer : -1);
}

// Replaces only the family, so each control keeps its own size and style; an empty family leaves
// the fonts as they are.
void TComMain::ApplyListFont() {
    const QString family = ui::CodePageFontFamily(m_model->listFontCodePage());
    if (family.isEmpty())
        return;
    const QList<QWidget*> controls{m_ui->portComboBox,      m_ui->receiverComboBox, m_ui->alarmPrinterComboBox,
                                   m_ui->setupGroupBox,     m_ui->receiverGroupBox, m_ui->accountPrefixGroupBox,
                                   m_ui->miscGroupBox,      m_ui->printerGroupBox,  m_ui->trafficGroupBox,
                                   m_ui->workingLabel,      m_ui->passwordLabel,    m_ui->prefixLabel,
                                   m_ui->panelMessageLabel, m_ui->prefixEdit,       m_ui->passwordEdit};
    for (QWidget* w : controls) {
        QFont f = w->font();
        f.setFamily(family);
        w->setFont(f);
    }
}

void TComMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events can come again, for instance after the window was hidden, but the model's start
    // must run once.
    if (m_shown)
        return;
    m_shown = true;
    // The window is shown on the screen only once this event is handled: the start's boxes come
    // after it, in front of it.
    QMetaObject::invokeMethod(
        this, [this] { m_model->Show(); }, Qt::QueuedConnection);
}

bool TComMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->debugLabel && event->type() == QEvent::Resize)
        ElideProgress();
    // The event is passed on, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TComMain::ElideProgress() {
    QLabel* line = m_ui->debugLabel;
    // Cuts from the whole text kept in m_progress, not from what the label shows, so a wider
    // window brings back words cut earlier.
    line->setText(line->fontMetrics().elidedText(m_progress, Qt::ElideRight, line->contentsRect().width()));
}

void TComMain::closeEvent(QCloseEvent* event) {
    m_model->Close();
    event->accept();
}

// --- ComMainView ---

void TComMain::ShowSetupLock(bool unlocked) {
    QGroupBox* box = m_ui->setupGroupBox;
    box->setEnabled(unlocked);
    // The title tells the present state, the button the step that would change it.
    box->setTitle(Text(unlocked ? m_captions.setupUnlocked : m_captions.setupLocked));
    m_ui->setupButton->setText(Text(unlocked ? m_captions.lockSetup : m_captions.unlockSetup));
    QPalette p = box->palette();
    p.setColor(QPalette::Window, unlocked ? kUnlockedColour : kLockedColour);
    // The locked box's captions stay readable on its grey (fields and buttons keep their light faces).
    p.setColor(QPalette::Disabled, QPalette::WindowText, kLockedTextColour);
    box->setPalette(p);
}

void TComMain::ShowPasswordPanel() {
    // What was typed the last time must not reappear when the panel opens again.
    m_ui->passwordEdit->clear();
    m_ui->passwordPanelFrame->show();
    m_ui->passwordPanelFrame->raise();
    m_ui->passwordEdit->setFocus();
}

void TComMain::HidePasswordPanel() {
    m_ui->passwordPanelFrame->hide();
}

void TComMain::EnablePasswordEntry(bool enabled) {
    m_ui->passwordEdit->setEnabled(enabled);
    m_ui->passwordButton->setEnabled(enabled);
    // A disabled edit loses the keyboard focus, so it is given back when entry is allowed again.
    if (enabled)
        m_ui->passwordEdit->setFocus();
}

void TComMain::ShowTraffic(int port, std::string_view text) {
    // Replaces the whole memo, so `text` must be all that is to be shown; a port without a memo is
    // ignored.
    if (QPlainTextEdit* memo = trafficMemo(port))
        memo->setPlainText(Text(text));
}

void TComMain::ShowProgress(std::string_view text) {
    // Within the window's width, whole in its tooltip.
    m_progress = Text(text);
    m_ui->debugLabel->setToolTip(m_progress);
    ElideProgress();
    m_ui->debugLabel->setVisible(!text.empty());
    // Painted at once: the intake that reports it is still at work on this thread.
    m_ui->debugLabel->repaint();
}

// Takes over a change of language while the window is open. FillLists is not used again, because
// clearing the lists would lose the current choices.
void TComMain::ShowCaptions() {
    m_captions = ComMainCaptions(*CurrentLangue());
    ApplyCaptions();
    // Only the lists' captions: what the operator chose in them stays.
    if (const std::vector<std::string> names = m_model->modelNames(); m_ui->receiverComboBox->count() > 0)
        m_ui->receiverComboBox->setItemText(0, Text(names.front()));
    if (m_ui->alarmPrinterComboBox->count() > 0)
        m_ui->alarmPrinterComboBox->setItemText(0, Text(m_captions.printerNone));
    ApplyListFont();
    ShowSetupLock(m_model->setupLock().unlocked());
    if (m_portSettings)
        m_portSettings->setWindowTitle(Text(m_captions.portSettings));
}

void TComMain::ShowSetupBox(const TSetupBox& box) {
    m_ui->receiverComboBox->setCurrentIndex(box.model);
    m_ui->receiverNumberCheckBox->setChecked(box.receiverNumber);
    m_ui->lineNumberCheckBox->setChecked(box.lineNumber);
    m_ui->compressCidCheckBox->setChecked(box.compressCid);
    m_ui->showHeartbeatCheckBox->setChecked(box.showHeartbeat);
    m_ui->prefixEdit->setText(Text(box.prefix));
}

void TComMain::BringTrafficToFront(int port) {
    // Pages count from 0 and ports from 1: COM3 is page 2. Setting the list's index from code does
    // not raise `activated`, so ChoosePort is not called back from here.
    m_ui->trafficStackedWidget->setCurrentIndex(port - 1);
    const int item = m_ui->portComboBox->findText(QStringLiteral("COM%1").arg(port));
    if (item >= 0)
        m_ui->portComboBox->setCurrentIndex(item);
}

void TComMain::FocusPrefix() {
    m_ui->prefixEdit->setFocus();
}

void TComMain::ShowSignOfLife(int position) {
    m_ui->runningProgressBar->setValue(position);
}

bool TComMain::PlayPendingSound(const std::string& path) {
    // False means the player has already failed on the file and the caller must act; a failure
    // found later, while loading, goes to the fallback set in the constructor.
    return m_sound->Play(QString::fromStdString(path));
}

// --- Controls ---

void TComMain::on_portComboBox_activated(int index) {
    m_model->ChoosePort(ui::ToStation(m_ui->portComboBox->itemText(index)));
}

void TComMain::on_portSettingsButton_clicked() {
    if (m_model->shownPort() == 0)
        return;
    // Made on first use and kept, with the connection made just this once; connecting at each
    // click would apply one acceptance several times.
    if (!m_portSettings) {
        m_portSettings = new TPortSettingsDialog(this);
        m_portSettings->setWindowTitle(Text(m_captions.portSettings));
        connect(m_portSettings, &QDialog::accepted, this,
                [this] { m_model->SetLineSettings(m_portSettings->Chosen()); });
    }
    // Loaded at each opening, so changes cancelled earlier or a different shown port leave nothing
    // stale. open() returns at once; the choice arrives through `accepted`.
    m_portSettings->Load(m_model->lineSettings());
    m_portSettings->open();
}

void TComMain::on_saveButton_clicked() {
    TSetupBox box;
    // This is -1 when no receiver is chosen, and it goes to the model like that.
    box.model = m_ui->receiverComboBox->currentIndex();
    box.receiverNumber = m_ui->receiverNumberCheckBox->isChecked();
    box.lineNumber = m_ui->lineNumberCheckBox->isChecked();
    box.compressCid = m_ui->compressCidCheckBox->isChecked();
    box.showHeartbeat = m_ui->showHeartbeatCheckBox->isChecked();
    box.prefix = ui::ToStation(m_ui->prefixEdit->text());
    (void)m_model->Save(box); // a failure was told
}

void TComMain::on_setupButton_clicked() {
    m_model->setupLock().SetupButtonClick();
}

void TComMain::on_passwordButton_clicked() {
    (void)m_model->setupLock().PasswordButtonClick(ui::ToStation(m_ui->passwordEdit->text()));
}

void TComMain::on_passwordEdit_returnPressed() {
    // Goes through the button, so Enter does nothing while EnablePasswordEntry has the button
    // disabled.
    m_ui->passwordButton->click();
}

void TComMain::on_alarmPrinterComboBox_activated(int index) {
    (void)m_model->ChooseAlarmPrinter(index); // a failure was told
}

void TComMain::on_minimizeButton_clicked() {
    showMinimized();
}

} // namespace korv
