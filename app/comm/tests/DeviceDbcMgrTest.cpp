// The DBC files of a device's CAN channels: loading through the codec library,
// signal lookup, and the transfers over a scripted TERVIXFD link.
#include "app/comm/DeviceDbcMgr.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/comm/tests/DbcTestLink.h"
#include "app/config/DeviceCfgMgr.h"
#include "platform/CodePage.h"
#include "platform/ProgramDir.h"
#include "app/device/DbcInfoText.h"
#include "platform/TextPages.h"
#include "testkit/ForeignTexts.h"
#include "testkit/TestUtil.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace dbctest {

namespace {

const char* kDbcA = R"(VERSION ""

BU_: Ecu

BO_ 256 Engine: 8 Ecu
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Ecu
 SG_ Gear : 12|4@1+ (1,0) [0|15] "" Ecu

BO_ 2566844416 Body: 8 Ecu
 SG_ Door : 0|1@1+ (1,0) [0|1] "" Ecu

VAL_ 256 Gear 0 "Neutral" 1 "First" 2 "Second";
)";

const char* kDbcB = R"(VERSION ""

BU_: Ecu

BO_ 300 Other: 8 Ecu
 SG_ Level : 0|8@1+ (1,0) [0|255] "" Ecu
)";

DbcTransferFailure Failure(int channel, UINT id) { return {channel, id}; }

class DeviceDbcMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetProgramDirForTesting(dir.path());
        devices.device.Model = 16;
        devices.device.ConnKind = DevConnTervixFdNet;
        devices.device.Mac = L"00:14:97:12:34:22";
        devices.device.SerialNo = L"SN/77";
        CDeviceCfgMgr::GetInstance()->SetCurrent(16);
    }
    void TearDown() override {
        CDeviceCfgMgr::GetInstance()->SetCurrent(0);
        plat::SetProgramDirForTesting("");
    }
    std::string Write(const std::string& name, const std::string& text) {
        testkit::WriteFile(dir.file(name), text);
        return dir.file(name);
    }
    static std::vector<std::string> MessageNames(const DbcChannelEntry& e) {
        std::vector<std::string> names;
        for (const auto& m : e.Messages) names.emplace_back(m.name);
        return names;
    }

    testkit::TempDir dir;
    testkit::FakeDeviceManager devices;
    testkit::ScopedDeviceMgr install{&devices};
    ScriptedDbcLink link;
    std::shared_ptr<CSigCodecModule> codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
    CDeviceDbcMgr mgr{codec, &link};
};

}  // namespace

TEST_F(DeviceDbcMgrTest, AssignedFileLoadsAndAnswersSignalLookups) {
    ASSERT_TRUE(codec->IsLoaded());
    const std::string a = Write("a.dbc", kDbcA);
    ASSERT_TRUE(mgr.SetChannelFile(1, DbcSourcePc, a));
    DbcChannelEntry entry;
    ASSERT_TRUE(mgr.GetChannelEntry(1, entry));
    EXPECT_NE(entry.Handle, -1);
    EXPECT_EQ(entry.Desc.Source, DbcSourcePc);
    EXPECT_EQ(entry.Desc.Path, a);
    EXPECT_EQ(MessageNames(entry), (std::vector<std::string>{"Engine", "Body"}));
    EXPECT_FALSE(mgr.GetChannelEntry(0, entry));

    DbcSelectedSignal found;
    ASSERT_TRUE(mgr.FindSignal(1, 256, "Gear", found));
    EXPECT_EQ(found.Channel, 1);
    EXPECT_EQ(found.MessageId, 256u);
    EXPECT_EQ(found.Extended, 0);
    EXPECT_EQ(std::string(found.Signal.name), "Gear");
    EXPECT_EQ(found.Signal.startBit, 12u);
    ASSERT_EQ(found.ValueDescs.size(), 3u);
    EXPECT_EQ(std::string(found.ValueDescs[2].description), "Second");
    ASSERT_TRUE(mgr.FindSignal(1, 0x18FEF000, "Door", found));
    EXPECT_EQ(found.Extended, 1);
    EXPECT_TRUE(found.ValueDescs.empty());
    EXPECT_FALSE(mgr.FindSignal(1, 256, "gear", found));  // names are case-sensitive
    EXPECT_FALSE(mgr.FindSignal(1, 257, "Gear", found));
    EXPECT_FALSE(mgr.FindSignal(2, 256, "Gear", found));

    // The same file again keeps its codec; another file replaces it.
    ASSERT_TRUE(mgr.SetChannelFile(1, DbcSourcePc, a));
    DbcChannelEntry again;
    mgr.GetChannelEntry(1, again);
    EXPECT_EQ(again.Handle, entry.Handle);
    ASSERT_TRUE(mgr.SetChannelFile(1, DbcSourcePc, Write("b.dbc", kDbcB)));
    mgr.GetChannelEntry(1, again);
    EXPECT_EQ(MessageNames(again), std::vector<std::string>{"Other"});

    // A file that does not load keeps its path and source, without a codec.
    EXPECT_FALSE(mgr.SetChannelFile(3, DbcSourcePc, Write("bad.dbc", "")));
    ASSERT_TRUE(mgr.GetChannelEntry(3, entry));
    EXPECT_EQ(entry.Handle, -1);
    EXPECT_EQ(entry.Desc.Source, DbcSourcePc);
}

