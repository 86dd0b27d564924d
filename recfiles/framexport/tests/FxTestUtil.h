#pragma once
// Helpers of the export tests: a pinned time zone, record files built
// from a few frames, a parameter block and a conversion run.
#include "recfiles/framexport/FrameXportMgr.h"
#include "recfiles/framexport/OutputWriter.h"
#include "recfiles/framexport/XportLog.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"
#include "testkit/recgen/RecordFileGen.h"

#include "dbc/sigcodec/SigCodec.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fxtest {

namespace rg = testkit::recgen;
namespace fs = std::filesystem;

// Calendar texts in the tests are UTC.
inline const bool kZonePinned = [] {
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

// Each test process traces into a log of its own, which its tests read: the
// log beside the program is every test process's, and one that passes its
// size empties it for all. Removed as the process ends.
inline const bool kOwnTraceLog = [] {
    static testkit::TempDir dir;
    framexport::UseTraceLogForTesting(dir.file("framexport.log"));
    return true;
}();

// 2023-01-02 03:04:05 UTC in microseconds and in seconds (a version-3 file's
// start), and the logger's clock (UTC+8) at that moment in seconds (a version-2 file's).
constexpr std::uint64_t kT0 = 1672628645ull * 1000000;
constexpr std::uint32_t kStartUtc = 1672628645u;
constexpr std::uint32_t kDeviceStart = kStartUtc + 28800u;

inline rg::V3Frame V3(std::uint64_t micros, std::uint32_t id, std::uint16_t flags, std::uint8_t channel,
                      std::vector<std::uint8_t> data) {
    rg::V3Frame f;
    f.time = kT0 + micros;
    f.id = id;
    f.flags = flags;
    f.channel = channel;
    f.length = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), f.data.begin());
    return f;
}

inline rg::V2Frame V2(std::uint32_t units100us, std::uint32_t id, std::uint8_t flags, std::uint8_t channel,
                      std::vector<std::uint8_t> data) {
    rg::V2Frame f;
    f.time = units100us;
    f.id = id;
    f.flags = flags;
    f.channel = channel;
    f.dlc = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), f.data.begin());
    return f;
}

inline void WriteV3(const std::string& path, const std::vector<rg::V3Frame>& frames, bool compressed = false,
                    std::uint32_t tmStart = kStartUtc) {
    rg::V3File file;
    file.tmStart = tmStart;
    file.tmFirst = static_cast<std::uint32_t>(frames.front().time / 1000000);
    file.tmEnd = static_cast<std::uint32_t>(frames.back().time / 1000000);
    rg::V3Block block;
    block.frames = frames;
    block.compressed = compressed;
    file.blocks = {block};
    ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV3(file)));
}

// Header time: the logger's clock in milliseconds, `secondsAfterT0` after kT0.
inline void WriteV2(const std::string& path, const std::vector<rg::V2Frame>& frames, std::uint64_t secondsAfterT0 = 0) {
    rg::V2File file;
    file.time = (static_cast<std::uint64_t>(kDeviceStart) + secondsAfterT0) * 1000;
    rg::V2Block block;
    block.frames = frames;
    file.blocks = {block};
    ASSERT_TRUE(testkit::WriteFile(path, rg::BuildV2(file)));
}

// n bytes counting up from `from`.
inline std::vector<std::uint8_t> Bytes(int n, int from = 0) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(from + i);
    return v;
}

// A scratch folder with the source folder "rec" made below it.
struct SourceFolder {
    testkit::TempDir dir;
    std::string src = dir.file("rec");
    SourceFolder() { fs::create_directories(src); }
};

// Every source file of a run into one output per slot (the run's first).
inline void IntoOneOutput(FrameXportParams& p) {
    p.splitMode = 0;
    p.splitValue = 1000;
    p.nameMode = 1;
}

inline std::size_t CountRecordFiles(const std::string& dir) {
    std::size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".crf") ++n;
    }
    return n;
}

inline FrameXportParams Params(const std::string& src, const std::string& dst, int type) {
    FrameXportParams p;
    p.type = type;
    p.srcDir = plat::PathFromNative(src);
    p.dstDir = plat::PathFromNative(dst);
    p.fileName = L"out";
    p.folderName = L"dst";
    p.splitMode = 2;
    p.relativeTime = 1;
    p.fileCount = static_cast<std::int32_t>(CountRecordFiles(src));
    p.fileSelected.assign(static_cast<std::size_t>(p.fileCount), 1);
    return p;
}

