/*
 * Turns a table widget into a plain string grid and prints that grid page by page, on the default
 * printer or into a numbered PDF. PrintListGrid picks the destination and the paper, PrintedGridOf
 * copies the table's text and column widths, and PrintGrid has PlanGridPrint divide the rows into
 * pages before it draws them. The plan and all drawing use tenths of a millimetre, so the painter
 * is scaled once and the layout doesn't depend on the printer's resolution.
 */
#include "console/forms/GridPrinter.h"

#include "console/GridPrintPlan.h"
#include "store/text/LangueTable.h"
#include "ui/QtPrinterOutput.h"
#include "ui/QtText.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableWidget>

namespace korv::console {

namespace {

QFont GridFont(int height) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(height); // tenths of a millimetre: the painter is scaled to them
    return f;
}

// The top of a text cell at `top`, as the grid's printer placed text.
void DrawTextAt(QPainter& painter, qreal x, qreal top, const QString& text) {
    // drawText at a point takes the baseline, not the top, so the font's ascent is added: with a
    // top of 100 and an ascent of 30, the baseline lies at 130.
    painter.drawText(QPointF(x, top + QFontMetricsF(painter.font()).ascent()), text);
}

// Tries list-0001.pdf up to list-9999.pdf and returns the first name not in use, so a gap left by
// a deleted file is filled first. An empty string means that all are taken.
QString NextPdfFile(const QString& dir) {
    for (int n = 1; n < 10000; ++n) {
        const QString name = QDir(dir).filePath(QStringLiteral("list-%1.pdf").arg(n, 4, 10, QLatin1Char('0')));
        if (!QFileInfo::exists(name))
            return name;
    }
    return QString();
}

} // namespace

TPrintedGrid PrintedGridOf(const QTableWidget& table) {
    TPrintedGrid grid;
    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c)
        grid.columnWidths.push_back(table.columnWidth(c));
    if (table.horizontalHeader() && !table.horizontalHeader()->isHidden()) {
        QStringList heading;
        for (int c = 0; c < columns; ++c) {
            // A table has no item where none was set; such a cell becomes an empty string, so
            // every row keeps one entry per column and the texts stay under their own widths.
            const QTableWidgetItem* item = table.horizontalHeaderItem(c);
            heading << (item ? item->text() : QString());
        }
        grid.rows.push_back(heading);
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* item = table.item(r, c);
            row << (item ? item->text() : QString());
        }
        grid.rows.push_back(row);
    }
    return grid;
}

bool PrintGrid(const TPrintedGrid& grid, const QString& title, QPageLayout::Orientation orientation, QPrinter& printer,
               QString* error) {
    printer.setPageOrientation(orientation);
    printer.setDocName(title);
    // Puts the origin at the corner of the paper instead of the printable area, to match the paper
    // rectangle that the plan is measured from. The orientation has to be set before that
    // rectangle is read, since it swaps width and height.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("the printer could not be opened");
        return false;
    }
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    const TGridPrintPlan plan =
        PlanGridPrint(WholeMillimetreTenths(paper.width(), dpiX), WholeMillimetreTenths(paper.height(), dpiY),
                      static_cast<int>(grid.rows.size()), grid.columnWidths, CurrentLangue()->TxtPage.view());
    // One unit becomes a tenth of a millimetre, 254 to the inch: at 600 dpi the factor is about
    // 2.36, and 254 units cover 600 dots.
    painter.scale(dpiX / 254.0, dpiY / 254.0);
    const QFont titleFont = GridFont(kGridPrintTitleHeight);
    const QFont lineFont = GridFont(kGridPrintLineHeight);
    for (const TGridPrintPage& page : plan.pages) {
        // The printer already stands on its first page once the painter has begun; asking for a
        // new one there would put out a blank sheet.
        if (page.number > 1)
            printer.newPage();
        painter.setFont(titleFont);
        DrawTextAt(painter, plan.pageWidth / 2.0 - QFontMetricsF(titleFont).horizontalAdvance(title) / 2.0,
                   kGridPrintTitleTop, title);
        painter.setPen(QPen(Qt::black, kGridPrintRuleWidth));
        painter.drawLine(QLineF(0, kGridPrintTopMargin, plan.pageWidth, kGridPrintTopMargin));
        const qreal bottomRule = plan.pageHeight - kGridPrintBottomMargin;
        painter.drawLine(QLineF(0, bottomRule, plan.pageWidth, bottomRule));
        painter.setFont(lineFont);
        const QString counter = ui::StationText(page.counter);
        DrawTextAt(painter, plan.pageWidth / 2.0 - QFontMetricsF(lineFont).horizontalAdvance(counter) / 2.0,
                   plan.pageHeight - kGridPrintFooterAboveBottom, counter);
        for (const TGridPrintLine& line : page.lines) {
            const QStringList& cells = grid.rows[static_cast<size_t>(line.row)];
            // Stops at the shorter of the two, the row's cells or the planned columns, so a row of
            // uneven length can't read past either.
            for (qsizetype c = 0; c < cells.size() && c < static_cast<qsizetype>(plan.columnLeft.size()); ++c)
                DrawTextAt(painter, plan.columnLeft[static_cast<size_t>(c)], line.top, cells[c]);
        }
    }
    painter.end();
    return true;
}

bool PrintListGrid(const QTableWidget& table, const QString& title, QString* error, QString* file) {
    QPrinter printer(QPrinter::HighResolution);
    if (const std::string pdfDir = ui::PrintToPdfDir(); !pdfDir.empty()) {
        const QString name = NextPdfFile(QString::fromStdString(pdfDir));
        if (name.isEmpty()) {
            if (error)
                *error = QStringLiteral("no free file name in ") + QString::fromStdString(pdfDir);
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(name);
        if (file)
            *file = name;
    } else {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            if (error)
                *error = QStringLiteral("no printer is installed");
            return false;
        }
        printer.setPrinterName(info.printerName());
    }
    // The paper must be chosen before PrintGrid, which measures it to plan the pages.
    ui::SetLetterPaper(printer);
    return PrintGrid(PrintedGridOf(table), title, QPageLayout::Portrait, printer, error);
}

} // namespace korv::console
