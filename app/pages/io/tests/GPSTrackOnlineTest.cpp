// The GPS track page: the folder and its GPX files, the selection dialog,
// and the start, end and duration of what was loaded.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/ReportList.h"
#include "app/pages/io/DialogGPXFileSelection.h"
#include "app/pages/io/GPSTrackOnline.h"
#include "app/pages/io/GPSTrackOnlineIds.h"
#include "foundation/GpxFileProblem.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "testkit/ForeignTexts.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/TextChecks.h"

#include <QStringList>

#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace {

std::string Gpx(const std::vector<std::string>& times) {
    std::string points;
    for (const std::string& t : times) points += "<trkpt lat=\"1\" lon=\"2\"><time>" + t + "</time></trkpt>";
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>" + points + "</trkseg></trk></gpx>";
}

struct Track {
    Track() : page(h.OpenAs<CGPSTrackOnline>(IDD_GPS_TRACK_PAGE)) {}
    std::wstring Add(const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        testkit::WriteFile(path, bytes);
        return QString::fromStdString(path).toStdWString();
    }
    void Browse(const std::string& folder = {}) {
        h.files.nextFolder = QString::fromStdString(folder.empty() ? dir.path() : folder).toStdWString();
        h.Click(IDC_TRACK_BROWSE);
    }
    // The folder, start, end and duration the page shows.
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (int id : {IDC_TRACK_FOLDER, IDC_TRACK_START, IDC_TRACK_END, IDC_TRACK_SPAN})
            out.push_back(h.Text(id).toStdString());
        return out;
    }
    testkit::PageHarness h{3};
    testkit::TempDir dir;
    CGPSTrackOnline& page;
};

// Runs the selection dialog: each file's row in the order given, checked as given.
std::function<int(QDialog&)> Choose(std::vector<std::wstring> order, std::vector<bool> checked) {
    return [order, checked](QDialog& d) {
        auto* list = testkit::CtrlIn<CReportList>(&d, IDC_GPX_LIST);
        for (size_t want = 0; want < order.size(); ++want) {
            int row = 0;
            while (row < list->RowCount() && list->Text(row, 1).toStdWString() != order[want]) ++row;
            list->SelectRow(row);
            for (int up = row; up > static_cast<int>(want); --up) testkit::ClickIn(&d, IDC_GPX_UP);
        }
        for (size_t r = 0; r < checked.size(); ++r) list->SetChecked(static_cast<int>(r), checked[r]);
        testkit::ClickIn(&d, IDOK);
        return IDOK;
    };
}

TEST(GPSTrackOnline, AFolderWithoutGpxFilesIsRefused) {
    Track t;
    t.Add("notes.txt", "x");
    t.Browse();
    EXPECT_EQ(t.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_TRACK_NO_FILES)});
    EXPECT_TRUE(t.h.modal.runs.empty());
    ASSERT_EQ(t.h.files.folderTitles.size(), 1u);
    EXPECT_EQ(t.h.files.folderTitles[0], LoadLangString(IDS_TRACK_PICK_FOLDER));
}

TEST(GPSTrackOnline, FilesInAnyOrderGiveTheWholeSpan) {
    Track t;
    const std::wstring late = t.Add("late.gpx", Gpx({"2020-01-02T01:00:00Z", "2020-01-02T01:01:01Z"}));
    const std::wstring early = t.Add("track.GPX", Gpx({"2020-01-01T00:00:00Z"}));
    const std::wstring bad = t.Add("bad.gpx", "not a track");
    t.h.modal.hook = Choose({late, bad, early}, {true, true, true});
    t.Browse();
    // The file that is no track counts in nothing, and is named with why.
    EXPECT_EQ(t.h.boxes.Texts(), std::vector<std::wstring>{L"下列文件未计入开始时间、结束时间和持续时间：\n"
                                                           L"bad.gpx：不是有效的 XML 文件（没有任何 XML 元素）"});
    EXPECT_EQ(t.page.PointTotal(), 3);
    EXPECT_EQ(t.h.Text(IDC_TRACK_SPAN), "25:1:1");
    EXPECT_EQ(t.h.Text(IDC_TRACK_START).left(10), "2020-01-01");

    // Nothing checked: nothing loaded, nothing left out, no times shown.
    t.h.boxes.shown.clear();
    t.h.modal.hook = Choose({}, {false, false, false});
    t.Browse();
    EXPECT_TRUE(t.h.boxes.shown.empty());
    EXPECT_EQ(t.page.PointTotal(), 0);
    EXPECT_TRUE(t.page.Times().empty());
    EXPECT_EQ(t.h.Text(IDC_TRACK_SPAN), "");
}

