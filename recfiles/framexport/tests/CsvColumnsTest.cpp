// Identifier-column CSV exports (one row per timed cycle) and the CSV of
// DBC-decoded signals, whose values python3-canmatrix decodes alike.
#include "recfiles/framexport/CsvDbcExport.h"

#include "FxTestUtil.h"

#include "platform/WorkerPool.h"

#include <cstdio>

#include "dbc/sigcodec/DecodeSignals.h"
#include "platform/NumText.h"
#include "platform/TextForm.h"
#include "platform/TextPages.h"
#include "testkit/ForeignTexts.h"

namespace fxtest {

namespace {

std::string Gbk(const wchar_t* text) { return plat::WideToLegacy(text); }

std::vector<std::uint8_t> Bytes20() { return Bytes(20); }

// Lines ending with a line feed only.
std::vector<std::string> LfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

struct IdFolder {
    testkit::TempDir dir;
    std::string src = dir.file("rec"), dst = dir.file("out");
    explicit IdFolder(const std::vector<rg::V3Frame>& frames) {
        fs::create_directories(src);
        WriteV3(src + "/c.CRF", frames);
    }
    std::vector<std::string> Run(int type, std::vector<std::uint32_t> timed, std::vector<std::uint32_t> exported,
                                 std::uint8_t relative = 1, int code = kXportOk) {
        FrameXportParams p = Params(src, dst, type);
        p.timedIds[0] = std::move(timed);
        p.exportIds[0] = std::move(exported);
        p.timedPeriod = 100;
        p.relativeTime = relative;
        EXPECT_EQ(Convert(p), code);
        return LfLines(testkit::ReadFile(dst + "/CAN0_CHANNEL/CH0_c.csv"));
    }
};

// Cycle 1 complete; cycle 2 lost the frame of the first timed key.
std::vector<rg::V3Frame> TwoCycles() {
    return {V3(0, 0x100, 0, 0, {1, 2}), V3(10000, 0x200, 0, 0, {9}), V3(40000, 0x300, 0, 0, {3}),
            V3(50000, 0x200, 0, 0, {9}), V3(90000, 0x300, 0, 0, {4})};
}

TEST(CsvMulti, ColumnPairsPerExportIdentifier) {
    IdFolder f(TwoCycles());
    EXPECT_EQ(f.Run(kExportCsvMulti, {0x100, 0x200, 0x300}, {0x100, 0x300}),
              (std::vector<std::string>{Gbk(L"时间(ms),") + "ID1(0x),data1(0x),ID2(0x),data2(0x),",
                                        "100,100,01 02 ,300,03 ,", "200,,,300,04 ,"}));
}

TEST(CsvSingle, AllIdentifiersInOneColumn) {
    IdFolder f(TwoCycles());
    std::vector<std::string> lines = f.Run(kExportCsvSingle, {0x100, 0x200, 0x300}, {0x100, 0x300});
    EXPECT_EQ(lines, (std::vector<std::string>{Gbk(L"时间(ms),CAN ID和数据(Hex)") + "\r",
                                               "100,02 00 00 01 00 01 02 01 00 00 03 00 03 ", "200,01 00 00 03 00 04 "}));
}

TEST(CsvMulti, RowsOnTheTimeGridAndWideFrames) {
    // One timed identifier: every frame is a row; 0, 40 and 90 ms land on 100, 200, 300.
    // The row shows the first 8 bytes of the CAN FD frame: the format's limit, counted.
    IdFolder f({V3(0, 0x100, 0, 0, {1}), V3(40000, 0x100, 0, 0, {2}), V3(90000, 0x100, 0x10, 0, Bytes20())});
    std::vector<std::string> multi = f.Run(kExportCsvMulti, {0x100}, {0x100}, 1, kXportFormatLimits);
    ASSERT_EQ(multi.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(multi.begin() + 1, multi.end()),
              (std::vector<std::string>{"100,100,01 ,", "200,100,02 ,", "300,100,00 01 02 03 04 05 06 07 ,"}));
    std::vector<std::string> single = f.Run(kExportCsvSingle, {0x100}, {0x100}, 1, kXportFormatLimits);
    EXPECT_EQ(single.back(), "300,14 00 00 01 00 00 01 02 03 04 05 06 07 ");  // the length stays 0x14
    std::vector<std::string> absolute = f.Run(kExportCsvMulti, {0x100}, {0x100}, 0, kXportFormatLimits);
    EXPECT_EQ(absolute[1], "2023-01-02_03:04:05.000,100,01 ,");
}

TEST(CsvMulti, MoreThan255TimedIdentifiersStillCloseRows) {
    std::vector<rg::V3Frame> frames;
    std::vector<std::uint32_t> timed;
    for (std::uint32_t id = 1; id <= 300; ++id) {
        frames.push_back(V3(id * 10ull, id, 0, 0, {static_cast<std::uint8_t>(id)}));
        timed.push_back(id);
    }
    IdFolder f(frames);
    EXPECT_EQ(f.Run(kExportCsvMulti, timed, {1, 300}).back(), "100,1,01 ,12c,2c ,");
}

TEST(CsvMulti, ARowOpenAtTheEndOfASourceFileIsDropped) {
    // The first file ends inside a cycle; the second, ten seconds later, lost
    // the frame of its first timed key: no row mixes the two files. No row
    // holds 0x100, which was asked for: the run is no plain success.
    for (const bool v3 : {false, true}) {
        SCOPED_TRACE(v3 ? "version 3" : "version 2");
        SourceFolder f;
        const std::string& src = f.src;
        if (v3) {
            WriteV3(src + "/1.CRF", {V3(0, 0x100, 0, 0, {1}), V3(10000, 0x200, 0, 0, {2})});
            WriteV3(src + "/2.CRF", {V3(10000000, 0x200, 0, 0, {3}), V3(10040000, 0x300, 0, 0, {4})}, false,
                    kStartUtc + 10);
        } else {
            WriteV2(src + "/1.CRF", {V2(0, 0x100, 0, 0, {1}), V2(100, 0x200, 0, 0, {2})});
            WriteV2(src + "/2.CRF", {V2(0, 0x200, 0, 0, {3}), V2(400, 0x300, 0, 0, {4})}, 10);
        }
        FrameXportParams p = Params(src, f.dir.file("out"), kExportCsvMulti);
        IntoOneOutput(p);
        p.timedIds[0] = {0x100, 0x200, 0x300};
        p.exportIds[0] = {0x100, 0x300};
        p.timedPeriod = 100;
        ASSERT_EQ(Convert(p), kXportChosenMissing);
        const std::vector<std::string> lines = LfLines(testkit::ReadFile(f.dir.file("out/CAN0_CHANNEL/CH0_out0.csv")));
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
                  std::vector<std::string>{"10000,,,300,04 ,"});
    }
}

// ---- DBC-decoded signals ----------------------------------------------------------

const char* kEngineDbc = R"(VERSION ""

BO_ 256 Engine: 8 Ecu
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Dash
 SG_ Delta : 12|12@1- (0.25,0) [0|0] "" Dash
)";

