// Names on disk are bytes, UTF-8 or not: an archive made on Windows unpacks
// its names in the page it was made in (GBK, Latin-1, a DOS page), and
// earlier versions of the program wrote names in the legacy page. Every such
// name is reached by its own bytes, and no two names become one.
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/TextForm.h"
#include "platform/TextPages.h"
#include "testkit/ForeignTexts.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Names of every shape: UTF-8 of several scripts, and the bytes of other pages.
const std::vector<std::string>& ShapedNames() {
    static const std::vector<std::string> names = {
        "rec_0001.CRF",
        "M\xC3\xA4rz",                           // März, UTF-8
        "\xE6\x95\xB0\xE6\x8D\xAE",              // 数据, UTF-8
        "\xEC\xB8\xA1\xEC\xA0\x95",              // 측정, UTF-8
        "\xD0\x94\xD0\xB0\xD1\x82\xD1\x87\xD0\xB8\xD0\xBA",  // Датчик
        "\xF0\x9F\x9A\x97_log",                  // a sign beyond the first plane
        "\xCA\xFD\xBE\xDD",                      // 数据, GBK
        "\xB2\xE2\xCA\xD4_01.CRF",               // 测试_01.CRF, GBK
        "\xD7\xB4\xCC\xAC",                      // 状态, GBK whose bytes are UTF-8 too
        "M\xE4rz",                               // März, Latin-1
        "Gr\xF6\xDF" "e",                        // Größe, Latin-1
        "M\x84rz",                               // März, DOS
        "\x81\xFF\x80",                          // bytes of no page
        "x\xC3",                                 // UTF-8 cut within a character
        "\xED\xA0\x80",                          // a surrogate's UTF-8 form
        "\xC0\xAF",                              // an overlong '/'
    };
    return names;
}

// Random names of ASCII, high bytes and whole UTF-8 characters mixed.
std::vector<std::string> RandomNames(std::size_t count) {
    std::mt19937 random(150);
    const std::vector<std::string> pieces = {"a", "Z", "_", ".", "0", "\xC3\xA4", "\xE6\x95\xB0", "\xF0\x9F\x9A\x97"};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        const int length = 1 + static_cast<int>(random() % 10);
        for (int k = 0; k < length; ++k) {
            if (random() % 2) name += pieces[random() % pieces.size()];
            else name += static_cast<char>(0x80 + random() % 0x80);
        }
        names.push_back(name);
    }
    return names;
}

TEST(NamesOnDisk, EveryNameComesBackByItsBytesAndNoTwoBecomeOne) {
    std::vector<std::string> names = ShapedNames();
    const std::vector<std::string> more = RandomNames(3000);
    names.insert(names.end(), more.begin(), more.end());
    std::set<std::string> bytes;
    std::set<std::wstring> texts;
    for (const std::string& name : names) {
        const std::string path = "/data/" + name + "/" + name + ".CRF";
        const std::wstring text = plat::PathFromNative(path);
        EXPECT_EQ(plat::PathToNative(text), path);
        // A UTF-8 name is the text it spells, as it always was.
        if (plat::IsUtf8(path)) {
            EXPECT_EQ(text, plat::Utf8ToWide(path));
        }
        bytes.insert(path);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), bytes.size());
}

