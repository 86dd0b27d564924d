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
    // The clock of a channel stored as 0 or less, saved as the clock it stands for.
    std::vector<std::string> KeysChangedOnLoad() const override;

    CTabHost* Tabs() const { return m_tabs; }
    CDialogCANFDSettings* Channel(int ch) const;

private:
    CTabHost* m_tabs = nullptr;
    int m_count = 0;
};
