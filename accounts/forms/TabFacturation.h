// The dossier's billing tab (TabFacturation): the billing address (page "Billing") and the five
// billed services (page "Description") of the account record, edited straight into the dossier's
// working copy; prices and raises are read as cents when their box is left.
#pragma once

#include "accounts/forms/DossierTabPage.h"
#include "store/config/InvoiceItems.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace korv::accounts {

class TTabFacturation final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    // REQUIRES: `session` outlives the tab.
    explicit TTabFacturation(TDossierSession& session, QWidget* parent = nullptr);
    ~TTabFacturation() override;

    TDossierTab Tab() const override { return TDossierTab::Billing; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void Store(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override;
    QWidget* InnerPages() override;

private:
    void BuildAddressPage();
    void BuildServicesPage();
    void BuildServiceRow(QWidget* services, QGridLayout* sg, int n);
    void ConnectBoxes();
    struct Row {
        QComboBox* service = nullptr;
        QLineEdit* gl = nullptr;
        QLineEdit* price = nullptr;
        QLineEdit* raise = nullptr;
        QLineEdit* kind = nullptr;
    };
    void LoadService();
    // Reads a left price or raise box as cents into `field`; a text that does not fit keeps it.
    void ReadPriceBox(QLineEdit* box, double* field);
    void ShowKind(int n);

    TDossierSession& m_session;
    QTabWidget* m_pages;
    QLineEdit* m_number;
    std::array<QLabel*, 9> m_labels{};
    std::array<QLineEdit*, 8> m_address{}; // ledger, name, attn, address 1..3, city, zip
    QCheckBox* m_export;
    QLineEdit* m_payments;
    QLabel* m_paymentsLabel = nullptr;
    std::array<QLabel*, 5> m_headings{};
    std::array<Row, kServiceLineCount> m_rows{};
    TInvoiceItems m_items{};
    std::string m_currency = "$";
    bool m_loading = false;
};

} // namespace korv::accounts