struct Listener : IFrameXport::IOnTransDataListener {
    std::vector<double> progress;
    std::vector<std::wstring> messages;
    void OnProgress(double percent) override { progress.push_back(percent); }
    void OnMessage(const wchar_t* text) override { messages.emplace_back(text); }
};

inline int Convert(const FrameXportParams& params, Listener* listener = nullptr,
                   framexport::IOutputWriter* writer = nullptr) {
    framexport::CFrameXportMgr manager(writer);
    manager.SetListener(listener);
    if (!manager.Init(&params)) return -1;
    return manager.Start();
}

// Files below the folder, as paths relative to it, sorted.
inline std::vector<std::string> ListFiles(const std::string& dir) {
    std::vector<std::string> out;
    if (!fs::exists(dir)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

// How a run ended, as its user sees it.
struct RunEnd {
    int code = -1;
    std::vector<std::wstring> issues;
    std::vector<std::wstring> told;  // the messages but the writes (their number follows the batches)
    bool whole = false;              // the bar reached its end
    bool monotonic = true;
    std::map<std::string, std::string> files;  // path below the target -> bytes; "dir/" a folder left empty
};

// The end of the run `manager` just made, heard by `listener`, its outputs below `dst`.
inline void TakeEnd(framexport::CFrameXportMgr& manager, const Listener& listener, const std::string& dst,
                    RunEnd* end) {
    manager.GetIssues(&end->issues);
    for (const std::wstring& m : listener.messages)
        if (m.find(L"Writing") == std::wstring::npos && m.find(L"正在写") == std::wstring::npos) end->told.push_back(m);
    for (std::size_t i = 0; i < listener.progress.size(); ++i) {
        if (i > 0 && listener.progress[i] < listener.progress[i - 1]) end->monotonic = false;
        if (listener.progress[i] >= 100.0) end->whole = true;
    }
    for (const std::string& name : ListFiles(dst)) end->files[name] = testkit::ReadFile(dst + "/" + name);
    // Folders left empty count too: a file given up must not leave its folder behind.
    if (fs::exists(dst))
        for (auto& e : fs::recursive_directory_iterator(dst))
            if (e.is_directory() && fs::is_empty(e.path())) end->files[fs::relative(e.path(), dst).string() + "/"] = "";
}

// The whole output files a run that ended early says it kept, from the one
// line that tells it, which comes after the lines that say why the run ended
// and is followed by the files left, then by the lines of the files converted
// before: -1 when the lines are not so.
inline long KeptWhole(const std::vector<std::wstring>& issues) {
    static const std::wstring kKept = L"保留的完整输出文件: ";
    const auto kept = std::find_if(issues.begin(), issues.end(),
                                   [](const std::wstring& line) { return line.rfind(kKept, 0) == 0; });
    if (kept == issues.end()) return -1;
    const auto left = [](const std::wstring& line) {
        return line.rfind(L"未转换: ", 0) == 0 || line.rfind(L"只转换了一部分: ", 0) == 0;
    };
    const auto others = std::find_if_not(kept + 1, issues.end(), left);
    if (std::any_of(others, issues.end(), left)) return -1;
    return std::wcstol(kept->c_str() + kKept.size(), nullptr, 10);
}

// The issues of a run, a line each (UTF-8).
inline std::string Joined(const std::vector<std::wstring>& issues) {
    std::string all;
    for (const std::wstring& m : issues) all += plat::WideToUtf8(m) + "\n";
    return all;
}

// The lines of a text file; every line must end with CR LF.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "line without CR LF: " << text.substr(at);
        if (end == std::string::npos) break;
        EXPECT_EQ(text.substr(at, end - at).find('\n'), std::string::npos);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The identifiers of the frames of a raw-frame CSV output, in order.
inline std::vector<std::uint32_t> CsvIds(const std::string& path) {
    std::vector<std::uint32_t> ids;
    const std::vector<std::string> lines = Lines(testkit::ReadFile(path));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t from = lines[i].find(",0x");
        EXPECT_NE(from, std::string::npos) << lines[i];
        if (from != std::string::npos)
            ids.push_back(static_cast<std::uint32_t>(std::stoul(lines[i].substr(from + 3), nullptr, 16)));
    }
    return ids;
}

// One record file, "rec.CRF", converted alone to raw-frame CSV with absolute times.
struct OneFileRun {
    int code = -1;
    std::string issues;  // one a line, the file's path written as "rec.CRF"
    std::vector<std::uint32_t> ids;  // of the frames converted, in order
    std::vector<std::string> lines;  // the output's line of each of them
    std::vector<std::string> outputs;  // every file the run wrote, below its target folder
    std::wstring verdict;  // a damaged run's first line, held against the others (TakeVerdict)
};

inline bool CountedLoss(const std::string& issues, std::uint64_t* sum);

// A damaged run's first line is its verdict: taken off the run's lines
// (with the line that no output was written, where one follows) and held
// against them (CountedLoss); empty when the run has none.
inline std::wstring TakeVerdict(std::vector<std::wstring>* issues) {
    if (issues->empty() || issues->front().rfind(L"转换完成", 0) != 0) return {};
    std::wstring verdict = std::move(issues->front());
    issues->erase(issues->begin());
    // (The run's own line that no output was written follows it, naming no source.)
    if (!issues->empty() && issues->front().rfind(L"未写入任何输出文件", 0) == 0) issues->erase(issues->begin());
    std::string lines = plat::WideToUtf8(verdict) + "\n";
    for (const std::wstring& line : *issues) lines += plat::WideToUtf8(line) + "\n";
    std::uint64_t sum = 0;
    CountedLoss(lines, &sum);
    return verdict;
}

inline OneFileRun ConvertOneFile(const std::string& bytes) {
    testkit::TempDir dir;
    fs::create_directories(dir.file("rec"));
    const std::string path = dir.file("rec/rec.CRF");
    EXPECT_TRUE(testkit::WriteFile(path, bytes));
    FrameXportParams p = Params(dir.file("rec"), dir.file("out"), kExportCsv);
    p.relativeTime = 0;  // a line's time then does not depend on the frames before it
    framexport::CFrameXportMgr manager;
    manager.SetWorkers(1);
    OneFileRun run;
    if (!manager.Init(&p)) return run;
    run.code = manager.Start();
    std::vector<std::wstring> issues;
    manager.GetIssues(&issues);
    run.verdict = TakeVerdict(&issues);
    for (const std::wstring& issue : issues) {
        std::string line = plat::WideToUtf8(issue);
        for (std::size_t at; (at = line.find(path)) != std::string::npos;) line.replace(at, path.size(), "rec.CRF");
        run.issues += line + "\n";
    }
    run.outputs = ListFiles(dir.file("out"));
    // The output, and the parts that begin where a frame lies before the start of the one before.
    for (int part = 1;; ++part) {
        const std::string output =
            dir.file("out/CAN0_CHANNEL/CH0_rec" + (part == 1 ? std::string() : "_" + std::to_string(part)) + ".csv");
        if (part > 1 && !fs::exists(output)) break;
        const std::vector<std::uint32_t> ids = CsvIds(output);
        run.ids.insert(run.ids.end(), ids.begin(), ids.end());
        const std::vector<std::string> lines = Lines(testkit::ReadFile(output));
        if (!lines.empty()) run.lines.insert(run.lines.end(), lines.begin() + 1, lines.end());
    }
    return run;
}

// The frames lost that the lines of `issues` count: each damage line's, and
// the frames a line says were not converted; a note that the time goes back,
// or that new outputs begin, counts none. False when a line says it does not
// know, or tells of a loss without a count (a file skipped).
// A damaged run's first line, its verdict, must say as much: the frames the
// lines count but those of the format's limits, at least that many, or that
// how many cannot be told.
inline bool CountedLoss(const std::string& issues, std::uint64_t* sum) {
    *sum = 0;
    static const std::string kLost = "丢失帧数: ", kDropped = " 帧未转换", kNote = "记录时间有",
                             kPart = "早于其输出文件的起始时间", kVerdict = "转换完成", kLimit = "此格式",
                             kNoOutput = " 帧不在任何输出文件中", kNothing = "未写入任何输出文件",
                             kGone = "输出文件在转换结束时已不在磁盘上";
    bool known = true;
    std::string verdict;
    std::uint64_t limits = 0;
    for (std::size_t at = 0, end; (end = issues.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = issues.substr(at, end - at);
        if (line.rfind(kVerdict, 0) == 0) {
            verdict = line;
        } else if (const std::size_t from = line.find(kLost); from != std::string::npos) {
            // (A least count is counted, and tells not all.)
            static const std::string kAtLeast = "至少 ";
            const bool least = line.compare(from + kLost.size(), kAtLeast.size(), kAtLeast) == 0;
            if (line.compare(from + kLost.size(), std::string::npos, "未知") == 0) known = false;
            else *sum += std::stoull(line.substr(from + kLost.size() + (least ? kAtLeast.size() : 0)));
            known = known && !least;
        } else if (const std::size_t to = line.find(kDropped); to != std::string::npos) {
            const std::size_t from = line.rfind(' ', to - 1);
            const std::uint64_t frames = std::stoull(line.substr(from + 1, to - from - 1));
            *sum += frames;
            if (line.find(kLimit, to) != std::string::npos) limits += frames;
        } else if (const std::size_t none = line.find(kNoOutput); none != std::string::npos) {
            const std::size_t from = line.rfind(' ', none - 1);
            *sum += std::stoull(line.substr(from + 1, none - from - 1));
        } else if (line.find(kNote) == std::string::npos && line.find(kPart) == std::string::npos &&
                   line.rfind(kNothing, 0) != 0 && line.find(kGone) == std::string::npos) {
            known = false;
        }
    }
    if (!verdict.empty()) {
        const std::uint64_t lost = *sum - limits;
        if (!known)
            EXPECT_TRUE(verdict.find("至少") != std::string::npos || verdict.find("无法确定") != std::string::npos) << issues;
        else if (lost == 0)
            EXPECT_NE(verdict.find("没有丢失任何帧"), std::string::npos) << issues;
        else
            EXPECT_EQ(verdict, "转换完成, 但有 " + std::to_string(lost) + " 帧未转换") << issues;
    }
    return known;
}

// The account of a damaged file's conversion against the frames the whole
// file holds (`whole`: its ids in file order and, when given, the line each
// has in an output). Plain success gave every frame in order; otherwise the
// damaged result, every frame given is one of the whole file's with its line,
// none twice, and the frames lacking are those the damage lines count, where
// they count them. (A block copied before its own place comes out there.)
// A run that only says a frame's time reads two ways gave every frame too.
inline void ExpectTrueAccount(const OneFileRun& damaged, const OneFileRun& whole) {
    if (damaged.code == kXportOk || damaged.code == kXportTimesInDoubt) {
        EXPECT_EQ(damaged.ids, whole.ids) << "success without every frame";
    } else if (damaged.code != kXportStaleHeader) {  // a stale header: a loss behind it cannot be told
        EXPECT_EQ(damaged.code, kXportDamaged) << damaged.issues;
    }
    ASSERT_EQ(damaged.ids.size(), damaged.lines.size());
    std::map<std::uint32_t, std::pair<std::size_t, const std::string*>> real;  // id: place, line
    for (std::size_t i = 0; i < whole.ids.size(); ++i)
        real[whole.ids[i]] = {i, i < whole.lines.size() ? &whole.lines[i] : nullptr};
    std::vector<bool> given(whole.ids.size(), false);
    for (std::size_t i = 0; i < damaged.ids.size(); ++i) {
        const auto it = real.find(damaged.ids[i]);
        ASSERT_NE(it, real.end()) << "made up: " << damaged.lines[i];
        if (it->second.second) {
            ASSERT_EQ(damaged.lines[i], *it->second.second) << "frame " << damaged.ids[i];
        }
        ASSERT_FALSE(given[it->second.first]) << "twice: " << damaged.lines[i];
        given[it->second.first] = true;
    }
    std::uint64_t counted = 0;
    if (CountedLoss(damaged.issues, &counted)) {
        EXPECT_EQ(counted, whole.ids.size() - damaged.ids.size()) << damaged.issues;
    } else {
        EXPECT_LE(counted, whole.ids.size() - damaged.ids.size()) << damaged.issues;
    }
}

// Every format as the tests name it, and gridded MAT.
struct ExportFormat {
    const char* name;
    int type;
    bool grid = false;
};
constexpr ExportFormat kEveryFormat[] = {
    {"SCOPIX", kExportScopix},        {"RECVIX", kExportRecvix}, {"CSV-MULTI", kExportCsvMulti},
    {"CSV-SINGLE", kExportCsvSingle}, {"TXT", kExportTxt},       {"ASC", kExportAsc},
    {"PROVIX", kExportProvix},        {"CSV", kExportCsv},       {"DBC-CSV", kExportCsvDbc},
    {"TRC", kExportTrc},              {"MAT", kExportMat},       {"BLF", kExportBlf},
    {"MAT-GRID", kExportMat, true},
};

// The files of a run's target the outside reader reads for the format, each
// with the name the reader knows its format by: the frame outputs of the CAN slots.
inline std::vector<testkit::ConversionOutput> FrameOutputs(const ExportFormat& format, bool relative, const std::string& dst) {
    static const std::map<int, std::string> kExtension = {
        {kExportScopix, ".frame"}, {kExportRecvix, ".frame"}, {kExportCsvMulti, ".csv"}, {kExportCsvSingle, ".csv"},
        {kExportTxt, ".txt"},      {kExportAsc, ".asc"},      {kExportProvix, ".can"},   {kExportCsv, ".csv"},
        {kExportCsvDbc, ".csv"},   {kExportTrc, ".trc"},      {kExportMat, ".mat"},      {kExportBlf, ".blf"}};
    std::string reader = format.name;
    if (format.type == kExportMat && !format.grid) reader = relative ? "MAT-REL" : "MAT-ABS";
    std::vector<testkit::ConversionOutput> files;
    for (const std::string& name : ListFiles(dst)) {
        // RECVIX puts its frames in a folder named after the output.
        const bool frames = format.type == kExportRecvix || name.rfind("CAN", 0) == 0;
        if (frames && fs::path(name).extension() == kExtension.at(format.type)) files.push_back({reader, dst + "/" + name});
    }
    return files;
}

// How close a format's times come to a frame's own (microseconds): the
// unit it writes them in, from a time cut to that unit.
inline std::int64_t TimeTolerance(int type, bool relative) {
    switch (type) {
    case kExportTxt:
    case kExportCsv: return relative ? 100 : 999;
    case kExportProvix: return 100;
    case kExportCsvMulti:
    case kExportCsvSingle:
    case kExportCsvDbc: return 999;
    default: return 1;
    }
}

// Runs a python script (outside readers) with arguments; its standard output.
inline std::string RunPython(const std::string& script, const std::vector<std::string>& args) {
    testkit::CommandResult r = testkit::RunPython(script, args, " 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

// A card of recordings of a bus, one after the other a minute apart: ten
// messages at 10, 20 and 100 ms, counters in half of them, those above 0x400
// on channel 1; compressed blocks of 500 frames. The files of `damaged` have
// a block that does not inflate (its frames lost, the rest converted).
struct BusCard {
    SourceFolder folder;
    const std::string& src = folder.src;
    std::vector<std::string> paths;
    // Per file, each frame by its millisecond and identifier, as an outside reader gives it back.
    std::vector<std::set<std::pair<std::uint64_t, std::uint32_t>>> frames;
    BusCard(int files, std::size_t each, const std::set<int>& damaged = {}) {
        for (int i = 0; i < files; ++i) {
            rg::BusSpec spec;
            spec.seed = static_cast<std::uint32_t>(11 + i);
            spec.counters = true;
            spec.values = true;
            spec.periodsMs = {10, 20, 100};
            spec.jitterUs = 15;
            const std::vector<rg::BusFrame> bus = rg::RecordBus(spec, each);
            // Each recording starts at its own millisecond, as a logger's do.
            const std::vector<std::uint64_t> utc = rg::ClockTimes(bus, kT0 + i * 60000000ull + 137000 + i * 1000);
            std::vector<rg::V3Frame> v3 = rg::BusV3Frames(bus, utc);
            for (rg::V3Frame& f : v3) f.channel = f.id > 0x400 ? 1 : 0;
            rg::V3File file = rg::LoggerV3File(v3, 500, true);
            std::set<std::pair<std::uint64_t, std::uint32_t>> kept;
            for (std::size_t b = 0; b < file.blocks.size(); ++b) {
                if (damaged.count(i) && b == 1) {
                    file.blocks[b].corruptStream = true;
                    continue;
                }
                for (const rg::V3Frame& f : file.blocks[b].frames) kept.insert({f.time / 1000, f.id});
            }
            frames.push_back(std::move(kept));
            paths.push_back(src + plat::Format("/%02d.CRF", i));
            EXPECT_TRUE(testkit::WriteFile(paths.back(), rg::BuildV3(file)));
        }
    }
    // How many frames of each file the ASC and BLF files below `dir` hold, as python-can reads them.
    // An output read before with the same bytes (a whole file again, in a run that kept it) holds
    // the same frames: python-can reads only the outputs not read yet.
    std::vector<std::size_t> FramesIn(const std::string& dir) const {
        const char* read = R"(
import can, sys
for path in sys.argv[1:]:
    frames = can.ASCReader(path, relative_timestamp=False) if path.endswith('.asc') else can.BLFReader(path)
    for m in frames:
        print(int(round(m.timestamp * 1e6)) // 1000, m.arbitration_id)
    print('-')
)";
        std::vector<std::size_t> found(frames.size(), 0);
        std::vector<std::string> unread;
        std::vector<OutputKey> unreadKeys;
        std::error_code missing;  // no folder: no output
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, missing)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".asc" && ext != ".blf")) continue;
            const std::string bytes = testkit::ReadFile(entry.path().string());
            const OutputKey key{bytes.size(), std::hash<std::string>{}(bytes)};
            if (const auto seen = m_read.find(key); seen != m_read.end()) {
                for (std::size_t i = 0; i < found.size(); ++i) found[i] += seen->second[i];
                continue;
            }
            unread.push_back(entry.path().string());
            unreadKeys.push_back(key);
        }
        if (unread.empty()) return found;
        std::istringstream in(RunPython(read, unread));
        std::vector<std::size_t> counts(frames.size(), 0);
        std::size_t file = 0;
        for (std::string line; std::getline(in, line) && file < unread.size();) {
            if (line == "-") {
                for (std::size_t i = 0; i < found.size(); ++i) found[i] += counts[i];
                m_read[unreadKeys[file++]] = counts;
                counts.assign(frames.size(), 0);
                continue;
            }
            std::istringstream fields(line);
            std::uint64_t ms = 0;
            std::uint32_t id = 0;
            if (!(fields >> ms >> id)) continue;
            for (std::size_t i = 0; i < frames.size(); ++i)
                if (frames[i].count({ms, id})) ++counts[i];
        }
        EXPECT_EQ(file, unread.size()) << "python-can did not read every output below " << dir;
        return found;
    }

private:
    // An output by its size and the hash of its bytes.
    using OutputKey = std::pair<std::size_t, std::size_t>;
    mutable std::map<OutputKey, std::vector<std::size_t>> m_read;
};

