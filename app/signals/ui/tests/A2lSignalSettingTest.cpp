// The signal recording dialog of one channel: the signal tree, loading databases,
// picking signals into rows, editing a row's acquisition, clearing, and sending and
// fetching the set-up against a fake device.
#include "app/signals/ui/A2lSignalSetting.h"

#include "app/signals/ui/SignalListShow.h"
#include "app/signals/DatabaseManger.h"
#include "app/signals/SelectSignalsManger.h"
#include "app/signals/SignalDatabaseFile.h"
#include "app/signals/VxA2lDatabase.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Base64.h"
#include "foundation/LangResource.h"
#include "SerializeA2l.pb.h"
#include "app/signals/tests/SignalTestSupport.h"
#include "app/signals/ui/A2lDAQEvent.h"
#include "app/signals/ui/A2lDAQEventIds.h"
#include "app/signals/ui/A2lProtocolSetting.h"
#include "app/signals/ui/A2lProtocolSettingIds.h"
#include "app/signals/ui/A2lRecoSettingStatusIds.h"
#include "app/signals/ui/A2lSignalSettingIds.h"
#include "platform/FileUtil.h"
#include "testkit/ForeignTexts.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <thread>

namespace {

constexpr int kFdModel = 16;  // TERVIXFD network

std::string XcpOnCan(const std::string& events) {
    return "/begin IF_DATA XCPplus 0x0103\n"
           "/begin PROTOCOL_LAYER 0x0103 1 2 3 4 5 6 7 8 8 BYTE_ORDER_MSB_LAST ADDRESS_GRANULARITY_BYTE "
           "/end PROTOCOL_LAYER\n"
           "/begin DAQ STATIC 0 2 0 OPTIMISATION_TYPE_DEFAULT ADDRESS_EXTENSION_FREE IDENTIFICATION_FIELD_TYPE_ABSOLUTE "
           "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 NO_OVERLOAD_INDICATION\n" +
           events +
           "/end DAQ\n/begin XCP_ON_CAN 0x0100 CAN_ID_MASTER 0x51 CAN_ID_SLAVE 0x50 /end XCP_ON_CAN\n/end IF_DATA\n";
}

std::string Event(const std::string& name, int channel, int cycle) {
    return "/begin EVENT \"" + name + "\" \"" + name + "\" " + std::to_string(channel) + " DAQ 1 " +
           std::to_string(cycle) + " 6 0 /end EVENT\n";
}

// Two measurements in a group, a virtual one at the top, a curve with stored axis
// components in a group of its own, an empty group; two events, the first without a cycle.
std::string EcuA2l(const std::string& extraMeasurements = "") {
    return sigtest::WrapA2lModule(
        "/begin RECORD_LAYOUT RLC NO_AXIS_PTS_X 1 UBYTE AXIS_PTS_X 2 UWORD INDEX_INCR DIRECT "
        "FNC_VALUES 3 UWORD COLUMN_DIR DIRECT /end RECORD_LAYOUT\n"
        "/begin CHARACTERISTIC Curve \"\" CURVE 0x200 RLC 0 NO_COMPU_METHOD 0 255 "
        "/begin AXIS_DESCR STD_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD 4 0 10 /end AXIS_DESCR /end CHARACTERISTIC\n" +
        sigtest::A2lMeasurement("VehicleSpeed") + sigtest::A2lMeasurement("Rpm") +
        sigtest::A2lMeasurement("VirtM", "READ_WRITE /begin VIRTUAL Rpm /end VIRTUAL") + extraMeasurements +
        "/begin GROUP Engine \"\" ROOT /begin REF_MEASUREMENT VehicleSpeed Rpm /end REF_MEASUREMENT /end GROUP\n"
        "/begin GROUP Empty \"\" ROOT /end GROUP\n"
        "/begin GROUP aux \"\" ROOT /begin REF_CHARACTERISTIC Curve /end REF_CHARACTERISTIC /end GROUP\n" +
        XcpOnCan(Event("slow", 0, 0) + Event("fast", 1, 10)));
}

// One channel's dialog over a fake device, with fresh registries.
struct Channel {
    testkit::PageHarness h{kFdModel};
    testkit::TempDir dir;
    sigtest::FakeDevice device;
    std::unique_ptr<A2lSignalSetting> dlg;

