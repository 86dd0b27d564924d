/*
 * Checks typed identifier ranges, turns them into row texts and keeps them in one list per
 * channel. Text goes through ReadRangeInput, and an accepted range can then be given to
 * CIdRangeSlots::Add, which applies the limits before it appends. Distribute splits a flat list
 * into the slots and CollectSorted joins them again. The limits follow the model type and channel
 * count held by the object, so both have to be set before ranges are added or collected.
 */
#include "app/pages/logic/IdRangeRules.h"

#include "app/pages/logic/ConditionRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "foundation/LangResource.h"
#include "platform/NumText.h"

#include <algorithm>

namespace {

constexpr UINT kStrRangeAddFailed = 711;
constexpr UINT kStrChannelFull = 709;
constexpr UINT kStrDeviceFull = 710;

constexpr ComboItem kIdModes[] = {{0, 307}, {1, 309}, {2, 311}, {3, 312}};
constexpr ComboItem kRangeListModes[] = {{1, 706}, {0, 707}};

}  // namespace

int DeviceRangeLimit(int type) { return GetModelTraits(type).FilterRangeLimit; }

std::span<const ComboItem> RangeIdModeTable() { return kIdModes; }
std::span<const ComboItem> RangeListModeTable() { return kRangeListModes; }

// The result doubles as an index into kIdModes: an extended range 100..1FF gives 2 * 1 + 1 = 3, a
// standard one with equal ends gives 0.
int RangeKind(const CanIdRange& range) { return 2 * (range.Ext ? 1 : 0) + (range.IdS != range.IdL ? 1 : 0); }

std::wstring RangeKindText(int kind) {
    if (kind < 0 || kind >= static_cast<int>(std::size(kIdModes))) return {};
    return LoadLangString(kIdModes[kind].stringId);
}

RangeRowTexts MakeRangeRowTexts(const CanIdRange& range) {
    return {RangeKindText(RangeKind(range)), plat::WFormat(L"%X", range.IdS), plat::WFormat(L"%X", range.IdL)};
}

// Both ends are scanned into 64 bits and checked before the casts to 32 bits; cut down first,
// hexadecimal 100000000 would turn into 0 and look valid. On an error first and last stay 0.
RangeInput ReadRangeInput(int mode, const std::wstring& firstText, const std::wstring& lastText) {
    std::uint64_t first = 0, last = 0;
    ScanHex64(firstText, &first);
    if (IsGroupRangeMode(mode)) ScanHex64(lastText, &last);
    else last = first;
    RangeInput in;
    in.error = CheckIdRange(IsExtRangeMode(mode), first, last);
    if (in.error) {
        in.message = IdCheckMessage(in.error);
        return in;
    }
    in.first = static_cast<std::uint32_t>(first);
    in.last = static_cast<std::uint32_t>(last);
    return in;
}

void SortRangesById(std::vector<CanIdRange>& ranges) {
    std::stable_sort(ranges.begin(), ranges.end(), [](const CanIdRange& a, const CanIdRange& b) {
        if (a.IdS != b.IdS) return a.IdS < b.IdS;
        return static_cast<std::uint32_t>(a.Ext) < static_cast<std::uint32_t>(b.Ext);
    });
}

void CIdRangeSlots::Distribute(const std::vector<CanIdRange>& list) {
    for (auto& s : m_slots) s.clear();
    for (const CanIdRange& r : list)
        if (r.Chnl >= 0 && r.Chnl < kRangeSlotCount) m_slots[static_cast<size_t>(r.Chnl)].push_back(r);
}

// Sorting happens in the slots themselves, so an index into a slot taken before this call may name
// another range afterwards. Slots at or above the channel count keep their ranges but are left
// out.
std::vector<CanIdRange> CIdRangeSlots::CollectSorted() {
    std::vector<CanIdRange> all;
    for (int ch = 0; ch < m_channelCount && ch < kRangeSlotCount; ++ch) {
        auto& slot = m_slots[static_cast<size_t>(ch)];
        SortRangesById(slot);
        all.insert(all.end(), slot.begin(), slot.end());
    }
    return all;
}

int CIdRangeSlots::TotalBelowCount() const {
    size_t total = 0;
    for (int ch = 0; ch < m_channelCount && ch < kRangeSlotCount; ++ch) total += m_slots[static_cast<size_t>(ch)].size();
    return static_cast<int>(total);
}

UINT CIdRangeSlots::CheckAdd(int channel) const {
    // Has to come first, as it guards the array index in the next check.
    if (channel < 0 || channel >= m_channelCount || channel >= kRangeSlotCount) return kStrRangeAddFailed;
    if (m_slots[static_cast<size_t>(channel)].size() >= kChannelRangeLimit) return kStrChannelFull;
    if (TotalBelowCount() >= DeviceRangeLimit(m_type)) return kStrDeviceFull;
    return 0;
}

UINT CIdRangeSlots::Add(int channel, const CanIdRange& range) {
    if (UINT id = CheckAdd(channel)) return id;
    m_slots[static_cast<size_t>(channel)].push_back(range);
    return 0;
}

int CIdRangeSlots::Remove(int channel, int index) {
    auto& slot = Slot(channel);
    if (index < 0 || index >= static_cast<int>(slot.size())) return -1;
    slot.erase(slot.begin() + index);
    if (slot.empty()) return -1;
    // Keeps the selection at the same position, or on the new last entry: removing index 2 of
    // three leaves two, and min(2, 1) gives 1. An index outside the slot removes nothing and
    // returns -1.
    return std::min(index, static_cast<int>(slot.size()) - 1);
}

void CIdRangeSlots::Clear(int channel) {
    if (channel < 0) {
        for (auto& s : m_slots) s.clear();
        return;
    }
    if (channel < kRangeSlotCount) m_slots[static_cast<size_t>(channel)].clear();
}
