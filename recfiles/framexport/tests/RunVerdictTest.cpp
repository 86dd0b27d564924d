// A run is plain success only where its outputs hold what was asked: frames
// a format has no record for are its limit (left out, counted by kind, under
// either failure policy, every other frame converted); a database path that
// no longer loads is refused at the start; a chosen signal or identifier that
// is in no output is named, one that never came on the bus as such; a read
// that fails after a file's first is named with where it stopped.
#include "FxTestUtil.h"

#include <atomic>
#include <functional>

namespace fxtest {
namespace verdict {

// The eight messages 0x100..0x107 of the bus and 0x1FF, which it never
// carries; each with one signal over its bytes 4..7, the frame's number.
std::string VerdictDbc() {
    std::string dbc = "VERSION \"\"\n\n";
    for (const int id : {0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x1FF})
        dbc += plat::Format("BO_ %d M%X: 8 Ecu\n SG_ S%X : 32|32@1+ (1,0) [0|0] \"\" Dash\n\n", id, id, id);
    return dbc;
}

// A timed recording of the bus's eight messages on channel 0, as its logger
// configured it: `lastId` the last of the cycle's identifiers.
std::string TimedDeviceIni(std::uint32_t lastId = 0x107) {
    return plat::Format("[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=10\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\nIdL=%u\r\nOp=6\r\n",
                        lastId);
}

// The data of frame number `serial`: two bytes of its own, then the number.
std::vector<std::uint8_t> SerialData(std::uint32_t serial, int length = 8) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length), 0);
    data[0] = static_cast<std::uint8_t>(serial * 7);
    data[1] = 0x5A;
    for (int b = 0; b < 4; ++b) data[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(serial >> (8 * b));
    return data;
}

// What a folder of recordings holds, frame by kind.
struct Held {
    std::size_t data = 0, errors = 0, wide = 0;
};

// A version-2 recording of `n` frames 1 ms apart: the eight messages in
// turn, an error frame (the controller's two bytes) every `errorEvery`.
void WriteBusV2(const std::string& path, std::uint32_t* serial, std::size_t n, std::size_t errorEvery,
                std::uint64_t secondsAfterT0, Held* held) {
    std::vector<rg::V2Frame> frames;
    for (std::size_t k = 0; k < n; ++k) {
        const auto at = static_cast<std::uint32_t>(10 * k);
        if (errorEvery != 0 && k % errorEvery == errorEvery - 1) {
            frames.push_back(V2(at, 0, 0x80, 0, {0xE1, 0x04}));
            ++held->errors;
            continue;
        }
        const std::uint32_t s = (*serial)++;
        frames.push_back(V2(at, 0x100 + s % 8, 0, 0, SerialData(s)));
        ++held->data;
    }
    WriteV2(path, frames, secondsAfterT0);
}

// The same in version 3, a CAN FD frame of 12 to 64 bytes (identifier 0x300)
// every `wideEvery`.
void WriteBusV3(const std::string& path, std::uint32_t* serial, std::size_t n, std::size_t wideEvery,
                std::uint64_t microsAfterT0, Held* held) {
    static constexpr int kWideLengths[] = {12, 16, 20, 24, 32, 48, 64};
    std::vector<rg::V3Frame> frames;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t at = microsAfterT0 + 1000 * k;
        const std::uint32_t s = (*serial)++;
        if (wideEvery != 0 && k % wideEvery == wideEvery - 1) {
            frames.push_back(V3(at, 0x300, 0x10, 0, SerialData(s, kWideLengths[held->wide % 7])));
            ++held->wide;
            continue;
        }
        frames.push_back(V3(at, 0x100 + s % 8, 0, 0, SerialData(s)));
        ++held->data;
    }
    WriteV3(path, frames, true, static_cast<std::uint32_t>(frames.front().time / 1000000));
}

