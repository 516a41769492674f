// The uninstaller's window: Finish uninstalls (setup/Uninstall.h) and tells what was done; Cancel
// leaves everything as it is.
#pragma once

#include "setup/Uninstall.h"

#include <QScopedPointer>
#include <QWidget>

#include <string>
#include <vector>

namespace Ui {
class Tremoveform;
}

namespace korv::setup {

class Tremoveform final : public QWidget {
    Q_OBJECT

public:
    // `drives`: where installations are looked for.
    explicit Tremoveform(std::vector<std::string> drives, QWidget* parent = nullptr);
    ~Tremoveform() override;

    const TUninstallResult& result() const { return m_result; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Finish();

    const QScopedPointer<Ui::Tremoveform> m_ui;
    const std::vector<std::string> m_drives;
    TUninstallResult m_result;
};

} // namespace korv::setup
