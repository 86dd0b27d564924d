// The reading of a text file the program keeps (documents, settings), told from the whole file,
// and what the program writes into one read back as written, in any language.
#include "platform/CodePage.h"
#include "platform/ProfileIni.h"
#include "platform/TextForm.h"
#include "testkit/ForeignTexts.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A factory document, all ASCII, with one value holding the bytes.
std::string DocumentWith(const std::string& bytes) {
    return "[FTrans]\r\nEnable=1\r\nRAddr=ftp.example.com\r\nRPath=" + bytes + "\r\nRPort=21\r\n[GEN]\r\nDevType=12\r\n";
}

// A file's reading is weighed over all its text: GBK words whose bytes happen to be UTF-8 stay in
// the legacy page; UTF-8 from other tools (signs of units, European and Chinese words) reads as
// UTF-8; a byte-order mark settles it.
TEST(TextReading, AFilesReadingIsTheOneItsWholeTextReadsBestIn) {
    struct Case {
        const char* what;
        std::string bytes;
        plat::TextReading reading;
        std::wstring shown;
    };
    const Case cases[] = {
        {"状态 in GBK", plat::WideToLegacy(L"/状态"), plat::TextReading::Legacy, L"/状态"},
        {"目录 in GBK", plat::WideToLegacy(L"/目录"), plat::TextReading::Legacy, L"/目录"},
        {"GBK words", plat::WideToLegacy(L"/测试/中文"), plat::TextReading::Legacy, L"/测试/中文"},
        {"plain ASCII", "/upload", plat::TextReading::Legacy, L"/upload"},
        {"UTF-8 °C", plat::WideToUtf8(L"/°C"), plat::TextReading::Utf8, L"/°C"},
        {"UTF-8 German", plat::WideToUtf8(L"/Kühler/Größe"), plat::TextReading::Utf8, L"/Kühler/Größe"},
        {"UTF-8 Chinese", plat::WideToUtf8(L"/上传/记录"), plat::TextReading::Utf8, L"/上传/记录"},
    };
    for (const Case& c : cases) {
        const std::string document = DocumentWith(c.bytes);
        EXPECT_EQ(plat::TextFormOf(document).reading, c.reading) << c.what;
        EXPECT_NE(plat::DocumentToWide(document).find(L"RPath=" + c.shown + L"\r\n"), std::wstring::npos) << c.what;
        const std::string marked = std::string(plat::kUtf8ByteOrderMark) + DocumentWith(plat::WideToUtf8(c.shown));
        EXPECT_EQ(plat::TextFormOf(marked), (plat::TextForm{true, plat::TextReading::Utf8})) << c.what;
    }
}

// What the program writes into a factory document in the legacy page (every common GB2312
// character alone and in two-character names) reads back as written.
TEST(TextReading, ChineseWrittenIntoAFactoryDocumentReadsBackAsWritten) {
    for (const auto* words : {&testkit::CommonChineseCharacters(), &testkit::CommonChineseNames()}) {
        std::size_t wrong = 0;
        std::string first;
        for (const std::wstring& word : *words) {
            const std::string document = DocumentWith(plat::WideToLegacy(word));
            if (plat::DocumentToWide(document).find(L"RPath=" + word + L"\r\n") != std::wstring::npos) continue;
            if (wrong++ == 0) first = plat::WideToUtf8(word) + " as " + plat::WideToUtf8(plat::DocumentToWide(document));
        }
        EXPECT_EQ(wrong, 0u) << "of " << words->size() << " read otherwise, first " << first;
    }
}

// The settings functions: a value written comes back as written after the file is read anew, in
// any language, rarer characters and characters beside Latin letters and digits too (the file
// turns UTF-8 with a mark where the legacy page lacks a character or its bytes would read as UTF-8). Every
// value alone in a new file, through the bytes the functions write and read; a few through the
// files themselves.
TEST(TextReading, WhatTheSettingsFunctionsWriteReadsBack) {
    testkit::TempDir dir;
    std::vector<std::wstring> values = testkit::EuropeanNames();
    for (const wchar_t* v : {L"目录", L"/记录/目录", L"状态", L"데이터", L"Größe 目录"}) values.emplace_back(v);
    for (const auto* words : {&testkit::CommonChineseCharacters(), &testkit::CommonChineseNames(),
                              &testkit::ChineseBesideLatin(), &testkit::TraditionalChineseWords()})
        values.insert(values.end(), words->begin(), words->end());
    std::size_t wrong = 0;
    std::string first;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string bytes = plat::WithProfileString("", L"PATH", L"srcpath", values[i]);
        const std::wstring read = plat::ProfileIniFile::FromText(plat::DocumentToWide(bytes), ini::LineEnd::Lf)
                                      .ReadString(L"PATH", L"srcpath")
                                      .value_or(L"(missing)");
        if (read == values[i]) continue;
        if (wrong++ == 0) first = plat::WideToUtf8(values[i]) + " as " + plat::WideToUtf8(read);
    }
    EXPECT_EQ(wrong, 0u) << "of " << values.size() << " read otherwise, first " << first;
    for (const wchar_t* v : {L"目录", L"状态", L"Größe", L"/Messdaten/Größe_Ø", L"데이터"}) {
        const std::string path = dir.file("settings.ini");
        std::remove(path.c_str());
        ASSERT_TRUE(plat::WriteProfileString(path, L"PATH", L"srcpath", v));
        EXPECT_EQ(plat::WideToUtf8(plat::ReadProfileString(path, L"PATH", L"srcpath").value_or(L"(missing)")),
                  plat::WideToUtf8(v));
    }

    // Beside the values of a file written before, in the page they were written in.
    const std::string path = dir.file("beside.ini");
    ASSERT_TRUE(plat::WriteProfileString(path, L"PATH", L"dstpath", L"/记录"));
    ASSERT_TRUE(plat::WriteProfileString(path, L"PATH", L"srcpath", L"/Messdaten/Größe_Ø"));
    EXPECT_EQ(plat::ReadProfileString(path, L"PATH", L"dstpath").value_or(L""), L"/记录");
    EXPECT_EQ(plat::ReadProfileString(path, L"PATH", L"srcpath").value_or(L""), L"/Messdaten/Größe_Ø");
}

}  // namespace
