#include "foundation/IniText.h"

#include "foundation/IniParse.h"
#include "platform/TextForm.h"

// A byte-order mark an editor put before the text is no text: it would hide the first head.
void CIniText::Parse(const std::string& text) {
    ini::ParseSections(std::string(plat::WithoutUtf8Mark(text)), sections_, ini::LineEnd::Cr);
}

bool CIniText::HasKey(const std::string& section, const std::string& key) const {
    auto s = sections_.find(section);
    return s != sections_.end() && s->second.count(key) != 0;
}

std::string CIniText::Get(const std::string& section, const std::string& key, const std::string& def) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return def;
    auto k = s->second.find(key);
    return k == s->second.end() ? def : k->second;
}
