// Paints the invoice page model on any paged device: the printer, a PDF file, the print preview.
// The model's positions are pixels at 96 per inch from the paper corner; the device is set up so
// that its origin is that corner (no margins of its own).
#pragma once

#include "reports/billing/InvoicePrinting.h"

#include <QPainter>
#include <QPointer>

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace korv::forms {

// Letter, portrait, no device margins: the page's positions include the sheet's own margins.
void PrepareInvoiceDevice(QPagedPaintDevice& device);
void PrepareInvoicePrinter(QPrinter& printer);

// Prepares `printer` for the sheet and asks the printer dialog (`ask` when set, else QPrintDialog);
// true when confirmed.
bool AskInvoicePrinter(const std::function<bool(QPrinter&)>& ask, QPrinter& printer, QWidget* parent);

// Paints one page. `painter` is active on a device prepared as above.
void PaintInvoicePage(const billing::TInvoicePage& page, QPainter& painter);

// Prints filled pages one after the other on a device (a new sheet for each page but the first).
// REQUIRES: `device` outlives this object; the painter ends with Finish() or the destructor.
class TDeviceInvoicePrinter final : public billing::TInvoicePrinter {
public:
    explicit TDeviceInvoicePrinter(QPagedPaintDevice& device) : device_(device) {}
    ~TDeviceInvoicePrinter() override { Finish(); }
    Status Open() override;
    Status PrintPage(const billing::TInvoicePage& page) override;
    // Ends the document; false when the device reported a failure.
    bool Finish();
    int pages() const { return pages_; }

private:
    QPagedPaintDevice& device_;
    QPainter painter_;
    int pages_ = 0;
};

} // namespace korv::forms
