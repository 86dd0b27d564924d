#pragma once
// The OK and Cancel buttons of a dialog, right-aligned in a row: ids IDOK (1)
// and IDCANCEL (2) with the template's texts, OK the default button. OK runs
// the dialog's own check (which accepts or leaves the dialog open), Cancel
// rejects.
//   layout->addLayout(AddOkCancelRow(*this, [this] { OnOK(); }));
#include <functional>

class CBaseDlg;
class QHBoxLayout;

QHBoxLayout* AddOkCancelRow(CBaseDlg& dlg, std::function<void()> onOk);
