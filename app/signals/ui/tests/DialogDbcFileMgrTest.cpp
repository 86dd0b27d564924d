// The DBC file manager and its channel pages over a device DBC manager with
// the real codec library: tabs per channel, what a page shows, browsing,
// picking a signal, the hidden transfer buttons and the shell's slots.
#include "app/kit/CtrlTexts.h"
#include "app/signals/ui/DialogDbcFileMgr.h"

#include "app/pages/device/DialogDataSetGetProgress.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/shell/frame/MainFrame.h"
#include "app/shell/settings/ResourceText.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/comm/tests/DbcTestLink.h"
#include "app/kit/TabHost.h"
#include "app/signals/ui/DialogDBCSignals.h"
#include "app/signals/ui/DialogDBCSignalsIds.h"
#include "app/signals/ui/DialogDbcFileMgrIds.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "testkit/ForeignTexts.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Exercises the DBC file manager dialog, its channel pages and the device manager behind them,
// mainly with the real codec library and small DBC files written on the spot. Files reach a page
// either from the manager, which a page asks when its tab is first shown, or through the browse
// button, whose choice goes to the manager as well. Selecting a tree item then fills the
// description and the signal that pick mode returns. Expected trees for the large file come from a
// separate reader in this code, so the codec is not checked against itself. File picker, message
// boxes and modal runs are answered by the harness.
constexpr int kDbcFileMgrFdModel = 16;  // TERVIXFD network, 4 CAN channels

// Body's identifier has bit 31 set, the DBC mark of an extended frame: 2566844926 is 0x80000000
// plus 0x18FEF1FE. It therefore sorts after 256. Gear alone has a value table, and Engine alone a
// comment.
const char* kSmallDbc = R"(VERSION ""

BU_: Ecu

BO_ 256 Engine: 8 Ecu
 SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] "km/h" Ecu
 SG_ Gear : 59|4@0+ (1,0) [0|15] "" Ecu

BO_ 2566844926 Body: 8 Ecu
 SG_ Door : 0|1@1+ (1,0) [0|1] "" Ecu

CM_ BO_ 256 "Engine data";
VAL_ 256 Gear 0 "Neutral" 1 "First" 2 "Second" ;
)";

// The same message and signal with another value table.
const char* kOtherDbc = R"(VERSION ""

BU_: Ecu

BO_ 256 Engine: 8 Ecu
 SG_ Gear : 59|4@0+ (1,0) [0|15] "" Ecu

VAL_ 256 Gear 7 "Park" ;
)";

const std::string kVwMqb = testkit::TestDataDir() + "/dbc/vw_mqb.dbc";

// Messages and their signals in the codec's order, read from the file itself:
// messages by identifier (extended ones, with bit 31, last), signals by start
// bit, then length, then their place in the file.
using Layout = std::vector<std::pair<std::string, std::vector<std::string>>>;
// Reads the file line by line, hangs each signal on the message last seen, then sorts both levels.
// It knows just enough DBC for names and order. A file that cannot be opened gives an empty
// layout, so callers should check the size before trusting a comparison.
Layout CodecLayout(const std::string& path) {
    struct Signal {
        std::string name;
        unsigned start, length;
    };
    struct Message {
        std::uint32_t id;
        std::string name;
        std::vector<Signal> signals_;
    };
    std::vector<Message> messages;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword, first, second;
        // Splitting on blanks drops the indent of signal lines. "BO_ 256 Engine: 8 Ecu" gives BO_,
        // 256 and "Engine:"; the colon is cut off below.
        words >> keyword >> first >> second;
        if (keyword == "BO_" && !second.empty()) {
            // The identifier is kept as the unsigned 32-bit number of the file, bit 31 included,
            // because the sort relies on it to put extended messages last.
            messages.push_back({static_cast<std::uint32_t>(std::stoul(first)), second.substr(0, second.find(':')), {}});
        } else if (keyword == "SG_" && !messages.empty()) {
            // Numbers are found from the colon and not by word position, since a multiplexed
            // signal has an extra word before it. In "Speed : 0|16@1+ (0.01,0) [0|655.35]" the
            // first bar after the colon is the one before the length; stoul stops at the bar for 0
            // and at the @ for 16.
            const size_t colon = line.find(':');
            const size_t bar = line.find('|', colon);
            messages.back().signals_.push_back({first, static_cast<unsigned>(std::stoul(line.substr(colon + 1))),
                                                static_cast<unsigned>(std::stoul(line.substr(bar + 1)))});
        }
    }
    // A stable sort leaves messages with equal identifiers in file order.
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) { return a.id < b.id; });
    Layout layout;
    for (Message& m : messages) {
        // Multiplexed signals can share start bit and length, so ties do occur; stability then
        // keeps their order in the file, which is the last sorting rule.
        std::stable_sort(m.signals_.begin(), m.signals_.end(), [](const Signal& a, const Signal& b) {
            return a.start != b.start ? a.start < b.start : a.length < b.length;
        });
        layout.push_back({m.name, {}});
        for (const Signal& sig : m.signals_) layout.back().second.push_back(sig.name);
    }
    return layout;
}

// Looks the text up at each call, so an expectation built with it follows the language set at that
// moment.
std::wstring T(UINT id) { return LoadLangString(id); }

