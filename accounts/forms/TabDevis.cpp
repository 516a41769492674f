/*
 * Builds the pictures tab and moves its contents between the widgets, the dossier session and the
 * account's files. Load and PageChanged bring a page up to date through ShowPictures and ShowPdf,
 * which read the disk again on each call, so the commands that add or erase a file just call them
 * afterwards. Text typed in the quote box reaches the session through Store. A PDF has two stages:
 * PickPdf only remembers its path in m_picked, then ImportPdfCommand stores it and ShowPdf finds
 * it as m_found. Call LeaveAccount before loading another account, because Load drops a file
 * picked for a different one without asking.
 */
#include "accounts/forms/TabDevis.h"

#include "accounts/AccountPictures.h"
#include "platform/Services.h"
#include "store/text/LangueTable.h"
#include "ui/QtText.h"
#include "ui/StationEdits.h"

#include <QBuffer>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korv::accounts {

using ui::StationText;

namespace {

// Follows a file's path and a colon in both messages that use it, hence the lower case. It is said
// of a file that passed CheckPickedPdf but that the viewer could not load.
constexpr char kCannotShowPdf[] = "cannot be shown: it is no PDF document, or a damaged one";

// REQUIRES: the current services hold a prompter, as the pointer is dereferenced unchecked.
platform::Prompter& Prompter() {
    return *platform::CurrentServices().prompter;
}

// A picture slot: left click shows it full size, right click asks to delete it.
class PictureLabel final : public QLabel {
public:
    PictureLabel(QWidget* parent, std::function<void()> open, std::function<void()> remove)
        : QLabel(parent), m_open(std::move(open)), m_remove(std::move(remove)) {}

protected:
    // Acts on the press, not the release; a middle or side button does nothing.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton)
            m_remove();
        else if (e->button() == Qt::LeftButton)
            m_open();
    }

private:
    std::function<void()> m_open, m_remove;
};

// Runs its one action on a press of any button: on the full size picture each click leads back to
// the slots.
class ClickLabel final : public QLabel {
public:
    ClickLabel(QWidget* parent, std::function<void()> click) : QLabel(parent), m_click(std::move(click)) {}

protected:
    void mousePressEvent(QMouseEvent*) override { m_click(); }

private:
    std::function<void()> m_click;
};

} // namespace

// Widgets made here without a parent get one when they enter a tab widget, a stack or a layout, so
// the tab owns them all and nothing is deleted by hand.
TTabDevis::TTabDevis(TDossierSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_pages(new QTabWidget(this)), m_quote(new QPlainTextEdit),
      m_jpegStack(new QStackedWidget), m_document(new QPdfDocument(this)), m_pdfView(new QPdfView),
      m_invitation(new QPushButton), m_resize(new QPushButton("+")) {
    setObjectName("tabDevis");
    m_pages->setObjectName("dossierDevisTabWidget");
    m_quote->setObjectName("editDevisPlainTextEdit");
    ui::LimitTextToStation(m_quote);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);

    // The pages must be added in the order of the Page enum, because its values are compared with
    // the tab index: TXT 0, JPG 1, PDF 2.
    m_pages->addTab(m_quote, "TXT");

    auto* slotGrid = new QWidget;
    auto* grid = new QGridLayout(slotGrid);
    for (int i = 0; i < kPictureCount; ++i) {
        // Slots count from 1 in the file calls and object names, the arrays from 0. There are
        // three to a row: slot 5 has i = 4 and lands in row 1, column 1.
        const int slot = i + 1;
        auto* cell = new QStackedWidget;
        auto* panel = new QPushButton;
        panel->setObjectName(QString("imagePanel%1PushButton").arg(slot));
        panel->setMinimumSize(200, 120);
        connect(panel, &QPushButton::clicked, this, [this, slot] {
            // Checked on the click too: SetReadOnly leaves these buttons alone, and ShowPictures
            // greys them only when it next runs.
            if (m_readOnly)
                return;
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "Jpeg (*.jpg *.JPG)");
            if (!file.isEmpty())
                AddPicture(slot, file);
        });
        auto* image = new PictureLabel(
            cell, [this, slot] { ShowFullPicture(slot); }, [this, slot] { DeletePictureCommand(slot); });
        image->setObjectName(QString("image%1Label").arg(slot));
        image->setMinimumSize(200, 120);
        image->setAlignment(Qt::AlignCenter);
        // The order matters: page 0 is the button of an empty slot and page 1 the picture, as
        // ShowPictures and pictureShown expect. Both also reach the cell as the image's parent
        // widget, so nothing may be put between the two.
        cell->addWidget(panel);
        cell->addWidget(image);
        m_slotPanels[static_cast<size_t>(i)] = panel;
        m_slotImages[static_cast<size_t>(i)] = image;
        grid->addWidget(cell, i / 3, i % 3);
    }
    m_fullImage = new ClickLabel(nullptr, [this] { m_jpegStack->setCurrentIndex(0); });
    m_fullImage->setObjectName("fullImageLabel");
    m_fullImage->setAlignment(Qt::AlignCenter);
    m_jpegStack->addWidget(slotGrid);
    m_jpegStack->addWidget(m_fullImage);
    m_pages->addTab(m_jpegStack, "JPG");

    auto* pdfPage = new QWidget;
    auto* pdfLayout = new QGridLayout(pdfPage);
    m_pdfView->setObjectName("pdfView");
    m_pdfView->setDocument(m_document);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_invitation->setObjectName("panel1PushButton");
    m_invitation->setFlat(true);
    m_resize->setObjectName("resizePushButton");
    m_resize->setFixedSize(28, 24);
    // The viewer and the invitation share one grid cell; ShowPdf shows at most one of them.
    pdfLayout->addWidget(m_pdfView, 0, 0);
    pdfLayout->addWidget(m_invitation, 0, 0);
    pdfLayout->addWidget(m_resize, 0, 1, Qt::AlignTop);
    connect(m_invitation, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "Acrobat (*.pdf *.PDF)");
        if (!file.isEmpty())
            PickPdf(file);
    });
    connect(m_resize, &QPushButton::clicked, this, [this] { Enlarge(); });
    m_pages->addTab(pdfPage, "PDF");
    // Connected last: adding the first page already changes the current index, and PageChanged
    // would then reach the session while the tab is still being built.
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
}

