#include "reports/viewer/ReportView.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace korv::reports {

namespace {

constexpr int kLeftPadding = 4;

} // namespace

TReportView::TReportView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void TReportView::SetReport(std::shared_ptr<TPagedReport> report) {
    m_report = std::move(report);
    m_failure.clear();
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TReportView::SetReportFont(const QFont& font) {
    setFont(font);
    UpdateScrollBars();
    viewport()->update();
}

int TReportView::LineHeight() const {
    return std::max(1, QFontMetrics(font()).lineSpacing());
}

int TReportView::visibleLines() const {
    return std::max(1, viewport()->height() / LineHeight());
}

int64_t TReportView::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

void TReportView::UpdateScrollBars() {
    const int64_t lines = m_report ? m_report->lineCount() : 0;
    // A scroll bar counts in int: a report of more lines than that scrolls in steps of several.
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<int64_t>(std::max<int64_t>(0, lines - visibleLines()),
                                                                        std::numeric_limits<int>::max())));
    verticalScrollBar()->setPageStep(visibleLines());
    verticalScrollBar()->setSingleStep(1);
    const int width = m_report ? m_report->columns() * QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')) : 0;
    horizontalScrollBar()->setRange(0, std::max(0, width + 2 * kLeftPadding - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')));
}

QStringList TReportView::VisibleText() const {
    QStringList lines;
    if (!m_report)
        return lines;
    // Lines are read through the report's own cache; failures show in the view.
    if (!m_report->Lines(firstVisibleLine(), visibleLines() + 1, &lines).ok())
        return {};
    for (QString& line : lines)
        line = ExpandTabs(line);
    return lines;
}

void TReportView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QFontMetrics metrics(font());
    const int x = kLeftPadding - horizontalScrollBar()->value();
    if (!m_report)
        return;
    QStringList lines;
    if (const Status s = m_report->Lines(firstVisibleLine(), visibleLines() + 1, &lines); !s.ok()) {
        if (m_failure.isEmpty())
            m_failure = QString::fromStdString(s.message());
        painter.drawText(kLeftPadding, metrics.ascent(), m_failure);
        return;
    }
    int y = metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(x, y, ExpandTabs(line));
        y += LineHeight();
    }
}

void TReportView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TReportView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Home) {
            verticalScrollBar()->setValue(0);
            return;
        }
        if (event->key() == Qt::Key_End) {
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            return;
        }
    }
    // The arrows and page keys scroll; every other key goes on to the menus that carry the keys.
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace korv::reports
