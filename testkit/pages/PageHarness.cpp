#include "testkit/pages/PageHarness.h"

#include "testkit/pages/DialogInput.h"

#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "app/shell/navigation/PageManager.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IniDocument.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/PageGroups.h"
#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>

namespace testkit {

namespace {

// The first way in the rows that reaches a device of the model: the rows
// say it, so a new kind is one a harness can take.
int ConnKindOf(int model) {
    for (const ConnectionKindRow& row : ConnectionKinds())
        if (row.Reaches(model)) return row.Kind;
    return DevConnNone;
}

bool IsJsonModel(int model) {
    const int f = GetModelFamily(model);
    return f == FamilyFdNetJson || f == FamilyFdUsbJson;
}

void CopyTree(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void FlattenJson(const cJSON* item, const std::string& path, std::map<std::string, std::string>& out) {
    if (cJSON_IsObject(item)) {
        for (const cJSON* c = item->child; c; c = c->next)
            FlattenJson(c, path.empty() ? c->string : path + "/" + c->string, out);
    } else if (cJSON_IsArray(item)) {
        int i = 0;
        for (const cJSON* c = item->child; c; c = c->next, ++i) FlattenJson(c, path + "/" + std::to_string(i), out);
        if (i == 0) out[path] = "[]";
    } else {
        char* text = cJSON_PrintUnformatted(item);
        out[path] = text ? text : "";
        cJSON_free(text);
    }
}

// A language file parsed once per content: every harness reads the same
// shipped files, and parsing them took most of a harness's start. A test that
// writes its own file gets it read.
std::shared_ptr<const CLangResource> LanguageResource(const std::string& path) {
    static std::map<std::string, std::pair<std::string, std::shared_ptr<const CLangResource>>> parsed;
    const std::string bytes = ReadFile(path);
    auto& [known, resource] = parsed[std::filesystem::path(path).filename().string()];
    if (resource && known == bytes) return resource;
    auto fresh = std::make_shared<CLangResource>();
    const bool read = fresh->Load(path);
    EXPECT_TRUE(read) << path;
    if (!read) return fresh;
    known = bytes;
    resource = fresh;
    return resource;
}

// The one configuration the registry gets from a harness of its model only.
std::pair<int, std::unique_ptr<IDeviceCfg>>& HandedOver() {
    static std::pair<int, std::unique_ptr<IDeviceCfg>> handed;
    return handed;
}

std::unique_ptr<IDeviceCfg> HandOver(int index) {
    return index == HandedOver().first ? std::move(HandedOver().second) : nullptr;
}

}  // namespace

PageHarness::PageHarness(int model, Registry registry) : m_folder(MemoryTempBase()), m_model(model) {
    EnsureQtApp();
    CopyTree(testkit::SourceDir() + "/app/files/language", m_folder.file("language"));
    CopyTree(testkit::SourceDir() + "/app/files/config", m_folder.file("config"));
    // The icons the build draws, so that a window shows the shipped ones.
    if (std::filesystem::is_directory(testkit::BinDir() + "/ico"))
        CopyTree(testkit::BinDir() + "/ico", m_folder.file("ico"));
    plat::SetProgramDirForTesting(m_folder.path());
    SetMissingCtrlHandler([](const QObject* root, int id, const char* type) {
        ADD_FAILURE() << "control " << id << " (" << type << ") is missing in "
                      << (root ? root->objectName().toStdString() : std::string("?"));
    });
    SetLanguage(UiLanguage::Chinese);

    RegisterDeviceCfgFamilies();
    // (The registry's first use builds it, before any configuration is handed over.)
    CDeviceCfgMgr* configs = CDeviceCfgMgr::GetInstance();
    if (registry == Registry::ItsModelOnly) {
        HandedOver() = {model, CreateDeviceCfg(model)};
        for (DeviceCfgClass cls : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet, DeviceCfgClass::FDJson})
            RegisterDeviceCfgFactory(cls, &HandOver);
    }
    configs->Init();
    // A configuration built later (a fresh one to compare with) may be of any class.
    RegisterDeviceCfgFamilies();
    configs->SetFamily(GetModelFamily(model));
    configs->SetCurrent(model);
    m_devices.device.Model = model;
    m_devices.device.ConnKind = ConnKindOf(model);
    const std::wstring file = GetDefaultConfigReadPath(model);
    EXPECT_TRUE(Cfg().LoadFromFile(file)) << "shipped configuration of model " << model;
    if (registry == Registry::ItsModelOnly) {
        // A fresh configuration writes the same after the same shipped file:
        // written once per model and file in a program.
        static std::map<std::pair<int, std::string>, std::string> written;
        auto [it, fresh] = written.try_emplace({model, ReadFile(PathToNative(file))});
        if (fresh) it->second = WrittenDocument();
        m_loaded = it->second;
    } else {
        m_loaded = WrittenDocument();
    }
    RegisterAllPages();
}

PageHarness::~PageHarness() {
    m_page.reset();
    SetMissingCtrlHandler({});
    CLangResource::SetCurrent(nullptr);
    plat::SetProgramDirForTesting("");
}

IDeviceCfg& PageHarness::Cfg() const { return *CDeviceCfgMgr::GetInstance()->GetCurCfg(); }

void PageHarness::SetLanguage(UiLanguage language) {
    const char* name = language == UiLanguage::English ? "en_us.xml" : "zh_cn.xml";
    CLangResource::SetCurrent(LanguageResource(m_folder.file(std::string("language/") + name)));
    if (m_page) m_page->UpdateLanguage();
    CBaseDlg::UpdateAllLanguages();
}

CFormPage& PageHarness::Open(int pageId) {
    m_page.reset();
    QWidget* widget = CreateRegisteredPage(pageId, nullptr);
    auto* page = dynamic_cast<CFormPage*>(widget);
    if (!page) {
        delete widget;
        ADD_FAILURE() << "page " << pageId << " has no registered factory, or is no CFormPage";
        // Go on with an empty page so that the caller's test fails cleanly.
        page = new CFormPage(pageId, 0);
    }
    m_page.reset(page);
    page->SetCfg(&Cfg());
    page->resize(page->sizeHint().expandedTo(QSize(800, 560)));
    page->show();
    Load();
    return *page;
}

void PageHarness::Load() { m_page->LoadConfig(); }
void PageHarness::Save() { m_page->SaveConfig(); }

void PageHarness::SaveThroughAllPages() {
    CPageManager& pages = CPageManager::GetInstance();
    pages.Clear();
    pages.RegisterAllPages(nullptr);
    pages.LoadPages(m_model);
    QApplication::processEvents();
    pages.SavePages(m_model);
    for (int id : pages.GetPageIds()) delete pages.GetPage(id);
    pages.Clear();
}

// The user's input goes through the same helpers as a test's input on a dialog.
void PageHarness::Type(int ctrlId, const QString& text) { TypeInto(m_page.get(), ctrlId, text); }
void PageHarness::Choose(int ctrlId, DWORD value) { ChooseIn(m_page.get(), ctrlId, value); }
void PageHarness::Tick(int ctrlId, bool on) { TickIn(m_page.get(), ctrlId, on); }
void PageHarness::Click(int ctrlId) { ClickIn(m_page.get(), ctrlId); }
QString PageHarness::Text(int ctrlId) const { return TextIn(m_page.get(), ctrlId); }

std::string PageHarness::WrittenDocument() {
    // One name for every write: a folder that fills with files slows each save's sweep for stale temporaries.
    const std::string path = m_folder.file(std::string("written") + (IsJsonModel(m_model) ? ".json" : ".dtu"));
    EXPECT_TRUE(Cfg().SaveToFile(QString::fromStdString(path).toStdWString()));
    return ReadFile(path);
}

bool PageHarness::IsJson() const { return IsJsonModel(m_model); }

std::string PageHarness::LoadDocument(const std::string& bytes) {
    const std::string path = m_folder.file(std::string("varied") + (IsJson() ? ".json" : ".dtu"));
    WriteFile(path, bytes);
    EXPECT_TRUE(Cfg().LoadFromFile(QString::fromStdString(path).toStdWString())) << "a varied document of model " << m_model;
    m_loaded = WrittenDocument();
    return m_loaded;
}

std::string PageHarness::SavedDocument() {
    Save();
    return WrittenDocument();
}

std::string PageHarness::SavedDocumentFile(const std::string& name) {
    const std::string path = m_folder.file(name);
    EXPECT_TRUE(WriteFile(path, SavedDocument())) << path;
    return path;
}

std::vector<int> ModelsOfPage(int pageId) {
    std::vector<int> models;
    for (int m = 0; m < kDeviceModelCount; ++m) {
        const DeviceModelInfo* info = FindDeviceModel(m);
        if (!info) continue;
        const auto& ids = info->PageIds();
        if (std::find(ids.begin(), ids.end(), pageId) != ids.end()) models.push_back(m);
    }
    return models;
}

std::vector<std::pair<int, int>> RegisteredPagesAndModels() {
    RegisterAllPages();
    std::vector<std::pair<int, int>> out;
    for (int id : RegisteredPageIds())
        for (int m : ModelsOfPage(id)) out.emplace_back(id, m);
    return out;
}

std::string GroupOfPage(int pageId) {
    // Each group alone in the registry tells its pages; then all again. Asked
    // for every page as each test program starts, so asked of the registry once.
    static const std::map<int, std::string> groups = [] {
        std::map<int, std::string> out;
        for (int id : RegisteredPageIds()) RegisterPageFactory(id, nullptr);
        for (const PageGroup& g : PageGroupTable()) {
            g.registerPages();
            const std::vector<int> ids = RegisteredPageIds();
            for (int id : ids) out[id] = g.name;
            for (int id : ids) RegisterPageFactory(id, nullptr);
        }
        RegisterAllPages();
        return out;
    }();
    const auto it = groups.find(pageId);
    return it == groups.end() ? std::string() : it->second;
}

namespace {

std::map<std::string, std::string> Flatten(const std::string& bytes) {
    std::map<std::string, std::string> out;
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && bytes[first] == '{') {
        cJSON* root = cJSON_Parse(bytes.c_str());
        if (root) FlattenJson(root, "", out);
        cJSON_Delete(root);
        return out;
    }
    // INI: the legacy code page is kept as bytes; only the structure matters here.
    std::wstring wide(bytes.begin(), bytes.end());
    IniDocument doc;
    doc.Parse(wide);
    for (const auto& [section, keys] : doc.Sections())
        for (const auto& [key, value] : keys)
            out[std::string(section.begin(), section.end()) + "/" + std::string(key.begin(), key.end())] =
                std::string(value.begin(), value.end());
    return out;
}

// The flattened form of the last few documents: the checks flatten the same
// documents again and again (the one before an edit, the one loaded, the
// defaults). The latest stays valid until the next few are asked for.
const std::map<std::string, std::string>& Flattened(const std::string& bytes) {
    struct Entry {
        std::string bytes;
        std::map<std::string, std::string> flat;
    };
    static std::list<Entry> recent;
    for (auto it = recent.begin(); it != recent.end(); ++it)
        if (it->bytes == bytes) {
            recent.splice(recent.begin(), recent, it);
            return it->flat;
        }
    if (recent.size() == 8) recent.pop_back();
    recent.push_front({bytes, Flatten(bytes)});
    return recent.front().flat;
}

}  // namespace

std::map<std::string, std::string> FlattenDocument(const std::string& bytes) { return Flattened(bytes); }
const std::map<std::string, std::string>& FlattenedDocument(const std::string& bytes) { return Flattened(bytes); }

std::vector<std::string> ChangedKeys(const std::string& before, const std::string& after) {
    if (before == after) return {};
    const auto& a = Flattened(before);
    const auto& b = Flattened(after);
    std::vector<std::string> changed;
    for (const auto& [k, v] : a) {
        auto it = b.find(k);
        if (it == b.end() || it->second != v) changed.push_back(k);
    }
    for (const auto& [k, v] : b)
        if (!a.count(k)) changed.push_back(k);
    return changed;
}

}  // namespace testkit
