// The GB/T 32960 page: the reporting document sent to and fetched from the
// device, the VIN and number rules, and the record fields kept as loaded.
#include "app/shell/settings/GenGlobal.h"
#include "app/config/IniUploadSections.h"
#include "app/pages/network/P32960Config.h"
#include "app/pages/network/P32960ConfigIds.h"
#include "platform/FileUtil.h"
#include "testkit/ForeignTexts.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/WaitWindow.h"
#include "app/device/DeviceRequest.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The tests work the page as a user would, by typing, picking files and pressing buttons, and
// judge it by the message boxes shown, the files written and the writes a fake device records. The
// fixture opens the page before a test body runs, and its helper puts a file on disk and sends it
// through the page. What the device or the file picker will answer has to be set before the click
// that asks for it, and a changed configuration reaches the page through a load.
constexpr int kP32960ConfigModel = 3;

// A JSON document of exactly n bytes (n >= 8).
std::string DocumentOf(size_t n) { return "{\"a\":\"" + std::string(n - 8, 'x') + "\"}"; }

// gtest builds a new fixture for each test, so device answers, recorded boxes and the page's text
// do not carry over from one test to the next.
class P32960Page : public ::testing::Test {
protected:
    void SetUp() override { h.Open(IDD_P32960_PAGE); }
    // Writes the file, names it on the page and presses the download button.
    void Download(const std::string& bytes) {
        // The name is fixed, so a second call in one test replaces the file of the first. A failed
        // assertion here leaves just this helper; the test body goes on after the call.
        const std::string path = h.Folder() + "/doc.json";
        ASSERT_TRUE(plat::WriteFileAtomic(path, bytes));
        // The path has to be set before the click, as the button stays disabled while the path is
        // empty.
        h.Ctrl<QLineEdit>(IDC_P32960_PATH)->setText(QString::fromStdString(path));
        h.Click(IDC_P32960_DOWNLOAD);
    }
    // An empty text stands for no box at all, which also keeps back() off an empty vector.
    std::wstring LastBox() const { return h.boxes.shown.empty() ? L"" : h.boxes.shown.back().text; }

    testkit::PageHarness h{kP32960ConfigModel};
};

TEST_F(P32960Page, TheDocumentIsSentUpToItsLimit) {
    // The limit itself still passes: a document of exactly kGbt32960DocMax bytes is written whole.
    // One byte more is refused before it reaches the device, so the count of writes below stays at
    // 1.
    Download(DocumentOf(kGbt32960DocMax));
    ASSERT_EQ(h.Devices().gbtWrites.size(), 1u);
    EXPECT_EQ(h.Devices().gbtWrites[0].size(), static_cast<size_t>(kGbt32960DocMax));
    EXPECT_EQ(LastBox(), LoadLangString(IDS_P32960_SENT));

    Download(DocumentOf(kGbt32960DocMax + 1));
    EXPECT_EQ(h.Devices().gbtWrites.size(), 1u);
    EXPECT_EQ(LastBox(), LoadLangString(IDS_P32960_TOO_LARGE));
}

// Cancel in the wait window while the device holds the document stops only
// the waiting: the window says so beforehand and a box after, in both
// languages; the device takes the document all the same.
TEST_F(P32960Page, ACancelOfTheSendSaysTheDeviceMayStillTakeTheDocument) {
    for (const auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        SCOPED_TRACE(language == testkit::UiLanguage::English ? "English" : "Chinese");
        h.SetLanguage(language);
        h.Page().show();
        // Both languages share one harness, so the boxes of the first pass must go before the
        // exact list is compared in the second.
        h.boxes.shown.clear();
        h.Devices().gbtWriteGate.Close();
        // The closed gate holds the write inside the device, and the canceller acts once a write
        // is held there. It has to exist before Download, because the click does not come back
        // until the waiting is over.
        testkit::CWaitWindowCanceller canceller([this] { return h.Devices().gbtWriteGate.Held() > 0; });
        Download(DocumentOf(100));
        EXPECT_TRUE(canceller.Pressed());
        const std::wstring mayStill = LoadLangString(IDS_P32960_MAY_STILL_TAKE);
        EXPECT_EQ(canceller.Note(), FillPlaceholders(LoadLangString(5382), {mayStill}));
        EXPECT_EQ(h.boxes.Texts(), std::vector<std::wstring>{FillPlaceholders(LoadLangString(5383), {mayStill})});
        // The held write is not in the list yet. Opening the gate lets it finish, and the lane has
        // to be idle before the list is read, or the test would race with the write.
        const size_t before = h.Devices().gbtWrites.size();
        h.Devices().gbtWriteGate.Open();
        ASSERT_TRUE(DeviceLane().WaitIdle(testkit::kHangBound));
        EXPECT_EQ(h.Devices().gbtWrites.size(), before + 1);
        EXPECT_EQ(h.Devices().gbtDocument, DocumentOf(100));
    }
    h.SetLanguage(testkit::UiLanguage::Chinese);
}