// The frames a run's lines say were not converted for the reason (a kMsgDrop text).
std::uint64_t NamedDropped(const std::vector<std::wstring>& issues, const std::wstring& why) {
    static const std::wstring kDropped = L" 帧未转换: ";
    std::uint64_t sum = 0;
    for (const std::wstring& line : issues) {
        const std::size_t to = line.find(kDropped);
        if (to == std::wstring::npos || line.compare(to + kDropped.size(), std::wstring::npos, why) != 0) continue;
        const std::size_t from = line.rfind(L' ', to - 1);
        sum += std::stoull(line.substr(from + 1, to - from - 1));
    }
    return sum;
}

// The frame files of a run's CAN slots, each with the name the outside reader knows its format by.
std::vector<testkit::ConversionOutput> VerdictOutputs(const std::string& reader, const std::string& extension,
                                                      const std::string& dst) {
    std::vector<testkit::ConversionOutput> files;
    // RECVIX puts its frames in a folder named after the output.
    for (const std::string& name : ListFiles(dst))
        if ((reader == "RECVIX" || name.rfind("CAN", 0) == 0) && fs::path(name).extension() == extension)
            files.push_back({reader, dst + "/" + name});
    return files;
}

bool Says(const std::vector<std::wstring>& issues, const std::string& part) {
    const std::wstring wide = plat::Utf8ToWide(part);
    return std::any_of(issues.begin(), issues.end(), [&](const std::wstring& line) { return line.find(wide) != std::wstring::npos; });
}

TEST(RunVerdict, AFrameTheFormatCannotHoldEndsNothingUnderEitherPolicy) {
    // Three sound version-2 recordings with error frames in them, and two
    // version-3 ones with long CAN FD frames: under "abort" (what the page
    // starts with) as under "ignore", every other frame is converted; those
    // the format has no record for are counted by kind, and end nothing.
    ProgramFolder program;
    SourceFolder errors, wide;
    Held withErrors, withWide;
    std::uint32_t serial = 1;
    for (int i = 0; i < 3; ++i)
        WriteBusV2(errors.src + plat::Format("/%02d.CRF", i), &serial, 1000, 97, 60u * i, &withErrors);
    for (int i = 0; i < 2; ++i)
        WriteBusV3(wide.src + plat::Format("/%02d.CRF", i), &serial, 1000, 41, 60000000ull * i, &withWide);
    SIGCODEC_Handle codec = LoadedCodec(errors.dir, VerdictDbc().c_str());
    struct Case {
        const char* what;
        const SourceFolder& folder;
        int type;
        const char* reader;
        const char* extension;
        std::size_t converted;  // frames (or MAT samples) the outputs must hold
        const wchar_t* named;   // why the others were not converted
        std::size_t left;
    };
    const Case cases[] = {
        {"error frames to TRC", errors, kExportTrc, "TRC", ".trc", withErrors.data, L"错误帧, 此格式无法保存", withErrors.errors},
        {"error frames to PROVIX", errors, kExportProvix, "PROVIX", ".can", withErrors.data, L"错误帧, 此格式无法保存",
         withErrors.errors},
        {"error frames to MAT", errors, kExportMat, "MAT-REL", ".mat", withErrors.data, L"错误帧, 此格式无法保存",
         withErrors.errors},
        {"CAN FD frames to SCOPIX", wide, kExportScopix, "SCOPIX", ".frame", withWide.data,
         L"CAN FD 帧的数据超过 8 字节, 此格式无法保存", withWide.wide},
        {"CAN FD frames to RECVIX", wide, kExportRecvix, "RECVIX", ".frame", withWide.data,
         L"CAN FD 帧的数据超过 8 字节, 此格式无法保存", withWide.wide},
        {"CAN FD frames to PROVIX", wide, kExportProvix, "PROVIX", ".can", withWide.data,
         L"CAN FD 帧的数据超过 8 字节, 此格式无法保存", withWide.wide},
    };
    struct Done {
        std::string what;
        const Case* c;
        int code;
        std::vector<std::wstring> issues;
        std::size_t files;
    };
    std::vector<Done> runs;
    std::vector<testkit::ConversionOutput> all;
    for (const Case& c : cases)
        for (const std::int32_t abort : {1, 0}) {
            const std::string dst = c.folder.dir.file(plat::Format("out-%d-%d", c.type, abort));
            FrameXportParams p = Params(c.folder.src, dst, c.type);
            p.abortOnError = abort;
            p.dbcHandle = codec;
            for (int m = 0; m < 8; ++m) p.selectedSignals[plat::Format("M%X", 0x100 + m)] = {plat::Format("S%X", 0x100 + m)};
            framexport::CFrameXportMgr manager;
            ASSERT_TRUE(manager.Init(&p));
            Done run{std::string(c.what) + (abort ? ", abort" : ", ignore"), &c, manager.Start(), {}, 0};
            manager.GetIssues(&run.issues);
            const std::vector<testkit::ConversionOutput> files = VerdictOutputs(c.reader, c.extension, dst);
            run.files = files.size();
            all.insert(all.end(), files.begin(), files.end());
            runs.push_back(std::move(run));
        }
    SIGCODEC_Release(codec);
    const std::vector<testkit::ConversionOutputRead> read = testkit::ReadConversionOutputs(all);
    std::size_t next = 0;
    for (const Done& run : runs) {
        SCOPED_TRACE(run.what + "\n" + Joined(run.issues));
        EXPECT_EQ(run.code, kXportFormatLimits);
        std::size_t converted = 0;
        for (std::size_t f = next; f < next + run.files; ++f) {
            EXPECT_EQ(read[f].error, "") << all[f].path;
            for (const std::vector<std::string>& row : read[f].rows)
                converted += (row[0] == "F" && row[2] == "D") || row[0] == "S";
        }
        next += run.files;
        EXPECT_EQ(converted, run.c->converted);
        EXPECT_EQ(NamedDropped(run.issues, run.c->named), run.c->left);
        EXPECT_FALSE(Says(run.issues, "同一读取中被拒绝的帧之后的帧"));
    }
}

