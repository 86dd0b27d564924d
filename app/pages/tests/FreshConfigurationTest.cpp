// A model's shipped configuration, opened through every page of the model and
// saved without an edit, is written back unchanged: no page corrects a value
// that the user did not touch.
#include "app/config/DeviceModelInfo.h"
#include "testkit/pages/PageHarness.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::vector<int> ModelsWithPages() {
    std::vector<int> models;
    for (int m = 0; m < kDeviceModelCount; ++m)
        if (const DeviceModelInfo* info = FindDeviceModel(m); info && !info->PageIds().empty()) models.push_back(m);
    return models;
}

class FreshConfiguration : public ::testing::TestWithParam<int> {};

TEST_P(FreshConfiguration, OpensAndSavesUnchangedThroughEveryPage) {
    testkit::PageHarness h(GetParam());
    std::string doc = h.LoadedDocument();
    std::set<int> pages;  // the configuration pages among the model's modules
    for (const auto& [pageId, model] : testkit::RegisteredPagesAndModels())
        if (model == GetParam()) pages.insert(pageId);
    for (int pageId : FindDeviceModel(GetParam())->PageIds()) {
        if (!pages.count(pageId)) continue;
        h.Open(pageId);
        const std::string saved = h.SavedDocument();
        const auto before = testkit::FlattenDocument(doc), after = testkit::FlattenDocument(saved);
        for (const std::string& key : testkit::ChangedKeys(doc, saved)) {
            const auto was = before.find(key), is = after.find(key);
            ADD_FAILURE() << "page " << pageId << " changed " << key << ": "
                          << (was == before.end() ? "(none)" : was->second) << " -> "
                          << (is == after.end() ? "(none)" : is->second);
        }
        doc = saved;
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, FreshConfiguration, ::testing::ValuesIn(ModelsWithPages()),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

}  // namespace
