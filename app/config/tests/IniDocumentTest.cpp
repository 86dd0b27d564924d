#include "app/config/IniDocument.h"

#include "foundation/Base64.h"
#include "platform/CodePage.h"
#include "testkit/OutsideReaders.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

// Shown by gtest when a comparison fails.
void PrintTo(const IniUnreadLine& u, std::ostream* os) {
    *os << "{problem " << static_cast<int>(u.problem) << ", line " << u.line << ", [" << plat::WideToUtf8(u.section)
        << "] " << plat::WideToUtf8(u.key) << "}";
}

namespace {

using Entry = std::tuple<std::wstring, std::wstring, std::wstring>;  // section, key, value

// Sections (also empty ones, as a key-less entry) and keys in document order.
std::vector<Entry> Flatten(const IniDocument& doc) {
    std::vector<Entry> out;
    for (const auto& [section, keys] : doc.Sections()) {
        if (keys.empty()) out.emplace_back(section, L"<no keys>", L"");
        for (const auto& [key, value] : keys) out.emplace_back(section, key, value);
    }
    return out;
}

struct ParseCase {
    const char* what;
    std::wstring text;
    std::vector<Entry> expected;
};

TEST(IniDocumentTest, ParseRules) {
    using namespace std::string_literals;
    const ParseCase cases[] = {
        {"a value ends at its first '='", L"[S]\r\nk=v=w", {{L"S", L"k", L"v"}}},
        {"spaces around the key go, those of the value stay", L"[S]\r\n k = v ", {{L"S", L"k", L" v "}}},
        // Every line end a file may carry is one: read otherwise, a file with LF
        // or CR line ends, or one line with a stray LF, loses its keys on save.
        {"LF ends a line", L"[S]\nk=v\nx=1\n", {{L"S", L"k", L"v"}, {L"S", L"x", L"1"}}},
        {"CR ends a line", L"[S]\rk=v\rx=1", {{L"S", L"k", L"v"}, {L"S", L"x", L"1"}}},
        {"mixed line ends", L"[S]\r\nk=v\nx=1\ry=2\r\n\n[T]\rz=3",
         {{L"S", L"k", L"v"}, {L"S", L"x", L"1"}, {L"S", L"y", L"2"}, {L"T", L"z", L"3"}}},
        {"empty lines skipped, last line needs no end", L"[S]\r\n\r\n\r\nk=v", {{L"S", L"k", L"v"}}},
        {"key lines before the first section are ignored", L"k=v\r\nx\r\n[S]\r\nx=1\r\n", {{L"S", L"x", L"1"}}},
        {"a repeated section keeps its last occurrence",
         L"[S]\r\na=1\r\n[T]\r\nb=2\r\n[S]\r\nc=3\r\n",
         {{L"S", L"c", L"3"}, {L"T", L"b", L"2"}}},
        {"a repeated key keeps its last value", L"[S]\r\nk=1\r\nk=2\r\n", {{L"S", L"k", L"2"}}},
        {"a section line with spaces around it before the first section", L"  [S]  \r\nk=v\r\n", {{L"S", L"k", L"v"}}},
        // A stray byte after the ']' (a space, a NUL, a tab) leaves the line a
        // section line: read as a key, it would drop the section's keys into
        // the section before it.
        {"blanks and control bytes after a section's ']'",
         L"[S]\r\nk=1\r\n[T] \r\nk=2\r\n[U]\0\t\r\nk=3\r\n[V]\x7f\r\nk=4\r\n"s,
         {{L"S", L"k", L"1"}, {L"T", L"k", L"2"}, {L"U", L"k", L"3"}, {L"V", L"k", L"4"}}},
        // An indented section line opens its section wherever it stands: read
        // as a key it would pour the section's keys into the one before.
        {"an indented section line inside a section opens it",
         L"[S]\r\nk=1\r\n [T]\r\nk=v\r\n\t[U]\r\nk=w\r\n",
         {{L"S", L"k", L"1"}, {L"T", L"k", L"v"}, {L"U", L"k", L"w"}}},
        // Control bytes ending a value are strays (nothing writes them); a tab
        // or a space stays.
        {"control bytes ending a value are dropped", L"[S]\r\nUrl=a.b\x05\r\nk=1\x7f\0\r\nt=a\t\r\n"s,
         {{L"S", L"Url", L"a.b"}, {L"S", L"k", L"1"}, {L"S", L"t", L"a\t"}}},
        {"';' and '#' lines are keys, '=' at the start gives the empty key",
         L"[S]\r\n;c\r\n#x=1\r\n=v\r\n",
         {{L"S", L"", L"v"}, {L"S", L"#x", L"1"}, {L"S", L";c", L""}}},
        {"a line of spaces only is a key of those spaces", L"[S]\r\n   \r\n", {{L"S", L"   ", L""}}},
        {"tabs are not trimmed", L"[S]\r\n\t k\t=v\r\n", {{L"S", L"\t k\t", L"v"}}},
        {"the section name stays untrimmed", L"[ S ]\r\nk=v\r\n", {{L" S ", L"k", L"v"}}},
        {"two brackets open the empty name", L"[]\r\nk=v\r\n", {{L"", L"k", L"v"}}},
        {"a lone '[' is no section line", L"[\r\nk=v\r\n", {}},
        {"a section without key lines is stored empty", L"[S]\r\n[T]\r\nk=v\r\n",
         {{L"S", L"<no keys>", L""}, {L"T", L"k", L"v"}}},
        {"a key line without '=' has the empty value", L"[S]\r\nk\r\nm=\r\n", {{L"S", L"k", L""}, {L"S", L"m", L""}}},
        {"the empty text", L"", {}},
    };
    for (const ParseCase& c : cases) {
        IniDocument doc;
        doc.SetValue(L"Old", L"k", L"v");  // parsing replaces everything
        doc.Parse(c.text);
        EXPECT_EQ(Flatten(doc), c.expected) << c.what;
    }
}

// Every line the rules take otherwise than a "key=value" line of its section
// is named with its number, its section and its key; blank lines and lines of
// control bytes alone are not.
TEST(IniDocumentTest, LinesNotReadAsMeantAreNamed) {
    using namespace std::string_literals;
    using P = ini::LineProblem;
    struct Case {
        const char* what;
        std::wstring text;
        std::vector<IniUnreadLine> unread;
    };
    const Case cases[] = {
        {"a clean text", L"[S]\r\nk=1\r\n\r\n   \r\n\0\r\n[T] \r\nm=2\r\n"s, {}},
        {"text before the first section", L"junk\r\n[S]\r\nk=1\r\n", {{P::BeforeFirstSection, 1, L"", L"junk"}}},
        {"an indented section line", L"[S]\r\nk=1\r\n [T]\r\nk=2\r\n", {}},
        {"a section line cut short", L"[S]\r\n[T\r\nk=1\r\n", {{P::NoEquals, 2, L"S", L"[T"}}},
        // A text cut short ends without a line end, inside a value as often as not.
        {"a last line without its end", L"[S]\r\nk=1\r\nLPort=10", {{P::NoLineEnd, 3, L"S", L"LPort"}}},
        {"a text cut inside a section line", L"[S]\r\nk=1\r\n[GP",
         {{P::NoEquals, 3, L"S", L"[GP"}, {P::NoLineEnd, 3, L"S", L"[GP"}}},
        {"a last line of blanks without its end", L"[S]\r\nk=1\r\n\x1a", {}},
        {"a last line ended by CR alone", L"[S]\r\nk=1\r", {}},
        {"a stray control byte ending a value", L"[S]\r\nUrl=a.b\x05\r\n", {{P::ControlInValue, 2, L"S", L"Url"}}},
        {"a comment line", L"[S]\r\n;note\r\n", {{P::NoEquals, 2, L"S", L";note"}}},
        {"a control byte in a key", L"[S]\r\nBps\x01BRP=7\r\n", {{P::ControlInKey, 2, L"S", L"Bps\x01BRP"}}},
        {"a control byte in a section name", L"[CA\x01N1]\r\nk=1\r\n",
         {{P::ControlInSection, 1, L"CA\x01N1", L"CA\x01N1"}}},
        {"a key given twice", L"[S]\r\nk=1\r\nk=2\r\n", {{P::RepeatedKey, 3, L"S", L"k"}}},
        {"a section given twice", L"[S]\r\nk=1\r\n[S]\r\nm=2\r\n", {{P::RepeatedSection, 3, L"S", L"S"}}},
    };
    for (const Case& c : cases) {
        IniDocument doc;
        doc.Parse(L"junk\r\n");
        doc.Parse(c.text);  // a parse tells of its own text only
        EXPECT_EQ(doc.UnreadLines(), c.unread) << c.what;
    }
}

// What the readers asked for and found, so a load can tell the keys nobody read.
TEST(IniDocumentTest, KeysAskedForAreTold) {
    IniDocument doc;
    doc.Parse(L"[S]\r\na=1\r\nb=2\r\n");
    EXPECT_EQ(doc.GetDecimal(L"S", L"a", 0), 1);
    EXPECT_EQ(doc.GetValue(L"S", L"missing", L"x"), L"x");
    EXPECT_TRUE(doc.WasAsked(L"S", L"a"));
    EXPECT_FALSE(doc.WasAsked(L"S", L"b"));
    EXPECT_FALSE(doc.WasAsked(L"S", L"missing"));
    EXPECT_EQ(doc.GetDecimal(L"T", L"c", 5), 5);
    using Asks = std::set<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(doc.MissingAsks(), (Asks{{L"S", L"missing"}, {L"T", L"c"}}));
    const IniDocument copy = doc;  // a copy is read afresh
    EXPECT_FALSE(copy.WasAsked(L"S", L"a"));
    doc.SetValue(L"S", L"a", L"3");  // a new value is not read yet
    EXPECT_FALSE(doc.WasAsked(L"S", L"a"));
    doc.Parse(L"[S]\r\na=1\r\n");
    EXPECT_FALSE(doc.WasAsked(L"S", L"a"));
    EXPECT_TRUE(doc.MissingAsks().empty());
}

TEST(IniDocumentTest, SerializeOrdersByUtf16Units) {
    IniDocument doc;
    doc.SetValue(L"S", L"b", L"3");
    doc.SetValue(L"S", L"A", L"1");
    doc.SetValue(L"S", L"a", L"2");
    doc.SetValue(L"NetFlt", L"x", L"");
    doc.SetValue(L"NET1", L"CAN2", L"y");
    doc.SetValue(L"NET1", L"CAN10", L"z");
    // Above U+FFFF sorts as a surrogate pair, below U+E000..U+FFFF.
    doc.SetValue(L"U", L"\U0001F600", L"p");
    doc.SetValue(L"U", L"\uFF01", L"q");
    EXPECT_EQ(doc.Serialize(),
              L"[NET1]\r\nCAN10=z\r\nCAN2=y\r\n"
              L"[NetFlt]\r\nx=\r\n"
              L"[S]\r\nA=1\r\na=2\r\nb=3\r\n"
              L"[U]\r\n\U0001F600=p\r\n\uFF01=q\r\n");
}

TEST(IniDocumentTest, EmptySectionsAreNotWritten) {
    IniDocument doc;
    EXPECT_EQ(doc.Serialize(), L"");
    doc.Parse(L"[Only]\r\n");
    ASSERT_EQ(doc.Sections().size(), 1u);
    EXPECT_EQ(doc.Serialize(), L"");
}

TEST(IniDocumentTest, GetValueDefaults) {
    IniDocument doc;
    doc.Parse(L"[S]\r\nempty=\r\nk=v\r\n");
    EXPECT_EQ(doc.GetValue(L"S", L"empty", L"0"), L"");
    EXPECT_EQ(doc.GetValue(L"S", L"k", L"0"), L"v");
    EXPECT_EQ(doc.GetValue(L"S", L"missing", L"0"), L"0");
    EXPECT_EQ(doc.GetValue(L"T", L"k", L"dflt"), L"dflt");
    EXPECT_EQ(doc.GetValue(L"s", L"k", L"case"), L"case");
    EXPECT_EQ(doc.Sections().size(), 1u);  // reading changes nothing
}

TEST(IniDocumentTest, SerializedTextParsesBack) {
    IniDocument doc;
    doc.SetValue(L"GEN", L"DevType", L"7");
    doc.SetValue(L"GEN", L"Name", L" spaced value ");
    doc.SetValue(L"CAN0", L"Desc", L"通道 一");
    doc.SetValue(L"CAN0", L"Empty", L"");
    doc.SetValue(L"CAN10", L"[x]", L"bracket key");
    doc.SetValue(L"网络", L";k", L"#v");
    IniDocument back;
    back.Parse(doc.Serialize());
    EXPECT_EQ(Flatten(back), Flatten(doc));
    EXPECT_EQ(back.Serialize(), doc.Serialize());
}

TEST(IniDocumentTest, IndexedNames) {
    const std::tuple<std::wstring, int, std::wstring> cases[] = {
        {L"TRG", 0, L"TRG0"}, {L"PSend", 12, L"PSend12"}, {L"DST", 15, L"DST15"}, {L"Can", 1, L"Can1"},
        {L"REn", 100, L"REn100"},
    };
    for (const auto& [prefix, index, expected] : cases) EXPECT_EQ(MakeIndexedSection(prefix, index), expected);
}

TEST(IniDocumentTest, SplitWString) {
    const std::tuple<std::wstring, wchar_t, std::vector<std::wstring>> cases[] = {
        {L"a,b", L',', {L"a", L"b"}},
        {L"", L',', {L""}},
        {L"a,", L',', {L"a", L""}},
        {L",", L',', {L"", L""}},
        {L"\n\na,\nb\n,c", L',', {L"a", L"b\n", L"c"}},
        {L"a\nb", L',', {L"a\nb"}},
        {L"\n", L',', {L""}},
    };
    for (const auto& [text, sep, expected] : cases) EXPECT_EQ(SplitWString(text, sep), expected) << text.size();
}

TEST(IniDocumentTest, LineHelpers) {
    const std::pair<std::wstring, std::wstring> trims[] = {
        {L"  a  ", L"a"}, {L"\ta\t", L"\ta\t"}, {L"   ", L"   "}, {L"", L""}, {L" a b ", L"a b"}, {L" \t", L"\t"},
    };
    for (const auto& [in, out] : trims) EXPECT_EQ(TrimSpaces(in), out);

    std::wstring line = L"k=v";
    EXPECT_EQ(AppendCrLf(line), L"k=v\r\n");
    EXPECT_EQ(line, L"k=v\r\n");

    EXPECT_EQ(WStringSubstr(L"abcdef", 2, 3), L"cde");
    EXPECT_EQ(WStringSubstr(L"abcdef", 4, std::wstring::npos), L"ef");
    EXPECT_EQ(WStringSubstr(L"abcdef", 10, 2), L"");
}

TEST(IniDocumentTest, TypedValues) {
    IniDocument doc;
    doc.Parse(L"[S]\r\n"
              L"d1=12ab\r\nd2= -5\r\nd3=abc\r\nd4=\r\nd5=99999999999\r\n"
              L"u1=4294967295\r\nu2=abc\r\nu3=-1\r\nu4=\r\n"
              L"q1=18446744073709551615\r\nq2=x1\r\nq3= 42z\r\n");
    const std::pair<const wchar_t*, int> decimals[] = {
        {L"d1", 12}, {L"d2", -5}, {L"d3", 0}, {L"d4", 0}, {L"d5", INT_MAX}, {L"missing", 77},
    };
    for (const auto& [key, expected] : decimals) EXPECT_EQ(doc.GetDecimal(L"S", key, 77), expected) << key;
    const std::pair<const wchar_t*, std::uint32_t> unsigneds[] = {
        {L"u1", 4294967295u}, {L"u2", 0}, {L"u3", 4294967295u}, {L"u4", 0}, {L"missing", 9},
    };
    for (const auto& [key, expected] : unsigneds) EXPECT_EQ(doc.GetUnsigned(L"S", key, 9), expected) << key;
    const std::pair<const wchar_t*, std::uint64_t> longs[] = {
        {L"q1", 18446744073709551615ull}, {L"q2", 0}, {L"q3", 42}, {L"missing", 5},
    };
    for (const auto& [key, expected] : longs) EXPECT_EQ(doc.GetUnsigned64(L"S", key, 5), expected) << key;

    IniDocument out;
    out.SetDecimal(L"S", L"d", -2147483647 - 1);
    out.SetUnsigned(L"S", L"u", 4294967295u);
    out.SetUnsigned64(L"S", L"q", 18446744073709551615ull);
    EXPECT_EQ(out.Serialize(), L"[S]\r\nd=-2147483648\r\nq=18446744073709551615\r\nu=4294967295\r\n");
}

TEST(IniDocumentTest, EncodedTextValues) {
    // The settings form of Base64: '=' is written as '-' so that the value survives a parse.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a=b", L"YT1i"}, {L"ab", L"YWI-"}, {L"a", L"YQ--"}, {L"中文", L"1tDOxA--"}, {L"", L""},
    };
    for (const auto& [plain, stored] : cases) {
        IniDocument doc;
        doc.SetEncodedText(L"Wlan", L"Key", plain);
        EXPECT_EQ(doc.GetValue(L"Wlan", L"Key", L"?"), stored);
        IniDocument back;
        back.Parse(doc.Serialize());
        EXPECT_EQ(back.GetEncodedText(L"Wlan", L"Key", L"?"), plain);
    }
    IniDocument doc;
    doc.Parse(L"[Wlan]\r\nBad=*!*\r\n");
    EXPECT_EQ(doc.GetEncodedText(L"Wlan", L"Bad", L"dflt"), L"");
    EXPECT_EQ(doc.GetEncodedText(L"Wlan", L"Missing", L"dflt"), L"dflt");
}

