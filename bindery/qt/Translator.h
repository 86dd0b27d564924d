#pragma once
// The process-wide user-interface language: one Qt translator, loaded with the
// chosen language's file and installed in the application.
#include <string>

#include "bindery/base/Export.h"

namespace vm {

class BINDERY_API Translator {
public:
    // path ends with its separator (":/translations/"); name is the files' base name.
    static void Init(const std::string& path, const std::string& name, const std::string& language);
    // Loads path + name + "_" + language and installs it; a missing file leaves
    // the source texts and still records the language.
    static void SetLanguage(const std::string& language);
    static std::string Tr(const std::string& text, const std::string& context);

    static std::string path;
    static std::string name;
    static std::string language;
};

}  // namespace vm
