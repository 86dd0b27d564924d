#pragma once
// Page 30: the CAN channels of the network loggers, one tab per channel of
// the model, and the device-wide options below them: error frames, merged
// channels, device name, buzzer and the parts of the record-file name.
#include "app/kit/FormPage.h"

#include <vector>

class CTabHost;
class CDialogCANSettingsNet;

class CCANSettingsNet : public CFormPage {
    Q_OBJECT
public:
    explicit CCANSettingsNet(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    // An empty device name shows, and is saved as, the model's name.

    CTabHost* Tabs() const { return m_tabs; }
    CDialogCANSettingsNet* Channel(int ch) const;

private:
    QWidget* BuildGeneral();
    QWidget* BuildFileName();

    CTabHost* m_tabs = nullptr;
    int m_count = 0;
};
