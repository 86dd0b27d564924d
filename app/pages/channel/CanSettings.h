#pragma once
// Page 10: the two CAN channels of the USB loggers (enable, preset or custom
// bit timing, work mode, termination) and the recording options beside them
// (error frames, merged channels, device name, device name in file names).
// Every channel switch is announced on the event bus.
#include "app/config/IniChannelSections.h"
#include "app/kit/FormPage.h"
#include "app/pages/channel/ChannelControls.h"

#include <array>

class CCanSettings : public CFormPage {
    Q_OBJECT
public:
    explicit CCanSettings(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<std::string> KeysChangedOnLoad() const override;
    std::vector<FieldInfo> BoundFields() const override;

    // The plain rows: each channel's and the recording options.
    static const CFieldTable<CanChannelCfg>& ChannelFields(int ch);
    static const CFieldTable<ClassicGenCfg>& OptionFields();

    // The timing a ticked custom box stands for.
    const CanBitTiming& CustomTiming(int ch) const { return m_custom[static_cast<size_t>(ch)]; }

private:
    void BuildChannel(int ch, QWidget* group);
    void EnableRule(int ch);
    void CustomRule(int ch);
    void ShowRate(int ch);
    void ShowTimingText(int ch);
    void OnCalculator(int ch);
    void ChannelCountLayout(int count);
    void RecordOptionRule(int flag);

    std::array<CanBitTiming, 2> m_custom{};
    // The custom timing is the channel's own (stored as no preset, or from the
    // calculator); until then ticking the custom box starts it from the chosen preset.
    std::array<bool, 2> m_customOwn{};
    bool m_nameFromModel = false;
    bool m_optionsCleared = false;
};
