/*
 * Shows and edits the billing part of an account record on two pages, writing to the dossier's
 * working copy through Qt signal handlers. Load copies the record into the boxes, and LoadService
 * adds the service choices and the currency symbol; neither sets off the handlers, which listen to
 * signals that Qt does not send for text set by code. Address, ledger and payments boxes store at
 * each keystroke, prices and raises when their box is left, and the service texts wait for Store.
 */
#include "accounts/forms/TabFacturation.h"

#include "accounts/BillingTabs.h"
#include "store/config/Config.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace korv::accounts {

using ui::StationText;
using ui::ToStation;

namespace {

// The "T" box: any key flips percent and currency, the key itself is not typed.
class KindFilter final : public QObject {
public:
    KindFilter(QObject* parent, std::function<void()> flip) : QObject(parent), flip_(std::move(flip)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Tab and Enter pass through, so the operator can leave the box by keyboard without
        // changing the kind.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter)
            return false;
        flip_();
        return true;
    }

private:
    std::function<void()> flip_;
};

// A price or raise box refuses the key or paste that would give it more digits than it keeps.
class PriceValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Answers Acceptable or Invalid, without Intermediate: Qt holds back editingFinished on Enter
    // until the validator accepts the text, and ReadPriceBox depends on that signal.
    State validate(QString& input, int&) const override {
        return PriceBoxFits(ToStation(input)) ? Acceptable : Invalid;
    }
};

} // namespace

