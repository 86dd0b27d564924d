// The main of the test programs that hold the test files of a folder: gtest's own,
// plus --ls_file=<Name>Test.cpp, which runs only the tests defined in that file
// (gtest records each test's file), so that every file keeps a ctest entry and a
// process of its own. A gtest filter given with it (--gtest_filter, GTEST_FILTER)
// narrows the file's tests down: a file's entry split in parts (ls_split_entry).
#include <gtest/gtest.h>

#include <algorithm>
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

// A gtest filter pattern ('*' any text, '?' any character) against a name.
bool Matches(const char* pattern, const char* name) {
    if (*pattern == 0) return *name == 0;
    if (*pattern == '*') return Matches(pattern + 1, name) || (*name != 0 && Matches(pattern, name + 1));
    return *name != 0 && (*pattern == '?' || *pattern == *name) && Matches(pattern + 1, name + 1);
}

bool MatchesAny(const std::string& patterns, const std::string& name) {
    for (std::size_t at = 0; at <= patterns.size();) {
        const std::size_t end = std::min(patterns.find(':', at), patterns.size());
        if (Matches(patterns.substr(at, end - at).c_str(), name.c_str())) return true;
        at = end + 1;
    }
    return false;
}

// Whether a test passes a gtest filter: one of the patterns before '-' (all
// when there are none) and none of those after it.
bool PassesFilter(const std::string& filter, const std::string& name) {
    const std::size_t dash = filter.find('-');
    const std::string positive = filter.substr(0, dash);
    return (positive.empty() || MatchesAny(positive, name)) &&
           (dash == std::string::npos || !MatchesAny(filter.substr(dash + 1), name));
}

// The gtest filter that names every test of the file that passes `narrowed`;
// false, with the reason printed, when the file holds none (or none passes) or
// a test of the program lies outside every test file (in a header, say), where
// no entry would run it.
bool FilterOfFile(const std::string& file, const std::string& narrowed, std::string& filter) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    bool sound = true;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::string where = BaseName(test.file());
            const std::string name = std::string(suite.name()) + "." + test.name();
            if (where == file) {
                if (PassesFilter(narrowed, name)) filter += name + ":";
            } else if (!EndsWith(where, "Test.cpp")) {
                std::fprintf(stderr, "%s is defined in %s, outside a test file: no entry runs it\n", name.c_str(),
                             test.file());
                sound = false;
            }
        }
    }
    if (filter.empty()) {
        std::fprintf(stderr, "no test of this program defined in %s passes the filter %s\n", file.c_str(),
                     narrowed.c_str());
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
        if (!FilterOfFile(file, GTEST_FLAG_GET(filter), filter)) return 1;
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