// A file written again at its path is read again wherever its texts are asked for: however it was
// written (in place, or a new file moved over it), even when its size stayed.
TEST_F(DeviceDbcMgrTest, AFileWrittenAgainAtItsPathIsReadAgain) {
    namespace fs = std::filesystem;
    struct Rewrite {
        const char* how;
        std::string unit;  // of Engine.Speed, "km/h" before
        void (*write)(const std::string& path, const std::string& text);
    };
    const Rewrite rewrites[] = {
        {"in place, another size", "rpm/min",
         [](const std::string& path, const std::string& text) { testkit::WriteFile(path, text); }},
        {"moved over it, the same size", "mi/h",
         [](const std::string& path, const std::string& text) {
             testkit::WriteFile(path + ".new", text);
             fs::rename(path + ".new", path);
         }},
        {"in place, the same size, later", "mp/h",
         [](const std::string& path, const std::string& text) {
             const fs::file_time_type before = fs::last_write_time(path);
             testkit::WriteFile(path, text);
             fs::last_write_time(path, before + std::chrono::seconds(2));
         }},
    };
    for (const Rewrite& r : rewrites) {
        SCOPED_TRACE(r.how);
        const std::string path = Write("same.dbc", kDbcA);
        ASSERT_TRUE(mgr.SetChannelFile(1, DbcSourcePc, path));
        DbcChannelEntry before;
        ASSERT_TRUE(mgr.GetChannelEntry(1, before));
        ASSERT_EQ(std::string(before.Messages.at(0).signalList[0].unit), "km/h");

        std::string text = kDbcA;
        text.replace(text.find("\"km/h\""), 6, "\"" + r.unit + "\"");
        r.write(dir.file("same.dbc"), text);

        DbcChannelEntry after;
        ASSERT_TRUE(mgr.GetChannelEntry(1, after));
        EXPECT_EQ(std::string(after.Messages.at(0).signalList[0].unit), r.unit);
        DbcSelectedSignal found;
        ASSERT_TRUE(mgr.FindSignal(1, 256, "Speed", found));
        EXPECT_EQ(std::string(found.Signal.unit), r.unit);
        // Chosen again, the file is the one the path holds now.
        ASSERT_TRUE(mgr.SetChannelFile(1, DbcSourcePc, path));
        ASSERT_TRUE(mgr.GetChannelEntry(1, after));
        EXPECT_EQ(std::string(after.Messages.at(0).signalList[0].unit), r.unit);
        // Unchanged since, it keeps its codec.
        DbcChannelEntry again;
        ASSERT_TRUE(mgr.GetChannelEntry(1, again));
        EXPECT_EQ(again.Handle, after.Handle);
        // The next case starts from the first file.
        ASSERT_TRUE(mgr.SetChannelFile(1, DbcSourcePc, Write("other.dbc", kDbcB)));
    }
}

// Common GB2312 characters alone and in pairs, and European names, as a signal's comment in a DBC
// file of each page, show as written where the file manager and the trigger show a signal's
// texts. Every one of them alone in a file is weighed by the DBC reader's test with the same
// platform reading; here every 25th character and pair goes through the manager, whose codec
// handles take a while to close, and every European name.
TEST_F(DeviceDbcMgrTest, EveryCommonCommentShowsAsWritten) {
    std::size_t n = 0;
    for (const testkit::WordsInPage& page : testkit::WordsOfEachPage()) {
        std::size_t wrong = 0;
        std::string first;
        for (std::size_t w = 0; w < page.words->size(); w += page.chinese ? 25 : 1) {
            const std::wstring& word = (*page.words)[w];
            // Two paths in turn, each removed before it is written: every file is a new one.
            const std::string name = ++n % 2 ? "a.dbc" : "b.dbc";
            std::remove(dir.file(name).c_str());
            const std::string path =
                Write(name, plat::Utf8ToPageText("VERSION \"\"\n\nBU_: Ecu\n\nBO_ 256 M: 8 Ecu\n"
                                                 " SG_ S : 0|8@1+ (1,0) [0|255] \"\" Ecu\n\nCM_ SG_ 256 S \"" +
                                                     plat::WideToUtf8(word) + "\";\n",
                                                 page.page));
            DbcSelectedSignal found;
            const bool loaded = mgr.SetChannelFile(1, DbcSourcePc, path) && mgr.FindSignal(1, 256, "S", found);
            const std::wstring shown = loaded ? DbcFieldText(found.Signal.comment, found.Reading) : L"(not loaded)";
            if (shown == word) continue;
            // A file whose one text is GBK bytes that are UTF-8 too gives no proof of its page.
            const std::string written = plat::Utf8ToPageText(plat::WideToUtf8(word), page.page);
            if (page.page == plat::TextPage::Legacy &&
                testkit::ReadAsTheUtf8ItIsToo(written, plat::WideToUtf8(shown)))
                continue;
            if (wrong++ == 0) first = plat::WideToUtf8(word) + " shown as " + plat::WideToUtf8(shown);
        }
        EXPECT_EQ(wrong, 0u) << page.name << ": of " << page.words->size() << " shown otherwise, first " << first;
    }
}