    explicit Channel(int channel = 0) {
        sigtest::ResetRegistries();
        dlg = std::make_unique<A2lSignalSetting>(channel, nullptr, &device);
        dlg->resize(1300, 700);
        dlg->show();
    }
    ~Channel() {
        dlg.reset();
        sigtest::ResetRegistries();
    }
    void Load(const std::string& name, const std::string& text) {
        testkit::WriteFile(dir.file(name), text);
        h.files.next = QString::fromStdString(dir.file(name)).toStdWString();
        testkit::ClickIn(dlg.get(), IDC_SIG_ADD_DATABASE);
    }
    QTreeWidget* Tree() const { return dlg->Ctrl<QTreeWidget>(IDC_SIG_TREE); }
    QTreeWidget* SearchTree() const { return dlg->Ctrl<QTreeWidget>(IDC_SIG_SEARCH_TREE); }
    CSignalListShow* List() const { return dlg->List(); }
    void DoubleClick(QTreeWidget* tree, const QString& text) {
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        tree->setCurrentItem(found.first());
        Q_EMIT tree->itemDoubleClicked(found.first(), 0);
    }
    QStringList Row(int i) const { return {List()->Text(i, 0), List()->Text(i, 1), List()->Text(i, 2)}; }
    void ClickRow(int i) {
        List()->clearSelection();
        List()->topLevelItem(i)->setSelected(true);
        Q_EMIT List()->itemClicked(List()->topLevelItem(i), 0);
    }
};

QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
}

// Serves the wait dialog as the event loop would: ticks until it ends itself
// (bounded against a hang only).
void ServeWaitDialogs(testkit::PageHarness& h, std::vector<int>* modes = nullptr) {
    h.modal.hook = [&h, modes](QDialog& d) {
        if (modes) modes->push_back(d.objectName().toInt());
        testkit::WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                if (d.result() == IDOK) return true;
                h.timers.Fire(&d, kRecoStatusTimerId);
                return false;
            },
            testkit::kHangBound, std::chrono::milliseconds(5));
        return d.result();
    };
}

TEST(A2lSignalTree, ShapeOrderAndTexts) {
    Channel c;
    c.Load("bus.dbc", sigtest::kSmallDbc);
    c.Load("ecu.a2l", EcuA2l());
    ASSERT_EQ(c.Tree()->topLevelItemCount(), 2);
    // DBC first (inserted when nothing was shown), then the A2L file.
    const QTreeWidgetItem* dbc = c.Tree()->topLevelItem(0);
    const QTreeWidgetItem* a2l = c.Tree()->topLevelItem(1);
    EXPECT_EQ(dbc->text(0), "bus.dbc");
    // The message without signals is absent; an extended ID ends with "x".
    EXPECT_EQ(ChildTexts(dbc), (QStringList{"EngineData (0x64)", "Extended (0x160x)"}));
    EXPECT_EQ(a2l->text(0), "ecu.a2l");
    // Groups before signals, each without case; the empty group is absent.
    EXPECT_EQ(ChildTexts(a2l), (QStringList{"aux", "Engine", "VirtM"}));
    // Inside a group the database's order stays; components never show.
    EXPECT_EQ(ChildTexts(a2l->child(0)), QStringList{"Curve"});
    EXPECT_EQ(ChildTexts(a2l->child(1)), (QStringList{"VehicleSpeed", "Rpm"}));
}

TEST(A2lSignalTree, SearchExpandAndGroupDoubleClick) {
    Channel c;
    c.Load("ecu.a2l", EcuA2l());
    testkit::TypeInto(c.dlg.get(), IDC_SIG_SEARCH_TEXT, "speed");
    EXPECT_TRUE(c.Tree()->isVisible());  // typing alone keeps the normal tree
    testkit::ClickIn(c.dlg.get(), IDC_SIG_SEARCH);
    ASSERT_TRUE(c.SearchTree()->isVisible());
    EXPECT_FALSE(c.Tree()->isVisible());
    ASSERT_EQ(c.SearchTree()->topLevelItemCount(), 1);
    const QTreeWidgetItem* db = c.SearchTree()->topLevelItem(0);
    ASSERT_EQ(ChildTexts(db), QStringList{"Engine"});
    EXPECT_EQ(ChildTexts(db->child(0)), QStringList{"VehicleSpeed"});
    EXPECT_TRUE(db->isExpanded());
    EXPECT_TRUE(db->child(0)->isExpanded());

    testkit::TypeInto(c.dlg.get(), IDC_SIG_SEARCH_TEXT, "");
    EXPECT_TRUE(c.Tree()->isVisible());
    EXPECT_FALSE(c.SearchTree()->isVisible());

    const QTreeWidgetItem* top = c.Tree()->topLevelItem(0);
    EXPECT_FALSE(top->isExpanded());
    testkit::ClickIn(c.dlg.get(), IDC_SIG_EXPAND);
    EXPECT_TRUE(top->isExpanded());
    EXPECT_TRUE(top->child(1)->isExpanded());
    testkit::ClickIn(c.dlg.get(), IDC_SIG_EXPAND);
    EXPECT_FALSE(top->isExpanded());

    // A group whose first signal is selected already adds nothing more.
    c.DoubleClick(c.Tree(), "VehicleSpeed");
    c.DoubleClick(c.Tree(), "Engine");
    EXPECT_EQ(c.List()->RowCount(), 1);
    c.dlg->OnClearSignals();
    c.DoubleClick(c.Tree(), "Engine");
    EXPECT_EQ(c.List()->RowCount(), 2);
}

