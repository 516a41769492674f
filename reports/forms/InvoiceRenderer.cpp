/*
 * Sets up paged devices for the invoice sheet and paints page models on them. PaintInvoicePage
 * scales the model's positions to the device and draws the logo first, then the labels over it.
 * TDeviceInvoicePrinter keeps one painter active across pages: the first page opens it, later
 * pages ask the device for a new sheet, and Finish() ends the document.
 */
#include "InvoiceRenderer.h"

#include "ui/QtText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPrintDialog>
#include <QPrinter>

namespace korv::forms {

using billing::LabelAlign;

void PrepareInvoiceDevice(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

void PrepareInvoicePrinter(QPrinter& printer) {
    printer.setFullPage(true); // the origin is the paper corner, as the layout counts
    PrepareInvoiceDevice(printer);
}

bool AskInvoicePrinter(const std::function<bool(QPrinter&)>& ask, QPrinter& printer, QWidget* parent) {
    // Prepared before the question, so the dialog or `ask` starts from the sheet's setup and
    // nothing here resets what is chosen there.
    PrepareInvoicePrinter(printer);
    return ask ? ask(printer) : QPrintDialog(&printer, parent).exec() == QDialog::Accepted;
}

void PaintInvoicePage(const billing::TInvoicePage& page, QPainter& painter) {
    painter.save();
    // Device pixels per 96-dpi pixel; the font keeps its 10 points on the device itself.
    const double sx = painter.device()->logicalDpiX() / double(billing::kPagePixelsPerInch);
    const double sy = painter.device()->logicalDpiY() / double(billing::kPagePixelsPerInch);
    // Turns page pixels into device pixels: at 600 dpi the scale is 600 / 96 = 6.25, so x = 96
    // lands on device pixel 600, one inch from the paper's edge.
    auto rect = [&](double x, double y, double w, double h) { return QRectF(x * sx, y * sy, w * sx, h * sy); };

    const billing::TPagePicture& logo = page.logo();
    if (logo.on && !logo.path.empty()) {
        // A file that cannot be read as a picture leaves the page without a logo; the labels are
        // still painted.
        QImage image(QString::fromLocal8Bit(logo.path.c_str()));
        if (!image.isNull()) {
            // Drawn at its own size from the corner, cut at the picture's box.
            painter.save();
            // The clip belongs to the inner save and restore, or it would cut the labels as well.
            painter.setClipRect(rect(logo.x, logo.y, logo.width, logo.height));
            painter.drawImage(rect(logo.x, logo.y, image.width(), image.height()), image);
            painter.restore();
        }
    }

    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(billing::kLabelPointSize);
    painter.setFont(font);
    // Measured for the painter's device and not the screen, since the boxes below are in device
    // pixels.
    const QFontMetricsF metrics(font, painter.device());
    painter.setPen(Qt::black);
    for (const billing::TPageLabel& label : page.labels()) {
        if (!label.on || label.caption.empty())
            continue;
        const QString text = ui::StationText(label.caption);
        const bool fixed = label.align == LabelAlign::RightFixed;
        // A fixed label is right-aligned in a box of constant width, so amounts with the same x
        // end on one vertical line. Other labels get the width of their text plus one page pixel.
        const double width = fixed ? billing::kAmountLabelWidth * sx : metrics.horizontalAdvance(text) + sx;
        const QRectF box(label.x * sx, label.y * sy, width, metrics.height());
        // The white box hides what was painted before it, the logo included, so the order of the
        // labels decides which one shows where two overlap.
        painter.fillRect(box, Qt::white);
        painter.drawText(box, (fixed ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip, text);
    }
    painter.restore();
}

Status TDeviceInvoicePrinter::Open() {
    // May be called again once open: an active painter is left as it is, so PrintPage can call
    // this after the caller already did.
    if (painter_.isActive() || painter_.begin(&device_))
        return Status::OK();
    return Status::IOError("the printer or file could not be opened for the invoices");
}

Status TDeviceInvoicePrinter::PrintPage(const billing::TInvoicePage& page) {
    // begin() already provides the first sheet, so a new page is asked for from the second on. The
    // count rises after painting; a failed open leaves it at 0 and the next call tries to open
    // again.
    if (pages_ == 0) {
        if (Status s = Open(); !s.ok())
            return s;
    } else if (!device_.newPage()) {
        return Status::IOError("the printer refused a new page");
    }
    PaintInvoicePage(page, painter_);
    ++pages_;
    return Status::OK();
}

bool TDeviceInvoicePrinter::Finish() {
    // An inactive painter counts as success, which lets the destructor repeat the call after an
    // explicit Finish().
    return !painter_.isActive() || painter_.end();
}

} // namespace korv::forms
