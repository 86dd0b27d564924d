#include "app/shell/settings/GenGlobal.h"

#include "foundation/BuiltinStrings.h"
#include "foundation/LangResource.h"
#include "foundation/TrackViewerFiles.h"
#include "app/kit/MessageBoxHost.h"
#include "platform/secrets/SecretStore.h"
#include "app/shell/ids/ShellIds.h"
#include "foundation/Utility.h"
#include "app/config/ConfigText.h"
#include "app/config/IniDocument.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/IniLines.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"
#include "platform/TextForm.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

std::atomic<CGenGlobal*> g_instance{nullptr};

const std::wstring kMain = L"Main";
const std::wstring kNimbra = L"Nimbra";
const std::wstring kLanguages = L"LANGUAGES";
const std::wstring kLast = L"LAST";

// Secret-store key of the cloud password.
const std::wstring kPassSecretKey = L"Nimbra/Pass";

// Buffer sizes of the language list reads: longer values are cut to one less.
constexpr size_t kCountChars = 255;
constexpr size_t kEntryChars = 100;
// Entries beyond the language command range could never be chosen.
constexpr size_t kMaxLanguages = kLanguageCommandLast - kLanguageCommandFirst + 1;

const char kLanguageListFile[] = "language/config.ini";
const char kCalculatorLanguageFile[] = "bittimer/language/language.json";

// The settings keys this program reads and writes. Every other section and key
// of the file (the USB id lists under [Usb], a user's notes) belongs to someone
// else and is written back as it stood.
const std::set<std::pair<std::wstring, std::wstring>>& OwnedSettings() {
    static const std::set<std::pair<std::wstring, std::wstring>> owned = {
        {kMain, L"Server"},        {kMain, L"Port"},          {kMain, L"Firmware"},       {kMain, L"UsbDataFolder"},
        {kMain, L"UpdateAutoCheck"}, {kMain, L"UpdateServer"}, {kMain, L"SearchType"},  {kMain, L"BindAdapter"},    {kMain, L"BindAdapterDesc"},
        {kMain, L"Calculator"},    {kNimbra, L"HTTPServer"},  {kNimbra, L"HTTPPort"},     {kNimbra, L"AUTHServer"},
        {kNimbra, L"AUTHPort"},    {kNimbra, L"User"},        {kNimbra, L"Pass"},         {kNimbra, L"DstFolder"},
        {kMain, L"Firmware_bytes"}, {kMain, L"UsbDataFolder_bytes"}, {kNimbra, L"DstFolder_bytes"},
    };
    return owned;
}

// A path is held as its text, which the user can read and edit, and beside
// it, where a name is not UTF-8, its bytes (plat::PathBytesText).
std::wstring BytesKey(const std::wstring& key) { return key + L"_bytes"; }
std::wstring ReadPath(const IniDocument& doc, const std::wstring& section, const std::wstring& key) {
    return plat::PathFromSettings(doc.GetValue(section, key, L""), doc.GetValue(section, BytesKey(key), L""));
}
void WritePath(IniDocument& doc, const std::wstring& section, const std::wstring& key, const std::wstring& path) {
    doc.SetValue(section, key, plat::PathShown(path));
    if (const std::wstring bytes = plat::PathBytesText(path); !bytes.empty()) doc.SetValue(section, BytesKey(key), bytes);
}

bool IsOwnedSetting(const std::wstring& section, const std::wstring& key) {
    return OwnedSettings().count({section, key}) != 0;
}

// The program's own keys as a document holds them (a key it lacks is absent).
std::map<std::pair<std::wstring, std::wstring>, std::wstring> OwnedValues(const IniDocument& doc) {
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> values;
    for (const auto& [section, key] : OwnedSettings()) {
        const auto s = doc.Sections().find(section);
        if (s == doc.Sections().end()) continue;
        if (const auto k = s->second.find(key); k != s->second.end()) values[{section, key}] = k->second;
    }
    return values;
}

