#include "foundation/LangResource.h"

#include "foundation/BuiltinStrings.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"

#include <tinyxml.h>

#include <cstring>
#include <mutex>

namespace {

// A language file holds a few thousand short texts; anything far larger is not one.
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

std::mutex g_currentMutex;
std::shared_ptr<const CLangResource> g_current;

}  // namespace

bool CLangResource::Load(const std::string& path) {
    std::string bytes;
    if (!plat::ReadFileBytes(path, bytes) || bytes.size() > kMaxFileBytes) return false;
    if (bytes.find('\0') != std::string::npos) return false;
    TiXmlDocument doc;
    doc.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) return false;
    const TiXmlElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Value(), "resources") != 0) return false;
    std::map<UINT, std::wstring> texts;
    for (const TiXmlElement* e = root->FirstChildElement("string"); e; e = e->NextSiblingElement("string")) {
        const char* idText = e->Attribute("id");
        std::uint32_t id = 0;
        if (!idText || !plat::ScanUnsigned(plat::Utf8ToWide(idText), &id)) continue;
        const char* text = e->GetText();
        texts.emplace(id, text ? plat::Utf8ToWide(text) : std::wstring());
    }
    m_texts.swap(texts);
    return true;
}

bool CLangResource::LoadString(UINT id, std::wstring& out) const {
    auto it = m_texts.find(id);
    if (it == m_texts.end()) return false;
    out = it->second;
    return true;
}

std::shared_ptr<const CLangResource> CLangResource::Current() {
    std::lock_guard lock(g_currentMutex);
    return g_current;
}

void CLangResource::SetCurrent(std::shared_ptr<const CLangResource> resource) {
    std::shared_ptr<const CLangResource> old;
    std::lock_guard lock(g_currentMutex);
    old.swap(g_current);
    g_current = std::move(resource);
}

std::wstring LoadLangString(UINT id) {
    std::wstring text;
    if (auto res = CLangResource::Current(); res && res->LoadString(id, text)) return text;
    if (LoadBuiltinString(id, text)) return text;
    return std::wstring();
}
