// The file transfer page: lists per model, what the bucket protocol writes
// and keeps, the USB models' FTP rules and the minute fields.
#include "app/config/CANFDCfg.h"
#include "app/config/FileTransferCfg.h"
#include "app/pages/network/FileTransferConfig.h"
#include "app/pages/network/FileTransferConfigIds.h"
#include "testkit/VirtualScreen.h"
#include "testkit/pages/FirstWindow.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Checks the page by round trips through the configuration: a test stores parameters, opens the
// page, works its controls, saves, and reads the stored structs back. Storing has to come before
// Open, because the page shows what it loaded then. Nearly every test builds its own harness,
// since the model decides which lists, fields and rules apply. The helpers read a combo's item
// data, make a recognisable server record, fetch a parameter by type, and measure whether an edit
// shows its text unscrolled.
std::vector<DWORD> Values(testkit::PageHarness& h, int id) {
    std::vector<DWORD> out;
    auto* combo = h.Ctrl<QComboBox>(id);
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemData(i).toUInt());
    return out;
}

// The defaults are filled in first and then overwritten, so fields not named here hold valid
// defaults. The named values are distinctive enough to be recognised after a save.
FileTransferCfg Server(int protocol) {
    FileTransferCfg ft;
    SetFileTransferDefaults(ft);
    ft.Protocol = protocol;
    ft.Host = "files.example";
    ft.Port = 2222;
    ft.User = "logger";
    ft.Pwd = "pw";
    return ft;
}

// T has to be the struct that belongs to the id, as nothing but its size goes along with the
// pointer. The result of GetParam is not looked at; where it writes nothing, the value-initialised
// T comes back.
template <class T>
T Param(testkit::PageHarness& h, int id) {
    T out{};
    h.Cfg().GetParam(id, &out, static_cast<int>(sizeof out));
    return out;
}

// Whether the edit shows its whole text (bullets while hidden): drawn with
// the caret at its end, the text has not scrolled to make room for it.
bool ShowsWhole(QLineEdit* edit) {
    edit->setCursorPosition(0);
    (void)edit->grab();
    // The line edit works out its scroll position while painting, so the grab before each reading
    // is needed to bring the caret rectangle up to date.
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    edit->setCursorPosition(static_cast<int>(edit->text().size()));
    (void)edit->grab();
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    // For text 260 pixels wide in a box with room for 200, the caret stops near the right edge and
    // the distance stays around 200, so the comparison fails. displayText() gives the bullets
    // while the password is hidden, so the width measured is that of what is drawn.
    return end - start == edit->fontMetrics().horizontalAdvance(edit->displayText());
}

// The password box takes 32 characters and shows them all, hidden and shown,
// at the page's smallest size and in both languages.
TEST(FileTransferConfig, APasswordOfFullLengthShowsWhole) {
    for (auto language : {testkit::UiLanguage::Chinese, testkit::UiLanguage::English}) {
        testkit::PageHarness h(15);
        h.SetLanguage(language);
        h.Open(IDD_FILE_TRANSFER_PAGE);
        // The smallest size the layout allows is the worst case for the width of the box.
        h.Page().resize(h.Page().minimumSizeHint());
        auto* password = h.Ctrl<QLineEdit>(IDC_FT_PASSWORD);
        h.Type(IDC_FT_PASSWORD, "pw");
        ASSERT_TRUE(ShowsWhole(password));  // what the check sees of a text that fits
        // Both strings have 32 characters: one mixes wide letters and signs, the other repeats W,
        // among the widest letters in a proportional font.
        for (const QString& typed : {QString("Wm@W#MwQ%WmM&W8wOM$GwDm@WH%mW#MQ"), QString(32, QLatin1Char('W'))}) {
            SCOPED_TRACE(typed.toStdString());
            h.Type(IDC_FT_PASSWORD, typed);
            // If the box had cut the text, the shorter rest might fit and the checks below would
            // pass for the wrong reason.
            ASSERT_EQ(password->text(), typed);
            // Unticked explicitly, because the pass before leaves the password shown.
            h.Tick(IDC_FT_SHOW_PASSWORD, false);
            EXPECT_TRUE(ShowsWhole(password));
            h.Tick(IDC_FT_SHOW_PASSWORD, true);
            EXPECT_TRUE(ShowsWhole(password));
        }
    }
}

