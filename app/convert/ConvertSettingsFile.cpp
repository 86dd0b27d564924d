/*
 * Carries the conversion choices between the two panel models and two files, an INI file with one
 * value per key and a text file of signal records. LoadConvertPanels reads both files into the
 * models and fills the page's codec from the stored DBC paths; SaveConvertPanels takes the values
 * out of the models and writes both files again. The pairs of load and save functions below them
 * work on plain structures and can be used without the panels. Nothing is remembered between
 * calls.
 */
#include "app/convert/ConvertSettingsFile.h"

#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "app/convert/ConvertText.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace {

// Loading and saving share these section and key names, so a changed name leaves the values
// already stored under the old one unread.
constexpr wchar_t kPath[] = L"PATH";
constexpr wchar_t kSel[] = L"SEL";
constexpr wchar_t kTrigger[] = L"TRIGGER";
// The keys of the paths, and beside each the key of its bytes where a name is not UTF-8.
constexpr std::pair<const wchar_t*, const wchar_t*> kSrcPath = {L"srcpath", L"srcpath_bytes"};
constexpr std::pair<const wchar_t*, const wchar_t*> kDstPath = {L"dstpath", L"dstpath_bytes"};
constexpr std::pair<const wchar_t*, const wchar_t*> kDbcPath = {L"dbcpath", L"dbcpath_bytes"};

}  // namespace

ConvertSettings LoadConvertSettings(const std::string& iniPath) {
    const plat::ProfileIniFile ini(iniPath);
    // The fallback stands in only when ReadString yields no value.
    const auto text = [&](const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
        return ini.ReadString(section, key).value_or(fallback);
    };
    // The fallback covers a missing key only: a value that is there goes through ParseIntPrefix,
    // whatever its text.
    const auto number = [&](const wchar_t* section, const wchar_t* key, int fallback) {
        const std::optional<std::wstring> value = ini.ReadString(section, key);
        return value ? plat::ParseIntPrefix(*value) : fallback;
    };
    ConvertSettings s;
    GeneralSettingInfo& g = s.general;
    // Text and bytes are read together because SaveConvertSettings stores a name that is not UTF-8
    // under both keys.
    const auto path = [&](const std::pair<const wchar_t*, const wchar_t*>& keys) {
        return plat::PathFromSettings(text(kPath, keys.first, L""), text(kPath, keys.second, L""));
    };
    g.srcDir = path(kSrcPath);
    g.dstDir = path(kDstPath);
    g.dbcPath = path(kDbcPath);
    // Set without reading "nfrom", so a load gives source kind 1 whatever the file holds.
    g.sourceKind = 1;
    g.type = number(kSel, L"nto", 0);
    g.formatIndex = g.type;
    g.dbcProtocol = number(kSel, L"dbctype", 0);

    AdvancedSettingInfo& a = s.advanced;
    a.splitMode = number(kSel, L"bfrmcount", 0);
    a.frameCount = number(kSel, L"nfrmcoutperfile", 2000000);
    a.sizeKB = number(kSel, L"nmaxsizeperfile", 100000);
    // Any number but 0 counts as on, so a stored 5 becomes 1.
    a.relativeTime = number(kSel, L"bRelativeTime", 1) != 0 ? 1 : 0;
    a.triggerMode = number(kTrigger, L"mode", 1);
    // The cast undoes the signed form SaveConvertSettings writes: a -1 read here becomes
    // 4294967295 again.
    a.triggerId = static_cast<std::uint32_t>(number(kTrigger, L"id", 256));
    a.triggerText = text(kTrigger, L"text", L"Trigger");
    a.failAbort = 1;
    // Derived from the split mode and not stored: mode 2 hides the naming controls, any other mode
    // shows them.
    g.showNaming = a.splitMode != 2 ? 1 : 0;
    return s;
}

bool SaveConvertSettings(const std::string& iniPath, const GeneralSettingInfo& general,
                         const AdvancedSettingInfo& advanced) {
    bool ok = true;
    // A folder the legacy code page cannot hold turns the file into UTF-8 with a mark
    // (plat::WriteProfileString), so that every value comes back as chosen: the file is the
    // program's own, and a legacy-page file lost such a folder (or kept an older one) before.
    const auto put = [&](const wchar_t* section, const wchar_t* key, const std::wstring& value) {
        // The write stands before "&& ok" so that it still happens after an earlier failure; the
        // other way round, one failed key would keep all later ones from being written.
        ok = plat::WriteProfileString(iniPath, section, key, value) && ok;
    };
    const auto putNumber = [&](const wchar_t* section, const wchar_t* key, long long value) {
        put(section, key, std::to_wstring(value));
    };
    // A name that is not UTF-8 is held by its bytes beside the text (the key
    // is written only where a path has such a name, or emptied where it had).
    const plat::ProfileIniFile before(iniPath);
    const auto putPath = [&](const std::pair<const wchar_t*, const wchar_t*>& keys, const std::wstring& value) {
        put(kPath, keys.first, plat::PathShown(value));
        const std::wstring bytes = plat::PathBytesText(value);
        // An existing bytes key is emptied when the new path needs none; otherwise the next load
        // would pair the new text with the bytes of the old path.
        if (!bytes.empty() || before.ReadString(kPath, keys.second)) put(kPath, keys.second, bytes);
    };
    putPath(kDbcPath, general.dbcPath);
    putPath(kSrcPath, general.srcDir);
    putPath(kDstPath, general.dstDir);
    putNumber(kSel, L"nfrom", general.sourceKind);
    putNumber(kSel, L"nto", general.type);
    putNumber(kSel, L"btimepart", general.timeFilter);
    putNumber(kSel, L"dbctype", general.dbcProtocol);
    putNumber(kSel, L"bfrmcount", advanced.splitMode);
    putNumber(kSel, L"nmaxsizeperfile", advanced.sizeKB);
    putNumber(kSel, L"nfrmcoutperfile", advanced.frameCount);
    putNumber(kSel, L"bRelativeTime", advanced.relativeTime);
    putNumber(kTrigger, L"mode", advanced.triggerMode);
    // Written as a signed number because the load parses into an int: 4294967295 is stored as -1.
    putNumber(kTrigger, L"id", static_cast<std::int32_t>(advanced.triggerId));
    put(kTrigger, L"text", advanced.triggerText);
    return ok;
}

