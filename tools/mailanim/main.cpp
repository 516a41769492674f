// mailanim OUT: writes the animation the e-mail composer plays while it sends (EMAIL.AVI of the
// setup folder): an envelope that flies across, 20 frames drawn here, so nothing of it comes from
// outside the project.
#include "platform/ProgramOptions.h"
#include "ui/AviFile.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 56;
constexpr int kHeight = 32;
constexpr int kFrames = 20;

const QList<QRgb> kColours{qRgb(0xF0, 0xF0, 0xF0), qRgb(0xFF, 0xFF, 0xFF), qRgb(0x1F, 0x3A, 0x7A),
                           qRgb(0xE0, 0x8A, 0x1C)};

QImage Frame(int n) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kColours[0]);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The envelope starts whole on the left (the frame shown at rest) and leaves on the right; a
    // trail of dashes behind it.
    const int x = 4 + n * kWidth / kFrames;
    const int y = 7 + (n % 4 == 1 ? -1 : n % 4 == 3 ? 1 : 0);
    p.setPen(QPen(QColor(kColours[3]), 1));
    for (int d = 1; d <= 3; ++d)
        p.drawLine(x - 4 * d - 2, y + 3 + 4 * d, x - 4 * d + 1, y + 3 + 4 * d);
    p.setPen(QPen(QColor(kColours[2]), 1));
    p.setBrush(QColor(kColours[1]));
    p.drawRect(x, y, 24, 16);
    p.drawPolyline(QPolygon({QPoint(x, y), QPoint(x + 12, y + 9), QPoint(x + 24, y)}));
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8, kColours, Qt::ThresholdDither | Qt::AvoidDither);
}

} // namespace

constexpr char kHelp[] = "usage: mailanim OUT\n"
                         "\n"
                         "Writes the animation the e-mail composer plays while it sends (EMAIL.AVI) to the file OUT.\n"
                         "A build tool: it takes none of the options of the station's programs.\n";

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (korv::platform::AnyAsksForHelp(args))
        return korv::platform::PrintHelp(kHelp);
    if (args.size() != 1 || args[0].empty())
        return korv::platform::UsageError("mailanim", args.empty() ? "no OUT file given" : "one OUT file only", kHelp);
    if (args[0][0] == '-')
        return korv::platform::UsageError("mailanim", "unknown option " + args[0], kHelp);
    korv::ui::TAviAnimation animation;
    animation.frameMs = 60;
    for (int n = 0; n < kFrames; ++n)
        animation.frames.push_back(Frame(n));
    const std::string bytes = korv::ui::WriteAvi(animation);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !out.flush()) {
        std::fprintf(stderr, "mailanim: %s: %s\n", argv[1], out.errorString().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
