// config.ini and signals.txt: defaults, round trips, legacy code-page text and
// the DBC files named in the settings.
#include "app/convert/AdvancedSettingModel.h"
#include "app/convert/ConvertSettingsFile.h"

#include "ConvertTestUtil.h"
#include "testkit/ForeignTexts.h"
#include "testkit/OutsideReaders.h"

#include <QDir>

namespace convtest {

namespace {

TEST(ConfigIni, MissingFileGivesTheDefaults) {
    testkit::TempDir dir;
    const ConvertSettings s = LoadConvertSettings(dir.file("config.ini"));
    EXPECT_EQ(s.general.type, 0);
    EXPECT_EQ(s.general.sourceKind, 1);
    EXPECT_EQ(s.general.dbcProtocol, 0);  // J1939, unlike the panel's own default
    EXPECT_EQ(s.general.srcDir, L"");
    EXPECT_EQ(s.general.dstDir, L"");
    EXPECT_EQ(s.general.showNaming, 1);
    EXPECT_EQ(s.advanced.splitMode, 0);
    EXPECT_EQ(s.advanced.frameCount, 2000000);
    EXPECT_EQ(s.advanced.sizeKB, 100000);
    EXPECT_EQ(s.advanced.relativeTime, 1);
    EXPECT_EQ(s.advanced.triggerMode, 1);  // by text, unlike the panel's own default
    EXPECT_EQ(s.advanced.triggerText, L"Trigger");
    EXPECT_EQ(s.advanced.triggerId, 256u);
    EXPECT_EQ(s.advanced.failAbort, 1);
    CAdvancedSettingModel panel;
    panel.ApplySettingInfo(s.advanced);
    EXPECT_EQ(panel.triggerIdText, L"100");
}

TEST(ConfigIni, RoundTripReadableByConfigparser) {
    testkit::TempDir dir;
    const std::string path = dir.file("config.ini");
    GeneralSettingInfo g;
    g.srcDir = L"/记录/源";
    g.dstDir = L"/out/" + std::wstring(300, L'd');  // longer than the old 259-character buffers
    g.dbcPath = L"/a.dbc&/b.dbc";
    g.type = 10;
    g.dbcProtocol = 1;
    g.timeFilter = 1;
    AdvancedSettingInfo a;
    a.splitMode = 2;
    a.frameCount = 50000;
    a.sizeKB = 2048;
    a.relativeTime = 0;
    a.triggerMode = 0;
    a.triggerId = 0x1FFFFFFF;
    a.triggerText = L"触发点";
    ASSERT_TRUE(SaveConvertSettings(path, g, a));

    const ConvertSettings s = LoadConvertSettings(path);
    EXPECT_EQ(s.general.srcDir, g.srcDir);
    EXPECT_EQ(s.general.dstDir, g.dstDir);
    EXPECT_EQ(s.general.dbcPath, g.dbcPath);
    EXPECT_EQ(s.general.type, 10);
    EXPECT_EQ(s.general.dbcProtocol, 1);
    EXPECT_EQ(s.general.showNaming, 0);  // one target per source file has no naming
    EXPECT_EQ(s.advanced.splitMode, 2);
    EXPECT_EQ(s.advanced.frameCount, 50000);
    EXPECT_EQ(s.advanced.sizeKB, 2048);
    EXPECT_EQ(s.advanced.relativeTime, 0);
    EXPECT_EQ(s.advanced.triggerMode, 0);
    EXPECT_EQ(s.advanced.triggerId, 0x1FFFFFFFu);
    EXPECT_EQ(s.advanced.triggerText, L"触发点");

    // An outside INI reader sees the sections and keys, in the legacy code page.
    const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(path);
    ASSERT_TRUE(ini.ok) << ini.error;
    EXPECT_EQ(ini["PATH/srcpath"], "/记录/源");
    EXPECT_EQ(ini["SEL/nfrom"], "1");
    EXPECT_EQ(ini["SEL/btimepart"], "1");
    EXPECT_EQ(ini["SEL/nto"], "10");
    EXPECT_EQ(ini["TRIGGER/id"], "536870911");
    EXPECT_EQ(ini["TRIGGER/text"], "触发点");
    EXPECT_EQ(ini["PATH/dstpath"].size(), 305u);

    // Without a narrowed range btimepart is 0; reading it back changes nothing.
    g.timeFilter = 0;
    ASSERT_TRUE(SaveConvertSettings(path, g, a));
    EXPECT_NE(testkit::ReadFile(path).find("btimepart=0"), std::string::npos);
}

// The folders remembered come back after a restart as they were chosen, in
// any language: alone in the file (目录 is the GBK bytes of "Ŀ¼" too), beside
// each other, and where the legacy code page lacks a character (the file then
// turns UTF-8 with a mark, which outside readers take as such, rather than
// staying in the legacy code page that cannot hold the folder).
TEST(ConfigIni, FoldersInAnyLanguageComeBackAsChosen) {
    const std::vector<std::vector<std::wstring>> rounds = {
        {L"/目录"},
        {L"/状态", L"/out"},
        {L"/Messdaten/Größe_Ø", L"/记录/源"},
        {L"/데이터", L"/Sjø/°C"},
        {L"/data/run=7", L"/out=a=b"},  // a value holding '=' is kept whole
    };
    for (const std::vector<std::wstring>& folders : rounds) {
        SCOPED_TRACE(testkit::EscapedBytes(plat::WideToUtf8(folders[0])));
        testkit::TempDir dir;
        const std::string path = dir.file("config.ini");
        GeneralSettingInfo g;
        g.srcDir = folders[0];
        if (folders.size() > 1) g.dstDir = folders[1];
        AdvancedSettingInfo a;
        a.triggerText = folders[0];
        ASSERT_TRUE(SaveConvertSettings(path, g, a));
        const ConvertSettings s = LoadConvertSettings(path);
        EXPECT_EQ(plat::WideToUtf8(s.general.srcDir), plat::WideToUtf8(g.srcDir));
        EXPECT_EQ(plat::WideToUtf8(s.general.dstDir), plat::WideToUtf8(g.dstDir));
        EXPECT_EQ(plat::WideToUtf8(s.advanced.triggerText), plat::WideToUtf8(a.triggerText));
        const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(path);
        ASSERT_TRUE(ini.ok) << ini.error;
        EXPECT_EQ(ini["PATH/srcpath"], plat::WideToUtf8(g.srcDir));
    }
}

TEST(ConfigIni, EveryDbcPathIsMergedIntoTheCodec) {
    ScriptedCodec codec;
    codec.failing = {"/missing.dbc"};
    EXPECT_EQ(LoadDbcPathList(codec, 7, L"/a.dbc&/missing.dbc&&/网络.dbc&/데.dbc"), 3);
    ASSERT_EQ(codec.loads.size(), 4u);  // the empty piece is not handed over
    EXPECT_EQ(codec.loads[0].path, "/a.dbc");
    // Paths go over as the file system's bytes, whatever the legacy code page holds.
    EXPECT_EQ(codec.loads[2].path, "/\xE7\xBD\x91\xE7\xBB\x9C.dbc");
    EXPECT_EQ(codec.loads[3].path, "/\xEB\x8D\xB0.dbc");
    for (const auto& load : codec.loads) {
        EXPECT_EQ(load.handle, 7u);
        EXPECT_TRUE(load.merge);
    }
}

TEST(SignalsTxt, WrittenInByteOrder) {
    EXPECT_EQ(SignalsToText({{"B", {"y", "x"}}, {"A", {"z"}}}), "A:z;B:x:y;");
    EXPECT_EQ(SignalsToText({}), "");
}

TEST(SignalsTxt, ReadBackRecordsOnly) {
    SelectedSignals s{{"old", {"gone"}}};
    SignalsFromText("A:z;B:x:y;C:w", s);  // no ';' after the last record
    EXPECT_EQ(s, (SelectedSignals{{"A", {"z"}}, {"B", {"x", "y"}}}));
    SignalsFromText("Lone;A:z;", s);  // a message without signal is skipped
    EXPECT_EQ(s, (SelectedSignals{{"A", {"z"}}}));
    SignalsFromText("", s);
    EXPECT_TRUE(s.empty());
}

TEST(SignalsTxt, LegacyNameBytesRoundTripThroughTheFile) {
    testkit::TempDir dir;
    const std::string path = dir.file("signals.txt");
    const SelectedSignals chosen{{"\xB7\xA2\xB6\xAF\xBB\xFA", {"\xD7\xAA\xCB\xD9", "rpm"}}, {"Body", {"Door"}}};
    ASSERT_TRUE(SaveSelectedSignals(path, chosen));
    EXPECT_EQ(testkit::ReadFile(path), "Body:Door;\xB7\xA2\xB6\xAF\xBB\xFA:rpm:\xD7\xAA\xCB\xD9;");
    SelectedSignals back;
    ASSERT_TRUE(LoadSelectedSignals(path, back));
    EXPECT_EQ(back, chosen);
    EXPECT_FALSE(LoadSelectedSignals(dir.file("none.txt"), back));
    EXPECT_EQ(back, chosen);
}

}  // namespace

namespace {

TEST(Panels, StoredAtCloseComeBackAtStartUp) {
    testkit::TempDir dir;
    const std::string ini = dir.file("config.ini"), signalsPath = dir.file("signals.txt");
    auto codec = std::make_shared<ScriptedCodec>();
    CGeneralSettingModel general;
    CAdvancedSettingModel advanced;
    general.type = 4;  // TXT offers trigger marks
    general.srcDir = L"/src";
    general.dbcPath = L"/a.dbc&/b.dbc";
    general.mat.selectedSignals = {{"A", {"z"}}};
    advanced.triggerKind = 1;
    advanced.splitMode = 1;
    advanced.sizeKB = 4096;
    ASSERT_TRUE(SaveConvertPanels(ini, signalsPath, general, advanced));
    EXPECT_EQ(testkit::ReadFile(signalsPath), "A:z;");

    CGeneralSettingModel g2;
    CAdvancedSettingModel a2;
    const CDbcHandle page = CDbcHandle::Create(codec);
    const auto limits = LoadConvertPanels(ini, signalsPath, page, g2, a2);
    ASSERT_TRUE(limits);
    EXPECT_TRUE(limits->triggerChoice);
    EXPECT_EQ(a2.triggerKind, 1);
    EXPECT_EQ(a2.splitMode, 0);  // TXT cannot split by size
    EXPECT_EQ(a2.sizeKB, 4096);
    EXPECT_EQ(g2.srcDir, L"/src");
    EXPECT_EQ(g2.dstDir, W(QDir::homePath().toStdString()) + L"/CANData");  // the empty target was stored as the default
    EXPECT_EQ(g2.mat.selectedSignals, general.mat.selectedSignals);
    EXPECT_TRUE(g2.mat.dbcHandle == page);
    ASSERT_EQ(codec->loads.size(), 2u);
    EXPECT_EQ(codec->loads[1].path, "/b.dbc");
    EXPECT_TRUE(codec->loads[0].merge && codec->loads[1].merge);

    // Stored with a type that has no trigger marks, the trigger kind falls back to the identifier.
    general.type = 5;
    ASSERT_TRUE(SaveConvertPanels(ini, signalsPath, general, advanced));
    CGeneralSettingModel g3;
    CAdvancedSettingModel a3;
    LoadConvertPanels(ini, signalsPath, CDbcHandle(), g3, a3);
    EXPECT_EQ(a3.triggerKind, 0);
    EXPECT_EQ(a3.timeStampChoice, 0);
}

}  // namespace

}  // namespace convtest