TEST(A2lSignalSetting, LoadingFilesEnablesTabsAndReplacesTheOldSelection) {
    Channel c;
    QWidget* protocol = c.dlg->Ctrl<QWidget>(IDD_A2L_PROTOCOL);
    EXPECT_FALSE(protocol->isEnabled());
    EXPECT_FALSE(c.dlg->Ctrl<QPushButton>(IDC_SIG_SEND)->isEnabled());

    c.Load("bus.dbc", sigtest::kSmallDbc);
    EXPECT_FALSE(protocol->isEnabled());
    EXPECT_EQ(c.dlg->Config().MasterAddr, 0u);
    EXPECT_TRUE(c.dlg->Ctrl<QPushButton>(IDC_SIG_SEND)->isEnabled());

    c.Load("ecu.a2l", EcuA2l());
    EXPECT_TRUE(protocol->isEnabled());
    EXPECT_EQ(c.dlg->Config().MasterAddr, 0x51u);
    EXPECT_EQ(testkit::TextIn(c.dlg.get(), IDC_XCP_MASTER_ADDR), "51");
    EXPECT_EQ(c.dlg->Config().DaqEvent.size(), 2);
    const VxDatabase* db = CDatabaseManger::instance().findDatabase(c.dlg->A2lDatabaseText());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->channel(), 0);

    c.DoubleClick(c.Tree(), "Rpm");
    c.DoubleClick(c.Tree(), "Speed");
    EXPECT_EQ(c.List()->RowCount(), 2);
    EXPECT_EQ(testkit::TextIn(c.dlg.get(), IDC_SIG_COUNTS), "A2L: 1    DBC: 1");
    const QString oldA2l = c.dlg->A2lDatabaseText();
    c.Load("ecu2.a2l", EcuA2l());
    EXPECT_NE(c.dlg->A2lDatabaseText(), oldA2l);
    ASSERT_EQ(c.List()->RowCount(), 1);
    EXPECT_EQ(c.List()->Text(0, 0), "Speed");
    EXPECT_TRUE(SelectSignalsManger::instance().signalList(oldA2l.toStdString()).isEmpty());
    EXPECT_EQ(c.Tree()->topLevelItemCount(), 2);
}

TEST(A2lSignalSetting, DefaultRowsAndDuplicates) {
    Channel c;
    std::string many;
    for (int i = 0; i < 40; ++i) many += sigtest::A2lMeasurement("Filler" + std::to_string(100 + i));
    c.Load("ecu.a2l", EcuA2l(many));
    c.Load("bus.dbc", sigtest::kSmallDbc);
    c.DoubleClick(c.Tree(), "Rpm");
    c.DoubleClick(c.Tree(), "VirtM");
    c.DoubleClick(c.Tree(), "Curve");
    c.DoubleClick(c.Tree(), "Gear");
    EXPECT_EQ(c.Row(0), (QStringList{"Rpm", "DAQ_fast", "--"}));  // the first event with a cycle
    EXPECT_EQ(c.Row(1), (QStringList{"VirtM", "依赖输入", "--"}));
    EXPECT_EQ(c.Row(2), (QStringList{"Curve", "周期上送", "1000"}));
    EXPECT_EQ(c.Row(3), (QStringList{"Gear", "--", "--"}));
    const SignalRecordRow& rpm = c.dlg->Rows().begin()->second;
    EXPECT_EQ(rpm.EventChannel, 1);
    EXPECT_EQ(rpm.AcquisitionFrequency, 10);

    for (int i = 0; i < 40; ++i) c.DoubleClick(c.Tree(), QString("Filler%1").arg(100 + i));
    c.List()->scrollToTop();
    // Twice the same signal: one row, selected and brought to the top.
    c.DoubleClick(c.Tree(), "Filler110");
    EXPECT_EQ(c.List()->RowCount(), 44);
    const int row = 4 + 10;
    EXPECT_TRUE(c.List()->topLevelItem(row)->isSelected());
    EXPECT_EQ(c.List()->selectedItems().size(), 1);
    EXPECT_EQ(c.List()->indexAt(QPoint(2, 2)).row(), row);
}

