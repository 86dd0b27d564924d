// The text an A2L file holds: the code page its texts that are not UTF-8 are read in, decided
// from the file's own words, their decoding, and the byte-order marks and NUL bytes files carry.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lFileText.h"
#include "platform/CodePage.h"
#include "platform/TextForm.h"
#include "testkit/ForeignTexts.h"
#include "testkit/TestUtil.h"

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

// Where the reading is in doubt the choice says which was taken, what was set against it and
// why: GBK words that are valid UTF-8 but garbled so; bytes whose UTF-8 reading is plain or only
// unusual (a Greek letter in a Latin name) and that GBK reads as a common character too; a
// UTF-8 file with one byte that is not, on its line. A unit's sign where units stand, letters of
// Latin words and a CP850 letter leave no doubt.
TEST(A2lFileText, TheChoiceSaysWhyWhereItIsInDoubt) {
    using Why = A2lPageChoice::Why;
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        A2lCodePage taken, other;
        Why why;
        std::size_t garbled = 0;
        std::int32_t line = 0;
    };
    const Case cases[] = {
        // 状态 proves the file no UTF-8 (a combining mark on a Hebrew sign); 小时, "Сʱ", proves nothing.
        {"GBK that is UTF-8 too (状态, 小时)", {"BMS\xD7\xB4\xCC\xAC", "\xD0\xA1\xCA\xB1"}, A2lCodePage::Legacy,
         A2lCodePage::Utf8, Why::Utf8Garbled, 1},
        // Bytes UTF-8 reads plainly are UTF-8, and the page that reads them as plainly is named.
        {"GBK that is an unusual UTF-8 name (位 as λ)", {"BMS\xCE\xBB"}, A2lCodePage::Utf8, A2lCodePage::Legacy,
         Why::AlikeWell},
        {"a common character GBK reads, UTF-8 as λ (位)", {"\xCE\xBB"}, A2lCodePage::Utf8, A2lCodePage::Legacy,
         Why::AlikeWell},
        // UTF-8 reads the file best: the text that is not UTF-8 is read in the page that reads it.
        {"UTF-8 with one Latin-1 text on line 3",
         {"\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA", "Temperatur \xC3\xBC" "ber K\xC3\xBC" "hler", "\xB0" "C"},
         A2lCodePage::Utf8, A2lCodePage::Windows1252, Why::NotUtf8, 0, 3},
        {"a unit where units stand", {"\xC2\xB0" "C"}, A2lCodePage::Utf8, A2lCodePage::Utf8, Why::Sure},
        {"Latin words", {"K\xC3\xBChler", "Gr\xC3\xB6\xC3\x9F" "e"}, A2lCodePage::Utf8, A2lCodePage::Utf8, Why::Sure},
        {"a CP850 letter", {"Vannstand Sj\x9B"}, A2lCodePage::Cp850, A2lCodePage::Utf8, Why::Sure},
    };
    for (const Case& c : cases) {
        const A2lPageChoice choice = A2lFileText::Choose(Measurements(c.texts));
        EXPECT_EQ(choice.taken, c.taken) << c.what;
        EXPECT_EQ(choice.why, c.why) << c.what;
        if (c.why == Why::Sure) continue;
        EXPECT_EQ(choice.other, c.other) << c.what;
        if (c.why == Why::Utf8Garbled) {
            EXPECT_EQ(choice.garbled, c.garbled) << c.what;
        }
        if (c.why == Why::NotUtf8) {
            EXPECT_EQ(choice.line, c.line) << c.what;
        }
    }
}

