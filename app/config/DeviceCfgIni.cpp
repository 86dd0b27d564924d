#include "app/config/DeviceCfgIni.h"

#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/ConfigText.h"
#include "app/config/DeviceCfgMgr.h"
#include "platform/FileUtil.h"
#include "platform/TextForm.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// A configuration text is a few kilobytes; anything far larger is not one and
// is not taken into memory whole.
constexpr size_t kMaxIniConfigBytes = 16u * 1024 * 1024;

// A line ended by LF alone (its CR lost or changed on the way) runs into the
// next one, and a value holding the LF could never be written again: its key
// would go missing from the next save. The value ends where its line shows it
// ending.
void CutValuesAtLineFeed(IniDocument& doc) {
    std::vector<std::pair<std::wstring, std::wstring>> cut;  // section, key
    for (const auto& [section, keys] : doc.Sections())
        for (const auto& [key, value] : keys)
            if (value.find(L'\n') != std::wstring::npos) cut.emplace_back(section, key);
    for (const auto& [section, key] : cut) {
        const std::wstring value = doc.GetValue(section, key, L"");
        doc.SetValue(section, key, value.substr(0, value.find(L'\n')));
    }
}

}  // namespace

std::string IniToLegacyBytes(const IniDocument& doc) { return WideToAnsi(doc.Serialize()); }

bool IniFromLegacyBytes(const std::string& bytes, IniDocument& doc) {
    doc.Parse(ConfigTextToWide(bytes));
    CutValuesAtLineFeed(doc);
    return plat::TextFormOf(bytes).mark;
}

bool WriteIniFile(const std::wstring& path, const IniDocument& doc) {
    return plat::WriteFileAtomic(PathToNative(path), IniToLegacyBytes(doc));
}

bool ReadIniFile(const std::wstring& path, IniDocument& doc, bool* mark) {
    std::string bytes;
    if (!plat::ReadFileBytes(PathToNative(path), bytes) || bytes.size() > kMaxIniConfigBytes) return false;
    const bool marked = IniFromLegacyBytes(bytes, doc);
    if (mark) *mark = marked;
    return true;
}

int ApplyCanModeOp(std::uint8_t& mode, unsigned op) {
    switch (op) {
        case 0: mode |= 0x80; return 1;
        case 1: mode &= 0x7F; return 1;
        case 2: mode |= 0x40; return 1;
        case 3: mode &= 0xBF; return 1;
        default: return 0;
    }
}


int CDeviceCfgIni::SaveDefault() { return SaveDefaultConfigBytes(m_type, BuildFileImage(), m_unreadDefault) ? 1 : 0; }

int CDeviceCfgIni::LoadDefault() {
    const std::wstring path = GetDefaultConfigReadPath(m_type);
    const bool loaded = LoadFromFile(path);
    m_unreadDefault = UnreadDefaultToKeep(m_type, path, loaded, !m_unread.empty());
    return loaded ? 1 : 0;
}

std::string CDeviceCfgIni::FileText() {
    IniDocument doc;
    WriteFileIni(doc);
    return IniToLegacyBytes(doc);
}

std::string CDeviceCfgIni::BuildFileImage() {
    // The mark an editor gave the file stays before it.
    return plat::WithMark(DocumentForm(), FileText());
}

bool CDeviceCfgIni::SaveToFile(const std::wstring& path) {
    return plat::WriteFileAtomic(PathToNative(path), BuildFileImage());
}

bool CDeviceCfgIni::LoadFromFile(const std::wstring& path) {
    IniDocument doc;
    m_unread.clear();
    bool mark = false;
    if (!ReadIniFile(path, doc, &mark) || !HoldsOwnSection(doc)) return false;
    // A last line without its line end may have lost the end of its value
    // ("LPort=1080" cut to "LPort=10"): the value is not taken, its key reads
    // as missing, and the line is named.
    for (const IniUnreadLine& u : doc.UnreadLines())
        if (u.problem == ini::LineProblem::NoLineEnd) doc.RemoveValue(u.section, u.key);
    ReadFileIni(doc);
    // What a save writes of what was read, written once: the file's form and
    // every note below are told by it.
    IniDocument own;
    WriteFileIni(own);
    SetDocumentForm(mark, IniToLegacyBytes(own));
    m_unread = doc.UnreadLines();
    m_unread.insert(m_unread.end(), doc.ValueNotes().begin(), doc.ValueNotes().end());
    NoteKeysNotRead(doc, own);
    NoteValuesHeld(doc, own);
    for (IniUnreadLine& u : m_unread) u.secret = doc.IsSecret(u.section, u.key);
    return true;
}

