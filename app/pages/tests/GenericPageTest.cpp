// What holds for every registered page, with every model whose page list
// holds it: load then save changes nothing but the page's declared keys and
// is stable after that; documents with a different valid value in every key
// of the page's field tables load and save unchanged, and so do texts of
// every code page in its text rows; an edit of each bound
// control changes its own key and nothing else; bound controls and texts
// exist in both languages and English texts hold no Chinese; number fields
// clamp by their rule while typing, on leaving, on save and on load; texts
// fit and controls do not overlap; every row has the control, kind, range,
// factory value and bit meaning that the row table (testkit/pages/
// PageRowTable.txt) gives it; tabbing through every field and saving leaves
// the document byte for byte as it was. Pages registered later are covered
// without a line here; ctest runs the cases group by group (the test names
// start with the page's group).
#include "app/kit/TabHost.h"
#include "app/kit/RangeNumber.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/FieldDrive.h"
#include "testkit/pages/FocusRoad.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/PageRowOracle.h"
#include "testkit/pages/TextChecks.h"
#include "testkit/pages/VariedDocument.h"
#include "testkit/ForeignTexts.h"

#include <QAction>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Whether the control shows the mark of a text it keeps as loaded: the
// warning its edit carries.
bool ShowsKeptMark(const QWidget* control) {
    if (!control) return false;
    for (const QAction* mark : control->findChildren<QAction*>(QStringLiteral("keptMark")))
        if (mark->isVisible()) return true;
    return false;
}

// A document's text as its bytes: an encoded key's decoded.
std::string DecodedText(const std::string& stored, const std::string& key) {
    return testkit::StoredFormOf(key).kind == testkit::StoredForm::Kind::Encoded ? testkit::DecodeStoredText(stored)
                                                                                 : stored;
}

struct PageCase {
    std::string group;
    int pageId;
    int model;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.group << " page " << c.pageId << " model " << c.model; }

class GenericPage : public ::testing::TestWithParam<PageCase> {
protected:
    int PageId() const { return GetParam().pageId; }
    int Model() const { return GetParam().model; }
};

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

bool Contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The rows whose key the tests can vary: named, held by the model's document
// as the row shows it (the row table says which are not), and shown for this model.
std::vector<FieldInfo> KeyedRows(const CFormPage& page, int model) {
    std::vector<FieldInfo> rows;
    for (const FieldInfo& f : page.BoundFields()) {
        if (f.key.empty() || testkit::TableLeavesKeyToPage(page.PageId(), model, f)) continue;
        const QWidget* w = FindCtrlById(f.within ? f.within : &page, f.ctrlId);
        if (w && !w->isHidden()) rows.push_back(f);
    }
    return rows;
}

// Keys a number row may correct on load: its value outside the range becomes the clamped one.
std::vector<std::string> ClampedOnLoad(const CFormPage& page, const std::map<std::string, std::string>& loaded) {
    std::vector<std::string> keys;
    for (const FieldInfo& f : page.BoundFields()) {
        if (f.kind != FieldKind::Number || f.key.empty()) continue;
        auto it = loaded.find(f.key);
        if (it == loaded.end()) continue;
        const std::int64_t shown = std::stoll(it->second) / f.scale;
        if (shown != f.rule.Clamped(shown)) keys.push_back(f.key);
    }
    return keys;
}

// The keys that differ between what the page loaded and what it saved,
// beyond those it declares and the numbers it clamped.
std::vector<std::string> UnexpectedChanges(const CFormPage& page, const std::string& loaded, const std::string& saved) {
    const auto& before = testkit::FlattenedDocument(loaded);
    const auto& after = testkit::FlattenedDocument(saved);
    const std::vector<std::string> allowed = page.KeysChangedOnLoad();
    const std::vector<std::string> clamped = ClampedOnLoad(page, before);
    std::vector<std::string> out;
    for (const std::string& key : testkit::ChangedKeys(loaded, saved)) {
        if (Contains(allowed, key)) continue;
        const auto a = before.find(key), b = after.find(key);
        if (Contains(clamped, key)) {
            // A clamped number holds its bound now.
            for (const FieldInfo& f : page.BoundFields())
                if (f.key == key && b != after.end() && a != before.end() &&
                    std::stoll(b->second) != f.rule.Clamped(std::stoll(a->second) / f.scale) * f.scale) {
                    out.push_back(key + ": " + a->second + " -> " + b->second + " (not its clamped value)");
                }
            continue;
        }
        out.push_back(key + ": " + (a == before.end() ? "(none)" : a->second) + " -> " +
                      (b == after.end() ? "(none)" : b->second));
    }
    return out;
}

