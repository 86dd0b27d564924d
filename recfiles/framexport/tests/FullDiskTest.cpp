// Conversions onto a disk that fills up, in every format: the run fails with
// the disk-full result, names the file it removed in the user's language, and
// every file it leaves is whole, the same as that file of a run with room
// enough. The disk is a byte budget that the files of the target folder share
// (testkit/diskroom, preloaded into a child process); the child loads the
// library as logstudio does and ends as a program ends, exit handlers and all.
#include "FxTestUtil.h"

#include "recfiles/framexport/MatExport.h"
#include "testkit/TestUtil.h"
#include "testkit/diskroom/DiskRoom.h"

#include <map>
#include <set>
#include <sstream>

namespace fxtest {

namespace {

// Two files of frames of 0x100 (`frames` each, `spacing` microseconds apart,
// the second after the first), with data that deflate poorly (so that a BLF
// output is large too), the timed-record configuration the identifier-column
// formats ask for and the DBC of 0x100. With `twoChannels`, every fourth
// frame is on channel 1, the others on channel 0.
struct Source {
    SourceFolder folder;
    const std::string& src = folder.src;
    std::string dbc = folder.dir.file("engine.dbc");
    Source(std::size_t frames, std::uint64_t spacing, bool twoChannels) {
        testkit::WriteFile(dbc, kEngineBodyDbc);
        testkit::WriteFile(src + "/dev.ini", "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=1\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\n");
        std::uint32_t seed = 7;
        for (int f = 0; f < 2; ++f) {
            const std::uint64_t begin = f * frames * spacing;
            rg::V3File file;
            file.tmStart = kStartUtc + static_cast<std::uint32_t>(begin / 1000000);
            for (std::size_t first = 0; first < frames; first += 2000) {
                rg::V3Block block;
                block.compressed = true;
                for (std::size_t i = first; i < std::min(first + 2000, frames); ++i) {
                    std::vector<std::uint8_t> data(8);
                    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
                    const std::uint8_t channel = twoChannels && i % 4 == 3 ? 1 : 0;
                    block.frames.push_back(V3(begin + i * spacing, 0x100, 0, channel, data));
                }
                file.blocks.push_back(std::move(block));
            }
            EXPECT_TRUE(testkit::WriteFile(src + "/f" + std::to_string(f) + ".CRF", rg::BuildV3(file)));
        }
    }
};

// 60,000 frames a file, 1 ms apart, on two channels.
Source& SharedSource() {
    static Source source(60000, 1000, true);
    return source;
}

// 86,000 frames a file, a second apart, on one channel: a grid of a second
// makes two MAT files of about 530 KB.
Source& GridSource() {
    static Source source(86000, 1000000, false);
    return source;
}

struct ChildRun {
    int code = -1;                    // the result, or not one when the process did not end normally
    std::vector<std::string> issues;  // of the run, one a line
    std::string errors;               // what it wrote to its standard error
};

// The disk a conversion writes to: as much room as the machine has (a room
// below 0), a folder of that many bytes, or a real file system of that size
// mounted on the target folder for the run (a tmpfs in a mount namespace of
// its own); what the run leaves there is copied back into the folder.
struct Disk {
    std::int64_t room = -1;
    bool real = false;
    std::int64_t shortBy = 0;  // set: the room is this much less than the whole run's files take
    bool readOnly = false;     // a real file system mounted read-only
    std::string below = {};    // set: the target is this folder below the disk, made by the run
};

// Whether this machine lets a test mount a file system of its own.
bool RealDisksCanBeMade() {
    static const bool can = testkit::RunCommand("unshare -rm sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=64k "
                                                "tmpfs \"$d\" && umount \"$d\" && rmdir \"$d\"' 2>/dev/null")
                                .exitCode == 0;
    return can;
}

// The conversion in a child process, on the disk given.
ChildRun Convert(const testkit::TempDir& scratch, int type, const std::string& dst, Disk disk,
                 std::uint32_t matStep, const Source& s) {
    std::string command;
    if (disk.room >= 0) std::filesystem::create_directories(dst);
    if (disk.room >= 0 && !disk.real) {
        command = "LD_PRELOAD=" + testkit::ShellQuote(testkit::InBuild(DISKROOM_LIBRARY)) +
                  " LS_DISK_ROOM_DIR=" + testkit::ShellQuote(dst) + " LS_DISK_ROOM=" + std::to_string(disk.room) + " ";
    }
    const std::string errors = scratch.file("stderr");
    command += testkit::ShellQuote(testkit::InBuild(CONVERT_CHILD)) + " " + std::to_string(type) + " " +
               testkit::ShellQuote(s.src) + " " + testkit::ShellQuote(disk.below.empty() ? dst : dst + "/" + disk.below) +
               " " + testkit::ShellQuote(s.dbc) + " " +
               std::to_string(matStep) + " 2>" + testkit::ShellQuote(errors);
    if (disk.room >= 0 && disk.real) {
        const std::string kept = scratch.file("kept");
        std::filesystem::remove_all(kept);
        std::filesystem::create_directories(kept);
        // What the run left is copied aside, the disk unmounted, and the copy put in its place.
        const std::string script = "mount -t tmpfs -o " + std::string(disk.readOnly ? "ro," : "") +
                                   "size=" + std::to_string(disk.room) +
                                   " tmpfs \"$1\" || exit 250; " + command + "; rc=$?; cp -a \"$1/.\" \"$2/\" && " +
                                   "umount \"$1\" && cp -a \"$2/.\" \"$1/\"; exit $rc";
        command = "unshare -rm sh -c " + testkit::ShellQuote(script) + " sh " + testkit::ShellQuote(dst) + " " +
                  testkit::ShellQuote(kept);
    }
    const testkit::CommandResult r = testkit::RunCommand(command);
    ChildRun run;
    run.code = r.exitCode;
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        run.issues.push_back(r.out.substr(at, end - at));
    run.errors = testkit::ReadFile(errors);
    return run;
}

// Of the files `names` below `dir`, those that are not the same as the file
// of that name below `otherDir`: the same bytes, but for the folder where a
// file names its own path (TRC); MAT files carry the time they were made, so
// their variables are compared, all of them by one outside reader.
std::set<std::string> DifferingFiles(const std::vector<std::string>& names, const std::string& dir,
                                     const std::string& otherDir) {
    std::set<std::string> differing;
    std::vector<std::string> mats;
    for (const std::string& name : names) {
        const std::string a = dir + "/" + name, b = otherDir + "/" + name;
        if (fs::path(a).extension() == ".mat") {
            mats.push_back(name);
            continue;
        }
        std::string bytes = testkit::ReadFile(a);
        for (std::size_t at = 0; (at = bytes.find(dir, at)) != std::string::npos; at += otherDir.size())
            bytes.replace(at, dir.size(), otherDir);
        if (bytes != testkit::ReadFile(b)) differing.insert(name);
    }
    if (mats.empty()) return differing;
    const char* script = R"(
import sys, numpy, h5py, scipy.io
def load(path):
    if h5py.is_hdf5(path):
        with h5py.File(path, 'r') as f:
            return {k: numpy.array(v) for k, v in f.items() if isinstance(v, h5py.Dataset)}
    return {k: v for k, v in scipy.io.loadmat(path).items() if not k.startswith('__')}
for a, b in zip(sys.argv[1::2], sys.argv[2::2]):
    a, b = load(a), load(b)
    print('same' if a.keys() == b.keys() and all(numpy.array_equal(a[k], b[k]) for k in a) else 'differ')
)";
    std::vector<std::string> args;
    for (const std::string& name : mats) {
        args.push_back(dir + "/" + name);
        args.push_back(otherDir + "/" + name);
    }
    std::istringstream said(RunPython(script, args));
    std::size_t i = 0;
    for (std::string line; std::getline(said, line) && i < mats.size(); ++i)
        if (line != "same") differing.insert(mats[i]);
    for (; i < mats.size(); ++i) differing.insert(mats[i]);  // not read: not known to be the same
    return differing;
}

// Runs on ever smaller disks: each fails with a full disk, and leaves whole
// files only, or files the messages name.
void FillDisks(int type, std::uint32_t matStep, std::vector<Disk> disks, const Source& source = SharedSource()) {
    ProgramFolder program;
    testkit::TempDir out;
    const std::string whole = out.file("whole");
    const ChildRun complete = Convert(out, type, whole, Disk{}, matStep, source);
    ASSERT_EQ(complete.code, kXportOk) << complete.errors.substr(0, 600);
    std::int64_t total = 0, largest = 0;
    for (const std::string& f : ListFiles(whole)) {
        const auto size = static_cast<std::int64_t>(fs::file_size(whole + "/" + f));
        total += size;
        largest = std::max(largest, size);
    }
    // A disk full before the first byte, one that fills at the first write
    // of every output, one that fills within the first output, and ones that
    // fill in the second after the first is whole, at its middle and at its
    // last bytes (smaller outputs fit the larger disks whole).
    if (disks.empty())
        for (const std::int64_t room : {std::int64_t{0}, std::int64_t{64} << 10, std::int64_t{1} << 20,
                                        std::int64_t{3} << 20, total - largest / 2, total - 100})
            disks.push_back(Disk{room});
    for (Disk disk : disks) {
        if (disk.shortBy != 0) disk.room = total - disk.shortBy;
        const std::int64_t room = disk.room;
        SCOPED_TRACE((disk.real ? "real disk " : "room ") + std::to_string(room) + " of " + std::to_string(total));
        const std::string dst = out.file((disk.real ? "disk" : "room") + std::to_string(room));
        const ChildRun r = Convert(out, type, dst, disk, matStep, source);
        EXPECT_TRUE(r.errors.empty()) << r.errors.size() << " bytes on standard error: " << r.errors.substr(0, 600);
        // What is left is whole, or the messages name it.
        const auto named = [&](const std::string& f) {
            return std::any_of(r.issues.begin(), r.issues.end(), [&](const std::string& issue) {
                return issue.find(dst + "/" + f) != std::string::npos;
            });
        };
        std::vector<std::string> unnamed;
        for (const std::string& f : ListFiles(dst))
            if (!named(f)) unnamed.push_back(f);
        for (const std::string& f : DifferingFiles(unnamed, dst, whole)) ADD_FAILURE() << f << " neither whole nor named";
        // Files that belong together (a project and its frames) stay together or go together.
        const auto byStem = [](const std::string& folder) {
            std::map<std::string, std::vector<std::string>> stems;
            for (const std::string& f : ListFiles(folder)) stems[fs::path(f).replace_extension().string()].push_back(f);
            return stems;
        };
        const auto wholeStems = byStem(whole);
        for (const auto& [stem, files] : byStem(dst)) EXPECT_EQ(files, wholeStems.at(stem)) << stem;
        // A RECVIX index stays only beside frame files it lists.
        const std::vector<std::string> left = ListFiles(dst);
        if (std::find(left.begin(), left.end(), "can.rec") != left.end() && !named("can.rec")) {
            EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                                    [](const std::string& f) { return fs::path(f).extension() == ".frame"; }))
                << "can.rec without frame files";
        }
        if (room >= total) {  // room enough: the same files
            EXPECT_EQ(r.code, kXportOk);
            EXPECT_EQ(ListFiles(dst), ListFiles(whole));
            continue;
        }
        EXPECT_EQ(r.code, kXportDiskFull);
        // The file removed (or never made) is named, and why, in the user's language.
        const auto removed = std::find_if(r.issues.begin(), r.issues.end(), [&](const std::string& issue) {
            return issue.rfind("写文件失败 (磁盘空间不足), 已删除不完整的文件: " + dst + "/", 0) == 0 ||
                   issue.rfind("无法创建文件 (磁盘空间不足): " + dst + "/", 0) == 0;
        });
        EXPECT_NE(removed, r.issues.end()) << (r.issues.empty() ? "no issue" : r.issues.front());
    }
}

