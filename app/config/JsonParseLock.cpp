#include "app/config/JsonParseLock.h"

#include "platform/TextForm.h"
#include "platform/TextPages.h"

#include <cjson/cJSON.h>

#include <mutex>

namespace {

// A document in the legacy page as another tool or an editor writes it holds a character whose
// second byte is a backslash (誠 is D5 5C) unescaped in a string: that byte is the character's,
// no escape. The JSON writer escapes it (D5 5C 5C), as this program's and the devices' do. The text
// with every such byte that is not escaped escaped, walked by characters of the legacy page; a
// document in UTF-8, whose characters hold no ASCII byte, as it is.
std::string EscapeSecondByteBackslashes(std::string_view text) {
    if (!plat::HoldsHighByte(text) || plat::TextFormOf(text).reading != plat::TextReading::Legacy) return std::string(text);
    plat::PageChoice legacy;
    legacy.taken = plat::TextPage::Legacy;
    plat::CharacterSteps steps(legacy);
    std::string out;
    out.reserve(text.size() + 16);
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!inString || static_cast<unsigned char>(c) < 0x80) {
            if (c == '"') inString = !inString;
            const std::size_t n = inString && c == '\\' && i + 1 < text.size() ? 2 : 1;  // an escape pair
            out.append(text, i, n);
            i += n;
            continue;
        }
        const std::size_t n = steps(text, i);
        out.append(text, i, n);
        i += n;
        if (n == 2 && text[i - 1] == '\\') {
            if (i < text.size() && text[i] == '\\') out.push_back(text[i++]);  // escaped by its writer
            else out.push_back('\\');
        }
    }
    return out;
}

}  // namespace

plat::CriticalSection& GetJsonParseLock() {
    static plat::CriticalSection lock;
    return lock;
}

void JsonDocDeleter::operator()(cJSON* item) const { cJSON_Delete(item); }

JsonDocPtr ParseJsonLocked(std::string_view text) {
    const std::string escaped = EscapeSecondByteBackslashes(text);
    std::lock_guard guard(GetJsonParseLock());
    return JsonDocPtr(cJSON_ParseWithLength(escaped.data(), escaped.size()));
}

std::string PrintJson(const cJSON* item) {
    std::unique_ptr<char, void (*)(void*)> text(item ? cJSON_Print(item) : nullptr, cJSON_free);
    return text ? std::string(text.get()) : std::string();
}
