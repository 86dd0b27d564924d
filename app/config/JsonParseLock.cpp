#include "app/config/JsonParseLock.h"

#include <cjson/cJSON.h>

#include <mutex>

plat::CriticalSection& GetJsonParseLock() {
    static plat::CriticalSection lock;
    return lock;
}

void JsonDocDeleter::operator()(cJSON* item) const { cJSON_Delete(item); }

JsonDocPtr ParseJsonLocked(std::string_view text) {
    std::lock_guard guard(GetJsonParseLock());
    return JsonDocPtr(cJSON_ParseWithLength(text.data(), text.size()));
}

std::string PrintJson(const cJSON* item) {
    std::unique_ptr<char, void (*)(void*)> text(item ? cJSON_Print(item) : nullptr, cJSON_free);
    return text ? std::string(text.get()) : std::string();
}