TEST(RunVerdict, AReadThatFailsAfterTheFirstIsNamedWhereItStopped) {
    // A read takes about 5 MiB of the file. The second or a later read
    // fails (as the reader says of a memory cap): the run says so, of that
    // file, after how many frames, and is no success; what was read before
    // is converted, and the failure is not taken for the file's end.
    struct Case {
        const char* what;
        bool v3;
        std::size_t frames;
        int failingRead;  // counted from 1
    };
    const Case cases[] = {
        {"version 3, the second read", true, 70000, 2},
        {"version 3, the third read", true, 140000, 3},
        {"version 2, the second read", false, 270000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceFolder card;
        const std::string path = card.src + "/rec.CRF";
        if (c.v3) {
            ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV3(rg::LoggerV3File(rg::MakeLoggerV3Frames(c.frames, 7, kT0), 2000, false))));
        } else {
            rg::V2File file = rg::LoggerV2File(rg::MakeLoggerV2Frames(c.frames, 7), 5000, static_cast<std::uint64_t>(kDeviceStart) * 1000);
            ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV2(file)));
        }
        const std::string dst = card.dir.file("out");
        FrameXportParams p = Params(card.src, dst, kExportCsv);
        framexport::CFrameXportMgr manager;
        int reads = 0;
        std::size_t before = 0;  // frames the reads before the failing one gave
        manager.SetRecordReads([&](int reader, void* buffer, std::uint32_t size, DTU_PieceSink sink, void* context) {
            if (++reads == c.failingRead) {
                DTU_ReadResult failed{};
                failed.end = DTU_READ_FAILED;
                return failed;
            }
            const DTU_ReadResult got = DTU_ReadRecords(reader, buffer, size, sink, context);
            before += got.length / (c.v3 ? 80 : 20);
            return got;
        });
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportReadFailed);
        ASSERT_GT(before, 0u);
        ASSERT_LT(before, c.frames);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        SCOPED_TRACE(Joined(issues));
        EXPECT_TRUE(Says(issues, path + " 读取失败, 在第 " + std::to_string(before) + " 帧之后"));
        EXPECT_TRUE(Says(issues, "只转换了一部分: " + path));
        EXPECT_EQ(CsvIds(dst + "/CAN0_CHANNEL/CH0_rec.csv").size(), before);
    }
}

