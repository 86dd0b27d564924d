/*
 * Supplies the descriptors for the input, output, alarm, GPS, quota and general settings, each
 * tying INI keys to the fields of one record. Each is a function-local static, built on first use
 * and handed out by reference. Layouts that differ only in part are built from a shared helper,
 * and values that are no plain field, such as the list of alarm causes or a fixed text, get their
 * own write and read rules. The list helpers at the end convert those causes to and from
 * comma-separated text.
 */
#include "app/config/IniIoSections.h"

#include "app/config/DeviceModelInfo.h"
#include "platform/NumText.h"

namespace {

// The quota flag stays in the configuration: no document holds it.
bool NeverStored(const DocContext&) { return false; }

// The quota of a layout: its data kinds, then as many CAN shares as it has.
RecordDesc<StorageQuotaCfg> QuotaDesc(int canCount, int canFactory) {
    using R = StorageQuotaCfg;
    // The factory shares add up to 100 in both layouts: Lin 10, GPS 10 and two Di of 10 make 40,
    // and the CAN shares add 2 x 30 or 4 x 15. Changing one share or the channel count means
    // rebalancing the others.
    RecordDesc<R> d("Quota");
    d.Member("Flag", &R::Flag).Factory(1).Only(NeverStored);
    d.Member("Lin", &R::Lin).Factory(10).Member("GPS", &R::GPS).Factory(10);
    for (int i = 0; i < canCount; ++i)
        d.Member("Can" + std::to_string(i), [i](auto& r) -> auto& { return r.Can[i]; }).Factory(canFactory);
    // The index is captured by value, here and for the CAN shares, because the accessors run long
    // after the loop variable is gone.
    for (int i = 0; i < 2; ++i) d.Member("Di" + std::to_string(i), [i](auto& r) -> auto& { return r.Di[i]; }).Factory(10);
    return d;
}

RecordDesc<GpsCfg> GpsCommonDesc() {
    using R = GpsCfg;
    // Returned by value, so each caller extends its own copy with the one key in which its layout
    // differs. A key added here appears in both GPS layouts.
    RecordDesc<R> d("GPS");
    d.Member("Enable", &R::Enable).Member("Type", &R::Type).Member("Period", &R::Period).Default(1)
        .Member("IsRtc", &R::IsRtc);
    return d;
}

// A key the device reads but the record does not keep: written with its fixed
// text, and read only so that a file holding another is named with it.
template <class R>
void FixedText(RecordDesc<R>& d, std::string key, const wchar_t* text) {
    // No field belongs to the key, so the accessor hands back the whole record and the rules leave
    // it untouched. The lambdas keep only the pointer, so text must live as long as the
    // descriptor, as a string literal does.
    d.IniRule(std::move(key), [](auto& r) -> auto& { return r; },
              [text](IniDocument& doc, const std::wstring& section, const std::string& k, const R&, const DocContext&) {
                  doc.SetValue(section, recorddesc::Widen(k), text);
              },
              [text](const IniDocument& doc, const std::wstring& section, const std::string& k, R&, const DocContext&) {
                  // The result is dropped on purpose: the lookup itself marks the key as asked
                  // for, or as missing, in the document.
                  doc.GetValue(section, recorddesc::Widen(k), text);
              });
}

}  // namespace

void GpsAreaCfg::SetDefaults() { GpsAreaDesc().SetFactory(*this); }

const RecordDesc<DiInputCfg>& DiInputDesc() {
    using R = DiInputCfg;
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable)
                              .Member("Fun", &R::Fun)
                              .Member("Tmpd", &R::Tmpd).Default(1);
    return d;
}

const RecordDesc<RelayOutputCfg>& RelayOutputDesc() {
    using R = RelayOutputCfg;
    // FixedText returns nothing and cannot stand in a chain of Member calls, so the descriptor is
    // put together in a lambda that runs once.
    static const auto d = [] {
        RecordDesc<R> d;
        d.Member("Enable", &R::Enable);
        FixedText(d, "Type", L"Relay");
        d.Member("Fun", &R::Fun).Member("OutCls", &R::OutCls).Default(1);
        return d;
    }();
    return d;
}

void SetRelayFactory(RelayOutputCfg& r, int typeIndex) {
    // Must come first, as Fun is then set according to the model.
    RelayOutputDesc().SetFactory(r);
    // The first alarm cause the DO page offers, not always cause 0: "memory
    // full" needs a storage card, and a model without one would save its
    // first offered cause in place of 0 on the first save through the page.
    const DeviceModelInfo* model = FindDeviceModel(typeIndex);
    // An unknown typeIndex is treated like a model with storage and gives 0; only a known model
    // without storage gives 1.
    r.Fun = !model || model->Row().HasStorage != 0 ? 0 : 1;
}

