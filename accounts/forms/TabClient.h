// The dossier's client tab (Tabclient): the account's name, addresses, city, postal code and e-mail,
// and the current partition's name and two telephones. Each box stores what is typed into the
// session's working record at once; the city list offers the cities of CITY.MDC by name.
#pragma once

#include "accounts/CityList.h"
#include "accounts/forms/DossierTabPage.h"

#include <QScopedPointer>
#include <QWidget>

#include <vector>

namespace Ui {
class TTabClient;
}

namespace korv::accounts {

class TTabClient final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the tab.
    explicit TTabClient(TDossierSession& session, QWidget* parent = nullptr);
    ~TTabClient() override;

    TDossierTab Tab() const override { return TDossierTab::Client; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override;

    // Fills the city list from CITY.MDC (LoadVilleCombo); a file that cannot be read leaves it.
    void LoadCities();
    // The caption box and the partition's name and telephones (after a partition change).
    void LoadPartition(TDossierSession& session);

signals:
    // The partition's name was edited (the partition items' hints follow it).
    void partitionNameEdited();
    // Another city was chosen (the miscellaneous tab's emergency numbers follow it).
    void cityChosen();

private slots:
    void on_editCliNomLineEdit_textEdited(const QString& text);
    void on_editCliAdd1LineEdit_textEdited(const QString& text);
    void on_editCliAdd2LineEdit_textEdited(const QString& text);
    void on_editCliAdd3LineEdit_textEdited(const QString& text);
    void on_editCliZipLineEdit_textEdited(const QString& text);
    void on_editCliCourrielLineEdit_textEdited(const QString& text);
    void on_editCliPartNameLineEdit_textEdited(const QString& text);
    void on_editCliTel1LineEdit_textEdited(const QString& text);
    void on_editCliTel2LineEdit_textEdited(const QString& text);
    void on_editCliVilleComboBox_activated(int index);

private:
    void StoreField(TClientField field, const QString& text);
    void SelectCity();

    const QScopedPointer<Ui::TTabClient> m_ui;
    TDossierSession& m_session;
    std::vector<TCityItem> m_cities;
};

} // namespace korv::accounts
