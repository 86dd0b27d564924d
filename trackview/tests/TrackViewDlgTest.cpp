/*
 * Checks the track viewer's dialog with a recording page in place of the browser map and a
 * recording host in place of real message boxes. A test writes small GPX files into a temporary
 * folder, loads them through LoadTrack or the browse button, then reads the figures back from the
 * dialog's edits and compares the calls the page received. The fixture owns the folder, the page
 * and the message host, so their records pile up within a test and are cleared wherever a check
 * counts calls or messages. A few tests instead let real Qt windows open and close them from a
 * timer, since a modal window blocks the code that opened it. Language and program folder are
 * process-wide, so the test that changes them puts them back at its end.
 */
#include "trackview/TrackViewApp.h"
#include "trackview/TrackViewDlg.h"

#include "app/kit/MessageBoxHost.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/QtFileNames.h"
#include "testkit/ForeignTexts.h"
#include "platform/ProgramDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace trackview {

namespace {

struct Call {
    std::string name;
    std::vector<std::string> args;
};

// Keeps the script calls in the order they arrive and runs nothing. The using-declaration keeps
// any other CallScript overloads of the base visible, which the override below would otherwise
// hide by name.
class RecordingPage : public ITrackPage {
public:
    using ITrackPage::CallScript;
    bool CallScript(const std::string& function, const std::vector<std::string>& args) override {
        calls.push_back({function, args});
        return true;
    }
    // Drops the arguments, so that a test can compare the order of calls in one expression.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const Call& c : calls) n.push_back(c.name);
        return n;
    }
    std::vector<Call> calls;
};

// Answers IDOK at once, so a message never blocks a test in a modal loop. Only the text is kept;
// the caption and flags are dropped.
class RecordingBoxes : public IMessageBoxHost {
public:
    int Show(QWidget*, const std::wstring&, const std::wstring& text, UINT) override {
        texts.push_back(text);
        return IDOK;
    }
    std::vector<std::wstring> texts;
};

// Wraps the points in one track with one segment. The root declares the gpxtpx prefix that Point
// uses for its speed; an empty string gives a well-formed file without points.
std::string Gpx(const std::string& points) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"
     xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">
<trk><name>t</name><trkseg>)" + points + "</trkseg></trk></gpx>";
}

// The speed is passed as text and lands in the extension element as it stands; with nullptr the
// point carries no extension at all.
std::string Point(double lat, double lon, const char* time, const char* speed = nullptr) {
    std::string p = plat::Format(R"(<trkpt lat="%.6f" lon="%.6f"><time>%s</time>)", lat, lon, time);
    if (speed)
        p += std::string("<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>") + speed +
             "</gpxtpx:speed></gpxtpx:TrackPointExtension></extensions>";
    return p + "</trkpt>";
}

class TrackViewDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets can only be built once the application object exists, so this comes before any
        // test body creates a dialog.
        testkit::EnsureQtApp();
        // The files give their times in UTC and the dialog is expected to show the same clock
        // time, 08:00:00Z as 08:00:00. Pinning the zone keeps that true on a machine set to
        // another one; tzset makes the C library read the variable again.
        setenv("TZ", "UTC", 1);
        tzset();
        previous_ = SetMessageBoxHost(&boxes_);
    }
    void TearDown() override {
        // The host is a plain pointer to a member of this fixture, so it has to be replaced before
        // the fixture is destroyed.
        SetMessageBoxHost(previous_);
        unsetenv("TZ");
        tzset();
    }
    QString Text(CTrackViewDlg& dlg, int id) {
        // The dialog's controls carry their number as object name. The id must belong to a line
        // edit: findChild gives null for anything else, and the result is used unchecked.
        return dlg.findChild<QLineEdit*>(QString::number(id))->text();
    }
    // The name may include a subfolder, which the caller creates first. Returns the full path,
    // ready for LoadTrack.
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = dir_.file(name);
        testkit::WriteFile(path, content);
        return path;
    }

    // The figures and page calls of two points 0.009 degrees apart on one meridian, an hour apart.
    void ExpectHourOnTheMeridian(CTrackViewDlg& dlg) {
        // The distance follows from an equator of 40075 km: 40075 / 360 is about 111.32 km per
        // degree, times 0.009 gives 1.002 km. Over one hour that is also the speed.
        EXPECT_EQ(Text(dlg, IDC_EDIT_START), "2021-05-01 08:00:00");
        EXPECT_EQ(Text(dlg, IDC_EDIT_END), "2021-05-01 09:00:00");
        EXPECT_EQ(Text(dlg, IDC_EDIT_DURATION), "01:00:00");
        EXPECT_EQ(Text(dlg, IDC_EDIT_DISTANCE), "1.002km");
        EXPECT_EQ(Text(dlg, IDC_EDIT_SPEED), "1.002km/h");
        // The whole list is compared, so the caller must clear calls recorded before the load,
        // such as the setTiles that OnDocumentComplete sends.
        EXPECT_EQ(page_.Names(), (std::vector<std::string>{"clear", "add", "add", "center", "hideNodes"}));
    }

    testkit::TempDir dir_;
    RecordingBoxes boxes_;
    IMessageBoxHost* previous_ = nullptr;
    // Dialogs hold the address of this page; as a fixture member it outlives the ones created
    // inside a test body.
    RecordingPage page_;
};

