// The calculator window as the user meets it (offscreen): the device from the
// command line, both phase groups, the result table against the engine, header
// filters and sorting, the prompt after an edit, copying, device changes, the
// title bar and keys.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bindery/qt/QHeaderViewExt.h"
#include "bittimer/BitTimerApp.h"
#include "bittimer/BitTimerDlg.h"
#include "bittimer/BitTimerForm.h"
#include "bittimer/calc/BitTimerFactory.h"
#include "bittimer/common/CommandLine.h"
#include "platform/NumText.h"
#include "testkit/QtTestApp.h"

namespace {

bool WaitFor(const std::function<bool()>& cond) { return testkit::WaitUntilQt(cond); }

// Builds the argument array that main would receive. It must run before a dialog is created,
// because the dialog takes its first device from the command line.
void StartWith(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    CommandLine::Instance().Set(static_cast<int>(argv.size()), argv.data());
}

// One row as the table view shows it: the display texts of its columns.
using Row = std::vector<std::string>;

// Reads the display texts, so the converters of the columns are tested too, and takes the rows in
// the order and selection that sorting and filtering leave.
std::vector<Row> ViewRows(const QAbstractItemModel* m) {
    std::vector<Row> rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        Row cells;
        for (int c = 0; c < m->columnCount(); ++c) cells.push_back(m->index(r, c).data().toString().toStdString());
        rows.push_back(cells);
    }
    return rows;
}

// Rows as one text per row, so that a failed comparison reads well.
std::vector<std::string> Lines(const std::vector<Row>& rows) {
    std::vector<std::string> lines;
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& cell : row) line += cell + " | ";
        lines.push_back(line);
    }
    return lines;
}

// The engine's results for a device row and phase, as the table shows them.
std::vector<Row> EngineRows(int deviceRow, bool data, const BitTimingParams& params) {
    BitTimerResultList list;
    auto calc = BitTimerFactory::Instance().CreateCalculator(deviceRow, data);
    // A row without a calculator for the phase, or a failed calculation, leaves the list empty and
    // so gives no rows.
    if (calc && calc->Calc(params)) calc->GetResults(list);
    std::vector<Row> rows;
    for (size_t i = 0; i < list.Size(); ++i) {
        const IBitTimerResultItem* r = list.At(i);
        // The cells follow the order of the column rule and the formats must match its converters:
        // a sample point of 75 reads "75.00 %", a rate "500000 bps". A change to either side needs
        // the same change on the other.
        rows.push_back({r->GetRegisterText(), std::to_string(r->GetBrp()), std::to_string(r->GetTseg1()),
                        std::to_string(r->GetTseg2()), plat::Format("%.2f %%", r->GetSamplePoint()),
                        plat::Format("%d bps", r->GetActualRate()), plat::Format("%.2f %%", r->GetDiffPercent())});
    }
    return rows;
}

class BitTimerDlgTest : public ::testing::Test {
protected:
    // Translation and command line are shared by the whole process, so each test sets them again
    // instead of relying on what the previous one left.
    void SetUp() override {
        testkit::EnsureQtApp();
        bittimer::InstallTranslation("zh_CN");
        StartWith({"bittimer", "909"});
    }
    // The window, bound and showing the results of its first calculation.
    void Open(const std::string& language = "zh_CN") {
        bittimer::InstallTranslation(language);
        dlg = std::make_unique<BitTimerDlg>();
        ui = dlg->Form();
        dlg->show();
        // Binding and calculation go on in the event loop after show, so the test waits until both
        // tables have rows and the output names the default nominal rate.
        ASSERT_TRUE(testkit::WaitUntilQt([&] {
            return Output().startsWith("500Kbps(") && ui->tableViewBaudList->model()->rowCount() > 0 &&
                   ui->tableViewBaudListFD->model()->rowCount() > 0;
        }));
    }
    QString Output() const { return ui->lineEdit->text(); }

    std::unique_ptr<BitTimerDlg> dlg;
    // Points to the form of the current dialog: valid from Open until dlg is reset or replaced.
    Ui::BitTimerDlg* ui = nullptr;
};

}  // namespace