TEST(FileTransferConfig, ListsFollowTheModel) {
    struct Case {
        int model;
        std::vector<DWORD> protocols, nics;
    };
    const Case cases[] = {
        {8, {0, 1}, {0, 1}},     {12, {0, 1}, {0, 1, 2}}, {22, {0, 2}, {1, 2}},
        {24, {0, 2}, {1, 3}},    {15, {0, 1, 2}, {1, 2, 3}}, {16, {0, 1, 2}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        testkit::PageHarness h(c.model);
        h.Open(IDD_FILE_TRANSFER_PAGE);
        // The lists are compared by item data, so the order of the entries counts as well as their
        // presence.
        EXPECT_EQ(Values(h, IDC_FT_PROTOCOL), c.protocols);
        EXPECT_EQ(Values(h, IDC_FT_NIC), c.nics);
    }
}

TEST(FileTransferConfig, BucketKeepsTheLoadedServerFields) {
    testkit::PageHarness h(12);
    FileTransferCfg ft = Server(0);
    h.Cfg().SetParam(IDeviceCfg::ParamFileTransfer, &ft, static_cast<int>(sizeof ft));
    h.Open(IDD_FILE_TRANSFER_PAGE);
    // The stored record has protocol 0; the switch to the bucket happens on the open page, after
    // the server fields were loaded.
    h.Choose(IDC_FT_PROTOCOL, kFtObs);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_FT_HOST)->isEnabled());
    // Set directly because the edit is disabled. It puts a text there that the save must not pick
    // up.
    h.Ctrl<QLineEdit>(IDC_FT_HOST)->setText("changed");
    h.Type(IDC_FT_AK, "ak");
    h.Type(IDC_FT_SK, "sk");
    h.Type(IDC_FT_ENDPOINT, "ep");
    h.Type(IDC_FT_BUCKET, "bk");
    h.Save();
    const auto saved = Param<FileTransferCfg>(h, IDeviceCfg::ParamFileTransfer);
    EXPECT_EQ(saved.Protocol, kFtObs);
    // With the bucket chosen, the server fields are written as they were loaded and not as the
    // edits show them, so going back to a server protocol finds them intact.
    EXPECT_EQ(saved.Host, "files.example");
    EXPECT_EQ(saved.Port, 2222);
    EXPECT_EQ(saved.User, "logger");
    EXPECT_EQ(saved.Pwd, "pw");
    // The bucket's own four fields are stored under a separate parameter, beside the file transfer
    // record.
    const auto obs = Param<ObsStorageCfg>(h, IDeviceCfg::ParamObs);
    EXPECT_EQ(obs.AccessKey, "ak");
    EXPECT_EQ(obs.SecretKey, "sk");
    EXPECT_EQ(obs.EndPoint, "ep");
    EXPECT_EQ(obs.Bucket, "bk");
}

TEST(FileTransferConfig, SecretKeyIsMaskedLikeThePassword) {
    testkit::PageHarness h(15);
    h.Open(IDD_FILE_TRANSFER_PAGE);
    auto* password = h.Ctrl<QLineEdit>(IDC_FT_PASSWORD);
    auto* secret = h.Ctrl<QLineEdit>(IDC_FT_SK);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    // One check box governs both edits; ticking it must unmask the secret key together with the
    // password.
    h.Tick(IDC_FT_SHOW_PASSWORD, true);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Normal);
}