TEST_F(TrackViewDlgTest, LoadShowsFiguresAndDrivesThePageInOrder) {
    // OnDocumentComplete is not called here, so the load itself makes the first page call, and
    // calls[1] is the first add.
    CTrackViewDlg dlg(&page_);
    const std::string path = Write("hour.gpx", Gpx(Point(30.0, 114.0, "2021-05-01T08:00:00Z", "2.5") +
                                                  Point(30.009, 114.0, "2021-05-01T09:00:00Z")));
    ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(path).toStdWString()));
    EXPECT_EQ(Text(dlg, IDC_EDIT_PATH).toStdString(), path);
    ExpectHourOnTheMeridian(dlg);
    // Longitude comes before latitude, the reverse of the order in the file. The speed in the file
    // is in metres per second: 2.5 * 3.6 = 9.000 km/h.
    EXPECT_EQ(page_.calls[1].args,
              (std::vector<std::string>{"114.000000", "30.000000", "2021-05-01 08:00:00", "9.000km/h"}));
    // The second point has no speed element, which reaches the page as zero and not as a value
    // worked out from its neighbours.
    EXPECT_EQ(page_.calls[2].args[3], "0.000km/h");
    EXPECT_TRUE(boxes_.texts.empty());
}

// A track in a folder and under a name of another page, picked in the
// viewer's own file dialog with names on disk read by their bytes (as the
// program runs): loaded from its bytes, its path shown readably.
TEST_F(TrackViewDlgTest, ATrackNamedInAnotherPageIsPickedAndLoaded) {
    plat::InstallQtFileNames();
    CTrackViewDlg dlg(&page_);
    // Enables the browse button; click() on a disabled button does nothing, and the file dialog
    // would not open.
    dlg.OnDocumentComplete(true);
    dlg.show();
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        std::filesystem::create_directories(dir_.file(name.bytes));
        Write(name.bytes + "/" + name.bytes + ".gpx",
              Gpx(Point(30.0, 114.0, "2021-05-01T08:00:00Z") + Point(30.009, 114.0, "2021-05-01T09:00:00Z")));
        // Queued before the click, because click() does not return until the file dialog is
        // closed. The timer fires inside that dialog's own event loop, while the captured locals
        // are still alive.
        QTimer::singleShot(0, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_NE(files, nullptr);
            // The folder is set first, so that the bare file name on the next line is looked up
            // inside it.
            files->setDirectory(QString::fromStdWString(plat::PathFromNative(dir_.file(name.bytes))));
            files->selectFile(QString::fromStdWString(plat::PathFromNative(name.bytes + ".gpx")));
            // QFileDialog makes accept protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
        page_.calls.clear();
        dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_BROWSE))->click();
        EXPECT_EQ(boxes_.texts, std::vector<std::wstring>{});
        ExpectHourOnTheMeridian(dlg);
        // The file was written under name.bytes, but the edit has to show name.shown for both the
        // folder and the file.
        EXPECT_EQ(Text(dlg, IDC_EDIT_PATH).toStdString(), dir_.file(name.shown + "/" + name.shown + ".gpx"));
        boxes_.texts.clear();
    }
}

