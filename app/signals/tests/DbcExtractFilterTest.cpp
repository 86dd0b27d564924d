// The DBC extract sent with the recording document: which sections and lines survive.
#include "app/signals/DbcExtractFilter.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

const std::string kHeader = "VERSION \"1\"\n\nNS_ :\n\tCM_\n\tBA_\n\nBS_:\n\nBU_: ECU GW\n\n";

struct Case {
    const char* what;
    std::vector<std::string> selected;
    std::string input;
    std::string expected;
};

TEST(DbcExtractFilter, Snippets) {
    const Case cases[] = {
        {"one of three signals keeps its message",
         {"b"},
         "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n SG_ B : 8|8@1+ (1,0) [0|1] \"\" GW\n"
         " SG_ C : 16|8@1+ (1,0) [0|1] \"\" GW\n\n",
         "BO_ 1 M: 8 ECU\n SG_ B : 8|8@1+ (1,0) [0|1] \"\" GW\n\n"},
        {"a message without selected signals goes",
         {"A"},
         "BO_ 1 M: 8 ECU\n SG_ X : 0|8@1+ (1,0) [0|1] \"\" A\n\nBO_ 2 N: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n",
         "BO_ 2 N: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n"},
        {"the same name in two messages keeps both",
         {"A"},
         "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n\nBO_ 2 N: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n",
         "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n\nBO_ 2 N: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n"},
        {"comments over several lines, attributes and value descriptions go whole",
         {"A"},
         "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n\n"
         "CM_ SG_ 1 A \"first line\n SG_ A : 0|8@1+ looks like a signal\nBO_ 9 X: 8 ECU\";\n"
         "BA_DEF_ SG_ \"GenSigStartValue\" INT 0 100;\nBA_ \"GenSigStartValue\" SG_ 1 A 3;\n"
         "VAL_ 1 A 0 \"off\" 1 \"on\" ;\n",
         "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n\n"},
        {"SIG_VALTYPE_ only for the signals kept",
         {"A"},
         "BO_ 1 M: 8 ECU\n SG_ A : 0|32@1+ (1,0) [0|1] \"\" GW\n SG_ B : 32|32@1+ (1,0) [0|1] \"\" GW\n\n"
         "BO_ 2 N: 8 ECU\n SG_ C : 0|32@1+ (1,0) [0|1] \"\" GW\n\n"
         "SIG_VALTYPE_ 1 A : 1;\nSIG_VALTYPE_ 1 B : 1;\nSIG_VALTYPE_ 2 C : 2;\n",
         "BO_ 1 M: 8 ECU\n SG_ A : 0|32@1+ (1,0) [0|1] \"\" GW\n\nSIG_VALTYPE_ 1 A : 1;\n"},
        {"value tables named by a selected signal",
         {"Mode"},
         "VAL_TABLE_ Mode 1 \"on\" 0 \"off\" ;\nVAL_TABLE_ Other 1 \"x\" ;\n", "VAL_TABLE_ Mode 1 \"on\" 0 \"off\" ;\n"},
        {"CR LF line ends come out as LF",
         {"A"},
         "BO_ 1 M: 8 ECU\r\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\r\n",
         "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The header sections stay as they are, in front of whatever the case keeps.
        EXPECT_EQ(DbcExtractFilter(c.selected).Filter(kHeader + c.input), kHeader + c.expected);
    }
}

// A GBK character whose second byte is a backslash (誠 is D5 5C) ends no quote's escape: after a
// comment ending in it, a unit of it or a value text of it, the messages and every SIG_VALTYPE_
// line are read as written, so float and double signals reach the device as such.
TEST(DbcExtractFilter, AGbkCharacterWhoseSecondByteIsABackslashEscapesNothing) {
    const std::string cheng = plat::WideToLegacy(L"誠");
    ASSERT_EQ(cheng, "\xD5\x5C");
    // A GBK file: its other texts are Chinese too.
    const auto file = [](const std::string& unit, const std::string& tail) {
        return "BO_ 1 M: 8 ECU\n SG_ F : 0|32@1+ (1,0) [0|1] \"" + unit + "\" GW\n SG_ X : 32|8@1+ (1,0) [0|1] \"\" GW\n\n" +
               "CM_ BO_ 1 \"" + plat::WideToLegacy(L"发动机数据") + "\";\n" + tail + "BO_ 2 N: 8 ECU\n SG_ D : 0|64@1+ (1,0) [0|1] \"\" GW\n\n"
               "BO_ 3 O: 8 ECU\n SG_ Y : 0|8@1+ (1,0) [0|1] \"\" GW\n\nCM_ BO_ 3 \"none of it is kept\";\n"
               "SIG_VALTYPE_ 1 F : 1;\nSIG_VALTYPE_ 2 D : 2;\n";
    };
    const std::string kept = "SIG_VALTYPE_ 1 F : 1;\nSIG_VALTYPE_ 2 D : 2;\n";
    const Case cases[] = {
        {"a comment ending in it", {"F", "D"}, file("", "CM_ SG_ 1 X \"" + plat::WideToLegacy(L"诚信") + cheng + "\";\n"),
         "BO_ 1 M: 8 ECU\n SG_ F : 0|32@1+ (1,0) [0|1] \"\" GW\n\nBO_ 2 N: 8 ECU\n SG_ D : 0|64@1+ (1,0) [0|1] \"\" GW\n\n" +
             kept},
        {"a unit of it", {"F", "D"}, file(cheng, ""),
         "BO_ 1 M: 8 ECU\n SG_ F : 0|32@1+ (1,0) [0|1] \"" + cheng +
             "\" GW\n\nBO_ 2 N: 8 ECU\n SG_ D : 0|64@1+ (1,0) [0|1] \"\" GW\n\n" + kept},
        {"a value text of it", {"F", "D"}, file("", "VAL_ 1 X 0 \"" + cheng + "\" 1 \"" + plat::WideToLegacy(L"開") + "\" ;\n"),
         "BO_ 1 M: 8 ECU\n SG_ F : 0|32@1+ (1,0) [0|1] \"\" GW\n\nBO_ 2 N: 8 ECU\n SG_ D : 0|64@1+ (1,0) [0|1] \"\" GW\n\n" +
             kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DbcExtractFilter(c.selected).Filter(kHeader + c.input), kHeader + c.expected);
    }
}

// A file that begins with a UTF-8 byte-order mark keeps the mark and the VERSION line behind it:
// the mark is no part of the line's first word.
TEST(DbcExtractFilter, AFileBeginningWithAByteOrderMarkKeepsItAndItsVersionLine) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string body = "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\xC2\xB0" "C\" GW\n SG_ B : 8|8@1+ (1,0) [0|1] \"\" GW\n\n";
    EXPECT_EQ(DbcExtractFilter({"A"}).Filter(mark + kHeader + body),
              mark + kHeader + "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\xC2\xB0" "C\" GW\n\n");
}

TEST(DbcExtractFilter, NothingSelectedLeavesTheHeader) {
    EXPECT_EQ(DbcExtractFilter({}).Filter(kHeader + "BO_ 1 M: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" GW\n"), kHeader);
}

}  // namespace
