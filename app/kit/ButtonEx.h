#pragma once
// A push button that ignores the keyboard: pages use it where a key press
// must never trigger the button.
#include <QKeyEvent>
#include <QPushButton>

class CButtonEx : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
};