TEST(A2lFileText, RunsThatAreNotUtf8AreDecodedWhole) {
    struct Case {
        std::string in;
        A2lCodePage page;
        std::string out;
    };
    const Case cases[] = {
        {latin1::kRadiator, A2lCodePage::Windows1252, "Temperatur \xC3\xBC" "ber K\xC3\xBC" "hler"},
        {cp437::kFan + " " + cp437::kCelsius, A2lCodePage::Cp437, "Drehzahl f\xC3\xBCr L\xC3\xBC" "fter \xC2\xB0" "C"},
        {gbk::kTemperature + "!", A2lCodePage::Legacy, "\xE6\xB8\xA9\xE5\xBA\xA6!"},
        // One page for every byte above 0x7F: a word in UTF-8 is two letters of the page; a byte
        // no page defines is shown as the replacement mark.
        {"\xC3\xA9 \x81", A2lCodePage::Windows1252, "\xC3\x83\xC2\xA9 \xEF\xBF\xBD"},
        {"BMS\xD7\xB4\xCC\xAC", A2lCodePage::Legacy, "BMS\xE7\x8A\xB6\xE6\x80\x81"},
        // A double-byte character whose second byte is ASCII takes that byte along; a lead byte
        // with none after it is the replacement mark.
        {"\x81\x40" "x", A2lCodePage::Legacy, "\xE4\xB8\x82x"},
        {"a\xB0 \xB0", A2lCodePage::Legacy, "a\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"ascii", A2lCodePage::Cp850, "ascii"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(A2lFileText::ToUtf8(c.in, c.page), c.out) << c.in;
        EXPECT_TRUE(plat::IsUtf8(c.out));
    }
    EXPECT_FALSE(plat::IsUtf8(latin1::kCelsius));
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
    // A file in a code page is decoded.
    A2lFileText file;
    ASSERT_TRUE(file.read(Measurements({latin1::kCelsius})));
    EXPECT_EQ(file.codePage(), A2lCodePage::Windows1252);
    EXPECT_EQ(file.text(), Measurements({"\xC2\xB0" "C"}));
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1.
long long StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
    return -1;
}

// How far the memory held rose above what was held before while `read` ran, as the system
// counts it: the resident high-water mark, set back to the present first; -1 where the mark
// cannot be set back, -2 when `read` says it failed. Measured in a child process, so that
// memory an earlier read freed and the allocator kept does not hide a rise.
long long PeakRise(const std::function<bool()>& read) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        long long rise = -1;
        const long long before = StatusBytes("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        if (before >= 0 && StatusBytes("VmHWM") <= before + (1 << 20)) {  // the mark was set back
            const bool ok = read();
            rise = ok ? StatusBytes("VmHWM") - before : -2;
        }
        (void)!::write(fds[1], &rise, sizeof rise);
        ::_exit(0);
    }
    ::close(fds[1]);
    long long rise = -1;
    if (pid < 0 || ::read(fds[0], &rise, sizeof rise) != static_cast<ssize_t>(sizeof rise)) rise = -1;
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    return rise;
}

// A file of `count` measurements whose descriptions and units are Chinese, written in the
// legacy page (GBK) or in UTF-8; returns its size.
std::size_t WriteChineseFile(const std::string& path, unsigned count, bool legacy) {
    // 发动机控制器的测量值 (the engine controller's measured value) N, 状态 (state), 小时 (hours)
    const std::string gbk = "\xB7\xA2\xB6\xAF\xBB\xFA\xBF\xD8\xD6\xC6\xC6\xF7\xB5\xC4\xB2\xE2\xC1\xBF\xD6\xB5";
    const std::string state = "\xD7\xB4\xCC\xAC", hours = "\xD0\xA1\xCA\xB1";
    auto text = [legacy](const std::string& s) { return legacy ? s : A2lFileText::ToUtf8(s, A2lCodePage::Legacy); };
    std::string description;
    for (int k = 0; k < 4; ++k) description += text(gbk) + " " + text(state) + " ";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::size_t size = 0;
    auto put = [&](const std::string& s) { size += std::fwrite(s.data(), 1, s.size(), f); };
    put("ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE M \"\"\n");
    for (unsigned i = 0; i < count; ++i)
        put("    /begin MEASUREMENT Signal_" + std::to_string(i) + "\n      \"" + description + std::to_string(i) +
            "\"\n      UWORD NO_COMPU_METHOD 1 100 0 6553.5 ECU_ADDRESS 0x" + std::to_string(1000000 + i) +
            " PHYS_UNIT \"" + text(hours) + "\"\n    /end MEASUREMENT\n");
    put("/end MODULE\n/end PROJECT\n");
    std::fclose(f);
    return size;
}

