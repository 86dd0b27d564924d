// Page 37 on a classic USB logger: the list with its item dialog, the field
// clamps, and the send list as the INI file keeps it.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/ReportList.h"
#include "app/pages/logic/AutoSendRules.h"
#include "app/pages/send/AutoSendConfig.h"
#include "app/pages/send/AutoSendConfigIds.h"
#include "app/pages/send/ColumnTitles.h"
#include "app/pages/send/DialogAutoSendItem.h"
#include "app/pages/send/DialogAutoSendItemIds.h"
#include "testkit/OutsideReaders.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

using testkit::ClickIn;
using testkit::TextIn;
using testkit::TypeInto;

constexpr int kModel = 7;

// Opens the page on a fresh harness and gives the tests short ways to drive it. h is declared
// before page because members are initialised in that order and page refers to what h opens.
struct AutoSend {
    AutoSend() : h(kModel), page(h.OpenAs<CAutoSendConfig>(IDD_AUTOSEND_PAGE)) {}
    // The item dialog runs with `fill` (nothing: OK at once) and its OK pressed.
    void Edit(int button, std::function<void(CDialogAutoSendItem&)> fill = {}) {
        // The hook plays the user of the modal dialog, so it is set before the click that opens
        // it. It copies fill because it stays installed after this call returns.
        h.modal.hook = [fill](QDialog& d) {
            // A cast to a reference throws when another kind of dialog opens, so the test fails
            // here and not later on a wrong control.
            auto& dlg = dynamic_cast<CDialogAutoSendItem&>(d);
            if (fill) fill(dlg);
            ClickIn(&dlg, IDOK);
            return dlg.result();
        };
        h.Click(button);
    }
    void AddWithId(const QString& id) {
        Edit(IDC_AUTOSEND_ADD, [id](CDialogAutoSendItem& d) { TypeInto(&d, IDC_ASITEM_ID, id); });
    }
    CReportList* List() const { return h.Ctrl<CReportList>(IDC_AUTOSEND_LIST); }
    // Saves the page first, so the result is what reached the configuration and not merely what
    // the controls show.
    AutoSendCfg Saved() {
        h.Save();
        AutoSendCfg cfg;
        h.Cfg().GetPSend(&cfg);
        return cfg;
    }
    testkit::PageHarness h;
    CAutoSendConfig& page;
};

TEST(AutoSendConfig, ListColumnsHaveTheirTitles) {
    AutoSend a;
    // The first check ties column 7 to string 127, the second shows that the header really carries
    // that text.
    EXPECT_EQ(AutoSendColumns()[7].stringId, 127u);
    EXPECT_EQ(a.List()->headerItem()->text(7).toStdWString(), LoadLangString(127));
}

TEST(AutoSendConfig, AddOffersDefaultsThenACopyOfTheLast) {
    AutoSend a;
    QStringList shown;
    // The texts are copied out while the dialog runs and compared after it has closed.
    a.Edit(IDC_AUTOSEND_ADD, [&](CDialogAutoSendItem& d) {
        for (int id : {IDC_ASITEM_ID, IDC_ASITEM_DATA, IDC_ASITEM_PERIOD, IDC_ASITEM_COUNT, IDC_ASITEM_TIMEOUT})
            shown << TextIn(&d, id);
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, IDC_ASITEM_TIMEOUT)->isEnabled());
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, IDC_ASITEM_EDIT_VARS)->isEnabled());
    });
    EXPECT_EQ(shown, (QStringList{"0", "00 00 00 00 00 00 00 00", "1000", "-1", "0"}));
    ASSERT_EQ(a.page.Entries().size(), 1u);
    EXPECT_EQ(a.List()->Text(0, 0), "0");
    EXPECT_EQ(a.List()->Text(0, 6), "-1");
    EXPECT_TRUE(a.h.boxes.shown.empty());

    // OK at once offers a copy of the last entry: refused as the same.
    a.Edit(IDC_AUTOSEND_ADD);
    EXPECT_EQ(a.page.Entries().size(), 1u);
    EXPECT_EQ(a.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_LIST_SAME)});
}