TTabDevis::~TTabDevis() = default;

QWidget* TTabDevis::InnerPages() {
    return m_pages;
}

void TTabDevis::InitLangue(const TLangueTable& t) {
    for (int i = 0; i < kPictureCount; ++i)
        m_slotPanels[static_cast<size_t>(i)]->setText(StationText(t.TxtPictures.view()) + QString(" %1").arg(i + 1));
    m_invitation->setText(StationText(t.TxtClickHereToSelect.view()));
}

// Only the quote box follows at once. The slot buttons, the invitation and the quote page's
// visibility are worked out when the pages are next shown, so the mode should be set before Load.
void TTabDevis::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    m_quote->setReadOnly(readOnly);
}

void TTabDevis::Load(TDossierSession& session) {
    // A save or another partition keeps the file picked; the question comes when the account is left.
    if (session.client().Account.str() != m_pickedFor)
        m_picked.clear();
    // Replaces whatever is in the box: typed text that has to survive must go through Store first.
    m_quote->setPlainText(StationText(session.quote()));
    // The viewer hides an empty quote page.
    m_pages->setTabVisible(kTextPage, !(m_readOnly && session.quote().empty()));
    m_jpegStack->setCurrentIndex(0);
    ShowPictures();
    ShowPdf();
}

void TTabDevis::Store(TDossierSession& session) {
    // A read-only tab never writes its box back to the session.
    if (m_readOnly)
        return;
    const std::string typed = ui::ToStation(m_quote->toPlainText());
    if (typed != session.quote())
        session.quote() = typed;
}

void TTabDevis::PageChanged() {
    const int page = m_pages->currentIndex();
    if (page == kTextPage) {
        // Stored before the reload, since the box is then rewritten from the session's quote and
        // would lose what was typed.
        Store(m_session);
        m_session.ReloadQuote();
        const QString text = StationText(m_session.quote());
        // Setting the text resets the cursor and the undo history, so an unchanged quote is left
        // alone.
        if (m_quote->toPlainText() != text)
            m_quote->setPlainText(text);
    } else if (page == kJpegPage) {
        ShowPictures();
    } else {
        ShowPdf();
    }
    // On the PDF page ShowPdf has already sent the state of the menu items; the other two pages
    // hide them.
    if (page != kPdfPage)
        emit pdfItemsChanged(false, false, false);
}

// REQUIRES: `slot` is 1 to kPictureCount; it is not checked.
bool TTabDevis::pictureShown(int slot) const {
    auto* cell = qobject_cast<QStackedWidget*>(m_slotImages[static_cast<size_t>(slot - 1)]->parentWidget());
    return cell && cell->currentIndex() == 1;
}