TEST(RunVerdict, ADatabaseThatNoLongerLoadsOrNoSignalChosenIsRefusedAtStart) {
    // A DBC moved or renamed since it was chosen: the formats that decode
    // with it refuse to start and name every path that does not load; the
    // codec of the MAT export holds what loaded when the page started. A MAT
    // export with no signal chosen (the signals file is missing) has nothing
    // to decode into. Nothing is written.
    SourceFolder card;
    ASSERT_TRUE(testkit::WriteFile(card.src + "/dev.ini", TimedDeviceIni()));
    Held held;
    std::uint32_t serial = 1;
    WriteBusV2(card.src + "/rec.CRF", &serial, 400, 0, 0, &held);
    const std::string net = card.dir.file("net.dbc"), gone = card.dir.file("gone.dbc");
    SIGCODEC_Handle loaded = LoadedCodec(card.dir, VerdictDbc().c_str());
    SIGCODEC_Handle empty = SIGCODEC_Init(1, 0);
    const std::string notLoaded = "DBC 文件无法加载 (不存在或不是 DBC 文件): ";
    const std::map<std::string, std::set<std::string>> one = {{"M100", {"S100"}}};
    struct Case {
        const char* what;
        int type;
        std::string paths;
        SIGCODEC_Handle codec;
        std::map<std::string, std::set<std::string>> chosen;
        int code;
        std::string said;
    };
    const Case cases[] = {
        {"MAT, its DBC moved", kExportMat, gone, empty, one, kXportDbcMissing, notLoaded + gone},
        {"MAT, one of two gone", kExportMat, net + "&" + gone, loaded, one, kXportDbcMissing, notLoaded + gone},
        {"DBC-decoded CSV, its DBC moved", kExportCsvDbc, gone, 0, {}, kXportDbcMissing, notLoaded + gone},
        {"DBC-decoded CSV, one of two gone", kExportCsvDbc, net + "&" + gone, 0, {}, kXportDbcMissing, notLoaded + gone},
        {"MAT, no signal chosen", kExportMat, net, loaded, {}, kXportNothingChosen, "没有选择要导出到 MAT 文件的信号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dst = card.dir.file(plat::Format("out-%d-%zu-%zu", c.type, c.paths.size(), c.chosen.size()));
        FrameXportParams p = Params(card.src, dst, c.type);
        p.dbcPath = plat::Utf8ToWide(c.paths);
        p.dbcHandle = c.codec;
        p.selectedSignals = c.chosen;
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), c.code);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        SCOPED_TRACE(Joined(issues));
        EXPECT_TRUE(Says(issues, c.said));
        EXPECT_FALSE(Says(issues, notLoaded + net));
        EXPECT_EQ(ListFiles(dst), std::vector<std::string>{});
    }
    SIGCODEC_Release(loaded);
    SIGCODEC_Release(empty);
}

