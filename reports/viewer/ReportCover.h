// A report viewer shown over a page that has none of its own (the alarm screen, the configuration
// page): the viewer (or the composer it handed its report to) takes the page's place, in front of
// it, without hiding it, and its menu is the one the page holds until the operator leaves it.
//
//     ReportCover cover(page, [&] { /* hold cover.menu() while cover.covering(), else the page's */ });
//     Status s = cover.Show(viewers.CurrentOrAccounts(), path, 11, false);
#pragma once

#include "reports/viewer/EditorPrint.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace korv::reports {

class ReportCover final : public QObject {
    Q_OBJECT

public:
    // `changed` runs each time what covers the page, or its menu, changes (the cover ends too).
    // REQUIRES: `page` outlives the cover.
    ReportCover(QWidget& page, std::function<void()> changed);

    // Hands the report to `viewer` (ShowReport) and puts it over the page. A report that cannot be
    // read covers nothing; the error names the file.
    [[nodiscard]] Status Show(TKvEditor* viewer, const std::string& path, int points, bool bold);

    // A viewer covers the page.
    bool covering() const;
    // The menu of what covers the page (the viewer's, or its composer's).
    QMenu* menu() const;
    // The page goes: the viewer is left (Esc) and what covered the page is hidden.
    void Close();

private:
    void Place();

    QWidget& m_page;
    std::function<void()> m_changed;
    QPointer<TKvEditor> m_viewer;
    QPointer<QWidget> m_front;
    QMetaObject::Connection m_connection;
};

} // namespace korv::reports