TEST(FileTransferConfig, UsbModelsUsePassiveFtpWithoutAnomalyDetection) {
    for (int model : {22, 24}) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        CANFDFtpOptions fo{0, 0, 0, 1, 10, 120};
        h.Cfg().SetParam(IDeviceCfg::ParamFtpMode, &fo, static_cast<int>(sizeof fo));
        h.Open(IDD_FILE_TRANSFER_PAGE);
        EXPECT_FALSE(h.Ctrl<QWidget>(IDC_FT_ACTIVE)->isEnabled());
        EXPECT_FALSE(h.Ctrl<QAbstractButton>(IDC_FT_ERR_DETECT)->isChecked());
        // Nothing is edited between Open and Save, so the mode and the detection flag read back
        // follow from the page's handling of these models.
        h.Save();
        const auto saved = Param<CANFDFtpOptions>(h, IDeviceCfg::ParamFtpMode);
        EXPECT_EQ(saved.FtpMode, 1);
        EXPECT_EQ(saved.ErrDetectEn, 0);
    }
}

TEST(FileTransferConfig, UnofferedProtocolKeepsTheSelectionButRulesTheFields) {
    testkit::PageHarness h(24);
    // Model 24 does not offer this protocol, as its list in ListsFollowTheModel shows, yet a
    // stored record may hold it.
    FileTransferCfg ft = Server(kFtObs);
    h.Cfg().SetParam(IDeviceCfg::ParamFileTransfer, &ft, static_cast<int>(sizeof ft));
    h.Open(IDD_FILE_TRANSFER_PAGE);
    EXPECT_EQ(h.Text(IDC_FT_PROTOCOL), "SFTP");
    // The combo shows SFTP, but the fields follow the stored protocol: for the bucket the host is
    // disabled.
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_FT_HOST)->isEnabled());
}

TEST(FileTransferConfig, LogPeriodIsEditedInMinutes) {
    testkit::PageHarness h(15);
    // The period is stored in seconds. 90 is not a whole number of minutes, which makes the
    // rounding visible.
    CANFDFtpOptions fo{1, 1, 90, 0, 0, 0};
    h.Cfg().SetParam(IDeviceCfg::ParamFtpMode, &fo, static_cast<int>(sizeof fo));
    h.Open(IDD_FILE_TRANSFER_PAGE);
    EXPECT_EQ(h.Text(IDC_FT_LOG_PERIOD), "1");
    h.Save();
    // 90 / 60 is shown as 1, and saving writes 1 * 60 = 60: opening and saving alone drops the odd
    // 30 seconds.
    EXPECT_EQ(Param<CANFDFtpOptions>(h, IDeviceCfg::ParamFtpMode).LogPutPeriod, 60);
}

TEST(FileTransferConfig, Model10WritesTheHiddenBucketEdits) {
    testkit::PageHarness h(10);
    ObsStorageCfg obs{"ak", "sk", "ep", "bk"};
    h.Cfg().SetParam(IDeviceCfg::ParamObs, &obs, static_cast<int>(sizeof obs));
    auto& page = h.Open(IDD_FILE_TRANSFER_PAGE);
    // isVisibleTo asks whether the edit would show if the page did, so the answer does not depend
    // on the page being on screen.
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_FT_AK)->isVisibleTo(&page));
    h.Choose(IDC_FT_PROTOCOL, kFtObs);
    // On this model the edits are hidden but still feed the save, so a text set in one of them
    // must reach the stored bucket record.
    h.Ctrl<QLineEdit>(IDC_FT_AK)->setText("ak2");
    h.Save();
    EXPECT_EQ(Param<ObsStorageCfg>(h, IDeviceCfg::ParamObs).AccessKey, "ak2");
    EXPECT_EQ(Param<FileTransferCfg>(h, IDeviceCfg::ParamFileTransfer).Protocol, kFtObs);
}

