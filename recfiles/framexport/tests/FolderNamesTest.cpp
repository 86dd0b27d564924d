// Folders and files named as users name them, in any script: each name as the
// source folder, the target folder, the name of the record files and the name
// text of the outputs, through the scan and every output format. Every run
// converts every frame with no word of loss, its files lie on disk under the
// name's UTF-8 bytes, and they hold what a run between plain ASCII folders
// writes; outside readers read them where a format has one. The record-file
// library and the codec take the paths as those bytes, not as legacy code-page
// text, which lacks letters of these names.
#include "FxTestUtil.h"

#include "testkit/ForeignTexts.h"

namespace fxtest {

namespace {

// Message 0x100 counts the cycles, 0x200 holds a level that does not change.
const char* kCycleDbc = R"(VERSION ""

BO_ 256 Engine: 8 Ecu
 SG_ Count : 0|8@1+ (1,0) [0|255] "" Dash

BO_ 512 Body: 2 Ecu
 SG_ Level : 0|16@1+ (0.5,0) [0|0] "%" Dash
)";

constexpr int kCycles = 10;

// A source folder holding ten cycles of 100 ms, a version-3 file
// "<name>.CRF" and a version-2 file "<name>_2.CRF" a few seconds later, the
// timed-recording configuration "<name>.ini" and the DBC file "<name>.dbc".
void WriteSources(const std::string& src, const std::string& name) {
    fs::create_directories(src);
    std::vector<rg::V3Frame> v3;
    std::vector<rg::V2Frame> v2;
    for (int k = 0; k < kCycles; ++k) {
        const auto count = static_cast<std::uint8_t>(k);
        const std::uint64_t jitter = static_cast<std::uint64_t>(k % 3) * 100;  // microseconds
        v3.push_back(V3(k * 100000ull, 0x100, 0, 0, {count, 0x12, 0, 0, 0, 0, 0, 0}));
        v3.push_back(V3(k * 100000ull + 10000 + jitter, 0x200, 0, 0, {0xC8, 0x00}));
        v2.push_back(V2(static_cast<std::uint32_t>(k * 1000), 0x100, 0, 0, {count, 0x34, 0, 0, 0, 0, 0, 0}));
        v2.push_back(V2(static_cast<std::uint32_t>(k * 1000 + 100 + k % 3), 0x200, 0, 0, {0xC8, 0x00}));
    }
    WriteV3(src + "/" + name + ".CRF", v3);
    WriteV2(src + "/" + name + "_2.CRF", v2, 5);
    ASSERT_TRUE(testkit::WriteFile(src + "/" + name + ".ini",
                                   "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=2\r\n"
                                   "[TRG0]\r\nIdS=256\r\n[TRG1]\r\nIdS=512\r\n"));
    ASSERT_TRUE(testkit::WriteFile(src + "/" + name + ".dbc", kCycleDbc));
}

// What a run of one format wrote and said: its result, its issues, the paths
// its writes named, and its files.
struct NamedRun {
    int code = -1;
    std::vector<std::wstring> issues;
    std::set<std::wstring> written;
    std::map<std::string, std::string> files;  // below the target, as the listing gives them
};

// Converts the folder's record files into `type`: outputs named after their
// sources (`byName` false) or after the name text `name`.
NamedRun ConvertNamed(const std::string& src, const std::string& dst, const std::string& name, int type, bool byName) {
    FrameXportParams p = Params(src, dst, type);
    if (byName) {
        IntoOneOutput(p);
        p.fileName = plat::Utf8ToWide(name);
    }
    p.timedIds[0] = {0x100, 0x200};
    p.exportIds[0] = {0x100, 0x200};
    p.timedPeriod = 100;
    p.dbcPath = plat::PathFromNative(src + "/" + name + ".dbc");
    const SIGCODEC_Handle codec = SIGCODEC_Init(1, 0);
    SIGCODEC_FileInfo info{};
    std::strncpy(info.path, (src + "/" + name + ".dbc").c_str(), sizeof info.path - 1);
    EXPECT_EQ(SIGCODEC_LoadFile(codec, &info), 1) << src;
    p.dbcHandle = codec;
    p.selectedSignals = {{"Engine", {"Count"}}, {"Body", {"Level"}}};
    framexport::CFrameXportMgr manager;
    Listener listener;
    manager.SetListener(&listener);
    NamedRun run;
    if (manager.Init(&p)) run.code = manager.Start();
    SIGCODEC_Release(codec);
    RunEnd end;
    TakeEnd(manager, listener, dst, &end);
    run.issues = end.issues;
    run.files = end.files;
    const std::wstring writing = framexport::XportSettings::Instance().GetString(framexport::kMsgWriting);
    for (const std::wstring& m : listener.messages)
        if (m.rfind(writing, 0) == 0) run.written.insert(m.substr(writing.size()));
    return run;
}

// Every `from` in the text as `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The rows a scan of the folder lists.
std::vector<SourceFileInfo> Scanned(framexport::CFrameXportMgr& scanner, const std::string& folder) {
    std::vector<SourceFileInfo>* scan = nullptr;
    scanner.ScanFiles(plat::PathFromNative(folder), &scan, 0);
    return scan ? *scan : std::vector<SourceFileInfo>{};
}

// Frames and samples of the outputs as outside readers count them: ASC and
// BLF by python-can, MAT by scipy, the raw-frame CSV by Python's csv.
const char* kOutsideCounts = R"(
import csv, sys, can, scipy.io
for kind, path in zip(sys.argv[1::2], sys.argv[2::2]):
    if kind == 'asc':
        n = sum(1 for m in can.ASCReader(path))
    elif kind == 'blf':
        n = sum(1 for m in can.BLFReader(path))
    elif kind == 'mat':
        m = scipy.io.loadmat(path)
        n = sorted((k, m[k].shape[0]) for k in m if not k.startswith('__'))
    else:
        n = len(list(csv.reader(open(path, encoding='latin-1')))) - 1
    print(kind, n)
)";

