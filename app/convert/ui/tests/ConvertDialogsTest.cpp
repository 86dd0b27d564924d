// The two export selection dialogs: the MAT signal tree from two DBC files
// of the outside test data loaded into the real codec, and the timed
// identifiers per channel.
#include "ConvertUiTestUtil.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ui/DialogTimerIDSelect.h"
#include "app/convert/ui/DialogTimerIDSelectIds.h"
#include "app/convert/ui/MatFileSettingDialog.h"
#include "app/convert/ui/MatFileSettingDialogIds.h"
#include "app/kit/CheckTree.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <map>

namespace convui {

namespace {

// Wide paths, the form in which the file picker returns them and in which dbcFiles joins them with
// "&".
const std::wstring kDbcA = plat::Utf8ToWide(testkit::TestDataDir() + "/dbc/gm_global_a_lowspeed_1818125.dbc");
// Merged into the first: its message identifiers must not meet the first's.
const std::wstring kDbcB = plat::Utf8ToWide(testkit::TestDataDir() + "/dbc/toyota_2017_ref_pt.dbc");

// EXPECT and not ASSERT, because an ASSERT returns without a value and would not compile in a
// function that returns one.
std::shared_ptr<ISigCodecApi> RealCodec() {
    auto codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
    EXPECT_TRUE(codec->IsLoaded());
    return codec;
}

// Space on the item, as the user toggles its box from the keyboard.
void ToggleByUser(QTreeWidget* tree, QTreeWidgetItem* item) {
    // The key press acts on the current item, so the item has to be made current first.
    tree->setCurrentItem(item);
    QTest::keyClick(tree, Qt::Key_Space);
}

// Scripted replacements for the file picker, the message boxes and the timers. Tests declare it
// before the dialog so that it is destroyed after it: the dialog's destructor still kills its
// timer through the timer host.
struct Seams {
    Seams() { testkit::EnsureQtApp(); }
    testkit::ScriptedFiles files;
    testkit::ScriptedMessages boxes;
    testkit::ManualTimers timers;
};

// Goes from an empty codec through a browse of two files to a choice accepted with OK, and checks
// the tree and the resulting selection.
TEST(MatFileSettingDialog, TreeFromTheCodecAndTheChoiceOnOk) {
    Seams s;
    const auto codec = RealCodec();
    // Kept to show later that the browse made a new codec instead of loading into this one.
    const CDbcHandle before = CDbcHandle::Create(codec);
    MatSettingInfo info;
    info.dbcHandle = before;

    CMatFileSettingDialog dialog(codec);
    dialog.SetInfo(info);
    dialog.EnsureBuilt();
    // Runs the deferred fill by hand instead of waiting 100 ms. The codec holds no files yet, so
    // the messages checked below come from the browse.
    s.timers.Fire(&dialog, kMatFillTimer);
    s.files.nextMany = {kDbcA, kDbcB};
    dialog.Ctrl<QPushButton>(IDC_MAT_BROWSE)->click();
    ASSERT_TRUE(s.boxes.shown.empty());
    EXPECT_EQ(dialog.Info().dbcFiles, kDbcA + L"&" + kDbcB);
    EXPECT_EQ(dialog.Ctrl<QLineEdit>(IDC_MAT_DBC)->text().toStdWString(), kDbcA + L"&" + kDbcB);
    EXPECT_FALSE(dialog.Info().dbcHandle == before);

    // The tree is the codec's: every message with its signals, all checked as nothing was chosen.
    const auto expected = BuildMatTree(*codec, dialog.Info().dbcHandle.Get(), {});
    const auto tree = dialog.TreeState();
    // Guards against two empty trees, which would agree with each other and prove nothing.
    ASSERT_GT(tree.size(), 10u);
    // Must hold before the loop, which indexes both lists with the same i.
    ASSERT_EQ(tree.size(), expected.size());
    for (size_t i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(tree[i].name, expected[i].name);
        EXPECT_EQ(tree[i].signalItems.size(), expected[i].signalItems.size());
        EXPECT_TRUE(tree[i].checked);
    }

    auto* view = dialog.Ctrl<CCheckTree>(IDC_MAT_TREE);
    // A user's check on a message carries to its signals.
    QTreeWidgetItem* withSignals = nullptr;
    // Two signals or more, so that the carry is seen on more than a single child.
    for (int i = 0; i < view->topLevelItemCount() && !withSignals; ++i)
        if (view->topLevelItem(i)->childCount() >= 2) withSignals = view->topLevelItem(i);
    ASSERT_NE(withSignals, nullptr);
    // Everything starts checked, so one press clears the message.
    ToggleByUser(view, withSignals);
    EXPECT_FALSE(CCheckTree::IsChecked(withSignals));
    for (int k = 0; k < withSignals->childCount(); ++k) EXPECT_FALSE(CCheckTree::IsChecked(withSignals->child(k)));

    // One signal name under two messages; everything else cleared.
    std::map<std::string, QTreeWidgetItem*> firstSeen;
    // Null pointers until a pair is found; the outer loop ends on twice.first, as the break leaves
    // only the inner one.
    std::pair<QTreeWidgetItem*, QTreeWidgetItem*> twice{};
    for (int i = 0; i < view->topLevelItemCount() && !twice.first; ++i)
        for (int k = 0; k < view->topLevelItem(i)->childCount(); ++k) {
            QTreeWidgetItem* item = view->topLevelItem(i)->child(k);
            // emplace keeps the first item seen under a name. When the name is already there,
            // fresh is false and at points to that earlier item; a different parent then means a
            // different message.
            auto [at, fresh] = firstSeen.emplace(item->text(0).toStdString(), item);
            if (!fresh && at->second->parent() != item->parent()) {
                twice = {at->second, item};
                break;
            }
        }
    ASSERT_NE(twice.first, nullptr) << "the two files share a signal name";
    dialog.Ctrl<QCheckBox>(IDC_MAT_SELECT_ALL)->click();  // clears all
    // Set on the signals themselves, not through their messages, so that exactly one signal of
    // each message is chosen.
    twice.first->setCheckState(0, Qt::Checked);
    twice.second->setCheckState(0, Qt::Checked);
    dialog.Ctrl<QCheckBox>(IDC_MAT_STEP_ENABLE)->click();
    EXPECT_TRUE(dialog.Ctrl<QLineEdit>(IDC_MAT_STEP)->isEnabled());
    TypeInto(dialog.Ctrl<QLineEdit>(IDC_MAT_STEP), "5");
    dialog.Ctrl<QPushButton>(IDC_MAT_OK)->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const MatSettingInfo& chosen = dialog.Info();
    // The same name chosen under two messages counts as one duplicate, not two.
    EXPECT_EQ(chosen.duplicateSignals, 1u);
    EXPECT_EQ(chosen.matStep, 5u);
    // The selection is kept per message, so the shared name gives two entries, each with a set of
    // that one name.
    ASSERT_EQ(chosen.selectedSignals.size(), 2u);
    const std::string name = twice.first->text(0).toStdString();
    for (const auto& [message, names] : chosen.selectedSignals) EXPECT_EQ(names, std::set<std::string>{name});
}

// A file that does not load, or one that is no DBC (any file may be chosen:
// text or binary, alone or beside a DBC), is told, and the tree, the text
// and the codec stay.
TEST(MatFileSettingDialog, AFailedLoadKeepsTreeTextAndCodec) {
    // One dialog with a loaded database goes through four bad picks in turn, so anything a failed
    // load left behind would also show in the next case.
    Seams s;
    testkit::TempDir dir;
    // A conversion's CSV output and a binary file, as a user picks them by mistake.
    const std::wstring text = plat::Utf8ToWide(dir.file("frames.dbc"));
    const std::wstring binary = plat::Utf8ToWide(dir.file("image.dbc"));
    testkit::WriteFile(dir.file("frames.dbc"),
                       "Time,Channel,ID,DLC,Data\r\n0.000,0,0x100,2,01 02\r\n0.001,0,0x101,1,03\r\n");
    std::string bytes(4096, '\0');
    std::uint32_t seed = 11;
    // The fixed seed gives the same bytes in every run, and unsigned arithmetic wraps by
    // definition. Each byte is the top eight bits of the new seed: the first step gives 11 *
    // 1664525 + 1013904223 = 1032213998, whose top byte is 61.
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    testkit::WriteFile(dir.file("image.dbc"), bytes);
    const auto codec = RealCodec();
    MatSettingInfo info;
    info.dbcHandle = CDbcHandle::Create(codec);
    // A real database is loaded first, so that there is a tree, a text and a codec to lose.
    ASSERT_TRUE(LoadMatDbcFiles(codec, {kDbcA}, info));
    const CDbcHandle loaded = info.dbcHandle;

    CMatFileSettingDialog dialog(codec);
    dialog.SetInfo(info);
    dialog.EnsureBuilt();
    s.timers.Fire(&dialog, kMatFillTimer);
    const size_t messages = dialog.TreeState().size();
    // With no messages at the start, an unchanged count would say nothing.
    ASSERT_GT(messages, 0u);
    // The files picked together and the exact text the message box must show for them.
    struct Case {
        std::vector<std::wstring> chosen;
        std::wstring box;
    };
    // A missing file gives the load message, a file that is no DBC the other one. Two cases put a
    // good DBC before the bad file: it must not be kept on its own, and the box must name the bad
    // one. The bad file comes last in each case, which the trace below relies on.
    const Case cases[] = {
        {{kDbcB, plat::Utf8ToWide(testkit::TestDataDir() + "/dbc/missing.dbc")},
         LoadLangString(IDS_MAT_LOAD_FAILED) + L"\n" + plat::Utf8ToWide(testkit::TestDataDir() + "/dbc/missing.dbc")},
        {{text}, LoadLangString(IDS_MAT_NOT_DATABASE) + L"\n" + text},
        {{binary}, LoadLangString(IDS_MAT_NOT_DATABASE) + L"\n" + binary},
        {{kDbcB, text}, LoadLangString(IDS_MAT_NOT_DATABASE) + L"\n" + text},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(plat::WideToUtf8(k.chosen.back()));
        // Cleared so that the count below is this case's alone.
        s.boxes.shown.clear();
        s.files.nextMany = k.chosen;
        dialog.Ctrl<QPushButton>(IDC_MAT_BROWSE)->click();
        ASSERT_EQ(s.boxes.shown.size(), 1u);
        EXPECT_EQ(s.boxes.shown[0].text, k.box);
        EXPECT_EQ(s.boxes.shown[0].caption, LoadLangString(IDS_MAT_CAPTION));
        EXPECT_EQ(dialog.TreeState().size(), messages);
        EXPECT_EQ(dialog.Info().dbcFiles, kDbcA);
        // The same handle as before, not merely one with equal contents.
        EXPECT_TRUE(dialog.Info().dbcHandle == loaded);
    }
}

// Runs the dialog from the whole page, once with Cancel and once with OK, to see what reaches the
// panel's model and then the conversion.
TEST(MatFileSettingDialog, CancelAfterABrowseLeavesThePanelsCodec) {
    const auto codec = RealCodec();
    ConvPage c(codec);
    CDataConverter& page = c.Open();
    CGeneralSettingModel& general = page.General()->Model();
    // A copy of the handle, to compare with the model's after each round.
    const CDbcHandle pageCodec = general.mat.dbcHandle;
    ASSERT_TRUE(pageCodec.IsValid());

    // Both rounds below pick these two files.
    c.h.files.nextMany = {kDbcA, kDbcB};
    // Plays the user inside the modal dialog: Browse, then the given button, with the outcome
    // returned as the dialog's modal result. The cast is to a reference, so it throws if the page
    // opens some other dialog.
    const auto browse = [&](QDialog& d, int button) {
        auto& mat = dynamic_cast<CMatFileSettingDialog&>(d);
        mat.Ctrl<QPushButton>(IDC_MAT_BROWSE)->click();
        mat.Ctrl<QPushButton>(button)->click();
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    c.h.modal.hook = [&](QDialog& d) { return browse(d, IDC_MAT_CANCEL); };
    page.General()->OpenMatSetting();
    // The browse did load new files, but only into the dialog's copy, which Cancel drops.
    EXPECT_TRUE(general.mat.dbcHandle == pageCodec);
    EXPECT_TRUE(general.dbcPath.empty());

    // OK: the new codec is the panel's and goes with the MAT run.
    c.h.modal.hook = [&](QDialog& d) { return browse(d, IDC_MAT_OK); };
    page.General()->OpenMatSetting();
    EXPECT_EQ(general.dbcPath, kDbcA + L"&" + kDbcB);
    EXPECT_FALSE(general.mat.dbcHandle == pageCodec);
    auto* type = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    // Chosen by its data and not by its row, so the order of the formats does not matter.
    type->setCurrentIndex(type->findData(kOutputMat));
    c.h.Click(IDC_CONV_START);
    // The conversion has to finish before the values recorded by the fake are read.
    ASSERT_TRUE(c.WaitIdle());
    ASSERT_EQ(c.fake.inits, 1);
    // The run must get the handle made by the accepted browse, not the one the page opened with.
    EXPECT_EQ(c.fake.lastParams.dbcHandle, general.mat.dbcHandle.Get());
    EXPECT_EQ(c.fake.lastParams.dbcPath, kDbcA + L"&" + kDbcB);
}

// Channels 0, 3 and 9 have identifiers; the test checks which are offered, how they are labelled,
// and what OK returns after one is cleared.
TEST(DialogTimerIDSelect, ChannelsWithIdentifiersAndTheChoiceOnOk) {
    Seams s;
    TimerIdInfo info;
    info.timedIdsAll[0] = {0x100, 0x80000200u};
    info.timedIdsAll[3] = {0x7FF};
    info.timedIdsAll[9] = {0x1};  // a digital input: not offered
    CDialogTimerIDSelect dialog;
    dialog.SetInfo(info);
    dialog.EnsureBuilt();
    auto* tree = dialog.Ctrl<CCheckTree>(IDC_TIMERID_TREE);
    EXPECT_EQ(tree->topLevelItemCount(), 0) << "filled once the dialog shows";
    s.timers.Fire(&dialog, kTimerIdFillTimer);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("CAN0"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("CAN3"));
    QTreeWidgetItem* can0 = tree->topLevelItem(0);
    // Must hold before child(1) is used.
    ASSERT_EQ(can0->childCount(), 2);
    EXPECT_EQ(can0->child(0)->text(0).toStdWString(), L"0x100 " + LoadLangString(449));
    // The top bit of 0x80000200 is left out of the number and selects the other text: the label
    // says 0x200 with string 450, where 0x100 takes string 449.
    EXPECT_EQ(can0->child(1)->text(0).toStdWString(), L"0x200 " + LoadLangString(450));
    for (QTreeWidgetItem* item : {can0, can0->child(0), can0->child(1), tree->topLevelItem(1)})
        EXPECT_TRUE(CCheckTree::IsChecked(item)) << "nothing chosen yet: everything";

    ToggleByUser(tree, can0->child(0));
    dialog.Ctrl<QPushButton>(IDC_TIMERID_OK)->click();
    const TimerIdInfo& chosen = dialog.Info();
    // Clearing 0x100 leaves the other identifier, with its top bit still set although the label
    // omits it.
    EXPECT_EQ(chosen.exportIds[0], std::vector<std::uint32_t>{0x80000200u});
    EXPECT_EQ(chosen.exportIds[3], std::vector<std::uint32_t>{0x7FF});
    // Channel 9 had an identifier but was never offered, so it must not slip into the choice.
    EXPECT_TRUE(chosen.exportIds[9].empty());

    // Shown again, the choice is what the boxes say.
    CDialogTimerIDSelect again;
    // The first dialog's result goes into a second one, to show that a saved choice comes back as
    // the same checks.
    again.SetInfo(chosen);
    again.EnsureBuilt();
    s.timers.Fire(&again, kTimerIdFillTimer);
    QTreeWidgetItem* root = again.Ctrl<CCheckTree>(IDC_TIMERID_TREE)->topLevelItem(0);
    // A channel with only one of its two identifiers chosen does not count as checked.
    EXPECT_FALSE(CCheckTree::IsChecked(root));
    EXPECT_FALSE(CCheckTree::IsChecked(root->child(0)));
    EXPECT_TRUE(CCheckTree::IsChecked(root->child(1)));
}

}  // namespace

}  // namespace convui
