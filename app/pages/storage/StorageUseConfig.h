#pragma once
// Page 26: the storage of a classic logger divided among its CAN channels,
// LIN, DI0, DI1 and GPS, and the record-file format of CAN data. The shares
// follow the source on/off events that other pages publish.
#include "foundation/EventBus.h"
#include "app/config/DeviceCfgDTUNet.h"
#include "app/kit/FormPage.h"
#include "app/pages/storage/StorageShareDlg.h"

#include <cstdint>

class CTabHost;

class CStorageUseConfig : public CFormPage, public IEventListener {
    Q_OBJECT
public:
    explicit CStorageUseConfig(QWidget* parent = nullptr);
    ~CStorageUseConfig() override;

    void LoadConfig() override;
    void SaveConfig() override;
    // The share of a source that is off is saved as 0.
    std::vector<std::string> KeysChangedOnLoad() const override;
    void OnEvent(int topic, int a, int b) override;
    std::vector<FieldInfo> BoundFields() const override;

    static const CFieldTable<RecordFormatCfg>& Fields();

    void UpdateShareTotal();
    void AdjustSharesTo100();
    void ApplySharePresets();

    CTabHost* CanTabs() const { return m_tabs; }
    CStorageShareDlg* CanShare(int i) const;
    const CStorageShareModel& Shares() const { return m_board.Model(); }
    // Whether the row of a kind (1 LIN, 3 DI, 4 GPS) and index is shown.
    bool RowShown(int kind, int index) const;

private:
    ShareRowCtrls& Row(StorageKind kind, int index);
    bool TotalIs100() const;

    CShareBoard m_board;
    CTabHost* m_tabs = nullptr;
    ShareRowCtrls m_lin;
    ShareRowCtrls m_di[2];
    ShareRowCtrls m_gps;
    int m_canCount = 0;
    int m_linCount = 0;
    int m_diCount = 0;
    bool m_gpsPresent = false;
    bool m_loaded = false;
    RecordFormatCfg m_format;
    bool m_formatKept = false;
    int m_formatCount = 1;
};