QTreeWidget* TreeOf(CDialogDBCSignals* page) { return page->Ctrl<QTreeWidget>(IDC_DBC_TREE); }
QString PathOf(CDialogDBCSignals* page) { return page->Ctrl<QLineEdit>(IDC_DBC_PATH)->text(); }
QString DescriptionOf(CDialogDBCSignals* page) {
    return page->Ctrl<QPlainTextEdit>(IDC_DBC_DESCRIPTION)->toPlainText();
}
// Takes the item's data and not its text, which keeps the check independent of the language.
DWORD SourceOf(CDialogDBCSignals* page) { return page->Ctrl<QComboBox>(IDC_DBC_SOURCE)->currentData().toUInt(); }

// Returns the same shape as CodecLayout, so a tree and a file can be compared with one EXPECT_EQ,
// names and order together.
Layout TreeLayout(QTreeWidget* tree) {
    Layout layout;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* m = tree->topLevelItem(i);
        layout.push_back({m->text(0).toStdString(), {}});
        for (int j = 0; j < m->childCount(); ++j) layout.back().second.push_back(m->child(j)->text(0).toStdString());
    }
    return layout;
}

// The tree item of a message, or of one of its signals.
QTreeWidgetItem* Item(CDialogDBCSignals* page, const QString& message, const QString& signal = {}) {
    // Returns the first match by name. If there is none, the failure is recorded but the test runs
    // on with a null item, which clears the tree's current item when passed to setCurrentItem.
    QTreeWidget* tree = TreeOf(page);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* m = tree->topLevelItem(i);
        if (m->text(0) != message) continue;
        if (signal.isEmpty()) return m;
        for (int j = 0; j < m->childCount(); ++j)
            if (m->child(j)->text(0) == signal) return m->child(j);
    }
    ADD_FAILURE() << "no item " << message.toStdString() << " " << signal.toStdString();
    return nullptr;
}

// Holds the harness, the scripted link and a manager of its own, so what one test stores in that
// manager does not reach the next.
class DbcFileMgrTest : public ::testing::Test {
protected:
    explicit DbcFileMgrTest(int model = kDbcFileMgrFdModel) : h(model) {}

    // Writes below the harness folder and returns the full path. A name with a folder in it needs
    // that folder created first, and writing a name again replaces the content at the same path.
    // The text ends at its first zero byte.
    std::string Write(const std::string& name, const char* text) {
        testkit::WriteFile(h.Folder() + "/" + name, text);
        return h.Folder() + "/" + name;
    }
    // Shows the dialog without a modal loop, so the test goes on and can click controls itself.
    // The pages are built before showing.
    std::unique_ptr<CDialogDbcFileMgr> Open(int mode = kDbcMgrBrowse) {
        auto dlg = std::make_unique<CDialogDbcFileMgr>(mode, nullptr, &mgr);
        dlg->EnsureBuilt();
        dlg->show();
        return dlg;
    }
    // The picker's answer has to be set before the click, because the click runs the picker at
    // once. The path is taken as UTF-8; an empty answer counts as a cancel.
    void Browse(CDialogDBCSignals* page, const std::string& utf8) {
        h.files.next = plat::Utf8ToWide(utf8);
        page->Ctrl<QPushButton>(IDC_DBC_BROWSE)->click();
    }

    // Order matters: the manager holds a pointer to the link, and members are destroyed in
    // reverse, so the manager goes first, then the link, and the harness last. Dialogs are locals
    // of the tests and are gone before all three.
    testkit::PageHarness h;
    dbctest::ScriptedDbcLink link;
    CDeviceDbcMgr mgr{CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so"), &link};
};

TEST(DbcFileMgrTabs, OnePagePerChannelOfTheModel) {
    // Models with 1, 2, 8, 12 and 24 CAN channels; beyond the eighth page too.
    for (const auto& [model, channels] : {std::pair{2, 1}, {0, 2}, {18, 8}, {20, 12}, {21, 24}}) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        dbctest::ScriptedDbcLink link;
        // Tabs depend on the device model alone, so a stub codec is enough and no file is loaded.
        CDeviceDbcMgr mgr(std::make_shared<dbctest::NoCodec>(), &link);
        CDialogDbcFileMgr dlg(kDbcMgrBrowse, nullptr, &mgr);
        dlg.EnsureBuilt();
        dlg.show();
        ASSERT_EQ(dlg.ChannelCount(), channels);
        CTabHost* tabs = dlg.Tabs();
        ASSERT_EQ(tabs->count(), channels);
        for (int i = 0; i < channels; ++i) EXPECT_EQ(tabs->tabText(i), QStringLiteral("CAN%1").arg(i));
        // One past the last channel gives a null page, not the last page.
        EXPECT_EQ(dlg.Page(channels), nullptr);

        // Only the first page has taken its entry; a tab change shows its page only.
        const int last = channels - 1;
        EXPECT_TRUE(dlg.Page(0)->IsActivated());
        // A model with one channel has its first page as its last, and that page is already
        // activated.
        if (last > 0) {
            EXPECT_FALSE(dlg.Page(last)->IsActivated());
        }
        // For one channel this changes nothing, and the checks below still hold because page 0 is
        // both shown and activated.
        tabs->setCurrentIndex(last);
        for (int i = 0; i < channels; ++i) EXPECT_EQ(dlg.Page(i)->isVisible(), i == last) << i;
        EXPECT_TRUE(dlg.Page(last)->IsActivated());
        EXPECT_EQ(dlg.Page(last)->Channel(), last);
    }
}

