#include "startscreen/lumvex/Gif.h"

#include "startscreen/lumvex/GifView.h"

#include <QFile>
#include <QPixmap>

namespace korv::lumvex {

TGif::TGif(QWidget* owner) : QLabel(owner) {
    // As an image control: the picture at the top left unless the form centres it.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TGif::~TGif() = default;

void TGif::SetFileName(const QString& name) {
    m_gifFile = name;
    TakePicture(GetGIFFile(QFile::encodeName(name)));
}

void TGif::SetGifBuffer(const void* buffer, int length) {
    if (buffer == nullptr || length <= 0)
        return;
    TakePicture(GetGIFBuffer(buffer, length));
}

void TGif::TakePicture(const QImage& picture) {
    if (!picture.isNull())
        setPixmap(QPixmap::fromImage(picture));
}

} // namespace korv::lumvex
