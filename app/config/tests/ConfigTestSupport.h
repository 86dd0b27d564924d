#pragma once
// Shared by the configuration tests: the folders of the shipped configurations
// and of the golden documents, and an INI document from its text.
#include "app/config/IniDocument.h"
#include "testkit/TestUtil.h"

#include <string>

inline const std::string kShippedDir = testkit::SourceDir() + "/app/files/config/";
inline const std::string kGoldenDir = testkit::SourceDir() + "/app/config/tests/golden/";

inline IniDocument Doc(const wchar_t* text) {
    IniDocument doc;
    doc.Parse(text);
    return doc;
}
