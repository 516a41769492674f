/*
 * Shows an invoice page in a print preview window and saves it to disk. One page model feeds both:
 * the preview and the PDF are painted by PaintInvoicePage, while HTML and text come from the
 * billing exporters. The window keeps its own copy of the page, so its repaints and exports show
 * the page as it was when the window was made. A failed export comes back as a Status, which the
 * window passes to its callback.
 */
#include "InvoicePreview.h"

#include "InvoiceRenderer.h"

#include "reports/billing/InvoiceExport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>

namespace korv::forms {

billing::TInvoicePage LayoutPreviewPage(const billing::TInvoiceLayout& layout, std::string_view logoPath,
                                        const TLangueTable& texts) {
    billing::TInvoicePage page;
    billing::LoadReportLabels(page, texts);
    billing::PlaceLayout(layout, logoPath, page);
    return page;
}

Status ExportInvoicePage(const billing::TInvoicePage& page, const std::string& path) {
    // The last extension alone decides, in either case: "march.PDF" becomes PDF, "march.html.txt"
    // becomes text, and a name without a dot has an empty suffix and so becomes text.
    const QString suffix = QFileInfo(QString::fromLocal8Bit(path.c_str())).suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return billing::ExportInvoicePageHtml(page, path);
    if (suffix != QLatin1String("pdf"))
        return billing::ExportInvoicePageText(page, path);
    bool ok = false;
    {
        // The order of declaration matters: the device is destroyed before the writer, so its
        // destructor can still end the painter on a live writer.
        QPdfWriter writer(QString::fromLocal8Bit(path.c_str()));
        PrepareInvoiceDevice(writer);
        TDeviceInvoicePrinter device(writer);
        ok = device.PrintPage(page).ok();
        // Finish() stands left of && so that the document is ended even when the page failed.
        ok = device.Finish() && ok;
    }
    return ok ? Status::OK() : Status::IOError(path + ": the sheet could not be written as PDF");
}

QPrintPreviewDialog* MakeInvoicePreview(const billing::TInvoicePage& page, QPrinter& printer, QWidget* parent,
                                        std::function<std::string()> askExportName,
                                        std::function<void(const Status&)> tell) {
    PrepareInvoicePrinter(printer);
    auto* dialog = new QPrintPreviewDialog(&printer, parent);
    dialog->setObjectName(QStringLiteral("InvoicePreview"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The page is captured by value, because the signal comes again whenever the preview is
    // regenerated, when the caller's page may be gone.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [page](QPrinter* target) {
        QPainter painter(target);
        PaintInvoicePage(page, painter);
    });
    // The toolbar is looked up among the dialog's children; if none is found, the preview works
    // without the Save command.
    if (auto* bar = dialog->findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(dialog->style()->standardIcon(QStyle::SP_DialogSaveButton), QObject::tr("Save"));
        save->setObjectName(QStringLiteral("PreviewExport"));
        save->setToolTip(QStringLiteral("Save as text, HTML or PDF"));
        QObject::connect(save, &QAction::triggered, dialog, [dialog, page, askExportName, tell] {
            const std::string path =
                askExportName ? askExportName()
                              : QFile::encodeName(QFileDialog::getSaveFileName(
                                                      dialog, QString(), QString(),
                                                      QStringLiteral("Text (*.txt);;HTML (*.html);;PDF (*.pdf)")))
                                    .toStdString();
            if (path.empty())
                return;
            if (Status s = ExportInvoicePage(page, path); !s.ok() && tell)
                tell(s);
        });
    }
    return dialog;
}

} // namespace korv::forms