// The line a run says of a source: none when every frame of it is in a kept
// output, "not converted" when none is, "converted only in part" otherwise.
inline std::wstring SourceLine(const std::string& path, std::size_t found, std::size_t all) {
    if (found == all) return L"";
    return (found == 0 ? L"未转换: " : L"只转换了一部分: ") + plat::Utf8ToWide(path);
}

// The program folder with the installation's project templates.
struct ProgramFolder {
    testkit::TempDir dir;
    explicit ProgramFolder(bool withTemplates = true) {
        if (withTemplates) {
            fs::create_directories(dir.file("DataTemplte"));
            for (const char* name : {"can.rec", "temple.can"})
                fs::copy_file(testkit::SourceDir() + "/recfiles/framexport/DataTemplte/" + name,
                              dir.file(std::string("DataTemplte/") + name));
        }
        plat::SetProgramDirForTesting(dir.path());
    }
    ~ProgramFolder() { plat::SetProgramDirForTesting(""); }
};

// Two messages: Engine (0x100, classic) and Body (extended, CAN FD).
inline const char* const kEngineBodyDbc = R"(VERSION ""

BO_ 256 Engine: 8 Ecu
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Dash
 SG_ Delta : 12|12@1- (0.25,0) [0|0] "" Dash

BO_ 2566914048 Body: 64 Ecu
 SG_ Temp : 7|16@0- (0.1,-40) [0|0] "C" Dash
 SG_ Tail : 496|16@1+ (0.5,1) [0|0] "" Dash
)";

// A codec handle with the DBC text loaded from a file written into `dir`;
// released by the caller.
inline SIGCODEC_Handle LoadedCodec(const testkit::TempDir& dir, const char* dbcText) {
    const SIGCODEC_Handle handle = SIGCODEC_Init(1, 0);
    testkit::WriteFile(dir.file("net.dbc"), dbcText);
    SIGCODEC_FileInfo info{};
    std::strncpy(info.path, dir.file("net.dbc").c_str(), sizeof info.path - 1);
    EXPECT_EQ(SIGCODEC_LoadFile(handle, &info), 1);
    return handle;
}

// An output writer that fails from the n-th write on with the given errno.
class FailingWriter : public framexport::IOutputWriter {
public:
    FailingWriter(int failAt, int error) : failAt_(failAt), error_(error) {}
    std::uint32_t Write(int handle, const void* data, std::uint32_t length, int* error) override {
        if (++writes_ >= failAt_) {
            *error = error_;
            return length / 2;
        }
        return framexport::RecstoreWriter().Write(handle, data, length, error);
    }
    int writes() const { return writes_; }

private:
    int failAt_;
    int error_;
    int writes_ = 0;
};

}  // namespace fxtest