TEST_P(GenericPage, LoadThenSaveKeepsTheConfiguration) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    const std::string first = h.SavedDocument();
    const auto unexpected = UnexpectedChanges(page, h.LoadedDocument(), first);
    EXPECT_TRUE(unexpected.empty()) << "the page changed without an edit:" << Join(unexpected);
    // Whatever the first load corrected, a second load and save is exact.
    h.Load();
    EXPECT_EQ(testkit::ChangedKeys(first, h.SavedDocument()), std::vector<std::string>{});
}

TEST_P(GenericPage, VariedDocumentsKeepEveryRow) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    const std::vector<FieldInfo> rows = KeyedRows(page, h.Model());
    if (rows.empty()) GTEST_SKIP() << "no row of the page names its key";
    const std::string defaults = h.LoadedDocument();
    for (int variant = 0; variant < testkit::VariantCount(rows); ++variant) {
        SCOPED_TRACE("variant " + std::to_string(variant));
        const testkit::VariedDocument varied = testkit::VaryDocument(defaults, rows, variant);
        EXPECT_TRUE(varied.problems.empty()) << Join(varied.problems);
        const std::string loaded = h.LoadDocument(varied.bytes);
        // The configuration itself keeps what the document holds.
        const auto& want = testkit::FlattenedDocument(varied.bytes);
        const auto& got = testkit::FlattenedDocument(loaded);
        for (const std::string& key : varied.keys)
            EXPECT_EQ(got.count(key) ? got.at(key) : "(none)", want.at(key)) << "the configuration does not keep " << key;
        h.Load();
        const std::string saved = h.SavedDocument();
        const auto unexpected = UnexpectedChanges(page, loaded, saved);
        EXPECT_TRUE(unexpected.empty()) << "load and save changed:" << Join(unexpected);
        h.Load();
        EXPECT_EQ(testkit::ChangedKeys(saved, h.SavedDocument()), std::vector<std::string>{}) << "a second save differs";
    }
}

// Texts as the files of other tools, editors and countries hold them (the
// legacy code page, UTF-8, Latin-1, bytes the code page does not decode) in
// every text row of the page, each row taking each kind in turn: the
// configuration keeps their bytes, and the page, loaded and saved without an
// edit, saves them unchanged; a row that cannot show them (bytes the code page
// does not decode) says so with its mark.
TEST_P(GenericPage, TextsOfEveryCodePageAreSavedAsTheyStand) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    const std::vector<FieldInfo> rows = KeyedRows(page, h.Model());
    std::vector<std::string> texts;
    for (const testkit::ForeignText& t : testkit::ForeignTexts()) texts.push_back(t.bytes);
    const std::string defaults = h.LoadedDocument();
    for (int variant = 0; variant < static_cast<int>(texts.size()); variant += 2) {
        const testkit::VariedDocument varied = testkit::WithTexts(defaults, rows, texts, variant);
        if (varied.keys.empty()) GTEST_SKIP() << "no row of the page holds a text";
        EXPECT_TRUE(varied.problems.empty()) << Join(varied.problems);
        const auto& want = testkit::FlattenedDocument(varied.bytes);
        const std::string loaded = h.LoadDocument(varied.bytes);
        h.Load();
        const std::string saved = h.SavedDocument();
        for (const std::string& key : varied.keys) {
            SCOPED_TRACE(key + " holding " + testkit::EscapedBytes(want.at(key)));
            const auto& kept = testkit::FlattenedDocument(loaded);
            EXPECT_EQ(testkit::EscapedBytes(kept.count(key) ? kept.at(key) : "(none)"), testkit::EscapedBytes(want.at(key)))
                << "the configuration does not keep the text";
            const auto& after = testkit::FlattenedDocument(saved);
            const std::string got = after.count(key) ? after.at(key) : "(none)";
            EXPECT_EQ(testkit::EscapedBytes(got), testkit::EscapedBytes(want.at(key))) << "the page does not keep the text";
        }
        for (const FieldInfo& f : rows) {
            const auto at = std::find(varied.keys.begin(), varied.keys.end(), f.key);
            if (at == varied.keys.end()) continue;
            const std::string text = DecodedText(want.at(f.key), f.key);
            const bool undecoded = std::any_of(testkit::ForeignTexts().begin(), testkit::ForeignTexts().end(),
                                               [&](const testkit::ForeignText& t) {
                                                   return t.bytes == text && std::string(t.kind).rfind("bytes", 0) == 0;
                                               });
            if (!undecoded) continue;
            const QWidget* control = FindCtrlById(f.within ? f.within : &page, f.ctrlId);
            EXPECT_TRUE(ShowsKeptMark(control)) << "control " << f.ctrlId << " of " << f.key << " shows "
                                                << testkit::EscapedBytes(want.at(f.key)) << " without its mark";
        }
    }
}

