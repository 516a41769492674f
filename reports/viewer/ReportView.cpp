/*
 * Draws the lines of a paged report that are in sight and turns keys and mouse into scrolling or a
 * text selection. The vertical scroll bar's value is the number of the top line, and painting and
 * hit testing start from it. The ranges of both bars come from the report's size, the font and the
 * viewport, so they are worked out again when one of these changes; a timer does the same while
 * the report's index is still being read. The selection is two places counted in characters of the
 * unexpanded line, turned into columns only for drawing.
 */
#include "reports/viewer/ReportView.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace korv::reports {

namespace {

// The character of `line` whose left edge is nearest the shown column `column` (tabs expanded);
// the line's length past its end.
int CharAtColumn(const QString& line, int column) {
    int at = 0;
    // The whole prefix is measured each time because a tab's width depends on where it starts.
    // With a leading tab 8 columns wide, column 4 gives character 0 (a tie goes left) and column 5
    // gives character 1.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const int next = LineColumns(line.left(i + 1));
        if (column < next)
            return static_cast<int>(column - at <= next - column ? i : i + 1);
        at = next;
    }
    return static_cast<int>(line.size());
}

} // namespace

namespace {

// How often the lines read meanwhile come into the view.
constexpr int kFollowIndexMs = 100;

} // namespace

TReportView::TReportView(QWidget* parent) : QAbstractScrollArea(parent), m_follow(new QTimer(this)) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    m_follow->setInterval(kFollowIndexMs);
    connect(m_follow, &QTimer::timeout, this, &TReportView::FollowIndex);
}

void TReportView::SetReport(std::shared_ptr<TPagedReport> report) {
    m_report = std::move(report);
    m_failure.clear();
    // Places in the former report mean nothing in the new one, so the selection starts empty at
    // the top.
    m_anchor = m_cursor = TReportPosition{};
    m_shownLines = m_report ? m_report->lineCount() : 0;
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    if (m_report && !m_report->indexed())
        m_follow->start();
    else
        m_follow->stop();
}

void TReportView::FollowIndex() {
    if (!m_report) {
        m_follow->stop();
        return;
    }
    // Asked before the line count: if the index is finished between the two calls, the older
    // answer keeps the timer running for one more tick. In the other order a stale count could be
    // taken as final and the timer stopped on it.
    const bool whole = m_report->indexed();
    const int64_t lines = m_report->lineCount();
    if (lines != m_shownLines || whole) {
        // Lines in sight were missing while they were not read yet.
        const bool screenShort = m_shownLines < firstVisibleLine() + visibleLines() + 1;
        m_shownLines = lines;
        UpdateScrollBars();
        if (screenShort || whole)
            viewport()->update();
    }
    if (whole)
        m_follow->stop();
}

void TReportView::SetReportFont(const QFont& font) {
    setFont(font);
    UpdateScrollBars();
    viewport()->update();
}

// At least 1, because visibleLines and PositionAt divide by it.
int TReportView::LineHeight() const {
    return std::max(1, QFontMetrics(font()).lineSpacing());
}

int TReportView::CharWidth() const {
    return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')));
}

// Counts whole lines only: 100 pixels at 16 a line give 6, so the readers of the screen ask for
// one more to fill the 4 pixels left.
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
    // The margin counts on both sides: 120 columns of 8 pixels make 960 + 8 = 968, which in a
    // viewport of 600 leaves 368 to scroll.
    horizontalScrollBar()->setRange(0, std::max(0, width + 2 * kTextLeft - viewport()->width()));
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
    const int x = kTextLeft - horizontalScrollBar()->value();
    if (!m_report)
        return;
    QStringList lines;
    if (const Status s = m_report->Lines(firstVisibleLine(), visibleLines() + 1, &lines); !s.ok()) {
        // The first message stays until SetReport clears it, so later failed paints repeat the
        // same words.
        if (m_failure.isEmpty())
            m_failure = QString::fromStdString(s.message());
        painter.drawText(kTextLeft, metrics.ascent(), m_failure);
        return;
    }
    // Places compare by line first, then by column, so a selection made upward is put in reading
    // order here.
    const TReportPosition from = std::min(m_anchor, m_cursor);
    const TReportPosition to = std::max(m_anchor, m_cursor);
    int64_t lineNumber = firstVisibleLine();
    int top = 0;
    for (const QString& line : lines) {
        const QString shown = ExpandTabs(line);
        // A selected line is drawn twice, plain and then clipped to the band in the highlight
        // colours. Both passes draw the same whole string at the same x, so the characters do not
        // shift.
        painter.drawText(x, top + metrics.ascent(), shown);
        if (hasSelection() && lineNumber >= from.line && lineNumber <= to.line) {
            // The selected characters on this line, and its line end when the selection goes on.
            const int first = lineNumber == from.line ? std::min<int>(from.column, line.size()) : 0;
            const int last = lineNumber == to.line ? std::min<int>(to.column, line.size()) : line.size();
            // The selection counts a tab as one character but the band needs columns: for a tab
            // followed by "ab", characters 1 to 2 become columns 8 to 9.
            const int left = LineColumns(line.left(first));
            const int right = LineColumns(line.left(last)) + (lineNumber < to.line ? 1 : 0);
            const QRect band(x + left * CharWidth(), top, (right - left) * CharWidth(), LineHeight());
            painter.fillRect(band, palette().color(QPalette::Highlight));
            // Keeps the clip and the highlight pen from reaching the lines drawn after this one.
            painter.save();
            painter.setClipRect(band);
            painter.setPen(palette().color(QPalette::HighlightedText));
            painter.drawText(x, top + metrics.ascent(), shown);
            painter.restore();
        }
        top += LineHeight();
        ++lineNumber;
    }
}