const int kEveryFormat[] = {kExportScopix, kExportRecvix, kExportCsvMulti, kExportCsvSingle, kExportTxt, kExportAsc,
                            kExportProvix, kExportCsv, kExportCsvDbc, kExportTrc, kExportMat, kExportBlf};
std::string TypeName(const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); }

class FullDisk : public ::testing::TestWithParam<int> {};

TEST_P(FullDisk, FailsAndLeavesWholeFilesOnly) { FillDisks(GetParam(), 0, {}); }

INSTANTIATE_TEST_SUITE_P(EveryFormat, FullDisk,
                         ::testing::ValuesIn(kEveryFormat), TypeName);

// The same on a real file system of 64 KiB, which the first write of every
// output fills.
class RealSmallDisk : public ::testing::TestWithParam<int> {};

TEST_P(RealSmallDisk, FailsAndLeavesNothingTheMessagesDoNotName) {
    if (!RealDisksCanBeMade()) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
    FillDisks(GetParam(), 0, {Disk{64 << 10, true}});
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RealSmallDisk,
                         ::testing::ValuesIn(kEveryFormat), TypeName);

TEST(FullDiskGrid, AGriddedMatFileThatDoesNotFitFailsAndTheProcessEndsCleanly) {
    // The gridded form goes through HDF5: a minute of grid makes a small file,
    // which wants some room beyond its size while it is written.
    FillDisks(kExportMat, 1, {Disk{4 << 10}, Disk{16 << 10}, Disk{1 << 20}});
}

