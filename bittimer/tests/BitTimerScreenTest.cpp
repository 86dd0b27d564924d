// The calculator window on the screens users have: it fits the free area of
// its screen (the tables give up height and scroll), its table headers and
// device list read well in every language, and an empty table says why.
// The screen checks run again on a 1366 x 768 virtual screen and leave their
// pictures in the test folder for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bittimer/BitTimerApp.h"
#include "bittimer/BitTimerDlg.h"
#include "bittimer/BitTimerForm.h"
#include "bittimer/common/CommandLine.h"
#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/xdisplay/XDisplay.h"

namespace {

void StartScreenWith(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    CommandLine::Instance().Set(static_cast<int>(argv.size()), argv.data());
}

QString Header(QTableView* view, int column) {
    return view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// The view follows its model in deferred updates (the rate search's rows, the
// result line, the columns' titles, the buttons): a check waits until the
// window shows what it is to show, bounded against a hang only, then says
// what differs.
bool Shows(const std::function<bool()>& what) { return testkit::WaitUntilQt(what); }

bool Inside(const QRect& inner, const QRect& outer) { return outer.contains(inner); }

class BitTimerScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::EnsureQtApp();
        StartScreenWith({"bittimer", "909"});  // a CAN FD device, as logstudio starts it
    }
    void TearDown() override { bittimer::InstallTranslation("zh_CN"); }
};

}  // namespace