TEST_F(P32960Page, OnlyADocumentIsSent) {
    struct Case {
        std::string bytes;
        // The check asks for a document at the start of the file: text after a complete one does
        // not stop the send, while an empty file does.
        bool sent;
    } cases[] = {{"", false}, {"not json", false}, {"{\"k\":1} trailing text", true}};
    for (const Case& c : cases) {
        const size_t before = h.Devices().gbtWrites.size();
        Download(c.bytes);
        EXPECT_EQ(h.Devices().gbtWrites.size(), before + (c.sent ? 1 : 0)) << c.bytes;
        EXPECT_EQ(LastBox(), c.sent ? LoadLangString(IDS_P32960_SENT) : std::wstring(kP32960BadJson)) << c.bytes;
    }
    // A path to a file that does not exist still enables the button, so the failure shows at the
    // click, with a text of its own.
    h.Ctrl<QLineEdit>(IDC_P32960_PATH)->setText(QString::fromStdString(h.Folder() + "/missing.json"));
    h.Click(IDC_P32960_DOWNLOAD);
    EXPECT_EQ(LastBox(), LoadLangString(IDS_P32960_OPEN_FAILED));
}

TEST_F(P32960Page, TheFetchedDocumentIsSavedAsTheDeviceSentIt) {
    h.Devices().gbtDocument = std::nullopt;
    h.Click(IDC_P32960_FETCH);
    EXPECT_EQ(LastBox(), LoadLangString(IDS_P32960_FETCH_FAILED));

    // The line end and the control byte at the end would show any newline conversion or
    // reformatting between the device and the file.
    const std::string document = "{\"vin\":\"ABC\"}\r\n\x01";
    h.Devices().gbtDocument = document;
    const std::string path = h.Folder() + "/fetched.json";
    h.files.next = QString::fromStdString(path).toStdWString();
    h.Click(IDC_P32960_FETCH);
    EXPECT_EQ(LastBox(), LoadLangString(IDS_P32960_SAVED));
    std::string saved;
    ASSERT_TRUE(plat::ReadFileBytes(path, saved));
    EXPECT_EQ(saved, document);

    // A cancelled save shows nothing.
    const size_t boxes = h.boxes.shown.size();
    // An empty next answer plays the user cancelling the file picker.
    h.files.next.clear();
    h.Click(IDC_P32960_FETCH);
    EXPECT_EQ(h.boxes.shown.size(), boxes);
}

// A document in a folder and under a name of another page: picked, shown
// readably, sent from its own bytes, and where the next pick opens.
TEST_F(P32960Page, ADocumentNamedInAnotherPageIsSentByItsBytes) {
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        // Folder and file carry the same foreign name, so both parts of the path have to survive
        // the way from bytes to wide text and back.
        std::filesystem::create_directories(h.Folder() + "/" + name.bytes);
        const std::string path = h.Folder() + "/" + name.bytes + "/" + name.bytes + ".json";
        ASSERT_TRUE(plat::WriteFileAtomic(path, DocumentOf(100)));
        h.files.next = plat::PathFromNative(path);
        h.Click(IDC_P32960_BROWSE);
        EXPECT_EQ(h.Text(IDC_P32960_PATH).toStdString(), h.Folder() + "/" + name.shown + "/" + name.shown + ".json");
        const size_t before = h.Devices().gbtWrites.size();
        h.Click(IDC_P32960_DOWNLOAD);
        EXPECT_EQ(LastBox(), LoadLangString(IDS_P32960_SENT));
        ASSERT_EQ(h.Devices().gbtWrites.size(), before + 1);
        EXPECT_EQ(h.Devices().gbtDocument, DocumentOf(100));
        // The second pick is cancelled, yet the place where it opened is recorded. Its last entry
        // must lead back to the very bytes of the file picked before.
        h.files.next.clear();
        h.Click(IDC_P32960_BROWSE);
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(h.files.starts.back())), testkit::EscapedBytes(path));
    }
}

