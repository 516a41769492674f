#include "InvoicePreview.h"

#include "InvoiceRenderer.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace korv::forms {

billing::TInvoicePage LayoutPreviewPage(const billing::TInvoiceLayout& layout, std::string_view logoPath,
                                        const TLangueTable& texts) {
    billing::TInvoicePage page;
    billing::LoadReportLabels(page, texts);
    billing::PlaceLayout(layout, logoPath, page);
    return page;
}

QPrintPreviewDialog* MakeInvoicePreview(const billing::TInvoicePage& page, QPrinter& printer, QWidget* parent) {
    PrepareInvoicePrinter(printer);
    auto* dialog = new QPrintPreviewDialog(&printer, parent);
    dialog->setObjectName(QStringLiteral("InvoicePreview"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [page](QPrinter* target) {
        QPainter painter(target);
        PaintInvoicePage(page, painter);
    });
    return dialog;
}

} // namespace korv::forms
