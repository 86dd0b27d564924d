#pragma once
// The texts of one user-interface language, read from its resource file in the
// language/ folder, and the process-wide current one that text lookups ask
// first. The file is UTF-8 XML:
//   <resources><string id="301">text</string>...</resources>
// A text is taken as the file holds it, blanks included; a line break may
// also be written as &#10;.
#include "platform/WinTypes.h"

#include <map>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

class CLangResource {
public:
    // Reads the file; false (content unchanged) when it cannot be read, is not
    // well-formed, is too large or has no <resources> root.
    bool Load(const std::string& path);
    // False when the resource has no text under id.
    bool LoadString(UINT id, std::wstring& out) const;
    size_t Count() const { return m_texts.size(); }

    // The language resource in use; null when none is (texts then come from the
    // built-in table).
    static std::shared_ptr<const CLangResource> Current();
    // Installs a resource as the current one; null clears it.
    static void SetCurrent(std::shared_ptr<const CLangResource> resource);

private:
    std::map<UINT, std::wstring> m_texts;
};

// The text of string id in the current language: the current resource, else
// the built-in table, else the empty text. Asked afresh on every call.
std::wstring LoadLangString(UINT id);
// The text with each "%s" in turn replaced by the next value (values that run
// out leave the rest; surplus values are dropped).
std::wstring FillPlaceholders(std::wstring text, std::initializer_list<std::wstring> values);
std::wstring FillPlaceholders(std::wstring text, const std::vector<std::wstring>& values);
