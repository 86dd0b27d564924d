#include "foundation/LangResource.h"

#include "foundation/BuiltinStrings.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"

#include <tinyxml.h>

#include <cstring>
#include <mutex>
#include <string_view>

namespace {

// A language file holds a few thousand short texts; anything far larger is not one.
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

std::mutex g_currentMutex;
std::shared_ptr<const CLangResource> g_current;

// The blanks of the texts inside the root as character references: TinyXML
// condenses the blanks of every text it reads (a switch of the whole process,
// which its other readers keep) but keeps references, and a text is to show as
// its file holds it. Markup, comments and CDATA stay as they are; a line end
// becomes one line feed, as XML readers make it.
std::string KeepTextBlanks(const std::string& xml) {
    std::string out;
    out.reserve(xml.size() + xml.size() / 4);
    int depth = 0;
    size_t i = 0;
    const auto copyThrough = [&](const char* end) {
        const size_t stop = xml.find(end, i);
        const size_t next = stop == std::string::npos ? xml.size() : stop + std::strlen(end);
        out.append(xml, i, next - i);
        i = next;
    };
    while (i < xml.size()) {
        const char c = xml[i];
        if (c == '<') {
            if (xml.compare(i, 4, "<!--") == 0) copyThrough("-->");
            else if (xml.compare(i, 9, "<![CDATA[") == 0) copyThrough("]]>");
            else if (xml.compare(i, 2, "<?") == 0) copyThrough("?>");
            else {
                // A tag: to its '>', quoted attribute values may hold one.
                const size_t start = i;
                char quote = 0;
                for (++i; i < xml.size(); ++i) {
                    if (quote) {
                        if (xml[i] == quote) quote = 0;
                    } else if (xml[i] == '"' || xml[i] == '\'') {
                        quote = xml[i];
                    } else if (xml[i] == '>') {
                        ++i;
                        break;
                    }
                }
                const std::string_view tag(xml.data() + start, i - start);
                out += tag;
                if (tag.starts_with("</")) --depth;
                else if (!tag.starts_with("<!") && !tag.ends_with("/>")) ++depth;
            }
            continue;
        }
        if (depth > 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (c == '\r' && i + 1 < xml.size() && xml[i + 1] == '\n') ++i;
            out += c == ' ' ? "&#32;" : c == '\t' ? "&#9;" : "&#10;";
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

}  // namespace

bool CLangResource::Load(const std::string& path) {
    std::string bytes;
    if (!plat::ReadFileBytes(path, bytes) || bytes.size() > kMaxFileBytes) return false;
    if (bytes.find('\0') != std::string::npos) return false;
    TiXmlDocument doc;
    doc.Parse(KeepTextBlanks(bytes).c_str(), nullptr, TIXML_ENCODING_UTF8);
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

std::wstring FillPlaceholders(std::wstring text, std::initializer_list<std::wstring> values) {
    return FillPlaceholders(std::move(text), std::vector<std::wstring>(values));
}

std::wstring FillPlaceholders(std::wstring text, const std::vector<std::wstring>& values) {
    size_t from = 0;
    for (const std::wstring& value : values) {
        const size_t at = text.find(L"%s", from);
        if (at == std::wstring::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}