// Download waits for a file to send; without a device both commands say so
// and nothing else happens.
TEST_F(P32960Page, TheCommandsNeedAFileAndADevice) {
    auto* download = h.Ctrl<QPushButton>(IDC_P32960_DOWNLOAD);
    EXPECT_FALSE(download->isEnabled());
    h.Ctrl<QLineEdit>(IDC_P32960_PATH)->setText(QString::fromStdString(h.Folder() + "/doc.json"));
    EXPECT_TRUE(download->isEnabled());
    ASSERT_TRUE(plat::WriteFileAtomic(h.Folder() + "/doc.json", "{}"));
    h.Devices().deviceCount = 0;
    // A save name is ready for the fetch, so the missing file at the end shows that the absent
    // device stopped it and not a cancelled picker.
    h.files.next = QString::fromStdString(h.Folder() + "/fetched.json").toStdWString();
    for (int button : {IDC_P32960_DOWNLOAD, IDC_P32960_FETCH}) {
        SCOPED_TRACE(button);
        h.boxes.shown.clear();
        h.Click(button);
        EXPECT_EQ(h.boxes.Texts(), (std::vector<std::wstring>{LoadLangString(IDS_P32960_NO_DEVICE)}));
    }
    EXPECT_TRUE(h.Devices().gbtWrites.empty());
    EXPECT_FALSE(std::filesystem::exists(h.Folder() + "/fetched.json"));
}

TEST_F(P32960Page, ADeviceThatServesNoDocumentFailsBothWays) {
    // What the device manager answers off USB.
    h.Devices().gbtDocument = std::nullopt;
    // A write result of 0 is the device's refusal. It gives the send-failed text, not the one for
    // no device, since a device is still connected here.
    h.Devices().gbtWriteResult = 0;
    h.Click(IDC_P32960_FETCH);
    EXPECT_EQ(LastBox(), LoadLangString(IDS_P32960_FETCH_FAILED));
    Download("{}");
    EXPECT_EQ(LastBox(), LoadLangString(IDS_P32960_SEND_FAILED));
}

TEST_F(P32960Page, VinAndNumbersFollowTheirRules) {
    // The server is ticked first because its address and port are read-only while it is off.
    h.Tick(IDC_P32960_SERVER_ON[0], true);
    h.Type(IDC_P32960_VIN, "lioq1234567890abcdefgh");
    // Letters go to upper case, I, O and Q are dropped and the rest is cut to 17: L, ten digits
    // and ABCDEF.
    EXPECT_EQ(h.Text(IDC_P32960_VIN), "L1234567890ABCDEF");
    struct Case {
        int id;
        QString typed, shown;
    } cases[] = {{IDC_P32960_ALARM, "10000", "6000"},
                 {IDC_P32960_SERVER_PORT[0], "65535", "65531"},
                 {IDC_P32960_HEART, "", ""},
                 {IDC_P32960_UPLOAD, "601", "600"}};
    for (const Case& c : cases) {
        // With false the edit is not left after typing. The maximum already holds then, as 601
        // becomes 600, but an emptied edit may stay empty.
        testkit::TypeInto(&h.Page(), c.id, c.typed, false);
        EXPECT_EQ(h.Text(c.id), c.shown) << c.id;
    }
    // The minimum holds once the edit is left.
    testkit::LeaveEdit(h.Ctrl<QLineEdit>(IDC_P32960_HEART));
    EXPECT_EQ(h.Text(IDC_P32960_HEART), "1");
    // The alarm period's unit names the range it is clamped to.
    EXPECT_EQ(h.Text(IDC_P32960_ALARM_UNIT), "ms (1-6000ms)");
    // A server that is off cannot be edited.
    h.Tick(IDC_P32960_SERVER_ON[0], false);
    EXPECT_TRUE(h.Ctrl<QLineEdit>(IDC_P32960_SERVER_ADDR[0])->isReadOnly());
    EXPECT_TRUE(h.Ctrl<QLineEdit>(IDC_P32960_SERVER_PORT[0])->isReadOnly());
}

TEST_F(P32960Page, SavingKeepsWhatThePageDoesNotShow) {
    P32960Cfg cfg;
    h.Cfg().GetP32960(&cfg);
    cfg.FromDev = L"device.json";
    cfg.Server[1].Encrypt = 3;
    h.Cfg().SetP32960(&cfg);
    // The page has to load the changed record first. The save then carries over the two values
    // that were set in the configuration and changes the interval typed here.
    h.Load();
    h.Type(IDC_P32960_RELOGIN, "17");
    h.Save();
    P32960Cfg saved;
    h.Cfg().GetP32960(&saved);
    EXPECT_EQ(saved.FromDev, L"device.json");
    EXPECT_EQ(saved.Server[1].Encrypt, 3);
    EXPECT_EQ(saved.ReLoginInterval, 17);
}

TEST_F(P32960Page, TheIccidShowsInManualModeOnly) {
    h.Choose(IDC_P32960_ICCID_MODE, 0);
    // isVisibleTo asks whether the field would show if the page did, so the page need not be on
    // screen.
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_P32960_ICCID)->isVisibleTo(&h.Page()));
    h.Choose(IDC_P32960_ICCID_MODE, 1);
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_P32960_ICCID)->isVisibleTo(&h.Page()));
    h.Type(IDC_P32960_ICCID, QString(25, QLatin1Char('8')));
    EXPECT_EQ(h.Text(IDC_P32960_ICCID).size(), 20);
}

}  // namespace
