#include "app/config/IniUploadSections.h"

#include "app/config/CloudSettings.h"
#include "platform/NumText.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

const wchar_t kP32960[] = L"P32960";
// The settings' own default of [Main] Port.
const wchar_t kSettingsPortDefault[] = L"8143";

std::mutex g_cloudMutex;
CloudSettings g_cloudSettings;

// The installed value of one setting; empty without settings.
std::wstring CloudSetting(std::function<std::wstring()> CloudSettings::*which) {
    std::function<std::wstring()> get;
    {
        std::lock_guard<std::mutex> lock(g_cloudMutex);
        get = g_cloudSettings.*which;
    }
    return get ? get() : std::wstring();
}

std::wstring SettingsPortText() {
    std::wstring port = CloudSetting(&CloudSettings::port);
    if (!port.empty()) return port;
    return kSettingsPortDefault;
}

}  // namespace

void InstallCloudSettings(CloudSettings settings) {
    std::lock_guard<std::mutex> lock(g_cloudMutex);
    g_cloudSettings = std::move(settings);
}

void RemoveCloudSettings(const void* owner) {
    std::lock_guard<std::mutex> lock(g_cloudMutex);
    if (g_cloudSettings.owner == owner) g_cloudSettings = CloudSettings();
}

std::wstring DefaultIotServer() {
    std::wstring server = CloudSetting(&CloudSettings::server);
    if (!server.empty()) return server;
    return kCloudHost;
}

int DefaultIotPort() { return plat::ParseIntPrefix(std::wstring_view(SettingsPortText())); }

void IniWriteIot(IniDocument& doc, const IotCfg& cfg, const ModelChannelCounts& counts, const std::wstring& section) {
    doc.SetDecimal(section, L"Enable", cfg.Enable);
    doc.SetValue(section, L"Url", cfg.Url);
    doc.SetDecimal(section, L"Port", cfg.Port);
    doc.SetDecimal(section, L"Iface", cfg.Iface);
    const int cans = std::clamp(counts.NChan, 0, kIotMaxCanSources);
    for (int i = 0; i < cans; ++i) doc.SetDecimal(section, MakeIndexedSection(L"CAN", i), cfg.CAN[i]);
    // The device takes no LIN or input data yet: the keys are always 0.
    if (counts.NLin > 0) doc.SetDecimal(section, L"LIN0", 0);
    for (int i = 0; i < counts.NDi; ++i) doc.SetDecimal(section, MakeIndexedSection(L"DI", i), 0);
    if (counts.Positioning) doc.SetDecimal(section, L"GPS", cfg.GPS);
    doc.SetDecimal(section, L"AutoSyncTime", cfg.AutoSyncTime);
    doc.SetDecimal(section, L"AutoSyncInterval", cfg.AutoSyncInterval);
    doc.SetDecimal(section, L"AutoSyncTolerance", cfg.AutoSyncTolerance);
}

void IniReadIot(const IniDocument& doc, IotCfg& cfg, const ModelChannelCounts& counts, const std::wstring& section) {
    cfg.Enable = doc.GetDecimal(section, L"Enable", 0);
    cfg.Url = doc.GetValue(section, L"Url", DefaultIotServer());
    cfg.Port = doc.GetDecimal(section, L"Port", DefaultIotPort());
    cfg.Iface = doc.GetDecimal(section, L"Iface", 0);
    const int cans = std::clamp(counts.NChan, 0, kIotMaxCanSources);
    for (int i = 0; i < cans; ++i) cfg.CAN[i] = doc.GetDecimal(section, MakeIndexedSection(L"CAN", i), 0);
    if (counts.NLin > 0) cfg.LIN = 0;
    for (int i = 0; i < std::min(counts.NDi, 2); ++i) cfg.DI[i] = 0;
    if (counts.Positioning) cfg.GPS = doc.GetDecimal(section, L"GPS", 0);
    cfg.AutoSyncTime = doc.GetDecimal(section, L"AutoSyncTime", 0);
    cfg.AutoSyncInterval = doc.GetDecimal(section, L"AutoSyncInterval", 30);
    cfg.AutoSyncTolerance = doc.GetDecimal(section, L"AutoSyncTolerance", 0);
}

void IniWriteUploadCfg(IniDocument& doc, const UploadCompressCfg& cfg, const std::wstring& section) {
    doc.SetDecimal(section, L"UpMode", cfg.UpMode);
    doc.SetDecimal(section, L"CompressSize", cfg.CompressSize);
    doc.SetDecimal(section, L"CompressTimeout", cfg.CompressTimeout);
}

