#pragma once
// The pictures the program draws for itself: the green nudge arrows in their
// three looks and the accept button's dashed square with a tick.

#include <QPixmap>
#include <QPushButton>

enum class arrow_direction { up, right, down, left };

// Normal: solid dark green; disabled: outline only; pressed: bright green.
enum class arrow_look { normal, disabled, pressed };

// 13 x 16 pixels pointing up or down, 16 x 13 pointing left or right, in
// device-independent pixels, each drawn with `device_pixel_ratio` device pixels.
[[nodiscard]] QPixmap arrow_picture(arrow_direction direction, arrow_look look, qreal device_pixel_ratio = 1);

[[nodiscard]] QPixmap accept_frame_picture(qreal device_pixel_ratio = 1);

// A push button showing an arrow in the look that matches its state.
class arrow_button : public QPushButton {
    Q_OBJECT
public:
    arrow_button(arrow_direction direction, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    arrow_direction direction_;
};