// False for a settings file whose text cannot be taken line by line: binary,
// or in a wide encoding.
bool IsSettingsText(const std::string& bytes) { return bytes.find('\0') == std::string::npos; }

// The settings text as the reader takes it: lines may end with LF alone (a
// file edited on this system) as well as CR LF.
// A text is its bytes, as in the configuration files: a byte-order mark before
// the text is the mark, the file reads as UTF-8 or in the legacy code page as a
// whole (plat::TextFormOf), and every other byte is written back as it came.
void ParseSettingsText(const std::string& bytes, IniDocument& doc) {
    const plat::TextReading reading = plat::TextFormOf(bytes).reading;
    std::wstring text;
    for (std::string_view line : ini::SplitLines(plat::WithoutUtf8Mark(bytes), ini::LineEnd::Any))
        text += plat::ReadText(line, reading) + L"\r\n";
    doc.Parse(text, ini::Dialect::Settings);
}

// The lines of one section of the settings file as they stand in it.
struct SettingsBlock {
    std::wstring name;
    std::vector<std::string> lines;  // the section line first
};

// The file's lines before its first section and its sections, split by the
// rules the settings reader follows. Lines stay as bytes: what this program
// does not own goes back unchanged, whatever its encoding.
void SplitSettingsFile(const std::string& bytes, std::vector<std::string>& preamble,
                       std::vector<SettingsBlock>& blocks) {
    for (std::string_view line : ini::SplitLines(plat::WithoutUtf8Mark(bytes), ini::LineEnd::Any)) {
        const std::wstring text = AnsiToWideText(line);
        const auto read = ini::ReadLine(std::wstring_view(text), ini::Dialect::Document, !blocks.empty());
        if (read.kind == ini::LineKind::Head) blocks.push_back({std::wstring(read.name), {}});
        if (blocks.empty()) preamble.emplace_back(line);
        else blocks.back().lines.emplace_back(line);
    }
}

// The settings file to write: the lines before the first section; then each
// section of the document with its keys, followed by the lines of that section
// in the old file that hold no key this program owns; then every other section
// of the old file as it stood. Lines end with CR LF; the file keeps its mark
// and its reading, unless a value needs UTF-8 to come back as written
// (plat::FormToWrite, or the file would not read back in its legacy page):
// then every line is written again in UTF-8 with a mark.
std::string MergeSettingsFile(const std::string& oldBytes, const IniDocument& doc) {
    std::vector<std::string> preamble;
    std::vector<SettingsBlock> blocks;
    SplitSettingsFile(oldBytes, preamble, blocks);
    const plat::TextForm held = plat::TextFormOf(oldBytes);
    auto merged = [&](const plat::TextForm& form) {
        std::string out = plat::WithMark(form, "");
        auto put = [&](const std::string& line) {
            out += (form.reading == held.reading ? line
                                                 : plat::WriteText(plat::ReadText(line, held.reading), form.reading)) +
                   "\r\n";
        };
        for (const std::string& line : preamble) put(line);
        auto written = [&doc](const std::wstring& name) {
            const auto it = doc.Sections().find(name);
            return it != doc.Sections().end() && !it->second.empty();
        };
        for (const auto& [name, keys] : doc.Sections()) {
            if (keys.empty()) continue;
            IniDocument one;
            for (const auto& [key, value] : keys) one.SetValue(name, key, value);
            out += plat::WriteText(one.Serialize(), form.reading);
            for (const SettingsBlock& block : blocks) {
                if (block.name != name) continue;
                for (size_t i = 1; i < block.lines.size(); ++i) {
                    const std::wstring text = AnsiToWide(block.lines[i]);
                    const auto read = ini::ReadLine(std::wstring_view(text), ini::Dialect::Document, true);
                    if (read.kind != ini::LineKind::Key || IsOwnedSetting(name, std::wstring(read.name))) continue;
                    put(block.lines[i]);
                }
            }
        }
        for (const SettingsBlock& block : blocks) {
            if (written(block.name)) continue;
            for (const std::string& line : block.lines) put(line);
        }
        return out;
    };
    const plat::TextForm form = plat::FormToWrite(held, doc.Serialize());
    std::string out = merged(form);
    // The file as written must read back in its form, the lines of others in it too: where its
    // legacy bytes would read as UTF-8, it is written in UTF-8 with a mark.
    if (!form.mark && plat::TextFormOf(out).reading != form.reading) out = merged(plat::TextForm{true, plat::TextReading::Utf8});
    return out;
}

}  // namespace