TEST_F(DeviceDbcMgrTest, DownloadAnnouncesThenSendsTheFile) {
    const std::string a = Write("a.dbc", kDbcA);
    mgr.SetChannelFile(2, DbcSourcePc, a);
    bool present = false;
    std::vector<DbcTransferFailure> log;
    ASSERT_TRUE(mgr.DownloadToDevice(2, present, log));
    EXPECT_TRUE(present);
    EXPECT_TRUE(log.empty());
    const auto ex = link.Exchanges();
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].mac, devices.device.Mac);
    EXPECT_EQ(ex[0].cmd, 9);
    EXPECT_EQ(ex[0].sub, 0);
    cJSON* info = cJSON_Parse(ex[0].payload.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(info, "IsGet")->valueint, 0);
    EXPECT_EQ(cJSON_GetObjectItem(info, "Chn")->valueint, 2);
    EXPECT_EQ(std::string(cJSON_GetObjectItem(info, "MD5")->valuestring), Md5BufferHex(kDbcA, static_cast<int>(strlen(kDbcA))));
    EXPECT_EQ(cJSON_GetObjectItem(info, "Size")->valueint, static_cast<int>(strlen(kDbcA)));
    cJSON_Delete(info);
    EXPECT_EQ(ex[1].sub, 2);
    EXPECT_EQ(ex[1].payload, kDbcA);
}