TTabFacturation::TTabFacturation(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_pages(new QTabWidget(this)), m_number(new QLineEdit(this)),
      m_export(new QCheckBox(this)), m_payments(new QLineEdit(this)) {
    setObjectName(QStringLiteral("TabFacturation"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_labels[0] = new QLabel(this);
    m_number->setObjectName(QStringLiteral("FacturationCliNo"));
    // SetReadOnly leaves this box out, so it stays disabled: the number is only shown here.
    m_number->setEnabled(false);
    top->addWidget(m_labels[0]);
    top->addWidget(m_number);
    top->addStretch();
    outer->addLayout(top);
    m_pages->setObjectName(QStringLiteral("DossierBillingPages"));
    outer->addWidget(m_pages);

    // The order of the two pages matters: InitLangue titles them by index, address 0 and services
    // 1.
    BuildAddressPage();
    BuildServicesPage();
    ConnectBoxes();
    ui::LimitEditsToStationBytes(this);
}

// The billing address page: the accounting number, the address and the export box.
void TTabFacturation::BuildAddressPage() {
    auto* address = new QWidget(m_pages);
    address->setObjectName(QStringLiteral("DossierBillingAdresse"));
    auto* grid = new QGridLayout(address);
    // Index i means the same box in the names, the limits, the grid rows, the switch in
    // ConnectBoxes and the texts in Load. Index 7, for example, is the postal code, at most 20
    // characters. A change of order has to be made in all of them.
    static const char* const kNames[] = {"FacturationNoComptable", "FacturationNom",       "FacturationAttn",
                                         "FacturationAdresse1",    "FacturationAdresse2",  "FacturationAdresse3",
                                         "FacturationVille",       "FacturationCodePostal"};
    static const int kLimits[] = {8, 40, 40, 30, 30, 30, 40, 20};
    for (int i = 0; i < 8; ++i) {
        m_address[i] = new QLineEdit(address);
        m_address[i]->setObjectName(QLatin1String(kNames[i]));
        m_address[i]->setMaxLength(kLimits[i]);
        grid->addWidget(m_address[i], i, 1);
    }
    // Captions of rows 0..7; the second and third address lines have none.
    for (int row : {0, 1, 2, 3, 6, 7}) {
        // Slot 0 is the account number above the pages, so a caption sits in slot row + 1: row 3
        // in slot 4, row 7 in slot 8. Slots 5 and 6 stay null for the rows without a caption, and
        // InitLangue must not touch them.
        m_labels[row == 7 ? 8 : row + 1] = new QLabel(address);
        grid->addWidget(m_labels[row == 7 ? 8 : row + 1], row, 0);
    }
    m_export->setObjectName(QStringLiteral("DossierBillingExporter"));
    grid->addWidget(m_export, 8, 1);
    grid->setRowStretch(9, 1);
    m_pages->addTab(address, QString());
}

// The services page: a row a service line, then the payments left.
void TTabFacturation::BuildServicesPage() {
    auto* services = new QWidget(m_pages);
    services->setObjectName(QStringLiteral("DossierBillingDescription"));
    auto* sg = new QGridLayout(services);
    for (int c = 0; c < 5; ++c) {
        m_headings[c] = new QLabel(services);
        m_headings[c]->setFrameShape(QFrame::Panel);
        m_headings[c]->setEnabled(false);
        sg->addWidget(m_headings[c], 0, c);
    }
    for (int n = 0; n < kServiceLineCount; ++n)
        BuildServiceRow(services, sg, n);
    auto* payRow = new QHBoxLayout;
    m_paymentsLabel = new QLabel(services);
    m_payments->setObjectName(QStringLiteral("FacturationVersements"));
    m_payments->setMaximumWidth(60);
    payRow->addWidget(m_paymentsLabel);
    payRow->addWidget(m_payments);
    payRow->addStretch();
    // Headings take row 0 and the service lines start at row 1, so with five lines the payments go
    // in row 6 and the stretch in row 7.
    sg->addLayout(payRow, kServiceLineCount + 1, 0, 1, 5);
    sg->setRowStretch(kServiceLineCount + 2, 1);
    m_pages->addTab(services, QString());
}

// Service line `n`: its service, ledger number, price, raise and kind, each stored as it is edited.
void TTabFacturation::BuildServiceRow(QWidget* services, QGridLayout* sg, int n) {
    // The lambdas below capture `n` and look up the record's line again at each edit, so they keep
    // no pointer into the client record.
    Row& r = m_rows[n];
    r.service = new QComboBox(services);
    r.service->setObjectName(QStringLiteral("FactService%1Box").arg(n + 1));
    r.service->setEditable(true);
    r.service->lineEdit()->setMaxLength(40);
    r.service->setMinimumWidth(300);
    r.gl = new QLineEdit(services);
    r.gl->setObjectName(QStringLiteral("FactGL%1").arg(n + 1));
    r.price = new QLineEdit(services);
    r.price->setObjectName(QStringLiteral("FactPrix%1").arg(n + 1));
    r.raise = new QLineEdit(services);
    r.raise->setObjectName(QStringLiteral("FactIndex%1").arg(n + 1));
    r.kind = new QLineEdit(services);
    r.kind->setObjectName(QStringLiteral("FactGenre%1").arg(n + 1));
    r.kind->setMaximumWidth(30);
    // The box is the filter's parent, so both are destroyed together. Any nonzero
    // IncreaseIsPercent counts as percent: 0 becomes 1, and 1 becomes 0.
    r.kind->installEventFilter(new KindFilter(r.kind, [this, n] {
        TServiceLine& s = m_session.client().Services[static_cast<size_t>(n)];
        s.IncreaseIsPercent = s.IncreaseIsPercent ? 0 : 1;
        ShowKind(n);
    }));
    for (QLineEdit* e : {r.price, r.raise}) {
        e->setAlignment(Qt::AlignRight);
        e->setValidator(new PriceValidator(e));
    }
    sg->addWidget(r.service, n + 1, 0);
    sg->addWidget(r.gl, n + 1, 1);
    sg->addWidget(r.price, n + 1, 2);
    sg->addWidget(r.raise, n + 1, 3);
    sg->addWidget(r.kind, n + 1, 4);

    connect(r.service, &QComboBox::activated, this, [this, n](int k) {
        // `k` is a position in the list LoadService built from the same m_items. A negative answer
        // leaves the ledger number alone; the chosen text itself is stored later, by Store.
        const int32_t gl = ChosenServiceGl(k, m_items);
        if (gl >= 0) {
            m_rows[n].gl->setText(QString::number(gl));
            m_session.client().Services[static_cast<size_t>(n)].GlNumber = gl;
        }
    });
    connect(r.gl, &QLineEdit::textEdited, this, [this, n](const QString& text) {
        int32_t& gl = m_session.client().Services[static_cast<size_t>(n)].GlNumber;
        gl = ParseGlNumber(ToStation(text), gl);
        // Rewrites the box when it no longer reads as the stored number, so the two cannot drift
        // apart. Empty text is left alone, or the operator could not clear the box to type a new
        // number.
        if (!text.isEmpty() && QString::fromStdString(GlText(gl)) != text.trimmed())
            m_rows[n].gl->setText(QString::fromStdString(GlText(gl)));
    });
    // Waits for the end of editing because ReadPriceBox reformats the text, which would disturb
    // typing.
    connect(r.price, &QLineEdit::editingFinished, this,
            [this, n] { ReadPriceBox(m_rows[n].price, &m_session.client().Services[static_cast<size_t>(n)].Price); });
    connect(r.raise, &QLineEdit::editingFinished, this, [this, n] {
        ReadPriceBox(m_rows[n].raise, &m_session.client().Services[static_cast<size_t>(n)].Increase);
    });
}

// The address boxes store as they are typed; so do the export box and the payments left.
void TTabFacturation::ConnectBoxes() {
    for (int i = 0; i < 8; ++i) {
        connect(m_address[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            TClientRecord& c = m_session.client();
            // Only the postal code is put in capitals: h2x is stored as H2X, and the box is
            // corrected to match below.
            const std::string bytes = ToStation(i == 7 ? text.toUpper() : text);
            switch (i) {
            case 0:
                c.AccountingNumber = bytes;
                break;
            case 1:
                c.BillingName = bytes;
                break;
            case 2:
                c.BillingAttention = bytes;
                break;
            case 3:
                c.BillingAddress1 = bytes;
                break;
            case 4:
                c.BillingAddress2 = bytes;
                break;
            case 5:
                c.BillingAddress3 = bytes;
                break;
            case 6:
                c.BillingCity = bytes;
                break;
            default:
                c.BillingZip = bytes;
                break;
            }
            if (i == 7 && text != text.toUpper()) {
                // setText moves the cursor to the end, so its place is saved and restored for an
                // operator typing in the middle of the code.
                const int pos = m_address[7]->cursorPosition();
                m_address[7]->setText(text.toUpper());
                m_address[7]->setCursorPosition(pos);
            }
        });
    }
    // Qt does not send clicked for setChecked, so Load can set the box without writing to the
    // record.
    connect(m_export, &QCheckBox::clicked, this,
            [this](bool checked) { m_session.client().BillingExport = checked ? 1 : 0; });
    connect(m_payments, &QLineEdit::textEdited, this, [this](const QString& text) {
        uint8_t& p = m_session.client().PaymentsLeft;
        p = ParsePayments(ToStation(text), p);
        // Unlike the ledger box, an emptied box is refilled at once, because a number never equals
        // empty text. If "07" is read as 7, the box turns to "7".
        if (QString::number(p) != text)
            m_payments->setText(QString::number(p));
    });
}

TTabFacturation::~TTabFacturation() = default;

// Box and record agree afterwards in both cases: either the formatted text and the new amount are
// taken together, or neither is.
void TTabFacturation::ReadPriceBox(QLineEdit* box, double* field) {
    std::string shown;
    double value = 0;
    if (FormatPriceCents(ToStation(box->text()), &shown, &value).ok()) {
        box->setText(QString::fromStdString(shown));
        *field = value;
    } else {
        box->setText(QString::fromStdString(PriceText(*field))); // the stored amount stays
    }
}

QWidget* TTabFacturation::InnerPages() {
    return m_pages;
}

void TTabFacturation::InitLangue(const TLangueTable& t) {
    m_labels[0]->setText(ui::StationText(t.TxtAccountNumber));
    m_labels[1]->setText(ui::StationText(t.TxtLedgerAccountNumber));
    m_labels[2]->setText(ui::StationText(t.TxtName2));
    m_labels[3]->setText(ui::StationText(t.TxtAttn));
    m_labels[4]->setText(ui::StationText(t.TxtAddress2));
    m_labels[7]->setText(ui::StationText(t.TxtCityStateProvince));
    m_labels[8]->setText(ui::StationText(t.TxtZipCodePostalCode2));
    m_paymentsLabel->setText(ui::StationText(t.TxtPayments));
    m_export->setText(ui::StationText(t.TxtExportAccountInfo));
    m_pages->setTabText(0, ui::StationText(t.TxtBilling2));
    m_pages->setTabText(1, ui::StationText(t.TxtDescription));
    const QString headings[] = {ui::StationText(t.TxtServiceDescription), ui::StationText(t.TxtGL),
                                ui::StationText(t.TxtPrice), ui::StationText(t.TxtRaise), ui::StationText(t.TxtT)};
    for (int c = 0; c < 5; ++c)
        m_headings[c]->setText(headings[c]);
}

// Replaces everything the boxes show, including a typed service text that Store has not yet taken.
void TTabFacturation::Load(TDossierSession& s) {
    m_loading = true;
    const TClientRecord& c = s.client();
    m_number->setText(StationText(s.PartitionCaption()));
    const std::string_view texts[] = {c.AccountingNumber.view(), c.BillingName.view(),     c.BillingAttention.view(),
                                      c.BillingAddress1.view(),  c.BillingAddress2.view(), c.BillingAddress3.view(),
                                      c.BillingCity.view(),      c.BillingZip.view()};
    for (int i = 0; i < 8; ++i)
        m_address[i]->setText(StationText(texts[i]));
    m_export->setChecked(c.BillingExport != 0);
    m_payments->setText(QString::number(c.PaymentsLeft));
    LoadService();
    m_loading = false;
}

// Reads the item list and the company settings again at each load, so changed files show the next
// time. The currency must be settled before the loop, because ShowKind draws it.
void TTabFacturation::LoadService() {
    m_items = {};
    ReadInvoiceItems(m_items); // a missing file leaves the ten items empty
    TCompanyConfig config;
    m_currency = ReadCompanyConfig(kCompanyFile, &config).ok() && !config.CurrencySymbol.empty()
                     ? config.CurrencySymbol.str()
                     : std::string("$");
    const TClientRecord& c = m_session.client();
    for (int n = 0; n < kServiceLineCount; ++n) {
        const TServiceLine& s = c.Services[static_cast<size_t>(n)];
        Row& r = m_rows[n];
        r.service->clear();
        for (const std::string& choice : ServiceChoices(s, m_items))
            r.service->addItem(StationText(choice));
        // The first choice becomes the box text, and Store writes that text to the record unless
        // the operator picks or types another.
        r.service->setCurrentIndex(0);
        r.gl->setText(QString::fromStdString(GlText(s.GlNumber)));
        r.price->setText(QString::fromStdString(PriceText(s.Price)));
        r.raise->setText(QString::fromStdString(PriceText(s.Increase)));
        ShowKind(n);
    }
}

// Redraws the sign from the record, after a load and after each flip; the box text is never read
// back.
void TTabFacturation::ShowKind(int n) {
    const TServiceLine& s = m_session.client().Services[static_cast<size_t>(n)];
    m_rows[n].kind->setText(s.IncreaseIsPercent ? QStringLiteral("%") : StationText(m_currency));
}

// The other fields reach the working copy through their own handlers. Load must have run first: a
// box not yet filled gives an empty text, which would replace the stored one.
void TTabFacturation::Store(TDossierSession& s) {
    // The service text is taken from its box when the dossier is compared.
    for (int n = 0; n < kServiceLineCount; ++n)
        s.client().Services[static_cast<size_t>(n)].ServiceText = ToStation(m_rows[n].service->currentText());
}

void TTabFacturation::SetReadOnly(bool readOnly) {
    for (QLineEdit* e : m_address)
        e->setReadOnly(readOnly);
    m_payments->setReadOnly(readOnly);
    // Qt's check boxes and combo boxes have no read-only state, so they are disabled instead.
    m_export->setEnabled(!readOnly);
    for (Row& r : m_rows) {
        r.service->setEnabled(!readOnly);
        for (QLineEdit* e : {r.gl, r.price, r.raise, r.kind})
            e->setReadOnly(readOnly);
        // Read-only alone would not do: KindFilter sees the key before the box does and would
        // still flip the kind. A disabled box receives no keys.
        r.kind->setEnabled(!readOnly);
    }
}

} // namespace korv::accounts
