#pragma once
// The network set-up of one network logger (template 175, "设备信息"): its
// wired interface, WiFi, LTE, network time and default interface, read from
// and written to the device. The search dialog opens it with the record it
// has just read and, however it closes, stores the record it hands back
// (GetNetInfo) in the configuration of the logger's model.
#include "app/config/DevConnectInfo.h"
#include "app/kit/BaseDlg.h"
#include "app/pages/logic/NetRules.h"

#include <optional>

class CShowPasswordToggle;

class CDialogNetDeviceNetConfig : public CBaseDlg {
    Q_OBJECT
public:
    CDialogNetDeviceNetConfig(const NetInfoRecord& info, QWidget* parent = nullptr);

    // The edited record, as the last close, write or Enter read the controls.
    NetInfoRecord GetNetInfo() const { return m_info; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    // Enter stores every control and ends with IDOK.
    void keyPressEvent(QKeyEvent* event) override;
    // "关闭" (and Escape, and the window's close) stores every control and ends with IDCANCEL.
    void reject() override;

private:
    void LoadRecord();
    void ReadControls();
    void OnWifiEnable();
    void ApplyEncryptRule();
    void OnMode(bool ap);
    void FillChannels(bool band5g, std::optional<int> select);
    // Adds (and selects) or removes one default-interface entry.
    void SetIfaceEntry(DWORD value, bool present);
    void OnAddressMode(bool wifi, bool fixed);
    void OnWrite();
    void OnRead();

    NetInfoRecord m_info;
    NetSetupCaps m_caps;
    CShowPasswordToggle* m_show = nullptr;
};
