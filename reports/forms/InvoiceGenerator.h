// The invoice designer TInvoiceGeneratorForm: the sheet as a scrolled grid of 80 x 60 cells on which
// the operator shows elements through the popup menu InvoiceGenPopupMenu, drags them into cells,
// and opens and saves layouts; preview and printer test run the layout through the invoice page.
// The layout and its arithmetic are billing::TLayoutDesign's; this window only shows them.
#pragma once

#include "console/modules/forms/ModulePage.h"
#include "platform/Prompter.h"
#include "reports/billing/InvoiceDesign.h"
#include "store/text/LangueTable.h"
#include "ui/ColumnMenu.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class QPrinter;
class QPrintPreviewDialog;
class QScrollArea;

namespace korv::console {
class TPageWork;
}

namespace korv::forms {

struct TInvoiceDesignerHooks {
    // File dialogs; an empty name is a cancelled dialog. Unset: QFileDialog in the data folder.
    std::function<std::string()> askOpenName;
    std::function<std::string()> askSaveName;
    std::function<std::string()> askPictureName;
    // The printer dialog of the printer test; true when confirmed. Unset: QPrintDialog.
    std::function<bool(QPrinter&)> askPrinter;
    // Shows the preview window (tests look at it). Unset: open().
    std::function<void(QPrintPreviewDialog*)> showPreview;
    // Exit: the window is gone, the billing page comes back.
    std::function<void()> closed;
    // StrechLogo1: the logo resize window for the layout's logo.
    // The window calls `replaced` with the stretched copy when it makes it the layout's logo.
    std::function<void(const std::string& logoPath, const std::string& layoutPath,
                       std::function<void(const std::string&)> replaced)>
        showLogoWindow;
};

class TInvoiceGeneratorForm final : public QWidget {
    Q_OBJECT

public:
    using TextSource = std::function<std::shared_ptr<const TLangueTable>()>;
    // REQUIRES: prompter and host (when given) outlive the window.
    TInvoiceGeneratorForm(TextSource texts, platform::Prompter& prompter, console::ModuleHost* host,
                          TInvoiceDesignerHooks hooks = {}, QWidget* parent = nullptr);
    ~TInvoiceGeneratorForm() override;

    QMenu* PopupMenu() { return m_menu; }
    void SetHooks(TInvoiceDesignerHooks hooks) { m_hooks = std::move(hooks); }
    const TInvoiceDesignerHooks& hooks() const { return m_hooks; }
    const billing::TLayoutDesign& design() const { return m_design; }
    // Where the saves run off the window's thread (the program's billing page gives it); without it
    // they run on the spot.
    void SetWork(console::TPageWork* work) { m_work = work; }
    console::TPageWork* work() const { return m_work; }
    QScrollArea* scrollArea() { return m_scroll; }
    // The designer label of element `id` (tests drag it).
    QLabel* ElementLabel(int id) const;

    // Captions from the text table.
    void AssignLabel();
    // Open: asks for a layout and places it; false when the dialog was cancelled or the file refused.
    bool OpenCommand();
    void SaveCommand();
    void NewCommand();
    void ExitCommand();
    void PreviewCommand();
    void PrinterTestCommand();
    // The layout an invoice run prints with: Open, then whatever the designer holds (a cancelled
    // dialog keeps the layout in memory). False, after telling why, when that places no element.
    bool LayoutForPrinting(billing::TInvoiceLayout* layout, std::string* logoPath);
    // An element's menu item: shows or hides its label (the logo asks for its picture).
    void ToggleElement(int id);
    // What the data labels of the preview and the printer test show: the last invoice printed
    // (label name -> text), or their bracketed names when empty (the billing page's set-up).
    void ShowInvoiceData(std::vector<std::pair<std::string, std::string>> texts) { m_invoiceData = std::move(texts); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void BuildMenu();
    // "Save?", then an empty designer, then `then` (unless a wait for the file was cancelled: the
    // layout then stays).
    void AskSaveAndClear(std::function<void()> then);
    // Asks the name and saves; `then` runs once the save has ended, unless Cancel gave its wait up.
    void Save(std::function<void()> then);
    // True, with the work panel's refusal, while a save runs: the layout stays as it is until then.
    bool SaveRunning();
    void Close();
    void HideElements();  // cachelabel
    void PlaceElements(); // placelabel
    void ShowElement(int id, bool shown);
    QPoint NewElementSpot(const QLabel* label) const;
    [[nodiscard]] bool PreviewPage(billing::TInvoicePage* page);
    void SetCaption(const std::string& text);
    void Tell(const Status& s);

    TextSource m_texts;
    platform::Prompter& m_prompter;
    console::ModuleHost* const m_host;
    TInvoiceDesignerHooks m_hooks;
    console::TPageWork* m_work = nullptr;
    billing::TLayoutDesign m_design;
    bool m_modified = false; // LayoutModified
    bool m_dragging = false;
    int m_scrollSnap = 0;
    billing::TPoint m_grab;
    billing::TPoint m_dragTopLeft;
    std::string m_caption;
    std::vector<std::pair<std::string, std::string>> m_invoiceData;

    ui::TColumnMenu* const m_menu;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    QLabel* m_coordinates = nullptr; // Coordonate
    QLabel* m_title = nullptr;
    std::map<int, QLabel*> m_labels;
    std::map<int, QAction*> m_items;
    QAction *m_alarm = nullptr, *m_open = nullptr, *m_save = nullptr, *m_new = nullptr, *m_preview = nullptr,
            *m_test = nullptr, *m_stretch = nullptr, *m_exit = nullptr;
};

} // namespace korv::forms