TEST(FullDiskGrid, AGriddedMatRunFitsADiskWithRoomForItsFiles) {
    // Two files of about 530 KB on an empty disk of 2 MiB: room for both.
    // A disk a little too small for them fails cleanly all the same. The
    // disks split across entries alike (LS_GRID_DISK_PARTS, LS_GRID_DISK_PART).
    std::vector<Disk> disks;
    std::size_t index = 0;
    for (const Disk& disk : {Disk{2 << 20}, Disk{.shortBy = 100}, Disk{2 << 20, true}})
        if (testkit::InEnvPart("LS_GRID_DISK_PARTS", "LS_GRID_DISK_PART", index++) && (!disk.real || RealDisksCanBeMade()))
            disks.push_back(disk);
    FillDisks(kExportMat, 1, disks, GridSource());
}

TEST(ReadOnlyDisk, NothingIsMadeAndTheFolderThatCouldNotBeIsNamed) {
    if (!RealDisksCanBeMade()) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
    ProgramFolder program;
    testkit::TempDir out;
    for (const int type : {kExportTxt, kExportRecvix}) {
        SCOPED_TRACE(type);
        const std::string dst = out.file("ro" + std::to_string(type));
        const ChildRun r = Convert(out, type, dst, Disk{1 << 20, true, 0, true}, 0, SharedSource());
        EXPECT_EQ(r.code, kXportWriteFailed);
        EXPECT_TRUE(ListFiles(dst).empty());
        const std::string folder = type == kExportTxt ? "/CAN0_CHANNEL" : "/CH0_f0";
        const std::string named = "无法创建文件夹 (磁盘为只读): " + dst + folder;
        const std::string index = "无法创建文件 (磁盘为只读): " + dst + "/can.rec";
        EXPECT_NE(std::find(r.issues.begin(), r.issues.end(), type == kExportTxt ? named : index), r.issues.end())
            << (r.issues.empty() ? "no issue" : r.issues.front());
    }
}

