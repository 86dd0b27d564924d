/*
 * Holds the control state of a LIN/UART channel dialog and converts it from and to the stored
 * channel record. LoadChannel and the click handlers set the raw ticks and the version, then run
 * the Apply methods, which derive the enabled flags and feature boxes from them. ApplySwitch
 * decides between off, LIN and UART, and LIN mode ends in ApplyVersion. Each pass through off, LIN
 * or UART queues a notice, which stays in the form until TakeNotices fetches it.
 */
#include "app/pages/logic/LinChannelRules.h"

#include "app/config/DeviceModelInfo.h"
#include "foundation/ResourceText.h"
#include "foundation/Utility.h"
#include "platform/NumText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kLinDialogTemplate = 2066;

constexpr ComboItem kLinBauds[] = {{1000, 0}, {1200, 0},  {2400, 0},  {4800, 0},
                                   {9600, 0}, {10417, 0}, {19200, 0}, {20000, 0}};
constexpr ComboItem kUartBauds[] = {{1000, 0},  {1200, 0},  {2400, 0},  {4800, 0}, {9600, 0},
                                    {10417, 0}, {14400, 0}, {19200, 0}, {20000, 0}};
constexpr ComboItem kUartDataBits[] = {{5, 0}, {6, 0}, {7, 0}, {8, 0}};
// The fixed texts of the template's lists are its items 90001 and up.
constexpr ComboItem kStopBits[] = {
    {0, ResTextId(kLinDialogTemplate, 90001)},
    {1, ResTextId(kLinDialogTemplate, 90002)},
    {2, ResTextId(kLinDialogTemplate, 90003)},
};
constexpr ComboItem kParities[] = {
    {0, ResTextId(kLinDialogTemplate, 90004)},
    {1, ResTextId(kLinDialogTemplate, 90005)},
    {2, ResTextId(kLinDialogTemplate, 90006)},
};
constexpr ComboItem kVersions[] = {{LinVersion12, 1306}, {LinVersion20, 1307}, {LinVersionCustom, 1308}};

bool NoFeatureModel(int model) { return IsCanFdUsbModel(model); }

// The value when the list has it, else the list's first value.
DWORD Offered(std::span<const ComboItem> list, DWORD value) {
    for (const ComboItem& item : list)
        if (item.value == value) return value;
    return list.front().value;
}

}  // namespace

std::span<const ComboItem> LinBaudRates() { return kLinBauds; }
std::span<const ComboItem> UartBaudRates() { return kUartBauds; }
std::span<const ComboItem> UartDataBits() { return kUartDataBits; }
std::span<const ComboItem> UartStopBitOptions() { return kStopBits; }
std::span<const ComboItem> UartParityOptions() { return kParities; }

std::vector<ComboItem> LinVersionOptions(int model) {
    std::vector<ComboItem> items(std::begin(kVersions), std::end(kVersions));
    // Removes the custom entry by position, so it has to stay last in kVersions.
    if (NoFeatureModel(model)) items.pop_back();
    return items;
}

bool LinFeaturesShown(int model) { return !NoFeatureModel(model); }

LinVersion LinVersionOfFeature(std::int32_t feature) {
    if (feature == 3) return LinVersion20;
    if (feature == 0) return LinVersion12;
    return LinVersionCustom;
}

CANFDLinChannelCfg LinInitialChoices() {
    CANFDLinChannelCfg cfg;
    // Runs before the assignments, which would otherwise be overwritten by the defaults.
    cfg.SetDefaults();
    cfg.Baudrate = 20000;
    cfg.UartBaudrate = 19200;
    cfg.UartDataBit = static_cast<std::int32_t>(kUartDataBits[0].value);
    cfg.UartStopBit = kStopBits[0].value;
    cfg.UartParity = static_cast<std::int32_t>(kParities[0].value);
    cfg.UartPacketTimeout = 1000;
    return cfg;
}

double LinStopBitShown(double stored) {
    // 1.7 gives 1 and 3.0 gives 0. A NaN fails both comparisons and so also ends at 0, without
    // reaching floor.
    return stored >= 0 && stored < static_cast<double>(std::size(kStopBits)) ? std::floor(stored) : 0.0;
}

void CLinChannelForm::InitCombos() { version = LinVersion20; }

