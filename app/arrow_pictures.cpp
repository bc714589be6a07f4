/*
 * Paints small pictures in code at the screen's pixel density, and a push button that shows one of
 * them. Both picture functions start from a transparent pixmap and then paint in
 * device-independent coordinates. The button stores only its direction: each repaint derives the
 * look from the widget's state and draws the arrow afresh over the style's own bevel.
 */
#include "app/arrow_pictures.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// An arrow pointing up in a 13 x 16 box: a head across the full width over a shaft.
QPolygonF upward_arrow()
{
    return QPolygonF({{6.5, 0.5}, {12.5, 7.5}, {9, 7.5}, {9, 15.5}, {4, 15.5}, {4, 7.5}, {0.5, 7.5}});
}

QColor fill_of(arrow_look look)
{
    switch (look) {
    case arrow_look::normal: return QColor(0, 100, 0);
    case arrow_look::pressed: return QColor(0, 230, 0);
    case arrow_look::disabled: break;
    }
    return Qt::transparent;
}

// A transparent pixmap of `size` in device-independent pixels, with as many
// device pixels as the screen gives each: drawn crisp on a dense screen.
QPixmap blank_picture(QSize size, qreal device_pixel_ratio)
{
    // The product is rounded to whole device pixels: 13 x 16 at a ratio of 1.5 becomes 20 x 24.
    QPixmap pixmap(size * device_pixel_ratio);
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap arrow_picture(arrow_direction direction, arrow_look look, qreal device_pixel_ratio)
{
    const bool sideways = direction == arrow_direction::left || direction == arrow_direction::right;
    QPixmap pixmap = blank_picture(sideways ? QSize(16, 13) : QSize(13, 16), device_pixel_ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Clockwise degrees, indexed by the enumerator's value, so the order must stay that of
    // arrow_direction.
    static constexpr int turn[] = {0, 90, 180, 270};
    const QSizeF size = pixmap.deviceIndependentSize();
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(turn[static_cast<int>(direction)]);
    // The last transform applies to the points first: the arrow's box is centred on the origin,
    // turned, then moved to the picture's centre. Pointing right at ratio 1, the tip (6.5, 0.5)
    // becomes (0, -7.5), then (7.5, 0), then (15.5, 6.5).
    painter.translate(-6.5, -8);
    // The disabled look needs a pen colour of its own: darkening its transparent fill would leave
    // the outline transparent too.
    painter.setPen(QPen(look == arrow_look::disabled ? QColor(0, 100, 0) : fill_of(look).darker(130), 1));
    painter.setBrush(fill_of(look));
    painter.drawPolygon(upward_arrow());
    return pixmap;
}

QPixmap accept_frame_picture(qreal device_pixel_ratio)
{
    QPixmap pixmap = blank_picture(QSize(24, 18), device_pixel_ratio);
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(1, 1, 15, 15);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 130, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({{7, 9}, {11, 14}, {22, 2}}));
    return pixmap;
}

arrow_button::arrow_button(arrow_direction direction, QWidget* parent) : QPushButton(parent), direction_(direction) {}

void arrow_button::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // Disabled is tested first, so it wins over a button that is also down.
    const arrow_look look = !isEnabled() ? arrow_look::disabled : isDown() ? arrow_look::pressed : arrow_look::normal;
    const QPixmap arrow = arrow_picture(direction_, look, devicePixelRatioF());
    const QSize size = arrow.deviceIndependentSize().toSize();
    painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, arrow);
}