const char* kBodyDbc = R"(VERSION ""

BO_ 512 Body: 64 Ecu
 SG_ Temp : 7|16@0- (0.1,-40) [0|0] "C" Dash
 SG_ Tail : 496|16@1+ (0.5,1) [0|0] "" Dash
)";

struct DbcFolder {
    testkit::TempDir dir;
    std::string src = dir.file("rec"), dst = dir.file("out");
    std::vector<std::uint8_t> body = Bytes(64, 7);

    DbcFolder() {
        fs::create_directories(src);
        testkit::WriteFile(dir.file("engine.dbc"), kEngineDbc);
        testkit::WriteFile(dir.file("body.dbc"), kBodyDbc);
        // Timed 0x100, 0x200 and 0x300 (no message in the DBC files).
        testkit::WriteFile(src + "/dev.ini",
                           "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=3\r\n"
                           "[TRG0]\r\nIdS=256\r\n[TRG1]\r\nIdS=512\r\n[TRG2]\r\nIdS=768\r\n");
        std::vector<std::uint8_t> body2 = body;
        body2[0] = 0xFF;
        body2[62] = 0x40;
        WriteV3(src + "/d.CRF",
                {V3(0, 0x100, 0, 0, {0x34, 0x12, 0xFF, 0, 0, 0, 0, 0}), V3(10000, 0x200, 0x10, 0, body),
                 V3(20000, 0x300, 0, 0, {}),
                 // 0x100 lost: not written
                 V3(110000, 0x200, 0x10, 0, body), V3(120000, 0x300, 0, 0, {}),
                 V3(1500000, 0x100, 0, 0, {0x00, 0xF8, 0x7F, 0, 0, 0, 0, 0}), V3(1510000, 0x200, 0x10 | 0x100, 0, body2),
                 V3(1520000, 0x300, 0, 0, {})});
    }
    FrameXportParams Params() const {
        FrameXportParams p = fxtest::Params(src, dst, kExportCsvDbc);
        p.dbcPath = plat::Utf8ToWide(dir.file("engine.dbc") + "&" + dir.file("body.dbc"));
        return p;
    }
};

