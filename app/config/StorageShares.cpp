#include "app/config/StorageShares.h"

#include "app/config/DeviceModelInfo.h"

#include <algorithm>
#include <utility>

namespace {

const DeviceModelRow* ModelRowOf(int type) {
    const DeviceModelInfo* info = FindDeviceModel(type);
    return info ? &info->Row() : nullptr;
}

StorageShare Share(StorageKind kind, int index, bool scaled, bool takesRemainder, bool preset) {
    StorageShare s{kind};
    s.index = index;
    s.scaled = scaled;
    s.takesRemainder = takesRemainder;
    s.preset = preset;
    return s;
}

}  // namespace

int ScaleShare(std::int64_t value, std::int64_t total) {
    if (total == 0) return static_cast<int>(value);
    const std::int64_t num = value * 100;
    const bool negative = (num < 0) != (total < 0);
    const std::int64_t a = num < 0 ? -num : num;
    const std::int64_t b = total < 0 ? -total : total;
    const std::int64_t rounded = (2 * a + b) / (2 * b);
    return static_cast<int>(negative ? -rounded : rounded);
}

CStorageShareModel CStorageShareModel::Recorder(const RecorderSources& src) {
    CStorageShareModel m;
    m.m_singleRowsAnyIndex = true;
    const int can = std::clamp(src.canCount, 0, 24);
    const int uart = std::clamp(src.uartCount, 0, 8);
    if (src.gpsPresent) m.Add(Share(StorageGps, 0, true, true, true));
    if (!src.usb) {
        m.Add(Share(StorageBusMirror, 0, false, true, false));
        for (int i = 0; i < std::clamp(src.ethCount, 0, 12); ++i) {
            StorageShare eth = Share(StorageEth, i, false, true, false);
            eth.countsWhenOff = true;  // counted enabled or not; takes the rest only when enabled
            m.Add(eth);
        }
        for (int i = 0; i < 4; ++i) m.Add(Share(StorageVideo, i, false, true, true));
    }
    if (src.linPresent) m.Add(Share(StorageLin, 0, true, true, true));
    for (int i = 0; i < can; ++i) m.Add(Share(StorageCan, i, true, true, true));
    for (int i = 0; i < uart; ++i) m.Add(Share(StorageUart, i, true, true, true));
    if (!src.usb) m.Add(Share(StorageSignal, 0, false, false, false));
    m.m_presets = {{StorageCan, 80, can}, {StorageLin, 10, 1}, {StorageUart, 10, uart}, {StorageGps, 10, 1},
                   {StorageVideo, 0, 1},  {StorageSignal, 0, 1}, {StorageEth, 0, 1}};
    return m;
}

CStorageShareModel CStorageShareModel::RecorderForType(int type) {
    const DeviceModelRow* row = ModelRowOf(type);
    RecorderSources src;
    if (row) {
        src.canCount = row->CanCount;
        src.uartCount = row->LinCount;
        src.linPresent = row->LinCount > 0;
        src.gpsPresent = row->GnssMask > 0;
    }
    src.usb = IsRecorderUsbModel(type);
    src.ethCount = EthStorageChannels(type);
    return Recorder(src);
}

CStorageShareModel CStorageShareModel::StorageUse(const StorageUseSources& src) {
    CStorageShareModel m;
    const int can = std::clamp(src.canCount, 0, 24);
    const int lin = std::clamp(src.linCount, 0, 1);
    const int di = std::clamp(src.diCount, 0, 2);
    if (src.gpsPresent) m.Add(Share(StorageGps, 0, true, true, true));
    for (int i = 0; i < lin; ++i) m.Add(Share(StorageLin, i, true, true, true));
    for (int i = 0; i < di; ++i) m.Add(Share(StorageDi, i, true, true, true));
    for (int i = 0; i < can; ++i) m.Add(Share(StorageCan, i, true, true, true));
    m.m_presets = {{StorageCan, 60, can}, {StorageLin, 10, lin}, {StorageDi, 20, di}, {StorageGps, 10, 1}};
    return m;
}

