/*
 * Builds the OK and Cancel row, then looks both buttons up by id to wire them, so AddButtonRow has
 * to create them before the connects run.
 */
#include "app/kit/DialogButtons.h"

#include "app/kit/BaseDlg.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"

#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout* AddOkCancelRow(CBaseDlg& dlg, std::function<void()> onOk) {
    QHBoxLayout* row = AddButtonRow(dlg, {}, {IDOK, IDCANCEL});
    auto* ok = dlg.Ctrl<QPushButton>(IDOK);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, std::move(onOk));
    QObject::connect(dlg.Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, &dlg, &QDialog::reject);
    return row;
}
