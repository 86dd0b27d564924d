#pragma once
// Page 23: the six SMS alarm receivers of the classic loggers with a mobile
// modem, one tab each (CDialogSmsConfig).
#include "app/config/IniIoSections.h"
#include "app/kit/FormPage.h"

#include <array>

class CTabHost;
class CDialogSmsConfig;

class CSmsConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CSmsConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    std::vector<FieldInfo> BoundFields() const override;

    CTabHost* Tabs() const { return m_tabs; }
    CDialogSmsConfig* Receiver(int i) const;

private:
    CTabHost* m_tabs = nullptr;
    std::array<SmsAlarmCfg, 6> m_records;
};
