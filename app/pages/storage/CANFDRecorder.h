#pragma once
// Page 45: the record-file options of a CAN FD logger and the division of its
// storage among CAN channels, LIN, LIN channels run as UART, GPS, video,
// signals, Ethernet channels and the bus mirror. The shares follow the
// source on/off events that other pages publish.
#include "foundation/EventBus.h"
#include "app/config/CANFDCfg.h"
#include "app/config/DeviceModelInfo.h"
#include "app/kit/FormPage.h"
#include "app/config/StorageShares.h"
#include "app/pages/storage/StorageShareDlg.h"

class CTabHost;

class CCANFDRecorder : public CFormPage, public IEventListener {
    Q_OBJECT
public:
    explicit CCANFDRecorder(QWidget* parent = nullptr);
    ~CCANFDRecorder() override;

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<std::string> KeysChangedOnLoad() const override;
    std::vector<FieldInfo> BoundFields() const override;
    std::string ShareKey(const FieldInfo& f) const;
    static const CFieldTable<CANFDRecorderCfg>& Fields();
    void OnEvent(int topic, int a, int b) override;

    // The total of the shares that count, into the total box.
    void UpdateShareTotal();
    // Scales the shares to 100 (button 1077, and before a save).
    void AdjustSharesTo100();
    // The default shares, then the scaling (button 1078).
    void ApplySharePresets();

    CTabHost* CanTabs() const { return m_canTabs; }
    CTabHost* UartTabs() const { return m_uartTabs; }
    CTabHost* VideoTabs() const { return m_videoTabs; }
    CTabHost* EthTabs() const { return m_ethTabs; }
    CStorageShareDlg* CanShare(int i) const;
    CStorageShareDlg* UartShare(int i) const;
    CStorageShareDlg* VideoShare(int i) const;
    CStorageShareDlg* EthShare(int i) const;
    const CStorageShareModel& Shares() const { return m_board.Model(); }

private:
    QWidget* BuildFileGroup();
    QWidget* BuildShareGroup();
    void ApplyModel();
    void ApplySplitRule();
    void ShowRecord();
    bool IsIdle() const { return GetModelTraits(m_type).NoRecordingSetup; }

    CANFDRecorderCfg m_rec;
    CShareBoard m_board;
    int m_type = -1;
    bool m_usb = false;
    int m_canCount = 4;
    int m_linCount = 0;
    int m_ethCount = 0;
    bool m_gps = false;
    bool m_lin = false;
    bool m_sizeDefaulted = false;
    CTabHost* m_canTabs = nullptr;
    CTabHost* m_uartTabs = nullptr;
    CTabHost* m_videoTabs = nullptr;
    CTabHost* m_ethTabs = nullptr;
    ShareRowCtrls m_linRow;
    ShareRowCtrls m_gpsRow;
    ShareRowCtrls m_mirrorRow;
    ShareRowCtrls m_signalRow;
};