// The page shows figures only of what it read, beside the folder they are of.
// A second folder in which nothing counts (every file cut, or none ticked)
// shows its name and no times, never the first folder's; one given up on
// (no GPX file, or the choice cancelled) leaves the first folder and its
// times as they were. A file rewritten in place shows its new times.
TEST(GPSTrackOnline, FiguresAreOnlyOfTheFolderShown) {
    Track t;
    const std::wstring a = t.Add("a.gpx", Gpx({"2020-01-01T08:00:00Z", "2020-01-01T09:00:00Z"}));
    t.h.modal.hook = Choose({a}, {true});
    t.Browse();
    const std::vector<std::string> first = t.Shown();
    ASSERT_EQ(first[3], "1:0:0");
    testkit::TempDir other;
    testkit::WriteFile(other.file("cut.gpx"), "<gpx><trk>");
    testkit::WriteFile(other.file("day.gpx"), Gpx({"2021-05-05T08:00:00Z"}));
    const std::wstring cut = QString::fromStdString(other.file("cut.gpx")).toStdWString();
    const std::wstring day = QString::fromStdString(other.file("day.gpx")).toStdWString();
    const struct {
        const char* name;
        std::function<int(QDialog&)> choose;
        std::vector<std::string> shown;
    } cases[] = {
        {"every file cut", Choose({cut, day}, {true, false}), {other.path(), "", "", ""}},
        {"none ticked", Choose({cut, day}, {false, false}), {other.path(), "", "", ""}},
        {"the choice cancelled", [](QDialog&) { return int(IDCANCEL); }, first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.h.modal.hook = Choose({a}, {true});
        t.Browse();
        ASSERT_EQ(t.Shown(), first);
        t.h.modal.hook = c.choose;
        t.Browse(other.path());
        EXPECT_EQ(t.Shown(), c.shown);
    }
    testkit::TempDir empty;
    t.Browse(empty.path());
    EXPECT_EQ(t.Shown(), first);
    // The same file written again since it was read.
    t.Add("a.gpx", Gpx({"2020-01-01T08:00:00Z", "2020-01-01T10:30:00Z"}));
    t.h.modal.hook = Choose({a}, {true});
    t.Browse();
    EXPECT_EQ(t.h.Text(IDC_TRACK_SPAN), "2:30:0");
    t.page.resize(1366, 768);
    for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        t.h.SetLanguage(language);
        t.h.modal.hook = Choose({cut, day}, {true, false});
        t.Browse(other.path());
        testkit::ShotIfAsked(&t.page, std::string("gps_track_nothing_counts_") + tag);
    }
}