const int kAllTypes[] = {kExportScopix, kExportRecvix, kExportCsvMulti, kExportCsvSingle, kExportTxt,  kExportAsc,
                         kExportProvix, kExportCsv,    kExportCsvDbc,   kExportTrc,       kExportMat, kExportBlf};

TEST(FolderNames, EveryFormatWritesUnderTheNameAsTyped) {
    ProgramFolder program;
    testkit::TempDir dir;
    // The same conversions between plain folders: what every name's runs must write.
    const std::string plainSrc = dir.file("plain"), plainDst = dir.file("plainout"), plain = "plain";
    WriteSources(plainSrc, plain);
    std::map<std::pair<int, bool>, NamedRun> reference;
    for (const int type : kAllTypes)
        for (const bool byName : {false, true}) {
            NamedRun run = ConvertNamed(plainSrc, plainDst + "/" + std::to_string(type) + (byName ? "n" : "s"), plain, type, byName);
            ASSERT_EQ(run.code, kXportOk) << type << Joined(run.issues);
            ASSERT_FALSE(run.files.empty()) << type;
            reference[{type, byName}] = std::move(run);
        }
    framexport::CFrameXportMgr scanner;
    const std::vector<SourceFileInfo> plainInfos = Scanned(scanner, plainSrc);
    ASSERT_EQ(plainInfos.size(), 2u);

    std::vector<std::string> counted;  // kind and path of the outputs the outside readers count
    for (const std::wstring& wide : testkit::FolderNames()) {
        const std::string name = plat::WideToUtf8(wide);
        const std::string leaf = name.substr(name.rfind('/') + 1);
        SCOPED_TRACE(name);
        const std::string src = dir.file("src/" + name), out = dir.file("out/" + name);
        WriteSources(src, leaf);

        // The scan lists the files under their names and reads their times.
        const std::vector<SourceFileInfo> scan = Scanned(scanner, src);
        ASSERT_EQ(scan.size(), plainInfos.size());
        for (std::size_t i = 0; i < scan.size(); ++i) {
            EXPECT_EQ(plat::WideToUtf8(scan[i].path),
                      Replaced(plat::WideToUtf8(plainInfos[i].path), plainSrc + "/" + plain, src + "/" + leaf));
            EXPECT_EQ(scan[i].firstTime, plainInfos[i].firstTime);
            EXPECT_EQ(scan[i].lastTime, plainInfos[i].lastTime);
        }

        for (const auto& [key, plainRun] : reference) {
            const auto [type, byName] = key;
            const std::string kind = std::to_string(type) + (byName ? "n" : "s");
            const std::string dst = out + "/" + kind, plainDst2 = plainDst + "/" + kind;
            SCOPED_TRACE(kind);
            const NamedRun run = ConvertNamed(src, dst, leaf, type, byName);
            EXPECT_EQ(run.code, kXportOk);
            EXPECT_EQ(Joined(run.issues), "");
            // The files as the listing gives their names: the name's UTF-8 bytes,
            // holding what the plain run's files hold (a TRC file names its own
            // path, in the legacy code page its text is in).
            std::map<std::string, std::string> expected;
            for (const auto& [file, bytes] : plainRun.files) {
                const std::string named = Replaced(file, plain, leaf);
                const std::string legacy = plat::WideToLegacy(plat::Utf8ToWide(dst + "/" + named));
                expected[named] = Replaced(bytes, plainDst2 + "/" + file, legacy);
            }
            EXPECT_EQ(run.files.size(), expected.size());
            for (const auto& [file, bytes] : expected) {
                const auto it = run.files.find(file);
                if (it == run.files.end()) {
                    ADD_FAILURE() << "missing " << testkit::EscapedBytes(file);
                    continue;
                }
                // (A MAT file's header holds the time it was made: scipy reads its samples below.)
                if (type != kExportMat) {
                    EXPECT_EQ(it->second, bytes) << testkit::EscapedBytes(file);
                }
            }
            // Each write names its file as the user reads it.
            std::set<std::wstring> named;
            for (const std::wstring& path : plainRun.written) {
                const std::string below = plat::WideToUtf8(path).substr(plainDst2.size());
                named.insert(plat::Utf8ToWide(dst + Replaced(below, plain, leaf)));
            }
            EXPECT_EQ(run.written, named);
            const auto countAs = [&](const char* what, const char* extension) {
                for (const auto& [file, bytes] : run.files)
                    if (file.size() > 4 && file.compare(file.size() - 4, 4, extension) == 0 &&
                        file.find("DIN") == std::string::npos) {
                        counted.push_back(what);
                        counted.push_back(dst + "/" + file);
                    }
            };
            if (!byName && type == kExportAsc) countAs("asc", ".asc");
            if (!byName && type == kExportBlf) countAs("blf", ".blf");
            if (!byName && type == kExportMat) countAs("mat", ".mat");
            if (!byName && type == kExportCsv) countAs("csv", ".csv");
        }
    }
    // Every frame of both files of each name, in each format an outside reader reads.
    const std::string frames = std::to_string(2 * kCycles);
    const std::string eachName = "asc " + frames + "\nasc " + frames + "\ncsv " + frames + "\ncsv " + frames + "\n" +
                                 "mat [('Count', 10), ('Level', 10)]\nmat [('Count', 10), ('Level', 10)]\n" +
                                 "blf " + frames + "\nblf " + frames + "\n";
    std::string expected;
    for (std::size_t i = 0; i < testkit::FolderNames().size(); ++i) expected += eachName;
    EXPECT_EQ(RunPython(kOutsideCounts, counted), expected);
}

