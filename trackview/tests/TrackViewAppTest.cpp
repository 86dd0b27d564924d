#include "trackview/TrackViewApp.h"

#include "testkit/QtTestApp.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <unistd.h>

TEST(TrackViewApp, SecondCopyRaisesTheFirstAndEnds) {
    testkit::EnsureQtApp();
    const QString name = QStringLiteral("trackview-test-%1").arg(getpid());
    trackview::CTrackViewApp first(name);
    ASSERT_TRUE(first.BecomeSingleInstance());
    QSignalSpy raised(&first, &trackview::CTrackViewApp::raiseRequested);
    trackview::CTrackViewApp second(name);
    EXPECT_FALSE(second.BecomeSingleInstance());
    EXPECT_TRUE(raised.count() > 0 || raised.wait(5000));
}
