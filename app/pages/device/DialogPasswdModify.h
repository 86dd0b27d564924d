#pragma once
// The password change (template 2025, "密码修改"): old password, new password
// and its confirmation; OK ("修改密码") checks them, then asks the device.
#include "app/kit/BaseDlg.h"

class CShowPasswordToggle;

class CDialogPasswdModify : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogPasswdModify(QWidget* parent = nullptr);

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    // A refused entry or a refused change keeps the dialog open.
    void accept() override;

private:
    CShowPasswordToggle* m_show = nullptr;
};
