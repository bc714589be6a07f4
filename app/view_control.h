#pragma once
// The view: shows its picture from its top-left corner, at natural size when it
// fits and scaled down with its proportions kept when it does not. Where the
// picture does not reach, the panel behind shows through.

#include <QWidget>

#include "platform/picture.h"
#include "workspace/view_fit.h"

class view_control : public QWidget {
    Q_OBJECT
public:
    explicit view_control(QWidget* parent);

    // The view picture. After changing it in place, call update().
    [[nodiscard]] zorv::picture& picture() { return picture_; }
    void assign(const zorv::picture& p);

    [[nodiscard]] zorv::extent drawn_size() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    zorv::picture picture_;
};
