/*
 * Lets the operator pick a port's line settings from four lists and hands them back as indexes.
 * Load must come before Chosen, which falls back on the loaded values.
 */
#include "receiver/forms/PortSettings.h"

#include "ui_PortSettings.h"

#include <QComboBox>

namespace korv {

namespace {

// The index travels as item data, so list order and label text may change freely.
void Fill(QComboBox* box, const std::vector<TLineChoice>& choices) {
    for (const TLineChoice& c : choices)
        box->addItem(QString::fromStdString(c.label), c.index);
}

void Select(QComboBox* box, uint8_t index) {
    // An index that is not offered finds -1 and leaves the list blank.
    box->setCurrentIndex(box->findData(index));
}

// A blank list returns the loaded value, so accepting the dialog does not alter a setting it could
// not show.
uint8_t ChosenIndex(const QComboBox* box, uint8_t kept) {
    return box->currentIndex() < 0 ? kept : static_cast<uint8_t>(box->currentData().toUInt());
}

} // namespace

TPortSettingsDialog::TPortSettingsDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::TPortSettingsDialog) {
    m_ui->setupUi(this);
    Fill(m_ui->baudComboBox, BaudChoices());
    Fill(m_ui->dataBitsComboBox, DataBitsChoices());
    Fill(m_ui->stopBitsComboBox, StopBitsChoices());
    Fill(m_ui->parityComboBox, ParityChoices());
}

TPortSettingsDialog::~TPortSettingsDialog() = default;

void TPortSettingsDialog::Load(const TLineIndexes& line) {
    m_loaded = line;
    Select(m_ui->baudComboBox, line.baud);
    Select(m_ui->dataBitsComboBox, line.dataBits);
    Select(m_ui->stopBitsComboBox, line.stopBits);
    Select(m_ui->parityComboBox, line.evenParity);
}

TLineIndexes TPortSettingsDialog::Chosen() const {
    return TLineIndexes{
        ChosenIndex(m_ui->baudComboBox, m_loaded.baud), ChosenIndex(m_ui->dataBitsComboBox, m_loaded.dataBits),
        ChosenIndex(m_ui->stopBitsComboBox, m_loaded.stopBits), ChosenIndex(m_ui->parityComboBox, m_loaded.evenParity)};
}

} // namespace korv
