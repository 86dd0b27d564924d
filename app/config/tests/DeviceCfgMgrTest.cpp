/*
 * Checks the device configuration registry and the helpers around it: which class serves a model
 * index, which object the forwarders ask, and where and when default files are written. Spy
 * configurations are registered as factories, and the index and class they carry show which
 * factory built an object. Registration is kept outside the registry, so a test puts its factories
 * in place before building the registry that should use them. The fixture supplies a temporary
 * program directory, below which the configuration folder and default files appear.
 */
#include "app/config/DeviceCfgMgr.h"

#include "foundation/Utility.h"
#include "app/config/DeviceCfgDTU.h"
#include "app/config/DeviceCfgNull.h"
#include "platform/ProgramDir.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

// A family configuration as the family classes register it: it knows its
// index and class and answers a few items so the forwarders can be seen.
class SpyCfg : public IDeviceCfg {
public:
    SpyCfg(int index, DeviceCfgClass cls) : index(index), cls(cls) {}
    std::wstring GetDevName() override { return L"dev" + std::to_wstring(index); }
    std::wstring GetTmNDAUD() override { return L"ud" + std::to_wstring(index); }
    std::wstring GetNetRAddr(unsigned i) override { return i < 3 ? L"addr" + std::to_wstring(i) : L""; }
    std::wstring GetSmsNum(unsigned i) override { return L"num" + std::to_wstring(i); }
    // Returns the argument together with the object's own index, so one result shows that both
    // arrived: entry 4 asked of index 3 gives {4, 3}.
    std::vector<int> GetSmsFun(unsigned i) override { return {static_cast<int>(i), index}; }
    const int index;
    const DeviceCfgClass cls;
};

// A factory receives nothing but the index, so the class is fixed as a template argument and each
// instantiation is a separate function to register.
template <DeviceCfgClass Cls>
std::unique_ptr<IDeviceCfg> MakeSpy(int index) {
    return std::make_unique<SpyCfg>(index, Cls);
}

// Registers the spies for the four family classes and removes them again.
class FamilyFactories {
public:
    FamilyFactories() {
        RegisterDeviceCfgFactory(DeviceCfgClass::DTU, &MakeSpy<DeviceCfgClass::DTU>);
        RegisterDeviceCfgFactory(DeviceCfgClass::DTUMini, &MakeSpy<DeviceCfgClass::DTUMini>);
        RegisterDeviceCfgFactory(DeviceCfgClass::DTUNet, &MakeSpy<DeviceCfgClass::DTUNet>);
        RegisterDeviceCfgFactory(DeviceCfgClass::FDJson, &MakeSpy<DeviceCfgClass::FDJson>);
    }
    // Registration outlives this object unless it is undone. A null factory removes the entry, so
    // later tests again get null configurations for these classes.
    ~FamilyFactories() {
        for (DeviceCfgClass cls : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet,
                                   DeviceCfgClass::FDJson})
            RegisterDeviceCfgFactory(cls, nullptr);
    }
};

// The program directory is process-wide state, so it is pointed at the test's own folder before
// the body runs and reset afterwards.
class DeviceCfgMgrTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetProgramDirForTesting(dir.path()); }
    void TearDown() override { plat::SetProgramDirForTesting(""); }
    testkit::TempDir dir;
};

TEST_F(DeviceCfgMgrTest, EachIndexGetsItsFamilyClass) {
    using C = DeviceCfgClass;
    // Positions are the model indexes 0 to 24; 13 and 14 have no model and expect the null class.
    const C expected[kDeviceModelCount] = {
        C::DTU,    C::DTUMini, C::DTU,    C::DTU,    C::DTU,    C::DTUMini, C::DTU,    C::DTU,    C::DTUNet,
        C::DTU,    C::DTUNet,  C::DTUNet, C::DTUNet, C::Null,   C::Null,    C::FDJson, C::FDJson, C::FDJson,
        C::FDJson, C::FDJson,  C::FDJson, C::FDJson, C::FDJson, C::FDJson,  C::FDJson,
    };
    // Declared before the registry so that the spies are known when it creates its objects, and
    // destroyed after it because locals go in reverse order.
    FamilyFactories factories;
    CDeviceCfgMgr registry;
    for (int i = 0; i < kDeviceModelCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetDeviceCfgClass(i), expected[i]);
        IDeviceCfg* cfg = registry.GetCfg(i);
        ASSERT_NE(cfg, nullptr);
        if (expected[i] == C::Null) {
            EXPECT_NE(dynamic_cast<CDeviceCfgNull*>(cfg), nullptr);
            continue;
        }
        auto* spy = dynamic_cast<SpyCfg*>(cfg);
        ASSERT_NE(spy, nullptr);
        EXPECT_EQ(spy->index, i);
        EXPECT_EQ(spy->cls, expected[i]);
    }
    // GetCfg answers null just past the table and just below it, whereas GetCurCfg still hands out
    // an object for such an index.
    EXPECT_EQ(registry.GetCfg(kDeviceModelCount), nullptr);
    EXPECT_EQ(registry.GetCfg(-1), nullptr);
}

// Relies on no family factory being left over from another test; a class without one falls back to
// the null configuration.
TEST_F(DeviceCfgMgrTest, WithoutFactoriesEveryIndexIsNull) {
    CDeviceCfgMgr registry;
    EXPECT_EQ(registry.GetFamily(), 0);
    EXPECT_EQ(registry.GetCurrent(), 0);
    for (int i = 0; i < kDeviceModelCount; ++i)
        EXPECT_NE(dynamic_cast<CDeviceCfgNull*>(registry.GetCfg(i)), nullptr) << i;
}

