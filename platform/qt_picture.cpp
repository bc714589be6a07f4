#include "platform/qt_picture.h"

#include <cstring>

namespace zorv {

namespace {

// Qt decodes most bitmaps to 32-bit pixels, 0xAARRGGBB in native order; taking
// their bytes directly is many times faster than a conversion of the image.
picture from_32_bit(const QImage& image)
{
    picture p(image.width(), image.height());
    for (int r = 0; r < p.height(); ++r) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(r));
        std::uint8_t* to = p.row(r);
        for (int x = 0; x < p.width(); ++x, to += bytes_per_pixel) {
            to[0] = static_cast<std::uint8_t>(qBlue(from[x]));
            to[1] = static_cast<std::uint8_t>(qGreen(from[x]));
            to[2] = static_cast<std::uint8_t>(qRed(from[x]));
        }
    }
    return p;
}

}  // namespace

picture from_qimage(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) return from_32_bit(image);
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