TEST(AutoSendConfig, SixtyFourEntriesAtMost) {
    AutoSend a;
    // The hexadecimal IDs "0" to "3f" all differ, so no entry is refused as a duplicate before the
    // limit is reached.
    for (int i = 0; i < kAutoSendMaxMsgs; ++i) a.AddWithId(QString::number(i, 16));
    ASSERT_EQ(a.page.Entries().size(), 64u);
    EXPECT_TRUE(a.h.boxes.shown.empty());
    // Taken before the click: an unchanged number of runs proves that the full list refuses before
    // it opens a dialog.
    const size_t runs = a.h.modal.runs.size();
    a.h.Click(IDC_AUTOSEND_ADD);
    EXPECT_EQ(a.h.modal.runs.size(), runs) << "no dialog for the 65th";
    ASSERT_EQ(a.h.boxes.shown.size(), 1u);
    EXPECT_EQ(a.h.boxes.shown[0].text, LoadLangString(IDS_LIST_FULL));
    EXPECT_EQ(a.h.boxes.shown[0].caption, LoadLangString(301)) << "the default caption";
    // Rows are numbered from 0, so the 64th entry shows 63.
    EXPECT_EQ(a.List()->Text(63, 0), "63");
    EXPECT_EQ(a.Saved().Num, 64);
}

TEST(AutoSendConfig, ModifyAndMoveRows) {
    AutoSend a;
    a.AddWithId("1");
    a.AddWithId("2");
    a.List()->SelectRow(0);
    a.Edit(IDC_AUTOSEND_MODIFY);  // into itself
    // An entry does not count as its own duplicate, so OK without a change is accepted silently.
    EXPECT_TRUE(a.h.boxes.shown.empty());
    // With ID 2 the first entry would equal the second, so the change is refused and the ID stays
    // 1.
    a.Edit(IDC_AUTOSEND_MODIFY, [](CDialogAutoSendItem& d) { TypeInto(&d, IDC_ASITEM_ID, "2"); });
    EXPECT_EQ(a.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_LIST_SAME)});
    EXPECT_EQ(a.page.Entries()[0].ID, 1u);

    // Up on the first row and down on the last one must leave the order as it is.
    a.List()->SelectRow(0);
    a.h.Click(IDC_AUTOSEND_UP);
    EXPECT_EQ(a.page.Entries()[0].ID, 1u);
    a.List()->SelectRow(1);
    a.h.Click(IDC_AUTOSEND_DOWN);
    EXPECT_EQ(a.page.Entries()[1].ID, 2u);
    // The selection travels with the moved entry, from row 1 to row 0, so a second click would act
    // on the same entry.
    a.h.Click(IDC_AUTOSEND_UP);
    EXPECT_EQ(a.page.Entries()[0].ID, 2u);
    EXPECT_EQ(a.List()->SelectedRow(), 0);
    EXPECT_EQ(a.List()->Text(0, 2), "0x2");

    a.h.Click(IDC_AUTOSEND_DELETE);
    ASSERT_EQ(a.page.Entries().size(), 1u);
    // A row is still selected after the deletion, so the next button has something to act on.
    EXPECT_EQ(a.List()->SelectedRow(), 0);
    a.h.Click(IDC_AUTOSEND_CLEAR);
    EXPECT_EQ(a.Saved().Num, 0);
}

// The item dialog's period row names the key of the entry's own section.
TEST(AutoSendConfig, ItemPeriodRowNamesItsKey) {
    AutoSend a;
    a.AddWithId("1");
    a.Edit(IDC_AUTOSEND_ADD, [](CDialogAutoSendItem& d) {
        TypeInto(&d, IDC_ASITEM_ID, "2");
        // Differs from the 1000 that the first entry keeps by default, so the value found below
        // can only come from the second entry.
        TypeInto(&d, IDC_ASITEM_PERIOD, "250");
    });
    a.h.Save();
    const auto rows = CDialogAutoSendItem::Fields().Rows();
    ASSERT_EQ(rows.size(), 1u);
    // Sections count from 0, so index 1 belongs to the second entry.
    const std::string key = recorddesc::IndexedKey(rows[0].key, 1);
    EXPECT_EQ(key, "PSend1/Period");
    const auto saved = testkit::FlattenDocument(a.h.WrittenDocument());
    // A missing key yields "(none)" and a readable failure, where at alone would throw.
    EXPECT_EQ(saved.count(key) ? saved.at(key) : "(none)", "250");
}

TEST(AutoSendConfig, SendTimeOutField) {
    AutoSend a;
    struct Case {
        const char* typed;
        const char* shown;
        int saved;
    };
    // 6000 is cut to the maximum of 5000, an empty field counts as 0, and 250 passes unchanged.
    // The shown text and the saved number are both checked, since the correction has to reach
    // both.
    for (const Case& c : {Case{"6000", "5000", 5000}, Case{"", "0", 0}, Case{"250", "250", 250}}) {
        a.h.Type(IDC_AUTOSEND_TIME, c.typed);
        EXPECT_EQ(a.h.Text(IDC_AUTOSEND_TIME), c.shown) << c.typed;
        EXPECT_EQ(a.Saved().Time, c.saved) << c.typed;
    }
    a.h.Tick(IDC_AUTOSEND_ENABLE, true);
    EXPECT_EQ(a.Saved().Enable, 1);
}

