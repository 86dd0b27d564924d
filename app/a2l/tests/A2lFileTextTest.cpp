// The text an A2L file holds: the code page its texts that are not UTF-8 are read in, decided
// from the file's own words, their decoding, and the byte-order marks and NUL bytes files carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "app/a2l/A2lFileText.h"

namespace {

// Words as tools of each country wrote them; hex escapes end where the next literal begins.
namespace latin1 {
const std::string kRadiator = "Temperatur \xFC" "ber K\xFC" "hler";  // "Temperatur über Kühler"
const std::string kCelsius = "\xB0" "C";
const std::string kOil = "\xD6" "ldruck";
const std::string kMicro = "\xB5" "s";
const std::string kSize = "Gr\xF6\xDF" "e";
}  // namespace latin1
namespace cp437 {
const std::string kFan = "Drehzahl f\x81r L\x81" "fter";  // "Drehzahl für Lüfter"
const std::string kCelsius = "\xF8" "C";
const std::string kSize = "Gr\x94\xE1" "e";
const std::string kCold = "K\x84" "lte";
}  // namespace cp437
namespace gbk {
const std::string kEngineSpeed = "\xB7\xA2\xB6\xAF\xBB\xFA\xD7\xAA\xCB\xD9";  // 发动机转速
const std::string kTemperature = "\xCE\xC2\xB6\xC8";                          // 温度
}  // namespace gbk

std::string Measurements(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += "/begin MEASUREMENT M \"" + t + "\" UBYTE CM 0 0 0 1 /end MEASUREMENT\n";
    return out;
}

TEST(A2lFileText, TheCodePageIsTheOneTheFilesWordsReadIn) {
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        A2lCodePage page;
    };
    const Case cases[] = {
        {"ASCII", {"plain", "C:\\tmp\\"}, A2lCodePage::Utf8},
        {"UTF-8", {"Temperatur \xC3\xBC" "ber", "\xC2\xB0" "C", "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA"}, A2lCodePage::Utf8},
        {"Latin-1", {latin1::kRadiator, latin1::kCelsius, latin1::kOil, latin1::kMicro}, A2lCodePage::Windows1252},
        {"a Latin-1 unit alone", {latin1::kCelsius}, A2lCodePage::Windows1252},
        {"two Latin-1 letters side by side", {latin1::kSize}, A2lCodePage::Windows1252},
        {"CP437", {cp437::kFan, cp437::kCelsius, cp437::kSize, cp437::kCold}, A2lCodePage::Cp437},
        {"a CP437 unit alone", {cp437::kCelsius}, A2lCodePage::Cp437},
        {"CP437 letters that Windows-1252 reads as quotes", {cp437::kSize, cp437::kCold}, A2lCodePage::Cp437},
        {"the legacy page", {gbk::kEngineSpeed, gbk::kTemperature}, A2lCodePage::Legacy},
        {"one legacy character", {"\xD6\xD0"}, A2lCodePage::Legacy},
        {"UTF-8 beside Latin-1", {"\xC2\xB0" "C", latin1::kRadiator}, A2lCodePage::Windows1252},
        // Texts of two pages: the one most of them read in.
        {"Latin-1 with one CP437 text",
         {latin1::kRadiator, latin1::kCelsius, latin1::kOil, latin1::kMicro, latin1::kSize, cp437::kFan},
         A2lCodePage::Windows1252},
    };
    for (const Case& c : cases) EXPECT_EQ(A2lFileText::Decide(Measurements(c.texts)), c.page) << c.what;
}

