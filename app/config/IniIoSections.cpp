#include "app/config/IniIoSections.h"

#include "platform/NumText.h"

namespace {

const wchar_t kGen[] = L"GEN";

void WriteQuota(IniDocument& doc, const StorageQuotaCfg& cfg, const std::wstring& section, int canCount) {
    doc.SetDecimal(section, L"Lin", cfg.Lin);
    doc.SetDecimal(section, L"GPS", cfg.GPS);
    for (int i = 0; i < canCount; ++i) doc.SetDecimal(section, MakeIndexedSection(L"Can", i), cfg.Can[i]);
    for (int i = 0; i < 2; ++i) doc.SetDecimal(section, MakeIndexedSection(L"Di", i), cfg.Di[i]);
}

void ReadQuota(const IniDocument& doc, StorageQuotaCfg& cfg, const std::wstring& section, int canCount) {
    cfg.Lin = doc.GetDecimal(section, L"Lin", 0);
    cfg.GPS = doc.GetDecimal(section, L"GPS", 0);
    for (int i = 0; i < canCount; ++i) cfg.Can[i] = doc.GetDecimal(section, MakeIndexedSection(L"Can", i), 0);
    for (int i = 0; i < 2; ++i) cfg.Di[i] = doc.GetDecimal(section, MakeIndexedSection(L"Di", i), 0);
}

}  // namespace

void GpsAreaCfg::SetDefaults() {
    InnerOutter = 0;
    CircleCLat = L"0.000000";
    CircleCLong = L"0.000000";
    CircleRadius = L"500.000000";
}

void IniWriteDiCfg(IniDocument& doc, const DiInputCfg& cfg, const std::wstring& section) {
    doc.SetDecimal(section, L"Enable", cfg.Enable);
    doc.SetDecimal(section, L"Fun", cfg.Fun);
    doc.SetDecimal(section, L"Tmpd", cfg.Tmpd);
}

void IniReadDiCfg(const IniDocument& doc, DiInputCfg& cfg, const std::wstring& section) {
    cfg.Enable = doc.GetDecimal(section, L"Enable", 0);
    cfg.Fun = doc.GetDecimal(section, L"Fun", 0);
    cfg.Tmpd = doc.GetDecimal(section, L"Tmpd", 1);
}

void IniWriteDoCfg(IniDocument& doc, const RelayOutputCfg& cfg, const std::wstring& section, int channel) {
    doc.SetDecimal(section, L"Enable", cfg.Enable);
    doc.SetValue(section, L"Type", L"Relay");
    doc.SetDecimal(section, L"Fun", cfg.Fun);
    doc.SetDecimal(section, L"OutCls", cfg.OutCls);
    doc.SetDecimal(section, L"Chn", channel);
}

void IniReadDoCfg(const IniDocument& doc, RelayOutputCfg& cfg, const std::wstring& section) {
    cfg.Enable = doc.GetDecimal(section, L"Enable", 0);
    cfg.Fun = doc.GetDecimal(section, L"Fun", 0);
    cfg.OutCls = doc.GetDecimal(section, L"OutCls", 1);
}

void IniWriteSmsAlarm(IniDocument& doc, const SmsAlarmCfg& cfg, const std::wstring& section, int channel) {
    doc.SetValue(section, L"Num", cfg.Num);
    doc.SetDecimal(section, L"Enable", cfg.Enable);
    doc.SetValue(section, L"Type", L"SMS");
    doc.SetValue(section, L"Fun", JoinIntList(cfg.Fun));
    doc.SetDecimal(section, L"Chn", channel);
}

void IniReadSmsAlarm(const IniDocument& doc, SmsAlarmCfg& cfg, const std::wstring& section) {
    cfg.Num = doc.GetValue(section, L"Num", L"0");
    cfg.Enable = doc.GetDecimal(section, L"Enable", 0);
    SplitIntList(doc.GetValue(section, L"Fun", L"0"), cfg.Fun);
}

void IniWriteGpsArea(IniDocument& doc, const GpsAreaCfg& area, const std::wstring& section) {
    doc.SetDecimal(section, L"InnerOutter", area.InnerOutter);
    doc.SetValue(section, L"CircleCLong", area.CircleCLong);
    doc.SetValue(section, L"CircleCLat", area.CircleCLat);
    doc.SetValue(section, L"CircleRadius", area.CircleRadius);
}

void IniReadGpsArea(const IniDocument& doc, GpsAreaCfg& area, const std::wstring& section) {
    area.InnerOutter = doc.GetDecimal(section, L"InnerOutter", 0);
    area.CircleCLong = doc.GetValue(section, L"CircleCLong", L"0.000000");
    area.CircleCLat = doc.GetValue(section, L"CircleCLat", L"0.000000");
    area.CircleRadius = doc.GetValue(section, L"CircleRadius", L"500.000000");
}

void IniWriteGpsCfg(IniDocument& doc, const GpsCfg& cfg, const std::wstring& section, bool withDataVer) {
    doc.SetDecimal(section, L"Enable", cfg.Enable);
    doc.SetDecimal(section, L"Type", cfg.Type);
    doc.SetDecimal(section, L"Period", cfg.Period);
    doc.SetDecimal(section, L"IsRtc", cfg.IsRtc);
    if (withDataVer) doc.SetDecimal(section, L"DataVer", cfg.DataVer);
}

void IniReadGpsCfg(const IniDocument& doc, GpsCfg& cfg, const std::wstring& section, bool withDataVer) {
    cfg.Enable = doc.GetDecimal(section, L"Enable", 0);
    cfg.Type = doc.GetDecimal(section, L"Type", 0);
    cfg.Period = doc.GetDecimal(section, L"Period", 1);
    cfg.IsRtc = doc.GetDecimal(section, L"IsRtc", 0);
    if (withDataVer) cfg.DataVer = doc.GetDecimal(section, L"DataVer", 0);
}

