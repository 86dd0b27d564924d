#pragma once
// Page 18: the CAN channels of the mini devices (enable, preset or custom
// bit-timing register word, work mode, termination), error frames, the
// low-power mode with its two triggers and the periodic status frame.
#include "app/config/IniIoSections.h"
#include "app/kit/FormPage.h"

#include <array>
#include <cstdint>

class CCanSettingsKB0 : public CFormPage {
    Q_OBJECT
public:
    explicit CCanSettingsKB0(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    // Merged recording is always written as 1.
    std::vector<FieldInfo> BoundFields() const override;

    std::uint32_t CustomWord(int ch) const { return m_custom[static_cast<size_t>(ch)]; }
    const LowPowerCfg& LowPower() const { return m_lowPower; }

private:
    void BuildChannel(int ch, QWidget* group);
    QWidget* BuildLowPower();
    QWidget* BuildStatusFrame();
    void EnableRule(int ch);
    void CustomRule(int ch);
    void ShowWord(int ch);
    void ReadWord(int ch);
    void OnCalculator(int ch);
    void LowPowerRules();
    void StatusRule();
    void ShowLowPowerId();
    void OnEditLowPowerId();
    void OnStatusIdEdited();
    void ChannelCountLayout(int count);

    std::array<std::uint32_t, 2> m_custom{};
    LowPowerCfg m_lowPower;
    StatFrameCfg m_statFrame;
    bool m_fixingId = false;
};