// A name is shown in the page that reads it plainly; a name of no page shows
// its bytes that are no part of UTF-8, each as "%XX", so two such names are
// never shown alike. UTF-8 names, and all but the names in a text that names
// a path among other words, stay as they are.
TEST(NamesOnDisk, ANameIsShownInThePageThatReadsIt) {
    const struct {
        const char* kind;
        std::string path;
        std::wstring shown;
    } cases[] = {
        {"UTF-8", "/data/M\xC3\xA4rz/\xE6\x95\xB0\xE6\x8D\xAE.CRF", L"/data/März/数据.CRF"},
        {"GBK", "/data/\xCA\xFD\xBE\xDD/\xB2\xE2\xCA\xD4_01.CRF", L"/data/数据/测试_01.CRF"},
        {"GBK below UTF-8", "/\xE6\x95\xB0\xE6\x8D\xAE/\xC9\xE8\xB1\xB8-01.CRF", L"/数据/设备-01.CRF"},
        {"Latin-1", "/data/Messdaten_M\xE4rz/Gr\xF6\xDF" "e.CRF", L"/data/Messdaten_März/Größe.CRF"},
        {"Latin-1 and UTF-8 in one name", "/data/M\xE4rz_\xC3\xB6l.CRF", L"/data/März_öl.CRF"},
        {"DOS", "/data/M\x84rz.CRF", L"/data/März.CRF"},
        {"GBK between Latin letters", "/data/x\xB0\xA1y.CRF", L"/data/x啊y.CRF"},
        {"Latin-1 letters of no word", "/data/\xFF\xFE.CRF", L"/data/ÿþ.CRF"},
        {"no page", "/data/\x81\xFF.CRF", L"/data/%81%FF.CRF"},
        {"no page, another", "/data/\x8D\xFF.CRF", L"/data/%8D%FF.CRF"},
        {"named among words", "Reading: /data/M\xE4rz.CRF at 5 %", L"Reading: /data/März.CRF at 5 %"},
        {"named on a line of its own", "Not loaded\n/data/\xCA\xFD\xBE\xDD.dtu\r\nNo such file.", L"Not loaded\n/data/数据.dtu\r\nNo such file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(plat::WideToUtf8(plat::PathShown(plat::PathFromNative(c.path))), plat::WideToUtf8(c.shown));
    }
}

// The words users name folders and files with, as each page writes them:
// every name that is not UTF-8 is shown as the word, and every UTF-8 name as
// it is. (A name of a page whose bytes are UTF-8 too is UTF-8: that reading
// is the name's text, as it always was.)
TEST(NamesOnDisk, EveryWordOfEachPageIsShownAsWritten) {
    // And each common character after a letter, and before a digit, as names number them.
    std::vector<std::wstring> numbered;
    for (const std::wstring& c : testkit::CommonChineseCharacters()) {
        numbered.push_back(L"A" + c);
        numbered.push_back(c + L"1");
        numbered.push_back(L"CAN1_" + c + c + L"_01");
    }
    std::vector<testkit::WordsInPage> all = testkit::WordsOfEachPage();
    all.push_back({"GBK names numbered", &numbered, plat::TextPage::Legacy, true});
    for (const testkit::WordsInPage& words : all) {
        std::size_t wrong = 0, weighed = 0;
        std::string first;
        for (const std::wstring& word : *words.words) {
            bool whole = false;
            const std::string bytes = plat::Utf8ToPageText(plat::WideToUtf8(word), words.page, &whole);
            if (!whole) continue;
            const std::string path = "/data/" + bytes + ".CRF";
            const std::wstring text = plat::PathFromNative(path);
            const std::wstring expected = plat::IsUtf8(path) ? text : L"/data/" + word + L".CRF";
            weighed += !plat::IsUtf8(path);
            if (plat::PathShown(text) == expected) continue;
            if (!wrong++) first = plat::WideToUtf8(plat::PathShown(text)) + " for " + plat::WideToUtf8(word);
        }
        EXPECT_EQ(wrong, 0u) << words.name << " (of " << weighed << " not UTF-8), the first: " << first;
    }
}

// A settings file holds a path's text, and beside it the bytes of a name that
// is not UTF-8; the text edited by hand, or written without bytes, is the path.
TEST(NamesOnDisk, ASettingsFileHoldsAPathByItsBytesBesideItsText) {
    const std::wstring gbk = plat::PathFromNative("/data/\xCA\xFD\xBE\xDD/50%");
    EXPECT_EQ(plat::PathShown(gbk), L"/data/数据/50%");
    EXPECT_EQ(plat::PathBytesText(gbk), L"/data/%CA%FD%BE%DD/50%25");
    EXPECT_EQ(plat::PathFromSettings(L"/data/数据/50%", L"/data/%CA%FD%BE%DD/50%25"), gbk);
    EXPECT_EQ(plat::PathBytesText(L"/data/März/50%"), L"");
    EXPECT_EQ(plat::PathFromSettings(L"/data/März/50%", L""), L"/data/März/50%");
    EXPECT_EQ(plat::PathFromSettings(L"/data/edited", L"/data/%CA%FD%BE%DD/50%25"), L"/data/edited");
    EXPECT_EQ(plat::PathFromSettings(L"/data/数据", L"/data/%CA%FD%BE%G1"), L"/data/数据");
}

}  // namespace