TEST(A2lSignalSetting, EditingARow) {
    Channel c;
    c.Load("ecu.a2l", EcuA2l());
    c.Load("bus.dbc", sigtest::kSmallDbc);
    c.DoubleClick(c.Tree(), "Curve");
    c.DoubleClick(c.Tree(), "Gear");
    QComboBox* mode = c.dlg->Ctrl<QComboBox>(IDC_SIG_MODE);
    EXPECT_FALSE(mode->isEnabled());

    c.ClickRow(0);
    EXPECT_TRUE(mode->isEnabled());
    EXPECT_EQ(testkit::TextIn(c.dlg.get(), IDC_SIG_NAME), "Curve");
    EXPECT_EQ(mode->currentText(), "周期上送");
    testkit::TypeInto(c.dlg.get(), IDC_SIG_PERIOD, "0");
    EXPECT_EQ(testkit::TextIn(c.dlg.get(), IDC_SIG_PERIOD), "1");
    testkit::TypeInto(c.dlg.get(), IDC_SIG_PERIOD, "10000000");
    EXPECT_EQ(testkit::TextIn(c.dlg.get(), IDC_SIG_PERIOD), "9999999");
    EXPECT_EQ(c.Row(0)[2], "9999999");

    // "周期获取" by its data, wherever sorting put it.
    testkit::ChooseIn(c.dlg.get(), IDC_SIG_MODE, 3);
    EXPECT_EQ(testkit::TextIn(c.dlg.get(), IDC_SIG_PERIOD), "1000");
    EXPECT_EQ(c.Row(0), (QStringList{"Curve", "周期获取", "1000"}));
    testkit::ChooseIn(c.dlg.get(), IDC_SIG_MODE, 1);  // the event "fast"
    EXPECT_EQ(c.Row(0), (QStringList{"Curve", "DAQ_fast", "--"}));
    EXPECT_FALSE(c.dlg->Ctrl<QLineEdit>(IDC_SIG_PERIOD)->isEnabled());
    EXPECT_EQ(testkit::TextIn(c.dlg.get(), IDC_SIG_PERIOD_LABEL), "采集周期(ms)");
    testkit::ChooseIn(c.dlg.get(), IDC_SIG_MODE, 2);
    EXPECT_EQ(c.Row(0)[1], "周期上送");

    // An event added on the event tab keeps "周期上送" chosen.
    testkit::ClickIn(c.dlg->EventPage(), IDC_DAQ_ADD);
    EXPECT_EQ(c.dlg->Config().DaqEvent.size(), 3);
    EXPECT_EQ(mode->currentText(), "周期上送");
    EXPECT_EQ(mode->currentData().toUInt(), 3u);

    // A DBC row has no acquisition to edit.
    c.ClickRow(1);
    EXPECT_FALSE(mode->isEnabled());
    EXPECT_EQ(mode->count(), 0);
    EXPECT_TRUE(testkit::TextIn(c.dlg.get(), IDC_SIG_NAME).isEmpty());

    // Deleting goes through the selection; the rows follow.
    c.ClickRow(0);
    testkit::ClickIn(c.dlg.get(), IDC_SIG_DELETE);
    ASSERT_EQ(c.List()->RowCount(), 1);
    EXPECT_EQ(c.List()->Text(0, 0), "Gear");
}

