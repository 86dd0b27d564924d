#pragma once
// Identifier-range receive filters of the mini and network loggers: the mode
// tables, the check of a typed range, the limits per channel and per device,
// the row texts, and the per-channel lists the two pages edit (the mini device
// stores them as one list sorted by identifier).
#include "app/config/CanIdRange.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int kRangeSlotCount = 24;
constexpr int kChannelRangeLimit = 64;

// Ranges of all channels together: 128 on index 1, 256 on 8, 10, 11, 12, else 64.
int DeviceRangeLimit(int type);

// ID modes (item data = position): 0 307 standard single, 1 309 standard group,
// 2 311 extended single, 3 312 extended group.
std::span<const ComboItem> RangeIdModeTable();
inline bool IsExtRangeMode(int mode) { return mode == 2 || mode == 3; }
inline bool IsGroupRangeMode(int mode) { return mode == 1 || mode == 3; }
// Filter mode of the network page, in list order: {1, 706 white}, {0, 707 black}.
std::span<const ComboItem> RangeListModeTable();

// A range's kind: 2 x Ext + 1 when the ends differ, so equal ends read as a single ID.
int RangeKind(const CanIdRange& range);
// The ID-mode text of a kind; empty outside 0..3.
std::wstring RangeKindText(int kind);
// Row cells after the index: kind text, IdS and IdL as "%X".
struct RangeRowTexts {
    std::wstring kind;
    std::wstring first;
    std::wstring last;
};
RangeRowTexts MakeRangeRowTexts(const CanIdRange& range);

// A range typed into the page: hexadecimal texts (empty reads 0); single modes take the
// first as the last. error 0 when in range, else 477..480 or 476 with its message.
struct RangeInput {
    UINT error = 0;
    std::wstring message;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
RangeInput ReadRangeInput(int mode, const std::wstring& firstText, const std::wstring& lastText);

// Mini save order: by IdS, standard before extended on equal IdS, unsigned; stable.
void SortRangesById(std::vector<CanIdRange>& ranges);

// The per-channel lists of a page, with the switch and list mode of each channel.
class CIdRangeSlots {
public:
    explicit CIdRangeSlots(int type = 0) { SetType(type); }

    // The model the limits follow; the channel count is set on its own.
    void SetType(int type) { m_type = type; }
    int Type() const { return m_type; }
    void SetChannelCount(int count) { m_channelCount = count; }
    int ChannelCount() const { return m_channelCount; }

    std::vector<CanIdRange>& Slot(int ch) { return m_slots.at(static_cast<size_t>(ch)); }
    const std::vector<CanIdRange>& Slot(int ch) const { return m_slots.at(static_cast<size_t>(ch)); }
    int& Enable(int ch) { return m_enable.at(static_cast<size_t>(ch)); }
    int& Mode(int ch) { return m_mode.at(static_cast<size_t>(ch)); }

    // Empties every slot and appends each range to the slot of its Chnl (others dropped).
    void Distribute(const std::vector<CanIdRange>& list);
    // The slots below the channel count, each sorted in place, joined in channel order.
    std::vector<CanIdRange> CollectSorted();
    // Ranges in slots below the channel count.
    int TotalBelowCount() const;
    // Adding to channel: 711 outside the channel count, 709 at 64 ranges on the channel,
    // 710 at the device limit, else 0.
    UINT CheckAdd(int channel) const;
    // CheckAdd, then append; 0 when added.
    UINT Add(int channel, const CanIdRange& range);
    // Removes entry index of the channel; the selection that follows (-1 when empty).
    int Remove(int channel, int index);
    // One slot; every slot when channel is negative.
    void Clear(int channel);

private:
    int m_type = 0;
    int m_channelCount = 1;
    std::array<std::vector<CanIdRange>, kRangeSlotCount> m_slots;
    std::array<int, kRangeSlotCount> m_enable{};
    std::array<int, kRangeSlotCount> m_mode{};
};
