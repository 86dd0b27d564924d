#pragma once
// Page 30: the CAN channels of the network loggers, one tab per channel of
// the model, and the device-wide options below them: error frames, merged
// channels, device name, buzzer and the parts of the record-file name.
#include "app/config/DeviceCfgDTUNet.h"
#include "app/config/FileTransferCfg.h"
#include "app/kit/FormPage.h"
#include "app/pages/channel/ChannelControls.h"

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
    std::vector<std::string> KeysChangedOnLoad() const override;
    // The page's rows and those of the model's channel tabs.
    std::vector<FieldInfo> BoundFields() const override;

    // The plain rows below the tabs: the recording options and the buzzer,
    // and the parts of the record-file name.
    static const CFieldTable<ClassicGenCfg>& OptionFields();
    static const CFieldTable<NetLoggerGenCfg>& Fields();
    static const CFieldTable<RecFileNameCfg>& FileNameFields();

    CTabHost* Tabs() const { return m_tabs; }
    CDialogCANSettingsNet* Channel(int ch) const;

private:
    QWidget* BuildGeneral();
    QWidget* BuildFileName();

    CTabHost* m_tabs = nullptr;
    int m_count = 0;
    bool m_nameFromModel = false;
};
