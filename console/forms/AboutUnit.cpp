/*
 * Shows a fixed-size window with the product version and the maker's details, two of them as
 * clickable links. The constructor writes the version, which SetVersion can replace at any time;
 * the caption and the maker's texts are filled in by showEvent each time the program shows the
 * window. A clicked link goes to the desktop's own handler.
 */
#include "console/forms/AboutUnit.h"

#include "console/AboutInfo.h"
#include "console/Login.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"

#include "ui_AboutUnit.h"

#include <QDesktopServices>
#include <QShowEvent>
#include <QUrl>

namespace korv::console {

namespace {

// Both parts are escaped, so a text such as "a&b" reaches the rich-text label as "a&amp;b". The
// two-argument arg() fills both places in one pass, so a "%2" inside the target stays as it is.
QString Link(std::string_view target, std::string_view text) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size())).toHtmlEscaped(),
             QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped());
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QWidget(parent), m_ui(new Ui::TAboutForm) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    m_ui->linkLabel->setTextFormat(Qt::RichText);
    m_ui->mailLabel->setTextFormat(Qt::RichText);
    SetVersion(ui::StationText(kKorvaneVersion));
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::SetVersion(const QString& version) {
    m_ui->kvModelLabel->setText(version);
}

void TAboutForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; the texts are already there.
    if (event->spontaneous())
        return;
    const TAboutInfo info = PrepareAboutWindow();
    setWindowTitle(ui::StationText(info.caption));
    m_ui->veltIncLabel->setText(QString::fromUtf8(kMakerName));
    m_ui->adresseLabel->setText(QString::fromUtf8(kMakerAddress));
    m_ui->telephoneLabel->setText(QString::fromUtf8(kMakerTelephone));
    m_ui->linkLabel->setText(Link(kMakerWebAddress, kMakerWebAddress));
    m_ui->mailLabel->setText(Link(MakerMailLink(), kMakerMailAddress));
}

void TAboutForm::on_linkLabel_linkActivated(const QString& link) {
    QDesktopServices::openUrl(QUrl(link));
}

void TAboutForm::on_mailLabel_linkActivated(const QString& link) {
    QDesktopServices::openUrl(QUrl(link));
}

} // namespace korv::console
