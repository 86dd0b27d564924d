#pragma once
// The message box of the navigator's "info", "warn" and "confirm" requests:
// placed once, at its first show, at a requested point or on the cursor.
#include <QMessageBox>

#include "bindery/base/Export.h"

class BINDERY_API QMessageBoxEx : public QMessageBox {
    Q_OBJECT
public:
    QMessageBoxEx(Icon icon, const QString& title, const QString& text, StandardButtons buttons = NoButton,
                  QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    bool positionPending;
    int posX;
    int posY;
    bool atCursorPos;

protected:
    void showEvent(QShowEvent* event) override;
};

namespace vm {

// Runs a modal box with the given standard buttons. Without a default
// (NoButton) the first accepting button is the default. A run that ends
// without a button (-1) counts as Cancel.
BINDERY_API QMessageBox::StandardButton showNewMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                                         const QString& title, const QString& text,
                                                         QMessageBox::StandardButtons buttons,
                                                         QMessageBox::StandardButton defaultButton, int x, int y,
                                                         bool atCursor);

}  // namespace vm
