#pragma once
// Shared by the page-logic tests: the shipped English resource installed for
// the scope of one object (without it the built-in Chinese table answers), and
// the values of an option list.
#include "foundation/ComboItem.h"
#include "foundation/LangResource.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class EnglishScope {
public:
    EnglishScope() {
        auto english = std::make_shared<CLangResource>();
        EXPECT_TRUE(english->Load(testkit::SourceDir() + "/app/files/language/en_us.xml"));
        CLangResource::SetCurrent(english);
    }
    ~EnglishScope() { CLangResource::SetCurrent(nullptr); }
    EnglishScope(const EnglishScope&) = delete;
    EnglishScope& operator=(const EnglishScope&) = delete;
};

inline std::vector<DWORD> ComboValues(const std::vector<ComboItem>& items) {
    std::vector<DWORD> values;
    for (const ComboItem& i : items) values.push_back(i.value);
    return values;
}
