// The report viewer's text: read-only lines of a TPagedReport in one fixed-pitch font, no word
// wrap, both scroll bars always shown. Only the lines in sight are read, so a report of any size
// shows at once; the arrows, Page Up and Page Down, Ctrl+Home and Ctrl+End scroll it.
#pragma once

#include "reports/viewer/ReportPages.h"

#include <QAbstractScrollArea>

#include <memory>

namespace korv::reports {

class TReportView final : public QAbstractScrollArea {
    Q_OBJECT

public:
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateScrollBars();
    int LineHeight() const;

    std::shared_ptr<TPagedReport> m_report;
    // What could not be read again (the file taken away): said once, in place of the lines.
    QString m_failure;
};

} // namespace korv::reports