// A logger that loses power mid-write leaves its last track cut at any byte,
// or padded with zeros to the end of its block. Such a file counts in neither
// the start, the end nor the duration, and the page names it with why, after
// the start and end of the files it could read; so does a file gone between
// the listing and the load, and a file of no timed point. In both languages.
TEST(GPSTrackOnline, FilesLeftOutOfTheSpanAreNamed) {
    const std::string whole = Gpx({"2020-01-01T10:00:00Z", "2020-01-01T10:00:01Z", "2020-01-01T10:00:02Z"});
    const std::string zeros(512, '\0');
    const struct {
        const char* name;
        std::string bytes;
    } cuts[] = {
        {"empty", ""},
        {"in the declaration", whole.substr(0, 9)},
        {"in a point", whole.substr(0, whole.find("<time>") + 8)},
        {"between points", whole.substr(0, whole.find("</trkpt>") + 8)},
        {"before the last end tag", whole.substr(0, whole.rfind("</gpx>"))},
        {"one byte short", whole.substr(0, whole.size() - 1)},
        {"zeros after the cut", whole.substr(0, whole.find("</trkpt>") + 8) + zeros},
        {"zeros only", zeros},
    };
    for (auto [language, tag] : {std::pair{testkit::UiLanguage::Chinese, "zh"}, {testkit::UiLanguage::English, "en"}}) {
        for (const auto& cut : cuts) {
            SCOPED_TRACE(std::string(cut.name) + " " + tag);
            Track t;
            t.h.SetLanguage(language);
            const std::wstring day1 = t.Add("day1.gpx", Gpx({"2020-01-01T08:00:00Z", "2020-01-01T09:00:00Z"}));
            const std::wstring lost = t.Add("day2.gpx", cut.bytes);
            const std::wstring gone = t.Add("day3.gpx", whole);
            const std::wstring untimed = t.Add("day4.gpx", R"(<gpx><trk><trkseg><trkpt lat="1" lon="2"/></trkseg></trk></gpx>)");
            t.h.modal.hook = [&, inner = Choose({day1, lost, gone, untimed}, {true, true, true, true})](QDialog& d) {
                std::filesystem::remove(QString::fromStdWString(gone).toStdString());
                return inner(d);
            };
            t.Browse();
            // The start, end and duration of the one file that could be read.
            EXPECT_EQ(t.page.PointTotal(), 2);
            EXPECT_EQ(t.h.Text(IDC_TRACK_SPAN), "1:0:0");
            ASSERT_EQ(t.h.boxes.shown.size(), 1u);
            const QStringList lines = QString::fromStdWString(t.h.boxes.shown[0].text).split('\n');
            ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
            EXPECT_EQ(lines[0].toStdWString(), LoadLangString(IDS_TRACK_FILES_LEFT_OUT));
            const QString sep = language == testkit::UiLanguage::English ? ": " : "：";
            const char* names[] = {"day2.gpx", "day3.gpx", "day4.gpx"};
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(lines[i + 1].startsWith(names[i] + sep)) << lines[i + 1].toStdString();
                EXPECT_GT(lines[i + 1].size(), QString(names[i]).size() + sep.size() + 1) << lines[i + 1].toStdString();
                if (language == testkit::UiLanguage::English) {
                    EXPECT_FALSE(testkit::HasChinese(lines[i + 1])) << lines[i + 1].toStdString();
                }
            }
            if (std::string(cut.name) == "in a point") {
                t.page.resize(1366, 768);
                testkit::ShotIfAsked(&t.page, std::string("gps_track_left_out_page_") + tag);
                const auto& shown = t.h.boxes.shown[0];
                auto box = CQtMessageBoxHost::CreateBox(&t.page, shown.caption, shown.text, shown.style);
                box->show();
                testkit::ShotIfAsked(box.get(), std::string("gps_track_left_out_box_") + tag);
            }
        }
    }
}

