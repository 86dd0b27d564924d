#pragma once
// One LIN/UART channel of a CAN FD logger as its dialog shows it: the option
// lists, the LIN version and feature bits, and the switching between off, LIN
// and UART with the enabled state of every control. The dialog shows the
// plain values (bit rates, UART lists, time-out) through its field table and
// mirrors this form into the rest of its widgets; the owner page hears of
// every switch through the notices (channel index | 0x100 on in LIN mode,
// | 0x200 on in UART mode, the bare index when off).
#include "app/config/CANFDCfg.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <span>
#include <string>
#include <vector>

constexpr int kLinNoticeLin = 0x100;
constexpr int kLinNoticeUart = 0x200;
constexpr int kLinTimeoutMin = 1;
constexpr int kLinTimeoutMax = 5000;

enum LinVersion : DWORD { LinVersionCustom = 0, LinVersion12 = 1, LinVersion20 = 2 };

// Lists of values shown as "%d bps" and "%d" (no string ids), and the stop
// bits "1", "1.5", "2".
std::span<const ComboItem> LinBaudRates();
std::span<const ComboItem> UartBaudRates();
std::span<const ComboItem> UartDataBits();
std::span<const ComboItem> UartStopBitOptions();  // value = list index
std::span<const ComboItem> UartParityOptions();
// "V1.2", "V2.0+" and, except on models 22 to 24, "自定义LIN特性".
std::vector<ComboItem> LinVersionOptions(int model);
// Models 22 to 24 have no feature boxes.
bool LinFeaturesShown(int model);
// Version for a stored Feature: 3 "V2.0+", 0 "V1.2", any other the custom entry.
LinVersion LinVersionOfFeature(std::int32_t feature);

// The lists' first choices and the time-out 1000 (the rest of the record as the defaults).
CANFDLinChannelCfg LinInitialChoices();
// The stop-bit list index a stored value selects: its whole part, the first
// entry for a value that is no index (negative, too large, not a number).
double LinStopBitShown(double stored);

class CLinChannelForm {
public:
    CLinChannelForm(int channel, int model) : m_channel(channel), m_model(model) {}
    int Channel() const { return m_channel; }
    int Model() const { return m_model; }
    // The device-type index the rules look at (the registry's current one).
    void SetModel(int model) { m_model = model; }

    // Control values (the plain ones are the dialog's rows).
    bool enable = false;
    bool linTicked = false;
    bool uartTicked = false;
    DWORD version = LinVersion20;
    bool enhancedChecksum = false;  // Feature bit 0
    bool fixedLength = false;       // Feature bit 1: variable length off

    // Enabled state of the controls.
    bool linRadioEnabled = true;
    bool uartRadioEnabled = true;
    bool linCtrlsEnabled = true;      // LIN bit rate and version list
    bool featureBoxesEnabled = true;
    bool uartCtrlsEnabled = true;     // four UART lists and the time-out

    // The version back to its first choice.
    void InitCombos();
    // Mode, on state, version and features, then the switching rule.
    void LoadChannel(const CANFDLinChannelCfg& cfg);
    // Mode (when one is ticked), IsMaster 0 and Feature.
    void SaveChannel(CANFDLinChannelCfg& cfg) const;

    void OnEnableClicked(bool ticked);
    void OnLinClicked();
    void OnUartClicked();
    void OnVersionChanged(DWORD value);

    // Notices since the last call, oldest first.
    std::vector<int> TakeNotices();

private:
    void ApplySwitch();
    void ApplyLinMode();
    void ApplyUartMode();
    void ApplyVersion();
    void Notify(int flag) { m_notices.push_back(m_channel | flag); }

    int m_channel;
    int m_model;
    std::vector<int> m_notices;
};