TEST(CsvDbc, RowsMatchCanmatrix) {
    DbcFolder f;
    ASSERT_EQ(Convert(f.Params()), kXportOk);
    EXPECT_EQ(ListFiles(f.dst), std::vector<std::string>{"CAN0_CHANNEL/CH0_d.csv"});
    std::vector<std::string> lines = LfLines(testkit::ReadFile(f.dst + "/CAN0_CHANNEL/CH0_d.csv"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], Gbk(L"日期,时间,") + "Speed(km/h),Delta,Temp(C),Tail,\r");

    // The same frames through canmatrix, each file loaded by itself.
    const char* script = R"(
import sys, canmatrix.formats
dbs = [canmatrix.formats.loadp_flat(p) for p in sys.argv[1:3]]
def values(ident, data):
    for db in dbs:
        fr = db.frame_by_id(canmatrix.ArbitrationId(ident))
        if fr is not None:
            d = fr.decode(bytes(data))
            return [float(d[s.name].phys_value) for s in fr.signals]
for row in (((0x100, [0x34, 0x12, 0xFF, 0, 0, 0, 0, 0]), (0x200, list(range(7, 71)))),
            ((0x100, [0x00, 0xF8, 0x7F, 0, 0, 0, 0, 0]), (0x200, [0xFF] + list(range(8, 69)) + [0x40, 70]))):
    print('row ' + ','.join('%.16g' % v for ident, data in row for v in values(ident, data)) + ',')
)";
    std::string expected;  // the rows, without the library's notes
    for (const std::string& line : LfLines(RunPython(script, {f.dir.file("engine.dbc"), f.dir.file("body.dbc")})))
        if (line.rfind("row ", 0) == 0) expected += line.substr(4) + "\n";
    EXPECT_EQ(lines[1].substr(0, 24), "2023-01-02,03:04:05.000,");
    EXPECT_EQ(lines[2].substr(0, 24), "2023-01-02,03:04:06.500,");
    EXPECT_EQ(lines[1].substr(24) + "\n" + lines[2].substr(24) + "\n", expected);
}

TEST(CsvDbc, FilesSplitByRecordBytesCountTheRowsOnly) {
    // A row's frames count once the row is complete: one row's bytes to a file.
    DbcFolder f;
    FrameXportParams p = f.Params();
    p.splitMode = 1;
    p.splitValue = sizeof(framexport::DbcFrameRecord);
    p.nameMode = 1;
    ASSERT_EQ(Convert(p), kXportOk);
    const std::vector<std::string> files = ListFiles(f.dst);
    ASSERT_EQ(files, (std::vector<std::string>{"CAN0_CHANNEL/CH0_out0.csv", "CAN0_CHANNEL/CH0_out1.csv"}));
    for (const std::string& file : files) {
        const std::vector<std::string> lines = LfLines(testkit::ReadFile(f.dst + "/" + file));
        ASSERT_EQ(lines.size(), 2u) << file;
    }
    EXPECT_EQ(LfLines(testkit::ReadFile(f.dst + "/" + files[1]))[1].substr(0, 24), "2023-01-02,03:04:06.500,");
}

TEST(CsvDbc, AMissingDbcFileFailsTheStart) {
    DbcFolder f;
    FrameXportParams p = f.Params();
    p.dbcPath += L"&" + plat::Utf8ToWide(f.dir.file("missing.dbc"));
    EXPECT_EQ(Convert(p), framexport::ExportForCsvDBC::kDbcFailed);
    p.dbcPath.clear();
    EXPECT_EQ(Convert(p), framexport::ExportForCsvDBC::kDbcFailed);
}

