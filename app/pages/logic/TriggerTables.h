#pragma once
// The trigger editor's type tables (events and actions with their name and
// description texts), the interfaces of its type pages, how a host reaches the
// page of a type, and the coding of a GPS area centre in the trigger record.
#include "app/config/CANFDCfg.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

// One row of a type table: the type and the string ids of its name and description.
struct TriggerTypeRow {
    int type;
    UINT nameId;
    UINT descId;
};

// The 10 event rows (types 1..10) in combo order; names 1098.., 202, 132, descriptions 1099.., 203, 133.
std::span<const TriggerTypeRow> TriggerEventTable();
// The 7 action rows (types 1..7) in combo order; names 1114.., 157, descriptions 1115.., 158.
std::span<const TriggerTypeRow> TriggerActionTable();

// Name / description of an event type in the current language; empty for a type not in the table.
std::wstring GetTriggerEventName(int type);
std::wstring GetTriggerEventDesc(int type);
// Name / description of an action type in the current language; empty for a type not in the table.
std::wstring GetTriggerActionName(int type);
std::wstring GetTriggerActionDesc(int type);

// Implemented by every event page: moves the fields of its type between record and controls.
class ICANFDTriggerEventCfgIfc {
public:
    virtual ~ICANFDTriggerEventCfgIfc() = default;
    // Shows the record's fields of this page's type; returns 1.
    virtual int LoadFromRecord(const CANFDTriggerEventCfg& record) = 0;
    // Writes the page's fields into the record (other fields untouched); returns 1.
    virtual int SaveToRecord(CANFDTriggerEventCfg& record) = 0;
};

// The same for action pages.
class ICANFDTriggerActionCfgIfc {
public:
    virtual ~ICANFDTriggerActionCfgIfc() = default;
    virtual int LoadFromRecord(const CANFDTriggerActionCfg& record) = 0;
    virtual int SaveToRecord(CANFDTriggerActionCfg& record) = 0;
};

namespace trigger_detail {
template <class Ifc, class Page>
Ifc* FindPage(const std::map<int, Page*>& pages, int type) {
    auto it = pages.find(type);
    return it == pages.end() || !it->second ? nullptr : dynamic_cast<Ifc*>(it->second);
}
template <class Ifc, class Record, class Page>
int LoadThrough(const std::map<int, Page*>& pages, int type, const Record& record) {
    Ifc* page = FindPage<Ifc>(pages, type);
    return page ? page->LoadFromRecord(record) : 0;
}
template <class Ifc, class Record, class Page>
int SaveThrough(const std::map<int, Page*>& pages, int type, Record& record) {
    int saved = 0;
    if (Ifc* page = FindPage<Ifc>(pages, type)) saved = page->SaveToRecord(record);
    record.Type = type;  // after the page, so a page that writes Type cannot win
    return saved;
}
}  // namespace trigger_detail

// Host registry: pages maps a type to its page window (any polymorphic type; the
// interface is reached by a run-time cast). Load shows the record on the page of
// type; returns the page's answer, 0 when the type has no page.
template <class Page>
int LoadThroughPage(const std::map<int, Page*>& pages, int type, const CANFDTriggerEventCfg& record) {
    return trigger_detail::LoadThrough<ICANFDTriggerEventCfgIfc>(pages, type, record);
}
template <class Page>
int LoadThroughPage(const std::map<int, Page*>& pages, int type, const CANFDTriggerActionCfg& record) {
    return trigger_detail::LoadThrough<ICANFDTriggerActionCfgIfc>(pages, type, record);
}
// Save lets the page of type write the record, then sets record.Type = type; a
// type without a page changes Type only. Returns the page's answer, 0 without a page.
template <class Page>
int SaveThroughPage(const std::map<int, Page*>& pages, int type, CANFDTriggerEventCfg& record) {
    return trigger_detail::SaveThrough<ICANFDTriggerEventCfgIfc>(pages, type, record);
}
template <class Page>
int SaveThroughPage(const std::map<int, Page*>& pages, int type, CANFDTriggerActionCfg& record) {
    return trigger_detail::SaveThrough<ICANFDTriggerActionCfgIfc>(pages, type, record);
}

// GPS area centre -------------------------------------------------------------------------
// Coordinates are held in millionths of a degree, sign and magnitude: bit 31
// set = south / west, bits 0..30 the magnitude.
constexpr double kGpsLatitudeLimit = 90.0;
constexpr double kGpsLongitudeLimit = 180.0;
constexpr std::uint32_t kGpsSouthWestBit = 0x80000000u;
constexpr std::uint32_t kGpsMaxDwellTime = 600;   // s
constexpr std::uint32_t kGpsMaxRadius = 10000;    // m

// Degrees -> coded word: limited to [-limit, limit], magnitude rounded to the
// nearest millionth, bit 31 for a negative non-zero value.
std::uint32_t EncodeGpsDegrees(double degrees, double limit);
// Coded word -> degrees, limited to [-limit, limit].
double DecodeGpsDegrees(std::uint32_t coded, double limit);
// The field text of a coded word: "%.6f" of the decoded degrees.
std::wstring GpsDegreesText(std::uint32_t coded, double limit);
// A field text read as decimal degrees (no number reads 0) and coded.
std::uint32_t GpsDegreesFromText(const std::wstring& text, double limit);
// The value the page shows for a stored dwell time (0 when above 600) and radius (500 when above 10000).
std::uint32_t ShownGpsDwellTime(std::uint32_t stored);
std::uint32_t ShownGpsRadius(std::uint32_t stored);
