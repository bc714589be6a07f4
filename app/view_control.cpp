#include "app/view_control.h"

#include <QPainter>

#include "platform/qt_picture.h"

view_control::view_control(QWidget* parent) : QWidget(parent) {}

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
