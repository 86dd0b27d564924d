/*
 * Checks the GPX track reader, its time parser, the XML wrapper and the manager that shares
 * readers by file. Most input is written into temporary folders; one fixture file is also read by
 * gpxpy, whose output serves as an independent reference. Tests that depend on local time use a
 * fixture class that sets the zone before they run. Refused input is also checked for what it
 * leaves behind: an unwritten output, the earlier track, or a document holding just a declaration.
 */
#include "foundation/GPSFileReaderMgr.h"
#include "foundation/GPXFileReader.h"
#include "foundation/TinyXML.h"

#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kFixture = testkit::SourceDir() + "/foundation/tests/data/track_offsets.gpx";

std::wstring W(const std::string& path) { return plat::Utf8ToWide(path); }

SYSTEMTIME Time(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return plat::MakeSystemTime(y, mo, d, h, mi, s, ms);
}

std::string Text(const SYSTEMTIME& st) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d.%03d dow%d", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return buf;
}

std::string Gpx(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<" + root + " version=\"1.1\">" + body + "</" + root + ">\n";
}

// Every test here reads local times in one fixed zone, UTC+8 without daylight saving.
class GpxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // POSIX counts offsets westward, so CST-8 lies eight hours east of UTC. tzset makes the C
        // library take up the new value; the setting holds for the whole process, not just for
        // this fixture.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
};

}  // namespace

TEST_F(GpxTest, PointsAndTimesEqualGpxpy) {
    // gpxpy reads each time with its zone; a point without time shares the time
    // before it, the first such point has none and is left out.
    const std::string script = R"PY(
import sys, datetime, gpxpy
gpx = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))
last = None
for trk in gpx.tracks:
    for seg in trk.segments:
        for p in seg.points:
            t = p.time if p.time is not None else last
            last = t
            if t is None:
                continue
            if t.utcoffset() is None:
                t = t.replace(tzinfo=datetime.timezone.utc)
            t = t.astimezone()
            speed = 0.0
            for ext in p.extensions:
                for e in ext.iter():
                    if e.tag.endswith('}speed'):
                        speed = float(e.text)
            print('%.17g %.17g %d %d %d %d %d %d %.17g' % (p.longitude, p.latitude, t.year, t.month, t.day,
                  t.hour, t.minute, t.second, speed))
)PY";
    testkit::TempDir dir;
    ASSERT_TRUE(testkit::WriteFile(dir.file("points.py"), script));
    // The child process gets the same zone in its own command, so astimezone() in the script and
    // the reader convert to the same local time.
    testkit::CommandResult py = testkit::RunCommand("TZ=CST-8 " + testkit::SystemPython() + " " +
                                                    testkit::ShellQuote(dir.file("points.py")) + " " +
                                                    testkit::ShellQuote(kFixture));
    ASSERT_EQ(py.exitCode, 0) << py.out;

    std::vector<GpsTrackPoint> points;
    std::vector<SYSTEMTIME> times;
    std::vector<double> speeds;
    std::istringstream in(py.out);
    // Coordinates and speed are read as text and parsed afterwards. The script prints them with 17
    // significant digits, enough to give back the same double, which is why the comparisons below
    // can ask for exact equality.
    std::string lon, lat, speed;
    int y, mo, d, h, mi, s;
    while (in >> lon >> lat >> y >> mo >> d >> h >> mi >> s >> speed) {
        points.push_back({plat::ParseDoublePrefix(lon), plat::ParseDoublePrefix(lat)});
        times.push_back(Time(y, mo, d, h, mi, s));
        speeds.push_back(plat::ParseDoublePrefix(speed));
    }
    // The loop above ends silently at the first line that does not fit, so the fixed count makes
    // sure that the whole output was read.
    ASSERT_EQ(points.size(), 9u) << py.out;

    CGPXFileReader reader;
    ASSERT_TRUE(reader.Load(W(kFixture)));
    ASSERT_EQ(reader.GetPointCount(), static_cast<int>(points.size()));
    ASSERT_EQ(reader.GetPoints()->size(), points.size());
    ASSERT_EQ(reader.GetTimes()->size(), points.size());
    ASSERT_EQ(reader.GetSpeeds()->size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const GpsTrackPoint& p = (*reader.GetPoints())[i];
        EXPECT_EQ(p.longitude, points[i].longitude) << i;
        EXPECT_EQ(p.latitude, points[i].latitude) << i;
        SYSTEMTIME got = (*reader.GetTimes())[i];
        // The expected times carry no weekday, so it is cleared before the texts are compared.
        got.wDayOfWeek = 0;
        EXPECT_EQ(Text(got), Text(times[i])) << i;
        EXPECT_EQ((*reader.GetSpeeds())[i], speeds[i]) << i;
    }

    // Points and speeds start with an old entry: the checks below fail if copying appends to the
    // vector instead of replacing its content.
    std::vector<GpsTrackPoint> copiedPoints{{1, 2}};
    std::vector<SYSTEMTIME> copiedTimes;
    std::vector<double> copiedSpeeds{7.0};
    EXPECT_TRUE(reader.CopyPoints(copiedPoints));
    EXPECT_TRUE(reader.CopyTimes(copiedTimes));
    EXPECT_TRUE(reader.CopySpeeds(copiedSpeeds));
    EXPECT_EQ(copiedPoints.size(), points.size());
    EXPECT_EQ(copiedTimes, *reader.GetTimes());
    EXPECT_EQ(copiedSpeeds, *reader.GetSpeeds());
}