// A target folder the run must make on a read-only disk: the folder is named
// first, then every source file left unconverted.
TEST(ReadOnlyDisk, ATargetFolderThatCannotBeMadeIsNamed) {
    if (!RealDisksCanBeMade()) GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
    ProgramFolder program;
    testkit::TempDir out;
    const std::string disk = out.file("ro");
    const ChildRun r = Convert(out, kExportTxt, disk, Disk{1 << 20, true, 0, true, "cards/out"}, 0, SharedSource());
    EXPECT_EQ(r.code, kXportOpenFailed);
    EXPECT_TRUE(ListFiles(disk).empty());
    EXPECT_EQ(r.issues, (std::vector<std::string>{"无法创建文件夹 (磁盘为只读): " + disk + "/cards/out",
                                                  "保留的完整输出文件: 0 个", "未转换: " + SharedSource().src + "/f0.CRF",
                                                  "未转换: " + SharedSource().src + "/f1.CRF"}));
}

// ---- What a run that filled the disk says of each source ------------------------

// A run on a disk that fills at `room` bytes, in this process (the room set here).
struct FilledRun {
    int code = -1;
    std::vector<std::wstring> issues;
    std::string log;  // what the run wrote to the log beside the program
};
FilledRun ConvertOnto(const FrameXportParams& params, const std::string& dst, std::int64_t room, std::uint32_t workers) {
    fs::create_directories(dst);
    FrameXportParams p = params;
    p.dstDir = plat::Utf8ToWide(dst);
    framexport::CFrameXportMgr manager;
    manager.SetWorkers(workers);
    FilledRun run;
    if (!manager.Init(&p)) return run;
    const std::size_t logged = testkit::ReadFile(framexport::TraceLogPath()).size();
    DiskRoom_Set(dst.c_str(), room);
    run.code = manager.Start();
    DiskRoom_Set(nullptr, -1);
    manager.GetIssues(&run.issues);
    run.log = testkit::ReadFile(framexport::TraceLogPath()).substr(logged);
    return run;
}