// LangEntry ------------------------------------------------------------------------

LANGID LangEntry::GetLangId() const {
    return static_cast<LANGID>(static_cast<unsigned>(primaryLangId) | (static_cast<unsigned>(subLangId) << 10));
}

// CControlIni ------------------------------------------------------------------------

CControlIni::CControlIni(std::string readPath, std::string writePath)
    : m_readPath(std::move(readPath)), m_writePath(std::move(writePath)) {}

CControlIni::~CControlIni() = default;

std::optional<std::wstring> CControlIni::ReadString(const std::wstring& section, const std::wstring& key,
                                                    size_t maxChars) const {
    return plat::ReadProfileString(m_readPath, section, key, maxChars);
}

bool CControlIni::WriteString(const std::wstring& section, const std::wstring& key,
                              const std::wstring& value) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(m_writePath).parent_path(), ec);
    if (m_writePath != m_readPath && !fs::exists(m_writePath, ec)) {
        std::string shipped;
        if (plat::ReadFileBytes(m_readPath, shipped) && !plat::WriteFileAtomic(m_writePath, shipped)) return false;
    }
    return plat::WriteProfileString(m_writePath, section, key, value);
}

// CGenGlobal -------------------------------------------------------------------------

CGenGlobal::CGenGlobal(ISecretStore* secrets) : m_secrets(secrets) {
    HTTPServer = kCloudHost;
    AUTHServer = kCloudHost;
    g_instance.store(this);
    InstallCloudSettings({this, [this] { return Server; }, [this] { return Port; }});
    LoadSettings();
    RecallPass();
}