TEST_F(TrackViewDlgTest, MultiDayTrack) {
    CTrackViewDlg dlg(&page_);
    const std::string path = Write("days.gpx", Gpx(Point(0, 0, "2021-05-01T00:00:00Z") +
                                                  Point(0, 0.01, "2021-05-02T02:03:04Z")));
    ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(path).toStdWString()));
    // From midnight to 02:03:04 on the next day is 26 hours and some minutes; whole days are split
    // off and the rest stays in clock form.
    EXPECT_EQ(Text(dlg, IDC_EDIT_DURATION), "1天 02:03:04");
    // Along the equator 0.01 degrees is 111.32 * 0.01 = 1.113 km.
    EXPECT_EQ(Text(dlg, IDC_EDIT_DISTANCE), "1.113km");
}

TEST_F(TrackViewDlgTest, FailedLoadsKeepTheOldFigures) {
    CTrackViewDlg dlg(&page_);
    const std::string good = Write("good.gpx", Gpx(Point(30.0, 114.0, "2021-05-01T08:00:00Z") +
                                                  Point(30.009, 114.0, "2021-05-01T09:00:00Z")));
    ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(good).toStdWString()));
    // Forgets the calls of the good load, so the check after the loop sees only what the failed
    // loads sent.
    page_.calls.clear();

    // Each failure names the file and says why.
    const struct {
        std::string path;
        std::wstring reason;
    } cases[] = {
        {Write("note.gpx", "<kml><Document/></kml>"), L"不是 GPX 轨迹文件（根元素为 <kml>）"},
        {Write("empty.gpx", Gpx("")), L"文件中没有带时间的轨迹点"},
        {Write("untimed.gpx", Gpx(R"(<trkpt lat="1" lon="2"/>)")), L"文件中没有带时间的轨迹点"},
        {Write("cut.gpx", "<gpx><trk>"), L"不是有效的 XML 文件（元素内容有误或不完整）"},
        {Write("nothing.gpx", ""), L"不是有效的 XML 文件（文件为空）"},
        {Write("words.gpx", "just some words"), L"不是有效的 XML 文件（没有任何 XML 元素）"},
        {Write("bad.gpx", "<gpx>\n<trk a=\"1\" b></trk></gpx>"), L"不是有效的 XML 文件（第 2 行：属性有误）"},
        {dir_.file("missing.gpx"), L"无法读取文件：文件不存在"},
        {dir_.path(), L"无法读取文件：这是一个文件夹"},  // once took the parser down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        boxes_.texts.clear();
        const std::wstring path = QString::fromStdString(c.path).toStdWString();
        EXPECT_FALSE(dlg.LoadTrack(path));
        // Has to stop the test on failure, since texts[0] is read next.
        ASSERT_EQ(boxes_.texts.size(), 1u);
        // The viewer speaks Chinese: the reason is whole, no English of the parser or the system in it.
        EXPECT_EQ(boxes_.texts[0], L"加载失败\n" + path + L"\n" + c.reason)
            << QString::fromStdWString(boxes_.texts[0]).toStdString();
        // The path and the figures must still be those of good.gpx: a load that fails must not
        // leave the dialog half changed.
        EXPECT_EQ(Text(dlg, IDC_EDIT_PATH).toStdString(), good);
        EXPECT_EQ(Text(dlg, IDC_EDIT_DISTANCE), "1.002km");
    }
    EXPECT_TRUE(page_.calls.empty());
}

// The whole figure shows in its field: the room of the edit less its frame and margins.
bool TextFits(QLineEdit* edit) {
    // QLineEdit fills this option in a protected method, so a function outside the class has to
    // build it by hand. initFrom leaves the frame's line width unset, and without it the style
    // would reckon with no frame.
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    const QMargins m = edit->textMargins();
    constexpr int kInnerMargins = 2 * 2;  // the edit keeps 2 px on each side of its text
    // Measures with the edit's own font. The edit would scroll a longer text and cut it off
    // silently, which no comparison of text() could notice.
    return edit->fontMetrics().horizontalAdvance(edit->text()) <= room.width() - m.left() - m.right() - kInnerMargins;
}

