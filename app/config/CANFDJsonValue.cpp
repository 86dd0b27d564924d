#include "app/config/CANFDJsonValue.h"

#include "foundation/Utility.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <limits>

cJSON* JsonNewObject() { return cJSON_CreateObject(); }

const cJSON* JsonMember(const cJSON* obj, const char* name) {
    if (!obj || !name) return nullptr;
    return cJSON_GetObjectItemCaseSensitive(obj, name);
}

const cJSON* JsonSection(const cJSON* obj, const char* name) {
    const cJSON* item = JsonMember(obj, name);
    return cJSON_IsObject(item) ? item : nullptr;
}

const cJSON* JsonArrayMember(const cJSON* obj, const char* name) {
    const cJSON* item = JsonMember(obj, name);
    return cJSON_IsArray(item) ? item : nullptr;
}

std::int32_t JsonItemI32(const cJSON* item) {
    if (!cJSON_IsNumber(item)) return 0;
    const double v = std::trunc(item->valuedouble);
    if (!(v >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::uint32_t JsonItemU32(const cJSON* item) {
    if (!cJSON_IsNumber(item)) return 0;
    const double v = std::trunc(item->valuedouble);
    // Through a 64-bit integer so that negatives wrap instead of being undefined.
    constexpr double kLimit = 9.2e18;
    if (!(v > -kLimit && v < kLimit)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

double JsonItemDouble(const cJSON* item) { return JsonGetNumber(item); }

std::uint8_t JsonItemByte(const cJSON* item) { return static_cast<std::uint8_t>(JsonItemU32(item) & 0xFFu); }

std::int32_t JsonReadI32(const cJSON* obj, const char* name) { return JsonItemI32(JsonMember(obj, name)); }
std::uint32_t JsonReadU32(const cJSON* obj, const char* name) { return JsonItemU32(JsonMember(obj, name)); }
double JsonReadDouble(const cJSON* obj, const char* name) { return JsonItemDouble(JsonMember(obj, name)); }
std::string JsonReadText(const cJSON* obj, const char* name) { return JsonGetString(JsonMember(obj, name)); }

int JsonReadIntArray(const cJSON* array, std::uint8_t* bytes, int maxCount) {
    if (!cJSON_IsArray(array) || !bytes) return 0;
    int count = 0;
    for (const cJSON* el = array->child; el && count < maxCount; el = el->next) bytes[count++] = JsonItemByte(el);
    return count;
}

void JsonAddI32(cJSON* obj, const char* name, std::int32_t value) {
    if (obj) cJSON_AddNumberToObject(obj, name, static_cast<double>(value));
}

void JsonAddU32(cJSON* obj, const char* name, std::uint32_t value) {
    if (obj) cJSON_AddNumberToObject(obj, name, static_cast<double>(value));
}

void JsonAddDouble(cJSON* obj, const char* name, double value) {
    if (obj) cJSON_AddNumberToObject(obj, name, value);
}

void JsonAddText(cJSON* obj, const char* name, const std::string& text) {
    // Legacy code-page bytes go in as they are; the library escapes only
    // quotes, backslashes and control characters.
    if (obj) cJSON_AddStringToObject(obj, name, text.c_str());
}

void JsonAddChild(cJSON* obj, const char* name, cJSON* child) {
    if (!child) return;
    if (!obj || !cJSON_AddItemToObject(obj, name, child)) cJSON_Delete(child);
}

cJSON* JsonMakeByteArray(const std::uint8_t* bytes, int count, int maxCount) {
    cJSON* array = cJSON_CreateArray();
    if (!array) return nullptr;
    if (count > maxCount) count = maxCount;
    for (int i = 0; i < count; ++i) {
        cJSON* n = cJSON_CreateNumber(bytes[i]);
        if (!n || !cJSON_AddItemToArray(array, n)) cJSON_Delete(n);
    }
    return array;
}
