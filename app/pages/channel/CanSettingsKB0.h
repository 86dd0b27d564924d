#pragma once
// Page 18: the CAN channels of the mini devices (enable, preset or custom
// bit-timing register word, work mode, termination), error frames, the
// low-power mode with its two triggers and the periodic status frame.
#include "app/config/IniIoSections.h"
#include "app/config/DeviceCfgDTUMini.h"
#include "app/kit/FormPage.h"
#include "app/pages/channel/ChannelControls.h"

#include <array>
#include <cstdint>

class CCanSettingsKB0 : public CFormPage {
    Q_OBJECT
public:
    explicit CCanSettingsKB0(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<std::string> KeysChangedOnLoad() const override;
    std::vector<FieldInfo> BoundFields() const override;

    // The plain rows: the two channels, error frames, the low-power switches
    // and time, the status frame but its identifier (whose limit follows the
    // frame type). Merged recording is always saved as 1.
    static const CFieldTable<MiniCanChannelCfg>& ChannelFields(int ch);
    static const CFieldTable<MiniGenCfg>& Fields();
    static const CFieldTable<LowPowerCfg>& LowPowerFields();
    static const CFieldTable<StatFrameCfg>& StatusFields();

    std::uint32_t CustomWord(int ch) const { return m_custom[static_cast<size_t>(ch)]; }
    const LowPowerCfg& LowPower() const { return m_lowPower; }

private:
    void BuildChannel(int ch, QWidget* group);
    QWidget* BuildLowPower();
    QWidget* BuildStatusFrame();
    void EnableRule(int ch);
    void CustomRule(int ch);
    void ShowRate(int ch);
    void ShowWord(int ch);
    void ReadWord(int ch);
    void OnCalculator(int ch);
    void BindPageTexts();
    void ShowLowPowerId();
    void OnEditLowPowerId();
    void OnStatusIdEdited();
    void ChannelCountLayout(int count);

    std::array<std::uint32_t, 2> m_custom{};
    LowPowerCfg m_lowPower;
    StatFrameCfg m_statFrame;
    bool m_fixingId = false;
    bool m_mergeSet = false;
};