TEST_F(TrackViewDlgTest, AroundTheWorldTheFiguresShowWhole) {
    CTrackViewDlg dlg(&page_);
    // Three thirds of the equator in three hours.
    const std::string path = Write("world.gpx", Gpx(Point(0, 0, "2021-05-01T00:00:00Z") + Point(0, 120, "2021-05-01T01:00:00Z") +
                                                   Point(0, -120, "2021-05-01T02:00:00Z") + Point(0, 0, "2021-05-01T03:00:00Z")));
    ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(path).toStdWString()));
    // Shown before measuring, so that the layout has given the edits their real widths.
    dlg.show();
    auto* distance = dlg.findChild<QLineEdit*>(QString::number(IDC_EDIT_DISTANCE));
    auto* speed = dlg.findChild<QLineEdit*>(QString::number(IDC_EDIT_SPEED));
    // The leg from 120 to -120 degrees crosses the date line and must count as 120 degrees, not
    // 240. Three equal legs make one equator of 40075 km, and 40075 / 3 hours is about 13358 km/h.
    EXPECT_TRUE(distance->text().startsWith("40075.")) << distance->text().toStdString();
    EXPECT_TRUE(speed->text().startsWith("13358.")) << speed->text().toStdString();
    for (QLineEdit* e : {distance, speed}) EXPECT_TRUE(TextFits(e)) << e->text().toStdString();
    // Pictures are written only when this variable names a folder; a usual run leaves none.
    if (const char* shots = std::getenv("LS_SHOTS_DIR")) {
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(shots) + "/trackview_world.png")));
    }
    // A year of driving.
    distance->setText(QStringLiteral("123456.789km"));
    EXPECT_TRUE(TextFits(distance));
}

// A point whose longitude or latitude is no finite number has no place on the
// map: it counts in no figure, the page never hears of it, and the viewer says
// how many it left out.
TEST_F(TrackViewDlgTest, PointsWithoutAPlaceAreSkippedAndCounted) {
    // Takes the coordinates as text, because Point prints doubles and could not write spellings
    // such as "-Infinity" or "1e999".
    const auto raw = [](const char* lat, const char* lon, const char* time) {
        return plat::Format(R"(<trkpt lat="%s" lon="%s"><time>%s</time></trkpt>)", lat, lon, time);
    };
    // 1e999 is a well-formed number but beyond the range of a double, about 1.8e308, so it has to
    // be caught like the spelled-out infinities.
    for (const char* bad : {"nan", "NaN", "-nan", "inf", "-Infinity", "1e999"}) {
        SCOPED_TRACE(bad);
        CTrackViewDlg dlg(&page_);
        page_.calls.clear();
        boxes_.texts.clear();
        // Five points, three of them bad: one in latitude, one in longitude, one in both. The bad
        // ones at 07:00 and 10:00 lie outside the good pair, so counting their times would stretch
        // the hour to three.
        const std::string path =
            Write("bad.gpx", Gpx(raw(bad, "114", "2021-05-01T07:00:00Z") + Point(30.0, 114.0, "2021-05-01T08:00:00Z") +
                                 raw("30.004", bad, "2021-05-01T08:30:00Z") +
                                 Point(30.009, 114.0, "2021-05-01T09:00:00Z") + raw(bad, bad, "2021-05-01T10:00:00Z")));
        // Skipping points is no failure: the load returns true, though a message appears.
        ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(path).toStdWString()));
        // The figures of the two points that have a place, as a file of those two alone gives them.
        ExpectHourOnTheMeridian(dlg);
        EXPECT_EQ(boxes_.texts, (std::vector<std::wstring>{L"已跳过 3 个没有有效经纬度的轨迹点"}));
    }

    // Nothing left to show: a failed load, which says why.
    CTrackViewDlg dlg(&page_);
    page_.calls.clear();
    boxes_.texts.clear();
    const std::string path = Write("none.gpx", Gpx(raw("nan", "nan", "2021-05-01T07:00:00Z")));
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    EXPECT_FALSE(dlg.LoadTrack(wide));
    EXPECT_EQ(boxes_.texts, (std::vector<std::wstring>{L"加载失败\n" + wide + L"\n文件中没有带有效经纬度的轨迹点"}));
    EXPECT_TRUE(page_.calls.empty());
}

TEST_F(TrackViewDlgTest, OnePointTrackHasNoSpeed) {
    CTrackViewDlg dlg(&page_);
    const std::string path = Write("one.gpx", Gpx(Point(1, 2, "2021-05-01T00:00:00Z")));
    ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(path).toStdWString()));
    EXPECT_EQ(Text(dlg, IDC_EDIT_DURATION), "00:00:00");
    EXPECT_EQ(Text(dlg, IDC_EDIT_DISTANCE), "0.000km");
    // With no time elapsed there is nothing to divide by, so the field shows a dash and not a zero
    // or an infinite speed.
    EXPECT_EQ(Text(dlg, IDC_EDIT_SPEED), "-");
}

