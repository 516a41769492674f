// The dossier's pictures tab (TabDevis): three pages, "TXT" the quote text, "JPG" six pictures of the
// premises and "PDF" the account's document shown with Qt PDF. The quote is the dossier session's
// working copy (saved with the dossier); pictures and the document are written at once
// (AccountPictures.h). In the alarm screen's viewer nothing can be changed.
#pragma once

#include "accounts/forms/DossierTabPage.h"

#include <QString>
#include <QWidget>

#include <array>
#include <string>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace korv::accounts {

class TTabDevis final : public QWidget, public DossierTabPage {
    Q_OBJECT

public:
    enum Page { kTextPage, kJpegPage, kPdfPage };

    // REQUIRES: `session` outlives the tab.
    explicit TTabDevis(TDossierSession& session, QWidget* parent = nullptr);
    ~TTabDevis() override;

    TDossierTab Tab() const override { return TDossierTab::Pictures; }
    QWidget* Widget() override { return this; }
    void InitLangue(const TLangueTable& texts) override;
    void Load(TDossierSession& session) override;
    void Store(TDossierSession& session) override;
    void SetReadOnly(bool readOnly) override;
    QWidget* InnerPages() override;

    // The commands behind the dialogs (the tests call them with a file).
    // A JPEG picked for an empty slot: read, stored as the slot's picture, shown.
    bool AddPicture(int slot, const QString& file);
    // Asks "Delete" and erases the slot's picture on Yes.
    void DeletePictureCommand(int slot);
    // A PDF picked on the invitation: shown, not yet the account's. It stays picked while the
    // dossier shows this account, and is looked at again each time it is shown.
    void PickPdf(const QString& file);
    // "Import PDF": the picked file becomes the account's document; false when it could not (told).
    bool ImportPdfCommand();
    // "Remove PDF": asks, then erases the account's document (never the picked file).
    void RemovePdfCommand();
    // Leaving the account with a picked file: asks whether to import it. False when the operator
    // cancelled, or the import he asked for failed (only where `mayCancel`): the file stays picked.
    bool LeaveAccount(bool mayCancel = true);

    QTabWidget* pages() const { return m_pages; }
    QPlainTextEdit* quoteBox() const { return m_quote; }
    QPdfDocument* document() const { return m_document; }
    bool pictureShown(int slot) const;
    bool invitationShown() const;
    bool pdfImportEnabled() const { return !m_picked.isEmpty(); }

signals:
    // The PDF items of the dossier's menu: shown on the PDF page, enabled as the page's state says.
    void pdfItemsChanged(bool shown, bool importEnabled, bool removeEnabled);

private:
    void ShowPictures();
    void ShowPdf();
    void ShowFullPicture(int slot);
    void Enlarge();
    void PageChanged();

    TDossierSession& m_session;
    QTabWidget* m_pages;
    QPlainTextEdit* m_quote;
    QStackedWidget* m_jpegStack;
    std::array<QPushButton*, 6> m_slotPanels{};
    std::array<QLabel*, 6> m_slotImages{};
    QLabel* m_fullImage;
    QPdfDocument* m_document;
    QPdfView* m_pdfView;
    QPushButton* m_invitation;
    QPushButton* m_resize;
    QString m_picked;
    std::string m_pickedFor; // the account the file was picked for
    bool m_found = false;
    bool m_readOnly = false;
};

} // namespace korv::accounts
