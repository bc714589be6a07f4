#include "app/view_control.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/qt_picture.h"

view_control::view_control(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void view_control::assign(const zorv::picture& p)
{
    picture_ = p;
    update();
}

zorv::extent view_control::drawn_size() const
{
    return zorv::drawn_size({picture_.width(), picture_.height()}, {width(), height()});
}

void view_control::paintEvent(QPaintEvent*)
{
    const zorv::extent drawn = drawn_size();
    if (drawn.width <= 0 || drawn.height <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, drawn.width, drawn.height), zorv::as_qimage(picture_));
}

QPoint view_control::picture_position(const QMouseEvent& event) const
{
    const zorv::extent drawn = drawn_size();
    const QPointF at = event.position();
    return {zorv::picture_position(static_cast<int>(std::floor(at.x())), picture_.width(), drawn.width),
            zorv::picture_position(static_cast<int>(std::floor(at.y())), picture_.height(), drawn.height)};
}

void view_control::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = picture_position(*event);
    emit pointer_pressed(event->button(), at.x(), at.y());
}

void view_control::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = picture_position(*event);
    emit pointer_moved(at.x(), at.y());
}