TEST_P(GenericPage, EachControlChangesItsOwnKeyOnly) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    const std::vector<FieldInfo> rows = KeyedRows(page, h.Model());
    if (rows.empty()) GTEST_SKIP() << "no row of the page names its key";
    const std::string defaults = h.LoadedDocument();
    std::set<size_t> done;
    // Each variant switches other boxes on: a control disabled in one is reached in another.
    const std::string variedFile = h.Folder() + (h.IsJson() ? "/each.json" : "/each.dtu");
    for (int variant = 0; variant < testkit::VariantCount(rows) && done.size() < rows.size(); ++variant) {
        ASSERT_TRUE(testkit::WriteFile(variedFile, testkit::VaryDocument(defaults, rows, variant).bytes));
        // Whether the page still stands as the variant loaded it: a control out
        // of reach is left alone, so the next row needs no new load.
        bool asLoaded = false;
        std::string before;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (done.count(i)) continue;
            // Each edit starts from the variant as loaded: an earlier edit may have disabled this control.
            // (Loaded as a file is opened; what the configuration writes back is the save below.)
            if (!asLoaded) {
                EXPECT_TRUE(h.Cfg().LoadFromFile(QString::fromStdString(variedFile).toStdWString())) << "variant " << variant;
                h.Load();
                before = h.SavedDocument();
                asLoaded = true;
            }
            const FieldInfo& f = rows[i];
            const testkit::FieldEdit edit = testkit::EditField(&page, f, h.IsJson());
            if (!edit.done) continue;
            asLoaded = false;
            done.insert(i);
            const std::string after = h.SavedDocument();
            SCOPED_TRACE("control " + std::to_string(f.ctrlId) + ", key " + f.key);
            EXPECT_EQ(testkit::ChangedKeys(before, after), std::vector<std::string>{f.key});
            const auto& a = testkit::FlattenedDocument(before);
            const auto& b = testkit::FlattenedDocument(after);
            if (edit.valueKnown && b.count(f.key)) {
                EXPECT_EQ(b.at(f.key), edit.expected);
            }
            if (f.bit >= 0 && a.count(f.key) && b.count(f.key)) {
                EXPECT_EQ(std::stoll(a.at(f.key)) ^ std::stoll(b.at(f.key)), std::int64_t{1} << f.bit)
                    << "the box is not bit " << f.bit;
            }
        }
    }
}

// The focus road: the user tabs through every field of the page (of every tab),
// entering and leaving each, edits nothing and saves. The document is the one
// saved without the road, byte for byte, and no field complained. Over the
// shipped document and over the documents in which every row holds another
// value (so that the fields the shipped one greys out are reached too).
TEST_P(GenericPage, TabbingThroughEveryFieldChangesNothing) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    const std::vector<FieldInfo> rows = KeyedRows(page, h.Model());
    std::vector<std::pair<std::string, std::string>> documents = {{"shipped document", h.LoadedDocument()}};
    for (int v = 0; !rows.empty() && v < testkit::VariantCount(rows); ++v)
        documents.emplace_back("varied document " + std::to_string(v), testkit::VaryDocument(h.LoadedDocument(), rows, v).bytes);
    for (const auto& [what, bytes] : documents) {
        SCOPED_TRACE(what);
        h.LoadDocument(bytes);
        h.Load();
        const std::string untouched = h.SavedDocument();
        h.Load();
        const size_t boxes = h.boxes.shown.size();
        const testkit::FocusRoad road = testkit::TabThroughEveryField(&page);
        const std::string saved = h.SavedDocument();
        if (saved != untouched) {
            const auto& a = testkit::FlattenedDocument(untouched);
            std::vector<std::string> changes;
            for (const std::string& key : testkit::ChangedKeys(untouched, saved)) {
                const auto& b = testkit::FlattenedDocument(saved);
                changes.push_back(key + ": " + (a.count(key) ? a.at(key) : "(none)") + " -> " +
                                  (b.count(key) ? b.at(key) : "(none)"));
            }
            ADD_FAILURE() << "tabbing through the fields changed the document:" << Join(changes)
                          << "\nfields entered:" << Join(road.entered);
        }
        EXPECT_EQ(h.boxes.shown.size(), boxes) << "leaving a field nobody edited raised a message";
    }
}

