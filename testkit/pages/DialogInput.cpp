/*
 * Finds controls by id below a root object and gives them the events or signals a user's action
 * would cause, so that the handlers of the window run as in real use. A control that is missing or
 * cannot take the input records a non-fatal test failure and the helper returns, so the test goes
 * on. The remaining helpers wait for device answers and save pictures.
 */
#include "testkit/pages/DialogInput.h"

#include "app/device/DeviceRequest.h"
#include "testkit/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <string>

namespace testkit {

// The event is delivered directly, without moving the real focus, so it needs no active window and
// its handlers have run on return.
void LeaveEdit(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

void TypeInto(const QObject* root, int ctrlId, const QString& text, bool leave) {
    auto* edit = CtrlIn<QLineEdit>(root, ctrlId);
    if (!edit) return;
    edit->setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &in);
    edit->selectAll();
    // Backspace removes the selected text, so an empty text argument leaves the edit empty.
    if (!edit->text().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(edit, c.toLatin1());
            continue;
        }
        // A character no key of the test keyboard has: a key event that carries it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
    if (leave) LeaveEdit(edit);
}

void ChooseIn(const QObject* root, int ctrlId, DWORD value) {
    auto* combo = CtrlIn<QComboBox>(root, ctrlId);
    if (!combo) return;
    const int index = combo->findData(static_cast<uint>(value));
    if (index < 0) {
        ADD_FAILURE() << "combo " << ctrlId << " has no item of value " << value;
        return;
    }
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for choices of the user; handlers
    // tied to it would miss the change.
    emit combo->activated(index);
}

bool SettleDeviceAnswers() {
    const bool settled = WaitUntil(
        [] {
            QApplication::processEvents();
            return CDeviceRequest::Pending() == 0;
        });
    QApplication::processEvents();
    return settled;
}

void ClickIn(const QObject* root, int ctrlId) {
    auto* button = CtrlIn<QAbstractButton>(root, ctrlId);
    if (!button) return;
    // click() on a disabled button does nothing and says nothing, so the case is reported here.
    if (!button->isEnabled()) {
        ADD_FAILURE() << "button " << ctrlId << " is disabled";
        return;
    }
    button->click();
}

void TickIn(const QObject* root, int ctrlId, bool on) {
    auto* box = CtrlIn<QAbstractButton>(root, ctrlId);
    if (box && box->isChecked() != on) ClickIn(root, ctrlId);
}

QString TextIn(const QObject* root, int ctrlId) {
    // A missing control gives null, fails each cast below and ends in the same failure as a
    // control without text.
    QWidget* w = FindCtrlById(root, ctrlId);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    ADD_FAILURE() << "control " << ctrlId << " has no text";
    return {};
}

void ShotIfAsked(QWidget* window, const std::string& name) {
    const char* dir = std::getenv("LS_SHOTS_DIR");
    if (!dir || !*dir) return;
    window->show();
    QApplication::processEvents();
    const std::string file = std::string(dir) + "/" + name + ".png";
    EXPECT_TRUE(window->grab().save(QString::fromStdString(file))) << file;
}

}  // namespace testkit