TEST(A2lSignalSetting, ClearingDatabasesLeavesOtherChannels) {
    Channel c;
    A2lSignalSetting other(1, nullptr, &c.device);
    c.Load("bus.dbc", sigtest::kSmallDbc);
    c.DoubleClick(c.Tree(), "Speed");
    // Channel 1 loads its own file.
    testkit::WriteFile(c.dir.file("other.dbc"), sigtest::kSmallDbc);
    c.h.files.next = QString::fromStdString(c.dir.file("other.dbc")).toStdWString();
    other.OnAddDatabase();
    auto* otherTree = other.Ctrl<QTreeWidget>(IDC_SIG_TREE);
    const auto found = otherTree->findItems("Gear", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    otherTree->setCurrentItem(found.first());
    other.OnTreeDblClk(otherTree);
    EXPECT_EQ(other.List()->RowCount(), 1);
    EXPECT_EQ(c.List()->RowCount(), 1);

    testkit::ClickIn(c.dlg.get(), IDC_SIG_CLEAR_DATABASES);
    EXPECT_EQ(c.List()->RowCount(), 0);
    EXPECT_EQ(c.Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(c.dlg->DbcDatabaseText().isEmpty());
    // The other channel keeps its database, its selection and its row.
    EXPECT_EQ(other.List()->RowCount(), 1);
    EXPECT_NE(CDatabaseManger::instance().findDatabase(other.DbcDatabaseText()), nullptr);
    EXPECT_EQ(SelectSignalsManger::instance().signalList(other.DbcDatabaseText().toStdString()).size(), 1);
    int left = 0;
    for (const auto& list : CDatabaseManger::instance().databases()) left += list.size();
    EXPECT_EQ(left, 1);
}

TEST(A2lSignalSetting, SendWithoutSeedKeyFileStartsNothing) {
    Channel c;
    c.Load("ecu.a2l", EcuA2l());
    testkit::TickIn(c.dlg->ProtocolPage(), IDC_XCP_SEED_KEY, true);
    testkit::ClickIn(c.dlg.get(), IDC_SIG_SEND);
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{L"请选择安全解锁文件！"});
    EXPECT_EQ(c.h.boxes.shown[0].caption, L"警告");
    EXPECT_TRUE(c.h.modal.runs.empty());
    EXPECT_TRUE(c.device.calls.empty());
}

TEST(A2lSignalSetting, SendThenFetchBringsTheChannelBack) {
    Channel c(2);
    std::vector<int> modes;
    ServeWaitDialogs(c.h, &modes);
    c.Load("ecu.a2l", EcuA2l());
    c.Load("bus.dbc", sigtest::kSmallDbc);
    testkit::WriteFile(c.dir.file("key.so"), "library");
    testkit::TickIn(c.dlg->ProtocolPage(), IDC_XCP_SEED_KEY, true);
    c.h.files.next = QString::fromStdString(c.dir.file("key.so")).toStdWString();
    testkit::ClickIn(c.dlg->ProtocolPage(), IDC_XCP_SEED_KEY_BROWSE);
    c.DoubleClick(c.Tree(), "Rpm");
    c.DoubleClick(c.Tree(), "Curve");
    c.DoubleClick(c.Tree(), "Speed");
    c.ClickRow(1);
    testkit::ChooseIn(c.dlg.get(), IDC_SIG_MODE, 3);  // cyclic poll
    testkit::TypeInto(c.dlg.get(), IDC_SIG_PERIOD, "250");
    // An event of type STIM keeps its type through the send.
    c.dlg->Config().DaqEvent[0].Type = 2;

    testkit::ClickIn(c.dlg.get(), IDC_SIG_SEND);
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{L"下发记录配置成功!"});
    EXPECT_EQ(modes, std::vector<int>{242});
    for (const char* file : {"recordConfig_CAN2.json", "a2l_CAN2", "dbc_CAN2", "seedKey_CAN2.so"})
        EXPECT_TRUE(c.device.files.count(std::string("/etc/signal_record/") + file)) << file;
    EXPECT_EQ(c.dlg->Config().DaqEvent[0].Type, 2);

    // Another channel's selection must survive the fetch.
    A2lSignalSetting other(3, nullptr, &c.device);
    testkit::WriteFile(c.dir.file("other.dbc"), sigtest::kSmallDbc);
    c.h.files.next = QString::fromStdString(c.dir.file("other.dbc")).toStdWString();
    other.OnAddDatabase();
    SelectSignalsManger::instance().addSignal(other.DbcDatabaseText().toStdString(),
                                              CDatabaseManger::instance()
                                                  .findDatabase(other.DbcDatabaseText())
                                                  ->findSignal("EngineData.Gear"));
    ASSERT_EQ(other.List()->RowCount(), 1);

    c.dlg->OnClearDatabases();
    c.dlg->Config() = XcpConfigInfo{};
    c.h.boxes.shown.clear();
    testkit::ClickIn(c.dlg.get(), IDC_SIG_FETCH);
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{L"获取记录配置成功!"});
    EXPECT_EQ(modes, (std::vector<int>{242, 242}));
    ASSERT_EQ(c.List()->RowCount(), 3);
    EXPECT_EQ(c.Row(0), (QStringList{"Rpm", "DAQ_fast", "--"}));
    EXPECT_EQ(c.Row(1), (QStringList{"Curve", "周期获取", "250"}));
    EXPECT_EQ(c.Row(2), (QStringList{"Speed", "--", "--"}));
    EXPECT_EQ(c.Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(c.dlg->Config().MasterAddr, 0x51u);
    EXPECT_EQ(testkit::TextIn(c.dlg->ProtocolPage(), IDC_XCP_MASTER_ADDR), "51");
    EXPECT_EQ(c.dlg->Config().DaqEvent[0].Type, 2);
    EXPECT_EQ(testkit::TextIn(c.dlg.get(), IDC_SIG_COUNTS), "A2L: 2    DBC: 1");
    EXPECT_EQ(other.List()->RowCount(), 1);
    EXPECT_NE(CDatabaseManger::instance().findDatabase(other.DbcDatabaseText()), nullptr);
}

// Files in a folder and under names of another page, as an archive made on
// Windows unpacks them: each loaded, sent and unlocked from its own bytes, the
// seed key file shown readably, the device told the name as it reads.
TEST(A2lSignalSetting, FilesNamedInAnotherPageAreLoadedAndSentByTheirBytes) {
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        Channel c(2);
        ServeWaitDialogs(c.h);
        const std::string folder = c.dir.file(name.bytes) + "/";
        std::filesystem::create_directories(folder);
        const auto pick = [&](const std::string& file, const std::string& text) {
            testkit::WriteFile(folder + file, text);
            c.h.files.next = plat::PathFromNative(folder + file);
        };
        pick(name.bytes + ".a2l", EcuA2l());
        testkit::ClickIn(c.dlg.get(), IDC_SIG_ADD_DATABASE);
        pick(name.bytes + ".dbc", sigtest::kSmallDbc);
        testkit::ClickIn(c.dlg.get(), IDC_SIG_ADD_DATABASE);
        ASSERT_EQ(c.Tree()->topLevelItemCount(), 2);
        pick(name.bytes + ".so", "library");
        testkit::TickIn(c.dlg->ProtocolPage(), IDC_XCP_SEED_KEY, true);
        testkit::ClickIn(c.dlg->ProtocolPage(), IDC_XCP_SEED_KEY_BROWSE);
        EXPECT_EQ(testkit::TextIn(c.dlg->ProtocolPage(), IDC_XCP_SEED_KEY_PATH).toStdString(),
                  c.dir.file(name.shown + "/" + name.shown + ".so"));
        c.DoubleClick(c.Tree(), "Rpm");
        c.DoubleClick(c.Tree(), "Speed");
        testkit::ClickIn(c.dlg.get(), IDC_SIG_SEND);
        EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{L"下发记录配置成功!"});
        EXPECT_EQ(c.device.files["/etc/signal_record/seedKey_CAN2.so"], "library");
        std::string sentName, sent;
        ASSERT_TRUE(CSignalDatabaseFile::Decode(c.device.files["/etc/signal_record/dbc_CAN2"], sentName, sent));
        EXPECT_EQ(sentName, name.shown + ".dbc");
        EXPECT_EQ(sent, sigtest::kSmallDbc);
    }
}