TEST(ParseGpxTimeTest, ReadsIsoTimesAsUtc) {
    struct Case {
        const wchar_t* text;
        BOOL ok;
        SYSTEMTIME expected;
    };
    // Each case starts with this value in its output, so a refused text must also leave the output
    // unwritten.
    const SYSTEMTIME sentinel = Time(1999, 9, 9, 9, 9, 9);
    const SYSTEMTIME t = Time(2020, 1, 2, 3, 4, 5);
    // Offsets are subtracted to reach UTC: 11:04:05+08:00 gives 03:04:05, and 21:34:05-05:30 on
    // January 1 gives 03:04:05 on January 2. The result may cross into another day, month or year,
    // as 23:30 on December 31 with -00:30 becomes midnight of the new year. Fractions of a second
    // are dropped, so .999 still equals t.
    const std::vector<Case> cases = {
        {L"2020-01-02T03:04:05Z", TRUE, t},
        {L"2020-01-02T03:04:05.123Z", TRUE, t},
        {L"2020-01-02T03:04:05", TRUE, t},
        {L"2020-01-02T11:04:05+08:00", TRUE, t},
        {L"2020-01-02T11:04:05+0800", TRUE, t},
        {L"2020-01-02T11:04:05+08", TRUE, t},
        {L"2020-01-02T11:04:05.999+08:00", TRUE, t},
        {L"2020-01-01T21:34:05-05:30", TRUE, t},
        {L"2020-01-02T03:04:05+00:00", TRUE, t},
        {L"20200102T030405", TRUE, t},
        {L"20200102T030405Z", TRUE, t},
        {L"20200102T110405+0800", TRUE, t},
        {L"20200102T030405.5Z", TRUE, t},
        {L"2020-01-02T00:30:00+01:00", TRUE, Time(2020, 1, 1, 23, 30, 0)},
        {L"2020-03-01T01:00:00+02:00", TRUE, Time(2020, 2, 29, 23, 0, 0)},
        {L"2020-12-31T23:30:00-00:30", TRUE, Time(2021, 1, 1, 0, 0, 0)},
        // Pieces that cannot be read stay 0, and no offset is taken off them.
        {L"2020-01T03:04:05Z", TRUE, Time(0, 0, 0, 3, 4, 5)},
        {L"2020-01-02T03:04+08:00", TRUE, Time(2020, 1, 2, 0, 0, 0)},
        {L"2020-01-02T+08:00", TRUE, Time(2020, 1, 2, 0, 0, 0)},
        {L"202001T030405", TRUE, Time(0, 0, 0, 3, 4, 5)},
        // An unreadable zone is no zone.
        {L"2020-01-02T03:04:05+8", TRUE, t},
        {L"2020-01-02 03:04:05Z", FALSE, sentinel},
        {L"", FALSE, sentinel},
    };
    for (const Case& c : cases) {
        SYSTEMTIME out = sentinel;
        EXPECT_EQ(ParseGpxTime(c.text, &out), c.ok) << plat::WideToUtf8(c.text);
        EXPECT_EQ(Text(out), Text(c.expected)) << plat::WideToUtf8(c.text);
    }
}