// Qt's own words in the windows the viewer opens, as the user meets them:
// the file dialog of "浏览" and a message box.
std::vector<std::string> LatinWords(QWidget* window) {
    // findChildren goes through all levels and includes hidden widgets, so words not on screen at
    // the moment are caught too.
    std::vector<QString> texts;
    for (auto* l : window->findChildren<QLabel*>()) texts.push_back(l->text());
    for (auto* b : window->findChildren<QAbstractButton*>()) texts.push_back(b->text() + " " + b->toolTip());
    for (auto* h : window->findChildren<QHeaderView*>())
        for (int i = 0; h->model() && i < h->count(); ++i)
            texts.push_back(h->model()->headerData(i, h->orientation()).toString());
    std::vector<std::string> latin;
    // Two letters in a row are needed for a match, so a single shortcut letter as in (&O) passes.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (QString t : texts)
        if (word.match(t.remove(QStringLiteral("HTML"))).hasMatch()) latin.push_back(t.toStdString());  // a name in every language
    return latin;
}

TEST_F(TrackViewDlgTest, QtWindowsSpeakChinese) {
    InstallQtChinese();
    CTrackViewDlg dlg(&page_);
    dlg.OnDocumentComplete(true);
    dlg.show();
    // Must be called just before the action that opens the window. latin and native are captured
    // by reference, so the caller's variables have to live until that window is closed.
    const auto closeNextModal = [](std::vector<std::string>& latin, bool& native, const char* shot) {
        QTimer::singleShot(0, [&latin, &native, shot] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_TRUE(modal);
            // Written for file dialogs only; the colour window and the message box leave the flag
            // as it was.
            if (auto* files = qobject_cast<QFileDialog*>(modal)) native = !files->testOption(QFileDialog::DontUseNativeDialog);
            latin = LatinWords(modal);
            if (const char* shots = std::getenv("LS_SHOTS_DIR")) {
                EXPECT_TRUE(modal->grab().save(QString::fromStdString(std::string(shots) + "/" + shot)));
            }
            // Ends the modal loop, which lets the call that opened the window return to the test.
            qobject_cast<QDialog*>(modal)->reject();
        });
    };
    // Stays in place if no window opens, so the comparison with an empty list then fails instead
    // of passing unnoticed.
    std::vector<std::string> latin{"not opened"};
    bool native = false;
    closeNextModal(latin, native, "trackview_open.png");
    dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_BROWSE))->click();
    EXPECT_EQ(latin, std::vector<std::string>{});
    // A desktop's own dialog would speak the desktop's language.
    EXPECT_FALSE(native);

    latin = {"not opened"};
    closeNextModal(latin, native, "trackview_colour.png");
    QTest::mouseClick(dlg.findChild<QWidget*>(QString::number(IDC_STATIC_COLOR)), Qt::LeftButton);
    EXPECT_EQ(latin, std::vector<std::string>{});

    // The recording host opens no window. Without it the failed load shows a real message box,
    // which the timer can inspect; TearDown still puts the earlier host back.
    SetMessageBoxHost(nullptr);
    latin = {"not opened"};
    closeNextModal(latin, native, "trackview_failed.png");
    EXPECT_FALSE(dlg.LoadTrack(QString::fromStdString(dir_.file("missing.gpx")).toStdWString()));
    // The file's name is all that is not Chinese.
    ASSERT_EQ(latin.size(), 1u) << latin.back();
    EXPECT_NE(latin[0].find("missing.gpx"), std::string::npos) << latin[0];
}

