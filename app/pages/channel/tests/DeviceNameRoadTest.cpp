// A device name as files of other tools, editors and countries hold it, on
// the road a user takes: File > Open, the CAN page, File > Save, Write. The
// name is its bytes: the page shows it as the file's texts read,
// keeps what its field cannot take and says so, and the saved file and the
// device get the bytes the opened file held. A name the user types replaces it.
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/device/DeviceCommandIds.h"
#include "app/pages/channel/CanSettingsIds.h"
#include "app/shell/frame/MainFrame.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/shell/navigation/PageManager.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"
#include "platform/TextForm.h"
#include "testkit/ForeignTexts.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int kKd3 = 7;

// The main window over the harness's configurations and pages; Write runs
// the download of the transfer dialog's worker at once.
class NameWindow {
public:
    explicit NameWindow(testkit::PageHarness& h) : h_(h) {
        GetShellDialogs().configTransfer = [](QWidget*, const ConfigTransferJob&) {
            return CDeviceCfgMgr::GetInstance()->GetCurCfg()->DownloadToDevice(0);
        };
        frame = std::make_unique<CMainFrame>();
        created = frame->Create();
        if (created) frame->OpenStartPage();
    }
    ~NameWindow() {
        frame.reset();
        GetShellDialogs().configTransfer = nullptr;
    }
    NameWindow(const NameWindow&) = delete;
    NameWindow& operator=(const NameWindow&) = delete;

    void Command(UINT id, const std::string& path) {
        h_.files.next = PathFromNative(path);
        frame->ExecuteCommand(id);
        QCoreApplication::processEvents();
    }
    QWidget* CanPage() const { return CPageManager::GetInstance().GetPage(IDD_CAN_SETTINGS_PAGE); }

    std::unique_ptr<CMainFrame> frame;
    bool created = false;

private:
    testkit::PageHarness& h_;
};

// The shipped kd3 file with the name's bytes.
std::string Kd3WithName(const std::string& name) {
    std::string text = testkit::ReadFile(testkit::SourceDir() + "/app/files/config/" +
                                         PathToNative(GetModelDefaultConfigFile(kKd3)));
    const size_t at = text.find("DevName=");
    if (at == std::string::npos) return {};
    text.replace(at + 8, text.find("\r\n", at) - at - 8, name);
    return text;
}

// The bytes a written text gives the key of [GEN]; "(none)" when it has no such key.
std::string GenValue(const std::string& text, const std::string& key) {
    const size_t gen = text.find("[GEN]\r\n");
    const size_t at = gen == std::string::npos ? gen : text.find("\r\n" + key + "=", gen);
    if (at == std::string::npos) return "(none)";
    const size_t from = at + key.size() + 3;
    return text.substr(from, text.find("\r\n", from) - from);
}

bool ShowsKeptMark(const QWidget* control) {
    if (!control) return false;
    for (const QAction* mark : control->findChildren<QAction*>(QStringLiteral("keptMark")))
        if (mark->isVisible()) return true;
    return false;
}

TEST(DeviceNameRoad, ANameOfAnyCodePageIsShownKeptAndSavedAsItsBytes) {
    testkit::PageHarness h(kKd3);
    NameWindow window(h);
    ASSERT_TRUE(window.created);
    const std::string opened = h.Folder() + "/named.dtu", saved = h.Folder() + "/saved.dtu";
    for (const testkit::ForeignText& t : testkit::ForeignTexts()) {
        SCOPED_TRACE(std::string("a name in ") + t.kind + ": " + testkit::EscapedBytes(t.bytes));
        ASSERT_TRUE(testkit::WriteFile(opened, Kd3WithName(t.bytes)));
        h.boxes.shown.clear();
        window.Command(ID_LOAD_PROJECT_CONFIG, opened);
        EXPECT_TRUE(h.boxes.shown.empty()) << "the open named lines";
        QWidget* page = window.CanPage();
        ASSERT_NE(page, nullptr);
        auto* name = page->findChild<QLineEdit*>(QString::number(IDC_CAN_NAME));
        ASSERT_NE(name, nullptr);
        // As the file's texts read (UTF-8 where they are UTF-8 as a whole, else the
        // program's code page), a byte the reading does not decode as the replacement mark.
        const plat::TextReading reading = plat::TextFormOf(Kd3WithName(t.bytes)).reading;
        EXPECT_EQ(name->text(), QString::fromStdWString(plat::ShownText(plat::ReadText(t.bytes, reading))));
        const auto* kept = page->findChild<QLabel*>(QString::number(IDC_CAN_NAME_KEPT));
        EXPECT_TRUE(kept && !kept->isHidden()) << "the page does not say it keeps the name";
        if (std::string(t.kind).rfind("bytes", 0) == 0) {
            EXPECT_TRUE(ShowsKeptMark(name)) << "the field shows no mark";
        }

        window.Command(ID_SAVE_PROJECT_CONFIG, saved);
        EXPECT_EQ(testkit::EscapedBytes(GenValue(testkit::ReadFile(saved), "DevName")), testkit::EscapedBytes(t.bytes));
        h.Devices().writtenImages.clear();
        window.frame->ExecuteCommand(ID_DOWNLOAD_CONFIG);
        ASSERT_EQ(h.Devices().writtenImages.size(), 1u) << "Write sent nothing";
        EXPECT_EQ(testkit::EscapedBytes(GenValue(h.Devices().writtenImages.back(), "DevName")),
                  testkit::EscapedBytes(t.bytes));
    }

    // What the user types replaces the kept name, as the field takes it.
    QWidget* page = window.CanPage();
    testkit::TypeInto(page, IDC_CAN_NAME, QStringLiteral("bench-7"));
    EXPECT_TRUE(page->findChild<QLabel*>(QString::number(IDC_CAN_NAME_KEPT))->isHidden());
    EXPECT_FALSE(ShowsKeptMark(page->findChild<QLineEdit*>(QString::number(IDC_CAN_NAME))));
    window.Command(ID_SAVE_PROJECT_CONFIG, saved);
    EXPECT_EQ(GenValue(testkit::ReadFile(saved), "DevName"), "bench-7");
}

}  // namespace