// A folder of many cut files: the box names the first ten and counts the rest,
// and stays within the screen.
TEST(GPSTrackOnline, ManyFilesLeftOutAreCountedBeyondTheListed) {
    Track t;
    std::vector<std::wstring> chosen;
    for (int i = 0; i < 12; ++i) chosen.push_back(t.Add("cut" + std::to_string(10 + i) + ".gpx", "<gpx><trk>"));
    t.h.modal.hook = Choose(chosen, std::vector<bool>(chosen.size(), true));
    t.Browse();
    ASSERT_EQ(t.h.boxes.shown.size(), 1u);
    const QStringList lines = QString::fromStdWString(t.h.boxes.shown[0].text).split('\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_TRUE(lines[1].startsWith("cut10.gpx："));
    EXPECT_TRUE(lines[10].startsWith("cut19.gpx："));
    EXPECT_EQ(lines[11], "…另有 2 个文件未列出");
}

// A file that failed and is mended since is read again: it counts.
TEST(GPSTrackOnline, AFileMendedSinceItFailedCounts) {
    Track t;
    const std::wstring good = t.Add("a.gpx", Gpx({"2020-01-01T08:00:00Z"}));
    const std::wstring cut = t.Add("b.gpx", "<gpx><trk>");
    t.h.modal.hook = Choose({good, cut}, {true, true});
    t.Browse();
    t.Add("b.gpx", Gpx({"2020-01-01T09:00:00Z"}));
    t.Browse();
    EXPECT_EQ(t.h.boxes.shown.size(), 1u);
    EXPECT_EQ(t.page.PointTotal(), 2);
    EXPECT_EQ(t.h.Text(IDC_TRACK_SPAN), "1:0:0");
}

// A folder and files named in another page: each file a row shown readably,
// and loaded from its own bytes; two names a letter of Latin-1 apart are two
// files; a file that is no track is named readably.
TEST(GPSTrackOnline, FoldersAndFilesNamedInAnotherPageLoadByTheirBytes) {
    for (const testkit::ForeignName& name : testkit::ForeignNames()) {
        SCOPED_TRACE(name.kind);
        Track t;
        const std::string folder = t.dir.file(name.bytes);
        std::filesystem::create_directories(folder);
        testkit::WriteFile(folder + "/M\xE4rz.gpx", Gpx({"2020-01-01T08:00:00Z"}));
        testkit::WriteFile(folder + "/M\xF6rz.gpx", Gpx({"2020-01-01T09:00:00Z", "2020-01-01T10:00:00Z"}));
        testkit::WriteFile(folder + "/" + name.bytes + ".gpx", "<gpx><trk>");
        std::set<std::string> rows;
        t.h.modal.hook = [&rows](QDialog& d) {
            auto* list = testkit::CtrlIn<CReportList>(&d, IDC_GPX_LIST);
            for (int r = 0; r < list->RowCount(); ++r) rows.insert(list->Text(r, 1).toStdString());
            testkit::ClickIn(&d, IDOK);
            return IDOK;
        };
        t.h.files.nextFolder = plat::PathFromNative(folder);
        t.h.Click(IDC_TRACK_BROWSE);
        const std::string shown = t.dir.file(name.shown) + "/";
        EXPECT_EQ(rows, (std::set<std::string>{shown + "M\xC3\xA4rz.gpx", shown + "M\xC3\xB6rz.gpx", shown + name.shown + ".gpx"}));
        EXPECT_EQ(t.page.PointTotal(), 3);
        EXPECT_EQ(t.h.Text(IDC_TRACK_SPAN), "2:0:0");
        EXPECT_EQ(t.Shown()[0], t.dir.file(name.shown));
        const std::wstring why = DescribeGpxFileProblem(plat::PathFromNative(folder + "/" + name.bytes + ".gpx"));
        ASSERT_FALSE(why.empty());
        EXPECT_EQ(t.h.boxes.Texts(), std::vector<std::wstring>{L"下列文件未计入开始时间、结束时间和持续时间：\n" +
                                                               plat::Utf8ToWide(name.shown) + L".gpx：" + why});
    }
}

TEST(DialogGPXFileSelection, SelectAllFirstUnchecksAndMovesKeepChecks) {
    testkit::PageHarness h(3);
    CDialogGPXFileSelection dlg({L"/a.gpx", L"/b.gpx", L"/c.gpx"});
    h.modal.hook = [](QDialog& d) {
        auto* list = testkit::CtrlIn<CReportList>(&d, IDC_GPX_LIST);
        testkit::ClickIn(&d, IDC_GPX_ALL);
        EXPECT_FALSE(list->IsChecked(0) || list->IsChecked(1) || list->IsChecked(2));
        list->SetChecked(2, true);
        list->SelectRow(2);
        testkit::ClickIn(&d, IDC_GPX_UP);
        testkit::ClickIn(&d, IDC_GPX_UP);
        EXPECT_EQ(list->Text(0, 0), "0");
        EXPECT_EQ(list->Text(0, 1), "/c.gpx");
        testkit::ShotIfAsked(&d, "gpx_selection");
        testkit::ClickIn(&d, IDOK);
        return IDOK;
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Chosen(), std::vector<std::wstring>{L"/c.gpx"});
}

}  // namespace