TEST(A2lSignalSetting, FetchFailureAndAnAbandonedClearNeverHang) {
    Channel c;
    ServeWaitDialogs(c.h);
    testkit::ClickIn(c.dlg.get(), IDC_SIG_ADD_DATABASE);  // cancelled picker: nothing
    c.dlg->OnFetchRecordConfig();
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{L"获取记录配置失败!"});

    // A modal run that ends at once: the job still ends and reports.
    c.h.modal.hook = [](QDialog&) { return IDCANCEL; };
    c.h.boxes.shown.clear();
    c.dlg->OnSendRecordConfig();
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{L"下发记录配置成功!"});
}

// ---- what a load read and left out -------------------------------------------------------

// A file put together from European tools: a comment and two texts in Latin-1, one text in
// CP437, and the XCP interface the dialog needs to send.
std::string EuropeanA2l() {
    return sigtest::WrapA2lModule(
        "/* ASAM e.V., 85635 H\xF6henkirchen; Gr\xF6\xDF" "e und Einheit */\n"
        "/begin MEASUREMENT Temp \"Temperatur \xFC" "ber K\xFC" "hler\" UBYTE NO_COMPU_METHOD 0 0 0 100 "
        "PHYS_UNIT \"\xB0" "C\" /end MEASUREMENT\n"
        "/begin MEASUREMENT Fan \"Drehzahl f\x81r L\x81" "fter\" UWORD NO_COMPU_METHOD 0 0 0 5000 /end MEASUREMENT\n" +
        XcpOnCan(Event("fast", 1, 10)));
}

std::wstring Text(unsigned id, std::initializer_list<std::wstring> values) {
    return FillPlaceholders(LoadLangString(id), values);
}

// What the device got for the channel: the serialized model of the document sent.
SerializeA2l::ASAP2 SentModel(const sigtest::FakeDevice& device, int channel) {
    SerializeA2l::ASAP2 model;
    const auto file = device.files.find("/etc/signal_record/recordConfig_CAN" + std::to_string(channel) + ".json");
    if (file == device.files.end()) {
        ADD_FAILURE() << "no document sent";
        return model;
    }
    cJSON* document = cJSON_ParseWithLength(file->second.data(), file->second.size());
    const cJSON* data = cJSON_GetObjectItem(cJSON_GetObjectItem(document, "DataBase"), "A2LSerializedData");
    EXPECT_TRUE(cJSON_IsString(data));
    // As strict as the device: a string that is not UTF-8 fails the parse.
    EXPECT_TRUE(cJSON_IsString(data) && model.ParseFromString(Base64Decode(data->valuestring)));
    cJSON_Delete(document);
    return model;
}

// The texts of two loaded measurements where a user meets them: the first's tip in the tree
// and unit, the second's comment; then, both selected and sent, in what the device got.
struct ShownSignal {
    const char* name;
    std::wstring text, unit;
};
void ExpectShownAndSent(Channel& c, const ShownSignal& first, const ShownSignal& second) {
    const auto found = c.Tree()->findItems(first.name, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->toolTip(0).toStdWString(), first.text);
    const VxDatabase* db = CDatabaseManger::instance().findDatabase(c.dlg->A2lDatabaseText());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->findSignal(first.name)->unit().toStdWString(), first.unit);
    EXPECT_EQ(db->findSignal(second.name)->comment().toStdWString(), second.text);

    c.DoubleClick(c.Tree(), first.name);
    c.DoubleClick(c.Tree(), second.name);
    c.h.boxes.shown.clear();
    testkit::ClickIn(c.dlg.get(), IDC_SIG_SEND);
    EXPECT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{L"下发记录配置成功!"});
    const SerializeA2l::ASAP2 sent = SentModel(c.device, 0);
    ASSERT_EQ(sent.project().modules_size(), 1);
    const SerializeA2l::Module& m = sent.project().modules(0);
    ASSERT_EQ(m.measurements_size(), 2);
    auto wide = [](const std::string& utf8) { return QString::fromStdString(utf8).toStdWString(); };
    EXPECT_EQ(wide(m.measurements(0).longidentifier()), first.text);
    EXPECT_EQ(wide(m.measurements(0).physunit()), first.unit);
    EXPECT_EQ(wide(m.measurements(1).longidentifier()), second.text);
}

