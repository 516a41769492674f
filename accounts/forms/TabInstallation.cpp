/*
 * Shows the installation part of the session's client record and carries edits back into it. The
 * constructor builds the widgets and connects them, so text typed by the user goes straight into
 * the record. Load works the other way, filling the widgets from the record with m_loading raised,
 * so that its own changes to the combo box are not taken for a choice of installer. Real choices
 * go through AssignInstallNo, and date steps through StepDate, from the arrow buttons or from keys
 * caught by eventFilter.
 */
#include "accounts/forms/TabInstallation.h"

#include "accounts/BillingTabs.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace korv::accounts {

using ui::StationText;
using ui::ToStation;

namespace {} // namespace

TTabInstallation::TTabInstallation(TDossierSession& session, const Session& login, QWidget* parent)
    : QWidget(parent), m_session(session), m_login(login), m_number(new QLineEdit(this)),
      m_installerPanel(new QWidget(this)), m_installer(new QComboBox(m_installerPanel)),
      m_phone1(new QLineEdit(m_installerPanel)), m_phone2(new QLineEdit(m_installerPanel)), m_date(new QLineEdit(this)),
      m_receiver(new QLineEdit(this)), m_transmitter(new QLineEdit(this)) {
    setObjectName(QStringLiteral("TabInstallation"));
    // The labels stay blank until InitLangue gives them their texts.
    for (QLabel*& l : m_labels)
        l = new QLabel(this);
    auto* grid = new QGridLayout(this);
    m_number->setObjectName(QStringLiteral("InstallationCliNo"));
    m_number->setEnabled(false);
    grid->addWidget(m_labels[0], 0, 0);
    grid->addWidget(m_number, 0, 1);

    m_installerPanel->setObjectName(QStringLiteral("GCInstallateurPanel"));
    auto* ip = new QGridLayout(m_installerPanel);
    ip->setContentsMargins(0, 0, 0, 0);
    m_installer->setObjectName(QStringLiteral("InstallatorComboBox"));
    m_installer->setMinimumWidth(300);
    m_phone1->setObjectName(QStringLiteral("InstallationInstallateurTel1"));
    m_phone2->setObjectName(QStringLiteral("InstallationInstallateurTel2"));
    // Both telephones come from the chosen installer's record, so they are shown and not typed.
    for (QLineEdit* e : {m_phone1, m_phone2})
        e->setReadOnly(true);
    // Adding these two labels to the panel's layout makes them children of the panel, so they grey
    // out with the combo box when the panel is disabled.
    auto* companyLabel = m_labels[1];
    auto* phoneLabel = m_labels[2];
    ip->addWidget(companyLabel, 0, 0);
    ip->addWidget(m_installer, 0, 1, 1, 2);
    ip->addWidget(phoneLabel, 1, 0);
    ip->addWidget(m_phone1, 1, 1);
    ip->addWidget(m_phone2, 1, 2);
    grid->addWidget(m_installerPanel, 1, 0, 1, 3);

    m_date->setObjectName(QStringLiteral("InstallationDate"));
    // The date takes no typing. It moves by whole steps through StepDate, and the event filter set
    // below gives the box its keys.
    m_date->setReadOnly(true);
    m_date->setMaximumWidth(110);
    m_date->installEventFilter(this);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(m_date);
    static const char* const kNames[] = {"DateInstallYear", "DateInstallMonth", "DateInstallDay"};
    // The loop and kNames[unit - 1] need the units to run 1, 2, 3 as year, month, day. Unit 2 with
    // kStepDown, for example, names its button DateInstallMonthDown.
    for (int unit = kStepYear; unit <= kStepDay; ++unit) {
        for (int direction : {kStepUp, kStepDown}) {
            auto* b = new QToolButton(this);
            b->setObjectName(QStringLiteral("%1%2").arg(
                QLatin1String(kNames[unit - 1]), direction == kStepUp ? QStringLiteral("Up") : QStringLiteral("Down")));
            b->setArrowType(direction == kStepUp ? Qt::UpArrow : Qt::DownArrow);
            // Without focus of their own, the arrows leave the keyboard in the box where the user
            // was.
            b->setFocusPolicy(Qt::NoFocus);
            connect(b, &QToolButton::clicked, this, [this, unit, direction] { StepDate(unit, direction); });
            m_dateButtons.push_back(b);
            dateRow->addWidget(b);
        }
    }
    dateRow->addStretch();
    grid->addWidget(m_labels[3], 2, 0);
    grid->addLayout(dateRow, 2, 1, 1, 2);

    grid->addWidget(m_labels[4], 3, 0, Qt::AlignTop);
    // The five notes take grid rows 3 to 7, which is why the receiver's telephone starts at row 8.
    for (int i = 0; i < 5; ++i) {
        m_info[i] = new QLineEdit(this);
        m_info[i]->setObjectName(QStringLiteral("InstallationInfo%1").arg(i + 1));
        m_info[i]->setMaxLength(40);
        grid->addWidget(m_info[i], 3 + i, 1, 1, 2);
        // textEdited comes from the user's typing and not from setText, so Load can fill these
        // boxes without writing back to the record.
        connect(m_info[i], &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_session.client().InstallationInfo[i] = ToStation(text); });
    }
    m_receiver->setObjectName(QStringLiteral("InstallationTelReceveur"));
    m_transmitter->setObjectName(QStringLiteral("InstallationTelTransmetteur"));
    for (QLineEdit* e : {m_receiver, m_transmitter})
        e->setMaxLength(20);
    grid->addWidget(m_labels[5], 8, 0);
    grid->addWidget(m_receiver, 8, 1);
    grid->addWidget(m_labels[6], 9, 0);
    grid->addWidget(m_transmitter, 9, 1);
    grid->setRowStretch(10, 1);
    grid->setColumnStretch(2, 1);
    connect(m_receiver, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_session.client().ReceiverPhone = ToStation(text); });
    connect(m_transmitter, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_session.client().TransmitterPhone = ToStation(text); });
    // Unlike textEdited, this signal also comes from changes made in code. When Load adds the
    // first item to the emptied combo box, Qt makes index 0 current, and without the m_loading
    // test that would assign installer 0 to the account.
    connect(m_installer, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_loading)
            AssignInstallNo(index);
    });
    ui::LimitEditsToStationBytes(this);
}

