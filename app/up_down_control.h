#pragma once
// An up-down control: two arrow buttons and a position within a range, not tied
// to any edit field. Each click moves the position one step and reports it.

#include <QWidget>
#include <cstdint>

class QToolButton;

class up_down_control : public QWidget {
    Q_OBJECT
public:
    up_down_control(int minimum, int maximum, QWidget* parent);

    [[nodiscard]] int position() const { return position_; }
    void set_position(int value);
    [[nodiscard]] int minimum() const { return minimum_; }
    [[nodiscard]] int maximum() const { return maximum_; }

    QToolButton* up_button;
    QToolButton* down_button;

signals:
    void clicked(int new_position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // the arrow keys click the arrows

private:
    void step(int delta);

    int minimum_, maximum_;
    int position_ = 0;
};
