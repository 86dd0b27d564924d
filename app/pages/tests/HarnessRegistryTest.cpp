// A harness that builds only its model's configuration: the registry holds
// that model's configuration, loaded from its shipped file as a full registry
// would load it, and none of another model; a configuration built while it
// stands (a fresh one to compare with) is still the real one of its class.
#include "app/config/DeviceCfgMgr.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/PageHarness.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One model of each configuration class: USB, mini USB, network, CAN FD.
constexpr int kModels[] = {0, 1, 8, 15};

// The first harness of the program builds the registry itself.
TEST(HarnessRegistry, ItsModelOnlyHoldsTheModelsConfigurationAlone) {
    for (int model : kModels) {
        SCOPED_TRACE("model " + std::to_string(model));
        std::string only;
        {
            testkit::PageHarness h(model, testkit::Registry::ItsModelOnly);
            only = h.LoadedDocument();
            CDeviceCfgMgr* configs = CDeviceCfgMgr::GetInstance();
            ASSERT_NE(configs->GetCfg(model), nullptr);
            EXPECT_EQ(&h.Cfg(), configs->GetCfg(model));
            for (int other : kModels) {
                if (other == model) continue;
                EXPECT_EQ(configs->GetCfg(other), nullptr) << "model " << other;
                const std::unique_ptr<IDeviceCfg> fresh = CreateDeviceCfg(other);
                const std::string path = h.Folder() + "/fresh" + std::to_string(other);
                EXPECT_TRUE(fresh && fresh->SaveToFile(QString::fromStdString(path).toStdWString())) << "model " << other;
                EXPECT_FALSE(testkit::ReadFile(path).empty()) << "model " << other;
            }
        }
        testkit::PageHarness full(model);
        EXPECT_EQ(only, full.LoadedDocument());
        for (int other : kModels) EXPECT_NE(CDeviceCfgMgr::GetInstance()->GetCfg(other), nullptr) << "model " << other;
    }
}

}  // namespace