namespace {

// The same value as the file writes it: compared as its bytes, by the rule
// both families share.
bool SameValue(const std::wstring& a, const std::wstring& b) {
    return a == b || SameWrittenValue(WideToAnsi(a), WideToAnsi(b));
}

}  // namespace

void CDeviceCfgIni::NoteValuesHeld(const IniDocument& doc, const IniDocument& own) {
    // Each key named with the value the configuration now holds, as a save
    // writes it (`own`); a whole section and a key this model does not write hold none.
    // A value read that its setting's rule takes as another (a flag of 5 as 1,
    // a port of 0 as its default, a count beyond the list) is named too.
    for (const auto& [section, keys] : doc.Sections()) {
        const auto written = own.Sections().find(section);
        if (written == own.Sections().end()) continue;
        for (const auto& [key, value] : keys) {
            const auto held = written->second.find(key);
            if (held == written->second.end() || !doc.WasAsked(section, key) || SameValue(value, held->second)) continue;
            const bool told = std::any_of(m_unread.begin(), m_unread.end(), [&](const IniUnreadLine& u) {
                return u.section == section && (u.key == key || u.key == section);
            });
            if (!told) m_unread.push_back({ini::LineProblem::ValueTakenOtherwise, 0, section, key, value});
        }
    }
    for (IniUnreadLine& u : m_unread) {
        if (u.problem == ini::LineProblem::MissingSection || u.problem == ini::LineProblem::RepeatedSection ||
            u.problem == ini::LineProblem::UnknownSection || u.problem == ini::LineProblem::BeforeFirstSection)
            continue;
        const auto section = own.Sections().find(u.section);
        if (section == own.Sections().end()) continue;
        if (const auto key = section->second.find(u.key); key != section->second.end()) u.held = key->second;
    }
}

void CDeviceCfgIni::NoteKeysNotRead(const IniDocument& doc, const IniDocument& fileForm) {
    // A key counts as read when the readers asked for it, or when this model
    // writes it (in either form, now that it holds the file's counts): the
    // keys it writes and never reads back (NChan, CfgType) lose nothing.
    IniDocument own = fileForm;
    WriteDeviceIni(own);
    const auto told = [this](const std::wstring& section, const std::wstring& key) {
        return std::any_of(m_unread.begin(), m_unread.end(),
                           [&](const IniUnreadLine& u) { return u.section == section && u.key == key; });
    };
    std::set<std::wstring> asked;  // sections a reader asked for a key of
    for (const auto& [section, key] : doc.MissingAsks()) asked.insert(section);
    for (const auto& [section, keys] : doc.Sections()) {
        const auto written = own.Sections().find(section);
        const auto taken = [&](const std::wstring& key) {
            return doc.WasAsked(section, key) || (written != own.Sections().end() && written->second.count(key));
        };
        // A section this model knows names the keys it does not read one by
        // one: a misspelt key is that key, not the whole section.
        const bool known = written != own.Sections().end() || asked.count(section) ||
                           std::any_of(keys.begin(), keys.end(), [&](const auto& kv) { return taken(kv.first); });
        if (!known) {
            if (!keys.empty() && !told(section, section))
                m_unread.push_back({ini::LineProblem::UnknownSection, 0, section, section});
            continue;
        }
        for (const auto& [key, value] : keys)
            if (!taken(key) && !told(section, key)) m_unread.push_back({ini::LineProblem::UnknownKey, 0, section, key});
    }
    // What the readers asked for and the file lacks took its default: a file
    // cut short, or one an older build wrote. Readers also ask for what a file
    // of this model need not hold (the section after a list's last, a key of
    // another kind of trigger): only what the model writes for the values it
    // now holds counts. A section without any key is named once, not key by key.
    std::wstring lastMissingSection;
    for (const auto& [section, key] : doc.MissingAsks()) {
        const auto written = own.Sections().find(section);
        if (written == own.Sections().end() || !written->second.count(key)) continue;
        const auto there = doc.Sections().find(section);
        if (there == doc.Sections().end() || there->second.empty()) {
            if (section != lastMissingSection)
                m_unread.push_back({ini::LineProblem::MissingSection, 0, section, section});
            lastMissingSection = section;
            continue;
        }
        if (!told(section, key)) m_unread.push_back({ini::LineProblem::MissingKey, 0, section, key});
    }
}