TEST_F(DeviceCfgMgrTest, NullKindCannotBeReplaced) {
    EXPECT_FALSE(RegisterDeviceCfgFactory(DeviceCfgClass::Null, &MakeSpy<DeviceCfgClass::Null>));
    EXPECT_NE(dynamic_cast<CDeviceCfgNull*>(CreateDeviceCfg(13).get()), nullptr);
}

TEST_F(DeviceCfgMgrTest, ExistingRegistryKeepsItsObjects) {
    CDeviceCfgMgr registry;
    IDeviceCfg* before = registry.GetCfg(0);
    FamilyFactories factories;
    // A later registration affects new creations; the registry goes on returning the object it had
    // already handed out.
    EXPECT_EQ(registry.GetCfg(0), before);
    EXPECT_NE(dynamic_cast<SpyCfg*>(CreateDeviceCfg(0).get()), nullptr);
}

TEST_F(DeviceCfgMgrTest, ForwardersAskTheCurrentObject) {
    FamilyFactories factories;
    CDeviceCfgMgr registry;
    registry.SetCurrent(3);
    // Changing the family must leave the chosen index at 3, which the checks below rely on.
    registry.SetFamily(FamilyUsbIni);
    EXPECT_EQ(registry.GetCurCfg(), registry.GetCfg(3));
    EXPECT_EQ(registry.GetCurDevName(), L"dev3");
    EXPECT_EQ(registry.GetCurTmNDAUD(), L"ud3");
    EXPECT_EQ(registry.GetCurNetRAddr(1), L"addr1");
    EXPECT_EQ(registry.GetCurNetRAddr(3), L"");
    EXPECT_EQ(registry.GetCurSmsNum(2), L"num2");
    EXPECT_EQ(registry.GetCurSmsFun(4), (std::vector<int>{4, 3}));

    // An index without a model, or one outside the table, answers with the
    // base values instead of reaching past the table.
    for (int current : {13, 25, -1, 1000}) {
        SCOPED_TRACE(current);
        registry.SetCurrent(current);
        ASSERT_NE(registry.GetCurCfg(), nullptr);
        EXPECT_EQ(registry.GetCurDevName(), L"");
        EXPECT_EQ(registry.GetCurNetRAddr(0), L"");
        EXPECT_TRUE(registry.GetCurSmsFun(0).empty());
        EXPECT_EQ(registry.GetCurCfg()->GetCmpTime(), 1000);
    }
}

TEST_F(DeviceCfgMgrTest, ConfigurationFolderAndDefaultFiles) {
    const std::string folder = dir.path() + "/config";
    CDeviceCfgMgr registry;
    struct stat st {};
    // Building the registry is what creates the folder, as nothing else in this test has asked for
    // it.
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    std::wstring out = L"unchanged";
    ASSERT_TRUE(GetConfigDirectory(out));
    EXPECT_EQ(PathToNative(out), folder + "/");

    EXPECT_EQ(PathToNative(GetDefaultConfigPath(0)), folder + "/defconfigkc1.dtu");
    EXPECT_EQ(PathToNative(GetDefaultConfigPath(15)), folder + "/defconfigfdpb2.json");
    EXPECT_EQ(PathToNative(GetDefaultConfigPath(30)), folder + "/defconfig.dtu");

    // A written default is read back from where it was written.
    ASSERT_TRUE(testkit::WriteFile(folder + "/defconfigkb2.dtu", "[GEN]\r\n"));
    EXPECT_EQ(GetDefaultConfigReadPath(1), GetDefaultConfigPath(1));

    // A second registry finds the folder in place.
    CDeviceCfgMgr again;
    EXPECT_EQ(::stat(folder.c_str(), &st), 0);
}

// Closing the program saves every model's default: files it did not change stay untouched.
TEST_F(DeviceCfgMgrTest, DefaultFilesAreWrittenOnlyWhenTheirBytesChange) {
    // No registry is built here, so the folder has to be created explicitly before the first save.
    CreateConfigDirectory();
    const std::string path = PathToNative(GetDefaultConfigPath(0));
    auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    std::wstring nothingUnread;
    ASSERT_TRUE(SaveDefaultConfigBytes(0, "[GEN]\r\nDevType=0\r\n", nothingUnread));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    // The same bytes again: the file is not replaced (a replacement is a new inode).
    ASSERT_TRUE(SaveDefaultConfigBytes(0, "[GEN]\r\nDevType=0\r\n", nothingUnread));
    EXPECT_EQ(inode(), first);
    // Other bytes replace it.
    ASSERT_TRUE(SaveDefaultConfigBytes(0, "[GEN]\r\nDevType=0\r\nName=x\r\n", nothingUnread));
    EXPECT_EQ(testkit::ReadFile(path), "[GEN]\r\nDevType=0\r\nName=x\r\n");

    // A real configuration saved twice writes once.
    CDeviceCfgDTU cfg(0);
    // Index 0 shares the path used above, so the first save settles the file on this object's
    // image and the second must leave the inode alone.
    ASSERT_EQ(cfg.SaveDefault(), 1);
    const ino_t saved = inode();
    ASSERT_EQ(cfg.SaveDefault(), 1);
    EXPECT_EQ(inode(), saved);
    EXPECT_EQ(testkit::ReadFile(path), cfg.BuildFileImage());
}

}  // namespace