// A TRC file names its own path in its header in the legacy code page of
// its text; a path too long for the header's line of 300 bytes is cut between
// characters (at either place the cut can fall within a character).
TEST(FolderNames, ATraceHeaderCutsALongPathBetweenCharacters) {
    testkit::TempDir dir;
    std::string chinese;
    for (int i = 0; i < 80; ++i) chinese += "\xE6\x95\xB0";  // 数: 160 bytes in the legacy code page
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    WriteV3(src + "/a.CRF", {V3(0, 0x100, 0, 0, {1}), V3(1000, 0x101, 0, 0, {2})});
    for (const std::string pad : {"", "x"}) {
        const std::string dst = dir.file("out" + pad + "/" + chinese + "/" + chinese);
        ASSERT_EQ(Convert(Params(src, dst, kExportTrc)), kXportOk);
        const std::string path = dst + "/CAN0_CHANNEL/CH0_a.trc";
        const std::string legacy = plat::WideToLegacy(plat::Utf8ToWide(path));
        ASSERT_GT(legacy.size(), 294u);
        const std::vector<std::string> lines = Lines(testkit::ReadFile(path));
        ASSERT_GE(lines.size(), 4u);
        const std::string named = lines[3].substr(4);
        SCOPED_TRACE(testkit::EscapedBytes(named));
        EXPECT_EQ(lines[3].substr(0, 4), ";   ");
        EXPECT_EQ(legacy.compare(0, named.size(), named), 0) << "a prefix of the path";
        bool whole = false;
        plat::LegacyToWide(named, &whole);
        EXPECT_TRUE(whole) << "no half of a character";
        EXPECT_LE(named.size(), 294u);
        EXPECT_GE(named.size(), 293u);
    }
}