TEST_F(DbcFileMgrTest, ChannelWithoutFileShowsTheHint) {
    auto dlg = Open();
    CDialogDBCSignals* page = dlg->Page(0);
    EXPECT_EQ(DescriptionOf(page), Q(T(IDS_DBC_CHOOSE_FILE_HINT)));
    EXPECT_EQ(TreeOf(page)->topLevelItemCount(), 0);
    EXPECT_TRUE(PathOf(page).isEmpty());
    EXPECT_EQ(SourceOf(page), static_cast<DWORD>(DbcSourceNone));
    // Without a file there is no source to choose between, so the list shows the none entry and is
    // locked.
    EXPECT_FALSE(page->Ctrl<QComboBox>(IDC_DBC_SOURCE)->isEnabled());
}

TEST_F(DbcFileMgrTest, FetchedFileShowsPathSourceAndTreeInTheCodecsOrder) {
    // The file goes to channel 1 while the dialog opens on channel 0, which makes the late loading
    // of a page visible.
    ASSERT_TRUE(mgr.SetChannelFile(1, DbcSourceDevice, kVwMqb));
    auto dlg = Open();
    CDialogDBCSignals* page = dlg->Page(1);
    EXPECT_TRUE(page->Entry().Messages.empty());  // not taken before its tab is shown
    dlg->Tabs()->setCurrentIndex(1);

    EXPECT_EQ(PathOf(page).toStdString(), kVwMqb);
    EXPECT_EQ(SourceOf(page), static_cast<DWORD>(DbcSourceDevice));
    EXPECT_EQ(page->Ctrl<QComboBox>(IDC_DBC_SOURCE)->currentText(), Q(T(IDS_DBC_SOURCE_DEVICE)));
    // The list's data is 0 or 1, so any non-zero protocol in the entry must select the item with
    // 1.
    EXPECT_EQ(page->Ctrl<QComboBox>(IDC_DBC_PROTOCOL)->currentData().toUInt(), page->Entry().Protocol ? 1u : 0u);
    const Layout expected = CodecLayout(kVwMqb);
    // Guards the comparison below: two empty layouts would be equal and prove nothing.
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(TreeLayout(TreeOf(page)), expected);
    EXPECT_TRUE(DescriptionOf(page).isEmpty());

    // "全展开" off collapses every message, and a rebuilt tree keeps it.
    QTreeWidget* tree = TreeOf(page);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) ASSERT_TRUE(tree->topLevelItem(i)->isExpanded());
    page->Ctrl<QCheckBox>(IDC_DBC_EXPAND_ALL)->click();
    // Counts afresh at each call, since browsing replaces the items but keeps the tree widget.
    // Each expanded item adds 1, as a bool converts to 0 or 1.
    auto expanded = [&] {
        int n = 0;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) n += tree->topLevelItem(i)->isExpanded();
        return n;
    };
    EXPECT_EQ(expanded(), 0);
    // Choosing the same file again forces the rebuild, so the layout must match while the
    // collapsed state comes from the check box.
    Browse(page, kVwMqb);
    EXPECT_EQ(TreeLayout(tree), expected);
    EXPECT_EQ(expanded(), 0);
    EXPECT_FALSE(page->Ctrl<QCheckBox>(IDC_DBC_EXPAND_ALL)->isChecked());
    // The filter uses the Windows form: a description and a pattern separated by a bar, with two
    // bars at the end.
    EXPECT_EQ(h.files.filters.back(), L"DBC Files(*.dbc)|*.dbc||");
}

TEST_F(DbcFileMgrTest, BrowsingReplacesAFetchedFileWithThePcFile) {
    // Starts from a device file, so that a change of the source list to PC can only come from
    // browsing.
    ASSERT_TRUE(mgr.SetChannelFile(0, DbcSourceDevice, Write("small.dbc", kSmallDbc)));
    auto dlg = Open();
    CDialogDBCSignals* page = dlg->Page(0);
    EXPECT_EQ(SourceOf(page), static_cast<DWORD>(DbcSourceDevice));
    Browse(page, kVwMqb);
    EXPECT_EQ(SourceOf(page), static_cast<DWORD>(DbcSourcePc));
    EXPECT_EQ(page->Ctrl<QComboBox>(IDC_DBC_SOURCE)->currentText(), Q(T(IDS_DBC_SOURCE_PC)));
    EXPECT_EQ(PathOf(page).toStdString(), kVwMqb);
    EXPECT_EQ(TreeLayout(TreeOf(page)).size(), CodecLayout(kVwMqb).size());
    EXPECT_TRUE(h.boxes.shown.empty());

    // Cancelling the picker changes nothing.
    h.files.next.clear();
    page->Ctrl<QPushButton>(IDC_DBC_BROWSE)->click();
    EXPECT_EQ(PathOf(page).toStdString(), kVwMqb);
}