TTabInstallation::~TTabInstallation() = default;

// The indexes follow the constructor's layout: 0 the number, 1 and 2 the installer panel, 3 the
// date, 4 the notes, 5 and 6 the telephones. A label moved there must move here too.
void TTabInstallation::InitLangue(const TLangueTable& t) {
    m_labels[0]->setText(ui::StationText(t.TxtAccountNumber));
    m_labels[1]->setText(ui::StationText(t.TxtCompany));
    m_labels[2]->setText(ui::StationText(t.TxtPhoneNo));
    m_labels[3]->setText(ui::StationText(t.TxtInstallationDate2));
    m_labels[4]->setText(ui::StationText(t.TxtInfoOnTheInstallation));
    m_labels[5]->setText(ui::StationText(t.TxtReceiverPhoneNumber));
    m_labels[6]->setText(ui::StationText(t.TxtTransmitterPhoneNumber));
}

// The edit handlers write to m_session while this reads `s`, so both must name the same session
// for edits to reach the record shown. When the installer list cannot be read, the combo box, its
// telephones and the enabled states stay as they were.
void TTabInstallation::Load(TDossierSession& s) {
    m_loading = true;
    // A reference to the live record, not a copy: what TakeInstallerAccount changes further down
    // is seen through `c` at once.
    const TClientRecord& c = s.client();
    m_number->setText(StationText(s.PartitionCaption()));
    m_date->setText(IsDateEmpty(c.InstallationDate) ? QString() : StationText(FormatDate(c.InstallationDate, 'I')));
    for (int i = 0; i < 5; ++i)
        m_info[i]->setText(StationText(c.InstallationInfo[i].view()));
    m_receiver->setText(StationText(c.ReceiverPhone.view()));
    m_transmitter->setText(StationText(c.TransmitterPhone.view()));
    std::vector<TInstallerRecord> installers;
    if (ReadInstallerList(&installers)) {
        // An installer login adding an account: its installer, today, and its group's lists at once.
        if (m_login.IsInstallerLogin() && s.origin() == TDossierOrigin::Add) {
            // A failure is shown and loading goes on with whatever the record then holds.
            if (Status taken = TakeInstallerAccount(s.client(), m_login); !taken.ok())
                platform::CurrentServices().prompter->Show(taken.message());
            // The date box was filled before the account was taken, so it is filled again.
            m_date->setText(StationText(FormatDate(c.InstallationDate, 'I')));
        }
        m_installer->clear();
        // Cleared first, so that a record whose ClientInstaller matches no item leaves no
        // telephones of the installer shown before.
        m_current = TInstallerRecord();
        m_phone1->clear();
        m_phone2->clear();
        for (size_t n = 0; n < installers.size(); ++n) {
            m_installer->addItem(StationText(installers[n].InstallerName.view()));
            // Position in the list is the installer's number: ClientInstaller 2 picks the third
            // item. The signed comparison lets a negative number match nothing.
            if (static_cast<int>(n) == c.ClientInstaller) {
                m_current = installers[n];
                m_phone1->setText(StationText(m_current.InstallerPhone1.view()));
                m_phone2->setText(StationText(m_current.InstallerPhone2.view()));
            }
        }
        // An installer login may not change the installer or the date; its accounts are its group's.
        const bool installerLogin = m_login.IsInstallerLogin();
        m_date->setEnabled(!installerLogin);
        for (QToolButton* b : m_dateButtons)
            b->setEnabled(!installerLogin);
        m_installerPanel->setEnabled(!installerLogin);
        if (installerLogin)
            s.client().GroupSlots.SetSlot(0, m_login.groupFilter);
        // Needed because adding items left the first one current. It must come before m_loading
        // falls, or showing the stored installer would count as choosing it.
        m_installer->setCurrentIndex(c.ClientInstaller);
    }
    m_loading = false;
}