TEST(FileTransferConfig, PortAndLengthsAreLimited) {
    testkit::PageHarness h(15);
    h.Open(IDD_FILE_TRANSFER_PAGE);
    h.Type(IDC_FT_PORT, "");
    // An emptied port does not stay empty but turns into 1.
    EXPECT_EQ(h.Text(IDC_FT_PORT), "1");
    h.Type(IDC_FT_HOST, "a b_c.example-1");  // letters, digits, '-' and '.' only
    EXPECT_EQ(h.Text(IDC_FT_HOST), "abc.example-1");
    h.Type(IDC_FT_USER, QString(40, QLatin1Char('u')));
    EXPECT_EQ(h.Text(IDC_FT_USER).size(), kFtUserMaxChars);
}

TEST(FileTransferConfig, ModelsOfThePage) {
    // The exact list, in order: a model that gains or loses the page has to be changed here too.
    EXPECT_EQ(testkit::ModelsOfPage(IDD_FILE_TRANSFER_PAGE), (std::vector<int>{8, 10, 12, 15, 16, 17, 18, 19, 20, 21, 22, 24}));
}

// What the document cannot hold, refused where it is typed, is said beside the field in words
// that fit, in both languages, behind the password's mask too, in the window as large as a
// laptop's screen lets it be (LS_SHOTS_DIR: pictures).
TEST(FileTransferConfig, TheWordsOfARefusalFitTheFirstWindow) {
    // The geometry is width, height and colour depth, as Xvfb takes it. It fixes the space the
    // checks below measure against, whatever screen the machine has.
    RUN_ON_VIRTUAL_SCREEN("FT_REFUSAL_FIT_ON_XVFB", "1366x768x24");
    constexpr int kKe2 = 12;
    testkit::PageHarness h(kKe2);
    CFormPage& page = h.Open(IDD_FILE_TRANSFER_PAGE);
    testkit::FirstWindow window(kKe2);
    window.Show(IDD_FILE_TRANSFER_PAGE, &page);
    window.FillScreen();
    // Typed once before the loop, so that a refusal is already on show when the language first
    // changes.
    h.Type(IDC_FT_PATH, QString::fromStdWString(L"/Messdaten/Größe_Ø"));
    h.Type(IDC_FT_PASSWORD, "pa=ss");
    for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, std::pair{testkit::UiLanguage::English, "en"}}) {
        SCOPED_TRACE(tag);
        h.SetLanguage(language);
        // The page's harness and the window each have their own language setting, and both must
        // agree before the texts are measured.
        window.SetLanguage(language);
        // A refusal said before the language changed is said again in the new one when it recurs.
        h.Type(IDC_FT_PATH, QString::fromStdWString(L"/Messdaten/Größe_Ø"));
        h.Type(IDC_FT_PASSWORD, "pa=ss");
        // The layout has to come to rest before heights and visibility are read.
        window.Settle();
        for (int id : {IDC_FT_PATH, IDC_FT_PASSWORD}) {
            const auto* edit = h.Ctrl<QLineEdit>(id);
            // The message is looked up by object name among the direct children of the edit's own
            // parent; placing it deeper in the widget tree would make this return null.
            const auto* word = edit->parentWidget()->findChild<QLabel*>("refusedWord", Qt::FindDirectChildrenOnly);
            ASSERT_NE(word, nullptr) << id;
            EXPECT_TRUE(word->isVisible()) << id;
            // heightForWidth gives the height the text needs when wrapped to the label's present
            // width. If two lines need 32 pixels and the label has 16, the second line would be
            // cut and the check fails.
            EXPECT_GE(word->height(), word->heightForWidth(word->width())) << word->text().toStdString();
        }
        // The message must find its room within the window's width, without pushing the page into
        // sideways scrolling.
        EXPECT_FALSE(window.ScrollsSideways());
        const auto problems = window.LookProblems(language == testkit::UiLanguage::English);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        window.ShotIfAsked(std::string("file_transfer_refused_") + tag);
    }
}

}  // namespace
