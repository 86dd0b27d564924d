#pragma once
// The WiFi module of a CAN FD logger, as a tab of the network page: on/off,
// access point or station, band and channel, SSID, security and key. The
// access-point/station choice is announced on the event bus (topic 3), so the
// WiFi address tab follows it at once.
#include "app/config/CANFDCfg.h"
#include "app/kit/CtrlHost.h"
#include "app/kit/FieldTable.h"

#include <QWidget>

#include <vector>

class CDialogNicWifiConfig : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    explicit CDialogNicWifiConfig(QWidget* parent = nullptr);

    static const CFieldTable<CANFDWifiModuleCfg>& Fields();
    // The rows as found in this tab, with the channels offered now.
    std::vector<FieldInfo> Rows() const;

    void SetReadOnly(bool on) { m_readOnly = on; }
    void SetWifiCfg(const CANFDWifiModuleCfg& cfg);
    // The key is padded with '0' to 8 characters: the device needs 8.
    void GetWifiCfg(CANFDWifiModuleCfg& out);
    // The last record shown held a channel its band does not offer: the list's first is shown (and saved).
    void UpdateLanguage();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillChannels(bool band5g, int select);
    void UpdateEnable();
    void UpdatePasswordEnable();
    void OnMode(bool accessPoint);
    void OnPasswordLeft();

    CANFDWifiModuleCfg m_cfg;
    std::vector<ComboItem> m_channels;  // of the band shown
    bool m_readOnly = false;
};