TEST(CsvDbc, HeaderColumnsOnlyForMessagesTheDbcHolds) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("e.dbc"), kEngineDbc);
    sigcodec::SignalDecoder decoder;
    ASSERT_TRUE(decoder.Load(dir.file("e.dbc"), false));
    framexport::DbcColumns columns;
    EXPECT_EQ(framexport::ExportForCsvDBC::BuildHeader(decoder, {0x300, 0x100, 0x80000100u}, &columns),
              Gbk(L"日期,时间,") + "Speed(km/h),Delta,Speed(km/h),Delta,");
    EXPECT_EQ(columns.positionOfTimed, (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(columns.columns, 4u);
}

// Converts the folder's recording with a DBC file whose signals Speed and Delta have the units
// given and Speed the comment (UTF-8), the file written in `page`; the output's path.
std::string ConvertWithUnits(const DbcFolder& f, plat::TextPage page, const std::string& speedUnit,
                             const std::string& deltaUnit, const std::string& comment) {
    const std::string dbc = std::string("VERSION \"\"\n\nBO_ 256 Engine: 8 Ecu\n") +
                            " SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] \"" + speedUnit + "\" Dash\n" +
                            " SG_ Delta : 12|12@1- (0.25,0) [0|0] \"" + deltaUnit + "\" Dash\n\n" +
                            "CM_ SG_ 256 Speed \"" + comment + "\";\n";
    bool lossless = false;
    testkit::WriteFile(f.dir.file("units.dbc"), plat::Utf8ToPageText(dbc, page, &lossless));
    EXPECT_TRUE(lossless);
    FrameXportParams p = f.Params();
    p.dbcPath = plat::Utf8ToWide(f.dir.file("units.dbc"));
    EXPECT_EQ(Convert(p), kXportOk);
    return f.dst + "/CAN0_CHANNEL/CH0_d.csv";
}

// The header and the number of rows of an output, as an outside reader that takes a byte-order
// mark for UTF-8 and the legacy page otherwise reads them.
std::string HeaderAsReadOutside(const std::string& out) {
    const char* script = R"(
import sys
raw = open(sys.argv[1], 'rb').read()
text = raw.decode('utf-8-sig' if raw.startswith(b'\xef\xbb\xbf') else 'gbk')
lines = text.split('\n')
sys.stdout.buffer.write(('header ' + lines[0].rstrip('\r') + '\nrows %d\n' % len([l for l in lines[1:] if l])).encode('utf-8'))
)";
    return RunPython(script, {out});
}