TEST_F(GpxTest, FilesThatAreNotGpxAreRefusedAndKeepTheEarlierTrack) {
    testkit::TempDir dir;
    const std::string point = "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2020-01-02T03:04:05Z</time></trkpt>"
                              "</trkseg></trk>";
    struct Case {
        const char* name;
        std::string content;  // empty: no file
    };
    // The cut at 60 characters falls right after the name trkpt in the first point's tag, so the
    // document breaks off inside an element. The root GPX in capitals shows that the root name is
    // compared with case.
    const std::vector<Case> cases = {
        {"upper.gpx", Gpx("GPX", point)},
        {"other.xml", Gpx("kml", point)},
        {"missing.gpx", ""},
        {"text.gpx", "not xml at all"},
        {"cut.gpx", Gpx("gpx", point).substr(0, 60)},
    };
    CGPXFileReader reader;
    // A track loaded beforehand gives each failing Load something to lose.
    ASSERT_TRUE(reader.Load(W(kFixture)));
    const int count = reader.GetPointCount();
    for (const Case& c : cases) {
        if (!c.content.empty()) {
            ASSERT_TRUE(testkit::WriteFile(dir.file(c.name), c.content));
        }
        EXPECT_FALSE(reader.Load(W(dir.file(c.name)))) << c.name;
        EXPECT_EQ(reader.GetPointCount(), count) << c.name;
        EXPECT_EQ(reader.GetTimes()->size(), static_cast<size_t>(count)) << c.name;
    }
    // A folder is refused too; the parser once asked for its size in memory.
    EXPECT_FALSE(reader.Load(W(dir.path())));
    EXPECT_EQ(reader.GetPointCount(), count);

    // A GPX document without points loads and empties the reader.
    ASSERT_TRUE(testkit::WriteFile(dir.file("empty.gpx"), Gpx("gpx", "<trk><trkseg/></trk>")));
    EXPECT_TRUE(reader.Load(W(dir.file("empty.gpx"))));
    EXPECT_EQ(reader.GetPointCount(), 0);
    EXPECT_TRUE(reader.GetPoints()->empty());
    EXPECT_TRUE(reader.GetTimes()->empty());
    EXPECT_TRUE(reader.GetSpeeds()->empty());
}

TEST_F(GpxTest, PointsWithoutUsableTimeOrCoordinates) {
    testkit::TempDir dir;
    const std::string body =
        "<trk><trkseg>"
        "<trkpt lat=\"1\" lon=\"2\"><time>2020-01-02 03:04:05</time></trkpt>"  // no 'T': skipped
        "<trkpt lat=\"1\" lon=\"2\"/>"                                          // shares the skipped time: skipped
        "<trkpt lon=\"x\"><time>2020-01-02T03:04:05Z</time></trkpt>"            // coordinates 0
        "<trkpt lat=\"5\" lon=\"6\"><time>junkT03:04:05Z</time></trkpt>"         // date unread: kept as read
        "</trkseg></trk>";
    ASSERT_TRUE(testkit::WriteFile(dir.file("odd.gpx"), Gpx("gpx", body)));
    CGPXFileReader reader;
    ASSERT_TRUE(reader.Load(W(dir.file("odd.gpx"))));
    ASSERT_EQ(reader.GetPointCount(), 2);
    // A missing lat and a lon that is no number both read as 0, and the point stays.
    EXPECT_EQ((*reader.GetPoints())[0].longitude, 0.0);
    EXPECT_EQ((*reader.GetPoints())[0].latitude, 0.0);
    SYSTEMTIME first = (*reader.GetTimes())[0];
    first.wDayOfWeek = 0;
    // 03:04:05Z plus eight hours is 11:04:05 in the fixture's zone.
    EXPECT_EQ(Text(first), Text(Time(2020, 1, 2, 11, 4, 5)));
    // No calendar date, so no local time: the point keeps the fields it had.
    EXPECT_EQ(Text((*reader.GetTimes())[1]), Text(Time(0, 0, 0, 3, 4, 5)));
    EXPECT_EQ((*reader.GetPoints())[1].longitude, 6.0);
    // A point without a speed still gets an entry, 0.0, which keeps the three lists in step by
    // index.
    EXPECT_EQ((*reader.GetSpeeds())[1], 0.0);
}

TEST(TinyXMLTest, ReadsLegacyBytesFromUtf8FileNames) {
    testkit::TempDir dir;
    const std::wstring name = L"\u8f68\u8ff9";  // "track" in Chinese
    // The file name is UTF-8 while the content is in legacy bytes, so path and text go through
    // different conversions. Both the attribute and the element text must come back as the same
    // wide string.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<gpx><trk name=\"" +
                            plat::WideToLegacy(name) + "\"><name>" + plat::WideToLegacy(name) +
                            "</name><x><!--c--></x></trk></gpx>";
    const std::string path = dir.file(plat::WideToUtf8(name) + ".gpx");
    ASSERT_TRUE(testkit::WriteFile(path, xml));

    CTinyXML doc(W(path));
    TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(CTinyXML::GetValue(root), L"gpx");
    TiXmlElement* trk = CTinyXML::FirstChildElement(root, L"trk");
    EXPECT_EQ(CTinyXML::GetAttribute(trk, L"name"), name);
    EXPECT_EQ(CTinyXML::GetAttribute(trk, L"none"), L"");
    EXPECT_EQ(CTinyXML::GetText(CTinyXML::FirstChildElement(trk, L"name")), name);
    EXPECT_EQ(CTinyXML::GetText(CTinyXML::FirstChildElement(trk, L"x")), L"");  // first child is no text
    EXPECT_EQ(CTinyXML::NextSiblingElement(trk, L"trk"), nullptr);
    // The helpers accept null and answer with null or empty text, so lookups can be chained
    // without a check after each step.
    EXPECT_EQ(CTinyXML::FirstChildElement(nullptr, L"trk"), nullptr);
    EXPECT_EQ(CTinyXML::GetText(nullptr), L"");
    EXPECT_EQ(CTinyXML::GetValue(nullptr), L"");
    EXPECT_EQ(CTinyXML::GetAttribute(nullptr, L"name"), L"");
}