TEST_F(BitTimerDlgTest, OpensOnTheCommandLineDeviceWithResults) {
    const struct {
        const char* language;
        const char* deviceLabel;
        const char* calc;
        const char* nominal;
        const char* data;
    } cases[] = {
        {"zh_CN", "设备类型：", "计算", "CANFD 仲裁域", "CANFD 数据域"},
        {"en_US", "Dev Type:", "Calc", "CANFD Arbitration Field", "CANFD Data Field"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.language);
        Open(k.language);
        EXPECT_EQ(ui->comboBox->currentIndex(), 5);
        EXPECT_EQ(ui->comboBox->currentText(), "TERVIXFD-PBX");
        // The box has one entry for each factory row, so its index can serve directly as the
        // device row when a calculator is created.
        EXPECT_EQ(ui->comboBox->count(), BitTimerFactory::kRowCount);
        EXPECT_EQ(ui->label->text(), k.deviceLabel);
        EXPECT_EQ(ui->pushButton->text(), k.calc);
        EXPECT_TRUE(ui->groupBoxCAN->isVisible());
        EXPECT_TRUE(ui->groupBoxCANFDDATA->isVisible());
        EXPECT_EQ(ui->groupBoxCAN->title(), k.nominal);
        EXPECT_EQ(ui->groupBoxCANFDDATA->title(), k.data);

        // The default parameters stand in the boxes as their options.
        EXPECT_EQ(ui->comboBox_4->currentText(), "40");
        EXPECT_EQ(ui->comboBox_5->currentText(), "500");
        EXPECT_EQ(ui->comboBox_2->currentText(), "1");
        EXPECT_EQ(ui->comboBox_7->currentText(), "40");
        EXPECT_EQ(ui->comboBox_6->currentText(), "4000");
        EXPECT_EQ(ui->comboBox_3->currentText(), "1");
        EXPECT_EQ(ui->lineEdit_4->text(), "0.05");

        // Results of those parameters, unmodified, in the engine's order.
        BitTimingParams params;
        params.clockMHz = 40;
        params.sjw = 1;
        // Rate and allowed error are left at the defaults of the parameter type. The comparison
        // below thereby also shows that these agree with the 500 and 0.05 in the boxes.
        const auto nominal = EngineRows(5, false, params);
        // The box shows 4000 in kbit/s, while the engine takes bit/s. Clock and SJW are the same
        // in both phases, so nothing else changes.
        params.desiredRate = 4000000;
        const auto data = EngineRows(5, true, params);
        // Without this, two empty tables would compare as equal.
        ASSERT_FALSE(nominal.empty());
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(Lines(ViewRows(ui->tableViewBaudList->model())), Lines(nominal));
        EXPECT_EQ(Lines(ViewRows(ui->tableViewBaudListFD->model())), Lines(data));
        EXPECT_TRUE(Output().startsWith("500Kbps(")) << Output().toStdString();
        // The output joins both phases with a comma, the nominal one first, and writes the data
        // rate in Mbit/s with one decimal.
        EXPECT_TRUE(Output().contains(",4.0Mbps(")) << Output().toStdString();
        EXPECT_TRUE(ui->pushButton_2->isEnabled());
        EXPECT_FALSE(ui->label_19->text().isEmpty());
        // "TextLabel" is the text Qt Designer gives a new label; seeing it would mean that the
        // hints were never bound.
        EXPECT_NE(ui->label_19->text(), "TextLabel");
        // Closes this window before the next pass installs another language and builds a new one.
        dlg.reset();
    }
}