// The lines of a run's log that say an output was left (kept, or there in
// part) that is not there: the log says what the page and the box say.
std::string LeftButGone(const std::string& log) {
    static const std::string kLeft[] = {"已保留: ", "文件不完整: "};
    std::string gone;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = log.substr(at, end - at);
        for (const std::string& left : kLeft)
            if (const std::size_t from = line.find(left); from != std::string::npos && !fs::exists(line.substr(from + left.size())))
                gone += line + "\n";
    }
    return gone;
}

// A disk that fills at several points of a run, with one output for all
// sources (the page's largest output file, 100,000 KB), one output per
// source, and outputs split by size across the sources; the files converted
// one after the other and several at once. What the run says of each source
// is what the outputs it kept hold of it, whatever order the sources were
// read in; the removed output leads; the whole files counted are those left
// that equal the same file of a run with room enough.
TEST(FullDiskSources, EachSourceIsNamedByWhatTheKeptOutputsHold) {
    const BusCard card(4, 6000);
    struct Split {
        const char* what;
        int type;
        std::int32_t mode;
        std::uint32_t bytes;  // of an output, split by size
    };
    const Split splits[] = {{"one ASC output for all sources", kExportAsc, 1, 100000u * 1024},
                            {"an ASC output per source", kExportAsc, 2, 0},
                            {"ASC outputs split by size", kExportAsc, 1, 120000},
                            {"a BLF output per source", kExportBlf, 2, 0},
                            {"BLF outputs split by size", kExportBlf, 1, 60000}};
    testkit::TempDir out;
    std::size_t index = 0;  // the splits across entries alike (LS_SOURCES_PARTS, LS_SOURCES_PART)
    for (const Split& split : splits) {
        if (!testkit::InEnvPart("LS_SOURCES_PARTS", "LS_SOURCES_PART", index++)) continue;
        FrameXportParams p = Params(card.src, "", split.type);
        p.relativeTime = 0;
        p.splitMode = split.mode;
        p.splitValue = split.bytes;
        p.nameMode = 1;
        const std::string whole = out.file(std::string("whole") + split.what);
        ASSERT_EQ(ConvertOnto(p, whole, -1, 1).code, kXportOk);
        ASSERT_EQ(card.FramesIn(whole), (std::vector<std::size_t>{card.frames[0].size(), card.frames[1].size(),
                                                                    card.frames[2].size(), card.frames[3].size()}));
        std::int64_t total = 0;
        for (const std::string& f : ListFiles(whole)) total += static_cast<std::int64_t>(fs::file_size(whole + "/" + f));
        for (const std::uint32_t workers : {1u, 4u}) {
            for (const double at : {0.1, 0.35, 0.6, 0.85}) {
                const auto room = static_cast<std::int64_t>(static_cast<double>(total) * at);
                const std::string dst = out.file(plat::Format("%s-%u-%lld", split.what, workers, static_cast<long long>(room)));
                SCOPED_TRACE(plat::Format("%s, %u workers, the disk full at %lld of %lld bytes", split.what, workers,
                                          static_cast<long long>(room), static_cast<long long>(total)));
                const FilledRun r = ConvertOnto(p, dst, room, workers);
                EXPECT_EQ(r.code, kXportDiskFull);
                ASSERT_FALSE(r.issues.empty());
                // The output the disk did not take leads: removed, or never made.
                EXPECT_TRUE(r.issues[0].rfind(L"写文件失败 (磁盘空间不足), 已删除不完整的文件: " + plat::Utf8ToWide(dst), 0) == 0 ||
                            r.issues[0].rfind(L"无法创建文件 (磁盘空间不足): " + plat::Utf8ToWide(dst), 0) == 0)
                    << plat::WideToUtf8(r.issues[0]);
                // The files left are whole (those of the run with room) or named.
                long wholeLeft = 0;
                const std::vector<std::string> left = ListFiles(dst);
                const std::set<std::string> differing = DifferingFiles(left, dst, whole);
                for (const std::string& f : left) {
                    if (differing.count(f) == 0) {
                        ++wholeLeft;
                        continue;
                    }
                    EXPECT_TRUE(std::any_of(r.issues.begin(), r.issues.end(), [&](const std::wstring& issue) {
                        return issue.find(plat::Utf8ToWide(dst + "/" + f)) != std::wstring::npos;
                    })) << f;
                }
                EXPECT_EQ(KeptWhole(r.issues), wholeLeft) << Joined(r.issues);
                EXPECT_EQ(LeftButGone(r.log), "");
                const std::vector<std::size_t> found = card.FramesIn(dst);
                for (std::size_t i = 0; i < card.paths.size(); ++i) {
                    const std::wstring line = SourceLine(card.paths[i], found[i], card.frames[i].size());
                    const std::wstring path = plat::Utf8ToWide(card.paths[i]);
                    std::wstring said;
                    for (const std::wstring& issue : r.issues)
                        if (issue.size() > path.size() && issue.compare(issue.size() - path.size(), path.size(), path) == 0)
                            said = issue;
                    EXPECT_EQ(plat::WideToUtf8(said), plat::WideToUtf8(line))
                        << found[i] << " of " << card.frames[i].size() << " frames kept\n" << Joined(r.issues);
                }
            }
        }
    }
}