// The viewer speaks the language logstudio leaves it: the dialog, the words
// the map shows without tiles, the figures and the reason a file shows no
// track come from logstudio's English resources. Without that file, or with
// one that names nothing readable inside the language folder, it speaks Chinese.
TEST_F(TrackViewDlgTest, SpeaksTheLanguageLogstudioLeftIt) {
    namespace fs = std::filesystem;
    // A program folder of its own, with copies of the language files, so that trackview.json can
    // be written and removed without touching the source tree.
    testkit::TempDir program;
    fs::create_directories(program.file("language"));
    for (const char* f : {"zh_cn.xml", "en_us.xml"})
        fs::copy_file(testkit::SourceDir() + "/app/files/language/" + f, program.file(std::string("language/") + f));
    plat::SetProgramDirForTesting(program.path());
    struct Case {
        const char* name;
        // Without a value trackview.json is absent; otherwise this is its whole content, valid or
        // not.
        std::optional<std::string> file;  // the language file logstudio left
        bool english;
    };
    const Case cases[] = {
        {"English", R"({"file":"en_us.xml","langid":1033})", true},
        {"Chinese", R"({"file":"zh_cn.xml","langid":2052})", false},
        {"no file", std::nullopt, false},
        {"a file outside the language folder", R"({"file":"../../../etc/hostname","langid":1033})", false},
        {"not JSON", "en_us.xml", false},
    };
    const std::string days = Write("days.gpx", Gpx(Point(0, 0, "2021-05-01T00:00:00Z") + Point(0, 0.01, "2021-05-02T02:03:04Z")));
    const std::string missing = dir_.file("missing.gpx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left; removing a file that is not there is no error, so
        // the first round passes too.
        fs::remove(program.file("language/trackview.json"));
        if (c.file) {
            ASSERT_TRUE(testkit::WriteFile(program.file("language/trackview.json"), *c.file));
        }
        // True is expected for the two cases that name a language file in the folder. The other
        // three give false; "not JSON" has the right file name, but as bare text. The test of
        // c.file comes first, so an absent value is never read.
        EXPECT_EQ(ApplyLogstudioLanguage(), c.file && (c.english || c.file->find("zh_cn") != std::string::npos));
        page_.calls.clear();
        boxes_.texts.clear();
        // Built after the language is applied, so the words it sets during construction are
        // covered as well.
        CTrackViewDlg dlg(&page_);
        dlg.OnDocumentComplete(true);
        ASSERT_TRUE(dlg.LoadTrack(QString::fromStdString(days).toStdWString()));
        EXPECT_FALSE(dlg.LoadTrack(QString::fromStdString(missing).toStdWString()));
        QStringList labels;
        for (const QLabel* l : dlg.findChildren<QLabel*>())
            if (!l->text().isEmpty()) labels << l->text();
        const QString browse = dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_BROWSE))->text();
        ASSERT_FALSE(page_.calls.empty());
        // calls was emptied before OnDocumentComplete, so the first entry is its setTiles and not
        // a call of the load that followed.
        const std::vector<std::string>& tiles = page_.calls[0].args;  // the source, then the notice's words
        // The size is checked first, so a missing argument shows up as a readable mismatch and not
        // as a read past the end.
        const std::string notice = tiles.size() == 2 ? tiles[1] : "(no words given)";
        const std::wstring failed = boxes_.texts.empty() ? std::wstring() : boxes_.texts.back();
        if (c.english) {
            EXPECT_EQ(dlg.windowTitle(), "GPS Track");
            EXPECT_EQ(labels, (QStringList{"File:", "Start:", "End:", "Duration:", "Distance:", "Speed:", "Width:", "Colour:"}));
            EXPECT_EQ(browse, "Browse");
            EXPECT_EQ(notice, "Map tiles unavailable");
            EXPECT_EQ(Text(dlg, IDC_EDIT_DURATION), "1d 02:03:04");
            EXPECT_EQ(failed, L"The track could not be loaded\n" + QString::fromStdString(missing).toStdWString() +
                                  L"\nThe file cannot be read: it does not exist");
        } else {
            EXPECT_EQ(dlg.windowTitle(), "GPS轨迹");
            EXPECT_EQ(labels, (QStringList{"记录文件路径：", "开始时间：", "结束时间：", "持续时间：", "总路程：", "平均速度：",
                                           "宽度：", "颜色："}));
            EXPECT_EQ(browse, "浏览");
            EXPECT_EQ(notice, "地图图块不可用");
            EXPECT_EQ(Text(dlg, IDC_EDIT_DURATION), "1天 02:03:04");
            EXPECT_EQ(failed, L"加载失败\n" + QString::fromStdString(missing).toStdWString() + L"\n无法读取文件：文件不存在");
        }
        // Three of the cases end in Chinese with a file present and share one picture name, so the
        // last of them is the one kept.
        if (const char* shots = std::getenv("LS_SHOTS_DIR"); shots && c.file) {
            dlg.show();
            QApplication::processEvents();
            const std::string shot = std::string(shots) + "/trackview_language_" + (c.english ? "en" : "zh") + ".png";
            EXPECT_TRUE(dlg.grab().save(QString::fromStdString(shot)));
        }
    }
    // The applied language outlives this test. With the file gone, applying again gives the
    // default, as in the "no file" case, and this is done while the program folder still points to
    // the temporary one.
    fs::remove(program.file("language/trackview.json"));
    ApplyLogstudioLanguage();
    plat::SetProgramDirForTesting("");
}

