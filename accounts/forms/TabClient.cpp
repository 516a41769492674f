/*
 * Shows a dossier's client data in a form and writes the operator's edits to the session's working
 * record as they are made. Load fills the boxes, leaving the current partition's share to
 * LoadPartition, and the textEdited slots carry changes the other way through StoreField. Qt sends
 * textEdited for typing but not for setText, so filling the form stores nothing. The city list is
 * filled separately by LoadCities, and its items must stay in the order of m_cities, because
 * SelectCity uses a position in one as an index into the other.
 */
#include "accounts/forms/TabClient.h"
#include "accounts/NoticeTab.h"
#include "accounts/forms/TabWidgets.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_TabClient.h"

#include <algorithm>

namespace korv::accounts {

using ui::StationText;
using ui::ToStation;

TTabClient::TTabClient(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::TTabClient), m_session(session) {
    // setupUi also connects the on_..._textEdited slots by object name, so renaming a box in the
    // form without its slot stops the storing with no compile error.
    m_ui->setupUi(this);
}

// Defined here, where Ui::TTabClient is complete; the header only declares it, and QScopedPointer
// needs the full type to delete it.
TTabClient::~TTabClient() = default;

void TTabClient::InitLangue(const TLangueTable& t) {
    m_ui->clientCliNoLabel->setText(StationText(t.TxtAccountNumber.view()));
    m_ui->editCliNomLabel->setText(StationText(t.TxtName.view()));
    m_ui->editCliAddLabel->setText(StationText(t.TxtAddress.view()));
    m_ui->editCliVilleLabel->setText(StationText(t.TxtCityStateProvince2.view()));
    m_ui->editCliZipLabel->setText(StationText(t.TxtZipCodePostalCode.view()));
    m_ui->editCliCourrielLabel->setText(StationText(t.TxtEMail.view()));
    m_ui->partitionGroupBox->setTitle(StationText(t.TxtPartition.view()).trimmed());
    m_ui->editCliPartNameLabel->setText(StationText(t.TxtPartitionName.view()));
    m_ui->editCliTel1Label->setText(StationText(t.TxtPhoneNumber.view()));
    m_ui->editCliTel2Label->setText(StationText(t.TxtPhoneNumber2.view()));
}

void TTabClient::LoadCities() {
    // Read into a local first, so a failed read keeps the old list and the combo box still matches
    // m_cities.
    std::vector<TCityItem> cities;
    if (!LoadCityList(&cities))
        return;
    m_cities = std::move(cities);
    m_ui->editCliVilleComboBox->clear();
    for (const TCityItem& c : m_cities)
        m_ui->editCliVilleComboBox->addItem(StationText(c.name), c.number);
    // Refilling loses the selection, and Qt selects the first item added to an empty combo box, so
    // the session's city has to be selected again.
    SelectCity();
}

void TTabClient::SelectCity() {
    m_ui->editCliVilleComboBox->setCurrentIndex(FindCityItem(m_cities, m_session.client().CityNumber));
}

void TTabClient::Load(TDossierSession& s) {
    m_ui->editCliNomLineEdit->setText(StationText(s.Text(TClientField::Name)));
    m_ui->editCliAdd1LineEdit->setText(StationText(s.Text(TClientField::Address1)));
    m_ui->editCliAdd2LineEdit->setText(StationText(s.Text(TClientField::Address2)));
    m_ui->editCliAdd3LineEdit->setText(StationText(s.Text(TClientField::Address3)));
    m_ui->editCliZipLineEdit->setText(StationText(s.Text(TClientField::Zip)));
    m_ui->editCliCourrielLineEdit->setText(StationText(s.Text(TClientField::Email)));
    SelectCity();
    LoadPartition(s);
}

namespace {

// The partition name's typing limit; the record holds 20.
constexpr int kPartitionNameTyped = 15;

} // namespace

void TTabClient::LoadPartition(TDossierSession& s) {
    m_ui->clientCliNoLineEdit->setText(StationText(s.PartitionCaption()));
    // Typing stops at 15 characters, but a longer stored name is shown whole, so that an edit of it
    // does not keep a cut copy.
    const QString name = StationText(s.Text(TClientField::PartitionName));
    // Set before the text, because setText cuts to the limit in force. A stored name of 18
    // characters gives a limit of 18, one of 9 gives 15.
    m_ui->editCliPartNameLineEdit->setMaxLength(std::max(kPartitionNameTyped, static_cast<int>(name.size())));
    m_ui->editCliPartNameLineEdit->setText(name);
    m_ui->editCliTel1LineEdit->setText(StationText(s.Text(TClientField::Phone1)));
    m_ui->editCliTel2LineEdit->setText(StationText(s.Text(TClientField::Phone2)));
    ShowLinkLook(m_ui->editCliTel2LineEdit, LooksLikeLink(s.Text(TClientField::Phone2)));
}

void TTabClient::SetReadOnly(bool readOnly) {
    // The caption box is left out, so making the tab editable does not open it for typing.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e != m_ui->clientCliNoLineEdit)
            e->setReadOnly(readOnly);
    m_ui->editCliVilleComboBox->setEnabled(!readOnly);
}

void TTabClient::StoreField(TClientField field, const QString& text) {
    m_session.SetText(field, ToStation(text));
}

void TTabClient::on_editCliNomLineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Name, text);
}
void TTabClient::on_editCliAdd1LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Address1, text);
}
void TTabClient::on_editCliAdd2LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Address2, text);
}
void TTabClient::on_editCliAdd3LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Address3, text);
}
void TTabClient::on_editCliZipLineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Zip, text);
}
void TTabClient::on_editCliCourrielLineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Email, text);
}
void TTabClient::on_editCliPartNameLineEdit_textEdited(const QString& text) {
    StoreField(TClientField::PartitionName, text);
    emit partitionNameEdited();
}
void TTabClient::on_editCliTel1LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Phone1, text);
}
void TTabClient::on_editCliTel2LineEdit_textEdited(const QString& text) {
    StoreField(TClientField::Phone2, text);
}

void TTabClient::on_editCliVilleComboBox_activated(int index) {
    // The item data holds the city's number, not its place in the list. It is stored before the
    // signal, so that a listener reading the session finds the new city.
    m_session.SetCity(m_ui->editCliVilleComboBox->itemData(index).toInt());
    emit cityChosen();
}

} // namespace korv::accounts