// The texts of the file that are not UTF-8 are read by one rule, told in the load's warning
// (how many, as what, which): the tree shows them so, and the device gets them so, also the
// one of another code page, read as the file's page reads it.
TEST(A2lSignalSetting, ALoadSaysHowItReadTextsAndTheDeviceGetsThemSo) {
    Channel c;
    ServeWaitDialogs(c.h);
    c.Load("europe.a2l", EuropeanA2l());
    const std::wstring radiator = L"Temperatur \u00FCber K\u00FChler", celsius = L"\u00B0C",
                       fan = L"Drehzahl f\uFFFDr L\uFFFDfter";
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    EXPECT_EQ(c.h.boxes.shown[0].caption, MessageBoxCaption(MSG_KIND_WARNING));
    EXPECT_EQ(c.h.boxes.shown[0].style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(c.h.boxes.shown[0].text,
              LoadLangString(IDS_A2L_NOT_ALL_READ) + L"\n" +
                  Text(IDS_A2L_TEXTS_DECODED, {L"3", L"Windows-1252 (Latin-1)"}) + L"\n" +
                  Text(IDS_A2L_TEXT_AT_LINE, {L"5", radiator}) + L"\n" + Text(IDS_A2L_TEXT_AT_LINE, {L"5", celsius}) +
                  L"\n" + Text(IDS_A2L_TEXT_AT_LINE, {L"6", fan}));

    ExpectShownAndSent(c, {"Temp", radiator, celsius}, {"Fan", fan, L""});
}

// A file of a Chinese tool in GBK whose only Chinese words happen to be valid UTF-8 as well
// (状态, 模式, 小时 are the bytes of "״̬", "ģʽ", "Сʱ"; the first proves the file no UTF-8): read
// in GBK all through, the load says why (valid UTF-8, but garbled so) and shows each text with its
// UTF-8 reading beside it;
// the tree, its tips and the device get the Chinese.
TEST(A2lSignalSetting, AGbkFileWhoseWordsAreUtf8TooIsReadInGbkAndSaysWhy) {
    Channel c;
    ServeWaitDialogs(c.h);
    c.Load("bms.a2l", sigtest::WrapA2lModule(
                          "/begin MEASUREMENT Bms \"BMS\xD7\xB4\xCC\xAC\" UBYTE NO_COMPU_METHOD 0 0 0 100 "
                          "PHYS_UNIT \"\xD0\xA1\xCA\xB1\" /end MEASUREMENT\n"
                          "/begin MEASUREMENT Can1 \"CAN1\xC4\xA3\xCA\xBD\" UWORD NO_COMPU_METHOD 0 0 0 5000 /end MEASUREMENT\n" +
                          XcpOnCan(Event("fast", 1, 10))));
    const std::wstring bms = L"BMS\u72B6\u6001", hours = L"\u5C0F\u65F6", can1 = L"CAN1\u6A21\u5F0F";
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    EXPECT_EQ(c.h.boxes.shown[0].caption, MessageBoxCaption(MSG_KIND_WARNING));
    EXPECT_EQ(c.h.boxes.shown[0].text,
              LoadLangString(IDS_A2L_NOT_ALL_READ) + L"\n" +
                  Text(IDS_A2L_PAGE_OVER_UTF8, {L"1", L"3", L"CP936 (GBK)"}) + L"\n" +
                  Text(IDS_A2L_TEXTS_READ_IN, {L"3", L"CP936 (GBK)"}) + L"\n" +
                  Text(IDS_A2L_TEXT_OTHERWISE, {L"4", bms, L"UTF-8", L"BMS\u05F4\u032C"}) + L"\n" +
                  Text(IDS_A2L_TEXT_OTHERWISE, {L"4", hours, L"UTF-8", L"\u0421\u02B1"}) + L"\n" +
                  Text(IDS_A2L_TEXT_OTHERWISE, {L"5", can1, L"UTF-8", L"CAN1\u0123\u02BD"}));

    ExpectShownAndSent(c, {"Bms", bms, hours}, {"Can1", can1, L""});
}

// A whole project written inside a module (a file pasted into another): its module's signals
// are in the tree and the load names the project.
TEST(A2lSignalSetting, AProjectInsideAModuleLoadsItsSignalsAndIsNamed) {
    Channel c;
    c.Load("nested.a2l", sigtest::WrapA2lModule("/begin PROJECT Inner \"pasted\"\n"  // line 4
                                                "/begin MODULE Engine \"\"\n" +
                                                sigtest::A2lMeasurement("Rpm") + sigtest::A2lMeasurement("Torque") +
                                                "/end MODULE\n/end PROJECT"));
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    EXPECT_EQ(c.h.boxes.shown[0].caption, MessageBoxCaption(MSG_KIND_WARNING));
    EXPECT_EQ(c.h.boxes.shown[0].text, LoadLangString(IDS_A2L_NOT_ALL_READ) + L"\n" +
                                           Text(IDS_A2L_PROJECT_IN_MODULE, {L"4", L"Inner", L"M"}));
    QStringList signalNames;
    for (const char* name : {"Rpm", "Torque"})
        signalNames << QString::number(c.Tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).size());
    EXPECT_EQ(signalNames, (QStringList{"1", "1"}));
}

