// The last-events window: a larger view of the main window's grid, opened by a click on that grid and
// closed by a click on its own. It reads the list afresh each time it opens (while an operator without
// a group filter is logged in); otherwise it shows what it showed last.
#pragma once

#include "console/LastEventRows.h"
#include "store/config/Session.h"

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TLastEvtForm;
}

namespace korv::console {

class TLastEvtForm final : public QWidget {
    Q_OBJECT

public:
    explicit TLastEvtForm(QWidget* parent = nullptr);
    ~TLastEvtForm() override;

    // Opens it with its top-left corner at `topLeft` (over the main window's grid), with the rows of
    // the list when `session` may see them.
    void Open(const QPoint& topLeft, const Session& session);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_lastEventShowTable_cellClicked(int row, int column);

private:
    const QScopedPointer<Ui::TLastEvtForm> m_ui;
    TLastEventRows m_rows{};
};

} // namespace korv::console