// A file written again at its path shows what it holds now: in the manager opened again, and
// chosen again on an open page.
TEST_F(DbcFileMgrTest, AFileWrittenAgainShowsWhatItHoldsNow) {
    const std::string path = Write("small.dbc", kSmallDbc);
    ASSERT_TRUE(mgr.SetChannelFile(0, DbcSourcePc, path));
    {
        // The inner scope destroys this dialog before the file is rewritten, so the next one has
        // to take its entry from the manager anew.
        auto dlg = Open();
        EXPECT_EQ(TreeLayout(TreeOf(dlg->Page(0))),
                  (Layout{{"Engine", {"Speed", "Gear"}}, {"Body", {"Door"}}}));
    }
    // Same path, new content, and SetChannelFile is not called again. A result remembered by path
    // alone would still show Speed and Body.
    Write("small.dbc", kOtherDbc);
    auto dlg = Open();
    CDialogDBCSignals* page = dlg->Page(0);
    EXPECT_EQ(TreeLayout(TreeOf(page)), (Layout{{"Engine", {"Gear"}}}));
    TreeOf(page)->setCurrentItem(Item(page, "Engine", "Gear"));
    // Gear is in both files, so its name proves little; Park is in the second file's value table
    // only and shows that the values were read again too.
    EXPECT_TRUE(DescriptionOf(page).contains("Park")) << DescriptionOf(page).toStdString();

    Write("small.dbc", kSmallDbc);
    Browse(page, path);
    EXPECT_EQ(TreeLayout(TreeOf(page)), (Layout{{"Engine", {"Speed", "Gear"}}, {"Body", {"Door"}}}));
}

TEST_F(DbcFileMgrTest, AFileThatCannotBeUsedIsReported) {
    const std::string small = Write("small.dbc", kSmallDbc);
    // An empty file exists and can be opened, but the codec cannot load it.
    const std::string broken = Write("broken.dbc", "");
    ASSERT_TRUE(mgr.SetChannelFile(0, DbcSourceDevice, small));
    auto dlg = Open();
    CDialogDBCSignals* page = dlg->Page(0);
    // A signal is selected first, so the failed load has something to clear. A leftover selection
    // would let OK return a signal of a file no longer shown.
    TreeOf(page)->setCurrentItem(Item(page, "Engine", "Gear"));
    ASSERT_TRUE(page->HasSelectedSignal());

    // Not loadable: the manager has recorded it, and the page shows what it holds now.
    Browse(page, broken);
    ASSERT_EQ(h.boxes.Texts(), std::vector<std::wstring>{T(IDS_DBC_FILE_FAILED)});
    // The mask 0xF0 keeps the icon bits of a message box style and drops the button bits.
    EXPECT_EQ(h.boxes.shown[0].style & 0xF0, MB_ICONERROR);
    DbcChannelEntry entry;
    ASSERT_TRUE(mgr.GetChannelEntry(0, entry));
    // The failed path is stored all the same, replacing the device file; page and manager must
    // agree on it.
    EXPECT_EQ(entry.Desc.Path, broken);
    EXPECT_EQ(PathOf(page).toStdString(), broken);
    EXPECT_EQ(SourceOf(page), static_cast<DWORD>(DbcSourcePc));
    EXPECT_EQ(TreeOf(page)->topLevelItemCount(), 0);
    EXPECT_FALSE(page->HasSelectedSignal());
    EXPECT_EQ(DescriptionOf(page), Q(T(IDS_DBC_CHOOSE_FILE_HINT)));

    // A file in a folder, or of a name, the legacy code page cannot hold is the file chosen.
    for (const std::wstring& name : testkit::FolderNames()) {
        const std::string folder = plat::WideToUtf8(name);
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(h.Folder() + "/" + folder);
        // The file is named after the last folder of the entry. Without a slash, rfind returns
        // npos, and npos + 1 wraps to 0, so the whole name is used.
        const std::string named = Write(folder + "/" + folder.substr(folder.rfind('/') + 1) + ".dbc", kSmallDbc);
        Browse(page, named);
        // Still the one box of the broken file: none of these names may add another.
        EXPECT_EQ(h.boxes.Texts().size(), 1u);
        ASSERT_TRUE(mgr.GetChannelEntry(0, entry));
        EXPECT_EQ(entry.Desc.Path, named);
        EXPECT_EQ(PathOf(page).toStdString(), named);
        EXPECT_EQ(TreeLayout(TreeOf(page)), (Layout{{"Engine", {"Speed", "Gear"}}, {"Body", {"Door"}}}));
    }
}

// A file in a folder and under a name of another page: read by its bytes,
// shown readably when chosen and when the manager is opened again, and where
// the next pick opens.
TEST_F(DbcFileMgrTest, AFileNamedInAnotherPageIsChosenByItsBytes) {
    // Each name comes twice: bytes is what the file system holds and shown is the readable form
    // the page should display.
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        std::filesystem::create_directories(h.Folder() + "/" + name.bytes);
        const std::string path = Write(name.bytes + "/" + name.bytes + ".dbc", kSmallDbc);
        const std::string shown = h.Folder() + "/" + name.shown + "/" + name.shown + ".dbc";
        {
            auto dlg = Open();
            CDialogDBCSignals* page = dlg->Page(0);
            // Browse would read the path as UTF-8, which these bytes need not be, so the native
            // conversion is used and must give back the same bytes.
            h.files.next = plat::PathFromNative(path);
            page->Ctrl<QPushButton>(IDC_DBC_BROWSE)->click();
            EXPECT_TRUE(h.boxes.shown.empty());
            DbcChannelEntry entry;
            ASSERT_TRUE(mgr.GetChannelEntry(0, entry));
            // Escaped on both sides so a mismatch prints readably, as the raw bytes may not be
            // valid text.
            EXPECT_EQ(testkit::EscapedBytes(entry.Desc.Path), testkit::EscapedBytes(path));
            EXPECT_EQ(PathOf(page).toStdString(), shown);
            EXPECT_EQ(TreeLayout(TreeOf(page)), (Layout{{"Engine", {"Speed", "Gear"}}, {"Body", {"Door"}}}));
            // Cancels the second pick; it is run only to record where the picker would start,
            // which has to be the real path and not its readable form.
            h.files.next.clear();
            page->Ctrl<QPushButton>(IDC_DBC_BROWSE)->click();
            EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(h.files.starts.back())), testkit::EscapedBytes(path));
        }
        // A new dialog over the same manager, so the readable form has to be derived again from
        // the stored bytes.
        auto dlg = Open();
        EXPECT_EQ(PathOf(dlg->Page(0)).toStdString(), shown);
    }
}