TEST(AutoSendConfig, ItemDialogFields) {
    AutoSend a;
    a.Edit(IDC_AUTOSEND_ADD, [](CDialogAutoSendItem& d) {
        testkit::ChooseIn(&d, IDC_ASITEM_FORMAT, 1);
        // The last argument, false, keeps the focus in the field, so this sees the correction made
        // while typing. Nine digits are cut to 1FFFFFFF, the largest 29-bit ID.
        TypeInto(&d, IDC_ASITEM_ID, "1FFFFFFFF", false);
        EXPECT_EQ(TextIn(&d, IDC_ASITEM_ID), "1FFFFFFF");
        // Going back to the standard format applies its own limit to the ID already there:
        // 1FFFFFFF becomes 7FF, the largest 11-bit ID.
        testkit::ChooseIn(&d, IDC_ASITEM_FORMAT, 0);
        EXPECT_EQ(TextIn(&d, IDC_ASITEM_ID), "7FF");

        // A minimum cannot be enforced while typing, since "5" may be the start of "50"; it
        // becomes 10 only when the focus leaves. More digits cannot bring 4000000 back under the
        // maximum, so it is cut to 3600000 at once.
        TypeInto(&d, IDC_ASITEM_PERIOD, "5", false);
        EXPECT_EQ(TextIn(&d, IDC_ASITEM_PERIOD), "5");
        testkit::LeaveEdit(testkit::CtrlIn<QLineEdit>(&d, IDC_ASITEM_PERIOD));
        EXPECT_EQ(TextIn(&d, IDC_ASITEM_PERIOD), "10");
        TypeInto(&d, IDC_ASITEM_PERIOD, "4000000", false);
        EXPECT_EQ(TextIn(&d, IDC_ASITEM_PERIOD), "3600000");

        // A negative count stays as typed until the field is left and then turns into -1.
        TypeInto(&d, IDC_ASITEM_COUNT, "-7", false);
        EXPECT_EQ(TextIn(&d, IDC_ASITEM_COUNT), "-7");
        testkit::LeaveEdit(testkit::CtrlIn<QLineEdit>(&d, IDC_ASITEM_COUNT));
        EXPECT_EQ(TextIn(&d, IDC_ASITEM_COUNT), "-1");
    });
    ASSERT_EQ(a.page.Entries().size(), 1u);
    // The entry holds the corrected values and not the typed ones.
    const AutoSendMsg& m = a.page.Entries()[0];
    EXPECT_EQ(m.ID, 0x7FFu);
    EXPECT_EQ(m.Flag, 0);
    EXPECT_EQ(m.Period, 3600000);
    EXPECT_EQ(m.Cnt, -1);
    EXPECT_EQ(a.List()->Text(0, 6), "-1");

    // "4294967295" is for ever too; the collision check stores its time.
    a.List()->SelectRow(0);
    a.Edit(IDC_AUTOSEND_MODIFY, [](CDialogAutoSendItem& d) {
        // This is 2^32 - 1, the same 32 bits as -1, which is what Cnt is expected to hold.
        TypeInto(&d, IDC_ASITEM_COUNT, "4294967295");
        ClickIn(&d, IDC_ASITEM_COLLISION);
        TypeInto(&d, IDC_ASITEM_TIMEOUT, "4000");
        testkit::ChooseIn(&d, IDC_ASITEM_TYPE, 1);
        testkit::ChooseIn(&d, IDC_ASITEM_CHANNEL, 1);
    });
    const AutoSendMsg& m2 = a.page.Entries()[0];
    EXPECT_EQ(m2.Cnt, -1);
    EXPECT_EQ(m2.Timeout, 4000);
    EXPECT_EQ(m2.Flag, kAutoSendFlagRemote);
    EXPECT_EQ(m2.Chn, 1);
    EXPECT_EQ(a.List()->Text(0, 4).toStdWString(), LoadLangString(768));
}