const RecordDesc<SmsAlarmCfg>& SmsAlarmDesc() {
    using R = SmsAlarmCfg;
    static const auto d = [] {
        RecordDesc<R> d;
        d.Member("Num", &R::Num).Missing(L"0").Factory(kFactorySmsNumber).Member("Enable", &R::Enable);
        FixedText(d, "Type", L"SMS");
        // The alarm causes: "3,12".
        d.IniRule(
            "Fun", &R::Fun,
            [](IniDocument& doc, const std::wstring& section, const std::string& key, const R& r, const DocContext&) {
                doc.SetValue(section, recorddesc::Widen(key), JoinIntList(r.Fun));
            },
            [](const IniDocument& doc, const std::wstring& section, const std::string& key, R& r, const DocContext&) {
                // A missing key yields the list {0}, that is cause 0, while an empty value yields
                // no causes. An empty list is written as an empty value, so it survives a save and
                // load.
                SplitIntList(doc.GetValue(section, recorddesc::Widen(key), L"0"), r.Fun);
            });
        return d;
    }();
    return d;
}

const RecordDesc<GpsAreaCfg>& GpsAreaDesc() {
    using R = GpsAreaCfg;
    static const auto d = RecordDesc<R>()
                              .Member("InnerOutter", &R::InnerOutter)
                              .Member("CircleCLong", &R::CircleCLong).Default(L"0.000000")
                              .Member("CircleCLat", &R::CircleCLat).Default(L"0.000000")
                              .Member("CircleRadius", &R::CircleRadius).Default(L"500.000000");
    return d;
}

const RecordDesc<GpsCfg>& GpsIniDesc() {
    // Differs from GpsSyncTimeDesc only in its last key, DataVer in place of SyncTime; neither
    // descriptor handles the other's field.
    static const auto d = GpsCommonDesc().Member("DataVer", &GpsCfg::DataVer);
    return d;
}

const RecordDesc<GpsCfg>& GpsSyncTimeDesc() {
    static const auto d = GpsCommonDesc().Member("SyncTime", &GpsCfg::SyncTime);
    return d;
}

const RecordDesc<StorageQuotaCfg>& QuotaDtuDesc() {
    // Two CAN shares of 30 each; QuotaNetDesc has four of 15.
    static const auto d = QuotaDesc(2, 30);
    return d;
}

const RecordDesc<StorageQuotaCfg>& QuotaNetDesc() {
    static const auto d = QuotaDesc(4, 15);
    return d;
}

const RecordDesc<ResumeCfg>& ResumeDesc() {
    using R = ResumeCfg;
    static const auto d = RecordDesc<R>("CTN")
                              .Member("Enable", &R::Enable).Flag()
                              .Member("Times", &R::Times).Default(1)
                              .Member("Size", &R::Size).Default(1);
    return d;
}

const RecordDesc<std::wstring>& FirmwarePathDesc() {
    // The record is the path string itself, so the accessor returns its argument. A missing key is
    // given its own text, "0".
    static const auto d = RecordDesc<std::wstring>("Firmware").Member("Path", [](auto& path) -> auto& { return path; }).Missing(L"0");
    return d;
}

const RecordDesc<CompressCfg>& CompressDesc() {
    using R = CompressCfg;
    // This descriptor, LowPowerIniDesc and StatFrameDesc all use the GEN section. A document holds
    // one value per key there, so their key names must stay distinct.
    static const auto d = RecordDesc<R>("GEN")
                              .Member("CmpEn", &R::CmpEn)
                              .Member("CmpTime", &R::CmpTime).Default(1000);
    return d;
}

const RecordDesc<LowPowerCfg>& LowPowerIniDesc() {
    using R = LowPowerCfg;
    static const auto d = RecordDesc<R>("GEN")
                              .Member("EnLPW", &R::EnLPW)
                              .Member("LPWExt", &R::LPWExt)
                              .Member("LPWID", &R::LPWID).Factory(1)
                              .Member("LPWMode", &R::LPWMode)
                              .Member("LPWTime", &R::LPWTime).Factory(10);
    return d;
}

const RecordDesc<StatFrameCfg>& StatFrameDesc() {
    using R = StatFrameCfg;
    static const auto d = RecordDesc<R>("GEN")
                              .Member("StatRepEn", &R::StatRepEn)
                              .Member("StatRepChn", &R::StatRepChn)
                              .Member("StatRepCanExt", &R::StatRepCanExt)
                              .Member("StatRepCanID", &R::StatRepCanID)
                              .Member("StatRepPeriod", &R::StatRepPeriod).Factory(1);
    return d;
}

std::wstring JoinIntList(const std::vector<int>& list) {
    std::wstring text;
    for (size_t i = 0; i < list.size(); ++i) {
        // The comma goes before each element but the first, so {3, 12} gives "3,12" and an empty
        // list gives empty text.
        if (i) text += L',';
        text += std::to_wstring(list[i]);
    }
    return text;
}

void SplitIntList(const std::wstring& text, std::vector<int>& list) {
    // The old content goes first, so the result depends on the text alone.
    list.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos) {
            // A trailing comma adds no element: "3," gives {3}, and empty text gives an empty
            // list.
            if (start < text.size()) list.push_back(plat::ParseIntPrefix(std::wstring_view(text).substr(start)));
            return;
        }
        // An empty piece between commas still counts and reads as 0, so "3,,12" gives {3, 0, 12}
        // and later elements keep their positions.
        list.push_back(plat::ParseIntPrefix(std::wstring_view(text).substr(start, comma - start)));
        start = comma + 1;
    }
}
