/*
 * Runs a modal message box whose position is applied once, at its first show. The function stores
 * the position in a box on the stack, adds the requested buttons one by one so that it can choose
 * the default, and turns the outcome of exec back into a standard button.
 */
#include "bindery/qt/QMessageBoxEx.h"

#include <QPushButton>

#include "bindery/qt/WidgetHelpers.h"

QMessageBoxEx::QMessageBoxEx(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                             QWidget* parent, Qt::WindowFlags flags)
    : QMessageBox(icon, title, text, buttons, parent, flags),
      positionPending(true),
      posX(-1),
      posY(-1),
      atCursorPos(false) {}

void QMessageBoxEx::showEvent(QShowEvent* event) {
    // The base class goes first because QMessageBox settles its size in its own show event, and
    // the position is worked out after that.
    QMessageBox::showEvent(event);
    if (!positionPending) return;
    positionPending = false;
    HandlePos(this, posX, posY, atCursorPos);
}

namespace vm {

QMessageBox::StandardButton showNewMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton, int x, int y,
                                              bool atCursor) {
    // Created without buttons, since the loop below adds them and needs the returned QPushButton
    // to ask for its role.
    QMessageBoxEx box(icon, title, text, QMessageBox::NoButton, parent,
                      Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.posX = x;
    box.posY = y;
    box.atCursorPos = atCursor;
    box.positionPending = true;
    bool haveDefault = false;
    // Standard buttons are single bits, so Ok | Cancel passes the test twice, Ok first.
    for (uint bit = QMessageBox::Ok; bit <= QMessageBox::RestoreDefaults; bit <<= 1) {
        if (!(buttons & bit)) continue;
        QMessageBox::StandardButton sb = static_cast<QMessageBox::StandardButton>(bit);
        QPushButton* button = box.addButton(sb);
        if (haveDefault || !button) continue;
        bool isDefault = defaultButton == QMessageBox::NoButton
                             ? box.buttonRole(button) == QMessageBox::AcceptRole
                             : sb == defaultButton;
        if (isDefault) {
            box.setDefaultButton(button);
            haveDefault = true;
        }
    }
    // A title bar without system menu, minimise, maximise or close buttons.
    box.setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    int result = box.exec();
    if (result == -1) return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

}  // namespace vm