// Names as an archive made on Windows unpacks them, or as earlier versions
// wrote them in the legacy page: bytes that are not UTF-8, as the source
// folder, the record files' names and the target folder.
struct ByteNamed {
    const char* kind;
    std::string src;    // source folder below the scratch folder
    std::string leaf;   // the name of the record files and the DBC file
    std::string dst;    // target folder below the scratch folder
    std::string shown;  // the leaf as the outputs are named after it
};

const ByteNamed kByteNamed[] = {
    {"GBK", "\xCA\xFD\xBE\xDD", "\xB2\xE2\xCA\xD4", "\xCA\xE4\xB3\xF6", "测试"},
    {"Latin-1", "Messdaten_M\xE4rz", "Gr\xF6\xDF" "e", "Ergebnis_K\xF6ln", "Größe"},
    {"GBK below UTF-8", "数据/\xC9\xE8\xB1\xB8", "\xC9\xE8\xB1\xB8_01", "输出/\xC9\xE8\xB1\xB8", "设备_01"},
};

TEST(FolderNames, NamesThatAreNotUtf8AreListedAndConvertedByTheirBytes) {
    ProgramFolder program;
    testkit::TempDir dir;
    const std::string plainSrc = dir.file("plain"), plain = "plain";
    WriteSources(plainSrc, plain);
    framexport::CFrameXportMgr scanner;
    const std::vector<SourceFileInfo> plainInfos = Scanned(scanner, plainSrc);
    ASSERT_EQ(plainInfos.size(), 2u);
    const int types[] = {kExportAsc, kExportBlf, kExportMat, kExportCsv};
    std::map<int, NamedRun> reference;
    for (const int type : types) reference[type] = ConvertNamed(plainSrc, dir.file("plainout/" + std::to_string(type)), plain, type, false);

    std::vector<std::string> counted;
    for (const ByteNamed& name : kByteNamed) {
        SCOPED_TRACE(name.kind);
        const std::string src = dir.file("src/" + name.src), out = dir.file("out/" + name.dst);
        WriteSources(src, name.leaf);
        // One row a file, each the file's own bytes, its times read.
        const std::vector<SourceFileInfo> scan = Scanned(scanner, src);
        ASSERT_EQ(scan.size(), 2u);
        const std::string rows[] = {src + "/" + name.leaf + ".CRF", src + "/" + name.leaf + "_2.CRF"};
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(scan[i].path)), testkit::EscapedBytes(rows[i]));
            EXPECT_EQ(scan[i].firstTime, plainInfos[i].firstTime);
            EXPECT_EQ(scan[i].lastTime, plainInfos[i].lastTime);
        }
        for (const int type : types) {
            SCOPED_TRACE(type);
            const std::string dst = out + "/" + std::to_string(type);
            const NamedRun run = ConvertNamed(src, dst, name.leaf, type, false);
            EXPECT_EQ(run.code, kXportOk);
            EXPECT_EQ(Joined(run.issues), "");
            // The target folder is the one chosen, its bytes and all; the
            // outputs are named after their sources as the list shows them.
            std::set<std::string> expected, got;
            for (const auto& [file, bytes] : reference[type].files) expected.insert(Replaced(file, plain, name.shown));
            for (const auto& [file, bytes] : run.files) got.insert(file);
            EXPECT_EQ(got, expected);
            for (const auto& [file, bytes] : run.files) {
                if (file.size() < 4 || file.find("DIN") != std::string::npos) continue;
                const std::string extension = file.substr(file.size() - 4);
                const char* kind = extension == ".asc" ? "asc" : extension == ".blf" ? "blf" : extension == ".mat" ? "mat" : "csv";
                counted.push_back(kind);
                counted.push_back(dst + "/" + file);
            }
        }
    }
    // Every frame of both files of each name, counted by outside readers.
    const std::string frames = std::to_string(2 * kCycles);
    const std::string eachName = "asc " + frames + "\nasc " + frames + "\nblf " + frames + "\nblf " + frames + "\n" +
                                 "mat [('Count', 10), ('Level', 10)]\nmat [('Count', 10), ('Level', 10)]\n" +
                                 "csv " + frames + "\ncsv " + frames + "\n";
    std::string expected;
    for (std::size_t i = 0; i < std::size(kByteNamed); ++i) expected += eachName;
    EXPECT_EQ(RunPython(kOutsideCounts, counted), expected);
}

