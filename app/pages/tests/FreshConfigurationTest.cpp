// A model's shipped configuration, opened through every page of the model and
// saved without an edit, is written back unchanged: no page corrects a value
// that the user did not touch. And no page hands its model's configuration a
// value for an item the model does not keep: that value would be lost without
// a word. (Asking for such an item is allowed: pages read the "not supported"
// answer to learn what their model keeps.)
#include "app/config/DeviceModelInfo.h"
#include "testkit/pages/PageHarness.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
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

std::vector<std::string> g_notKept;

TEST_P(FreshConfiguration, EveryPageStoresOnlyItemsItsModelKeeps) {
    testkit::PageHarness h(GetParam());
    std::set<int> pages;
    for (const auto& [pageId, model] : testkit::RegisteredPagesAndModels())
        if (model == GetParam()) pages.insert(pageId);
    static const IDeviceCfg* watched;
    watched = &h.Cfg();
    IDeviceCfg::SetNotKeptObserver([](const IDeviceCfg* cfg, const char* item) {
        if (cfg == watched && std::string_view(item).starts_with("Set")) g_notKept.push_back(item);
    });
    for (int pageId : FindDeviceModel(GetParam())->PageIds()) {
        if (!pages.count(pageId)) continue;
        g_notKept.clear();
        h.Open(pageId);
        h.Save();
        for (const std::string& item : g_notKept) ADD_FAILURE() << "page " << pageId << " called " << item;
    }
    IDeviceCfg::SetNotKeptObserver(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shipped, FreshConfiguration, ::testing::ValuesIn(ModelsWithPages()),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

}  // namespace
