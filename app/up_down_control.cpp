/*
 * Turns clicks on two arrow buttons, and the Up and Down keys, into one-step changes of a
 * position. Both routes meet in step, which clamps the position and then emits clicked;
 * set_position clamps too but emits nothing.
 */
#include "app/up_down_control.h"

#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

up_down_control::up_down_control(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum)
{
    up_button = new QToolButton(this);
    up_button->setArrowType(Qt::UpArrow);
    down_button = new QToolButton(this);
    down_button->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_button, down_button}) {
        // The buttons take no focus, so tabbing reaches the control itself, whose key handler
        // serves the arrows.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    connect(up_button, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_button, &QToolButton::clicked, this, [this] { step(-1); });
    setFocusPolicy(Qt::TabFocus);
}

void up_down_control::set_position(int value) { position_ = std::clamp(value, minimum_, maximum_); }

void up_down_control::step(int delta)
{
    // At a limit the signal still goes out: with a maximum of 10, a step up from 10 reports 10
    // again.
    set_position(position_ + delta);
    emit clicked(position_);
}

void up_down_control::resizeEvent(QResizeEvent*)
{
    const int half = height() / 2;
    up_button->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: a height of 25 splits into 12 and 13.
    down_button->setGeometry(0, half, width(), height() - half);
}

void up_down_control::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        step(+1);
    else if (event->key() == Qt::Key_Down)
        step(-1);
    else
        QWidget::keyPressEvent(event);
}