// The legacy-code-page bytes of a serialized document read back in Python's
// configparser with the same sections, keys and values.
TEST(IniDocumentTest, LegacyBytesReadByConfigParser) {
    IniDocument doc;
    doc.SetValue(L"CAN0", L"Name", L"通道一");
    doc.SetValue(L"CAN0", L"Bitrate", L"500000");
    doc.SetValue(L"CAN10", L"Desc", L"数据 记录");
    doc.SetValue(L"CAN2", L"Empty", L"");
    doc.SetValue(L"网络", L"服务器", L"云端服务");
    doc.SetValue(L"网络", L"Port", L"8143");
    doc.SetValue(L"Main", L"Pass", EncodeBase64Text(L"密码=1"));

    bool lossless = false;
    const std::string bytes = plat::WideToLegacy(doc.Serialize(), &lossless);
    ASSERT_TRUE(lossless);
    testkit::TempDir dir;
    ASSERT_TRUE(testkit::WriteFile(dir.file("doc.ini"), bytes));

    const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(dir.file("doc.ini"));
    ASSERT_TRUE(ini.ok) << ini.error;
    std::string seen;
    for (const auto& e : ini.entries) seen += e.section + "\t" + e.key + "\t" + e.value + "\n";

    std::string expected;
    for (const auto& [section, keys] : doc.Sections())
        for (const auto& [key, value] : keys)
            expected += plat::WideToUtf8(section) + "\t" + plat::WideToUtf8(key) + "\t" + plat::WideToUtf8(value) + "\n";
    EXPECT_EQ(seen, expected);
}

}  // namespace