// A load that leaves objects out says which and how many in its warning: objects whose record
// layout the file lacks (they have no signal), blocks written in lower case, an object too short
// to be read; the signals it could make are in the tree.
TEST(A2lSignalSetting, ALoadNamesWhatItLeftOut) {
    Channel c;
    std::string body = "/begin RECORD_LAYOUT Here FNC_VALUES 1 UBYTE ROW_DIR DIRECT /end RECORD_LAYOUT\n";  // line 4
    for (int i = 0; i < 3; ++i)
        body += "/begin CHARACTERISTIC Map" + std::to_string(i) + " \"\" MAP 0x100 RL_MAP 0 NO_COMPU_METHOD 0 255 "
                "/end CHARACTERISTIC\n";  // lines 5 to 7
    body += "/begin CHARACTERISTIC Kept \"\" VALUE 0x10 Here 0 NO_COMPU_METHOD 0 255 /end CHARACTERISTIC\n"
            "/begin AXIS_PTS Axis \"\" 0x10 NO_INPUT_QUANTITY RL_AXIS 0 NO_COMPU_METHOD 4 0 10 /end AXIS_PTS\n"
            "/begin measurement Low1 \"\" UWORD NO_COMPU_METHOD 0 0 0 1 /end measurement\n"    // line 10
            "/begin measurement Low2 \"\" UWORD NO_COMPU_METHOD 0 0 0 1 /end measurement\n"
            "/begin MEASUREMENT Short \"\" UWORD /end MEASUREMENT\n" +                         // line 12
            sigtest::A2lMeasurement("Rpm");
    c.Load("partial.a2l", sigtest::WrapA2lModule(body));
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    EXPECT_EQ(c.h.boxes.shown[0].caption, MessageBoxCaption(MSG_KIND_WARNING));
    EXPECT_EQ(c.h.boxes.shown[0].style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(c.h.boxes.shown[0].text,
              LoadLangString(IDS_A2L_NOT_ALL_READ) + L"\n" +
                  Text(IDS_A2L_KEYWORD_CASE, {L"2", L"measurement", L"MEASUREMENT", L"10"}) + L"\n" +
                  Text(IDS_A2L_OBJECTS_NOT_READ, {L"1", L"MEASUREMENT", L"12"}) + L"\n" +
                  Text(IDS_A2L_NO_RECORD_LAYOUT, {L"3", L"CHARACTERISTIC", L"Map0", L"RL_MAP"}) + L"\n" +
                  Text(IDS_A2L_NO_RECORD_LAYOUT, {L"1", L"AXIS_PTS", L"Axis", L"RL_AXIS"}));
    QStringList top;
    for (int i = 0; i < c.Tree()->topLevelItem(0)->childCount(); ++i) top << c.Tree()->topLevelItem(0)->child(i)->text(0);
    EXPECT_EQ(top, (QStringList{"Kept", "Rpm"}));
}

// A file in UTF-16 with its byte-order mark loads as the same file in UTF-8 does; one whose
// bytes stop being UTF-16 is refused with an error that says where.
TEST(A2lSignalSetting, AUtf16FileLoadsAndABrokenOneIsRefusedWithItsReason) {
    Channel c;
    const std::u16string text = QString::fromStdString(EcuA2l()).toStdU16String();
    std::string utf16 = "\xFF\xFE";
    for (char16_t u : text) utf16 += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    c.Load("wide.a2l", utf16);
    EXPECT_TRUE(c.h.boxes.shown.empty());
    EXPECT_FALSE(c.Tree()->findItems("Rpm", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    EXPECT_TRUE(c.dlg->Ctrl<QWidget>(IDD_A2L_PROTOCOL)->isEnabled());

    std::string broken = utf16.substr(0, 40);
    broken += std::string("\x00\xDC", 2);  // a low surrogate with no high one before it
    broken += utf16.substr(40);
    Channel d(1);
    d.Load("broken.a2l", broken);
    ASSERT_EQ(d.h.boxes.shown.size(), 1u);
    EXPECT_EQ(d.h.boxes.shown[0].caption, MessageBoxCaption(MSG_KIND_ERROR));
    EXPECT_EQ(d.h.boxes.shown[0].text, L"A2L_SYNTAX\n\n" + Text(IDS_A2L_NOT_UNICODE, {L"UTF-16 (little-endian)", L"40",
                                                                                   L"UTF-16 (little-endian)"}));
    EXPECT_EQ(d.Tree()->topLevelItemCount(), 0);
}

}  // namespace