CStorageShareModel CStorageShareModel::StorageUseForType(int type) {
    StorageUseSources src;
    if (const DeviceModelRow* row = ModelRowOf(type)) {
        src.canCount = row->CanCount;
        src.linCount = row->LinCount;
        src.diCount = row->DiCount;
        src.gpsPresent = row->GnssMask > 0;
    }
    return StorageUse(src);
}

StorageShare* CStorageShareModel::Find(StorageKind kind, int index) {
    return const_cast<StorageShare*>(std::as_const(*this).Find(kind, index));
}

const StorageShare* CStorageShareModel::Find(StorageKind kind, int index) const {
    for (const StorageShare& s : m_shares)
        if (s.kind == kind && s.index == index) return &s;
    return nullptr;
}

bool CStorageShareModel::Has(StorageKind kind, int index) const { return Find(kind, index) != nullptr; }

int CStorageShareModel::Value(StorageKind kind, int index) const {
    const StorageShare* s = Find(kind, index);
    return s ? s->value : 0;
}

bool CStorageShareModel::IsOn(StorageKind kind, int index) const {
    const StorageShare* s = Find(kind, index);
    return s && s->on;
}

bool CStorageShareModel::SetValue(StorageKind kind, int index, int value) {
    StorageShare* s = Find(kind, index);
    if (s) s->value = value;
    return s != nullptr;
}

bool CStorageShareModel::SetOn(StorageKind kind, int index, bool on) {
    StorageShare* s = Find(kind, index);
    if (s) s->on = on;
    return s != nullptr;
}

int CStorageShareModel::Total() const {
    std::int64_t total = 0;
    for (const StorageShare& s : m_shares)
        if (s.on || s.countsWhenOff) total += s.value;
    return static_cast<int>(total);
}

void CStorageShareModel::ScaleTo100() {
    const int total = Total();
    if (total == 0) return;  // nothing to scale by; the shares stay as typed
    for (StorageShare& s : m_shares)
        if (s.scaled) s.value = ScaleShare(s.on ? s.value : 0, total);
    const int rest = 100 - Total();
    if (rest == 100 || rest == 0) return;
    for (StorageShare& s : m_shares) {
        if (s.takesRemainder && s.on && s.value + rest > 0) {
            s.value += rest;
            return;
        }
    }
    // Rounding many shares up can overshoot by more than any one of them holds:
    // the scaled shares give it back one point at a time, in order, each keeping
    // at least 1, when together they can.
    auto spreads = [](const StorageShare& s) { return s.scaled && s.takesRemainder && s.on && s.value > 1; };
    std::int64_t spare = 0;
    for (const StorageShare& s : m_shares)
        if (spreads(s)) spare += s.value - 1;
    if (spare < -rest) return;
    for (int excess = -rest, taken = 1; excess > 0 && taken > 0;) {
        taken = 0;
        for (StorageShare& s : m_shares) {
            if (excess == 0) break;
            if (spreads(s)) {
                --s.value;
                --excess;
                ++taken;
            }
        }
    }
}

int CStorageShareModel::DefaultShare(StorageKind kind) const {
    for (const Preset& p : m_presets)
        if (p.kind == kind) return p.count < 1 ? p.total : p.total / p.count;
    return 10;
}

void CStorageShareModel::ApplyDefaults() {
    for (StorageShare& s : m_shares)
        if (s.preset) s.value = DefaultShare(s.kind);
    ScaleTo100();
}

bool CStorageShareModel::OnSourceEvent(int kind, int index, bool on) {
    const auto k = static_cast<StorageKind>(kind);
    if (m_singleRowsAnyIndex && (k == StorageLin || k == StorageGps)) index = 0;
    StorageShare* s = Find(k, index);
    if (!s) return false;
    s->on = on;
    if (on && s->value == 0) s->value = DefaultShare(k);
    return true;
}

int EthStorageChannels(int type) { return GetModelTraits(type).EthStorageChannels; }

bool IsRecorderUsbModel(int type) { return IsCanFdUsbModel(type); }

bool StorageUseOffersBlf(int type) { return GetModelTraits(type).BlfRecordFormat; }