TEST_F(BitTimerDlgTest, DeviceChangeShowsTheControlsOfItsKind) {
    Open();
    // The rows are chosen one after another in the same window, so each case must also undo what
    // the one before it showed or hid. The last case returns to the device the window opened with.
    const struct {
        int row;
        bool fd, plusOne, triple;
        const char* title;
    } cases[] = {
        {0, false, true, true, "CAN"},              // SJA1000 register values
        {10, true, true, false, "CANFD 仲裁域"},    // register-word CAN FD
        {23, true, false, false, "CANFD 仲裁域"},   // SJW counted from 1
        {5, true, false, false, "CANFD 仲裁域"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.row);
        ui->comboBox->setCurrentIndex(k.row);
        // The controls of the kind, and a result of its own calculation.
        testkit::WaitUntilQt([&] {
            // The output must be neither empty nor the prompt, which begins with "请点击". As the
            // test does not press the button here, this shows that a change of device calculates
            // by itself.
            return ui->groupBoxCAN->title() == k.title && ui->groupBoxCANFDDATA->isVisible() == k.fd &&
                   ui->label_5->isVisible() == k.plusOne && ui->checkBox->isVisible() == k.triple &&
                   ui->tableViewBaudList->model()->rowCount() > 0 && !Output().isEmpty() &&
                   !Output().startsWith(QString::fromUtf8("请点击"));
        });
        EXPECT_EQ(ui->groupBoxCAN->title(), k.title);
        EXPECT_EQ(ui->groupBoxCANFDDATA->isVisible(), k.fd);
        EXPECT_EQ(ui->label_5->isVisible(), k.plusOne);
        EXPECT_EQ(ui->checkBox->isVisible(), k.triple);
        // findText gives -1 for a text that is not in the list, so the selected value has to be
        // one of the options the box now offers.
        EXPECT_GE(ui->comboBox_2->findText(ui->comboBox_2->currentText()), 0);
        EXPECT_GT(ui->tableViewBaudList->model()->rowCount(), 0);
        EXPECT_FALSE(Output().isEmpty());
        EXPECT_FALSE(Output().startsWith(QString::fromUtf8("请点击")));
    }
}

TEST_F(BitTimerDlgTest, HeaderFilterFiltersAndHeaderClickSortsStably) {
    Open();
    // A tolerance of 1 % instead of 0.05 % admits more timings, which gives the filter and the
    // sort enough different rows to work on.
    ui->lineEdit_4->setText("1");
    QTest::keyClick(ui->lineEdit_4, Qt::Key_Return);
    QTest::mouseClick(ui->pushButton, Qt::LeftButton);
    // The table shows the rows of the looser tolerance.
    BitTimingParams params;
    params.clockMHz = 40;
    params.sjw = 1;
    params.allowedErrorPercent = 1;
    const auto all = EngineRows(5, false, params);
    ASSERT_GT(all.size(), 10u);
    QAbstractItemModel* model = ui->tableViewBaudList->model();
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return ViewRows(model) == all; }));

    auto* header = qobject_cast<QHeaderViewExt*>(ui->tableViewBaudList->horizontalHeader());
    ASSERT_TRUE(header);
    // Column 1 is BRP, one of the columns whose header carries a filter edit. The cast gives null
    // if something other than a line edit sits there.
    auto* brpEdit = qobject_cast<QLineEdit*>(header->TitleWidget(1));
    ASSERT_TRUE(brpEdit);
    // The filter keeps the rows whose text contains what was typed: with "1", prescalers such as
    // 1, 10 and 21 stay and 2 goes. Deleting the character must bring all rows back.
    QTest::keyClicks(brpEdit, "1");
    ASSERT_TRUE(WaitFor([&] { return model->rowCount() < static_cast<int>(all.size()); }));
    for (const Row& row : ViewRows(model)) EXPECT_NE(row[1].find('1'), std::string::npos) << row[1];
    QTest::keyClick(brpEdit, Qt::Key_Backspace);
    ASSERT_TRUE(WaitFor([&] { return model->rowCount() == static_cast<int>(all.size()); }));

    // A click on the sample-point title sorts by it; rows of equal sample
    // points keep the engine's order.
    const int column = 4;
    // Half the width of the section keeps the click away from its borders, where a header takes a
    // press as the start of a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 4));
    ASSERT_EQ(header->sortIndicatorSection(), column);
    // The direction is read from the header, so the test holds whether the first click sorts up or
    // down.
    const Qt::SortOrder order = header->sortIndicatorOrder();
    auto expected = all;
    std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        // stod reads the number and stops at the " %". Compared as text, "100.00 %" would come
        // before "75.00 %".
        const double x = std::stod(a[column]), y = std::stod(b[column]);
        return order == Qt::AscendingOrder ? x < y : x > y;
    });
    // The sorted order has to differ from the engine's, or a click without effect would pass.
    EXPECT_NE(Lines(expected), Lines(all));
    testkit::WaitUntilQt([&] { return ViewRows(model) == expected; });
    EXPECT_EQ(Lines(ViewRows(model)), Lines(expected));
}