TEST_F(DbcFileMgrTest, PickModeReturnsTheSelectedSignal) {
    // The file sits on channel 2, so the tab the dialog opens on has nothing to pick.
    ASSERT_TRUE(mgr.SetChannelFile(2, DbcSourcePc, Write("small.dbc", kSmallDbc)));
    auto dlg = Open(kDbcMgrPick);
    QPushButton* ok = dlg->Ctrl<QPushButton>(IDC_DBC_OK);

    // Nothing selected on the current tab: refused, the dialog stays.
    ok->click();
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{T(IDS_DBC_PICK_SIGNAL)});
    EXPECT_EQ(h.boxes.shown[0].caption, T(1285));
    EXPECT_TRUE(dlg->isVisible());

    dlg->Tabs()->setCurrentIndex(2);
    CDialogDBCSignals* page = dlg->Page(2);
    TreeOf(page)->setCurrentItem(Item(page, "Engine", "Gear"));
    EXPECT_TRUE(page->HasSelectedSignal());
    // A message clears the selected signal and shows the message.
    TreeOf(page)->setCurrentItem(Item(page, "Engine"));
    EXPECT_FALSE(page->HasSelectedSignal());
    // The identifier is shown in decimal and hex, 256 being 0x100.
    EXPECT_TRUE(DescriptionOf(page).startsWith(Q(T(1196) + L" : Engine\nID : 256(0x100)\n")));
    ok->click();
    // The second box shows that a selected message is refused like no selection at all; only a
    // signal can be returned.
    EXPECT_EQ(h.boxes.shown.size(), 2u);
    EXPECT_TRUE(dlg->isVisible());

    TreeOf(page)->setCurrentItem(Item(page, "Body", "Door"));
    EXPECT_TRUE(DescriptionOf(page).startsWith(Q(T(1199) + L"\t : Door\n")));
    TreeOf(page)->setCurrentItem(Item(page, "Engine", "Gear"));
    ok->click();
    // The count stays at two, so the accepted pick raised no box.
    EXPECT_EQ(h.boxes.shown.size(), 2u);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    const DbcSelectedSignal& r = dlg->Result();
    EXPECT_EQ(r.Channel, 2);
    EXPECT_EQ(r.MessageId, 256u);
    EXPECT_EQ(r.Extended, 0);
    EXPECT_EQ(std::string(r.Signal.name), "Gear");
    EXPECT_EQ(r.Signal.startBit, 59u);
    // Gear's VAL_ line has three pairs, kept in file order, which puts 1 \"First\" at index 1.
    ASSERT_EQ(r.ValueDescs.size(), 3u);
    EXPECT_EQ(r.ValueDescs[1].value, 1.0);
    EXPECT_EQ(std::string(r.ValueDescs[1].description), "First");
}

TEST_F(DbcFileMgrTest, ValueDescriptionsComeFromTheManagersCurrentFile) {
    ASSERT_TRUE(mgr.SetChannelFile(0, DbcSourcePc, Write("small.dbc", kSmallDbc)));
    auto dlg = Open(kDbcMgrPick);
    CDialogDBCSignals* page = dlg->Page(0);
    // The channel's file is replaced behind the page: the codec of the page's
    // copy is released, the manager's new one answers.
    ASSERT_TRUE(mgr.SetChannelFile(0, DbcSourcePc, Write("other.dbc", kOtherDbc)));
    // The tree still comes from small.dbc, which the page took on opening, while the values are
    // asked of the manager, which now holds other.dbc. Gear is in both, so the answer is Park and
    // not the three gears.
    TreeOf(page)->setCurrentItem(Item(page, "Engine", "Gear"));
    ASSERT_TRUE(page->HasSelectedSignal());
    ASSERT_EQ(page->SelectedSignal().ValueDescs.size(), 1u);
    EXPECT_EQ(std::string(page->SelectedSignal().ValueDescs[0].description), "Park");
    // Values print with six decimals, so 7 reads 7.000000, and the value list closes the
    // description.
    EXPECT_TRUE(DescriptionOf(page).endsWith(Q(T(1206) + L"\t : [7.000000 - Park]\n")));

    // A signal the manager's file no longer has is still picked, without values.
    TreeOf(page)->setCurrentItem(Item(page, "Engine", "Speed"));
    ASSERT_TRUE(page->HasSelectedSignal());
    EXPECT_EQ(std::string(page->SelectedSignal().Signal.name), "Speed");
    // Speed is missing from other.dbc, so the lookup finds nothing; that leaves the list empty but
    // does not undo the selection.
    EXPECT_TRUE(page->SelectedSignal().ValueDescs.empty());
}