void IniReadUploadCfg(const IniDocument& doc, UploadCompressCfg& cfg, const std::wstring& section) {
    cfg.UpMode = doc.GetDecimal(section, L"UpMode", 0);
    cfg.CompressSize = doc.GetDecimal(section, L"CompressSize", 8192);
    cfg.CompressTimeout = doc.GetDecimal(section, L"CompressTimeout", 1000);
}

void P32960Cfg::SetDefaults() {
    for (P32960ServerCfg& s : Server) {
        s.REn = 0;
        s.RAddr.clear();
        s.RPort = 8000;
        s.Encrypt = 0;
    }
    ICCID_Mode = 0;
    ICCID.clear();
    VIN.clear();
    StoragePeriod = 10000;
    UploadPeriod = 10;
    AlarmPeriod = 1000;
    HeartPeriod = 120;
    ReLoginInterval = 10;
    ToDev.clear();
    FromDev.clear();
}

void IniWriteP32960(IniDocument& doc, const P32960Cfg& cfg, bool hasMobile, bool fileForm) {
    if (!hasMobile) return;
    for (int i = 0; i < 2; ++i) {
        doc.SetDecimal(kP32960, MakeIndexedSection(L"REn", i), cfg.Server[i].REn);
        doc.SetValue(kP32960, MakeIndexedSection(L"RAddr", i), cfg.Server[i].RAddr);
        doc.SetDecimal(kP32960, MakeIndexedSection(L"RPort", i), cfg.Server[i].RPort);
    }
    doc.SetDecimal(kP32960, L"ICCID_Mode", cfg.ICCID_Mode);
    doc.SetValue(kP32960, L"ICCID", cfg.ICCID);
    doc.SetValue(kP32960, L"VIN", cfg.VIN);
    doc.SetDecimal(kP32960, L"StoragePeriod", cfg.StoragePeriod);
    doc.SetDecimal(kP32960, L"UploadPeriod", cfg.UploadPeriod);
    doc.SetDecimal(kP32960, L"AlarmPeriod", cfg.AlarmPeriod);
    doc.SetDecimal(kP32960, L"HeartPeriod", cfg.HeartPeriod);
    doc.SetDecimal(kP32960, L"ReLoginInterval", cfg.ReLoginInterval);
    if (fileForm) {
        doc.SetValue(kP32960, L"ToDev", cfg.ToDev);
        doc.SetValue(kP32960, L"FromDev", cfg.FromDev);
    }
}

void IniReadP32960(const IniDocument& doc, P32960Cfg& cfg, bool hasMobile, bool fileForm) {
    if (!hasMobile) return;
    for (int i = 0; i < 2; ++i) {
        cfg.Server[i].REn = doc.GetDecimal(kP32960, MakeIndexedSection(L"REn", i), 0);
        cfg.Server[i].RAddr = doc.GetValue(kP32960, MakeIndexedSection(L"RAddr", i), L"");
        cfg.Server[i].RPort = doc.GetDecimal(kP32960, MakeIndexedSection(L"RPort", i), 8000);
    }
    cfg.ICCID_Mode = doc.GetDecimal(kP32960, L"ICCID_Mode", 0);
    cfg.ICCID = doc.GetValue(kP32960, L"ICCID", L"");
    cfg.VIN = doc.GetValue(kP32960, L"VIN", L"");
    cfg.StoragePeriod = doc.GetDecimal(kP32960, L"StoragePeriod", 10000);
    cfg.UploadPeriod = doc.GetDecimal(kP32960, L"UploadPeriod", 10);
    cfg.AlarmPeriod = doc.GetDecimal(kP32960, L"AlarmPeriod", 1000);
    cfg.HeartPeriod = doc.GetDecimal(kP32960, L"HeartPeriod", 120);
    cfg.ReLoginInterval = doc.GetDecimal(kP32960, L"ReLoginInterval", 10);
    if (fileForm) {
        cfg.ToDev = doc.GetValue(kP32960, L"ToDev", L"");
        cfg.FromDev = doc.GetValue(kP32960, L"FromDev", L"");
    }
}

const RecordDesc<StateReportCfg>& StateReportDesc() {
    using R = StateReportCfg;
    static const auto d = RecordDesc<R>("STATE")
                              .Member("Enable", &R::Enable)
                              .Member("RAddr", &R::RAddr)
                              .Member("RPort", &R::RPort).Factory(8000)
                              .Member("Period", &R::Period).Factory(30)
                              .Member("Type", &R::Type);
    return d;
}
