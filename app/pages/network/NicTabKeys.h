#pragma once
// The interface tabs of the network page are children of the page: Return
// and Escape are taken here so that they never reach a dialog to close.
#include <QKeyEvent>

inline bool SwallowCloseKeys(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
    event->accept();
    return true;
}