// Without any variable text the tick is not stored: UseDataWithVar stays 0 and the typed "0102"
// remains the data, two bytes long.
TEST(AutoSendConfig, VariablesTickedWithoutTextKeepTheBytes) {
    AutoSend a;
    a.Edit(IDC_AUTOSEND_ADD, [](CDialogAutoSendItem& d) {
        TypeInto(&d, IDC_ASITEM_DATA, "0102");
        ClickIn(&d, IDC_ASITEM_USE_VARS);
        EXPECT_FALSE(testkit::CtrlIn<QWidget>(&d, IDC_ASITEM_DATA)->isEnabled());
        EXPECT_TRUE(testkit::CtrlIn<QWidget>(&d, IDC_ASITEM_EDIT_VARS)->isEnabled());
    });
    ASSERT_EQ(a.page.Entries().size(), 1u);
    EXPECT_EQ(a.page.Entries()[0].UseDataWithVar, 0);
    EXPECT_EQ(a.page.Entries()[0].DataLen, 2);
    EXPECT_EQ(a.List()->Text(0, 8), "01 02");
}

TEST(AutoSendConfig, VariableEntriesSurviveTheFile) {
    // $year takes bits 0 to 15 and the constant 5 takes bits 16 to 23, so the two do not overlap.
    const std::wstring vars = L"$year(0|16@1-[1.000|0.000]),5(16|8@1-[1.000|0.000])";
    std::string saved;
    std::string path;
    {
        // This harness ends with the block, before the second one opens; the saved text is what
        // the second run gets from it.
        AutoSend a;
        AutoSendCfg cfg;
        cfg.Num = 2;
        cfg.Time = 300;
        cfg.Msgs[0].ID = 0x123;
        cfg.Msgs[0].DataLen = 8;
        cfg.Msgs[0].Period = 100;
        cfg.Msgs[0].Cnt = -1;
        cfg.Msgs[0].UseDataWithVar = 1;
        cfg.Msgs[0].DataWithVar = vars;
        // A copy that differs in ID, flag and count, so entries swapped or written to the wrong
        // section would show.
        cfg.Msgs[1] = cfg.Msgs[0];
        cfg.Msgs[1].ID = 0x1ABCDEF;
        cfg.Msgs[1].Flag = kAutoSendFlagExt;
        cfg.Msgs[1].Cnt = 7;
        a.h.Cfg().SetPSend(&cfg);
        // The configuration was changed behind the page, which shows the entries only after
        // loading them.
        a.h.Load();
        EXPECT_EQ(a.List()->Text(0, 8).toStdWString(), vars);
        a.h.SetLanguage(testkit::UiLanguage::English);
        EXPECT_EQ(a.List()->Text(1, 3), "Extended frame");
        testkit::ShotIfAsked(&a.page, "page37_entries_en");
        saved = a.h.SavedDocument();
        path = a.h.Folder() + "/send.dtu";
        ASSERT_TRUE(testkit::WriteFile(path, saved));
        // Read with the test kit's INI reader and not with LoadFromFile, so a mistake that saving
        // and loading share would still show.
        const testkit::IniAsRead ini = testkit::ReadIniWithConfigParser(path);
        ASSERT_TRUE(ini.ok) << ini.error;
        EXPECT_EQ(ini["PSend/Num"], "2");
        EXPECT_EQ(ini["PSend/Time"], "300");
        const std::string data = "$year(0|16@1-[1.000|0.000]),5(16|8@1-[1.000|0.000])";
        // The file keeps ID and flag as decimal numbers: 0x123 is 291 and 0x1ABCDEF is 28036591.
        const std::vector<std::vector<std::string>> entries = {{"291", "0", "-1", "1", data},
                                                               {"28036591", "64", "7", "1", data}};
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string s = "PSend" + std::to_string(i) + "/";
            EXPECT_EQ((std::vector<std::string>{ini[s + "ID"], ini[s + "Flag"], ini[s + "Cnt"], ini[s + "UseDataWithVar"],
                                                ini[s + "DataWithVar"]}),
                      entries[i]);
        }
    }
    // Another run of the program reads the file back.
    AutoSend b;
    // The second harness has a folder of its own, so the document is written out again there.
    path = b.h.Folder() + "/send.dtu";
    ASSERT_TRUE(testkit::WriteFile(path, saved));
    ASSERT_TRUE(b.h.Cfg().LoadFromFile(std::wstring(path.begin(), path.end())));
    b.h.Load();
    ASSERT_EQ(b.page.Entries().size(), 2u);
    EXPECT_EQ(b.page.Entries()[1].DataWithVar, vars);
    EXPECT_EQ(b.page.Entries()[1].ID, 0x1ABCDEFu);
    // Saving what was loaded gives the identical document, so the trip through the file neither
    // loses nor reformats anything.
    EXPECT_EQ(b.h.SavedDocument(), saved);
}

}  // namespace
