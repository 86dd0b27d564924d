#pragma once
// Page 44: the CAN channels of the TERVIXFD loggers, one tab per channel of
// the model (CDialogCANFDSettings).
#include "app/kit/FormPage.h"

class CTabHost;
class CDialogCANFDSettings;

class CCANFDCanSettings : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDCanSettings(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    // The rows of the model's channel tabs.
    std::vector<FieldInfo> BoundFields() const override;

    CTabHost* Tabs() const { return m_tabs; }
    CDialogCANFDSettings* Channel(int ch) const;

private:
    CTabHost* m_tabs = nullptr;
    int m_count = 0;
};
