#pragma once
// The view: shows its picture from its top-left corner, at natural size when it
// fits and scaled down with its proportions kept when it does not. Where the
// picture does not reach, the panel behind shows through.
//
// It reports pointer presses and moves in pixels of its picture, whatever the
// scale it is drawn at. It takes the keyboard focus when pressed but handles
// no key itself: every key goes on to the window.

#include <QWidget>
#include <optional>

#include "platform/picture.h"
#include "workspace/view_fit.h"

class view_control : public QWidget {
    Q_OBJECT
public:
    explicit view_control(QWidget* parent);

    // The view picture. After changing it in place, call update().
    [[nodiscard]] zorv::picture& picture() { return picture_; }
    void assign(const zorv::picture& p);

    [[nodiscard]] zorv::size drawn_size() const;

    // The frame's outline (picture pixels, right and bottom exclusive), painted
    // over the picture while it is drawn reduced: the outline inverted into the
    // picture itself is mostly lost in the scaling. At natural size nothing is
    // painted over it.
    void show_frame_outline(const QRect& frame);
    void hide_frame_outline();
    [[nodiscard]] std::optional<QRect> frame_outline() const { return outline_; }

signals:
    void pointer_pressed(Qt::MouseButton button, int x, int y);
    void pointer_moved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QPoint picture_position(const QMouseEvent& event) const;

    void paint_frame_outline(QPainter& painter, zorv::size drawn) const;

    zorv::picture picture_;
    std::optional<QRect> outline_;
};
