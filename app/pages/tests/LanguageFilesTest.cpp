// The two language files that ship: each holds every text the program can
// show (the ids of the built-in table, which is where every id the pages and
// dialogs use lives), no Chinese text is empty or left in English words, and
// no English text holds Chinese characters unless it is allowed, with its reason.
#include "foundation/BuiltinStrings.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/TextChecks.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

std::map<UINT, QString> ReadLanguageFile(const char* name) {
    std::map<UINT, QString> texts;
    QFile file(QString::fromStdString(testkit::SourceDir() + "/app/files/language/" + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("string")) continue;
        const UINT id = xml.attributes().value(QLatin1String("id")).toUInt();
        texts[id] = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << name << ": " << xml.errorString().toStdString();
    return texts;
}

TEST(LanguageFiles, BothHoldEveryTextOfTheProgram) {
    std::set<UINT> program;
    for (const BuiltinString& s : BuiltinStringTable()) program.insert(s.id);
    for (const char* name : {"zh_cn.xml", "en_us.xml"}) {
        SCOPED_TRACE(name);
        const auto texts = ReadLanguageFile(name);
        std::vector<UINT> missing, unknown;
        for (UINT id : program)
            if (!texts.count(id)) missing.push_back(id);
        for (const auto& [id, text] : texts)
            if (!program.count(id)) unknown.push_back(id);
        EXPECT_EQ(missing, std::vector<UINT>{}) << "ids the program uses";
        EXPECT_EQ(unknown, std::vector<UINT>{}) << "ids no part of the program knows";
    }
}

TEST(LanguageFiles, ChineseTextsAreNotEmpty) {
    std::vector<UINT> empty;
    for (const auto& [id, text] : ReadLanguageFile("zh_cn.xml"))
        if (text.trimmed().isEmpty()) empty.push_back(id);
    EXPECT_EQ(empty, std::vector<UINT>{});
}

TEST(LanguageFiles, EnglishTextsHoldNoChinese) {
    std::set<UINT> allowed;
    for (const testkit::ChineseInEnglish& a : testkit::ChineseInEnglishAllowed()) {
        EXPECT_STRNE(a.why, "") << "text " << a.id << " is allowed without a reason";
        if (!a.text) allowed.insert(a.id);
    }
    std::vector<std::string> chinese;
    for (const auto& [id, text] : ReadLanguageFile("en_us.xml"))
        if (!allowed.count(id) && testkit::HasChinese(text)) chinese.push_back(std::to_string(id) + " \"" + text.toStdString() + "\"");
    EXPECT_EQ(chinese, std::vector<std::string>{});
}

// A Chinese text that is the English one, words of Latin letters only, was
// left untranslated (a check box "Enable" among Chinese labels), in the
// language file and in the program's own table alike. Names and units kept in
// Latin letters in Chinese too are named here with their reason.
TEST(LanguageFiles, ChineseTextsAreNoEnglishWords) {
    const std::map<QString, const char*> kept = {
        {"Station", "the Wi-Fi mode's name, as its twin \"AP\" beside it"},
        {"bps", "a unit"},
        {"min", "a unit"},
        {"ms", "a unit"},
        {"Hex", "the number base, as written in Chinese documents too"},
        {"ConfigTool", "the program's name"},
    };
    const auto english = ReadLanguageFile("en_us.xml");
    const auto words = [](const QString& text) {
        for (QChar c : text)
            if (!(c.isSpace() || (c.unicode() < 128 && c.isLetter()))) return false;
        return text.contains(QRegularExpression("[a-z]{2}"));
    };
    std::vector<std::string> left;
    const auto note = [&](const char* where, UINT id, const QString& text) {
        const auto e = english.find(id);
        if (e != english.end() && e->second == text && words(text) && !kept.count(text))
            left.push_back(std::string(where) + " " + std::to_string(id) + " \"" + text.toStdString() + "\"");
    };
    for (const auto& [id, text] : ReadLanguageFile("zh_cn.xml")) note("zh_cn.xml", id, text);
    for (const BuiltinString& s : BuiltinStringTable()) note("built in", s.id, QString::fromWCharArray(s.text));
    EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