// Takes the installer at `index` for the account and shows the telephones ChooseInstaller left in
// m_current. A negative index means that no item is current, and changes nothing. A refusal is
// told to the user, and the telephones are still refreshed from m_current.
void TTabInstallation::AssignInstallNo(int index) {
    if (index < 0)
        return;
    TClientRecord& c = m_session.client();
    if (Status s = ChooseInstaller(c, static_cast<int16_t>(index), &m_current); !s.ok())
        platform::TellRefusal(*platform::CurrentServices().prompter, s);
    m_phone1->setText(StationText(m_current.InstallerPhone1.view()));
    m_phone2->setText(StationText(m_current.InstallerPhone2.view()));
}

// Steps the record's own date and shows the text that StepDateField hands back, so the box needs
// no parsing. The last argument, false, leaves dates before today open to the step.
void TTabInstallation::StepDate(int unit, int direction) {
    std::string text;
    (void)StepDateField(direction, m_session.client().InstallationDate, unit, text, false /*notInPast*/);
    m_date->setText(StationText(text));
}

// Page Up and Page Down step the month, the Up and Down arrows the day; the year has only its
// buttons. Returning true keeps these keys from the box, and all others go on to the usual
// handling. The isEnabled test holds the date still once Load has disabled the box for an
// installer login.
bool TTabInstallation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_date && event->type() == QEvent::KeyPress && m_date->isEnabled()) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_PageUp:
            StepDate(kStepMonth, kStepUp);
            return true;
        case Qt::Key_PageDown:
            StepDate(kStepMonth, kStepDown);
            return true;
        case Qt::Key_Up:
            StepDate(kStepDay, kStepUp);
            return true;
        case Qt::Key_Down:
            StepDate(kStepDay, kStepDown);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TTabInstallation::SetReadOnly(bool readOnly) {
    for (QLineEdit* e : m_info)
        e->setReadOnly(readOnly);
    m_receiver->setReadOnly(readOnly);
    m_transmitter->setReadOnly(readOnly);
    // Disabling the panel covers the combo box and both telephones in one call.
    m_installerPanel->setEnabled(!readOnly);
    for (QToolButton* b : m_dateButtons)
        b->setEnabled(!readOnly);
}

} // namespace korv::accounts
