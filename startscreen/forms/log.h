// The start screen's window: the picture of the desktop taken at start (`Image1`) under the logo
// (`Gif1`) centred on the screen, without border, maximised and on top of the other windows. Its own
// colour, sky blue, shows where no picture of the desktop was taken.
#pragma once

#include <QScopedPointer>
#include <QWidget>

class QPixmap;

namespace Ui {
class TForm1;
}

namespace korv::startscreen {

class TForm1 final : public QWidget {
    Q_OBJECT

public:
    // What the window does as it is made: `Image1` the size of the screen with `desktop` in it (a
    // null picture: nothing, so the colour shows), `Gif1` centred on the screen.
    TForm1(const QSize& screen, const QPixmap& desktop, QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the window maximised on the screen of `screenGeometry`, covering it where no window
    // manager does.
    void ShowMaximizedOn(const QRect& screenGeometry);

private:
    const QScopedPointer<Ui::TForm1> m_ui;
};

} // namespace korv::startscreen
