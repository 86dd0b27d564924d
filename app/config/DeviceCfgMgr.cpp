#include "app/config/DeviceCfgMgr.h"

#include "foundation/Utility.h"
#include "app/config/ConfigText.h"
#include "app/config/DeviceCfgIni.h"
#include "app/config/DeviceCfgNull.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/JsonParseLock.h"
#include "platform/FileUtil.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <cwctype>
#include <mutex>
#include <new>

namespace {

constexpr int kClassKinds = 5;

struct FactoryTable {
    std::mutex lock;
    DeviceCfgFactory factories[kClassKinds] = {};
};

FactoryTable& Factories() {
    static FactoryTable table;
    return table;
}

// A larger file is no configuration; it is not read whole to find out.
constexpr size_t kMaxJsonConfigBytes = 64u * 1024 * 1024;

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The decimal-prefix rule needs a digit after blanks and an optional sign;
// without one the text is no number at all (not model 0).
bool StartsWithNumber(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    return i < text.size() && text[i] >= L'0' && text[i] <= L'9';
}

}  // namespace

DeviceCfgClass GetDeviceCfgClass(int index) {
    if (!IsDeviceModel(index)) return DeviceCfgClass::Null;
    switch (GetModelFamily(index)) {
        case FamilyUsbIni: return DeviceCfgClass::DTU;
        case FamilyMiniUsbIni: return DeviceCfgClass::DTUMini;
        case FamilyNetIni: return DeviceCfgClass::DTUNet;
        case FamilyFdNetJson:
        case FamilyFdUsbJson: return DeviceCfgClass::FDJson;
        default: return DeviceCfgClass::Null;
    }
}

bool RegisterDeviceCfgFactory(DeviceCfgClass cls, DeviceCfgFactory factory) {
    if (cls == DeviceCfgClass::Null) return false;
    FactoryTable& table = Factories();
    std::lock_guard guard(table.lock);
    table.factories[static_cast<int>(cls)] = factory;
    return true;
}

std::unique_ptr<IDeviceCfg> CreateDeviceCfg(int index) {
    DeviceCfgFactory factory = nullptr;
    {
        FactoryTable& table = Factories();
        std::lock_guard guard(table.lock);
        factory = table.factories[static_cast<int>(GetDeviceCfgClass(index))];
    }
    if (factory) return factory(index);
    return std::unique_ptr<IDeviceCfg>(new (std::nothrow) CDeviceCfgNull());
}

// Configuration folder and default files ---------------------------------------------

bool GetConfigDirectory(std::wstring& out) {
    std::wstring dir;
    if (!GetExeDirW(dir)) return false;
    out = dir + L"config/";
    return true;
}

void CreateConfigDirectory() {
    std::wstring dir;
    if (!GetConfigDirectory(dir)) return;
    if (!IsDirectory(PathToNative(dir))) CreateDirTree(dir);
}

std::wstring GetDefaultConfigPath(int index) {
    std::wstring dir;
    GetConfigDirectory(dir);  // stays empty when the program folder is unknown
    return dir + GetModelDefaultConfigFile(index);
}

std::wstring DefaultKeptAsidePath(int index) { return GetDefaultConfigPath(index) + L".unread"; }

std::wstring GetDefaultConfigReadPath(int index) {
    const std::wstring written = GetDefaultConfigPath(index);
    struct stat st {};
    if (::stat(PathToNative(written).c_str(), &st) == 0) return written;
    const std::string shipped = plat::LocateProgramFile("config/" + PathToNative(GetModelDefaultConfigFile(index)));
    return shipped.empty() ? written : PathFromNative(shipped);
}

bool SaveDefaultConfigBytes(int index, const std::string& bytes, std::wstring& unreadDefault) {
    if (!unreadDefault.empty()) {
        // What the load could not read is not lost to the save: the file as it
        // was stays beside the new one (the start said so).
        std::string old;
        if (plat::ReadFileBytes(PathToNative(unreadDefault), old) && old != bytes &&
            !plat::WriteFileAtomic(PathToNative(DefaultKeptAsidePath(index)), old))
            return false;
        unreadDefault.clear();
    }
    std::string current;
    if (plat::ReadFileBytes(PathToNative(GetDefaultConfigReadPath(index)), current) && current == bytes) return true;
    return plat::WriteFileAtomic(PathToNative(GetDefaultConfigPath(index)), bytes);
}

std::wstring UnreadDefaultToKeep(int index, const std::wstring& readPath, bool loaded, bool linesUnread) {
    // Only the written default file is replaced by a save; a shipped one stays.
    if (readPath != GetDefaultConfigPath(index) || (loaded && !linesUnread)) return {};
    struct stat st {};
    return ::stat(PathToNative(readPath).c_str(), &st) == 0 ? readPath : std::wstring();
}

// Model of a configuration file ----------------------------------------------------------

