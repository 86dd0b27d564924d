// The card model's judgments as rows of one table (RuleSeam.h): the docs
// hold the same rows, each row names a test that is there, and the small
// byte images the rows whose other tests notice nothing need.
#include "recfiles/recstore/RuleSeam.h"
#include "recfiles/recstore/tests/CardTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace rectest {

TEST(CardRows, EachRowIsInTheDocsAndItsByteImageIsATest) {
    const std::string doc = testkit::ReadFile(testkit::SourceDir() + "/docs/ConversionRoad.md");
    std::string tests;
    for (const char* dir : {"/recfiles/recstore/tests", "/recfiles/framexport/tests"})
        for (const auto& file : std::filesystem::directory_iterator(testkit::SourceDir() + dir))
            if (file.path().extension() == ".cpp") tests += testkit::ReadFile(file.path().string());
    for (const recstore::RuleRow& row : recstore::kRules) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(doc.find(std::string("| ") + row.name + " | " + row.proves + " |"), std::string::npos);
        const std::string image = row.image;
        const std::size_t dot = image.find('.');
        ASSERT_NE(dot, std::string::npos);
        EXPECT_NE(tests.find(image.substr(0, dot) + ", " + image.substr(dot + 1) + ")"), std::string::npos);
    }
}

}  // namespace rectest