// Every row names the key it is saved under (from its record's description),
// so that the checks above reach it; its control, label and texts exist.
TEST_P(GenericPage, BoundRowsAreKeyedAndTheirControlsAndTextsExist) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    for (const FieldInfo& f : page.BoundFields()) {
        EXPECT_FALSE(f.key.empty()) << "the row of control " << f.ctrlId << " names no key";
        EXPECT_NE(FindCtrlById(f.within ? f.within : &page, f.ctrlId), nullptr) << "field control " << f.ctrlId;
        if (f.labelId) {
            EXPECT_NE(FindCtrlById(f.within ? f.within : &page, f.labelId), nullptr) << "label " << f.labelId;
        }
    }
    for (auto lang : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        h.SetLanguage(lang);
        EXPECT_GT(page.BoundTexts().Size(), 0u) << "the page binds no text";
        const auto empty = testkit::EmptyBoundTexts(page);
        EXPECT_TRUE(empty.empty()) << Join(empty);
    }
    const auto chinese = testkit::ChineseTextsShown(&page);
    EXPECT_TRUE(chinese.empty()) << "Chinese in the English page:" << Join(chinese);
}

// The variants of a page's rows as the defaults show them, and the number
// edits each lets the user change. Every field that the defaults leave out of
// reach looks for the same variants in the same order, so they are loaded once.
struct Variants {
    std::vector<std::string> bytes;
    std::vector<std::set<const CRangeNumber*>> editable;
};

class VariantReach {
public:
    const Variants& Get(testkit::PageHarness& h, CFormPage& page, const std::string& defaults) {
        if (m_looked) return m_variants;
        m_looked = true;
        h.LoadDocument(defaults);
        h.Load();
        const std::vector<FieldInfo> rows = KeyedRows(page, h.Model());
        for (int v = 0; !rows.empty() && v < testkit::VariantCount(rows); ++v) {
            m_variants.bytes.push_back(testkit::VaryDocument(defaults, rows, v).bytes);
            h.LoadDocument(m_variants.bytes.back());
            h.Load();
            std::set<const CRangeNumber*> on;
            for (const CRangeNumber* e : page.findChildren<CRangeNumber*>())
                if (e->isEnabled() && !e->isReadOnly()) on.insert(e);
            m_variants.editable.push_back(std::move(on));
        }
        return m_variants;
    }

private:
    bool m_looked = false;
    Variants m_variants;
};

