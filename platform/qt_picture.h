#pragma once
// The only places where our picture meets Qt's: decoding and painting.

#include <QImage>

#include "platform/picture.h"

namespace zorv {

[[nodiscard]] picture from_qimage(const QImage& image);

// A view of `p`'s bytes for painting; valid while `p` is unchanged.
[[nodiscard]] QImage as_qimage(const picture& p);

}  // namespace zorv
