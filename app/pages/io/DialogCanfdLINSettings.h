#pragma once
// One LIN channel of a CAN FD logger (a UART on model 15) as a child window
// of its owner page, one per tab. The dialog keeps no copy of the record:
// LoadChannel fills the controls, SaveChannel reads them back. Every switch
// of the channel (off, on in LIN mode, on in UART mode) reaches the owner as
// a queued ChannelSwitched with the channel index, | 0x100 for LIN, | 0x200
// for UART.
//   auto* lin = new CDialogCanfdLINSettings(tab);
//   lin->SetChannel(i);
//   connect(lin, &CDialogCanfdLINSettings::ChannelSwitched, page, &Page::OnLinSwitched);
//   lin->Create();
//   lin->InitCombos(); lin->LoadChannel(cfg[i]);  ...  lin->SaveChannel(cfg[i]);
#include "app/config/CANFDCfg.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/FieldTable.h"
#include "app/pages/logic/LinChannelRules.h"

#include <vector>

class CDeviceCfgMgr;

class CDialogCanfdLINSettings : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogCanfdLINSettings(QWidget* parent = nullptr);

    // Set by the owner before Create.
    void SetChannel(int index);
    int Channel() const { return m_form.Channel(); }
    // The registry whose current device type the rules follow (default: the process-wide one).
    void SetCfgMgr(CDeviceCfgMgr* mgr) { m_mgr = mgr; }
    // Builds the controls as a child window of the parent.
    void Create();

    // Every list back to its default choice, the time-out to "1000", and the
    // feature boxes hidden on models 22 to 24.
    void InitCombos();
    void LoadChannel(const CANFDLinChannelCfg& cfg);
    void SaveChannel(CANFDLinChannelCfg& cfg);
    // (UpdateLanguage, from the base: every text and the version list again.)

    // The channel's plain rows; the keys hold the channel number.
    static const CFieldTable<CANFDLinChannelCfg>& Fields();

signals:
    void ChannelSwitched(int lParam);

protected:
    void BuildDialog() override;

private:
    int Model() const;
    void FillVersions();
    void ReadControls();
    void ShowForm();
    void PostNotices();

    CDeviceCfgMgr* m_mgr = nullptr;
    CLinChannelForm m_form{0, 0};
    std::vector<ComboItem> m_versions;
};