// A page of many rows runs its number fields in parts (LS_FIELD_PART of
// LS_FIELD_PARTS, ctest entries of their own): each field loads the document three times.
TEST_P(GenericPage, NumberFieldsClampByTheirRule) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    const std::string defaults = h.LoadedDocument();
    VariantReach reach;
    std::size_t number = 0;
    for (const FieldInfo& f : page.BoundFields()) {
        if (f.kind != FieldKind::Number) continue;
        if (!testkit::InEnvPart("LS_FIELD_PARTS", "LS_FIELD_PART", number++)) continue;
        const QObject* scope = f.within ? f.within : &page;
        auto* edit = FindCtrlAs<CRangeNumber>(scope, f.ctrlId);
        ASSERT_NE(edit, nullptr) << "number field " << f.ctrlId << " is no CRangeNumber";
        if (edit->isHidden()) continue;
        const NumberRule& r = f.rule;
        SCOPED_TRACE("field " + std::to_string(f.ctrlId) + " " + f.key);
        const bool key = !f.key.empty() && testkit::FlattenedDocument(defaults).count(f.key) &&
                         !testkit::TableLeavesKeyToPage(PageId(), Model(), f);
        // On load: values outside the range show (and save) as the bound.
        if (key) {
            // Within what every member type holds: below a positive minimum, above a maximum under 2^31 - 1.
            for (const std::int64_t outside : {r.min - 1, r.max + 1}) {
                if (outside < r.min && r.min <= 0) continue;
                if (outside > r.max && r.max >= 2147483647) continue;
                FieldInfo probe = f;
                probe.rule.min = probe.rule.max = outside;
                const std::string kept =
                    h.LoadDocument(testkit::VaryDocument(defaults, std::span<const FieldInfo>(&probe, 1), 0).bytes);
                // A configuration that reads the value as something else (a port of 0 as its default) shows the page nothing outside.
                const auto& keptFlat = testkit::FlattenedDocument(kept);
                if (!keptFlat.count(f.key) || keptFlat.at(f.key) != std::to_string(outside * f.scale)) continue;
                h.Load();
                // A page that shows something else there says so (a default for "none").
                if (Contains(page.KeysChangedOnLoad(), f.key)) continue;
                EXPECT_EQ(edit->text(), r.Text(r.Clamped(outside))) << "loaded " << outside;
                const auto& saved = testkit::FlattenedDocument(h.SavedDocument());
                if (saved.count(f.key)) {
                    EXPECT_EQ(saved.at(f.key), std::to_string(r.Clamped(outside) * f.scale));
                }
            }
            h.LoadDocument(defaults);
            h.Load();
        }
        // A field disabled (or read only) in the defaults is reached in a variant that switches it on.
        auto editable = [edit] { return edit->isEnabled() && !edit->isReadOnly(); };
        if (key && !editable()) {
            // The page stands as the defaults load it: the first variant that reaches the field, else the last one.
            const Variants& variants = reach.Get(h, page, defaults);
            int target = static_cast<int>(variants.bytes.size()) - 1;
            for (size_t v = 0; v < variants.bytes.size(); ++v)
                if (variants.editable[v].count(edit)) {
                    target = static_cast<int>(v);
                    break;
                }
            if (target >= 0) {
                h.LoadDocument(variants.bytes[static_cast<size_t>(target)]);
                h.Load();
            }
        } else if (!editable()) {
            // Looked up only here: finding every row's control walks the whole page.
            const std::vector<FieldInfo> rows = KeyedRows(page, h.Model());
            for (int v = 0; !editable() && !rows.empty() && v < testkit::VariantCount(rows); ++v) {
                h.LoadDocument(testkit::VaryDocument(defaults, rows, v).bytes);
                h.Load();
            }
        }
        if (!editable()) continue;
        // While typing: the maximum at once; when left: the whole range.
        if (r.max < INT64_MAX) {
            testkit::TypeInto(scope, f.ctrlId, r.Text(r.max + 1), false);
            EXPECT_EQ(edit->text(), r.Text(r.max));
            testkit::LeaveEdit(edit);
        }
        if (r.min > 0) {
            testkit::TypeInto(scope, f.ctrlId, r.Text(r.min - 1));
            EXPECT_EQ(edit->text(), r.Text(r.min));
            // Saved while the caret is still in the edit: the range holds too.
            testkit::TypeInto(scope, f.ctrlId, r.Text(r.min - 1), false);
            const auto& saved = testkit::FlattenedDocument(h.SavedDocument());
            if (key && saved.count(f.key)) {
                EXPECT_EQ(saved.at(f.key), std::to_string(r.min * f.scale));
            }
        }
    }
}

// A number edit outside the page's rows would escape the checks above. (A
// greyed edit the model keeps nothing for takes no value to lose.)
TEST_P(GenericPage, EveryNumberFieldIsARow) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    const std::vector<FieldInfo> rows = page.BoundFields();
    for (CRangeNumber* edit : page.findChildren<CRangeNumber*>()) {
        bool named = false;  // the parts of a composite control (an address's octets) have no id
        const int id = edit->objectName().toInt(&named);
        if (!named || !edit->isEnabled()) continue;
        // A pooled tab beyond the channels the model shows holds no values.
        bool pooled = false;
        for (const QObject* o = edit; o && o->parent() && !pooled; o = o->parent())
            if (const auto* host = qobject_cast<const CTabHost*>(o->parent()->parent()))
                pooled = host->indexOf(const_cast<QWidget*>(static_cast<const QWidget*>(o))) >= host->ShownCount();
        if (pooled) continue;
        const bool row = std::ranges::any_of(rows, [&](const FieldInfo& f) {
            const auto* scope = qobject_cast<const QWidget*>(f.within ? f.within : &page);
            return f.kind == FieldKind::Number && f.ctrlId == id && scope && scope->isAncestorOf(edit);
        });
        EXPECT_TRUE(row) << "number field " << id << " is in no row of the page";
    }
}

