/*
 * Lays a report viewer, or the window it has in front, over a page and follows it as that changes.
 * Show hands over the report and ties the viewer's frontChanged to Place, which seats the current
 * front on the page's geometry or, once the viewer is closed, forgets it. The callback runs last,
 * so menu() and covering() already give the new answer.
 */
#include "reports/viewer/ReportCover.h"

#include <QWidget>

namespace korv::reports {

ReportCover::ReportCover(QWidget& page, std::function<void()> changed) : m_page(page), m_changed(std::move(changed)) {}

Status ReportCover::Show(TKvEditor* viewer, const std::string& path, int points, bool bold) {
    if (!viewer)
        return Status::NotFound("no report viewer");
    if (m_viewer != viewer) {
        QObject::disconnect(m_connection);
        m_viewer = viewer;
        m_connection = connect(viewer, &TKvEditor::frontChanged, this, &ReportCover::Place);
    }
    // The viewer says it opened (frontChanged) while ShowReport runs; it is placed then.
    if (Status s = viewer->ShowReport(path, points, bold); !s.ok()) {
        if (!viewer->IsOpen())
            Place();
        return s;
    }
    return Status::OK();
}

bool ReportCover::covering() const {
    return m_viewer && m_viewer->IsOpen();
}

QMenu* ReportCover::menu() const {
    return covering() ? m_viewer->FrontMenu() : nullptr;
}

// The front is hidden before the viewer is left, since leaving can run Place, which clears
// m_front.
void ReportCover::Close() {
    if (m_front)
        m_front->hide();
    if (covering())
        m_viewer->PrintExitButtonClick();
}

void ReportCover::Place() {
    if (!covering()) {
        QObject::disconnect(m_connection);
        m_viewer = nullptr;
        m_front = nullptr;
        if (m_changed)
            m_changed();
        return;
    }
    QWidget* const front = m_viewer->Front();
    // Hides a composer that was in front, or the front of a viewer shown before; the current
    // viewer itself is not hidden when its composer covers it.
    if (m_front && m_front != front && m_front != m_viewer)
        m_front->hide();
    m_front = front;
    // In the page's place, in front of it.
    if (QWidget* place = m_page.parentWidget(); place && front->parentWidget() != place)
        front->setParent(place, Qt::Widget);
    front->setGeometry(m_page.geometry());
    front->show();
    front->raise();
    front->setFocus();
    if (m_changed)
        m_changed();
}

} // namespace korv::reports