bool CDeviceCfgIni::HoldsOwnSection(const IniDocument& doc) {
    IniDocument own;
    const auto holds = [&doc, &own] {
        for (const auto& [name, keys] : doc.Sections())
            if (!keys.empty() && own.Sections().count(name) != 0) return true;
        return false;
    };
    // The file form's sections answer for nearly every document: the device
    // form is written only when none of them is there.
    WriteFileIni(own);
    if (holds()) return true;
    WriteDeviceIni(own);
    return holds();
}

std::string CDeviceCfgIni::BuildDeviceImage() {
    PrepareDeviceForm();
    IniDocument doc;
    WriteDeviceIni(doc);
    return IniToLegacyBytes(doc);
}

bool CDeviceCfgIni::ExportDeviceFile(const std::wstring& path) {
    return plat::WriteFileAtomic(PathToNative(path), BuildDeviceImage());
}

int CDeviceCfgIni::DownloadImage() {
    const std::string image = BuildDeviceImage();
    return GetDeviceMgr()->SetDeviceConfig(image.data(), static_cast<int>(image.size()));
}

int CDeviceCfgIni::UploadBySize() {
    std::string image;
    if (!CDeviceCfgIni::ReadHeldImage(image)) return 0;
    return ReadDeviceImage(image) ? 1 : 0;
}

bool CDeviceCfgIni::ReadHeldImage(std::string& out) {
    IDeviceMgr* mgr = GetDeviceMgr();
    const int size = mgr->GetDeviceConfigSize();
    if (size <= 0 || static_cast<size_t>(size) > kMaxIniConfigBytes) return false;
    std::vector<char> buffer(static_cast<size_t>(size));
    if (!mgr->GetDeviceConfig(buffer.data(), size)) return false;
    out.assign(buffer.begin(), buffer.end());
    return true;
}

ConfigHeld CDeviceCfgIni::CheckHeldByDevice() {
    std::string held;
    if (!ReadHeldImage(held)) return ConfigHeld::NotRead;
    return CompareHeldImage(held);
}

ConfigHeld CDeviceCfgIni::CompareHeldImage(const std::string& held) {
    // The held image is read into a copy of this configuration: what the
    // device form does not carry stays ours, what it carries is the device's.
    // Both device forms are then written by the same code, so only what the
    // program reads counts: key order, blanks and keys it ignores do not.
    std::unique_ptr<IDeviceCfg> made = CreateDeviceCfg(m_type);
    auto* copy = dynamic_cast<CDeviceCfgIni*>(made.get());
    if (!copy) return ConfigHeld::CannotRead;
    IniDocument own;
    WriteFileIni(own);
    copy->ReadFileIni(own);
    if (!copy->ReadDeviceImage(held)) return ConfigHeld::Differs;
    return copy->BuildDeviceImage() == BuildDeviceImage() ? ConfigHeld::Same : ConfigHeld::Differs;
}

bool CDeviceCfgIni::ReadDeviceImage(const std::string& bytes) {
    IniDocument doc;
    IniFromLegacyBytes(bytes, doc);
    if (!HoldsOwnSection(doc)) return false;
    ReadDeviceIni(doc);
    // The texts the device gave join those the file form kept: read as a whole.
    SetDocumentForm(DocumentForm().mark, FileText());
    return true;
}

bool CDeviceCfgIni::HoldsTextChar(wchar_t c, bool encoded) const {
    // A plain value ends at an '=' as the devices read it; an encoded one holds it.
    return (encoded || c != L'=') && IDeviceCfg::HoldsTextChar(c, encoded);
}
