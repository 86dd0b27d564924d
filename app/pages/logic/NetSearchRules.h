#pragma once
// Network device search: the search kinds, the clock of one search (15 ticks
// of 200 ms with a broadcast at the start and every fifth tick), the result
// list without repeated answers, the adapter the combo selects, and the rule
// that keeps one row checked.
#include "app/device/NetAddressHelpers.h"
#include "app/config/DevConnectInfo.h"
#include "foundation/ComboItem.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Search kinds (the search flags: bit 0 TERVIX, bit 1 TERVIXFD): 1 "TERVIX 设备"
// (1074), 2 "TERVIXFD 设备" (1075), 3 "TERVIX/TERVIXFD 设备" (1076).
std::span<const ComboItem> NetSearchKindOptions();

// One search: Start, then Tick on every timer tick until a tick reports finished.
class CNetSearchClock {
public:
    static constexpr int kTickMs = 200;
    static constexpr int kTicks = 15;
    static constexpr int kBroadcastEvery = 5;

    struct Step {
        int progress = 0;        // 1..15
        bool broadcast = false;  // ticks 5 and 10: broadcast again
        bool finished = false;   // tick 15: stop the timer, idle again
    };

    bool Running() const { return m_running; }
    // False (nothing changes) while a search runs; the caller broadcasts at once.
    bool Start();
    Step Tick();

private:
    bool m_running = false;
    int m_ticks = 0;
};

// The same answer: model, MAC text, serial number and IP text agree.
bool IsSameFoundDevice(const DevConnectInfo& a, const DevConnectInfo& b);
// Appends the answer unless it is listed already; true when appended.
bool AddFoundDevice(std::vector<DevConnectInfo>& results, const DevConnectInfo& found);
// Cells of row index (from 0): number from 1, model name, IP, MAC, serial number, device name.
std::array<std::wstring, 6> FoundDeviceRowTexts(int index, const DevConnectInfo& device);

// Adapter combo entry: description + " (" + IP + ")".
std::wstring AdapterEntryText(const NetAdapterInfo& adapter);
// The entry a refilled adapter combo selects: with a preferred text, the first
// adapter whose description contains it (the empty text is in every one);
// else, or without a text, the first whose MAC does not contain "005056"
// (virtual machine adapters); else 0. -1 for no adapters.
int PickAdapter(const std::vector<NetAdapterInfo>& adapters, const std::optional<std::wstring>& preferred);

// Keeps at most one row checked: told of every check change, it returns the
// row that is to be unchecked (-1: none).
class CSingleRowCheck {
public:
    int OnCheckChanged(int row, bool checked);
    // The rows are gone.
    void Reset() { m_row = -1; }
    int CheckedRow() const { return m_row; }

private:
    int m_row = -1;
};
