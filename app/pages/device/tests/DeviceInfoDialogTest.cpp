// The device information dialog and its QR code against the fake device
// manager: the status rows per model, the one delayed read, the mobile signal,
// copying the cloud serial number and a QR code that a scanner reads back.
#include "app/shell/frame/ShellDialogs.h"
#include "app/pages/device/DialogShowQR.h"
#include "app/pages/device/DialogTervixInfo.h"
#include "app/pages/device/DialogTervixInfoIds.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tervix_info {

namespace {

using testkit::PageHarness;

const std::wstring kNone = L"设备不支持";
const std::wstring kFailed = L"获取失败";

// The nine status rows: recording, storage, cloud, mobile state, signal, server 0, server 1, GPS, satellites.
std::vector<std::wstring> StatusRows(const CDialogTervixInfo& dlg) {
    std::vector<std::wstring> rows;
    for (int id : {IDC_RECORD, IDC_STORAGE, IDC_CLOUD, IDC_MOBILE_STATE, IDC_SIGNAL, IDC_SERVER0, IDC_SERVER1,
                   IDC_GPS, IDC_SATELLITES})
        rows.push_back(dlg.Ctrl<QLineEdit>(id)->text().toStdWString());
    return rows;
}

DevStatusBytes Status(std::array<BYTE, 6> bytes) {
    DevStatusBytes s;
    std::copy(bytes.begin(), bytes.end(), s.Bytes);
    return s;
}

// Opens the dialog, then lets its one-second timer fire once.
struct OpenedInfo {
    explicit OpenedInfo(PageHarness& h) : harness(h), dlg(L"1.02", L"2.01", L"TX-0001") {
        dlg.EnsureBuilt();
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
    }
    // The read a second after opening, and the device's answers to it.
    void Tick() {
        EXPECT_TRUE(harness.timers.Fire(&dlg, kTimerRead));
        EXPECT_TRUE(testkit::SettleDeviceAnswers());
    }
    PageHarness& harness;
    CDialogTervixInfo dlg;
};

TEST(DeviceInfoDialogTest, StatusRowsByModel) {
    struct Case {
        const char* what;
        int model;
        std::array<BYTE, 6> status;
        std::optional<std::array<BYTE, 4>> mobile;
        std::vector<std::wstring> rows;
    };
    const std::array<BYTE, 4> good = {2, 31, 0, 0};
    const Case cases[] = {
        {"model 0 reports neither cloud, modem, servers nor GPS", 0, {1, 1, 7, 0, 2, 9}, good,
         {L"正在记录", L"SD卡正常", kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
        {"model 3 reports everything", 3, {0, 0, 0, 0x05, 2, 9}, good,
         {L"未记录", L"SD卡异常", L"已连接", L"已连接", L"非常好(-51dBm)", L"未连接", L"已连接", L"有效数据", L"9"}},
        {"no card, server 0 only, no satellite count", 3, {1, 2, 0, 0x02, 1, 0xFF}, std::array<BYTE, 4>{1, 8, 0, 0},
         {L"正在记录", L"SD卡未插入", L"未连接", L"未连接", L"很好(-97dBm)", L"已连接", L"未连接", L"无效数据", kNone}},
        {"formatting, GPS misconfigured, mobile read failed", 3, {0, 3, 0, 0x01, 3, 0}, std::nullopt,
         {L"未记录", L"SD卡正在格式", L"已连接", kNone, kNone, L"未连接", L"未连接", L"配置异常", L"0"}},
        {"storage not reported, unknown GPS state", 3, {0, 0xFF, 0, 0, 7, 4}, good,
         {L"未记录", L"不支持", L"未连接", L"已连接", L"非常好(-51dBm)", L"未连接", L"未连接", kNone, L"4"}},
        {"model 16 has the cloud only", 16, {1, 1, 0, 0x07, 2, 9}, good,
         {L"正在记录", L"SD卡正常", L"已连接", kNone, kNone, kNone, kNone, kNone, kNone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageHarness h(c.model);
        h.Devices().status = Status(c.status);
        h.Devices().mobileStatus = c.mobile;
        OpenedInfo open(h);
        open.Tick();
        EXPECT_EQ(StatusRows(open.dlg), c.rows);
    }
}

TEST(DeviceInfoDialogTest, ReadsOnceAtTheFirstTick) {
    PageHarness h(3);
    h.Devices().status = Status({1, 1, 0, 0, 0, 0});
    OpenedInfo open(h);
    EXPECT_EQ(open.dlg.Ctrl<QLineEdit>(IDC_FW)->text(), "1.02");
    EXPECT_EQ(open.dlg.Ctrl<QLineEdit>(IDC_SN)->text(), "TX-0001");
    EXPECT_EQ(StatusRows(open.dlg), std::vector<std::wstring>(9, L"获取中..."));
    EXPECT_EQ(h.timers.running.at({&open.dlg, kTimerRead}).milliseconds, 1000);
    EXPECT_EQ(h.Devices().CallCount("GetDeviceStatus"), 0);

    open.Tick();
    EXPECT_FALSE(h.timers.IsRunning(&open.dlg, kTimerRead));
    EXPECT_EQ(h.Devices().CallCount("GetDeviceStatus"), 1);
    EXPECT_EQ(StatusRows(open.dlg)[0], L"正在记录");
}

TEST(DeviceInfoDialogTest, FailedReadAndMissingDevice) {
    {
        PageHarness h(3);
        h.Devices().status = std::nullopt;
        OpenedInfo open(h);
        open.Tick();
        EXPECT_EQ(StatusRows(open.dlg), std::vector<std::wstring>(9, kFailed));
        EXPECT_EQ(h.Devices().CallCount("GetMobileNetStatus"), 0);
    }
    // No device: the presets are shown and the dialog closes itself.
    PageHarness h(0);
    h.Devices().deviceCount = 0;
    OpenedInfo open(h);
    int closed = 0;
    QObject::connect(&open.dlg, &QDialog::finished, [&closed](int) { ++closed; });
    open.Tick();
    QApplication::processEvents();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(StatusRows(open.dlg),
              (std::vector<std::wstring>{L"未记录", L"SD卡异常", kNone, kNone, kNone, kNone, kNone, kNone, kNone}));
    EXPECT_EQ(h.Devices().CallCount("GetDeviceStatus"), 0);
}

TEST(DeviceInfoDialogTest, SignalClasses) {
    struct Case {
        BYTE value;
        const wchar_t* text;
    };
    const Case cases[] = {{31, L"非常好(-51dBm)"}, {8, L"很好(-97dBm)"}, {4, L"一般(-105dBm)"},
                          {1, L"有点差(-111dBm)"}, {99, L"无信号(--dBm)"}};
    for (const Case& c : cases) {
        PageHarness h(3);
        h.Devices().status = Status({0, 1, 0, 0, 0, 0});
        h.Devices().mobileStatus = std::array<BYTE, 4>{0, c.value, 0, 0};
        OpenedInfo open(h);
        open.Tick();
        EXPECT_EQ(open.dlg.Ctrl<QLineEdit>(IDC_SIGNAL)->text().toStdWString(), c.text) << int(c.value);
        EXPECT_EQ(open.dlg.Ctrl<QLineEdit>(IDC_MOBILE_STATE)->text().toStdWString(), L"未初始化");
    }
}

TEST(DeviceInfoDialogTest, CloudSerialCopyAndQrButtons) {
    {
        PageHarness h(3);
        h.Devices().cloudSN = std::string("TX2024A0001234");
        OpenedInfo open(h);
        EXPECT_EQ(open.dlg.Ctrl<QLineEdit>(IDC_CLOUD_SN)->text(), "TX2024A0001234");
        testkit::ClickIn(&open.dlg, IDC_COPY);
        EXPECT_EQ(h.clipboard.text, L"TX2024A0001234");
        int width = 0;
        h.modal.hook = [&width](QDialog& d) {
            width = dynamic_cast<CDialogShowQR&>(d).SymbolWidth();
            return IDOK;
        };
        testkit::ClickIn(&open.dlg, IDC_QR);
        EXPECT_EQ(h.modal.runs, (std::vector<QString>{"177"}));
        EXPECT_EQ(width, 21);
    }
    {
        // A failed read leaves the box empty and the buttons usable.
        PageHarness h(3);
        h.Devices().cloudSN = std::nullopt;
        OpenedInfo open(h);
        EXPECT_TRUE(open.dlg.Ctrl<QLineEdit>(IDC_CLOUD_SN)->text().isEmpty());
        EXPECT_TRUE(open.dlg.Ctrl<QPushButton>(IDC_QR)->isEnabled());
    }
    PageHarness h(0);
    h.Devices().cloudSN = std::string("TX2024A0001234");
    OpenedInfo open(h);
    EXPECT_EQ(open.dlg.Ctrl<QLineEdit>(IDC_CLOUD_SN)->text().toStdWString(), kNone);
    EXPECT_FALSE(open.dlg.Ctrl<QPushButton>(IDC_COPY)->isEnabled());
    EXPECT_FALSE(open.dlg.Ctrl<QPushButton>(IDC_QR)->isEnabled());
    EXPECT_EQ(h.Devices().CallCount("GetCloudSN"), 0);
}

// The QR dialog's picture taken out of the dialog's layout, which would size it.
std::unique_ptr<CQrPicture> TakePicture(CDialogShowQR& qr) {
    std::unique_ptr<CQrPicture> picture(qr.Ctrl<CQrPicture>(show_qr::IDC_PICTURE));
    picture->setParent(nullptr);
    picture->setMinimumSize(0, 0);
    return picture;
}

// The picture at the given size, as painted.
QImage PaintedQr(CQrPicture& picture, int w, int h) {
    picture.resize(w, h);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);  // what the picture leaves unpainted stays red
    picture.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int CountPixels(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == color;
    return n;
}

TEST(DeviceInfoDialogTest, QrCodeReadsBackAsTheSerial) {
    PageHarness h(3);
    CDialogShowQR qr(L"TX2024A0001234");
    qr.EnsureBuilt();
    const int width = qr.SymbolWidth();
    ASSERT_EQ(width, 21);
    const auto picture = TakePicture(qr);

    // Larger than the symbol: whole modules of 5 pixels (min(110, 130) / 21) from the top-left corner.
    const QImage image = PaintedQr(*picture, 110, 130);
    const int size = 5;
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < width; ++j) {
            const QRgb module = image.pixel(j * size, i * size);
            ASSERT_TRUE(module == qRgb(0, 0, 0) || module == qRgb(255, 255, 255));
            for (int dy = 0; dy < size; ++dy)
                for (int dx = 0; dx < size; ++dx) ASSERT_EQ(image.pixel(j * size + dx, i * size + dy), module);
        }
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));  // the finder pattern's corner, no quiet zone
    EXPECT_EQ(image.pixel(width * size, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, width * size), qRgb(255, 0, 0));

    // A scanner reads it back once the symbol has the quiet zone a scanner needs.
    const int border = 4 * size;
    QImage framed(width * size + 2 * border, width * size + 2 * border, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter(&framed).drawImage(border, border, image.copy(0, 0, width * size, width * size));
    testkit::TempDir dir;
    const std::string file = dir.file("qr.png");
    ASSERT_TRUE(framed.save(QString::fromStdString(file)));
    const testkit::CommandResult read = testkit::RunCommand("zbarimg --quiet --raw " + testkit::ShellQuote(file));
    ASSERT_EQ(read.exitCode, 0) << "zbarimg (zbar-tools) could not read the symbol";
    EXPECT_EQ(read.out, "TX2024A0001234\n");

    // Smaller than the symbol: nothing painted.
    EXPECT_EQ(CountPixels(PaintedQr(*picture, width - 1, 200), qRgb(255, 0, 0)), (width - 1) * 200);
}

TEST(DeviceInfoDialogTest, EmptySerialLeavesTheQrAreaEmpty) {
    PageHarness h(3);
    CDialogShowQR qr(L"");
    qr.EnsureBuilt();
    EXPECT_EQ(qr.SymbolWidth(), 0);
    EXPECT_EQ(CountPixels(PaintedQr(*TakePicture(qr), 100, 100), qRgb(255, 0, 0)), 100 * 100);
}

}  // namespace

// The main frame's commands find the four dialogs in their slots.
TEST(DeviceInfoDialogTest, MainFrameSlotsOpenTheDialogs) {
    PageHarness h(3);
    const CShellDialogs& shell = GetShellDialogs();
    ASSERT_TRUE(shell.deviceInfo && shell.setRealTimeClock && shell.clearStorage && shell.deviceLog);
    shell.deviceInfo(nullptr, L"1.00", L"1.00", L"TX-1");
    shell.setRealTimeClock(nullptr);
    shell.clearStorage(nullptr);
    shell.deviceLog(nullptr);
    EXPECT_EQ(h.modal.runs, (std::vector<QString>{"146", "141", "147", "176"}));
}

// Pictures to look at (LS_SHOTS_DIR, under Xvfb): the status of a model that reports everything.
// Each language: texts fit, controls do not overlap, no text is empty and
// the English one holds no Chinese (LS_SHOTS_DIR: pictures for a look).
TEST(DeviceInfoDialogTest, LooksRightInBothLanguages) {
    for (auto [language, name] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        PageHarness h(3);
        h.SetLanguage(language);
        h.Devices().status = Status({1, 1, 0, 0x03, 2, 11});
        h.Devices().mobileStatus = std::array<BYTE, 4>{2, 20, 0, 0};
        h.Devices().cloudSN = std::string("TX2024A0001234");
        OpenedInfo open(h);
        open.Tick();
        const auto problems = testkit::DialogLookProblems(&open.dlg, open.dlg, language == testkit::UiLanguage::English);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        testkit::ShotIfAsked(&open.dlg, std::string("device_info_") + name);
        CDialogShowQR qr(open.dlg.CloudSN());
        qr.EnsureBuilt();
        const auto qrProblems = testkit::DialogLookProblems(&qr, qr, language == testkit::UiLanguage::English);
        EXPECT_TRUE(qrProblems.empty()) << ::testing::PrintToString(qrProblems);
        testkit::ShotIfAsked(&qr, std::string("device_qr_") + name);
    }
}

}  // namespace tervix_info