CGenGlobal::~CGenGlobal() {
    // A save that failed at the window's close has been said there; it is not
    // tried again unseen unless something changed since.
    if (!m_lastSaveTried || *m_lastSaveTried != SavedForm()) SaveSettings();
    RemoveCloudSettings(this);
    CGenGlobal* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

CGenGlobal* CGenGlobal::Instance() { return g_instance.load(); }

CGenGlobal& GetGenGlobal() {
    CGenGlobal* g = CGenGlobal::Instance();
    if (!g) throw std::logic_error("CGenGlobal used before it was created");
    return *g;
}

std::string CGenGlobal::SettingsPath() { return PathToNative(GetExeDirectory() + L"logstudio.ini"); }

bool CGenGlobal::SecretsUsable() const { return m_secrets && m_secrets->Available(); }

void CGenGlobal::NoteSettingsAsRead(const IniDocument& file) {
    m_fileAtLoad = OwnedValues(file);
    IniDocument ours;
    WriteSettings(ours);
    m_oursAtLoad = OwnedValues(ours);
}

bool CGenGlobal::LoadSettings() {
    std::string bytes;
    const bool read = plat::ReadFileBytes(SettingsPath(), bytes);
    // A file that is there but cannot be read is kept aside before the next save.
    m_settingsUnread = read ? !IsSettingsText(bytes) : errno != ENOENT;
    if (!read || m_settingsUnread) {
        NoteSettingsAsRead(IniDocument());
        return false;
    }
    IniDocument doc;
    ParseSettingsText(bytes, doc);
    ReadSettings(doc);
    NoteSettingsAsRead(doc);
    // A password an older version left in the file moves to the secret store; the
    // next save writes the key empty. Without a store it is kept for this run only.
    if (!Pass.empty() && SecretsUsable()) m_secrets->Write(kPassSecretKey, Pass);
    return true;
}

void CGenGlobal::RecallPass() {
    if (!Pass.empty() || !SecretsUsable()) return;
    std::wstring stored;
    if (m_secrets->Read(kPassSecretKey, stored)) Pass = stored;
}

void CGenGlobal::ReadSettings(const IniDocument& doc) {
    Server = doc.GetValue(kMain, L"Server", kCloudHost);
    Port = doc.GetValue(kMain, L"Port", L"8143");
    Firmware = ReadPath(doc, kMain, L"Firmware");
    UsbDataFolder = ReadPath(doc, kMain, L"UsbDataFolder");
    UpdateAutoCheck = doc.GetDecimal(kMain, L"UpdateAutoCheck", 1);
    UpdateServer = doc.GetValue(kMain, L"UpdateServer", L"");
    HTTPServer = doc.GetValue(kNimbra, L"HTTPServer", kCloudHost);
    HTTPPort = doc.GetDecimal(kNimbra, L"HTTPPort", 443);
    AUTHServer = doc.GetValue(kNimbra, L"AUTHServer", kCloudHost);
    AUTHPort = doc.GetDecimal(kNimbra, L"AUTHPort", 8143);
    User = doc.GetValue(kNimbra, L"User", L"");
    Pass = doc.GetEncodedText(kNimbra, L"Pass", L"");
    DstFolder = ReadPath(doc, kNimbra, L"DstFolder");
    SearchType = doc.GetDecimal(kMain, L"SearchType", 3);
    BindAdapter = doc.GetDecimal(kMain, L"BindAdapter", 0) > 0 ? 1 : 0;
    BindAdapterDesc = doc.GetValue(kMain, L"BindAdapterDesc", L"");
    Calculator = doc.GetValue(kMain, L"Calculator", L"");
}

void CGenGlobal::WriteSettings(IniDocument& doc) const {
    doc.SetValue(kMain, L"Server", Server);
    doc.SetValue(kMain, L"Port", Port);
    WritePath(doc, kMain, L"Firmware", Firmware);
    WritePath(doc, kMain, L"UsbDataFolder", UsbDataFolder);
    doc.SetDecimal(kMain, L"UpdateAutoCheck", UpdateAutoCheck);
    // Written also when empty, as the cloud hosts are: the file shows the user
    // where the update server goes.
    doc.SetValue(kMain, L"UpdateServer", UpdateServer);
    doc.SetValue(kNimbra, L"HTTPServer", HTTPServer);
    doc.SetDecimal(kNimbra, L"HTTPPort", HTTPPort);
    doc.SetValue(kNimbra, L"AUTHServer", AUTHServer);
    doc.SetDecimal(kNimbra, L"AUTHPort", AUTHPort);
    doc.SetValue(kNimbra, L"User", User);
    // The password never goes into the file; the key stays so the file keeps its shape.
    doc.SetValue(kNimbra, L"Pass", L"");
    WritePath(doc, kNimbra, L"DstFolder", DstFolder);
    doc.SetDecimal(kMain, L"SearchType", SearchType);
    doc.SetDecimal(kMain, L"BindAdapter", BindAdapter);
    doc.SetValue(kMain, L"BindAdapterDesc", BindAdapterDesc);
    // Only a user's choice is written: files without it keep their shape.
    if (!Calculator.empty()) doc.SetValue(kMain, L"Calculator", Calculator);
}

std::map<std::pair<std::wstring, std::wstring>, std::wstring> CGenGlobal::SavedForm() const {
    IniDocument doc;
    WriteSettings(doc);
    auto values = OwnedValues(doc);
    values[{kNimbra, kPassSecretKey}] = Pass;
    return values;
}

bool CGenGlobal::SaveSettings() {
    m_lastSaveTried = SavedForm();
    m_saveProblem = {};
    IniDocument doc;
    WriteSettings(doc);
    const std::string path = SettingsPath();
    // The file as it is now: what other programs and the user keep in it survives.
    std::string old;
    const bool read = plat::ReadFileBytes(path, old);
    struct stat st {};
    const bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // A settings file the user made read-only stays as it is, also when it was
    // not read: the save fails and says why.
    const bool kept = plat::IsWriteProtected(path);
    bool ok = !kept;
    if (ok && regular && (m_settingsUnread || !read || !IsSettingsText(old))) {
        // Settings this run could not read are not written over: they stay as .bak.
        ok = std::rename(path.c_str(), (path + ".bak").c_str()) == 0;
        old.clear();
        if (ok) m_settingsUnread = false;
    }
    // A key of ours that the user changed in the file while the program ran
    // (UpdateServer=, as the update dialog tells them to) and that this run
    // left as it found it keeps the user's value: the program writes back
    // what it changed, not what it read at start. The password never stays in
    // the file.
    IniDocument now;
    ParseSettingsText(old, now);
    const auto fileNow = OwnedValues(now);
    const auto ours = OwnedValues(doc);
    for (const auto& [key, value] : fileNow) {
        const auto find = [&key = key](const auto& values) {
            const auto it = values.find(key);
            return it == values.end() ? std::optional<std::wstring>() : std::optional<std::wstring>(it->second);
        };
        const bool userChanged = find(m_fileAtLoad) != value;
        const bool weChanged = find(ours) != find(m_oursAtLoad);
        if (userChanged && !weChanged && key.second != L"Pass") doc.SetValue(key.first, key.second, value);
    }
    ok = ok && plat::WriteFileAtomic(path, MergeSettingsFile(old, doc));
    if (!ok) m_saveProblem = {true, kept ? EACCES : errno, false};
    if (ok) {
        // What this save wrote is what the next one compares with.
        m_fileAtLoad = OwnedValues(doc);
        m_oursAtLoad = ours;
    }
    if (SecretsUsable()) {
        const bool stored = Pass.empty() ? m_secrets->Remove(kPassSecretKey) : m_secrets->Write(kPassSecretKey, Pass);
        m_saveProblem.password = !stored;
        ok = ok && stored;
    }
    return ok;
}

// Language list ---------------------------------------------------------------------

void CGenGlobal::LoadLanguageList() {
    CControlIni ini(plat::LocateProgramFile(kLanguageListFile), plat::GetDataDir() + kLanguageListFile);
    int count = 0;
    if (auto text = ini.ReadString(kLanguages, L"Count", kCountChars)) count = plat::ParseIntPrefix(*text);
    for (int i = 0; i < count && m_languages.size() < kMaxLanguages; ++i) {
        const std::wstring entry = ini.ReadString(kLanguages, std::to_wstring(i), kEntryChars).value_or(L"");
        std::vector<std::wstring> fields = SplitWString(entry, L'|');
        fields.resize(std::max<size_t>(fields.size(), 5));
        LangEntry e;
        e.primaryLangId = plat::ParseIntPrefix(fields[0]);
        e.subLangId = plat::ParseIntPrefix(fields[1]);
        e.locale = fields[2];
        e.file = SafeBaseName(fields[3]);
        e.displayName = fields[4];
        m_languages.push_back(std::move(e));
    }
    int sel = 0;
    if (auto text = ini.ReadString(kLast, L"Sel", kCountChars)) sel = plat::ParseIntPrefix(*text);
    SetCurLangIndex(sel);
}

BOOL CGenGlobal::GetLanguageEntry(int index, LangEntry* out) const {
    if (!out || index < 0 || static_cast<size_t>(index) >= m_languages.size()) return FALSE;
    *out = m_languages[static_cast<size_t>(index)];
    return TRUE;
}

BOOL CGenGlobal::SetCurLangIndex(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_languages.size()) return FALSE;
    m_curLangIndex = index;
    return TRUE;
}