TEST(TinyXMLTest, FailedLoadLeavesOnlyADeclaration) {
    testkit::TempDir dir;
    // Both elements stay open, so parsing fails at the end of the file; missing.xml is never
    // written and fails at opening.
    ASSERT_TRUE(testkit::WriteFile(dir.file("cut.xml"), "<gpx><trk>"));
    for (const std::string& path : {dir.file("cut.xml"), dir.file("missing.xml")}) {
        CTinyXML doc(W(path));
        EXPECT_EQ(doc.RootElement(), nullptr) << path;
        // A document whose load failed still has one child, the declaration, so a null RootElement
        // is the sign of failure, not a lack of children.
        TiXmlNode* only = doc.GetDocument()->FirstChild();
        ASSERT_NE(only, nullptr) << path;
        EXPECT_EQ(only->NextSibling(), nullptr) << path;
        TiXmlDeclaration* decl = only->ToDeclaration();
        ASSERT_NE(decl, nullptr) << path;
        EXPECT_STREQ(decl->Version(), "1.0");
        EXPECT_STREQ(decl->Encoding(), "GB2312");
        EXPECT_STREQ(decl->Standalone(), "");
    }
    // Without a path nothing is loaded, so no declaration is put in either.
    CTinyXML empty;
    EXPECT_EQ(empty.GetDocument()->FirstChild(), nullptr);
}

TEST_F(GpxTest, ManagerKeepsOneReaderPerFile) {
    testkit::TempDir dir;
    fs::create_directory(dir.file("dir"));
    const std::string point = "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2020-01-02T03:04:05Z</time></trkpt>"
                              "</trkseg></trk>";
    ASSERT_TRUE(testkit::WriteFile(dir.file("dir/a.gpx"), Gpx("gpx", point)));
    // One point in a.gpx and two in A.gpx tell the readers apart by count. On a file system that
    // ignores case, this write would replace the first file.
    ASSERT_TRUE(testkit::WriteFile(dir.file("dir/A.gpx"), Gpx("gpx", point + point)));
    fs::create_symlink(dir.file("dir/a.gpx"), dir.file("link.gpx"));

    CGPSFileReaderMgr mgr;
    IGPSFileReader* a = mgr.GetReader(W(dir.file("dir/a.gpx")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetPointCount(), 1);
    // Equal pointers show that the manager goes by the file a path leads to, not by its spelling:
    // dot segments and a symbolic link both end at the reader made for a.gpx.
    EXPECT_EQ(mgr.GetReader(W(dir.file("dir/../dir/./a.gpx"))), a);
    EXPECT_EQ(mgr.GetReader(W(dir.file("link.gpx"))), a);

    // Names that differ only in case are different files here.
    IGPSFileReader* upper = mgr.GetReader(W(dir.file("dir/A.gpx")));
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, a);
    EXPECT_EQ(upper->GetPointCount(), 2);

    // A file is read once while it stays as it was read; one written since
    // is read again: a track rewritten in place never keeps its old times.
    const std::string later = dir.file("dir/later.gpx");
    // Asking twice for a missing file and then writing it shows that a failure does not bar the
    // path: the next call loads the file.
    EXPECT_EQ(mgr.GetReader(W(later)), nullptr);
    EXPECT_EQ(mgr.GetReader(W(later)), nullptr);
    ASSERT_TRUE(testkit::WriteFile(later, Gpx("gpx", point)));
    ASSERT_NE(mgr.GetReader(W(later)), nullptr);
    EXPECT_EQ(mgr.GetReader(W(later))->GetPointCount(), 1);
    // The file grows from one point to three, so it differs in size as well as in write time. From
    // here on the test uses the newly returned pointer and no longer a.
    ASSERT_TRUE(testkit::WriteFile(dir.file("dir/a.gpx"), Gpx("gpx", point + point + point)));
    IGPSFileReader* rewritten = mgr.GetReader(W(dir.file("dir/a.gpx")));
    ASSERT_NE(rewritten, nullptr);
    EXPECT_EQ(rewritten->GetPointCount(), 3);
    EXPECT_EQ(mgr.GetReader(W(dir.file("link.gpx"))), rewritten);

    EXPECT_EQ(CGPSFileReaderMgr::GetInstance(), CGPSFileReaderMgr::GetInstance());
}
