#include "trackview/TrackViewApp.h"

#include "app/kit/MessageBoxHost.h"
#include "foundation/LangResource.h"

#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <QApplication>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

namespace {

bool HasHan(const std::wstring& text) {
    for (wchar_t c : text)
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}

// A picture of the window when LS_SHOTS_DIR asks for them.
void PictureIfAsked(QWidget* window, const std::string& name) {
    const char* dir = std::getenv("LS_SHOTS_DIR");
    if (!dir || !*dir) return;
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png")));
}

}  // namespace

// A second start hands over to the running copy and ends: it knows the
// running copy came forward only once that copy answered. A copy that runs
// but does not turn (hung) takes the connection and never answers: the
// second start says so rather than end as if its window had come forward.
// The words in both languages, on the error output and in the box.
TEST(TrackViewApp, ASecondStartSaysWhetherTheRunningCopyCameForward) {
    using Start = trackview::CTrackViewApp::Start;
    testkit::EnsureQtApp();
    const QString name = QStringLiteral("trackview-test-%1").arg(getpid());
    trackview::CTrackViewApp first(name);
    ASSERT_EQ(first.BecomeSingleInstance(), Start::First);
    QSignalSpy raised(&first, &trackview::CTrackViewApp::raiseRequested);
    // Another program's start, beside the running copy: on a thread of its own.
    const auto secondStart = [&name](int answerMs) {
        return std::async(std::launch::async, [&name, answerMs] {
            trackview::CTrackViewApp second(name);
            return second.BecomeSingleInstance(answerMs);
        });
    };
    auto answered = secondStart(testkit::kHangBoundMs);
    ASSERT_TRUE(testkit::WaitUntilQt(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answered.get(), Start::HandedOver);
    EXPECT_EQ(raised.count(), 1);
    // The running copy's loop does not turn while this waits: no answer comes.
    EXPECT_EQ(secondStart(200).get(), Start::RunningSilent);
    EXPECT_EQ(raised.count(), 1);

    for (const auto& [lang, file] : {std::pair{"zh", ""}, {"en", "en_us.xml"}}) {
        SCOPED_TRACE(lang);
        if (*file) {
            auto english = std::make_shared<CLangResource>();
            ASSERT_TRUE(english->Load(testkit::SourceDir() + "/app/files/language/" + file));
            CLangResource::SetCurrent(english);
        }
        for (const Start start : {Start::HandedOver, Start::RunningSilent}) {
            const std::wstring said = trackview::CTrackViewApp::StartText(start);
            EXPECT_FALSE(said.empty());
            EXPECT_EQ(HasHan(said), std::string(lang) == "zh");
        }
        auto box = CQtMessageBoxHost::CreateBox(nullptr, L"TrackView",
                                                trackview::CTrackViewApp::StartText(Start::RunningSilent),
                                                MB_OK | MB_ICONWARNING);
        box->show();
        PictureIfAsked(box.get(), std::string("trackview_running_silent_") + lang);
    }
    CLangResource::SetCurrent(nullptr);
}

// The running copy answers as soon as it takes the connection: its answer
// may be in the second start's buffer before that start has sent its request
// (the write's own wait takes it in). The second start takes it from there,
// and does not wait its whole answer window for bytes that already came.
TEST(TrackViewApp, AnAnswerThatCameBeforeTheRequestIsTakenAtOnce) {
    using Start = trackview::CTrackViewApp::Start;
    testkit::EnsureQtApp();
    const QString name = QStringLiteral("trackview-early-%1").arg(getpid());
    trackview::CTrackViewApp first(name);
    ASSERT_EQ(first.BecomeSingleInstance(), Start::First);
    QSignalSpy raised(&first, &trackview::CTrackViewApp::raiseRequested);
    auto answered = std::async(std::launch::async, [&name] {
        trackview::CTrackViewApp second(name);
        second.SetBeforeRequest([](QLocalSocket& probe) {
            while (probe.bytesAvailable() == 0 && probe.waitForReadyRead(testkit::kHangBoundMs)) {
            }
        });
        // A window far longer than the test waits: only an answer taken at once ends it in time.
        return second.BecomeSingleInstance(2 * testkit::kHangBoundMs);
    });
    ASSERT_TRUE(testkit::WaitUntilQt(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answered.get(), Start::HandedOver);
    EXPECT_EQ(raised.count(), 1);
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
