// A bounded, seeded mutation run over the configuration readers of both families,
// built with their sources under AddressSanitizer and UBSan: every mutated default
// file is loaded by its model and, whatever it took, written again in the file form
// and the device form. Nothing may crash or read outside its buffers.
#include "foundation/Utility.h"
#include "app/config/DeviceCfgDTU.h"
#include "app/config/DeviceCfgDTUMini.h"
#include "app/config/DeviceCfgDTUNet.h"
#include "app/config/DeviceCfgFDJson.h"
#include "platform/ProgramDir.h"
#include "testkit/Mutation.h"
#include "testkit/TestUtil.h"
#include "testkit/fakes/FakeDeviceManager.h"
#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kPieces = {
    "[GEN]\r\n", "\r\n", "\n", "=", "[", "]", "TrgCnt=", "FltCNT=", "Num=", "Count=", "TimerTrgCnt=", "NetFltCnt=",
    "Data=", "Fun=1,,2,", "4294967295", "-1", "-2147483648", "99999999999999999999", "\xFF\xFE",
    "{", "}", "\"", ":", ",", "\"CAN\": {", "\"Table\": {\"Msg0\": {\"MsgData\": [", "\"Rules\": {\"Rule0\": {",
    "\"Space\": [", "\"Trigger0\": {\"Actions\": [{\"Type\": 2, \"Msgs\": [", "1e308", "[1,2,3]", "null", "\\u0000"};

struct Seed {
    int index;
    const char* file;
};
const Seed kSeeds[] = {
    {7, "defconfigkd3.dtu"},   {1, "defconfigkb2.dtu"},    {11, "defconfigke3.dtu"},
    {19, "defconfigfdpd2.json"}, {24, "defconfigfdpa1.json"},
};

std::unique_ptr<IDeviceCfg> MakeModel(int index) {
    switch (index) {
    case 1: return std::make_unique<CDeviceCfgDTUMini>(index);
    case 11: return std::make_unique<CDeviceCfgDTUNet>(index);
    case 19:
    case 24: return std::make_unique<CDeviceCfgFDJson>(index);
    default: return std::make_unique<CDeviceCfgDTU>(index);
    }
}

// What the model took, written again in memory (a file save would only add a disk flush).
void WriteBothForms(IDeviceCfg& model) {
    if (auto* ini = dynamic_cast<CDeviceCfgIni*>(&model)) {
        IniDocument doc;
        ini->WriteFileIni(doc);
        EXPECT_FALSE(IniToLegacyBytes(doc).empty());
        EXPECT_FALSE(ini->BuildDeviceImage().empty());
        return;
    }
    auto& json = dynamic_cast<CDeviceCfgFDJson&>(model);
    std::string text;
    EXPECT_EQ(json.ToJson(text, CANFDDocForm::File), 1);
    EXPECT_EQ(json.ToJson(text, CANFDDocForm::Device), 1);
}

}  // namespace

TEST(ConfigMutation, BoundedRunOverBothFamilies) {
    testkit::TempDir dir;
    plat::SetProgramDirForTesting(dir.path());
    testkit::FakeDeviceManager fake;
    testkit::ScopedDeviceMgr install(&fake);
    std::vector<std::string> seeds;
    std::vector<std::unique_ptr<IDeviceCfg>> models;
    for (const Seed& s : kSeeds) {
        seeds.push_back(testkit::ReadFile(kShippedDir + s.file));
        ASSERT_FALSE(seeds.back().empty()) << s.file;
        models.push_back(MakeModel(s.index));
    }
    const std::wstring input = PathFromNative(dir.file("mutated.cfg"));
    testkit::Mutator mutator(0xC0F1C5, kPieces);
    // A hundred mutations of each file in CI; a search by hand asks for more.
    // Each model reads its own file's mutations only: ctest runs the models
    // in parts (LS_CONFIG_MUTATION_PART of LS_CONFIG_MUTATION_PARTS), every
    // mutation drawn in each so that a model's texts are those of the whole run.
    const int mutations = testkit::EnvCount("LS_CONFIG_MUTATIONS", 500);
    for (int i = 0; i < mutations; ++i) {
        const std::size_t which = static_cast<std::size_t>(i) % seeds.size();
        const std::string text = i < 5 ? seeds[which] : mutator.Mutate(seeds[which], 256 * 1024);
        if (!testkit::InEnvPart("LS_CONFIG_MUTATION_PARTS", "LS_CONFIG_MUTATION_PART", which)) continue;
        ASSERT_TRUE(testkit::WriteFile(dir.file("mutated.cfg"), text));
        IDeviceCfg& model = *models[which];
        const bool loaded = model.LoadFromFile(input);
        if (i < 5) {
            ASSERT_TRUE(loaded) << kSeeds[which].file;
        }
        WriteBothForms(model);
        // The device form of a mutated text too, as an upload would bring it.
        fake.deviceImage = text;
        model.UploadFromDevice(0);
    }
    plat::SetProgramDirForTesting("");
}