bool TTabDevis::invitationShown() const {
    // Asks isHidden and not isVisible, which would also be false whenever another page is in
    // front.
    return !m_invitation->isHidden();
}

void TTabDevis::ShowPictures() {
    const std::string account = m_session.client().Account.str();
    for (int i = 0; i < kPictureCount; ++i) {
        QLabel* image = m_slotImages[static_cast<size_t>(i)];
        auto* cell = qobject_cast<QStackedWidget*>(image->parentWidget());
        QImageReader reader(QString::fromStdString(PicturePath(account, i + 1)), "JPG");
        const QImage picture = HasPicture(account, i + 1) ? reader.read() : QImage();
        // A missing file and one that cannot be decoded end alike: the slot shows its button,
        // usable only when the tab may be edited.
        if (picture.isNull()) {
            image->clear();
            cell->setCurrentIndex(0);
            m_slotPanels[static_cast<size_t>(i)]->setEnabled(!m_readOnly);
            continue;
        }
        // Fitted into the label, taken as at least 200 x 120, with its proportions kept: a 1600 x
        // 1200 picture in a 200 x 120 slot becomes 160 x 120.
        image->setPixmap(QPixmap::fromImage(
            picture.scaled(image->size().expandedTo(QSize(200, 120)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        cell->setCurrentIndex(1);
    }
}

bool TTabDevis::AddPicture(int slot, const QString& file) {
    if (m_readOnly)
        return false;
    // Checked before the reader opens the file.
    if (Status s = CheckPickedPicture(file.toStdString()); !s.ok()) {
        Prompter().Show(s.message());
        return false;
    }
    QImageReader reader(file);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        Prompter().Show(ui::ToStation(file + ": " + reader.errorString()));
        return false;
    }
    // The slot gets the decoded picture encoded anew as JPEG, not a copy of the picked file's
    // bytes.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "JPG")) {
        Prompter().Show(ui::ToStation(file));
        return false;
    }
    // The length is passed along because JPEG data contains zero bytes, which would cut a plain C
    // string short.
    const Status saved =
        SavePicture(m_session.client().Account.view(), slot, std::string_view(jpeg.constData(), jpeg.size()));
    if (!saved.ok()) {
        Prompter().Show(saved.message());
        return false;
    }
    ShowPictures();
    return true;
}

void TTabDevis::DeletePictureCommand(int slot) {
    if (m_readOnly)
        return;
    // No is the default, and an answer other than Yes leaves the picture in place.
    if (Prompter().Ask(CurrentLangue()->TxtDelete.view(), platform::Prompter::Buttons::YesNo,
                       platform::Prompter::Answer::No) != platform::Prompter::Answer::Yes)
        return;
    (void)DeletePicture(m_session.client().Account.view(), slot); // a failed erase is silent
    // Reads the files again, so after a failed erase the picture simply stays in its slot.
    ShowPictures();
}

// Decodes the file again rather than enlarging the small pixmap. The size is that of the stack at
// the moment of the click, and small pictures grow: 300 x 200 in a 900 x 500 area becomes 750 x
// 500. If the file can no longer be read, the slots stay in front.
void TTabDevis::ShowFullPicture(int slot) {
    QImageReader reader(QString::fromStdString(PicturePath(m_session.client().Account.view(), slot)), "JPG");
    const QImage picture = reader.read();
    if (picture.isNull())
        return;
    m_fullImage->setPixmap(
        QPixmap::fromImage(picture.scaled(m_jpegStack->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_jpegStack->setCurrentIndex(1);
}

// The account's own document goes before a picked file, which is forgotten as soon as one is
// found. m_found stays true for a document that cannot be displayed, so that it can still be
// removed.
void TTabDevis::ShowPdf() {
    const std::string account = m_session.client().Account.str();
    m_found = HasPdf(account);
    const bool onPage = m_pages->currentIndex() == kPdfPage;
    // Said when the page is shown: a document that cannot be shown is never shown blank in silence.
    auto cannotShow = [&](const QString& file, const std::string& why) {
        if (onPage)
            Prompter().Show(ui::ToStation(file) + ": " + why);
    };
    if (m_found) {
        m_picked.clear();
        const QString path = QString::fromStdString(PdfPath(account));
        if (Status s = CheckPickedPdf(path.toStdString()); !s.ok()) {
            // Without this the viewer would go on showing the document loaded before.
            m_document->close();
            cannotShow(path, s.message());
        } else if (m_document->load(path) != QPdfDocument::Error::None) {
            cannotShow(path, kCannotShowPdf);
        }
    } else if (!m_picked.isEmpty()) {
        // Looked at again: since it was picked, the file outside may have been replaced by anything.
        const Status s = CheckPickedPdf(m_picked.toStdString());
        // The check comes first: when it fails, load is not called and the file is not opened.
        if (!s.ok() || m_document->load(m_picked) != QPdfDocument::Error::None) {
            // Copied because the message still needs the path after m_picked is cleared.
            const QString dropped = m_picked;
            m_picked.clear();
            m_document->close();
            Prompter().Show(s.ok() ? ui::ToStation(dropped) + ": " + kCannotShowPdf : s.message());
        }
    } else {
        m_document->close();
    }
    // With neither a document nor a pick, an editable tab shows the invitation and a read-only one
    // shows an empty page.
    const bool shown = m_found || !m_picked.isEmpty();
    m_pdfView->setVisible(shown);
    m_resize->setVisible(shown);
    m_invitation->setVisible(!shown && !m_readOnly);
    if (onPage)
        emit pdfItemsChanged(true, !m_readOnly && !m_found && !m_picked.isEmpty(), !m_readOnly && m_found);
}

void TTabDevis::PickPdf(const QString& file) {
    if (m_readOnly)
        return;
    // ShowPdf looks at it before the viewer opens it: a FIFO would hang it, a device or a huge file
    // fill the memory. A file it cannot show is told and forgotten.
    m_picked = file;
    // Load compares this with the session's account to decide whether the pick survives.
    m_pickedFor = m_session.client().Account.str();
    ShowPdf();
}

bool TTabDevis::ImportPdfCommand() {
    if (m_readOnly || m_picked.isEmpty())
        return false;
    const Status s = ImportPdf(m_session.client().Account.view(), m_picked.toStdString());
    if (!s.ok()) {
        // The pick is kept on failure, so the import can be tried again.
        Prompter().Show(s.message());
        return false;
    }
    m_picked.clear();
    ShowPdf();
    return true;
}

void TTabDevis::RemovePdfCommand() {
    if (m_readOnly)
        return;
    if (Prompter().Ask(CurrentLangue()->TxtRemoveThePDFFile.view(), platform::Prompter::Buttons::YesNo,
                       platform::Prompter::Answer::No) != platform::Prompter::Answer::Yes)
        return;
    // Closed first, so that the viewer does not hold the file while it is being erased.
    m_document->close();
    if (m_found) {
        if (Status s = RemovePdf(m_session.client().Account.view()); !s.ok()) {
            Prompter().Show(s.message());
            return;
        }
    }
    m_picked.clear(); // a picked file outside the data folder is forgotten, never erased
    ShowPdf();
}

bool TTabDevis::LeaveAccount(bool mayCancel) {
    if (!m_readOnly && !m_picked.isEmpty()) {
        using P = platform::Prompter;
        const P::Answer answer = Prompter().Ask(CurrentLangue()->TxtImportThePDFFile.view(),
                                                mayCancel ? P::Buttons::YesNoCancel : P::Buttons::YesNo,
                                                mayCancel ? P::Answer::Cancel : P::Answer::No);
        // Cancel stays on the account with the file still picked, and so does an import that failed.
        if (mayCancel && (answer == P::Answer::Cancel || (answer == P::Answer::Yes && !ImportPdfCommand())))
            return false;
        if (!mayCancel && answer == P::Answer::Yes)
            (void)ImportPdfCommand(); // a failure was told
    }
    // Reached after No, after a finished import and when nothing was picked: the old account's
    // file and document must not show under the next one.
    m_picked.clear();
    m_pickedFor.clear();
    m_document->close();
    return true;
}

void TTabDevis::Enlarge() {
    QDialog window(this);
    window.setObjectName("formresizeDialog");
    window.setWindowTitle("Korvane PDF");
    window.resize(783, 561);
    auto* layout = new QVBoxLayout(&window);
    // Shrinks the window back to the page, as closing it does.
    auto* shrink = new QPushButton("__", &window);
    shrink->setObjectName("min_pdf");
    shrink->setFixedWidth(shrink->fontMetrics().horizontalAdvance("____") + 16);
    connect(shrink, &QPushButton::clicked, &window, &QDialog::accept);
    layout->addWidget(shrink, 0, Qt::AlignRight);
    auto* view = new QPdfView(&window);
    // Shares the tab's document instead of loading it again. The document belongs to the tab and
    // outlives this view, which goes with the window.
    view->setDocument(m_document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    layout->addWidget(view);
    window.exec();
}

} // namespace korv::accounts
