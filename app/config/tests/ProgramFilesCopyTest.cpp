// The build's copy step (cmake/CopyProgramFiles.cmake) puts the shipped files
// beside the program. File > Save as default writes the default
// configurations there too: a default the user saved outlives every later
// build, and a shipped default that changed meanwhile is laid beside it and
// named in the build's output instead of being copied over it.
#include "app/config/CANFDCfg.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IDeviceCfg.h"
#include "foundation/Utility.h"
#include "platform/ProgramDir.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

class ProgramFilesCopy : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(testkit::SourceDir() + "/app/files", shipped, fs::copy_options::recursive);
        RegisterDeviceCfgFamilies();
    }
    void TearDown() override { plat::SetProgramDirForTesting(""); }

    // The copy step as the build runs it; its output is what the build shows.
    std::string CopyStep() {
        const testkit::CommandResult r = testkit::RunCommand(
            "cmake -DSRC=" + testkit::ShellQuote(shipped) + " -DDST=" + testkit::ShellQuote(program) + " -P " +
            testkit::ShellQuote(testkit::SourceDir() + "/cmake/CopyProgramFiles.cmake") + " 2>&1");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }

    // File > Save as default of one model, with one value of the user's own.
    std::string SaveAsDefault(int model) {
        plat::SetProgramDirForTesting(program);
        std::unique_ptr<IDeviceCfg> cfg = CreateDeviceCfg(model);
        EXPECT_EQ(cfg->LoadDefault(), 1);
        if (GetModelFamily(model) == FamilyFdNetJson) {
            CANFDMqttCfg mqtt;
            cfg->GetMqtt(&mqtt);
            mqtt.ClientId = "saved-by-the-user";
            EXPECT_EQ(cfg->SetMqtt(&mqtt), 1);
        } else {
            EXPECT_EQ(cfg->SetDevName(L"saved-by-the-user"), 1);
        }
        EXPECT_EQ(cfg->SaveDefault(), 1);
        plat::SetProgramDirForTesting("");
        const std::string bytes = testkit::ReadFile(Built(Name(model)));
        EXPECT_NE(bytes.find("saved-by-the-user"), std::string::npos);
        return bytes;
    }

    // A new release of a shipped default: one more line at its end.
    void ChangeShipped(const std::string& name) {
        const std::string path = shipped + "/config/" + name;
        ASSERT_TRUE(testkit::WriteFile(path, testkit::ReadFile(path) + "\r\n"));
    }

    static std::string Name(int model) { return PathToNative(GetModelDefaultConfigFile(model)); }
    std::string Built(const std::string& name) const { return program + "/config/" + name; }
    std::string Shipped(const std::string& name) const { return testkit::ReadFile(shipped + "/config/" + name); }
    // Where the shipped file is laid beside the user's: "defconfigkd3.shipped.dtu".
    std::string Beside(const std::string& name) const {
        const fs::path p(name);
        return program + "/config/" + p.stem().string() + ".shipped" + p.extension().string();
    }

    testkit::TempDir dir;
    const std::string shipped = dir.file("files");
    const std::string program = dir.file("bin");
};

TEST_F(ProgramFilesCopy, ADefaultTheUserSavedOutlivesEveryBuild) {
    for (const int model : {7, 19}) {  // an INI family model, a JSON family model
        SCOPED_TRACE(Name(model));
        CopyStep();
        EXPECT_EQ(testkit::ReadFile(Built(Name(model))), Shipped(Name(model)));
        const std::string saved = SaveAsDefault(model);
        // Two builds in a row: the user's default stays, and nothing is laid beside it.
        for (int build = 0; build < 2; ++build) {
            CopyStep();
            EXPECT_EQ(testkit::ReadFile(Built(Name(model))), saved) << "build " << build;
        }
        EXPECT_FALSE(fs::exists(Beside(Name(model))));
        // A release that changes the shipped file: laid beside the user's, and said.
        ChangeShipped(Name(model));
        const std::string out = CopyStep();
        EXPECT_EQ(testkit::ReadFile(Built(Name(model))), saved);
        EXPECT_EQ(testkit::ReadFile(Beside(Name(model))), Shipped(Name(model)));
        EXPECT_NE(out.find("config/" + Name(model)), std::string::npos) << out;
        EXPECT_NE(out.find(fs::path(Beside(Name(model))).filename().string()), std::string::npos) << out;
        // Said once: the next build has nothing new to tell.
        EXPECT_EQ(CopyStep().find(Name(model)), std::string::npos);
        EXPECT_EQ(testkit::ReadFile(Built(Name(model))), saved);
    }
}

TEST_F(ProgramFilesCopy, AnUntouchedDefaultFollowsTheShippedFile) {
    CopyStep();
    const std::string name = Name(2);
    ChangeShipped(name);
    const std::string out = CopyStep();
    EXPECT_EQ(testkit::ReadFile(Built(name)), Shipped(name));
    EXPECT_FALSE(fs::exists(Beside(name)));
    EXPECT_EQ(out.find(name), std::string::npos) << out;
}

// A program folder an older build filled keeps no record of what it shipped:
// a default that differs from the shipped file may be the user's, so it stays.
TEST_F(ProgramFilesCopy, ADefaultOfUnknownOriginIsKept) {
    fs::copy(shipped, program, fs::copy_options::recursive);
    const std::string name = Name(22);
    ASSERT_TRUE(testkit::WriteFile(Built(name), "{\"DevName\": \"mine\"}"));
    const std::string out = CopyStep();
    EXPECT_EQ(testkit::ReadFile(Built(name)), "{\"DevName\": \"mine\"}");
    EXPECT_EQ(testkit::ReadFile(Beside(name)), Shipped(name));
    EXPECT_NE(out.find(name), std::string::npos) << out;
    // The others were the shipped files: nothing to say about them.
    EXPECT_EQ(out.find(Name(2)), std::string::npos) << out;
}

}  // namespace
