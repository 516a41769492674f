// The report viewer's text: read-only lines of a TPagedReport in one fixed-pitch font, no word
// wrap, both scroll bars always shown. Only the lines in sight are read, so a report of any size
// shows at once; while its index is still read, the scroll bars grow as lines come. The arrows,
// Page Up and Page Down, Ctrl+Home and Ctrl+End scroll it.
//
// Text is selected with the mouse (a drag, or Shift and a click to extend) and with Shift and the
// arrows, Home, End, Page Up and Page Down (from where the mouse last pressed when that is in sight,
// else from the first line in sight); Ctrl+C copies it to the clipboard. A selection is two places in the report, so it
// may span a report of any size; only the copy reads the lines it covers.
#pragma once

#include "reports/viewer/ReportPages.h"

#include <QAbstractScrollArea>

class QTimer;

#include <cstdint>
#include <memory>

namespace korv::reports {

// A place in the report: before the character `column` (a character of the line, a tab counting
// one) of the line `line`.
struct TReportPosition {
    int64_t line = 0;
    int column = 0;

    auto operator<=>(const TReportPosition&) const = default;
};

class TReportView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Where the lines begin in the viewport, in pixels, before any horizontal scroll.
    static constexpr int kTextLeft = 4;

    explicit TReportView(QWidget* parent = nullptr);

    // Shows `report` from its first line (none: an empty view).
    void SetReport(std::shared_ptr<TPagedReport> report);
    const std::shared_ptr<TPagedReport>& report() const { return m_report; }
    // The font of every line; tabs are set every 8 columns of it.
    void SetReportFont(const QFont& font);

    // The first line in sight, and how many lines the view holds.
    int64_t firstVisibleLine() const;
    int visibleLines() const;
    // The lines in sight, as drawn (tabs expanded).
    QStringList VisibleText() const;

    // The selection runs from the anchor to the cursor, either way round; none when they meet.
    bool hasSelection() const { return m_anchor != m_cursor; }
    void Select(TReportPosition anchor, TReportPosition cursor);
    // The selected text, its lines joined by line feeds (empty when none, or when the report could
    // not be read again).
    QString SelectedText() const;
    // Ctrl+C: the selected text to the clipboard; nothing without a selection.
    void Copy();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void UpdateScrollBars();
    // While the report's index is read: the lines come into the scroll bars and the screen.
    void FollowIndex();
    int LineHeight() const;
    int CharWidth() const;
    // The place under `point` of the viewport (clamped to the report).
    TReportPosition PositionAt(QPoint point) const;
    // The cursor moved by a Shift key; false for a key that does not extend the selection.
    bool ExtendByKey(int key);
    // Scrolls so that the cursor's line is in sight.
    void ShowCursorLine();
    // The text of one line, empty when it cannot be read.
    QString LineText(int64_t line) const;

    std::shared_ptr<TPagedReport> m_report;
    QTimer* const m_follow;
    int64_t m_shownLines = 0;
    TReportPosition m_anchor;
    TReportPosition m_cursor;
    // What could not be read again (the file taken away): said once, in place of the lines.
    QString m_failure;
};

} // namespace korv::reports
