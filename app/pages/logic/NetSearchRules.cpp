/*
 * Holds the decisions behind a network device search: its timing, its result list, the choice of
 * adapter and a check mark limited to one row. Once started, the clock turns each tick into a step
 * saying how far the search is, whether to broadcast and whether it has finished. Found devices
 * pass through AddFoundDevice, which drops repeats before they are formatted as rows.
 */
#include "app/pages/logic/NetSearchRules.h"

#include "app/device/DeviceUtility.h"

#include <algorithm>

namespace {

constexpr ComboItem kSearchKinds[] = {{1, 1074}, {2, 1075}, {3, 1076}};
// Virtual machine adapters carry this vendor part in their MAC.
constexpr wchar_t kVirtualAdapterMac[] = L"005056";

}  // namespace

std::span<const ComboItem> NetSearchKindOptions() { return kSearchKinds; }

bool CNetSearchClock::Start() {
    // A start during a running search is refused and leaves its tick count alone.
    if (m_running) return false;
    m_running = true;
    m_ticks = 0;
    return true;
}

CNetSearchClock::Step CNetSearchClock::Tick() {
    Step step;
    if (!m_running) return step;
    // Taken before the reset below, so the last step still reports the full count. That step
    // finishes the search and does not go through the broadcast test.
    step.progress = ++m_ticks;
    if (m_ticks >= kTicks) {
        step.finished = true;
        m_running = false;
        m_ticks = 0;
    } else {
        step.broadcast = m_ticks % kBroadcastEvery == 0;
    }
    return step;
}

bool IsSameFoundDevice(const DevConnectInfo& a, const DevConnectInfo& b) {
    // DevName is not compared, so a renamed device keeps its old entry, while a changed Ip makes a
    // new one.
    return a.Model == b.Model && a.Mac == b.Mac && a.SerialNo == b.SerialNo && a.Ip == b.Ip;
}

bool AddFoundDevice(std::vector<DevConnectInfo>& results, const DevConnectInfo& found) {
    const bool listed = std::any_of(results.begin(), results.end(),
                                    [&](const DevConnectInfo& r) { return IsSameFoundDevice(r, found); });
    if (listed) return false;
    results.push_back(found);
    return true;
}

std::array<std::wstring, 6> FoundDeviceRowTexts(int index, const DevConnectInfo& device) {
    return {std::to_wstring(index + 1), GetDeviceTypeName(device.Model), device.Ip, device.Mac, device.SerialNo,
            device.DevName};
}

std::wstring AdapterEntryText(const NetAdapterInfo& adapter) {
    return adapter.Description + L" (" + adapter.Ip + L")";
}

int PickAdapter(const std::vector<NetAdapterInfo>& adapters, const std::optional<std::wstring>& preferred) {
    if (adapters.empty()) return -1;
    const auto position = [&](auto pred) {
        const auto it = std::find_if(adapters.begin(), adapters.end(), pred);
        return it == adapters.end() ? -1 : static_cast<int>(it - adapters.begin());
    };
    if (preferred) {
        const int byDescription = position(
            [&](const NetAdapterInfo& a) { return a.Description.find(*preferred) != std::wstring::npos; });
        if (byDescription >= 0) return byDescription;
    }
    // Reached without a preference or when no description contains it. The first adapter without
    // the virtual MAC part wins; if all carry it, index 0 is used.
    const int real =
        position([](const NetAdapterInfo& a) { return a.Mac.find(kVirtualAdapterMac) == std::wstring::npos; });
    return real >= 0 ? real : 0;
}

int CSingleRowCheck::OnCheckChanged(int row, bool checked) {
    if (!checked) {
        // Clears the memory only for the row it holds, so a late uncheck of the previous row does
        // not lose the newly checked one.
        if (row == m_row) m_row = -1;
        return -1;
    }
    // Checking row 4 while row 2 is held returns 2, the row that lost its place; checking the held
    // row again returns -1.
    const int previous = m_row == row ? -1 : m_row;
    m_row = row;
    return previous;
}
