// The GPS track page: the folder and its GPX files, the selection dialog,
// and the start, end and duration of what was loaded.
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/ReportList.h"
#include "app/pages/io/DialogGPXFileSelection.h"
#include "app/pages/io/GPSTrackOnline.h"
#include "app/pages/io/GPSTrackOnlineIds.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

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
    void Browse() {
        h.files.nextFolder = QString::fromStdString(dir.path()).toStdWString();
        h.Click(IDC_TRACK_BROWSE);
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
    EXPECT_TRUE(t.h.boxes.shown.empty());  // the bad file is skipped quietly
    EXPECT_EQ(t.page.PointTotal(), 3);
    EXPECT_EQ(t.h.Text(IDC_TRACK_SPAN), "25:1:1");
    EXPECT_EQ(t.h.Text(IDC_TRACK_START).left(10), "2020-01-01");

    // Nothing checked: nothing loaded, the texts stay.
    t.h.modal.hook = Choose({}, {false, false, false});
    t.Browse();
    EXPECT_EQ(t.page.PointTotal(), 0);
    EXPECT_TRUE(t.page.Times().empty());
    EXPECT_EQ(t.h.Text(IDC_TRACK_SPAN), "25:1:1");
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
