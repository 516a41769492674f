/*
 * Shows an account's security word and memo lines beside the emergency numbers of its city. Load
 * fills the widgets from the session; after that each edit goes straight back through a textEdited
 * slot and StoreField, so the tab has nothing to store when it is left. Memo lines are also tested
 * for looking like a link, on loading and whenever one is left.
 */
#include "accounts/forms/TabDivers.h"

#include "accounts/NoticeTab.h"
#include "accounts/forms/TabWidgets.h"

#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_TabDivers.h"

namespace korv::accounts {

using ui::StationText;
using ui::ToStation;

TTabDivers::TTabDivers(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TTabDivers), m_session(session) {
    // setupUi connects the on_..._textEdited slots by object name. A widget renamed in the form
    // without its slot would still accept typing, but the text would not reach the session.
    m_ui->setupUi(this);
    // A memo line that looks like an address or a path takes the link look when it is left.
    for (QLineEdit* e : NoteLines())
        connect(e, &QLineEdit::editingFinished, this, [e] { ShowLinkLook(e, LooksLikeLink(ToStation(e->text()))); });
}

std::array<QLineEdit*, 4> TTabDivers::NoteLines() const {
    return {m_ui->editDiversNote1LineEdit, m_ui->editDiversNote2LineEdit, m_ui->editDiversNote3LineEdit,
            m_ui->editDiversNote4LineEdit};
}

// Defined here, where the generated form class is complete: the scoped pointer has to delete it,
// and the header only declares it.
TTabDivers::~TTabDivers() = default;

void TTabDivers::InitLangue(const TLangueTable& t) {
    m_ui->diversCliNoLabel->setText(StationText(t.TxtAccountNumber.view()));
    m_ui->editDiversSecuriteLabel->setText(StationText(t.TxtSecurity2.view()));
    m_ui->editDiversNoteLabel->setText(StationText(t.TxtMemo.view()));
    // A general caption, until Load puts the city's name in its place.
    m_ui->emergencyGroupBox->setTitle(StationText(t.TxtCityStateProvince2.view()));
    m_ui->editDiversPoliceLabel->setText(StationText(t.TxtPolice.view()));
    m_ui->editDiversPompierLabel->setText(StationText(t.TxtFireDept.view()));
    m_ui->editDiversAmbulanceLabel->setText(StationText(t.TxtEmergency.view()));
}

// Setting a text from code does not emit textEdited, so loading never writes the values back into
// the session.
void TTabDivers::Load(TDossierSession& s) {
    m_ui->diversCliNoLineEdit->setText(StationText(s.PartitionCaption()));
    m_ui->editDiversSecuriteLineEdit->setText(StationText(s.Text(TClientField::Security)));
    m_ui->editDiversNote1LineEdit->setText(StationText(s.Text(TClientField::Note1)));
    m_ui->editDiversNote2LineEdit->setText(StationText(s.Text(TClientField::Note2)));
    m_ui->editDiversNote3LineEdit->setText(StationText(s.Text(TClientField::Note3)));
    m_ui->editDiversNote4LineEdit->setText(StationText(s.Text(TClientField::Note4)));
    // Needed here as well: editingFinished comes from the operator leaving a line, not from
    // setText.
    for (QLineEdit* e : NoteLines())
        ShowLinkLook(e, LooksLikeLink(ToStation(e->text())));
    const TCityRecord& c = s.city();
    // An account whose city has no name keeps the general caption, so the box is never left
    // untitled.
    m_ui->emergencyGroupBox->setTitle(c.CityName.empty() ? StationText(CurrentLangue()->TxtCityStateProvince2.view())
                                                         : StationText(c.CityName.view()));
    m_ui->editDiversPolice1LineEdit->setText(StationText(c.PolicePhone1.view()));
    m_ui->editDiversPolice2LineEdit->setText(StationText(c.PolicePhone2.view()));
    m_ui->editDiversPolice3LineEdit->setText(StationText(c.PolicePhone3.view()));
    m_ui->editDiversPompier1LineEdit->setText(StationText(c.FirePhone1.view()));
    m_ui->editDiversPompier2LineEdit->setText(StationText(c.FirePhone2.view()));
    m_ui->editDiversPompier3LineEdit->setText(StationText(c.FirePhone3.view()));
    m_ui->editDiversAmbulance1LineEdit->setText(StationText(c.AmbulancePhone1.view()));
    m_ui->editDiversAmbulance2LineEdit->setText(StationText(c.AmbulancePhone2.view()));
    m_ui->editDiversAmbulance3LineEdit->setText(StationText(c.AmbulancePhone3.view()));
}

// Covers the five lines that belong to the account; the city's numbers are not switched here.
void TTabDivers::SetReadOnly(bool readOnly) {
    for (QLineEdit* e : {m_ui->editDiversSecuriteLineEdit, m_ui->editDiversNote1LineEdit, m_ui->editDiversNote2LineEdit,
                         m_ui->editDiversNote3LineEdit, m_ui->editDiversNote4LineEdit})
        e->setReadOnly(readOnly);
}

// Runs at every keystroke with the line's whole text, not just the change: typing "AB" stores "A",
// then "AB".
void TTabDivers::StoreField(TClientField field, const QString& text) {
    m_session.SetText(field, ToStation(text));
}

void TTabDivers::on_editDiversSecuriteLineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Security, text);
}
void TTabDivers::on_editDiversNote1LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Note1, text);
}
void TTabDivers::on_editDiversNote2LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Note2, text);
}
void TTabDivers::on_editDiversNote3LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Note3, text);
}
void TTabDivers::on_editDiversNote4LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Note4, text);
}

} // namespace korv::accounts
