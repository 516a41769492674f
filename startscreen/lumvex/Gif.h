// TGif: an image control that shows a GIF picture read from a file or from memory. Its picture is
// the label's pixmap; a GIF that cannot be read leaves the picture as it was.
#pragma once

#include <QLabel>
#include <QString>

namespace korv::lumvex {

class TGif : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString GIFFile READ GIFFile WRITE SetFileName)

public:
    explicit TGif(QWidget* owner = nullptr);
    ~TGif() override;

    // The GIF file name last set, whether its picture could be read or not.
    QString GIFFile() const { return m_gifFile; }
    // Keeps `name`, then shows the picture of that GIF file; a file that is missing or is not a whole
    // GIF leaves the picture as it was.
    void SetFileName(const QString& name);
    // Shows the picture of the GIF held at `buffer`, `length` bytes; nothing happens when `buffer` is null
    // or `length` is 0 or less, and data that is not a whole GIF leaves the picture as it was. The
    // file name stays.
    void SetGifBuffer(const void* buffer, int length);

private:
    void TakePicture(const QImage& picture);

    QString m_gifFile;
};

} // namespace korv::lumvex