TEST(A2lFileText, RunsThatAreNotUtf8AreDecodedWhole) {
    struct Case {
        std::string in;
        A2lCodePage page;
        std::string out;
        std::vector<A2lTextSpan> spans;
    };
    const Case cases[] = {
        {latin1::kRadiator, A2lCodePage::Windows1252, "Temperatur \xC3\xBC" "ber K\xC3\xBC" "hler", {{11, 13}, {18, 20}}},
        {cp437::kFan + " " + cp437::kCelsius, A2lCodePage::Cp437,
         "Drehzahl f\xC3\xBCr L\xC3\xBC" "fter \xC2\xB0" "C", {{10, 12}, {15, 17}, {22, 24}}},
        {gbk::kTemperature + "!", A2lCodePage::Legacy, "\xE6\xB8\xA9\xE5\xBA\xA6!", {{0, 6}}},
        // One page for every byte above 0x7F: a word in UTF-8 is two letters of the page; a byte
        // no page defines is shown as the replacement mark.
        {"\xC3\xA9 \x81", A2lCodePage::Windows1252, "\xC3\x83\xC2\xA9 \xEF\xBF\xBD", {{0, 4}, {5, 8}}},
        // A double-byte character whose second byte is ASCII takes that byte along.
        {"\x81\x40" "x", A2lCodePage::Legacy, "\xE4\xB8\x82x", {{0, 3}}},
        {"ascii", A2lCodePage::Cp850, "ascii", {}},
    };
    for (const Case& c : cases) {
        std::vector<A2lTextSpan> spans;
        EXPECT_EQ(A2lFileText::ToUtf8(c.in, c.page, &spans), c.out) << c.in;
        EXPECT_EQ(spans, c.spans) << c.in;
        EXPECT_TRUE(A2lFileText::IsUtf8(c.out));
    }
    EXPECT_FALSE(A2lFileText::IsUtf8(latin1::kCelsius));
    // One text by itself reads by the same rule.
    EXPECT_EQ(A2lFileText::ToUtf8(cp437::kFan), "Drehzahl f\xC3\xBCr L\xC3\xBC" "fter");
}

TEST(A2lFileText, MarksAndNulBytes) {
    using Form = A2lFileText::Form;
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        Form form;
        std::string text;
        std::int32_t nulLine = 0;
        std::size_t afterNul = 0;
        std::size_t badOffset = 0;
    };
    const std::u16string body = u"/begin PROJECT P \"K\u00FChler \u6E29\u5EA6 \U0001F600\" /end PROJECT";
    const std::string utf8 = "/begin PROJECT P \"K\xC3\xBChler \xE6\xB8\xA9\xE5\xBA\xA6 \xF0\x9F\x98\x80\" /end PROJECT";
    std::string utf32le = "\xFF\xFE";
    utf32le.append(2, '\0');
    for (char c : std::string("ab")) utf32le += std::string{c, 0, 0, 0};
    const Case cases[] = {
        {"plain", "abc", true, Form::Bytes, "abc"},
        {"the UTF-8 mark", "\xEF\xBB\xBF" "abc", true, Form::Utf8Bom, "abc"},
        {"the UTF-8 mark alone", "\xEF\xBB\xBF", true, Form::Utf8Bom, ""},
        {"UTF-16, little-endian", a2ltest::Utf16Bytes(body, true), true, Form::Utf16Le, utf8},
        {"UTF-16, big-endian", a2ltest::Utf16Bytes(body, false), true, Form::Utf16Be, utf8},
        {"UTF-32, little-endian", utf32le, true, Form::Utf32Le, "ab"},
        {"UTF-16 with a lone surrogate", a2ltest::Utf16Bytes(u"ab\xD800x", true), false, Form::Utf16Le, "", 0, 0, 6},
        {"UTF-16 cut in a unit", a2ltest::Utf16Bytes(u"ab", true) + "x", false, Form::Utf16Le, "", 0, 0, 6},
        // The text ends at a NUL: what follows is named, padding is not.
        {"a NUL with text after it", std::string("a\nb\0c d", 7), true, Form::Bytes, "a\nb", 2, 3},
        {"NUL padding", std::string("ab\0\0\0", 5), true, Form::Bytes, "ab"},
        {"UTF-16 ending in U+0000 and more", a2ltest::Utf16Bytes(std::u16string_view(u"a\0b", 3), true), true, Form::Utf16Le, "a", 1, 1},
    };
    for (const Case& c : cases) {
        A2lFileText file;
        EXPECT_EQ(file.read(c.bytes), c.ok) << c.what;
        EXPECT_EQ(file.form(), c.form) << c.what;
        EXPECT_EQ(file.text(), c.text) << c.what;
        EXPECT_EQ(file.nulLine(), c.nulLine) << c.what;
        EXPECT_EQ(file.bytesAfterNul(), c.afterNul) << c.what;
        EXPECT_EQ(file.badOffset(), c.badOffset) << c.what;
    }
    // A file in a code page is decoded, and says where.
    A2lFileText file;
    ASSERT_TRUE(file.read(Measurements({latin1::kCelsius})));
    EXPECT_EQ(file.codePage(), A2lCodePage::Windows1252);
    EXPECT_EQ(file.text(), Measurements({"\xC2\xB0" "C"}));
    EXPECT_EQ(file.decoded(), (std::vector<A2lTextSpan>{{22, 24}}));
}

}  // namespace
