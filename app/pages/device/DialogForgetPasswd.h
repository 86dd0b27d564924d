#pragma once
// The forgotten password (template 2026, "忘记密码"): shows the device data
// that the user hands to the maker and relays the maker's 128-character
// unlock text to the device, which alone decides whether it is right.
#include "app/kit/BaseDlg.h"

class CDialogForgetPasswd : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogForgetPasswd(QWidget* parent = nullptr);

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void OnReset();

    int m_state = 0;  // the device's password state word
};
