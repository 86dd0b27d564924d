#pragma once
// The user's input on controls found by id under any window: the page
// harness drives its page through these, and tests drive the dialogs a page
// opens (or dialogs on their own) the same way.
//   testkit::TypeInto(&dlg, IDC_PERIOD, "5");              // typed, then left
//   testkit::TypeInto(&dlg, IDC_PERIOD, "4000000", false); // still in the edit
//   testkit::ChooseIn(&dlg, IDC_FORMAT, 0);  testkit::ClickIn(&dlg, IDOK);
// A missing control, a missing combo value or a disabled button fails the test.
#include "app/kit/CtrlTexts.h"
#include "platform/WinTypes.h"

#include <QString>

#include <gtest/gtest.h>

#include <QLineEdit>

namespace testkit {

template <class T>
T* CtrlIn(const QObject* root, int ctrlId) {
    T* ctrl = FindCtrlAs<T>(root, ctrlId);
    if (!ctrl) ADD_FAILURE() << "no control " << ctrlId << " of type " << T::staticMetaObject.className();
    return ctrl;
}

// Replaces the edit's text key by key; leaves the edit (focus out) unless told not to.
void TypeInto(const QObject* root, int ctrlId, const QString& text, bool leave = true);
void LeaveEdit(QLineEdit* edit);
// The user's choice of the item with this value (activated).
void ChooseIn(const QObject* root, int ctrlId, DWORD value);
// The user's click on a button.
void ClickIn(const QObject* root, int ctrlId);
// The user's click on a check box when its state differs.
void TickIn(const QObject* root, int ctrlId, bool on);
// The text of an edit, label, button or combo.
QString TextIn(const QObject* root, int ctrlId);

// Turns the window's events until every device answer a window is owed has
// been handed over (CDeviceRequest), at most 30 s; then once more, for what
// the answers posted. False when answers are still owed.
bool SettleDeviceAnswers();

// For people to look at: when LS_SHOTS_DIR names a folder, the window is
// shown, grabbed and written there as <name>.png (run the test under Xvfb
// with QT_QPA_PLATFORM=xcb for the real fonts). Nothing otherwise.
void ShotIfAsked(QWidget* window, const std::string& name);

}  // namespace testkit