namespace {

// The text up to its last line end.
std::wstring WholeLines(std::wstring text) {
    const size_t end = text.find_last_of(L"\r\n");
    text.resize(end == std::wstring::npos ? 0 : end + 1);
    return text;
}

// A JSON object (from `from`, its '{') that the text ends inside.
bool ObjectLeftOpen(const std::string& text, size_t from) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return false;
        }
    }
    return true;
}

// Whether the text holds keys in a section that the configuration of some model writes.
bool HoldsConfigSection(const std::string& bytes) {
    IniDocument doc;
    IniFromLegacyBytes(bytes, doc);
    for (int i = 0; i < kDeviceModelCount; ++i) {
        const std::unique_ptr<IDeviceCfg> made = CreateDeviceCfg(i);
        auto* cfg = dynamic_cast<CDeviceCfgIni*>(made.get());
        if (!cfg) continue;
        IniDocument own;
        IniFromLegacyBytes(cfg->BuildFileImage(), own);
        for (const auto& [name, keys] : doc.Sections())
            if (!keys.empty() && own.Sections().count(name)) return true;
    }
    return false;
}

}  // namespace

int DetectConfigFileType(const std::wstring& path) {
    // Lines as the configuration reader takes them: a file it loads is known
    // here. Only whole ones: a model line that lost its line end may have lost
    // digits too ("DevType=10" cut to "DevType=1"), and would fill another
    // model's configuration.
    std::string bytes;
    if (!plat::ReadFileBytes(PathToNative(path), bytes)) return -1;
    const std::wstring text = ConfigTextToWide(bytes);
    const std::optional<std::wstring> value =
        plat::ProfileIniFile::FromText(WholeLines(text), ini::LineEnd::Any).ReadString(L"GEN", L"DevType", 260);
    if (!value || value->empty()) return DetectJsonConfigFileType(path);
    // A DevType that is no number names no model: read as 0 it would load any
    // such file into model 0's configuration, over what the user keeps there.
    if (!StartsWithNumber(*value)) return -1;
    const int index = CStrToInt(*value);
    return static_cast<unsigned>(index) < static_cast<unsigned>(kDeviceModelCount) ? index : -1;
}

int DetectJsonConfigFileType(const std::wstring& path) {
    std::string bytes;
    if (!plat::ReadFileBytes(PathToNative(path), bytes)) return -1;
    if (bytes.size() > kMaxJsonConfigBytes) return -1;
    const JsonDocPtr doc = ParseJsonLocked(WithoutByteOrderMark(bytes));
    if (!doc) return -1;
    if (const cJSON* type = cJSON_GetObjectItemCaseSensitive(doc.get(), "DevType")) {
        // A device-type code, not an index; a text is no code at all.
        const int code = cJSON_IsNumber(type) ? type->valueint : 0;
        int model = -1;
        return GetModelByCloudTypeCode(code, &model) ? model : -1;
    }
    if (cJSON_GetObjectItemCaseSensitive(doc.get(), "DevName")) return 15;
    return -1;
}

bool ConfigFileEndsEarly(const std::wstring& path) {
    if (DetectConfigFileType(path) >= 0) return false;
    std::string bytes;
    if (!plat::ReadFileBytes(PathToNative(path), bytes) || bytes.size() > kMaxJsonConfigBytes) return false;
    const std::string text(WithoutByteOrderMark(bytes));
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    if (text[first] == '{') return ObjectLeftOpen(text, first);
    return HoldsConfigSection(text);
}

// Registry ---------------------------------------------------------------------------------

CDeviceCfgMgr::CDeviceCfgMgr() { Init(); }

CDeviceCfgMgr::~CDeviceCfgMgr() = default;

CDeviceCfgMgr* CDeviceCfgMgr::GetInstance() {
    static CDeviceCfgMgr registry;
    return &registry;
}

void CDeviceCfgMgr::Init() {
    m_family = 0;
    m_current = 0;
    CreateConfigDirectory();
    for (int i = 0; i < kDeviceModelCount; ++i) m_cfgs[i] = CreateDeviceCfg(i);
}

IDeviceCfg* CDeviceCfgMgr::GetCfg(int index) const {
    if (index < 0 || index >= kDeviceModelCount) return nullptr;
    return m_cfgs[index].get();
}

IDeviceCfg* CDeviceCfgMgr::GetCurCfg() const {
    static CDeviceCfgNull none;
    IDeviceCfg* cfg = GetCfg(GetCurrent());
    return cfg ? cfg : &none;
}

std::wstring CDeviceCfgMgr::GetCurDevName() const { return GetCurCfg()->GetDevName(); }
std::wstring CDeviceCfgMgr::GetCurTmNDAUD() const { return GetCurCfg()->GetTmNDAUD(); }
std::wstring CDeviceCfgMgr::GetCurNetRAddr(unsigned n) const { return GetCurCfg()->GetNetRAddr(n); }
std::wstring CDeviceCfgMgr::GetCurSmsNum(unsigned n) const { return GetCurCfg()->GetSmsNum(n); }
std::vector<int> CDeviceCfgMgr::GetCurSmsFun(unsigned n) const { return GetCurCfg()->GetSmsFun(n); }
