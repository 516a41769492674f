// The dossier's miscellaneous tab (TabDivers): the security word and the four note lines of the
// account, and the police, fire and ambulance numbers of its city (shown, not edited here).
#pragma once

#include "accounts/forms/DossierTabPage.h"

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TTabDivers;
}

namespace korv::accounts {

class TTabDivers final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the tab.
    explicit TTabDivers(TDossierSession& session, QWidget* parent = nullptr);
    ~TTabDivers() override;

    TDossierTab Tab() const override { return TDossierTab::Misc; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override;

private slots:
    void on_editDiversSecuriteLineEdit_textEdited(const QString& text);
    void on_editDiversNote1LineEdit_textEdited(const QString& text);
    void on_editDiversNote2LineEdit_textEdited(const QString& text);
    void on_editDiversNote3LineEdit_textEdited(const QString& text);
    void on_editDiversNote4LineEdit_textEdited(const QString& text);

private:
    void StoreField(TClientField field, const QString& text);

    const QScopedPointer<Ui::TTabDivers> m_ui;
    TDossierSession& m_session;
};

} // namespace korv::accounts
