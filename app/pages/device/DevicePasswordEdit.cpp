/*
 * Creates a masked ASCII edit on the host dialog and ties the password text rule to it.
 */
#include "app/pages/device/DevicePasswordEdit.h"

#include "app/kit/CtrlHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"
#include "app/pages/logic/PasswordRules.h"

CASCIIEdit* AddDevicePasswordEdit(CCtrlHost& host, int ctrlId, QWidget* parent) {
    auto* edit = host.AddCtrl<CASCIIEdit>(ctrlId, parent);
    edit->setEchoMode(QLineEdit::Password);
    // Room for the 16 characters and a little more.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(22, QLatin1Char('0'))));
    // KeepPasswordText works on wide strings, so the text is converted both ways.
    AttachTextRule(edit, [](const QString& text) {
        return QString::fromStdWString(KeepPasswordText(text.toStdWString()));
    });
    return edit;
}
