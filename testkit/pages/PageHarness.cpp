#include "testkit/pages/PageHarness.h"

#include "app/LangResource.h"
#include "app/PageManager.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IniDocument.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/PageGroups.h"
#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace testkit {

namespace {

int ConnKindOf(int model) {
    switch (GetModelFamily(model)) {
    case FamilyNetIni: return DevConnTervixNet;
    case FamilyFdNetJson: return DevConnTervixFdNet;
    default: return DevConnUsb;
    }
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

}  // namespace

PageHarness::PageHarness(int model) : m_model(model) {
    EnsureQtApp();
    CopyTree(std::string(LS_SOURCE_DIR) + "/app/files/language", m_folder.file("language"));
    CopyTree(std::string(LS_SOURCE_DIR) + "/app/files/config", m_folder.file("config"));
    plat::SetProgramDirForTesting(m_folder.path());
    SetMissingCtrlHandler([](const QObject* root, int id, const char* type) {
        ADD_FAILURE() << "control " << id << " (" << type << ") is missing in "
                      << (root ? root->objectName().toStdString() : std::string("?"));
    });
    SetLanguage(UiLanguage::Chinese);

    RegisterDeviceCfgFamilies();
    CDeviceCfgMgr* registry = CDeviceCfgMgr::GetInstance();
    registry->Init();
    registry->SetFamily(GetModelFamily(model));
    registry->SetCurrent(model);
    m_devices.device.Model = model;
    m_devices.device.ConnKind = ConnKindOf(model);
    const std::wstring file = GetDefaultConfigReadPath(model);
    EXPECT_TRUE(Cfg().LoadFromFile(file)) << "shipped configuration of model " << model;
    m_loaded = WrittenDocument();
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
    auto resource = std::make_shared<CLangResource>();
    const char* name = language == UiLanguage::English ? "en_us.xml" : "zh_cn.xml";
    EXPECT_TRUE(resource->Load(m_folder.file(std::string("language/") + name)));
    CLangResource::SetCurrent(resource);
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
    page->resize(page->sizeHint().expandedTo(QSize(800, 560)));
    page->show();
    Load();
    return *page;
}

void PageHarness::Load() { m_page->LoadConfig(); }
void PageHarness::Save() { m_page->SaveConfig(); }

void PageHarness::Type(int ctrlId, const QString& text) {
    auto* edit = Ctrl<QLineEdit>(ctrlId);
    if (!edit) return;
    edit->setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &in);
    edit->selectAll();
    if (!edit->text().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(edit, c.toLatin1());
            continue;
        }
        // A character no key of the test keyboard has: a key event that carries it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

void PageHarness::Choose(int ctrlId, DWORD value) {
    auto* combo = Ctrl<QComboBox>(ctrlId);
    if (!combo) return;
    const int index = combo->findData(static_cast<uint>(value));
    if (index < 0) {
        ADD_FAILURE() << "combo " << ctrlId << " has no item of value " << value;
        return;
    }
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void PageHarness::Tick(int ctrlId, bool on) {
    auto* box = Ctrl<QAbstractButton>(ctrlId);
    if (box && box->isChecked() != on) Click(ctrlId);
}

void PageHarness::Click(int ctrlId) {
    auto* button = Ctrl<QAbstractButton>(ctrlId);
    if (!button) return;
    if (!button->isEnabled()) {
        ADD_FAILURE() << "button " << ctrlId << " is disabled";
        return;
    }
    button->click();
}

QString PageHarness::Text(int ctrlId) const {
    QWidget* w = m_page->GetDlgItem(ctrlId);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    ADD_FAILURE() << "control " << ctrlId << " has no text";
    return {};
}

std::string PageHarness::WrittenDocument() {
    const std::string path = m_folder.file("written" + std::to_string(++m_writes) + (IsJsonModel(m_model) ? ".json" : ".dtu"));
    EXPECT_TRUE(Cfg().SaveToFile(QString::fromStdString(path).toStdWString()));
    return ReadFile(path);
}

std::string PageHarness::SavedDocument() {
    Save();
    return WrittenDocument();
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

std::map<std::string, std::string> FlattenDocument(const std::string& bytes) {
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

std::vector<std::string> ChangedKeys(const std::string& before, const std::string& after) {
    const auto a = FlattenDocument(before);
    const auto b = FlattenDocument(after);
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
