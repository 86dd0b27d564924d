// The main of the test programs that hold the test files of a folder: gtest's own,
// plus --ls_file=<Name>Test.cpp, which runs only the tests defined in that file
// (gtest records each test's file), so that every file keeps a ctest entry and a
// process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The gtest filter that names every test of the file; false, with the reason
// printed, when the file holds none or a test of the program lies outside every
// test file (in a header, say), where no entry would run it.
bool FilterOfFile(const std::string& file, std::string& filter) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    bool sound = true;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::string where = BaseName(test.file());
            if (where == file) {
                filter += std::string(suite.name()) + "." + test.name() + ":";
            } else if (!EndsWith(where, "Test.cpp")) {
                std::fprintf(stderr, "%s.%s is defined in %s, outside a test file: no entry runs it\n", suite.name(),
                             test.name(), test.file());
                sound = false;
            }
        }
    }
    if (filter.empty()) {
        std::fprintf(stderr, "no test of this program is defined in %s\n", file.c_str());
        sound = false;
    }
    return sound;
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--ls_file=", 10) == 0)
            file = argv[i] + 10;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    testing::InitGoogleTest(&argc, argv);
    if (!file.empty()) {
        std::string filter;
        if (!FilterOfFile(file, filter)) return 1;
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
