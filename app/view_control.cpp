/*
 * Shows a picture from the widget's top-left corner, reduced where zorv::drawn_size says so, and
 * reports the mouse in picture coordinates. Painting and pointer handling both compute the drawn
 * size anew, so they agree after a resize or a new picture. The frame outline is kept in picture
 * coordinates and converted only when painted. Changing the picture or outline just stores it and
 * requests a repaint.
 */
#include "app/view_control.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/qt_picture.h"

view_control::view_control(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events would arrive only while a button is held down.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void view_control::assign(const zorv::picture& p)
{
    picture_ = p;
    update();
}

zorv::size view_control::drawn_size() const
{
    return zorv::drawn_size({picture_.width(), picture_.height()}, {width(), height()});
}

void view_control::paintEvent(QPaintEvent*)
{
    const zorv::size drawn = drawn_size();
    if (drawn.width <= 0 || drawn.height <= 0) return;
    QPainter painter(this);
    // Reduced, the picture is smoothed; at natural size each pixel stays a
    // sharp square, also where the screen gives it several device pixels.
    const bool reduced = drawn != zorv::size{picture_.width(), picture_.height()};
    painter.setRenderHint(QPainter::SmoothPixmapTransform, reduced);
    painter.drawImage(QRect(0, 0, drawn.width, drawn.height), zorv::as_qimage(picture_));
    // At natural size the outline is kept but not painted; it appears once the picture is drawn
    // reduced.
    if (outline_ && reduced) paint_frame_outline(painter, drawn);
}

void view_control::show_frame_outline(const QRect& frame)
{
    outline_ = frame;
    update();
}

void view_control::hide_frame_outline()
{
    outline_.reset();
    update();
}

// One pixel wide, white with every other pixel black, so that it shows on
// dark and light pictures alike.
void view_control::paint_frame_outline(QPainter& painter, zorv::size drawn) const
{
    const int left = zorv::drawn_position(outline_->left(), picture_.width(), drawn.width);
    const int top = zorv::drawn_position(outline_->top(), picture_.height(), drawn.height);
    // The far edge is left plus width because QRect::right() is one less: a frame at 100, 50 wide,
    // ends at 150, not 149.
    const int right = zorv::drawn_position(outline_->left() + outline_->width(), picture_.width(), drawn.width);
    const int bottom = zorv::drawn_position(outline_->top() + outline_->height(), picture_.height(), drawn.height);
    const QRect on_screen(QPoint(left, top), QPoint(right - 1, bottom - 1));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 0));
    painter.drawRect(on_screen);
    // The dashes go over the solid white rectangle just drawn, whose white shows through their
    // gaps.
    QPen dots(Qt::black, 0);
    dots.setDashPattern({1, 1});
    painter.setPen(dots);
    painter.drawRect(on_screen);
}

QPoint view_control::picture_position(const QMouseEvent& event) const
{
    const zorv::size drawn = drawn_size();
    const QPointF at = event.position();
    // Floor rather than a bare cast, which rounds toward zero: a pointer at -0.5, just outside the
    // widget, must become -1 and not 0.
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