// A large file in the legacy page is decoded into memory taken only as it is written while the
// file's bytes are let go behind the decoding, and the decoded text is let go as it is read: at
// its peak the read holds hardly more than the same file written in UTF-8, which needs no
// decoding (both hold the model whole at the end). Held as a copy beside the file's bytes, the
// decoded text would add the file's size. (The benchmark's file of 100 MB, whose texts are
// partly Chinese, peaks at 1.46 times its size, the goal being 1.5.)
TEST(A2lFileText, ALargeFileInTheLegacyPageIsHeldOnceWhileItIsDecoded) {
    testkit::TempDir dir;
    struct Read {
        std::size_t size = 0;
        long long rise = 0;
    };
    Read reads[2];  // the legacy page, UTF-8
    constexpr unsigned kCount = 25000;
    for (bool legacy : {true, false}) {
        Read& r = reads[legacy ? 0 : 1];
        const std::string path = dir.file(legacy ? "gbk.a2l" : "utf8.a2l");
        r.size = WriteChineseFile(path, kCount, legacy);
        a2ltest::LogCapture quiet;
        r.rise = PeakRise([&] {
            A2lAsap2 model;
            A2lReadNotes notes;
            return ParseA2lFile(path, model, &notes) == A2lResultCode::OK &&
                   notes.codePage == (legacy ? A2lCodePage::Legacy : A2lCodePage::Utf8) &&
                   model.project.modules.size() == 1 && model.project.modules[0].measurements.size() == kCount &&
                   model.project.modules[0].measurements.back().physUnit == "\xE5\xB0\x8F\xE6\x97\xB6";  // 小时
        });
        if (r.rise == -1) GTEST_SKIP() << "the system does not let the resident high-water mark be set back";
        ASSERT_GE(r.rise, 0) << "the file was not read as written";
        std::printf("[ held ] a %zu-byte file in %s: %lld bytes at the peak, %.2f times the file\n", r.size,
                    legacy ? "the legacy page" : "UTF-8", r.rise, static_cast<double>(r.rise) / r.size);
    }
    // Beside a tenth of the file, two huge pages: the step in which each block is let go.
    EXPECT_LE(reads[0].rise, reads[1].rise + static_cast<long long>(reads[0].size / 10 + 2 * A2lPages::kMapFrom));
}

// Measurements M0, M1, ... with the texts as their long identifiers, in one module.
std::string NamedMeasurements(const std::vector<std::string>& texts) {
    std::string body;
    for (std::size_t i = 0; i < texts.size(); ++i)
        body += "/begin MEASUREMENT M" + std::to_string(i) + " \"" + texts[i] +
                "\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n";
    return a2ltest::WrapModule(body);
}

// A Chinese UTF-8 file with one text pasted from a GBK tool: every UTF-8 text reads as UTF-8, the
// other in the legacy page, and that one alone is named as not UTF-8.
TEST(A2lFileText, AUtf8FileWithOneTextOfAnotherPageReadsEachTextInItsOwn) {
    const std::vector<std::wstring> words = {L"发动机转速", L"冷却液温度", L"进气压力", L"节气门开度", L"车速",
                                             L"电池电压",   L"油门踏板",   L"点火角",   L"喷油量",     L"空燃比",
                                             L"机油压力",   L"档位",       L"扭矩",     L"里程"};
    std::vector<std::string> texts;
    for (const std::wstring& w : words) texts.push_back(plat::WideToUtf8(w));
    texts.push_back(plat::WideToLegacy(L"状态"));  // GBK, and valid UTF-8 as "״̬"
    a2ltest::LogCapture quiet;
    A2lAsap2 model;
    A2lReadNotes notes;
    ASSERT_EQ(ParseA2lText(NamedMeasurements(texts), model, &notes), A2lResultCode::OK);
    ASSERT_EQ(model.project.modules.size(), 1u);
    const auto& ms = model.project.modules[0].measurements;
    ASSERT_EQ(ms.size(), words.size() + 1);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        const std::string expected = plat::WideToUtf8(i < words.size() ? words[i] : L"状态");
        wrong += std::string(ms[i].longIdentifier) != expected;
        EXPECT_EQ(std::string(ms[i].longIdentifier), expected) << "text " << i;
    }
    EXPECT_EQ(wrong, 0u) << "of " << ms.size() << " texts";
    EXPECT_EQ(notes.count(A2lReadNote::Kind::TextDecoded), 1u) << "texts named as not UTF-8";
    EXPECT_EQ(notes.count(A2lReadNote::Kind::TextInDoubt), 0u);
    EXPECT_EQ(notes.choice.taken, A2lCodePage::Utf8);
}