TEST_F(BitTimerDlgTest, EditedToleranceShowsThePromptUntilCalc) {
    Open();
    const QString result = Output();
    ASSERT_FALSE(result.isEmpty());
    for (QLineEdit* edit : {ui->lineEdit_4, ui->lineEdit_6}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->setFocus();
        // Selects the old value so that the typed one replaces it instead of being inserted into
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, "0.2");
        QTest::keyClick(edit, Qt::Key_Tab);  // Return would press the default button, Calc
        // An edit makes the shown result stale, so the prompt takes its place and copying is
        // disabled until the button has been pressed.
        ASSERT_TRUE(WaitFor([&] { return Output() == QString::fromUtf8("请点击[计算]按钮计算波特率!"); }));
        EXPECT_FALSE(ui->pushButton_2->isEnabled());
        QTest::mouseClick(ui->pushButton, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Output().startsWith("500Kbps("); }));
        EXPECT_TRUE(ui->pushButton_2->isEnabled());
    }

    // Copy puts the result text on the clipboard.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(ui->pushButton_2, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Output());

    // Another row of the table is another result.
    const QString first = Output();
    QTableView* view = ui->tableViewBaudList;
    // visualRect gives the cell in viewport coordinates, so the click is sent to the viewport and
    // not to the view around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(1, 0)).center());
    ASSERT_TRUE(WaitFor([&] { return Output() != first; }));
    // The closing bracket shows that the new text is again a result and not the prompt.
    EXPECT_TRUE(Output().endsWith(")"));
}

TEST_F(BitTimerDlgTest, TitleBarDragsAndKeysCannotClose) {
    Open();
    auto* caption = dlg->findChild<QLabel*>("label_title");
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->text().startsWith(QString::fromUtf8("波特率计算器 - V")));
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("波特率计算器"));
    // Without a system frame there is no native title bar to move or close the window; the drag
    // and the close button tested below take over that work.
    EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);

    dlg->activateWindow();
    ui->comboBox_5->setFocus();
    // A QDialog normally closes on Escape. The key is sent to a focused child and to the dialog
    // itself, as it can arrive either way.
    QTest::keyClick(ui->comboBox_5, Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());

    // Only the left button drags.
    QWidget* bar = ui->titlewidget;
    const QPoint start = dlg->pos();
    QTest::mousePress(bar, Qt::RightButton, Qt::NoModifier, QPoint(50, 5));
    // The move event is built by hand so that it states which button is held. In a move, Qt
    // reports that in the set of pressed buttons, while the single button argument stays NoButton.
    QMouseEvent rightMove(QEvent::MouseMove, QPointF(90, 25), bar->mapToGlobal(QPoint(90, 25)), Qt::NoButton,
                          Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &rightMove);
    QTest::mouseRelease(bar, Qt::RightButton, Qt::NoModifier, QPoint(90, 25));
    EXPECT_EQ(dlg->pos(), start);

    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(50, 5));
    QMouseEvent leftMove(QEvent::MouseMove, QPointF(90, 25), bar->mapToGlobal(QPoint(90, 25)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &leftMove);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(90, 25));
    // The window moves by the distance between press and move: from (50, 5) to (90, 25) is 40 to
    // the right and 20 down.
    EXPECT_EQ(dlg->pos(), start + QPoint(40, 20));

    auto* close = dlg->findChild<QPushButton*>("button_close");
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
}