TEST(RunVerdict, AChosenSignalOrIdentifierThatNeverCameIsNamed) {
    // What was chosen is held against what the outputs hold: a message or a
    // timed identifier that never came on the bus leaves its signals or its
    // rows out, and the run says which; what came is converted. Where no
    // cycle was complete, no file was written: the run says so first.
    const std::string kNoCycle = "未写入任何输出文件: 定时记录的 ID 没有一个完整的周期";
    SourceFolder card;
    Held held;
    std::uint32_t serial = 1;
    WriteBusV2(card.src + "/rec.CRF", &serial, 800, 0, 0, &held);
    SIGCODEC_Handle codec = LoadedCodec(card.dir, VerdictDbc().c_str());
    struct Case {
        const char* what;
        int type;
        std::vector<std::string> said;  // lines the run must hold
    };
    const Case cases[] = {
        {"MAT, a chosen message never on the bus, one in no DBC", kExportMat,
         {"所选报文 M1FF 未出现在总线上, 其信号 S1FF 不在任何输出文件中",
          "所选报文 MXX 不在已加载的 DBC 文件中, 其信号 SXX 不在任何输出文件中"}},
        {"CSV with identifier columns, the cycle's last identifier never on the bus", kExportCsvMulti,
         {kNoCycle, "CAN0 的 1 个 ID 未出现在总线上: 0x1ff"}},
        {"CSV with one column, the same", kExportCsvSingle, {kNoCycle, "CAN0 的 1 个 ID 未出现在总线上: 0x1ff"}},
        {"DBC-decoded CSV, a timed identifier never on the bus", kExportCsvDbc,
         {kNoCycle, "CAN0 的 1 个 ID 未出现在总线上: 0x108"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(card.src + "/dev.ini");
        if (c.type == kExportCsvDbc) {
            ASSERT_TRUE(testkit::WriteFile(card.src + "/dev.ini", TimedDeviceIni(0x108)));
        }
        const std::string dst = card.dir.file(plat::Format("out-%d", c.type));
        FrameXportParams p = Params(card.src, dst, c.type);
        p.dbcPath = plat::Utf8ToWide(card.dir.file("net.dbc"));
        p.dbcHandle = codec;
        p.selectedSignals = {{"M100", {"S100"}}, {"M1FF", {"S1FF"}}, {"MXX", {"SXX"}}};
        p.timedPeriod = 10;
        for (std::uint32_t id = 0x100; id <= 0x107; ++id) p.timedIds[0].push_back(id);
        p.timedIds[0].push_back(0x1FF);
        p.exportIds[0] = {0x100, 0x1FF};
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportChosenMissing);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        SCOPED_TRACE(Joined(issues));
        for (const std::string& line : c.said) EXPECT_TRUE(Says(issues, line)) << line;
        EXPECT_EQ(Says(issues, kNoCycle), ListFiles(dst).empty());
    }
    SIGCODEC_Release(codec);
}

// The first line of a run's issues that holds `part`, as its index; -1 when none does.
int LineOf(const std::vector<std::wstring>& issues, const std::string& part) {
    const std::wstring wide = plat::Utf8ToWide(part);
    for (std::size_t i = 0; i < issues.size(); ++i)
        if (issues[i].find(wide) != std::wstring::npos) return static_cast<int>(i);
    return -1;
}

TEST(RunVerdict, ADamagedRunSaysWhatWasLostOrThatNothingWas) {
    // Damage that lost nothing (a header zeroed, a start time no clock
    // gives) and damage that lost frames it counts (a tail cut inside a
    // record): the damaged run's first line says as many frames as the
    // output lacks, at least as many as it counts, or that it cannot tell,
    // never a loss where the output holds every frame. A preallocated tail
    // of zeros behind a whole file is no damage: a plain success.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool whole = false;
    };
    const Case cases[] = {
        {"the file header zeroed", [](std::string& b) { std::fill(b.begin(), b.begin() + 24, '\0'); }},
        {"a start time no clock gives", [](std::string& b) { std::fill(b.begin() + 8, b.begin() + 16, '\0'); }},
        {"cut inside the last record", [](std::string& b) { b.resize(b.size() - 7); }},
        {"a tail of zeros behind a sound header", [](std::string& b) { b.append(1u << 20, '\0'); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceFolder card;
        std::uint32_t serial = 1;
        Held held;
        WriteBusV2(card.src + "/rec.CRF", &serial, 1000, 0, 0, &held);
        std::string bytes = testkit::ReadFile(card.src + "/rec.CRF");
        c.damage(bytes);
        ASSERT_TRUE(testkit::WriteFile(card.src + "/rec.CRF", bytes));
        const std::string dst = card.dir.file("out");
        FrameXportParams p = Params(card.src, dst, kExportCsv);
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        const int code = manager.Start();
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        SCOPED_TRACE(Joined(issues));
        const std::size_t out = CsvIds(dst + "/CAN0_CHANNEL/CH0_rec.csv").size();
        if (c.whole) {
            EXPECT_EQ(code, kXportOk);
            EXPECT_TRUE(issues.empty());
            EXPECT_EQ(out, 1000u);
            continue;
        }
        EXPECT_EQ(code, kXportDamaged);
        ASSERT_LE(out, 1000u);
        ASSERT_FALSE(issues.empty());
        const std::string first = plat::WideToUtf8(issues.front());
        if (out == 1000) {
            EXPECT_EQ(first, "转换完成: 源文件有损坏, 但没有丢失任何帧, 读到的帧全部转换");
            continue;
        }
        const std::string counted = plat::Format("转换完成, 但有 %zu 帧未转换", 1000 - out);
        const bool told = first == counted || first.find("无法确定") != std::string::npos ||
                          first.rfind("转换完成, 但至少有 ", 0) == 0;
        EXPECT_TRUE(told) << first << " (" << 1000 - out << " frames lacking)";
    }
}

TEST(RunVerdict, ARunWhoseTimeRangeHoldsNoFrameWritesNothingAndSaysSo) {
    // A time range after every frame of the card, in a format of frames and
    // in one of signals: no output is written, and the run says that the
    // range held nothing, never "Conversion succeeded".
    SourceFolder card;
    Held held;
    std::uint32_t serial = 1;
    WriteBusV2(card.src + "/rec.CRF", &serial, 800, 0, 0, &held);
    SIGCODEC_Handle codec = LoadedCodec(card.dir, VerdictDbc().c_str());
    for (const int type : {kExportCsv, kExportMat}) {
        SCOPED_TRACE(type);
        const std::string dst = card.dir.file(plat::Format("out-%d", type));
        FrameXportParams p = Params(card.src, dst, type);
        p.dbcPath = plat::Utf8ToWide(card.dir.file("net.dbc"));
        p.dbcHandle = codec;
        p.selectedSignals = {{"M100", {"S100"}}};
        p.startTimeMs = static_cast<std::int64_t>(kStartUtc) * 1000 + 3600000;
        p.endTimeMs = p.startTimeMs + 60000;
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportNothingInRange);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        EXPECT_EQ(issues, std::vector<std::wstring>{L"未写入任何输出文件"});
        EXPECT_TRUE(ListFiles(dst).empty());
    }
    SIGCODEC_Release(codec);
}

TEST(RunVerdict, OutputsRemovedWhileTheRunWritesAreNoSuccess) {
    // A clean-up tool or a share reset takes the target folder while the run
    // writes: during the one output of a file (its writes go on into a file
    // no longer on the disk), or between the outputs of two files. The run
    // is no success; what its outputs hold on the disk at its end is told.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string removedAt;  // the source whose read removes the target folder
        int read;               // that source's read, counted from 1
        int code;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"during the output of a file read in three reads", {"a.CRF"}, "a.CRF", 2, kXportDamaged,
         {"140000 帧未转换", "输出文件在转换结束时已不在磁盘上", "140000 帧不在任何输出文件中"}},
        {"between the outputs of two files", {"a.CRF", "b.CRF"}, "b.CRF", 1, kXportWriteFailed,
         {"无法创建文件 (文件夹不存在)", "保留的完整输出文件: 0 个", "未转换: ", "输出文件在转换结束时已不在磁盘上"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceFolder card;
        std::uint64_t micros = 0;
        for (const std::string& name : c.files) {
            ASSERT_TRUE(testkit::WriteFile(card.src + "/" + name,
                                           rg::BuildV3(rg::LoggerV3File(rg::MakeLoggerV3Frames(140000, 7, kT0 + micros), 2000, false))));
            micros += 600000000;
        }
        const std::string dst = card.dir.file("out");
        FrameXportParams p = Params(card.src, dst, kExportCsv);
        framexport::CFrameXportMgr manager;
        manager.SetFilesAtOnce(1);
        int reads = 0;
        manager.SetRecordReads([&](int reader, void* buffer, std::uint32_t size, DTU_PieceSink sink, void* context) {
            const std::string path = DTU_GetFilePath(reader);
            if (path.size() >= c.removedAt.size() && path.compare(path.size() - c.removedAt.size(), std::string::npos, c.removedAt) == 0 &&
                ++reads == c.read)
                fs::remove_all(dst);
            return DTU_ReadRecords(reader, buffer, size, sink, context);
        });
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), c.code);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        SCOPED_TRACE(Joined(issues));
        for (const std::string& line : c.said) EXPECT_GE(LineOf(issues, line), 0) << line;
        EXPECT_FALSE(Says(issues, "转换成功"));
    }
}

