/*
 * Arrow and Enter keys are mapped through a switch, letters and digits by their own Qt values.
 */
#include "platform/virtual_key.h"

#include <QtCore/qnamespace.h>

namespace zorv::vk {

std::uint8_t from_qt_key(int qt_key)
{
    switch (qt_key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return enter;
    case Qt::Key_Left: return left;
    case Qt::Key_Up: return up;
    case Qt::Key_Right: return right;
    case Qt::Key_Down: return down;
    default: break;
    }
    // Qt's values here equal the ASCII codes, so Key_A passes through as 65.
    const bool letter = qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z;
    const bool digit = qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9;
    return letter || digit ? static_cast<std::uint8_t>(qt_key) : none;
}

}  // namespace zorv::vk