TEST_F(DeviceDbcMgrTest, DownloadFailures) {
    struct Case {
        const char* name;
        int connKind;
        bool fileExists;
        bool assign;
        bool sendOk;
        bool present;
        std::vector<UINT> texts;
        size_t exchanges;
    };
    const Case cases[] = {
        {"no file assigned", DevConnTervixFdNet, true, false, true, false, {}, 0},
        {"USB device", DevConnUsb, true, true, true, true, {1223}, 0},
        // Nothing is announced for a file that cannot be read.
        {"unreadable file", DevConnTervixFdNet, false, true, true, true, {1223}, 0},
        {"device refuses", DevConnTervixFdNet, true, true, false, true, {1223}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDbcLink local;
        CDeviceDbcMgr m(std::make_shared<NoCodec>(), &local);
        local.sendOk = c.sendOk;
        devices.device.ConnKind = c.connKind;
        const std::string path = c.fileExists ? Write("x.dbc", kDbcA) : dir.file("missing.dbc");
        if (c.assign) m.SetChannelFile(0, DbcSourcePc, path);
        bool present = !c.present;
        std::vector<DbcTransferFailure> log;
        EXPECT_FALSE(m.DownloadToDevice(0, present, log));
        EXPECT_EQ(present, c.present);
        std::vector<DbcTransferFailure> expect;
        for (UINT id : c.texts) expect.push_back(Failure(0, id));
        EXPECT_EQ(log, expect);
        EXPECT_EQ(local.Exchanges().size(), c.exchanges);
    }
}

TEST_F(DeviceDbcMgrTest, UploadTable) {
    const std::string file = kDbcA;
    struct Case {
        const char* name;
        int connKind;
        std::optional<std::string> info, bytes;
        bool ok, present;
        UINT text;  // 0: none
    };
    const std::string goodInfo = "{\"Size\":" + std::to_string(file.size()) + ",\"MD5\":\"" +
                                 Md5BufferHex(file.data(), static_cast<int>(file.size())) + "\"}";
    const Case cases[] = {
        {"USB device", DevConnUsb, goodInfo, file, false, true, 1224},
        {"no answer", DevConnTervixFdNet, std::nullopt, file, false, true, 1224},
        {"not JSON", DevConnTervixFdNet, std::string("nope"), file, false, true, 1227},
        {"MD5 missing", DevConnTervixFdNet, std::string("{\"Size\":3}"), file, false, true, 1227},
        {"negative size", DevConnTervixFdNet, std::string("{\"Size\":-4,\"MD5\":\"\"}"), file, false, true, 1227},
        {"no file on the device", DevConnTervixFdNet, std::string("{\"Size\":0,\"MD5\":\"\"}"), file, true, false, 0},
        {"length differs", DevConnTervixFdNet, goodInfo, file.substr(1), false, true, 1226},
        {"fetch fails", DevConnTervixFdNet, goodInfo, std::nullopt, false, true, 1226},
        {"MD5 differs", DevConnTervixFdNet, goodInfo, std::string(file.size(), 'x'), false, true, 1228},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.device.ConnKind = c.connKind;
        link.infoAnswer = c.info;
        link.fileAnswer = c.bytes;
        bool present = !c.present;
        std::vector<DbcTransferFailure> log;
        EXPECT_EQ(mgr.UploadFromDevice(1, present, log), c.ok);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(log, c.text ? std::vector<DbcTransferFailure>{Failure(1, c.text)} : std::vector<DbcTransferFailure>{});
        DbcChannelEntry entry;
        EXPECT_FALSE(mgr.GetChannelEntry(1, entry));  // a failed fetch changes nothing
        EXPECT_FALSE(std::filesystem::exists(dir.file("DeviceDBCFile")));
    }
}

TEST_F(DeviceDbcMgrTest, FetchedFileIsKeptAndReloadedWhenItChanged) {
    link.Holds(kDbcA, /*upperMd5=*/true);  // an upper-case digest matches
    bool present = false;
    std::vector<DbcTransferFailure> log;
    ASSERT_TRUE(mgr.UploadFromDevice(1, present, log));
    EXPECT_TRUE(present);
    EXPECT_TRUE(log.empty());
    const auto ex = link.Exchanges();
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_NE(ex[0].payload.find("\"IsGet\":\t1"), std::string::npos);
    EXPECT_EQ(ex[0].payload.find("MD5"), std::string::npos);
    EXPECT_EQ(ex[1].sub, 1);
    EXPECT_TRUE(ex[1].payload.empty());

    // Kept in the data folder under the serial number, folder separators made harmless.
    const std::string saved = dir.file("DeviceDBCFile/SN_77_CAN1.dbc");
    EXPECT_EQ(testkit::ReadFile(saved), kDbcA);
    DbcChannelEntry first;
    ASSERT_TRUE(mgr.GetChannelEntry(1, first));
    EXPECT_EQ(first.Desc.Source, DbcSourceDevice);
    EXPECT_EQ(first.Desc.Path, saved);
    EXPECT_EQ(MessageNames(first), (std::vector<std::string>{"Engine", "Body"}));

    // The same file again keeps the codec; a changed file under the same path is parsed again.
    ASSERT_TRUE(mgr.UploadFromDevice(1, present, log));
    DbcChannelEntry same;
    mgr.GetChannelEntry(1, same);
    EXPECT_EQ(same.Handle, first.Handle);
    link.Holds(kDbcB);
    ASSERT_TRUE(mgr.UploadFromDevice(1, present, log));
    DbcChannelEntry changed;
    mgr.GetChannelEntry(1, changed);
    EXPECT_EQ(changed.Desc.Path, first.Desc.Path);
    EXPECT_EQ(MessageNames(changed), std::vector<std::string>{"Other"});
    EXPECT_EQ(testkit::ReadFile(saved), kDbcB);
}

TEST_F(DeviceDbcMgrTest, BulkTransfersCountOnlyChannelsWithFiles) {
    std::vector<DbcTransferFailure> log;
    EXPECT_TRUE(mgr.DownloadAllToDevice(log));  // no channel has a file
    EXPECT_TRUE(log.empty());
    mgr.SetChannelFile(1, DbcSourcePc, Write("a.dbc", kDbcA));
    link.sendOk = false;
    EXPECT_FALSE(mgr.DownloadAllToDevice(log));
    EXPECT_EQ(log, std::vector<DbcTransferFailure>{Failure(1, 1223)});
    log.clear();
    link.infoAnswer = "{\"Size\":0,\"MD5\":\"\"}";  // the device has no file on any channel
    EXPECT_TRUE(mgr.UploadAllFromDevice(log));
    EXPECT_TRUE(log.empty());
    // A model without CAN channels has nothing to move.
    CDeviceCfgMgr::GetInstance()->SetCurrent(25);
    EXPECT_TRUE(mgr.DownloadAllToDevice(log));
}

}  // namespace dbctest