TEST_F(TrackViewDlgTest, StrokeAndButtons) {
    CTrackViewDlg dlg(&page_);
    auto* browse = dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_BROWSE));
    auto* stroke = dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_STROKE));
    // Both buttons wait for the page: until it has loaded there is nothing to draw on.
    EXPECT_FALSE(browse->isEnabled());
    EXPECT_FALSE(stroke->isEnabled());
    dlg.OnDocumentComplete(true);
    EXPECT_TRUE(browse->isEnabled());
    EXPECT_TRUE(stroke->isEnabled());
    // Without a tile source the page hears so, and says it on the map.
    ASSERT_EQ(page_.calls.size(), 1u);
    EXPECT_EQ(page_.calls[0].name, "setTiles");
    EXPECT_EQ(page_.calls[0].args, (std::vector<std::string>{"", "地图图块不可用"}));
    page_.calls.clear();

    stroke->click();
    ASSERT_EQ(page_.calls.size(), 1u);
    EXPECT_EQ(page_.calls[0].name, "setStroke");
    // The dialog starts with pure green and a width of 4.
    EXPECT_EQ(page_.calls[0].args, (std::vector<std::string>{"#00ff00", "4"}));

    dlg.SetStrokeColour(QColor(0x12, 0xAB, 0xEF));
    EXPECT_EQ(page_.calls.size(), 1u);  // the page hears of it on the button only
    dlg.findChild<QLineEdit*>(QString::number(IDC_EDIT_WIDTH))->setText("12");
    stroke->click();
    // The colour's parts 0x12, 0xAB and 0xEF become lower-case hex digits, and the width is read
    // from its edit at the click.
    EXPECT_EQ(page_.calls.back().args, (std::vector<std::string>{"#12abef", "12"}));
}

TEST_F(TrackViewDlgTest, EnterChecksTheWidth) {
    CTrackViewDlg dlg(&page_);
    auto* width = dlg.findChild<QLineEdit*>(QString::number(IDC_EDIT_WIDTH));
    // 0 and 101 lie just outside the range of 1 to 100. The bad widths come before the good one
    // because a dialog once accepted would keep that result and hide a wrong acceptance.
    for (const char* bad : {"0", "101", ""}) {
        boxes_.texts.clear();
        width->setText(bad);
        dlg.accept();
        // Rejected is also the result a new QDialog starts with, so this says that accept() did
        // not go through.
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << bad;
        EXPECT_EQ(boxes_.texts.size(), 1u) << bad;
    }
    width->setText("100");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(TrackViewDlgTest, EnterInTheWidthAppliesItAndBadWidthsAreRefused) {
    CTrackViewDlg dlg(&page_);
    dlg.show();
    dlg.OnDocumentComplete(true);
    page_.calls.clear();
    // No button answers Enter for the dialog (the browse button would open the file dialog).
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) {
        ASSERT_FALSE(b->isDefault()) << b->objectName().toStdString();
        ASSERT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
    auto* width = dlg.findChild<QLineEdit*>(QString::number(IDC_EDIT_WIDTH));
    width->setFocus();
    width->setText("7");
    QTest::keyClick(width, Qt::Key_Return);
    ASSERT_EQ(page_.calls.size(), 1u);
    EXPECT_EQ(page_.calls[0].name, "setStroke");
    EXPECT_EQ(page_.calls[0].args, (std::vector<std::string>{"#00ff00", "7"}));
    // Enter applies the width and must not close the window.
    EXPECT_TRUE(dlg.isVisible());

    // Out of range: a message, and the page keeps its line.
    auto* stroke = dlg.findChild<QPushButton*>(QString::number(IDC_BUTTON_STROKE));
    for (const char* bad : {"0", "101", ""}) {
        SCOPED_TRACE(bad);
        boxes_.texts.clear();
        width->setText(bad);
        QTest::keyClick(width, Qt::Key_Return);
        stroke->click();
        // Two messages: one from Enter and one from the button.
        EXPECT_EQ(boxes_.texts, (std::vector<std::wstring>(2, L"请输入一个介于 1 和 100 之间的整数。")));
    }
    // The one call is still the width of 7 from above; none of the refused widths reached the
    // page.
    EXPECT_EQ(page_.calls.size(), 1u);
}

}  // namespace

}  // namespace trackview