// Every common GB2312 character alone and in two-character names, and European names, as the one
// text of a file written in each page that holds it: each comes back as written. A file of one
// text is the hardest case, as no other word weighs for its page: GBK bytes that are UTF-8 reading
// plainly (掳, the bytes of °) read as that UTF-8, as the file gives no proof (DbcParser counts them).
TEST(A2lFileText, TheOneTextOfAFileComesBackAsWrittenInEachPage) {
    struct Page {
        const char* name;
        const std::vector<std::wstring>* words;
        std::string (*bytes)(const std::wstring&);
    };
    const auto utf8 = [](const std::wstring& w) { return plat::WideToUtf8(w); };
    const auto legacy = [](const std::wstring& w) { return plat::WideToLegacy(w); };
    const auto latin1 = [](const std::wstring& w) {
        return A2lFileText::FromUtf8(plat::WideToUtf8(w), A2lCodePage::Windows1252);
    };
    const Page pages[] = {
        {"GBK characters", &testkit::CommonChineseCharacters(), legacy},
        {"GBK names", &testkit::CommonChineseNames(), legacy},
        {"UTF-8 characters", &testkit::CommonChineseCharacters(), utf8},
        {"UTF-8 names", &testkit::CommonChineseNames(), utf8},
        {"Windows-1252 names", &testkit::EuropeanNames(), latin1},
        {"Windows-1252 letters", &testkit::EuropeanLetters(), latin1},
        {"UTF-8 European names", &testkit::EuropeanNames(), utf8},
    };
    a2ltest::LogCapture quiet;
    for (const Page& page : pages) {
        std::size_t wrong = 0;
        std::string first;
        for (const std::wstring& word : *page.words) {
            A2lAsap2 model;
            const bool read = ParseA2lText(NamedMeasurements({page.bytes(word)}), model) == A2lResultCode::OK &&
                              model.project.modules.size() == 1 && model.project.modules[0].measurements.size() == 1;
            const std::string got = read ? std::string(model.project.modules[0].measurements[0].longIdentifier) : "";
            if (got == plat::WideToUtf8(word)) continue;
            if (page.bytes == legacy && testkit::ReadAsTheUtf8ItIsToo(page.bytes(word), got)) continue;
            if (wrong++ == 0) first = plat::WideToUtf8(word) + " read as " + got;
        }
        EXPECT_EQ(wrong, 0u) << page.name << ": of " << page.words->size() << " read otherwise, first " << first;
    }
}

}  // namespace

namespace {

// Units and descriptions as UTF-8 A2L files of other tools hold them, and texts of every script
// (Cyrillic glued to Latin symbols, Greek signs, box lines, Hebrew, pinyin), each file of them
// alone and all in one file, with and without a byte-order mark: each reads as written, as the
// file is UTF-8 throughout and no text of it proves another page.
TEST(A2lFileText, Utf8TextsOfEveryScriptReadAsWritten) {
    a2ltest::LogCapture quiet;
    std::vector<std::vector<std::wstring>> files;
    std::vector<std::wstring> all = testkit::Utf8UnitTexts();
    for (const testkit::ScriptText& t : testkit::Utf8TextsOfEveryScript()) all.push_back(t.text);
    for (const std::wstring& text : all) files.push_back({text});
    files.push_back(all);
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        for (const std::vector<std::wstring>& texts : files) {
            std::vector<std::string> bytes, want, got;
            for (const std::wstring& t : texts) bytes.push_back(plat::WideToUtf8(t));
            A2lAsap2 model;
            ASSERT_EQ(ParseA2lText(mark + NamedMeasurements(bytes), model), A2lResultCode::OK);
            ASSERT_EQ(model.project.modules.size(), 1u);
            for (const auto& m : model.project.modules[0].measurements) got.push_back(m.longIdentifier);
            EXPECT_EQ(got, bytes) << (mark.empty() ? "without" : "with") << " a mark";
        }
    }
}

}  // namespace
