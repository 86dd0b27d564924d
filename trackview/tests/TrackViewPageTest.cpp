// The real map page in the real browser: it loads offline from the program
// folder, enables the buttons and holds the points it was given. The browser
// needs an OpenGL context, which the offscreen platform cannot give, so each
// test runs itself again on a virtual X screen. Skipped when the browser
// engine cannot start on this machine.
#include "trackview/TrackViewDlg.h"
#include "trackview/WebBrowser2.h"

#include "foundation/LangResource.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>  // geteuid

namespace trackview {

namespace {

// The browser engine reads these before the application object exists.
const int kEngineSetup = [] {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-software-rasterizer --no-proxy-server", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return 0;
}();

// Runs the event loop until done(); the bound only ends a hang.
template <class Pred>
bool WaitFor(Pred done, int ms = testkit::kHangBoundMs) {
    return testkit::WaitUntilQt(done, std::chrono::milliseconds(ms));
}

// Waits until the dialog's page has loaded (its buttons then work): false when
// the browser engine says that the load failed or that its page process ended,
// as an engine that cannot start on a machine does. The load ends late on a
// loaded machine: its end decides, not a time.
bool PageLoads(CTrackViewDlg& dlg) {
    auto* browse = dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_BROWSE));
    bool failed = false;
    const QMetaObject::Connection loaded =
        QObject::connect(dlg.Browser(), &QWebEngineView::loadFinished, [&failed](bool ok) { failed = failed || !ok; });
    const QMetaObject::Connection ended = QObject::connect(
        dlg.Browser()->page(), &QWebEnginePage::renderProcessTerminated, [&failed] { failed = true; });
    WaitFor([&] { return browse->isEnabled() || failed; });
    QObject::disconnect(loaded);
    QObject::disconnect(ended);
    return browse->isEnabled();
}

QVariant RunScript(CTrackViewDlg& dlg, const QString& script) {
    QVariant out;
    bool answered = false;
    dlg.Browser()->page()->runJavaScript(script, [&](const QVariant& v) { out = v; answered = true; });
    WaitFor([&] { return answered; });
    return out;
}

std::string TrackFile(const testkit::TempDir& dir) {
    std::string pts;
    for (int i = 0; i < 40; ++i)
        pts += plat::Format(R"(<trkpt lat="%.6f" lon="%.6f"><time>2021-05-01T08:%02d:00Z</time></trkpt>)",
                            30.0 + 0.001 * i, 114.0 + 0.0015 * i + (i % 2) * 0.0005, i);
    const std::string path = dir.file("track.gpx");
    testkit::WriteFile(path, R"(<?xml version="1.0"?><gpx version="1.1" creator="t"><trk><trkseg>)" + pts +
                                 "</trkseg></trk></gpx>");
    return path;
}

class TrackViewPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("TRACKVIEW_ON_XVFB")) return;
        plat::SetProgramDirForTesting(testkit::BinDir());
        testkit::EnsureQtApp();
    }
    void TearDown() override {
        if (getenv("TRACKVIEW_ON_XVFB")) plat::SetProgramDirForTesting("");
    }
};

TEST_F(TrackViewPage, LoadsOfflineAndHoldsThePoints) {
    RUN_ON_VIRTUAL_SCREEN("TRACKVIEW_ON_XVFB", "1024x768x24");
    CTrackViewDlg dlg;
    dlg.show();
    if (!PageLoads(dlg)) GTEST_SKIP() << "the browser engine did not load the page here";
    EXPECT_TRUE(dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_STROKE))->isEnabled());

    testkit::TempDir dir;
    ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(TrackFile(dir)).toStdWString()));
    EXPECT_EQ(RunScript(dlg, "pointCount()").toInt(), 40);
    EXPECT_EQ(RunScript(dlg, "nodesShown()").toBool(), false);

    // A text that would break out of a spliced script stays a text.
    CWebPage page;
    ASSERT_TRUE(page.SetDocument(dlg.Browser()->page()));
    int count = -1;
    page.CallScript("add", {"1", "2", "');window.hacked=1;('", "x"},
                    [&](const QVariant&) {});
    page.CallScript("pointCount", {}, [&](const QVariant& v) { count = v.toInt(); });
    WaitFor([&] { return count >= 0; });
    EXPECT_EQ(count, 41);
    EXPECT_FALSE(RunScript(dlg, "window.hacked === 1").toBool());
    bool missingAnswered = false;
    QVariant missing = 1;
    page.CallScript("noSuchFunction", {}, [&](const QVariant& v) { missing = v; missingAnswered = true; });
    WaitFor([&] { return missingAnswered; });
    EXPECT_FALSE(missing.isValid());
}