bool CGenGlobal::SaveLanguageChoice() {
    CControlIni ini(plat::LocateProgramFile(kLanguageListFile), plat::GetDataDir() + kLanguageListFile);
    const bool stored = ini.WriteString(kLast, L"Sel", std::to_wstring(m_curLangIndex));

    LangEntry entry;
    if (GetLanguageEntry(m_curLangIndex, &entry)) {
        // Locales are named "english" as often as "English"; either means the
        // calculator should follow in English.
        const std::string text = AsciiLower(entry.locale).find(L"english") != std::wstring::npos ? R"({"file":"en_US"})"
                                                                               : R"({"file":"zh_CN"})";
        // The calculator's file is only ever rewritten, never created: without it
        // the calculator is not installed. It is replaced whole, so no tail of a
        // longer old content survives.
        const std::string path = plat::LocateProgramFile(kCalculatorLanguageFile);
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) plat::WriteFileAtomic(path, text);
        // The track viewer, where it is installed, speaks the same language:
        // it takes logstudio's own resource file.
        if (std::filesystem::is_regular_file(plat::GetProgramDir() + kTrackViewerProgram, ec)) {
            QJsonObject viewer;
            viewer.insert(QStringLiteral("file"), QString::fromStdWString(entry.file));
            viewer.insert(QStringLiteral("langid"), static_cast<int>(entry.GetLangId()));
            const std::string file = plat::GetDataDir() + kTrackViewerLanguageFile;
            std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
            plat::WriteFileAtomic(file, QJsonDocument(viewer).toJson(QJsonDocument::Compact).toStdString());
        }
    }
    return stored;
}