// Names that one character of a page apart, or one name in two pages, are
// as many files: each is a row of its own and converted from its own bytes
// into outputs of their own, also where two are read alike.
TEST(FolderNames, NamesThatDifferOnlyInBytesThatAreNotUtf8AreRowsOfTheirOwn) {
    ProgramFolder program;
    SourceFolder folder;
    struct File {
        std::string name;    // on disk
        std::string output;  // the ASC output the run names after it
        int frames;
    };
    const File files[] = {
        {"M\xC3\xA4rz", "März", 3},     // UTF-8
        {"M\xE4rz", "März_2", 5},       // Latin-1: read alike, so numbered
        {"M\xF6rz", "Mörz", 7},         // Latin-1
        {"\x81\xFF", "%81%FF", 9},      // bytes of no page
    };
    std::set<std::string> written;
    for (const File& file : files) {
        std::vector<rg::V3Frame> frames;
        for (int k = 0; k < file.frames; ++k) frames.push_back(V3(k * 1000ull, 0x100, 0, 0, {static_cast<std::uint8_t>(k)}));
        WriteV3(folder.src + "/" + file.name + ".CRF", frames);
        written.insert(folder.src + "/" + file.name + ".CRF");
    }
    framexport::CFrameXportMgr scanner;
    std::set<std::string> listed;
    for (const SourceFileInfo& info : Scanned(scanner, folder.src)) {
        listed.insert(plat::PathToNative(info.path));
        EXPECT_FALSE(info.firstTime.empty()) << testkit::EscapedBytes(plat::PathToNative(info.path));
    }
    EXPECT_EQ(listed, written);

    const std::string dst = folder.dir.file("out");
    FrameXportParams p = Params(folder.src, dst, kExportAsc);
    ASSERT_EQ(p.fileCount, 4);
    Listener listener;
    framexport::CFrameXportMgr manager;
    manager.SetListener(&listener);
    ASSERT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportOk);
    RunEnd end;
    TakeEnd(manager, listener, dst, &end);
    EXPECT_EQ(Joined(end.issues), "");
    std::vector<std::string> counted;
    std::string expected;
    std::set<std::string> outputs;
    for (const File& file : files) {
        const std::string output = "CAN0_CHANNEL/CH0_" + file.output + ".asc";
        outputs.insert(output);
        counted.push_back("asc");
        counted.push_back(dst + "/" + output);
        expected += "asc " + std::to_string(file.frames) + "\n";
    }
    std::set<std::string> got;
    for (const auto& [name, bytes] : end.files) got.insert(name);
    EXPECT_EQ(got, outputs);
    EXPECT_EQ(RunPython(kOutsideCounts, counted), expected);
}

}  // namespace
}  // namespace fxtest
