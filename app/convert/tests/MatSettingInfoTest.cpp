// The MAT selection: its shared codec handle, the browse that loads DBC files,
// the dialog's tree and its OK.
#include "app/convert/MatSettingInfo.h"

#include "ConvertTestUtil.h"
#include "testkit/TestUtil.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <filesystem>

namespace convtest {

namespace {

TEST(DbcHandle, TheLastOwnerReleasesIt) {
    auto codec = std::make_shared<ScriptedCodec>();
    MatSettingInfo panel;
    panel.dbcHandle = CDbcHandle::Create(codec);
    const SIGCODEC_Handle h = panel.dbcHandle.Get();
    {
        MatSettingInfo page = panel;
        std::shared_ptr<const void> run = panel.dbcHandle.KeepAlive();
        panel.dbcHandle = CDbcHandle();
        page.dbcHandle = CDbcHandle();
        EXPECT_TRUE(codec->released.empty());  // the run still holds it
    }
    EXPECT_EQ(codec->released, std::vector<SIGCODEC_Handle>{h});
    EXPECT_EQ(CDbcHandle().Get(), kSigCodecNoHandle);
}

TEST(MatBrowse, AFailedLoadKeepsHandleTextAndSignals) {
    auto codec = std::make_shared<ScriptedCodec>();
    codec->failing = {"/bad.dbc"};
    MatSettingInfo panel;
    panel.dbcHandle = CDbcHandle::Create(codec);
    panel.dbcFiles = L"/old.dbc";
    panel.selectedSignals = {{"M", {"S"}}};
    const SIGCODEC_Handle old = panel.dbcHandle.Get();

    // The dialog edits a copy; a failing browse leaves the copy as it was.
    MatSettingInfo dialog = panel;
    EXPECT_FALSE(LoadMatDbcFiles(codec, {L"/a.dbc", L"/bad.dbc"}, dialog));
    EXPECT_EQ(dialog.dbcHandle.Get(), old);
    EXPECT_EQ(dialog.dbcFiles, L"/old.dbc");
    EXPECT_EQ(dialog.selectedSignals.size(), 1u);
    EXPECT_EQ(codec->released, std::vector<SIGCODEC_Handle>{old + 1});  // the half-loaded codec is gone

    // A good browse, then Cancel: the panel still has a working handle.
    codec->protocols[old + 2] = 0;
    ASSERT_TRUE(LoadMatDbcFiles(codec, {L"/a.dbc", L"/b.dbc"}, dialog));
    EXPECT_EQ(dialog.dbcFiles, L"/a.dbc&/b.dbc");
    EXPECT_EQ(dialog.dbcHandle.Get(), old + 2);
    EXPECT_TRUE(dialog.selectedSignals.empty());
    EXPECT_EQ(dialog.protocol, 0u);
    ASSERT_GE(codec->loads.size(), 2u);
    EXPECT_FALSE(codec->loads[codec->loads.size() - 2].merge);
    EXPECT_TRUE(codec->loads.back().merge);
    dialog = MatSettingInfo{};  // Cancel
    EXPECT_EQ(std::count(codec->released.begin(), codec->released.end(), old), 0);
    EXPECT_EQ(panel.dbcHandle.Get(), old);

    // A file that holds no message is no signal database: named, and nothing taken.
    codec->noMessages = {"/notes.txt"};
    const MatSettingInfo before = dialog;
    std::wstring notDatabase;
    EXPECT_FALSE(LoadMatDbcFiles(codec, {L"/a.dbc", L"/notes.txt"}, dialog, &notDatabase));
    EXPECT_EQ(notDatabase, L"/notes.txt");
    EXPECT_TRUE(dialog.dbcHandle == before.dbcHandle);
    EXPECT_EQ(dialog.dbcFiles, before.dbcFiles);
    notDatabase.clear();
    EXPECT_FALSE(LoadMatDbcFiles(codec, {L"/bad.dbc"}, dialog, &notDatabase));
    EXPECT_TRUE(notDatabase.empty()) << "a failed load is no answer about the file";

    // A path longer than the codec's field takes (a path goes there as its UTF-8
    // bytes, 259 at most), and no path at all, load nothing.
    EXPECT_FALSE(LoadMatDbcFiles(codec, {L"/" + std::wstring(86, L'데') + L".dbc"}, panel));
    EXPECT_FALSE(LoadMatDbcFiles(codec, {}, panel));
    EXPECT_EQ(panel.dbcHandle.Get(), old);
}

TEST(MatBrowse, ADbcFileLoadsWhateverTheLengthOfItsPath) {
    // Folders named in Korean, as the DBC-decoded CSV loads the file: its
    // path's UTF-8 takes more bytes than the codec's file record holds.
    testkit::TempDir dir;
    std::string folder = dir.path();
    for (int i = 0; i < 4; ++i) folder += "/" + plat::WideToUtf8(std::wstring(30, static_cast<wchar_t>(L'가' + i)));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/tesla_can.dbc";
    ASSERT_GT(path.size(), sizeof(SIGCODEC_FileInfo::path));
    std::filesystem::copy_file(testkit::TestDataDir() + "/dbc/tesla_can.dbc", path);
    const std::shared_ptr<CSigCodecModule> codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
    ASSERT_TRUE(codec->IsLoaded());
    MatSettingInfo info;
    std::wstring notDatabase;
    ASSERT_TRUE(LoadMatDbcFiles(codec, {W(path)}, info, &notDatabase)) << plat::WideToUtf8(notDatabase);
    EXPECT_EQ(info.dbcFiles, W(path));
    EXPECT_EQ(BuildMatTree(*codec, info.dbcHandle.Get(), info.selectedSignals).size(), 44u);
}

TEST(MatTree, OkCollectsCheckedSignalsDuplicatesAndStep) {
    std::vector<MatTreeMessage> tree = {
        {"Engine", false, {{"Speed", true}, {"Delta", false}}},
        {"Body", true, {{"Speed", true}}},
        {"Door", true, {{"Open", false}}},
    };
    MatSettingInfo info;
    info.selectedSignals = {{"old", {"x"}}};
    AcceptMatTree(tree, true, L"5", info);
    EXPECT_EQ(info.selectedSignals, (SelectedSignals{{"Body", {"Speed"}}, {"Engine", {"Speed"}}}));
    EXPECT_EQ(info.duplicateSignals, 1u);
    EXPECT_EQ(info.matStep, 5u);

    tree[1].signalItems[0].checked = false;
    AcceptMatTree(tree, false, L"5", info);
    EXPECT_EQ(info.duplicateSignals, 0u);
    EXPECT_EQ(info.matStep, 0u);
    EXPECT_EQ(info.selectedSignals, (SelectedSignals{{"Engine", {"Speed"}}}));
}

TEST(MatTree, RealCodecWithTwoDbcFiles) {
    const std::shared_ptr<CSigCodecModule> codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
    ASSERT_TRUE(codec->IsLoaded());
    const std::string dbc = testkit::TestDataDir() + "/dbc/";
    MatSettingInfo info;
    ASSERT_TRUE(LoadMatDbcFiles(codec, {W(dbc + "tesla_can.dbc"), W(dbc + "gm_global_a_lowspeed_1818125.dbc")}, info));

    std::vector<MatTreeMessage> tree = BuildMatTree(*codec, info.dbcHandle.Get(), info.selectedSignals);
    EXPECT_EQ(tree.size(), 44u + 367u);
    const auto steering = std::find_if(tree.begin(), tree.end(), [](auto& m) { return m.name == "DAS_steeringControl"; });
    ASSERT_NE(steering, tree.end());
    ASSERT_EQ(steering->signalItems.size(), 5u);
    EXPECT_TRUE(std::any_of(steering->signalItems.begin(), steering->signalItems.end(),
                            [](auto& s) { return s.name == "DAS_steeringAngleRequest"; }));
    EXPECT_TRUE(steering->checked && steering->signalItems[0].checked);  // nothing chosen yet: all checked
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](auto& m) { return m.name == "Smart_High_Beam_Cust_LS"; }));

    // Choose one signal: reopened, only it is checked.
    for (auto& m : tree)
        for (auto& s : m.signalItems) s.checked = &m == &*steering && s.name == "DAS_steeringAngleRequest";
    AcceptMatTree(tree, false, L"", info);
    tree = BuildMatTree(*codec, info.dbcHandle.Get(), info.selectedSignals);
    int checked = 0;
    for (auto& m : tree)
        for (auto& s : m.signalItems) checked += s.checked ? 1 : 0;
    EXPECT_EQ(checked, 1);

    // The protocol choice reaches the codec.
    SetMatProtocol(info, 0);
    EXPECT_EQ(codec->GetProtocol(info.dbcHandle.Get()), 0);
    SetMatProtocol(info, 1);
    EXPECT_EQ(codec->GetProtocol(info.dbcHandle.Get()), 1);
    EXPECT_EQ(info.protocol, 1u);
}

}  // namespace

}  // namespace convtest