TEST(BitTimerFit, TheWindowTakesWhatItWantsWithinTheFreeArea) {
    const QRect area(0, 30, 1366, 738);  // a screen with a top panel
    const struct {
        const char* name;
        QSize wanted;
        QRect current;
        QRect expected;
    } cases[] = {
        {"fits where it is", {620, 500}, {100, 100, 620, 400}, {100, 100, 620, 500}},
        {"grows past the bottom: moves up", {620, 700}, {100, 200, 620, 400}, {100, 68, 620, 700}},
        {"taller than the screen: as tall as the free area", {620, 880}, {100, 200, 620, 400}, {100, 30, 620, 738}},
        {"past the right edge: moves left", {620, 500}, {1000, 100, 620, 500}, {746, 100, 620, 500}},
        {"above the panel: moves down", {620, 500}, {100, 0, 620, 500}, {100, 30, 620, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BitTimerDlg::FitToArea(c.wanted, QSize(600, 400), c.current, area), c.expected);
    }
    // What the contents cannot do without is kept, even on a screen too small for it.
    EXPECT_EQ(BitTimerDlg::FitToArea({620, 880}, {600, 500}, {0, 0, 620, 400}, {0, 0, 800, 400}).size(), QSize(620, 500));
}

TEST_F(BitTimerScreenTest, ACanFdDeviceFitsTheScreenAndItsTablesScroll) {
    bittimer::InstallTranslation("zh_CN");
    BitTimerDlg dlg;
    dlg.show();
    Ui::BitTimerDlg* ui = dlg.Form();
    Shows([&] {
        return ui->groupBoxCANFDDATA->isVisible() && ui->tableViewBaudList->model()->rowCount() > 0 &&
               ui->tableViewBaudListFD->model()->rowCount() > 0;
    });
    ASSERT_TRUE(ui->groupBoxCANFDDATA->isVisible());
    // The test screen (800 x 600) is smaller than the window wants: it is as
    // tall as the screen lets it be, what it cannot do without aside.
    const QRect area = dlg.screen()->availableGeometry();
    auto expectedHeight = [&] {
        const int needed = dlg.layout()->totalMinimumSize().height();
        return std::min(dlg.layout()->totalSizeHint().height(), std::max(area.height(), needed));
    };
    ASSERT_GT(dlg.layout()->totalSizeHint().height(), area.height());
    // Layout requests are handled as events: wait for the window to settle, bounded.
    testkit::WaitUntilQt([&] { return dlg.height() == expectedHeight(); });
    EXPECT_EQ(dlg.height(), expectedHeight());
    EXPECT_GE(dlg.frameGeometry().top(), area.top());
    // Every row stays reachable: a table shorter than its rows scrolls.
    for (QTableView* view : {ui->tableViewBaudList, ui->tableViewBaudListFD}) {
        ASSERT_GT(view->model()->rowCount(), 0);
        const int rowsHeight = view->verticalHeader()->length();
        EXPECT_EQ(view->verticalScrollBar()->maximum() > 0, rowsHeight > view->viewport()->height());
    }
    // A classic device needs less: the window shrinks again.
    const int fdHeight = dlg.height();
    ui->comboBox->setCurrentIndex(0);
    testkit::WaitUntilQt([&] { return !ui->groupBoxCANFDDATA->isVisible() && dlg.height() == expectedHeight(); });
    EXPECT_FALSE(ui->groupBoxCANFDDATA->isVisible());
    EXPECT_LT(dlg.height(), fdHeight);
    EXPECT_EQ(dlg.height(), expectedHeight());
    EXPECT_GE(dlg.frameGeometry().top(), area.top());
}

TEST_F(BitTimerScreenTest, HeadersAndRatesReadInTheLanguage) {
    const struct {
        const char* language;
        QStringList headers;
    } cases[] = {
        {"zh_CN", {"寄存器值", "BRP", "TSEG1", "TSEG2", "采样点", "波特率", "误差"}},
        {"en_US", {"Value", "BRP", "TSEG1", "TSEG2", "SMP", "Baud", "Diff"}},
        {"", {"寄存器值", "BRP", "TSEG1", "TSEG2", "采样点", "波特率", "误差"}},  // no language file: Chinese
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        bittimer::InstallTranslation(c.language);
        BitTimerDlg dlg;
        dlg.show();
        QTableView* view = dlg.Form()->tableViewBaudList;
        Shows([&] {
            return dlg.Form()->lineEdit->text().startsWith(QStringLiteral("500Kbps(")) && view->model()->rowCount() > 0 &&
                   Header(view, 0) == c.headers[0] && Header(view, 6) == c.headers[6];
        });
        EXPECT_GT(view->model()->rowCount(), 0);
        // BRP, TSEG1 and TSEG2 carry filter edits; their header titles are drawn beside them.
        for (int column : {0, 4, 5, 6}) EXPECT_EQ(Header(view, column), c.headers[column]) << column;
        EXPECT_EQ(QCoreApplication::translate("QObject", "TSEG1"), c.headers[2]);
        // The rate labels say kbps; the result says Kbps, as the main program's CAN FD page reads it.
        EXPECT_EQ(dlg.Form()->label_16->text(), QStringLiteral("kbps"));
        EXPECT_TRUE(dlg.Form()->lineEdit->text().startsWith(QStringLiteral("500Kbps("))) << dlg.Form()->lineEdit->text().toStdString();
    }
}

TEST_F(BitTimerScreenTest, AnEmptyTableSaysWhyNothingIsListed) {
    bittimer::InstallTranslation("en_US");
    StartScreenWith({"bittimer"});  // row 0, a classic device
    BitTimerDlg dlg;
    dlg.show();
    Ui::BitTimerDlg* ui = dlg.Form();
    Shows([&] { return ui->tableViewBaudList->model()->rowCount() > 0; });
    ASSERT_GT(ui->tableViewBaudList->model()->rowCount(), 0);
    ASSERT_FALSE(ui->groupBoxCANFDDATA->isVisible());
    const struct {
        const char* name;
        const char* rate;
        const char* diff;
        const char* reason;
    } cases[] = {
        {"rate 0", "0", "0.05", "The baud rate must be above 0: there is nothing to list."},
        {"nothing within the error", "0.001", "0", "No setting within the allowed error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        ui->comboBox_5->setEditText(QString::fromLatin1(c.rate));
        ui->lineEdit_4->setText(QString::fromLatin1(c.diff));
        ui->pushButton->click();
        Shows([&] {
            return ui->lineEdit->text().startsWith(QString::fromLatin1(c.reason)) &&
                   ui->tableViewBaudList->model()->rowCount() == 0 && !ui->pushButton_2->isEnabled();
        });
        // An empty table is an answer, not a fault: no debug lines.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(ui->tableViewBaudList->model()->rowCount(), 0);
        EXPECT_TRUE(ui->lineEdit->text().startsWith(QString::fromLatin1(c.reason))) << ui->lineEdit->text().toStdString();
        EXPECT_FALSE(ui->pushButton_2->isEnabled());  // nothing to copy
    }
}

// On a CAN FD device the reason names the phase that listed nothing.
TEST_F(BitTimerScreenTest, AnEmptyPhaseOfACanFdDeviceIsNamed) {
    bittimer::InstallTranslation("zh_CN");
    BitTimerDlg dlg;
    dlg.show();
    Ui::BitTimerDlg* ui = dlg.Form();
    Shows([&] { return ui->tableViewBaudListFD->model()->rowCount() > 0; });
    ui->comboBox_6->setEditText(QStringLiteral("0"));
    ui->pushButton->click();
    const QString reason = QStringLiteral("CANFD 数据域: 波特率必须大于0，没有可列出的设置。");
    Shows([&] { return ui->lineEdit->text() == reason; });
    EXPECT_EQ(ui->lineEdit->text(), reason);
}

namespace {

QString Shot(const char* name) { return QString::fromStdString(testkit::BinDir() + "/../tests/") + QString::fromLatin1(name); }

}  // namespace

// The CAN FD window on a 1366 x 768 screen in both languages, and the device
// list with the mouse over an entry; the whole screen is saved.
TEST_F(BitTimerScreenTest, OnALaptopScreen) {
    RUN_ON_VIRTUAL_SCREEN("BITTIMER_ON_SMALL_SCREEN", "1366x768x24");
    // A normal run of the program says nothing on its outputs, up to its window and beyond.
    testkit::TempDir runtime;
    const testkit::ShownRun run = testkit::RunUntilItsWindowShows(
        "cd / && XDG_RUNTIME_DIR=" + testkit::ShellQuote(runtime.path()) + " QT_QPA_PLATFORM=xcb exec " +
        testkit::ShellQuote(testkit::BinDir() + "/bittimer/bittimer") + " 909 2>&1");
    EXPECT_TRUE(run.shown) << run.output;
    EXPECT_TRUE(run.running) << run.output;
    EXPECT_EQ(run.output, "");

    plat::SetProgramDirForTesting(testkit::BinDir() + "/bittimer/");
    qApp->setStyleSheet(bittimer::LoadStyleSheet(bittimer::ProgramFolder()));
    QCoreApplication::setApplicationVersion(bittimer::kVersion);
    for (const char* language : {"zh_CN", "en_US", "portuguese"}) {
        SCOPED_TRACE(language);
        bittimer::InstallTranslation(language);
        BitTimerDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, testkit::kHangBoundMs));
        ASSERT_TRUE(testkit::WaitUntilQt([&] { return dlg.Form()->groupBoxCANFDDATA->isVisible(); }));
        // The window settles its size and place after it shows; on a loaded machine that takes a while.
        const QRect area = dlg.screen()->availableGeometry();
        testkit::WaitUntilQt([&] { return Inside(dlg.frameGeometry(), area); });
        EXPECT_TRUE(Inside(dlg.frameGeometry(), area)) << dlg.frameGeometry().bottom() << " > " << area.bottom();
        const QString tag = QString::fromLatin1(language);
        EXPECT_TRUE(dlg.screen()->grabWindow(0).save(Shot("bittimer-1366x768-") + tag + ".png"));

        // The entry under the mouse keeps its text, in the highlight colour.
        QComboBox* devices = dlg.Form()->comboBox;
        devices->showPopup();
        QAbstractItemView* list = devices->view();
        ASSERT_TRUE(testkit::WaitUntilQt([&] { return list->isVisible(); }));
        const QModelIndex hovered = list->model()->index(devices->currentIndex() + 2, 0);
        const QRect item = list->visualRect(hovered);
        QTest::mouseMove(list->viewport(), item.center());
        const auto hoverColour = [&] {
            return list->viewport()->grab().toImage().pixelColor(item.left() + 2, item.center().y());
        };
        testkit::WaitUntilQt([&] { return hoverColour() != QColor(Qt::white); });
        EXPECT_NE(hoverColour(), QColor(Qt::white)) << "hover paints white";
        EXPECT_TRUE(dlg.screen()->grabWindow(0).save(Shot("bittimer-devlist-") + tag + ".png"));
        devices->hidePopup();
        testkit::WaitUntilQt([&] { return !list->isVisible(); });
    }
    qApp->setStyleSheet(QString());
    plat::SetProgramDirForTesting("");
}
