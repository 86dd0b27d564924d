#pragma once
// Value rules of the CAN FD configuration document, shared by every section
// reader and writer: every flag, integer and code is a JSON number, texts are
// strings of legacy code-page bytes, and a member that is missing or of another
// type reads as 0 or the empty text.
#include "foundation/Utility.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct cJSON;

// Member lookup (case-sensitive; the first of equal names counts). Null when
// obj is null or has no such member.
const cJSON* JsonMember(const cJSON* obj, const char* name);
// A section: the member only when it is a JSON object, so that a section of
// the wrong type counts as missing.
const cJSON* JsonSection(const cJSON* obj, const char* name);
// The member only when it is a JSON array.
const cJSON* JsonArrayMember(const cJSON* obj, const char* name);

// Item values. Numbers are read from the double, never from the saturated
// integer copy: integers are truncated toward zero (saturating at the int32
// range), unsigned fields are taken modulo 2^32 so that -1 and 4294967295 both
// give the all-ones mask.
std::int32_t JsonItemI32(const cJSON* item);
std::uint32_t JsonItemU32(const cJSON* item);
double JsonItemDouble(const cJSON* item);
std::uint8_t JsonItemByte(const cJSON* item);  // integer cut to its low 8 bits

// Member values (0 or empty when missing or of another type).
std::int32_t JsonReadI32(const cJSON* obj, const char* name);
std::uint32_t JsonReadU32(const cJSON* obj, const char* name);
double JsonReadDouble(const cJSON* obj, const char* name);
std::string JsonReadText(const cJSON* obj, const char* name);

// Elements of a JSON array as bytes (numbers cut to 8 bits, other elements 0),
// at most maxCount; the number stored. 0 when array is not an array.
int JsonReadIntArray(const cJSON* array, std::uint8_t* bytes, int maxCount);

// Writers: each adds one member; allocation failures drop the member.
void JsonAddI32(cJSON* obj, const char* name, std::int32_t value);
void JsonAddU32(cJSON* obj, const char* name, std::uint32_t value);
void JsonAddDouble(cJSON* obj, const char* name, double value);
void JsonAddText(cJSON* obj, const char* name, const std::string& text);
// Attaches child under name; deletes it when obj is null.
void JsonAddChild(cJSON* obj, const char* name, cJSON* child);
// An array of the first count bytes (count clamped to 0..maxCount).
cJSON* JsonMakeByteArray(const std::uint8_t* bytes, int count, int maxCount);

// Collections are objects of numbered members ("Rule0", "Rule1", ...).
// Writes the first cap entries of the list; null when the object cannot be built.
template <class T, class Writer>
cJSON* JsonWriteNumbered(const std::vector<T>& list, const char* prefix, size_t cap, Writer write);
// Empties the list and reads prefix0, prefix1, ... in order until the first
// number that is missing, at most cap; read(member) returns the entry.
template <class T, class Reader>
void JsonReadNumberedUntilGap(const cJSON* obj, const char* prefix, int cap, std::vector<T>& list, Reader read);

cJSON* JsonNewObject();  // null when memory runs out

template <class T, class Writer>
cJSON* JsonWriteNumbered(const std::vector<T>& list, const char* prefix, size_t cap, Writer write) {
    cJSON* obj = JsonNewObject();
    if (!obj) return nullptr;
    const size_t n = std::min(list.size(), cap);
    for (size_t i = 0; i < n; ++i) JsonAddChild(obj, StrAppendInt(prefix, static_cast<int>(i)).c_str(), write(list[i]));
    return obj;
}

template <class T, class Reader>
void JsonReadNumberedUntilGap(const cJSON* obj, const char* prefix, int cap, std::vector<T>& list, Reader read) {
    list.clear();
    for (int i = 0; i < cap; ++i) {
        const cJSON* member = JsonSection(obj, StrAppendInt(prefix, i).c_str());
        if (!member) break;
        list.push_back(read(member));
    }
}
