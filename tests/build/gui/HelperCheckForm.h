// A form built the way every form of the programs will be (a .ui beside its class, Qt's uic and
// moc run by the GUI helpers of cmake/KorvHelpers.cmake). It exists to check those helpers.
#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class HelperCheckForm;
}

namespace korv::test {

class HelperCheckForm final : public QWidget {
    Q_OBJECT

public:
    explicit HelperCheckForm(QWidget* parent = nullptr);
    ~HelperCheckForm() override;

signals:
    void pressed();

private:
    const QScopedPointer<Ui::HelperCheckForm> m_ui;
};

} // namespace korv::test