void CLinChannelForm::LoadChannel(const CANFDLinChannelCfg& cfg) {
    // Any Mode other than 0 or 1 leaves both ticks as they were, and ApplySwitch then settles the
    // mode from them.
    if (cfg.Mode == 0) {
        linTicked = true;
        uartTicked = false;
    } else if (cfg.Mode == 1) {
        linTicked = false;
        uartTicked = true;
    }
    enable = cfg.Enable != 0;
    enhancedChecksum = (cfg.Feature & 1) != 0;
    fixedLength = (cfg.Feature & 2) != 0;
    const std::vector<ComboItem> versions = LinVersionOptions(m_model);
    // Where the custom entry is not offered, a custom Feature such as 1 falls back to the first
    // list entry, LinVersion12.
    version = Offered(versions, LinVersionOfFeature(cfg.Feature));
    // Comes last because it reads the on state, the ticks and the version set above.
    ApplySwitch();
}

void CLinChannelForm::SaveChannel(CANFDLinChannelCfg& cfg) const {
    if (linTicked) cfg.Mode = 0;
    else if (uartTicked) cfg.Mode = 1;
    cfg.IsMaster = 0;
    // The fixed versions write their Feature without looking at the boxes, which ApplyVersion
    // aligns only in LIN mode or on a version change. Custom with both boxes ticked gives 1 | 2 =
    // 3, which LinVersionOfFeature reads back as LinVersion20.
    if (version == LinVersion12) cfg.Feature = 0;
    else if (version == LinVersion20) cfg.Feature = 3;
    else cfg.Feature = (enhancedChecksum ? 1 : 0) | (fixedLength ? 2 : 0);
}

void CLinChannelForm::OnEnableClicked(bool ticked) {
    enable = ticked;
    ApplySwitch();
}

void CLinChannelForm::OnLinClicked() {
    // Only the own tick is set here; ApplyLinMode clears the other one.
    linTicked = true;
    ApplyLinMode();
}

void CLinChannelForm::OnUartClicked() {
    uartTicked = true;
    ApplyUartMode();
}

void CLinChannelForm::OnVersionChanged(DWORD value) {
    version = value;
    ApplyVersion();
}

std::vector<int> CLinChannelForm::TakeNotices() {
    std::vector<int> notices;
    notices.swap(m_notices);
    return notices;
}

void CLinChannelForm::ApplySwitch() {
    const bool uartModel = GetModelTraits(m_model).LinUart;
    linRadioEnabled = enable;
    uartRadioEnabled = enable && uartModel;
    if (enable) {
        // UART is kept only if it alone is ticked and the model supports it. Every other
        // combination, including no tick at all, ends in LIN.
        if (!linTicked && uartTicked && uartModel) {
            ApplyUartMode();
        } else {
            linTicked = true;
            ApplyLinMode();
        }
        return;
    }
    // Switching off leaves both ticks alone, so enabling the channel again returns to the mode it
    // had.
    Notify(0);
    linCtrlsEnabled = false;
    featureBoxesEnabled = false;
    uartCtrlsEnabled = false;
}

void CLinChannelForm::ApplyLinMode() {
    // Channel 1 queues 1 | 0x100 = 0x101. The flags are ORed in, so channel indexes have to stay
    // below 0x100 to remain readable.
    Notify(kLinNoticeLin);
    // The two choices exclude each other; on a model without UART a stored
    // UART mode gives way to LIN here.
    uartTicked = false;
    linCtrlsEnabled = true;
    featureBoxesEnabled = true;
    uartCtrlsEnabled = false;
    // Has to follow the line that enables the feature boxes, since it narrows that to the custom
    // version.
    ApplyVersion();
}

void CLinChannelForm::ApplyUartMode() {
    Notify(kLinNoticeUart);
    linTicked = false;
    linCtrlsEnabled = false;
    featureBoxesEnabled = false;
    uartCtrlsEnabled = true;
}

void CLinChannelForm::ApplyVersion() {
    // Choosing the custom version leaves the two ticks as they are, so the values of the version
    // selected before become its starting point.
    featureBoxesEnabled = enable && version == LinVersionCustom;
    if (version == LinVersion12) enhancedChecksum = fixedLength = false;
    else if (version == LinVersion20) enhancedChecksum = fixedLength = true;
}