QMenu* CGenGlobal::BuildLanguageMenu(QMenuBar* menuBar) {
    // One holder for the whole process; the menu it points to is rebuilt each time.
    static QPointer<QMenu> popup;
    delete popup.data();
    // The same English word in every language, reachable with Alt+L.
    auto* menu = new QMenu(QStringLiteral("&Language"), menuBar);
    for (size_t i = 0; i < m_languages.size(); ++i) {
        QAction* action = menu->addAction(QString::fromStdWString(m_languages[i].displayName));
        action->setData(static_cast<int>(kLanguageCommandFirst + i));
        action->setCheckable(true);
        action->setChecked(static_cast<int>(i) == m_curLangIndex);
    }
    if (menuBar) menuBar->addMenu(menu);
    popup = menu;
    return menu;
}

std::string UpdateServerSetting() {
    const CGenGlobal* g = CGenGlobal::Instance();
    return g ? plat::WideToUtf8(g->UpdateServer) : std::string();
}

// Texts and message boxes ---------------------------------------------------------------

LANGID GetCurLangId() {
    CGenGlobal* g = CGenGlobal::Instance();
    LangEntry entry;
    if (!g || !g->GetLanguageEntry(g->GetCurLangIndex(), &entry)) return 0;
    return entry.GetLangId();
}

std::wstring MessageBoxCaption(int kind) {
    // In the language of the screen, as every other text of the box.
    switch (kind) {
    case MSG_KIND_INFORMATION: return LoadLangString(IDS_BOX_INFORMATION);
    case MSG_KIND_WARNING: return LoadLangString(IDS_BOX_WARNING);
    case MSG_KIND_ERROR: return LoadLangString(IDS_BOX_ERROR);
    default: return {};
    }
}

int ShowMessageBox(QWidget* parent, const std::wstring& text, int kind, UINT style) {
    UINT defaultStyle = 0;
    switch (kind) {
    case MSG_KIND_INFORMATION: defaultStyle = MB_ICONINFORMATION; break;
    // A warning asks nothing: the question mark would say it does.
    case MSG_KIND_WARNING: defaultStyle = MB_ICONWARNING; break;
    case MSG_KIND_ERROR: defaultStyle = MB_ICONERROR; break;
    default: return 0;
    }
    return GetMessageBoxHost().Show(parent, MessageBoxCaption(kind), text, style != 0 ? style : defaultStyle);
}

int ShowErrorMessageById(QWidget* parent, UINT id) {
    return ShowMessageBox(parent, LoadLangString(id), MSG_KIND_ERROR, 0);
}