// The table is written from what each row is to hold: a range, a factory
// value or a bit meaning the code changes (on load and save alike, so that
// the checks above still see the document kept) shows against it.
TEST_P(GenericPage, RowsAreWhatTheRowTableSays) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
    CFormPage& page = h.Open(PageId());
    const auto problems = testkit::CheckRowsAgainstTable(h, page);
    EXPECT_TRUE(problems.empty()) << Join(problems);
}

TEST_P(GenericPage, TextsFitAndControlsDoNotOverlap) {
    testkit::PageHarness h(Model(), testkit::Registry::ItsModelOnly);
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

std::vector<PageCase> Cases() {
    std::vector<PageCase> out;
    std::map<int, std::string> groups;
    for (const auto& [pageId, model] : testkit::RegisteredPagesAndModels()) {
        if (!groups.count(pageId)) groups[pageId] = testkit::GroupOfPage(pageId);
        out.push_back({groups[pageId], pageId, model});
    }
    return out;
}

std::string CaseName(const ::testing::TestParamInfo<PageCase>& info) {
    return info.param.group + "_page" + std::to_string(info.param.pageId) + "_model" + std::to_string(info.param.model);
}

INSTANTIATE_TEST_SUITE_P(Registered, GenericPage, ::testing::ValuesIn(Cases()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GenericPage);

// ---- every page of a model over one document -----------------------------------------------

class VariedModel : public ::testing::TestWithParam<int> {};

// Every page of the model keeps a document in which the rows of all its
// pages hold new values: no page writes a key that another page owns.
TEST_P(VariedModel, EveryPageKeepsTheRowsOfEveryPage) {
    const int model = GetParam();
    testkit::PageHarness h(model, testkit::Registry::ItsModelOnly);
    std::vector<int> pages;
    std::vector<FieldInfo> rows;
    for (const auto& [pageId, m] : testkit::RegisteredPagesAndModels()) {
        if (m != model) continue;
        pages.push_back(pageId);
        for (const FieldInfo& f : KeyedRows(h.Open(pageId), model)) {
            FieldInfo copy = f;
            copy.within = nullptr;
            rows.push_back(copy);
        }
    }
    if (rows.empty()) GTEST_SKIP() << "no page of the model names a key";
    const std::string defaults = h.LoadedDocument();
    for (const bool invert : {false, true}) {
        const testkit::VariedDocument varied = testkit::VaryDocument(defaults, rows, 0, invert);
        for (int pageId : pages) {
            SCOPED_TRACE("page " + std::to_string(pageId) + (invert ? ", inverted" : ""));
            CFormPage& page = h.Open(pageId);
            const std::string loaded = h.LoadDocument(varied.bytes);
            h.Load();
            const auto unexpected = UnexpectedChanges(page, loaded, h.SavedDocument());
            EXPECT_TRUE(unexpected.empty()) << "load and save changed:" << Join(unexpected);
        }
    }
}

std::vector<int> ModelsWithPages() {
    std::set<int> models;
    for (const auto& [pageId, model] : testkit::RegisteredPagesAndModels()) models.insert(model);
    return {models.begin(), models.end()};
}

INSTANTIATE_TEST_SUITE_P(Models, VariedModel, ::testing::ValuesIn(ModelsWithPages()),
                         [](const ::testing::TestParamInfo<int>& info) { return "model" + std::to_string(info.param); });

TEST(PageGroups, EveryRegisteredPageHasItsGroup) {
    for (const auto& [pageId, model] : testkit::RegisteredPagesAndModels())
        EXPECT_NE(testkit::GroupOfPage(pageId), "") << "page " << pageId;
}

}  // namespace
