#include "trackview/TrackViewApp.h"

#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

TEST(TrackViewApp, SecondCopyRaisesTheFirstAndEnds) {
    testkit::EnsureQtApp();
    const QString name = QStringLiteral("trackview-test-%1").arg(getpid());
    trackview::CTrackViewApp first(name);
    ASSERT_TRUE(first.BecomeSingleInstance());
    QSignalSpy raised(&first, &trackview::CTrackViewApp::raiseRequested);
    trackview::CTrackViewApp second(name);
    EXPECT_FALSE(second.BecomeSingleInstance());
    EXPECT_TRUE(raised.count() > 0 || raised.wait(testkit::kHangBoundMs));
}

// The map tiles come from the public tile server unless [Map] TileUrl of
// config/trackview.ini names another source, or none (empty: no tiles).
TEST(TrackViewApp, TheTileSourceIsTheSettingOrThePublicServer) {
    testkit::TempDir dir;
    plat::SetProgramDirForTesting(dir.path());
    EXPECT_EQ(trackview::ReadTileUrl(), QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
    std::filesystem::create_directories(dir.file("config"));
    for (const char* value : {"http://127.0.0.1:8080/{z}/{x}/{y}.png", ""}) {
        ASSERT_TRUE(testkit::WriteFile(dir.file("config/trackview.ini"), std::string("[Map]\nTileUrl=") + value + "\n"));
        EXPECT_EQ(trackview::ReadTileUrl(), QString::fromUtf8(value));
    }
    plat::SetProgramDirForTesting("");
}