void TReportView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TReportView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    // Tested before Ctrl, so with both keys held Home and End move the cursor within its line.
    if ((event->modifiers() & Qt::ShiftModifier) && ExtendByKey(event->key()))
        return;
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

bool TReportView::event(QEvent* event) {
    // Ctrl+C belongs to the text while something is selected, whatever shortcut the window holds.
    if (event->type() == QEvent::ShortcutOverride && hasSelection() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // Accepting the override makes Qt deliver the keys as an ordinary key press, which
        // keyPressEvent then answers with Copy.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool TReportView::ExtendByKey(int key) {
    if (!m_report || m_report->lineCount() == 0)
        return false;
    const int64_t lastLine = m_report->lineCount() - 1;
    // Nothing selected and the last place pressed out of sight: the selection starts in sight.
    if (!hasSelection() && (m_cursor.line < firstVisibleLine() || m_cursor.line >= firstVisibleLine() + visibleLines()))
        m_anchor = m_cursor = TReportPosition{firstVisibleLine(), 0};
    TReportPosition c = m_cursor;
    switch (key) {
    case Qt::Key_Left:
        // A line end counts as one step: Left from column 0 goes behind the last character of the
        // line above, and Right does the reverse.
        if (c.column > 0)
            --c.column;
        else if (c.line > 0)
            c = {c.line - 1, static_cast<int>(LineText(c.line - 1).size())};
        break;
    case Qt::Key_Right:
        if (c.column < LineText(c.line).size())
            ++c.column;
        else if (c.line < lastLine)
            c = {c.line + 1, 0};
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        c.line = std::max<int64_t>(0, c.line - (key == Qt::Key_Up ? 1 : visibleLines()));
        // The column is cut to the new line's length and the former one is not remembered: from
        // column 40 through a line of 10 characters the cursor stays at 10.
        c.column = std::min<int>(c.column, LineText(c.line).size());
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        c.line = std::min(lastLine, c.line + (key == Qt::Key_Down ? 1 : visibleLines()));
        c.column = std::min<int>(c.column, LineText(c.line).size());
        break;
    case Qt::Key_Home:
        c.column = 0;
        break;
    case Qt::Key_End:
        c.column = static_cast<int>(LineText(c.line).size());
        break;
    default:
        return false;
    }
    // The anchor stays put, so moving the cursor back onto it leaves nothing selected.
    Select(m_anchor, c);
    ShowCursorLine();
    return true;
}

void TReportView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const TReportPosition at = PositionAt(event->position().toPoint());
    // A plain click puts both ends at one place: that selects nothing but sets the anchor for a
    // later drag or Shift move.
    Select(event->modifiers() & Qt::ShiftModifier ? m_anchor : at, at);
}

void TReportView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Dragged above or below the text: it scrolls a line at a time toward the mouse.
    const QPoint point = event->position().toPoint();
    // Scrolls before PositionAt is called, which then counts from the new top line.
    if (point.y() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (point.y() >= viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    Select(m_anchor, PositionAt(point));
}

TReportPosition TReportView::PositionAt(QPoint point) const {
    if (!m_report || m_report->lineCount() == 0)
        return {};
    // Integer division rounds toward zero, so -5 / 16 would name the top line itself; -1 stands
    // for the line above it.
    const int64_t row = point.y() < 0 ? -1 : point.y() / LineHeight();
    const int64_t line = std::clamp<int64_t>(firstVisibleLine() + row, 0, m_report->lineCount() - 1);
    const int x = point.x() + horizontalScrollBar()->value() - kTextLeft;
    // Half a character is added to find the nearest edge: at 8 pixels each, x = 11 gives column 1
    // and x = 12 gives column 2.
    const int column = x <= 0 ? 0 : (x + CharWidth() / 2) / CharWidth();
    return {line, CharAtColumn(LineText(line), column)};
}

// The places are stored unchecked; paintEvent and SelectedText cope with a column past the line's
// end.
void TReportView::Select(TReportPosition anchor, TReportPosition cursor) {
    m_anchor = anchor;
    m_cursor = cursor;
    viewport()->update();
}

void TReportView::ShowCursorLine() {
    const int64_t first = firstVisibleLine();
    if (m_cursor.line < first)
        verticalScrollBar()->setValue(static_cast<int>(m_cursor.line));
    else if (m_cursor.line >= first + visibleLines())
        verticalScrollBar()->setValue(static_cast<int>(m_cursor.line - visibleLines() + 1));
}

QString TReportView::LineText(int64_t line) const {
    QStringList lines;
    if (!m_report || !m_report->Lines(line, 1, &lines).ok() || lines.isEmpty())
        return {};
    return lines.front();
}

QString TReportView::SelectedText() const {
    if (!m_report || !hasSelection())
        return {};
    const TReportPosition from = std::min(m_anchor, m_cursor);
    const TReportPosition to = std::max(m_anchor, m_cursor);
    QStringList lines;
    if (!m_report->Lines(from.line, to.line - from.line + 1, &lines).ok() || lines.isEmpty())
        return {};
    // The end is cut before the start because both may be the same line: "abcdef" from 2 to 4
    // becomes "abcd", then "cd". Cutting the start first would shift the characters that
    // `to.column` counts.
    lines.back().truncate(to.column);
    lines.front().remove(0, from.column);
    return lines.join(u'\n');
}

void TReportView::Copy() {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(SelectedText());
}

} // namespace korv::reports