TEST(RunVerdict, ASourceLostMidRunEndsTheRunUnderAbortAndIsPassedUnderIgnore) {
    // A card pulled while the run goes on: the second of three sources is
    // gone before it is opened, or its reads fail half way. Abort ends the
    // run there; Ignore converts the readable sources after it, in turn or
    // several at once. Either way the run fails to read, never "the folder
    // or file could not be created".
    struct Case {
        const char* what;
        bool removed;  // else its reads fail after the first
        int abortOnError;
    };
    const Case cases[] = {{"removed, Abort", true, 1}, {"removed, Ignore", true, 0},
                          {"its reads fail, Abort", false, 1}, {"its reads fail, Ignore", false, 0}};
    for (const std::uint32_t atOnce : {1u, 2u})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (atOnce == 1 ? ", in turn" : ", two at once"));
        SourceFolder card;
        std::uint32_t serial = 1;
        Held held;
        for (const char* name : {"a.CRF", "b.CRF", "c.CRF"}) WriteBusV2(card.src + "/" + name, &serial, 300000, 0, serial, &held);
        const std::string dst = card.dir.file("out");
        FrameXportParams p = Params(card.src, dst, kExportCsv);
        p.abortOnError = c.abortOnError;
        framexport::CFrameXportMgr manager;
        manager.SetWorkers(4);
        manager.SetFilesAtOnce(atOnce);
        std::atomic<int> readsOfB{0};
        manager.SetRecordReads([&](int reader, void* buffer, std::uint32_t size, DTU_PieceSink sink, void* context) {
            const std::string path = DTU_GetFilePath(reader);
            if (!c.removed && path == card.src + "/b.CRF" && ++readsOfB > 1) {
                DTU_ReadResult failed{};
                failed.end = DTU_READ_FAILED;
                return failed;
            }
            return DTU_ReadRecords(reader, buffer, size, sink, context);
        });
        ASSERT_TRUE(manager.Init(&p));
        // (After the scan: the card pulled before the run came to it.)
        if (c.removed) fs::remove(card.src + "/b.CRF");
        EXPECT_EQ(manager.Start(), kXportReadFailed);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        SCOPED_TRACE(Joined(issues));
        ASSERT_FALSE(issues.empty());
        const std::string b = card.src + "/b.CRF";
        // The list leads with why: the source that was lost.
        EXPECT_EQ(LineOf(issues, b), 0);
        EXPECT_GE(LineOf(issues, c.removed ? "无法打开文件: " + b : b + " 读取失败"), 0);
        EXPECT_EQ(fs::exists(dst + "/CAN0_CHANNEL/CH0_c.csv"), c.abortOnError == 0);
        if (c.abortOnError == 0) {
            EXPECT_EQ(CsvIds(dst + "/CAN0_CHANNEL/CH0_c.csv").size(), 300000u);
        }
        EXPECT_EQ(LineOf(issues, "未转换: " + card.src + "/c.CRF") >= 0, c.abortOnError == 1);
    }
}

}  // namespace verdict
}  // namespace fxtest