void IniWriteSyncTime(IniDocument& doc, const GpsCfg& cfg, const std::wstring& section) {
    IniWriteGpsCfg(doc, cfg, section, false);
    doc.SetDecimal(section, L"SyncTime", cfg.SyncTime);
}

void IniReadSyncTime(const IniDocument& doc, GpsCfg& cfg, const std::wstring& section) {
    IniReadGpsCfg(doc, cfg, section, false);
    cfg.SyncTime = doc.GetDecimal(section, L"SyncTime", 0);
}

void IniWriteQuotaDtu(IniDocument& doc, const StorageQuotaCfg& cfg, const std::wstring& section) {
    WriteQuota(doc, cfg, section, 2);
}
void IniReadQuotaDtu(const IniDocument& doc, StorageQuotaCfg& cfg, const std::wstring& section) {
    ReadQuota(doc, cfg, section, 2);
}
void IniWriteQuotaNet(IniDocument& doc, const StorageQuotaCfg& cfg, const std::wstring& section) {
    WriteQuota(doc, cfg, section, 4);
}
void IniReadQuotaNet(const IniDocument& doc, StorageQuotaCfg& cfg, const std::wstring& section) {
    ReadQuota(doc, cfg, section, 4);
}

void IniWriteResumeCfg(IniDocument& doc, const ResumeCfg& cfg, const std::wstring& section) {
    doc.SetDecimal(section, L"Enable", cfg.Enable);
    doc.SetDecimal(section, L"Times", cfg.Times);
    doc.SetDecimal(section, L"Size", cfg.Size);
}

void IniReadResumeCfg(const IniDocument& doc, ResumeCfg& cfg, const std::wstring& section) {
    cfg.Enable = doc.GetDecimal(section, L"Enable", 0) > 0 ? 1 : 0;
    cfg.Times = doc.GetDecimal(section, L"Times", 1);
    cfg.Size = doc.GetDecimal(section, L"Size", 1);
}

void IniWritePath(IniDocument& doc, const std::wstring& path, const std::wstring& section) {
    doc.SetValue(section, L"Path", path);
}

void IniReadPath(const IniDocument& doc, std::wstring& path, const std::wstring& section) {
    path = doc.GetValue(section, L"Path", L"0");
}

void IniWriteCompress(IniDocument& doc, const CompressCfg& cfg) {
    doc.SetDecimal(kGen, L"CmpEn", cfg.CmpEn);
    doc.SetDecimal(kGen, L"CmpTime", cfg.CmpTime);
}

void IniReadCompress(const IniDocument& doc, CompressCfg& cfg) {
    cfg.CmpEn = doc.GetDecimal(kGen, L"CmpEn", 0);
    cfg.CmpTime = doc.GetDecimal(kGen, L"CmpTime", 1000);
}

void IniWriteLowPower(IniDocument& doc, const LowPowerCfg& cfg) {
    doc.SetDecimal(kGen, L"EnLPW", cfg.EnLPW);
    doc.SetDecimal(kGen, L"LPWExt", cfg.LPWExt);
    doc.SetDecimal(kGen, L"LPWID", cfg.LPWID);
    doc.SetDecimal(kGen, L"LPWMode", cfg.LPWMode);
    doc.SetDecimal(kGen, L"LPWTime", cfg.LPWTime);
}

void IniReadLowPower(const IniDocument& doc, LowPowerCfg& cfg) {
    cfg.EnLPW = doc.GetDecimal(kGen, L"EnLPW", 0);
    cfg.LPWExt = doc.GetDecimal(kGen, L"LPWExt", 0);
    cfg.LPWID = doc.GetDecimal(kGen, L"LPWID", 0);
    cfg.LPWMode = doc.GetDecimal(kGen, L"LPWMode", 0);
    cfg.LPWTime = doc.GetDecimal(kGen, L"LPWTime", 0);
}

void IniWriteStatReport(IniDocument& doc, const StatFrameCfg& cfg) {
    doc.SetDecimal(kGen, L"StatRepEn", cfg.StatRepEn);
    doc.SetDecimal(kGen, L"StatRepChn", cfg.StatRepChn);
    doc.SetDecimal(kGen, L"StatRepCanExt", cfg.StatRepCanExt);
    doc.SetDecimal(kGen, L"StatRepCanID", cfg.StatRepCanID);
    doc.SetDecimal(kGen, L"StatRepPeriod", cfg.StatRepPeriod);
}

void IniReadStatReport(const IniDocument& doc, StatFrameCfg& cfg) {
    cfg.StatRepEn = doc.GetDecimal(kGen, L"StatRepEn", 0);
    cfg.StatRepChn = doc.GetDecimal(kGen, L"StatRepChn", 0);
    cfg.StatRepCanExt = doc.GetDecimal(kGen, L"StatRepCanExt", 0);
    cfg.StatRepCanID = doc.GetDecimal(kGen, L"StatRepCanID", 0);
    cfg.StatRepPeriod = doc.GetDecimal(kGen, L"StatRepPeriod", 0);
}

std::wstring JoinIntList(const std::vector<int>& list) {
    std::wstring text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) text += L',';
        text += std::to_wstring(list[i]);
    }
    return text;
}

void SplitIntList(const std::wstring& text, std::vector<int>& list) {
    list.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos) {
            if (start < text.size()) list.push_back(plat::ParseIntPrefix(std::wstring_view(text).substr(start)));
            return;
        }
        list.push_back(plat::ParseIntPrefix(std::wstring_view(text).substr(start, comma - start)));
        start = comma + 1;
    }
}
