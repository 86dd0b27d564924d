// What holds for every registered page, with every model whose page list
// holds it: load then save changes nothing but the page's declared keys and
// is stable after that; bound controls and texts exist in both languages;
// number fields clamp by their rule; texts fit and controls do not overlap.
// Pages registered later are covered without a line here.
#include "app/kit/RangeNumber.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using PageAndModel = std::pair<int, int>;

class GenericPage : public ::testing::TestWithParam<PageAndModel> {
protected:
    int PageId() const { return GetParam().first; }
    int Model() const { return GetParam().second; }
};

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

TEST_P(GenericPage, LoadThenSaveKeepsTheConfiguration) {
    testkit::PageHarness h(Model());
    CFormPage& page = h.Open(PageId());
    const std::string first = h.SavedDocument();
    const std::vector<std::string> allowed = page.KeysChangedOnLoad();
    for (const std::string& key : testkit::ChangedKeys(h.LoadedDocument(), first))
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), key), allowed.end())
            << "the page changed " << key << " without an edit";
    // Whatever the first load corrected, a second load and save is exact.
    h.Load();
    EXPECT_EQ(h.SavedDocument(), first);
}

TEST_P(GenericPage, BoundControlsAndTextsExistInBothLanguages) {
    testkit::PageHarness h(Model());
    CFormPage& page = h.Open(PageId());
    for (const FieldInfo& f : page.BoundFields()) {
        EXPECT_NE(page.GetDlgItem(f.ctrlId), nullptr) << "field control " << f.ctrlId;
        if (f.labelId) EXPECT_NE(page.GetDlgItem(f.labelId), nullptr) << "label " << f.labelId;
    }
    for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        h.SetLanguage(lang);
        EXPECT_GT(page.BoundTexts().Size(), 0u) << "the page binds no text";
        const auto empty = testkit::EmptyBoundTexts(page);
        EXPECT_TRUE(empty.empty()) << Join(empty);
    }
}

TEST_P(GenericPage, NumberFieldsClampByTheirRule) {
    testkit::PageHarness h(Model());
    CFormPage& page = h.Open(PageId());
    for (const FieldInfo& f : page.BoundFields()) {
        if (f.kind != FieldKind::Number) continue;
        auto* edit = page.Ctrl<CRangeNumber>(f.ctrlId);
        if (!edit || !edit->isEnabled()) continue;
        const NumberRule& r = f.rule;
        SCOPED_TRACE("field " + std::to_string(f.ctrlId));
        if (r.max < INT64_MAX) {
            h.Type(f.ctrlId, r.Text(r.max + 1));
            EXPECT_EQ(edit->text(), r.Text(r.max));
        }
        if (r.min > 0) {
            h.Type(f.ctrlId, r.Text(r.min - 1));
            EXPECT_EQ(edit->text(), r.Text(r.Clamped(r.min - 1)));
        }
    }
}

TEST_P(GenericPage, TextsFitAndControlsDoNotOverlap) {
    testkit::PageHarness h(Model());
    CFormPage& page = h.Open(PageId());
    for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        h.SetLanguage(lang);
        page.resize(page.sizeHint().expandedTo(QSize(800, 560)));
        page.adjustSize();
        page.resize(page.size().expandedTo(QSize(800, 560)));
        const auto clipped = testkit::ClippedTexts(&page);
        EXPECT_TRUE(clipped.empty()) << Join(clipped);
        const auto overlaps = testkit::OverlappingControls(&page);
        EXPECT_TRUE(overlaps.empty()) << Join(overlaps);
    }
}

std::string CaseName(const ::testing::TestParamInfo<PageAndModel>& info) {
    return "page" + std::to_string(info.param.first) + "_model" + std::to_string(info.param.second);
}

INSTANTIATE_TEST_SUITE_P(Registered, GenericPage, ::testing::ValuesIn(testkit::RegisteredPagesAndModels()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GenericPage);

}  // namespace
