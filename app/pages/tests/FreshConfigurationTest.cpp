// A model's shipped configuration, opened through every page of the model and
// saved without an edit, is written back unchanged: no page corrects a value
// that the user did not touch, one page at a time nor all of them together in
// the program's order. And no page hands its model's configuration a
// value for an item the model does not keep: that value would be lost without
// a word. (Asking for such an item is allowed: pages read the "not supported"
// answer to learn what their model keeps.)
#include "app/config/CANFDCfg.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "foundation/Utility.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/TestUtil.h"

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

// Names every key whose value differs, with both values.
void ReportChangedKeys(const std::string& before, const std::string& after, const std::string& who) {
    const auto was = testkit::FlattenDocument(before), is = testkit::FlattenDocument(after);
    for (const std::string& key : testkit::ChangedKeys(before, after)) {
        const auto a = was.find(key), b = is.find(key);
        ADD_FAILURE() << who << " changed " << key << ": " << (a == was.end() ? "(none)" : a->second) << " -> "
                      << (b == is.end() ? "(none)" : b->second);
    }
}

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
        ReportChangedKeys(doc, saved, "page " + std::to_string(pageId));
        doc = saved;
    }
}

// The shipped file without its "Password" line: a document carries the
// password only when it is written while a USB device is current.
std::string WithoutPassword(const std::string& json) {
    const size_t at = json.find("\t\"Password\":");
    if (at == std::string::npos) return json;
    const size_t end = json.find('\n', at);
    return json.substr(0, at) + json.substr(end + 1);
}

// The program's own road (which the page-at-a-time test above does not take),
// then the configuration into the default file, as when the program exits.
// Returns the default file's bytes.
std::string SavedAsTheProgramDoes(testkit::PageHarness& h) {
    h.SaveThroughAllPages();
    EXPECT_EQ(h.Cfg().SaveDefault(), 1);
    return testkit::ReadFile(PathToNative(GetDefaultConfigReadPath(h.Model())));
}

TEST_P(FreshConfiguration, LoadedAllThenSavedAllAsTheProgramDoesKeepsTheShippedFileByteForByte) {
    const int model = GetParam();
    testkit::PageHarness h(model);
    const std::string shippedPath = testkit::SourceDir() + "/app/files/config/" +
                                    PathToNative(GetModelDefaultConfigFile(model));
    std::string shipped = testkit::ReadFile(shippedPath);
    ASSERT_FALSE(shipped.empty()) << shippedPath;
    if (h.IsJson() && h.Devices().device.ConnKind != DevConnUsb) shipped = WithoutPassword(shipped);
    const std::string saved = SavedAsTheProgramDoes(h);
    ReportChangedKeys(shipped, saved, "the pages");
    EXPECT_TRUE(saved == shipped) << "the default file differs from " << shippedPath;
}

// The other side of the UART shares: a LIN channel that does run as UART
// keeps its share on the same road (and, being on, turns the LIN row on).
TEST(FreshConfigurationUart, AChannelRunAsUartKeepsItsShare) {
    testkit::PageHarness h(15);  // runs LIN channels as UART
    std::vector<CANFDLinChannelCfg> lin;
    h.Cfg().GetParam(IDeviceCfg::ParamLinList, &lin, sizeof lin);
    ASSERT_EQ(lin.size(), 4u);
    lin[1].Enable = 1;
    lin[1].Mode = 1;
    h.Cfg().SetParam(IDeviceCfg::ParamLinList, &lin, sizeof lin);
    CANFDRecorderCfg rec;
    h.Cfg().GetRecorder(&rec);
    rec.CAN.Space = {15, 15, 15, 15};
    rec.UART.Space = {0, 20, 0, 0};
    rec.LIN.Space = {20};
    h.Cfg().SetRecorder(&rec);
    const std::string before = h.WrittenDocument();
    const std::string saved = SavedAsTheProgramDoes(h);
    ReportChangedKeys(before, saved, "the pages");
    EXPECT_TRUE(saved == before);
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
