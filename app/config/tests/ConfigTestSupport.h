#pragma once
// Shared by the configuration tests: the folders of the shipped configurations
// and of the golden documents, and an INI document from its text.
#include "app/config/IniDocument.h"
#include "testkit/ForeignTexts.h"
#include "testkit/TestUtil.h"

#include <string>

inline const std::string kShippedDir = testkit::SourceDir() + "/app/files/config/";
inline const std::string kGoldenDir = testkit::SourceDir() + "/app/config/tests/golden/";

// The first line where two texts differ, for short failure messages.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const size_t start = a.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return "at byte " + std::to_string(i) + ": '" + a.substr(from, a.find('\r', from) - from) + "' vs '" +
           b.substr(from, b.find('\r', from) - from) + "'";
}

inline IniDocument Doc(const wchar_t* text) {
    IniDocument doc;
    doc.Parse(text);
    return doc;
}

using testkit::EscapedBytes;
using testkit::ForeignText;
using testkit::ForeignTexts;