// Nothing is escaped, so message and signal names must hold neither ':' nor ';' to come back
// unchanged.
std::string SignalsToText(const SelectedSignals& chosen) {
    std::string text;
    for (const auto& [message, names] : chosen) {
        if (names.empty()) continue;  // a message is only stored with a signal
        text += message;
        for (const std::string& name : names) text += ":" + name;
        text += ";";
    }
    return text;
}

// Splits at ';' first, then each record at ':'. From "A:x:y;B;C:z" only A with x and y is taken: B
// has no signal and "C:z" has no closing ';'. Records that repeat a message add to the same set,
// and a repeated signal is kept once.
void SignalsFromText(std::string_view text, SelectedSignals& chosen) {
    chosen.clear();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(';', start)) != std::string_view::npos; start = end + 1) {
        const std::string_view record = text.substr(start, end - start);
        const std::size_t colon = record.find(':');
        if (colon == std::string_view::npos) continue;  // a message without signal
        std::set<std::string>& names = chosen[std::string(record.substr(0, colon))];
        std::size_t from = colon + 1;
        for (std::size_t next; (next = record.find(':', from)) != std::string_view::npos; from = next + 1)
            names.emplace(record.substr(from, next - from));
        // The last name has no ':' after it, so the loop leaves it over; a record ending in ':'
        // leaves nothing to add.
        if (from < record.size()) names.emplace(record.substr(from));
    }
}

// A file that opens but is empty counts as read and clears the selection.
bool LoadSelectedSignals(const std::string& path, SelectedSignals& chosen) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SignalsFromText(text, chosen);
    return true;
}

bool SaveSelectedSignals(const std::string& path, const SelectedSignals& chosen) {
    return plat::WriteFileAtomic(path, SignalsToText(chosen));
}

// Empty parts are passed over without counting, so an empty path gives 0.
int LoadDbcPathList(ISigCodecApi& api, SIGCODEC_Handle handle, const std::wstring& dbcPath) {
    std::vector<std::wstring> paths;
    SplitByChar(dbcPath, '&', paths);
    int loaded = 0;
    for (const std::wstring& path : paths)
        if (!path.empty() && LoadDbcFile(api, handle, path, true)) ++loaded;
    return loaded;
}

// The order matters. The codec must be in the info before general.ApplySettingInfo copies it into
// the MAT selection, and the type limits come last because they need the stored type in general
// and the stored options in advanced.
std::optional<CAdvancedSettingModel::TypeControls> LoadConvertPanels(const std::string& iniPath,
                                                                     const std::string& signalsPath,
                                                                     const CDbcHandle& pageCodec,
                                                                     CGeneralSettingModel& general,
                                                                     CAdvancedSettingModel& advanced) {
    ConvertSettings s = LoadConvertSettings(iniPath);
    // The result is not needed: without the file the selection stays as it was. ApplySettingInfo
    // below leaves the chosen signals alone, so loading them first is fine.
    LoadSelectedSignals(signalsPath, general.mat.selectedSignals);
    advanced.ApplySettingInfo(s.advanced);
    s.general.matSetting.dbcHandle = pageCodec;
    // Without a codec no DBC file is loaded, but the stored path still reaches the panel.
    if (ISigCodecApi* api = pageCodec.Api()) LoadDbcPathList(*api, pageCodec.Get(), s.general.dbcPath);
    general.ApplySettingInfo(s.general);
    return advanced.ApplyTypeLimits(general.type);
}

// The general model is not const because GetSettingInfo fills an empty target folder with the
// default, which is then what gets stored.
bool SaveConvertPanels(const std::string& iniPath, const std::string& signalsPath, CGeneralSettingModel& general,
                       const CAdvancedSettingModel& advanced) {
    const bool ini = SaveConvertSettings(iniPath, general.GetSettingInfo(), advanced.GetSettingInfo());
    // Saved into its own variable before the results are joined, so that a failed INI file does
    // not keep the signals from being written.
    const bool signalsSaved = SaveSelectedSignals(signalsPath, general.mat.selectedSignals);
    return ini && signalsSaved;
}

// Joined without a separator: GetModuleFolder ends in '/'.
std::string ConvertSettingsPath() { return PathToNative(GetModuleFolder()) + "config.ini"; }

std::string SelectedSignalsPath() { return PathToNative(GetModuleFolder()) + "signals.txt"; }
