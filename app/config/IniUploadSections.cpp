/*
 * Maps the cloud upload, vehicle reporting and status report records to INI keys and supplies the
 * cloud server and port they start from. Each description is a function-local static built on the
 * first call, and the generic IniRead and IniWrite walk its members in the order given here. A
 * settings object hands in its getters through InstallCloudSettings; the [Iot] reader and
 * SetIotFactory ask them anew for the server and port. These getters are shared state under one
 * mutex, and where they give nothing the built-in host and port apply.
 */
#include "app/config/IniUploadSections.h"

#include "app/config/CloudSettings.h"
#include "platform/NumText.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

namespace {

// The settings' own default of [Main] Port.
const wchar_t kSettingsPortDefault[] = L"8143";

// Guards g_cloudSettings, which one thread may replace while another copies a getter out of it.
std::mutex g_cloudMutex;
CloudSettings g_cloudSettings;

// The installed value of one setting; empty without settings.
std::wstring CloudSetting(std::function<std::wstring()> CloudSettings::*which) {
    // The getter is copied under the lock but called after its release: std::mutex is not
    // recursive, so a getter that came back to these functions would otherwise block itself.
    std::function<std::wstring()> get;
    {
        std::lock_guard<std::mutex> lock(g_cloudMutex);
        get = g_cloudSettings.*which;
    }
    // Calling an empty std::function throws, so a setting without a getter gives an empty text
    // instead.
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

// The owner is compared so that a settings object going away late does not remove the getters
// another one has installed since.
void RemoveCloudSettings(const void* owner) {
    std::lock_guard<std::mutex> lock(g_cloudMutex);
    if (g_cloudSettings.owner == owner) g_cloudSettings = CloudSettings();
}

std::wstring DefaultIotServer() {
    std::wstring server = CloudSetting(&CloudSettings::server);
    if (!server.empty()) return server;
    return kCloudHost;
}

// The view points into a temporary string that lives until the end of the full expression, which
// covers the parse.
int DefaultIotPort() { return plat::ParseIntPrefix(std::wstring_view(SettingsPortText())); }

namespace {

// Keeps the loops below inside IotCfg::CAN: a count of 30 gives 24 keys, a negative count none.
int IotCanKeys(const DocContext& ctx) { return std::clamp(ctx.counts.NChan, 0, kIotMaxCanSources); }

}  // namespace

const RecordDesc<IotCfg>& IotDesc() {
    using R = IotCfg;
    using Doc = IniDocument;
    using Key = std::string;
    // Url and Port have rules because a Default value would be fixed when this static is built,
    // while the rules ask the settings at each read.
    static const auto d =
        RecordDesc<R>("Iot")
            .Member("Enable", &R::Enable)
            // The server and port read as the program settings' while the file has none.
            .IniRule(
                "Url", &R::Url,
                [](Doc& doc, const std::wstring& sec, const Key& key, const R& r, const DocContext&) {
                    doc.SetValue(sec, recorddesc::Widen(key), r.Url);
                },
                [](const Doc& doc, const std::wstring& sec, const Key& key, R& r, const DocContext&) {
                    r.Url = doc.GetValue(sec, recorddesc::Widen(key), DefaultIotServer());
                })
            .IniRule(
                "Port", &R::Port,
                [](Doc& doc, const std::wstring& sec, const Key& key, const R& r, const DocContext&) {
                    doc.SetDecimal(sec, recorddesc::Widen(key), r.Port);
                },
                [](const Doc& doc, const std::wstring& sec, const Key& key, R& r, const DocContext&) {
                    r.Port = doc.GetDecimal(sec, recorddesc::Widen(key), DefaultIotPort());
                })
            .Member("Iface", &R::Iface)
            // One key per CAN channel of the model.
            .IniRule(
                "CAN%d", &R::CAN,
                [](Doc& doc, const std::wstring& sec, const Key& key, const R& r, const DocContext& ctx) {
                    for (int i = 0; i < IotCanKeys(ctx); ++i)
                        doc.SetDecimal(sec, recorddesc::Widen(recorddesc::IndexedKey(key, i)), r.CAN[i]);
                },
                [](const Doc& doc, const std::wstring& sec, const Key& key, R& r, const DocContext& ctx) {
                    // Channels from the model's count up to 23 keep what the record held before.
                    for (int i = 0; i < IotCanKeys(ctx); ++i)
                        r.CAN[i] = doc.GetDecimal(sec, recorddesc::Widen(recorddesc::IndexedKey(key, i)), 0);
                })
            // The device takes no LIN or input data yet: the keys are always 0.
            .IniRule(
                "LIN0", &R::LIN,
                [](Doc& doc, const std::wstring& sec, const Key& key, const R&, const DocContext& ctx) {
                    if (ctx.counts.NLin > 0) doc.SetDecimal(sec, recorddesc::Widen(key), 0);
                },
                [](const Doc&, const std::wstring&, const Key&, R& r, const DocContext& ctx) {
                    // The document is not consulted; on a model without LIN the member stays as it
                    // was.
                    if (ctx.counts.NLin > 0) r.LIN = 0;
                })
            .IniRule(
                "DI%d", &R::DI,
                [](Doc& doc, const std::wstring& sec, const Key& key, const R&, const DocContext& ctx) {
                    for (int i = 0; i < ctx.counts.NDi; ++i)
                        doc.SetDecimal(sec, recorddesc::Widen(recorddesc::IndexedKey(key, i)), 0);
                },
                [](const Doc&, const std::wstring&, const Key&, R& r, const DocContext& ctx) {
                    // The writer touches no array and follows NDi alone, but here the bound of 2
                    // is needed because DI has two elements.
                    for (int i = 0; i < std::min(ctx.counts.NDi, 2); ++i) r.DI[i] = 0;
                })
            .Member("GPS", &R::GPS).Only([](const DocContext& ctx) { return ctx.counts.Positioning != 0; })
            .Member("AutoSyncTime", &R::AutoSyncTime)
            .Member("AutoSyncInterval", &R::AutoSyncInterval).Default(30)
            .Member("AutoSyncTolerance", &R::AutoSyncTolerance);
    return d;
}

// SetFactory passes over rule members without a named factory value, so Url, Port, CAN, LIN and DI
// are set by hand after it; the plain members get theirs from the description, such as 30 for
// AutoSyncInterval.
void SetIotFactory(IotCfg& r) {
    IotDesc().SetFactory(r);
    r.Url = DefaultIotServer();
    r.Port = DefaultIotPort();
    std::fill(std::begin(r.CAN), std::end(r.CAN), 0);
    r.LIN = 0;
    r.DI[0] = r.DI[1] = 0;
}

// KeyOf finds the key by offset and size, so it takes the whole CAN array and gives the pattern
// "CAN%d". Section and key thus follow IotDesc when they change there.
const RecordDesc<IotCanSourceCfg>& IotCanSourceDesc() {
    static const auto d = RecordDesc<IotCanSourceCfg>(IotDesc().Home())
                              .Member(IotDesc().KeyOf(&IotCfg::CAN), &IotCanSourceCfg::Upload);
    return d;
}

const RecordDesc<UploadCompressCfg>& UploadCompressDesc() {
    using R = UploadCompressCfg;
    static const auto d = RecordDesc<R>("Iot")
                              .Member("UpMode", &R::UpMode)
                              .Member("CompressSize", &R::CompressSize).Default(8192)
                              .Member("CompressTimeout", &R::CompressTimeout).Default(1000);
    return d;
}

// The assignment comes first because SetFactory reaches described members only: Encrypt has no key
// and would otherwise keep its old value.
void P32960Cfg::SetDefaults() {
    *this = P32960Cfg{};
    P32960Desc().SetFactory(*this);
}

const RecordDesc<P32960Cfg>& P32960Desc() {
    using R = P32960Cfg;
    static const auto d = [] {
        RecordDesc<R> d("P32960");
        for (int i = 0; i < 2; ++i) {
            using recorddesc::IndexedKey;
            // The accessors outlive the loop, so they capture i by value. Default acts on the
            // member added last, here RPort, which makes 8000 the port of both servers and leaves
            // REn and RAddr at 0 and empty.
            d.Member(IndexedKey("REn%d", i), [i](auto& r) -> auto& { return r.Server[i].REn; })
                .Member(IndexedKey("RAddr%d", i), [i](auto& r) -> auto& { return r.Server[i].RAddr; })
                .Member(IndexedKey("RPort%d", i), [i](auto& r) -> auto& { return r.Server[i].RPort; }).Default(8000);
        }
        // In the device form ToDev and FromDev are neither written nor read, so a read leaves them
        // unchanged.
        auto fileForm = [](const DocContext& ctx) { return ctx.fileForm; };
        d.Member("ICCID_Mode", &R::ICCID_Mode)
            .Member("ICCID", &R::ICCID)
            .Member("VIN", &R::VIN)
            .Member("StoragePeriod", &R::StoragePeriod).Default(10000)
            .Member("UploadPeriod", &R::UploadPeriod).Default(10)
            .Member("AlarmPeriod", &R::AlarmPeriod).Default(1000)
            .Member("HeartPeriod", &R::HeartPeriod).Default(120)
            .Member("ReLoginInterval", &R::ReLoginInterval).Default(10)
            .Member("ToDev", &R::ToDev).Only(fileForm)
            .Member("FromDev", &R::FromDev).Only(fileForm);
        return d;
    }();
    return d;
}

const RecordDesc<StateReportCfg>& StateReportDesc() {
    using R = StateReportCfg;
    // Factory sets no missing value: a new record starts with port 8000 and period 30, but a
    // section lacking these keys reads them as 0.
    static const auto d = RecordDesc<R>("STATE")
                              .Member("Enable", &R::Enable)
                              .Member("RAddr", &R::RAddr)
                              .Member("RPort", &R::RPort).Factory(8000)
                              .Member("Period", &R::Period).Factory(30)
                              .Member("Type", &R::Type);
    return d;
}