// A card of 20 files, five of them with a block that does not inflate
// ("ignore" chosen), onto a disk that fills at the thirteenth: the box's
// first line is the write that failed, then what was kept and the sources
// left, then the lines of the damaged files converted before.
TEST(FullDiskSources, ACardOfTwentyLeadsWithTheWriteThatFailed) {
    const BusCard card(20, 1500, {1, 2, 4, 6, 8});
    testkit::TempDir out;
    for (const std::int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode == 1 ? "one output for all" : "an output per source");
        FrameXportParams p = Params(card.src, "", kExportAsc);
        p.relativeTime = 0;
        p.splitMode = mode;
        p.splitValue = 100000u * 1024;
        p.nameMode = 1;
        const std::string whole = out.file("whole" + std::to_string(mode));
        ASSERT_EQ(ConvertOnto(p, whole, -1, 1).code, kXportDamaged);
        std::int64_t total = 0;
        for (const std::string& f : ListFiles(whole)) total += static_cast<std::int64_t>(fs::file_size(whole + "/" + f));
        const std::string dst = out.file("full" + std::to_string(mode));
        const FilledRun r = ConvertOnto(p, dst, total * 12 / 20 + total / 40, 0);
        EXPECT_EQ(r.code, kXportDiskFull);
        // The outputs the full disk cut, each removed (one a channel), then what was kept.
        std::size_t cause = 0;
        while (cause < r.issues.size() && r.issues[cause].rfind(L"写文件失败 (磁盘空间不足), 已删除不完整的文件: ", 0) == 0)
            ++cause;
        EXPECT_GE(cause, 1u) << Joined(r.issues);
        ASSERT_LT(cause, r.issues.size());
        EXPECT_EQ(r.issues[cause].rfind(L"保留的完整输出文件: ", 0), 0u) << Joined(r.issues);
        const std::vector<std::size_t> found = card.FramesIn(dst);
        std::vector<std::wstring> left, damage;
        for (std::size_t i = 0; i < card.paths.size(); ++i)
            if (const std::wstring line = SourceLine(card.paths[i], found[i], card.frames[i].size()); !line.empty())
                left.push_back(line);
        for (const std::wstring& issue : r.issues)
            if (issue.rfind(L"数据块损坏: ", 0) == 0) damage.push_back(issue);
        EXPECT_EQ(damage.size(), 5u);
        EXPECT_EQ(LeftButGone(r.log), "");
        std::vector<std::wstring> expected(r.issues.begin(), r.issues.begin() + static_cast<std::ptrdiff_t>(cause + 1));
        expected.insert(expected.end(), left.begin(), left.end());
        expected.insert(expected.end(), damage.begin(), damage.end());
        EXPECT_EQ(Joined(r.issues), Joined(expected));
    }
}

