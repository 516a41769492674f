/*
 * Shows the last events in a frameless, application-modal window that stays on top until a mouse
 * click closes it. Open places the window, renews the grid and fills it when the rows can be
 * loaded.
 */
#include "console/forms/LastEvtUnit.h"

#include "console/MainWindowModel.h"
#include "console/forms/LastEventGrid.h"

#include "ui_LastEvtUnit.h"

#include <QEvent>

namespace korv::console {

TLastEvtForm::TLastEvtForm(QWidget* parent) : QWidget(parent), m_ui(new Ui::TLastEvtForm) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(557, 520);
    SetUpLastEventGrid(m_ui->lastEventShowTable, {64, 50, 9, 106, 303});
    // A click on the headings closes it too.
    m_ui->lastEventShowTable->horizontalHeader()->viewport()->installEventFilter(this);
}

TLastEvtForm::~TLastEvtForm() = default;

void TLastEvtForm::Open(const QPoint& topLeft, const Session& session) {
    move(topLeft);
    // Renews the headings in case the language has changed. The cells stay, so when the load below
    // gives no rows the earlier ones remain on view.
    SetUpLastEventGrid(m_ui->lastEventShowTable, {64, 50, 9, 106, 303});
    if (LoadLastEventWindowRows(session, &m_rows))
        FillLastEventGrid(m_ui->lastEventShowTable, m_rows);
    show();
    raise();
}

// Watches the viewport of the headings, whose clicks don't reach the cellClicked slot.
bool TLastEvtForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TLastEvtForm::on_lastEventShowTable_cellClicked(int, int) {
    close();
}

} // namespace korv::console