// A file's texts show as the file reads, weighed over the whole file as every DBC file is: a
// UTF-8 file's Chinese and its °C, a GBK file's 状态 whose bytes are UTF-8 too. Where that reading
// is in doubt the file chosen says why, in a warning box with the file.
TEST_F(DbcFileMgrTest, TextsShowAsTheFileReadsAndADoubtIsNamedWithTheFile) {
    // Builds a one-signal file around three raw byte strings, which are placed unchanged so that
    // each case decides the file's encoding.
    const auto dbc = [](const std::string& unit, const std::string& comment, const std::string& value) {
        return "VERSION \"\"\n\nBU_: Ecu\n\nBO_ 256 Engine: 8 Ecu\n SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"" + unit +
               "\" Ecu\n\nCM_ SG_ 256 Temp \"" + comment + "\";\nVAL_ 256 Temp 0 \"" + value + "\" ;\n";
    };
    struct Case {
        const char* what;
        std::string text;
        std::wstring unit, comment, value;
        std::wstring why;  // empty: no box
    };
    const std::wstring gbk = L"CP936 (GBK)";
    // The degree sign and the C are separate literals because a hex escape takes every hex digit
    // that follows, and C is one. An empty why means the reading is not in doubt and no box is
    // expected.
    const Case cases[] = {
        {"UTF-8", dbc("\xC2\xB0" "C", "\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2\xE6\xB8\xA9\xE5\xBA\xA6", "\xE5\x85\xB3"),
         L"°C", L"冷却液温度", L"关", L""},
        {"GBK that is UTF-8 too", dbc("", "\xD7\xB4\xCC\xAC", "\xD0\xA1\xCA\xB1"), L"", L"状态", L"小时",
         FillPlaceholders(T(4997), {L"1", L"2", gbk})},  // 状态 proves the file GBK; 小时 ("Сʱ") does not
    };
    auto dlg = Open();
    CDialogDBCSignals* page = dlg->Page(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog and harness serve both cases, so boxes of the previous case are dropped
        // before counting.
        h.boxes.shown.clear();
        const std::string path = Write(std::string(c.what) + ".dbc", c.text.c_str());
        Browse(page, path);
        if (c.why.empty()) {
            EXPECT_TRUE(h.boxes.shown.empty());
        } else {
            ASSERT_EQ(h.boxes.shown.size(), 1u);
            // The warning puts the file's path on the first line and the reason below it.
            EXPECT_EQ(h.boxes.shown[0].text, plat::Utf8ToWide(path) + L"\n" + c.why);
            EXPECT_EQ(h.boxes.shown[0].style & 0xF0, MB_ICONWARNING);
        }
        TreeOf(page)->setCurrentItem(Item(page, "Engine", "Temp"));
        const QString shown = DescriptionOf(page);
        // The GBK case has no unit, so there is no text to look for.
        if (!c.unit.empty()) {
            EXPECT_TRUE(shown.contains(Q(T(1205) + L"\t : " + c.unit + L"\n"))) << shown.toStdString();
        }
        EXPECT_TRUE(shown.contains(Q(T(1198) + L"\t : " + c.comment + L"\n"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(Q(T(1206) + L"\t : [0.000000 - " + c.value + L"]\n"))) << shown.toStdString();
    }
}

// The codec's records hold a unit in 11 bytes, a comment in 201 and a value text in 128: a longer
// text shows up to its last whole character within them, in UTF-8 and GBK files alike, never with
// a piece of the next one.
TEST_F(DbcFileMgrTest, ATextLongerThanItsRecordShowsUpToAWholeCharacter) {
    struct Case {
        const char* what;
        plat::TextPage page;
        std::wstring unit, comment, value;
        std::wstring shownUnit, shownComment, shownValue;
    };
    // UTF-8 takes 3 bytes for each of these characters, and one byte of a record is kept for the
    // end. The unit needs 13 bytes and 公里/小 fills the 10 available. The comment fits 1 + 66 * 3 =
    // 199 of 200, as a 67th character would need 202. The value fits 1 + 42 * 3 = 127.
    const std::wstring seventy(70, L'温'), hundred(101, L'度'), fifty(50, L'开');
    // GBK takes 2 bytes for each Chinese character. The unit needs 12 and is cut to 10, the
    // comment fits 2 + 99 * 2 = 200, and the value fits 1 + 63 * 2 = 127. The single-byte letters
    // in front shift the characters against the limit.
    const Case cases[] = {
        {"UTF-8", plat::TextPage::Utf8, L"公里/小时", L"A" + seventy, L"A" + fifty, L"公里/小", L"A" + seventy.substr(0, 66),
         L"A" + fifty.substr(0, 42)},
        {"GBK", plat::TextPage::Legacy, L"温度(摄氏)度", L"AB" + hundred, L"A" + fifty + fifty, L"温度(摄氏)",
         L"AB" + hundred.substr(0, 99), L"A" + (fifty + fifty).substr(0, 63)},
    };
    auto dlg = Open();
    CDialogDBCSignals* page = dlg->Page(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "VERSION \"\"\n\nBU_: Ecu\n\nBO_ 256 Engine: 8 Ecu\n SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"" +
                                 plat::WideToUtf8(c.unit) + "\" Ecu\n\nCM_ SG_ 256 Temp \"" + plat::WideToUtf8(c.comment) +
                                 "\";\nVAL_ 256 Temp 0 \"" + plat::WideToUtf8(c.value) + "\" ;\n";
        bool lossless = false;
        const std::string path = Write(std::string(c.what) + ".dbc", plat::Utf8ToPageText(text, c.page, &lossless).c_str());
        // Makes sure the page can hold the whole text; a replaced character would change the byte
        // counts the case depends on.
        ASSERT_TRUE(lossless);
        Browse(page, path);
        TreeOf(page)->setCurrentItem(Item(page, "Engine", "Temp"));
        const QString shown = DescriptionOf(page);
        EXPECT_TRUE(shown.contains(Q(T(1205) + L"\t : " + c.shownUnit + L"\n"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(Q(T(1198) + L"\t : " + c.shownComment + L"\n"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(Q(T(1206) + L"\t : [0.000000 - " + c.shownValue + L"]\n"))) << shown.toStdString();
        // U+FFFD is what decoding puts in place of a broken sequence, so its absence shows that no
        // part of a cut character was left behind.
        EXPECT_FALSE(shown.contains(QChar(0xFFFD))) << shown.toStdString();
    }
}

TEST_F(DbcFileMgrTest, HiddenTransferButtonsRunOnAWorker) {
    auto dlg = Open();
    QPushButton* download = dlg->Ctrl<QPushButton>(IDC_DBC_DOWNLOAD_ALL);
    QPushButton* fetch = dlg->Ctrl<QPushButton>(IDC_DBC_FETCH_ALL);
    EXPECT_TRUE(download->isHidden());
    EXPECT_TRUE(fetch->isHidden());
    // The link (the fixture's) notes the thread of each exchange: it outlives
    // the dialog and its worker, whatever ends the test.
    const auto ui = std::this_thread::get_id();
    // Events are processed inside the wait because the test occupies the UI thread, and the end of
    // a transfer reaches the dialog there. The count is a total since the test began, so the
    // second transfer waits for 2.
    auto done = [&](size_t boxes) {
        return testkit::WaitUntil([&] {
            QCoreApplication::processEvents();
            return h.boxes.shown.size() >= boxes;
        });
    };

    // Every channel fetched: the shown page takes the device's file.
    std::ifstream in(testkit::TestDataDir() + "/dbc/hyundai_2015_ccan.dbc", std::ios::binary);
    // Read through stream buffer iterators, which skip no white space, so the link holds the file
    // byte for byte.
    link.Holds(std::string(std::istreambuf_iterator<char>(in), {}));
    fetch->click();
    // The transfer may already have ended by the time this is read, so either a running worker or
    // a shown box is accepted.
    EXPECT_TRUE(dlg->IsTransferRunning() || !h.boxes.shown.empty());
    ASSERT_TRUE(done(1));
    EXPECT_FALSE(dlg->IsTransferRunning());
    EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{T(IDS_DBC_FETCH_DONE)});
    const auto exchanges = link.Exchanges();
    ASSERT_FALSE(exchanges.empty());
    // No exchange may run on the UI thread, where a slow device would freeze the window.
    for (const auto& e : exchanges) EXPECT_NE(e.thread, ui);
    EXPECT_EQ(SourceOf(dlg->Page(0)), static_cast<DWORD>(DbcSourceDevice));
    EXPECT_GT(TreeOf(dlg->Page(0))->topLevelItemCount(), 0);
    // Once the transfer is over the buttons must be usable again; the next step clicks one of
    // them.
    EXPECT_TRUE(download->isEnabled() && dlg->Ctrl<QPushButton>(IDC_DBC_OK)->isEnabled());

    // A failed download lists each channel's failure.
    link.sendOk = false;
    download->click();
    ASSERT_TRUE(done(2));
    std::wstring expected;
    // The model has 4 CAN channels, so four lines are expected, for 0 to 3 in order, each ending
    // in CR LF. One failure does not stop the others from being tried.
    for (int ch = 0; ch < 4; ++ch) expected += T(313) + L" " + std::to_wstring(ch) + T(1223) + L"\r\n";
    EXPECT_EQ(h.boxes.Texts().back(), expected);
    EXPECT_EQ(h.boxes.shown.back().caption, T(1285));
}

TEST_F(DbcFileMgrTest, TextsFollowTheLanguage) {
    ASSERT_TRUE(mgr.SetChannelFile(0, DbcSourcePc, Write("small.dbc", kSmallDbc)));
    auto dlg = Open();
    CDialogDBCSignals* page = dlg->Page(0);
    // Selected once, before any switch, so the description has to be rewritten in the new language
    // while the selection stays.
    TreeOf(page)->setCurrentItem(Item(page, "Engine"));
    for (auto language : {testkit::UiLanguage::English, testkit::UiLanguage::Chinese}) {
        h.SetLanguage(language);
        QCoreApplication::processEvents();
        SCOPED_TRACE(language == testkit::UiLanguage::English ? "English" : "Chinese");
        EXPECT_EQ(dlg->windowTitle(), Q(LoadResText(IDD_DBC_FILE_MGR, 0)));
        EXPECT_EQ(page->Ctrl<QLabel>(IDC_DBC_PATH_LABEL)->text(), Q(T(IDS_DBC_PATH_LABEL)));
        EXPECT_EQ(page->Ctrl<QComboBox>(IDC_DBC_SOURCE)->currentText(), Q(T(IDS_DBC_SOURCE_PC)));
        EXPECT_TRUE(DescriptionOf(page).startsWith(Q(T(1196) + L" : Engine\n")));
        EXPECT_EQ(dlg->Tabs()->tabText(0), QStringLiteral("CAN0"));
        // Dialog and page each bind their own texts, so both hosts are checked for a text left
        // empty.
        for (const CCtrlHost* host : {static_cast<const CCtrlHost*>(dlg.get()), static_cast<const CCtrlHost*>(page)})
            EXPECT_EQ(testkit::EmptyBoundTexts(*host), std::vector<std::string>{});
        // Text lengths differ between languages, so the window takes its new preferred size before
        // clipping and overlap are measured.
        dlg->resize(dlg->sizeHint());
        QCoreApplication::processEvents();
        EXPECT_EQ(testkit::ClippedTexts(dlg.get()), std::vector<std::string>{});
        EXPECT_EQ(testkit::OverlappingControls(page), std::vector<std::string>{});
    }
    // The loop compares controls with the same lookup that fills them, so a wrong resource would
    // pass there. This literal pins one text; it relies on Chinese being the last language set.
    EXPECT_EQ(T(IDS_DBC_PATH_LABEL), L"DBC文件：");
}

TEST_F(DbcFileMgrTest, FrameTransferDialogAndTriggerEditorOpenItThroughTheSlots) {
    // The process's manager loads the codec library from the program folder.
    std::filesystem::create_symlink(testkit::BinDir() + "/libsigcodec.so", h.Folder() + "/libsigcodec.so");
    // The table of shell dialogs is shared by the whole process, so it is kept here and put back
    // at the end. It is emptied first, so that the install call alone can account for the entry
    // found afterwards.
    const CShellDialogs saved = GetShellDialogs();
    GetShellDialogs() = CShellDialogs();
    EXPECT_FALSE(IsCommandDialogInstalled(ID_DBC_FILE_MANAGER));
    InstallDbcFileManagerDialog();
    EXPECT_TRUE(IsCommandDialogInstalled(ID_DBC_FILE_MANAGER));

    std::vector<int> modes;
    // Notes the mode of each dialog run modally and cancels it. A dialog of another class is
    // recorded as -1, so it shows up in the comparison.
    h.modal.hook = [&](QDialog& d) {
        auto* mgrDlg = dynamic_cast<CDialogDbcFileMgr*>(&d);
        modes.push_back(mgrDlg ? mgrDlg->Mode() : -1);
        return IDCANCEL;
    };
    {
        CGenGlobal global;
        CMainFrame frame;
        ASSERT_TRUE(frame.Create());
        DevConnectInfo device;
        device.Model = kDbcFileMgrFdModel;
        device.ConnKind = DevConnTervixFdNet;
        // The device is chosen before the command runs, since the number of channel pages follows
        // from its model.
        frame.SwitchDeviceType(device, FALSE);
        frame.ExecuteCommand(ID_DBC_FILE_MANAGER);
    }
    EXPECT_EQ(modes, std::vector<int>{kDbcMgrBrowse});
    CDialogDataSetGetProgress transfer(nullptr, &mgr);
    // The transfer dialog opens the manager in browse mode too, so the list of modes grows by one
    // more browse entry.
    transfer.OnDbcManager();  // button 1529
    EXPECT_EQ(modes, (std::vector<int>{kDbcMgrBrowse, kDbcMgrBrowse}));

    // The trigger editor's pick: the signal chosen on OK, nothing on Cancel.
    ASSERT_TRUE(CDeviceDbcMgr::Instance().SetChannelFile(0, DbcSourcePc, Write("small.dbc", kSmallDbc)));
    // Plays the user's part: selects Gear, presses OK and returns the dialog's result. The
    // reference cast throws if some other dialog is opened.
    h.modal.hook = [&](QDialog& d) {
        auto& picker = dynamic_cast<CDialogDbcFileMgr&>(d);
        modes.push_back(picker.Mode());
        CDialogDBCSignals* page = picker.Page(0);
        TreeOf(page)->setCurrentItem(Item(page, "Engine", "Gear"));
        picker.Ctrl<QPushButton>(IDC_DBC_OK)->click();
        return picker.result();
    };
    DbcSelectedSignal picked;
    ASSERT_TRUE(GetShellDialogs().selectDbcSignal(nullptr, picked));
    EXPECT_EQ(modes.back(), kDbcMgrPick);
    EXPECT_EQ(std::string(picked.Signal.name), "Gear");
    EXPECT_EQ(picked.ValueDescs.size(), 3u);
    // Cancels at once, so the slot must return false and leave the caller's structure as it was,
    // its name still empty.
    h.modal.hook = [](QDialog&) { return IDCANCEL; };
    DbcSelectedSignal untouched;
    EXPECT_FALSE(GetShellDialogs().selectDbcSignal(nullptr, untouched));
    EXPECT_EQ(untouched.Signal.name[0], '\0');
    GetShellDialogs() = saved;
}

}  // namespace