// Files converted at once onto a disk that fills: those ahead of the file
// the disk failed at are stopped, and what they wrote goes. The log beside
// the program names no output as kept or left in part that is not there,
// wherever the disk fills: it says what the page and the box say.
TEST(FullDiskSources, TheLogNamesNoOutputLeftThatIsGone) {
    const BusCard card(20, 1500);
    testkit::TempDir out;
    FrameXportParams p = Params(card.src, "", kExportCsv);
    p.relativeTime = 0;
    const std::string whole = out.file("whole");
    ASSERT_EQ(ConvertOnto(p, whole, -1, 1).code, kXportOk);
    std::int64_t total = 0;
    for (const std::string& f : ListFiles(whole)) total += static_cast<std::int64_t>(fs::file_size(whole + "/" + f));
    // Which files run ahead when the disk fills depends on the pace of the
    // threads: each room a few times.
    for (int twentieths = 1; twentieths < 60; ++twentieths) {
        SCOPED_TRACE(std::to_string(twentieths % 20) + "/20 of the outputs' bytes");
        const std::string dst = out.file("full" + std::to_string(twentieths));
        const FilledRun r = ConvertOnto(p, dst, total * (twentieths % 20) / 20 + total / 40, 0);
        EXPECT_EQ(r.code, kXportDiskFull);
        EXPECT_EQ(LeftButGone(r.log), "");
    }
}

TEST(FullDiskSpill, MatSamplesCopiedFromTheSpillFileThatDoNotFitFail) {
    // With a small memory budget nearly every sample goes through the spill
    // file and is copied into the output by the system: a copy the disk
    // cannot hold fails the run like a write. In this process, the room set here.
    ProgramFolder program;
    testkit::TempDir out;
    const SIGCODEC_Handle codec = LoadedCodec(out, kEngineBodyDbc);
    framexport::SetMatMemoryBudget(64u << 10);
    FrameXportParams p = Params(SharedSource().src, out.file("whole"), kExportMat);
    p.dbcHandle = codec;
    p.selectedSignals = {{"Engine", {"Speed", "Delta"}}};
    ASSERT_EQ(fxtest::Convert(p), kXportOk);
    std::int64_t total = 0;
    for (const std::string& f : ListFiles(out.file("whole")))
        total += static_cast<std::int64_t>(fs::file_size(out.file("whole/" + f)));
    for (const std::int64_t room : {std::int64_t{1} << 20, total - 100}) {
        SCOPED_TRACE("room " + std::to_string(room));
        const std::string dst = out.file("room" + std::to_string(room));
        fs::create_directories(dst);
        p.dstDir = plat::Utf8ToWide(dst);
        DiskRoom_Set(dst.c_str(), room);
        const int code = fxtest::Convert(p);
        DiskRoom_Set(nullptr, -1);
        EXPECT_EQ(code, kXportDiskFull);
        for (const std::string& f : DifferingFiles(ListFiles(dst), dst, out.file("whole"))) ADD_FAILURE() << f;
    }
    framexport::SetMatMemoryBudget(framexport::CMatBuffer::kDefaultMemoryBudget);
    SIGCODEC_Release(codec);
}

}  // namespace

}  // namespace fxtest

