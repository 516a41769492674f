// The dimming backdrop: a translucent window over the whole screen, behind the main window, that takes
// no input, so that an operator without the exit right cannot reach other programs.
#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TBackPlane;
}

namespace korv::console {

class TBackPlane final : public QWidget {
    Q_OBJECT

public:
    explicit TBackPlane(QWidget* parent = nullptr);
    ~TBackPlane() override;

    // Shows it over the screen of `front` and puts `front` above it again.
    void ShowBehind(QWidget* front);

private:
    const QScopedPointer<Ui::TBackPlane> m_ui;
};

} // namespace korv::console