// The units of a DBC file come out as the file reads, in one encoding for the whole output: the
// legacy page where it holds every text, else UTF-8 behind a byte-order mark. An outside reader
// that takes the mark for UTF-8 and the legacy page otherwise reads the header as written.
TEST(CsvDbc, UnitsReadAsTheirFileAndTheHeaderInOneEncoding) {
    using plat::TextPage;
    struct Case {
        const char* file;
        TextPage page;           // the page the DBC file is written in
        const char* speedUnit;   // UTF-8
        const char* deltaUnit;   // UTF-8
        const char* comment;     // UTF-8, for the file's weight
        bool utf8;               // whether the output needs UTF-8
    };
    const Case cases[] = {
        {"Windows-1252 the legacy page holds", TextPage::Windows1252, "°C", "Kühler", "Kühlmittel über 90°C", false},
        {"GBK", TextPage::Legacy, "状态", "转/分", "发动机转速与状态", false},
        {"Windows-1252 beyond the legacy page", TextPage::Windows1252, "Maß", "Øl/min", "Ölstand größer", true},
        {"UTF-8", TextPage::Utf8, "µs", "状态", "Zeit in µs, Zustand 状态", true},
        {"UTF-8 signs alone", TextPage::Utf8, "°", "Ω", "", false},
        {"UTF-8 signs beside Chinese", TextPage::Utf8, "˚/s", "水温°C", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DbcFolder f;
        const std::string out = ConvertWithUnits(f, c.page, c.speedUnit, c.deltaUnit, c.comment);
        const std::string bytes = testkit::ReadFile(out);
        EXPECT_EQ(bytes.rfind(plat::kUtf8ByteOrderMark, 0) == 0, c.utf8);
        const std::string read = HeaderAsReadOutside(out);
        EXPECT_NE(read.find(std::string("header 日期,时间,Speed(") + c.speedUnit + "),Delta(" + c.deltaUnit + "),\n"),
                  std::string::npos)
            << read;
        EXPECT_NE(read.find("rows 2\n"), std::string::npos) << read;
    }
}

// A unit longer than the 11 bytes its record holds ends at the last whole character within them,
// in UTF-8 and in GBK files alike: "公里/小时" is "公里/小", never "公里/小" and a piece of 时.
TEST(CsvDbc, AUnitLongerThanItsRecordEndsAtAWholeCharacter) {
    struct Case {
        plat::TextPage page;  // of the DBC file
        const char* unit;     // UTF-8
        const char* held;     // UTF-8
    };
    const Case cases[] = {
        {plat::TextPage::Utf8, "公里/小时", "公里/小"},
        {plat::TextPage::Utf8, "千米/小时", "千米/小"},
        {plat::TextPage::Utf8, "升/百公里", "升/百公"},
        {plat::TextPage::Utf8, "Grad °C/s²", "Grad °C/s"},
        {plat::TextPage::Utf8, "Öl °C/min", "Öl °C/min"},  // 11 bytes: whole
        {plat::TextPage::Legacy, "温度(摄氏)度", "温度(摄氏)"},
        {plat::TextPage::Legacy, "千米每小时的", "千米每小时"},
        {plat::TextPage::Legacy, "转/分钟(发动机)", "转/分钟(发"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        DbcFolder f;
        EXPECT_EQ(HeaderAsReadOutside(ConvertWithUnits(f, c.page, c.unit, "", "")),
                  std::string("header 日期,时间,Speed(") + c.held + "),Delta,\nrows 2\n");
    }
}

// Where the reading of the DBC file's texts is in doubt, the run says so, naming the file: a GBK
// file whose one text is a character whose bytes are UTF-8 too (掳, the bytes of °) reads as that
// UTF-8. A file whose reading is sure adds no line.
TEST(CsvDbc, TheRunSaysWhereTheReadingOfItsDbcFileIsInDoubt) {
    struct Case {
        const char* what;
        std::string unit;  // as the file holds it
        bool doubt;
    };
    const Case cases[] = {
        {"GBK whose one text is UTF-8 too", Gbk(L"掳"), true},
        {"UTF-8 Chinese", "冷却液温度", false},
        {"GBK", Gbk(L"冷却液温度"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbcFolder f;
        const std::string path = f.dir.file("units.dbc");
        testkit::WriteFile(path, "VERSION \"\"\n\nBO_ 256 Engine: 8 Ecu\n SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] \"" +
                                     c.unit + "\" Dash\n");
        FrameXportParams p = f.Params();
        p.dbcPath = plat::Utf8ToWide(path);
        Listener heard;
        ASSERT_EQ(Convert(p, &heard), kXportOk);
        const std::wstring said = plat::WFormat(
            framexport::XportSettings::Instance().GetString(framexport::kMsgDbcReadAlike).c_str(),
            plat::Utf8ToWide(path).c_str(), L"UTF-8", L"CP936 (GBK)");
        EXPECT_EQ(std::count(heard.messages.begin(), heard.messages.end(), said), c.doubt ? 1 : 0);
        EXPECT_EQ(std::count_if(heard.messages.begin(), heard.messages.end(),
                                [&](const std::wstring& m) { return m.find(plat::Utf8ToWide(path)) != std::wstring::npos; }),
                  c.doubt ? 1 : 0);
    }
}

// Every common GB2312 character alone and in pairs, and European names, each the
// unit of a DBC file of each page: the header comes back as written through an outside reader
// that takes a byte-order mark for UTF-8 and the legacy page otherwise. A unit is what the
// message record holds of it: its first 11 bytes in its file.
TEST(CsvDbc, EveryCommonUnitReadsBackThroughAnOutsideReader) {
    testkit::TempDir dir;
    const std::string dbc = dir.file("unit.dbc");
    for (const testkit::WordsInPage& page : testkit::WordsOfEachPage()) {
        SCOPED_TRACE(page.name);
        std::string records;  // per word: its header's length in 8 digits, then its bytes
        std::vector<std::string> expected, asUtf8;
        for (const std::wstring& word : *page.words) {
            std::wstring held = word;
            while (plat::Utf8ToPageText(plat::WideToUtf8(held), page.page).size() > 11) held.pop_back();
            const std::string unit = plat::Utf8ToPageText(plat::WideToUtf8(word), page.page);
            // Removed first: a file cut short to be written again waits for the disk.
            std::remove(dbc.c_str());
            testkit::WriteFile(dbc, "VERSION \"\"\n\nBO_ 256 M: 8 Ecu\n SG_ S : 0|8@1+ (1,0) [0|0] \"" + unit + "\" Dash\n");
            sigcodec::SignalDecoder decoder;
            ASSERT_TRUE(decoder.Load(dbc, false));
            framexport::DbcColumns columns;
            const std::string header = framexport::ExportForCsvDBC::BuildHeader(decoder, {0x100}, &columns);
            records += plat::Format("%08zu", header.size()) + header;
            expected.push_back("日期,时间,S(" + plat::WideToUtf8(held) + "),");
            // A file whose one text is GBK bytes that are UTF-8 too gives no proof of its page.
            asUtf8.push_back(page.page == plat::TextPage::Legacy && plat::IsUtf8(unit) && unit.size() <= 11
                                 ? "日期,时间,S(" + unit + ")," : expected.back());
        }
        const std::string file = dir.file("headers.bin");
        testkit::WriteFile(file, records);
        const char* script = R"(
import sys
raw = open(sys.argv[1], 'rb').read()
out, at = [], 0
while at < len(raw):
    n = int(raw[at:at + 8]); at += 8
    b = raw[at:at + n]; at += n
    try: out.append(b.decode('utf-8-sig' if b.startswith(b'\xef\xbb\xbf') else 'gbk'))
    except UnicodeDecodeError as e: out.append('(undecodable)')
sys.stdout.buffer.write(''.join(t + '\n' for t in out).encode('utf-8'))
)";
        const std::vector<std::string> read = LfLines(RunPython(script, {file}));
        ASSERT_EQ(read.size(), expected.size());
        std::size_t wrong = 0;
        std::string first;
        for (std::size_t i = 0; i < read.size(); ++i)
            if (read[i] != expected[i] && read[i] != asUtf8[i] && wrong++ == 0)
                first = expected[i] + " read as " + read[i];
        EXPECT_EQ(wrong, 0u) << "of " << read.size() << " read otherwise, first " << first;
    }
}

}  // namespace

namespace {

framexport::DbcFrameRecord DbcFrame(std::uint32_t id, std::uint64_t offsetMs, std::uint8_t first) {
    framexport::DbcFrameRecord r;
    r.frame.id = id;
    r.frame.length = 8;
    r.frame.data[0] = first;
    r.frame.data[1] = 0x01;
    r.base = 1672599845000000ull + 8ull * 3600 * 1000000;
    r.offset = offsetMs * 1000;
    return r;
}

TEST(CsvDbc, ACycleOpenAtTheEndOfASourceFileIsDropped) {
    // The first file ends before the cycle's last timed key; the next file,
    // ten seconds later, begins with it: no row joins them, and the run says
    // that no row holds its identifiers.
    DbcFolder f;
    fs::remove(f.src + "/d.CRF");
    WriteV3(f.src + "/1.CRF", {V3(0, 0x100, 0, 0, {1}), V3(10000, 0x200, 0x10, 0, f.body)});
    WriteV3(f.src + "/2.CRF", {V3(10000000, 0x300, 0, 0, {})}, false, kStartUtc + 10);
    FrameXportParams p = f.Params();
    IntoOneOutput(p);
    ASSERT_EQ(Convert(p), kXportChosenMissing);
    // No row: at most the title, when a file was begun at all.
    EXPECT_LE(LfLines(testkit::ReadFile(f.dst + "/CAN0_CHANNEL/CH0_out0.csv")).size(), 1u);
}

// Both DBCs in one decoder, with the columns of timed 0x300, 0x100, 0x200.
struct EngineAndBody {
    testkit::TempDir dir;
    std::shared_ptr<sigcodec::SignalDecoder> decoder = std::make_shared<sigcodec::SignalDecoder>();
    const std::vector<std::uint32_t> timed{0x300, 0x100, 0x200};
    framexport::DbcColumns columns;

    EngineAndBody() {
        testkit::WriteFile(dir.file("e.dbc"), kEngineDbc);
        testkit::WriteFile(dir.file("b.dbc"), kBodyDbc);
        EXPECT_TRUE(decoder->Load(dir.file("e.dbc"), false));
        EXPECT_TRUE(decoder->Load(dir.file("b.dbc"), true));
        framexport::ExportForCsvDBC::BuildHeader(*decoder, timed, &columns);
    }
};

// Cycles of timed 0x300, 0x100, 0x200 (0x300 has no message) with frames of
// other identifiers in between: they count towards the row and an identifier
// below every timed one gives the row its time; a repeated frame replaces the
// earlier one; a cycle without its last key, or with too many keys, is dropped.
TEST(CsvDbc, CycleRulesWithOtherIdentifiers) {
    EngineAndBody db;
    framexport::CCsvDBCBuffer buffer(db.timed, db.columns, db.decoder);

    const framexport::DbcFrameRecord frames[] = {
        DbcFrame(0x300, 0, 1), DbcFrame(0x100, 1, 2), DbcFrame(0x100, 2, 3), DbcFrame(0x200, 3, 4),  // row, 0x100 = 3
        DbcFrame(0x300, 10, 5), DbcFrame(0x050, 11, 6), DbcFrame(0x200, 12, 7),  // 0x050 stands in for 0x100
        DbcFrame(0x300, 20, 8), DbcFrame(0x100, 21, 9), DbcFrame(0x400, 22, 1), DbcFrame(0x200, 23, 2),  // 4 keys
        DbcFrame(0x100, 30, 3), DbcFrame(0x200, 31, 4),                                // no 0x300: only 2 keys
        DbcFrame(0x300, 40, 5), DbcFrame(0x100 | 0x40000000u, 41, 6), DbcFrame(0x200, 42, 7),  // remote counts
        DbcFrame(0x300, 50, 8), DbcFrame(0x100, 51, 9),  // open across the reset below
    };
    int completed = 0;
    for (const auto& f : frames) {
        buffer.AddRecord(&f, sizeof(f));
        completed += static_cast<int>(buffer.GetCompletedRows());
    }
    EXPECT_EQ(completed, 3);
    framexport::DbcFrameRecord head;
    ASSERT_TRUE(buffer.PeekRecords(&head, sizeof(head), 0));
    EXPECT_EQ(head.offset, 2000u);  // the latest 0x100
    const char* text = buffer.Render();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, buffer.GetTextLength()),
              "2023-01-01,19:04:05.002,119.5,0,0,0,\n"
              "2023-01-01,19:04:05.011,0,0,0,0,\n"
              "2023-01-01,19:04:05.041,121,0,0,0,\n");

    buffer.Reset();
    EXPECT_EQ(buffer.Render(), nullptr);
    const framexport::DbcFrameRecord last = DbcFrame(0x200, 52, 1);
    buffer.AddRecord(&last, sizeof(last));
    EXPECT_EQ(buffer.GetCompletedRows(), 1u);
    text = buffer.Render();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, buffer.GetTextLength()), "2023-01-01,19:04:05.051,122.5,0,0,0,\n");
}

TEST(CsvDbc, RowsRenderTheSameOnSeveralThreads) {
    EngineAndBody db;
    framexport::CCsvDBCBuffer one(db.timed, db.columns, db.decoder), four(db.timed, db.columns, db.decoder);
    plat::WorkerPool pool(4);
    four.SetRenderPool(&pool);
    std::string a, b;
    for (int batch = 0; batch < 2; ++batch) {
        for (std::uint32_t row = 0; row < 5000; ++row) {
            const std::uint64_t ms = (batch * 5000ull + row) * 10;
            for (const auto& f : {DbcFrame(0x300, ms, 1), DbcFrame(0x100, ms + 1, static_cast<std::uint8_t>(row)),
                                  DbcFrame(0x200, ms + 2, static_cast<std::uint8_t>(row * 7))}) {
                one.AddRecord(&f, sizeof(f));
                four.AddRecord(&f, sizeof(f));
            }
        }
        const char* x = one.Render();
        const char* y = four.Render();
        ASSERT_TRUE(x && y);
        a.append(x, one.GetTextLength());
        b.append(y, four.GetTextLength());
        one.Reset();
        four.Reset();
    }
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 10000);
    EXPECT_TRUE(a == b);
}

}  // namespace

}  // namespace fxtest
