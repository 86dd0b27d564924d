#pragma once
// Page 15: the one LIN channel of the classic loggers (enable, bit rate, data
// length). Switching it tells the other pages whether LIN is a source.
#include "app/kit/FormPage.h"

class CLinPage : public CFormPage {
    Q_OBJECT
public:
    explicit CLinPage(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<std::string> KeysChangedOnLoad() const override;

private:
    void ApplyEnableRule();
};