// A picture of a real track, written to the test folder.
TEST_F(TrackViewPage, Screenshot) {
    RUN_ON_VIRTUAL_SCREEN("TRACKVIEW_ON_XVFB", "1024x768x24");
    CTrackViewDlg dlg;
    dlg.show();
    if (!PageLoads(dlg)) GTEST_SKIP() << "the browser engine did not load the page here";
    testkit::TempDir dir;
    ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(TrackFile(dir)).toStdWString()));
    dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_STROKE))->click();
    ASSERT_EQ(RunScript(dlg, "pointCount()").toInt(), 40);
    EXPECT_GT(RunScript(dlg, "zoomLevel()").toInt(), 10) << "the map did not centre on the track";

    // Let the page paint, then look for the track's green on the screen.
    int green = 0;
    QImage shot;
    WaitFor([&] {
        // Only the map: the colour swatch below it is green as well.
        shot = dlg.screen()->grabWindow(dlg.winId()).toImage().copy(dlg.Browser()->geometry());
        green = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.green() > 200 && c.red() < 60 && c.blue() < 60) ++green;
            }
        return green > 50;
    });
    shot.save(QString::fromStdString(testkit::BinDir() + "/../tests/trackview-screenshot.png"));
    EXPECT_GT(green, 50) << "no track drawn";
}

// The pixels of the track's green in the map area of the dialog.
int GreenPixels(CTrackViewDlg& dlg, QImage* shot = nullptr) {
    const QImage map = dlg.screen()->grabWindow(dlg.winId()).toImage().copy(dlg.Browser()->geometry());
    int green = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const QColor c = map.pixelColor(x, y);
            if (c.green() > 200 && c.red() < 60 && c.blue() < 60) ++green;
        }
    if (shot) *shot = dlg.screen()->grabWindow(dlg.winId()).toImage();
    return green;
}

// No tile source, or one that does not answer: the map says that it has no
// tiles, and the track and its scale draw all the same.
TEST_F(TrackViewPage, WithoutTilesTheMapSaysSo) {
    RUN_ON_VIRTUAL_SCREEN("TRACKVIEW_ON_XVFB", "1024x768x24");
    testkit::TempDir dir;
    const struct {
        const char* name;
        QString tiles;
    } cases[] = {
        {"none configured", QString()},
        {"server does not answer", QStringLiteral("https://127.0.0.1:1/{z}/{x}/{y}.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTrackViewDlg dlg;
        dlg.SetTileUrl(c.tiles);
        dlg.show();
        if (!PageLoads(dlg)) GTEST_SKIP() << "the browser engine did not load the page here";
        ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(TrackFile(dir)).toStdWString()));
        EXPECT_TRUE(WaitFor([&] { return RunScript(dlg, "tilesNoticeShown()").toBool(); }));
        EXPECT_TRUE(RunScript(dlg, "document.querySelector('.leaflet-control-scale') !== null").toBool());
        QImage shot;
        EXPECT_TRUE(WaitFor([&] { return GreenPixels(dlg, &shot) > 50; })) << "no track drawn";
        if (c.tiles.isEmpty()) shot.save(QString::fromStdString(testkit::BinDir() + "/../tests/trackview-no-tiles.png"));
    }
}

// The map says it in the viewer's language: English words when the viewer
// speaks English.
TEST_F(TrackViewPage, TheMapsNoticeSpeaksTheViewersLanguage) {
    RUN_ON_VIRTUAL_SCREEN("TRACKVIEW_ON_XVFB", "1366x768x24");
    testkit::TempDir dir;
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        auto resource = std::make_shared<CLangResource>();
        ASSERT_TRUE(resource->Load(testkit::SourceDir() + (english ? "/app/files/language/en_us.xml" : "/app/files/language/zh_cn.xml")));
        CLangResource::SetCurrent(resource);
        CTrackViewDlg dlg;
        dlg.SetTileUrl(QString());
        dlg.show();
        if (!PageLoads(dlg)) GTEST_SKIP() << "the browser engine did not load the page here";
        ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(TrackFile(dir)).toStdWString()));
        EXPECT_TRUE(WaitFor([&] { return RunScript(dlg, "tilesNoticeShown()").toBool(); }));
        EXPECT_EQ(RunScript(dlg, "tilesNoticeText()").toString(), english ? "Map tiles unavailable" : "地图图块不可用");
        QImage shot;
        WaitFor([&] { return GreenPixels(dlg, &shot) > 50; });
        shot.save(QString::fromStdString(testkit::BinDir() + "/../tests/trackview-notice-" + (english ? "en" : "zh") + ".png"));
    }
    CLangResource::SetCurrent(nullptr);
}

}  // namespace

}  // namespace trackview
