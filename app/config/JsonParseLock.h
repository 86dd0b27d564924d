#pragma once
// One lock held around every JSON parse of the program, so that no two parses
// run at the same time (the JSON library keeps its error position in process-
// wide state). Building and printing documents take no lock.
#include "platform/Sync.h"

#include <memory>
#include <string>
#include <string_view>

struct cJSON;

plat::CriticalSection& GetJsonParseLock();

struct JsonDocDeleter {
    void operator()(cJSON* item) const;
};
using JsonDocPtr = std::unique_ptr<cJSON, JsonDocDeleter>;

// Parses the text (no terminating zero needed) under the lock; null when the
// text is not JSON. In a text of the legacy page a character whose second byte
// is a backslash is that character where it stands unescaped, no escape.
JsonDocPtr ParseJsonLocked(std::string_view text);

// The formatted text of a document (tabs and line ends, as the devices and the
// configuration files carry it); empty when it cannot be printed.
std::string PrintJson(const cJSON* item);
