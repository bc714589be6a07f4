#include "platform/qt_picture.h"

#include <cstring>

namespace zorv {

picture from_qimage(const QImage& image)
{
    const QImage bgr_image = image.convertToFormat(QImage::Format_BGR888);
    picture p(bgr_image.width(), bgr_image.height());
    for (int r = 0; r < p.height(); ++r) std::memcpy(p.row(r), bgr_image.constScanLine(r), p.row_bytes());
    return p;
}

QImage as_qimage(const picture& p)
{
    if (p.empty()) return {};
    return QImage(p.bytes().data(), p.width(), p.height(), static_cast<qsizetype>(p.row_bytes()),
                  QImage::Format_BGR888);
}

}  // namespace zorv
