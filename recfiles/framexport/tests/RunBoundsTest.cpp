// A conversion's threads and memory are the run's, not each source file's:
// a card of many short recordings starts no more threads and holds no more
// bytes than a folder of a few, and a disk that stops taking bytes holds the
// run within what it reserved. Counted by the engine and by the process's
// task list, never timed.
#include "FxTestUtil.h"

#include "recfiles/framexport/AheadPieces.h"
#include "recfiles/framexport/MatExport.h"
#include "recfiles/framexport/RunMemory.h"
#include "recfiles/framexport/SourceRecord.h"
#include "recfiles/recstore/LeBytes.h"
#include "platform/DebugOutput.h"
#include "platform/WorkerPool.h"
#include "testkit/fakes/CallGate.h"

#include <dirent.h>
#include <malloc.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <set>

namespace fxtest {
namespace {

// `files` short version-3 recordings, one after the other in time, of
// deflated blocks of about `frames` frames each (recordings differ in length)
// on two channels, every third a CAN FD frame of 64 bytes (its line is longer
// than most; with `longLines` every frame is one). The first may be a long one
// of `firstBlocks` blocks.
void WriteCard(const std::string& src, int files, int blocks, int about, bool differ = true, int firstBlocks = 0,
               bool longLines = false) {
    fs::remove_all(src);
    fs::create_directories(src);
    std::uint64_t t = 0;
    for (int f = 0; f < files; ++f) {
        rg::V3File file;
        file.tmStart = kStartUtc + static_cast<std::uint32_t>(t / 1000000);
        file.tmFirst = file.tmStart;
        const int frames = differ ? about / 2 + (f * 37) % about : about;
        for (int b = 0; b < (f == 0 && firstBlocks > 0 ? firstBlocks : blocks); ++b) {
            rg::V3Block block;
            block.compressed = true;
            for (int i = 0; i < frames; ++i, t += 1000) {
                const bool fd = longLines || i % 3 == 0;
                block.frames.push_back(V3(t, 0x100 + static_cast<std::uint32_t>(i % 7), fd ? 0x110 : 0,
                                          static_cast<std::uint8_t>(i % 2), Bytes(fd ? 64 : 8, i + f)));
            }
            file.blocks.push_back(block);
        }
        file.tmEnd = static_cast<std::uint32_t>((kT0 + t) / 1000000);
        char name[32];
        std::snprintf(name, sizeof name, "/r%04d.CRF", f);
        ASSERT_TRUE(testkit::WriteFile(src + name, rg::BuildV3(file)));
    }
}

std::set<std::string> TaskIds() {
    std::set<std::string> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ids.insert(e->d_name);
        closedir(dir);
    }
    return ids;
}

// Every thread the process has at each progress report.
struct TaskWatch : Listener {
    std::set<std::string> seen;
    void OnProgress(double percent) override {
        Listener::OnProgress(percent);
        const std::set<std::string> now = TaskIds();
        seen.insert(now.begin(), now.end());
    }
};

struct CardRun {
    int code = -1;
    framexport::RunCounts counts;
    std::size_t newThreadsSeen = 0;  // at the progress reports, beside those before the run
    std::size_t setUpLines = 0;      // trace lines that tell a slot's renderer set up
};

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The workers a card is converted with: besides the caller's thread, one set
// of worker threads for the whole run, a file lane for every two workers and
// the writers of its outputs. No other thread.
constexpr std::uint64_t kCardWorkers = 4;
constexpr std::uint64_t kMostCardThreads =
    (kCardWorkers - 1) + kCardWorkers / 2 + framexport::ConversionRun::kWriters;

// Converts with `workers`, counting what the run started: the engine's
// counts, and the threads seen at its progress reports and at its end that
// were not there before.
CardRun RunCounted(const FrameXportParams& p, std::uint32_t workers, std::uint32_t filesAtOnce = 0) {
    CardRun run;
    const std::set<std::string> before = TaskIds();
    TaskWatch watch;
    framexport::CFrameXportMgr manager;
    manager.SetWorkers(workers);
    manager.SetFilesAtOnce(filesAtOnce);
    manager.SetListener(&watch);
    if (!manager.Init(&p)) return run;
    run.code = manager.Start();
    run.counts = manager.LastRunCounts();
    const std::set<std::string> after = TaskIds();
    watch.seen.insert(after.begin(), after.end());
    for (const std::string& id : watch.seen) run.newThreadsSeen += before.count(id) == 0 ? 1 : 0;
    return run;
}

CardRun ConvertCard(int files, int blocks = 2, int about = 300, bool longLines = false,
                    std::uint32_t workers = kCardWorkers, bool differ = true, std::uint32_t filesAtOnce = 0) {
    SourceFolder folder;
    WriteCard(folder.src, files, blocks, about, differ, 0, longLines);
    FrameXportParams p = Params(folder.src, folder.dir.file("out"), kExportAsc);
    // What the run traces, seen in this process (the log file is shared with other test programs).
    struct Traced {
        std::string text;
        std::mutex mutex;
        plat::DebugSink before;
        Traced() {
            before = plat::SetDebugSink([this](const std::string& line) {
                std::lock_guard lock(mutex);
                text += line;
            });
        }
        ~Traced() { plat::SetDebugSink(before); }
    } traced;
    CardRun run = RunCounted(p, workers, filesAtOnce);
    EXPECT_EQ(CountRecordFiles(folder.dir.file("out")), 0u);
    EXPECT_EQ(ListFiles(folder.dir.file("out")).size(), static_cast<std::size_t>(files) * 2);
    run.setUpLines = Count(traced.text, "CChannelBuffer::SetBuffer");
    return run;
}

TEST(RunBounds, ThreadsAndBytesDoNotGrowWithTheFiles) {
    const CardRun few = ConvertCard(8);
    const CardRun many = ConvertCard(96);
    for (const CardRun* run : {&few, &many}) {
        EXPECT_EQ(run->code, kXportOk);
        EXPECT_GT(run->counts.threadBound, 0u);
        EXPECT_LE(run->counts.threadsStarted, run->counts.threadBound);
        EXPECT_LE(run->newThreadsSeen, run->counts.threadBound);
        EXPECT_LE(run->counts.threadBound, kMostCardThreads);
        EXPECT_LE(run->counts.threadsStarted, kMostCardThreads);
        EXPECT_LE(run->newThreadsSeen, kMostCardThreads);
        EXPECT_GT(run->counts.mostBytesHeld, 0u);
        EXPECT_LE(run->counts.mostBytesHeld, run->counts.boundBytes);
        EXPECT_EQ(run->counts.bytesOverBound, 0u);
        // What waits on the shelf for the next file is within the bound too.
        EXPECT_LE(run->counts.mostBytesKept, 2 * run->counts.boundBytes);
    }
    // Twelve times the files: not one thread more. The pool starts a thread
    // only when work waits for one, so how many of the bound a run started
    // depends on the pace; the bound itself does not. Nor does what a run
    // reserves grow with its files, but which of the files it may hold at
    // once (those converted and those done, waiting to be told) hold their
    // reserve at the same moment depends on how far the writers are behind:
    // 19.0 and 27.5 MB were seen under load for the same card. Twelve times
    // the files must not reserve anything like twelve times.
    EXPECT_EQ(many.counts.threadBound, few.counts.threadBound);
    EXPECT_LE(many.counts.boundBytes, 2 * few.counts.boundBytes);
}

// The trace log tells how each slot's renderer is set up once a run, not
// once for every file of a card: a card of short recordings logs no more of
// it than two files do.
TEST(RunBounds, TheLogTellsTheSlotsSetUpOncePerRun) {
    const CardRun two = ConvertCard(2, 1);
    const CardRun many = ConvertCard(24, 1);
    EXPECT_EQ(two.code, kXportOk);
    EXPECT_EQ(many.code, kXportOk);
    EXPECT_EQ(two.setUpLines, 2u);  // the card's two channels
    EXPECT_EQ(many.setUpLines, two.setUpLines);
}

// Recordings of long lines, a piece rendered ahead and a short one in every
// file: a line goes on in the run's next text block, so no block is grown for
// it, in a folder of four files or of many, and what the run keeps (held and
// on its shelf) is never more than it held at its most. Both hold whatever
// the threads' pace: how much a run holds at its most does (how far the
// writers are behind, whether the lanes' first files peak together), so the
// runs' most held are not compared.
TEST(RunBounds, BlocksGrownForLongLinesDoNotPileUpWithTheFiles) {
    // 2,100 lines a channel and more: a piece rendered ahead and a short one
    // rendered as it is written, in every file.
    constexpr int kBlocks = 2, kFrames = 4200;
    const CardRun few = ConvertCard(4, kBlocks, kFrames, true);
    const CardRun many = ConvertCard(32, kBlocks, kFrames, true);
    for (const CardRun* run : {&few, &many}) {
        EXPECT_EQ(run->code, kXportOk);
        EXPECT_GT(run->counts.mostBytesHeld, 0u);
        EXPECT_LE(run->counts.mostBytesKept, run->counts.mostBytesHeld);
        EXPECT_EQ(run->counts.areasGrown, 0u);
    }
}

// Recordings each of whose channels renders more text than the run's shelf
// keeps: converted one after another, each file's text blocks must serve the
// next: what the run takes from the system afresh does not grow with the
// files converted. Converted beside each other (as two workers and more
// convert them), which sizes the shelf happens to hold when a lane asks
// depends on how far the writers are behind: under load an area dropped to
// keep the shelf within its most is made again (a third more made at twelve
// files than at four was seen, half more at twenty-four), so there only what
// the run keeps is bounded, as it is at every count.
TEST(RunBounds, TextBlocksServeTheNextFilesAtEveryWorkerCount) {
    constexpr int kBlocks = 10, kFrames = 4000;  // about 20,000 long lines a channel and file
    constexpr std::uint64_t kShelf = framexport::RunMemory::kShelfBytes;
    struct Case {
        std::uint32_t workers, filesAtOnce;  // filesAtOnce 1: in turn; 0: as the workers allow
    };
    std::size_t index = 0;  // the cases split across entries alike (LS_SERVE_PARTS, LS_SERVE_PART)
    for (const Case c : {Case{2, 1}, Case{3, 1}, Case{2, 0}, Case{3, 0}, Case{4, 0}}) {
        if (!testkit::InEnvPart("LS_SERVE_PARTS", "LS_SERVE_PART", index++)) continue;
        const std::string name = std::to_string(c.workers) + " workers, files at once " + std::to_string(c.filesAtOnce);
        const CardRun few = ConvertCard(4, kBlocks, kFrames, true, c.workers, false, c.filesAtOnce);
        const CardRun more = ConvertCard(12, kBlocks, kFrames, true, c.workers, false, c.filesAtOnce);
        for (const CardRun* run : {&few, &more}) {
            EXPECT_EQ(run->code, kXportOk) << name;
            EXPECT_GT(run->counts.bytesMade, 0u) << name;
            // The shelf keeps what serves the next files, and never more
            // than its most or what the run reserved, however many areas
            // the files give back at once.
            EXPECT_GT(run->counts.mostBytesShelved, 0u) << name;
            EXPECT_LE(run->counts.mostBytesShelved, std::min(kShelf, run->counts.boundBytes)) << name;
            EXPECT_LE(run->counts.mostBytesKept, run->counts.boundBytes + kShelf) << name;
            // Recordings long enough that their text goes to the run's
            // writers, into 24 outputs: the threads are still the run's.
            EXPECT_LE(run->counts.threadsStarted, run->counts.threadBound) << name;
            EXPECT_LE(run->newThreadsSeen, run->counts.threadBound) << name;
        }
        // In turn, three times the files and frames: at most a fifth more
        // kept and made. Beside each other what a run holds at once depends
        // on how far the writers are behind (20.2 against 12.0 MB were seen
        // at a load of 35): only its bounds above hold there.
        if (c.filesAtOnce == 1) {
            EXPECT_LE(more.counts.mostBytesKept, few.counts.mostBytesKept + few.counts.mostBytesKept / 5) << name;
            EXPECT_LE(more.counts.bytesMade, few.counts.bytesMade + few.counts.bytesMade / 5) << name;
        }
    }
}

// A text area grown for lines longer than it was made for is copied, and
// drops an area from the run's shelf: on a card of short recordings of such
// lines, the next files' renderers start from the room their lines took
// before, so only the first file of each lane grows an area for each channel.
TEST(RunBounds, TextAreasGrowForTheFirstFilesOfACardOnly) {
    constexpr std::uint64_t kLanes = kCardWorkers / 2, kChannels = 2;
    const CardRun card = ConvertCard(24, 1, 300, true);
    EXPECT_EQ(card.code, kXportOk);
    EXPECT_LE(card.counts.areasGrown, kLanes * kChannels);
}

TEST(RunBounds, BinaryOutputsWorkOnTheRunsOwnThreads) {
    // BLF deflates its containers on the run's workers: such a run has no
    // threads beyond the run's own (those of its writers, at most, counted as
    // the process's threads that were not there before and are there after:
    // the workers wait for the next run).
    SourceFolder folder;
    WriteCard(folder.src, 6, 3, 2000);
    FrameXportParams p = Params(folder.src, folder.dir.file("blf"), kExportBlf);
    const std::set<std::string> before = TaskIds();
    framexport::CFrameXportMgr manager;
    manager.SetWorkers(kCardWorkers);
    ASSERT_TRUE(manager.Init(&p));
    ASSERT_EQ(manager.Start(), kXportOk);
    std::size_t newThreads = 0;
    for (const std::string& id : TaskIds()) newThreads += before.count(id) == 0 ? 1 : 0;
    const std::vector<std::string> made = ListFiles(folder.dir.file("blf"));
    EXPECT_TRUE(std::any_of(made.begin(), made.end(), [](const std::string& f) { return f.ends_with(".blf"); }));
    EXPECT_LE(manager.LastRunCounts().threadsStarted, manager.LastRunCounts().threadBound);
    EXPECT_LE(newThreads, manager.LastRunCounts().threadBound);
    EXPECT_LE(newThreads, (kCardWorkers - 1) + framexport::ConversionRun::kWriters);
}

std::map<std::string, std::string> Outputs(const std::string& dst) {
    std::map<std::string, std::string> files;
    for (const std::string& name : ListFiles(dst)) files[name] = testkit::ReadFile(dst + "/" + name);
    return files;
}

// The card's frames as signals: every identifier of the card a message, one
// long enough for the 64 bytes of its CAN FD frames.
const char* kCardDbc = R"(VERSION ""

BO_ 256 M0: 8 Ecu
 SG_ A0 : 0|16@1+ (0.5,0) [0|0] "" Dash
 SG_ B0 : 16|8@1- (1,-3) [0|0] "" Dash

BO_ 257 M1: 8 Ecu
 SG_ A1 : 0|12@1+ (1,0) [0|0] "" Dash

BO_ 258 M2: 8 Ecu
 SG_ A2 : 8|16@0+ (0.1,0) [0|0] "" Dash

BO_ 259 M3: 8 Ecu
 SG_ A3 : 4|8@1+ (1,0) [0|0] "" Dash

BO_ 260 M4: 8 Ecu
 SG_ A4 : 0|32@1+ (1,0) [0|0] "" Dash

BO_ 261 M5: 8 Ecu
 SG_ A5 : 0|8@1+ (1,0) [0|0] "" Dash
 SG_ B5 : 8|8@1+ (1,0) [0|0] "" Dash

BO_ 262 M6: 64 Ecu
 SG_ FA : 0|16@1+ (1,0) [0|0] "" Dash
 SG_ FB : 496|16@1+ (1,0) [0|0] "" Dash
)";

const std::map<std::string, std::set<std::string>> kCardSignals = {
    {"M0", {"A0", "B0"}}, {"M1", {"A1"}}, {"M2", {"A2"}},       {"M3", {"A3"}},
    {"M4", {"A4"}},       {"M5", {"A5", "B5"}}, {"M6", {"FA", "FB"}}};

// The MAT files of a card and the counts of their run; the files without
// their header text (it holds the time they were made).
std::pair<CardRun, std::map<std::string, std::string>> ConvertMatCard(const std::string& src, const std::string& dst,
                                                                      SIGCODEC_Handle codec, std::uint32_t workers) {
    FrameXportParams p = Params(src, dst, kExportMat);
    p.dbcHandle = codec;
    p.selectedSignals = kCardSignals;
    const CardRun run = RunCounted(p, workers);
    std::map<std::string, std::string> outputs;
    for (auto& [name, bytes] : Outputs(dst)) outputs[name] = bytes.substr(std::min<std::size_t>(bytes.size(), 116));
    return {run, outputs};
}

// MAT stores its signals side by side on the run's workers: a card of many
// files starts no thread beyond the run's own, however many channels and
// files, and each variable's samples keep their order (the files are those
// of a run on the caller's thread alone).
TEST(RunBounds, MatStoresOnTheRunsOwnThreads) {
    testkit::TempDir dir;
    const SIGCODEC_Handle codec = LoadedCodec(dir, kCardDbc);
    const std::string few = dir.file("few"), many = dir.file("many");
    WriteCard(few, 4, 2, 3000);
    WriteCard(many, 24, 2, 3000);  // about 30,000 frames a channel: batches beyond those in flight
    const auto [fewRun, fewFiles] = ConvertMatCard(few, dir.file("few-out"), codec, kCardWorkers);
    const auto [manyRun, manyFiles] = ConvertMatCard(many, dir.file("many-out"), codec, kCardWorkers);
    for (const CardRun* run : {&fewRun, &manyRun}) {
        EXPECT_EQ(run->code, kXportOk);
        EXPECT_GT(run->counts.threadBound, 0u);
        EXPECT_LE(run->counts.threadsStarted, run->counts.threadBound);
        EXPECT_LE(run->newThreadsSeen, run->counts.threadBound);
        EXPECT_LE(run->newThreadsSeen, (kCardWorkers - 1) + framexport::ConversionRun::kWriters);
    }
    EXPECT_EQ(manyRun.counts.threadBound, fewRun.counts.threadBound);
    EXPECT_EQ(fewFiles.size(), 8u);
    EXPECT_EQ(manyFiles.size(), 48u);  // a file for each channel of each recording

    const auto [inOrder, inOrderFiles] = ConvertMatCard(many, dir.file("in-order"), codec, 1);
    EXPECT_EQ(inOrder.code, kXportOk);
    EXPECT_EQ(inOrder.counts.threadsStarted, 0u);
    EXPECT_TRUE(inOrderFiles == manyFiles);
    SIGCODEC_Release(codec);
}

// With every thread of the run's pool held by other work, a MAT renderer's
// placing thread stores the signals itself when it waits for a batch, and
// holds no more than the batch it collects and those in flight however many
// frames come; the samples are those a renderer stores on its own thread.
TEST(RunBounds, MatHoldsAFewBatchesWhileThePoolsThreadsAreBusy) {
    testkit::TempDir dir;
    const SIGCODEC_Handle codec = LoadedCodec(dir, kCardDbc), alone = LoadedCodec(dir, kCardDbc);
    plat::WorkerPool pool(3);
    struct Held {
        std::atomic<int> busy{0};
        std::atomic<bool> free{false};
        std::vector<std::future<void>> jobs;
        ~Held() {
            free = true;
            free.notify_all();
            for (std::future<void>& job : jobs) job.wait();
        }
    } held;
    for (unsigned i = 0; i < pool.Threads(); ++i)
        held.jobs.push_back(pool.Submit([&held] {
            held.busy.fetch_add(1);
            held.busy.notify_all();
            held.free.wait(false);
        }));
    for (int n; (n = held.busy.load()) < static_cast<int>(pool.Threads());) held.busy.wait(n);

    framexport::CMatBuffer onPool(codec, false, kCardSignals, 64u << 20), onItsOwn(alone, false, kCardSignals, 64u << 20);
    onPool.SetRenderPool(&pool);
    std::uint8_t r[framexport::matrec::kRecordSize] = {};
    for (std::uint32_t i = 0; i < 150000; ++i) {  // about nine batches
        const bool fd = i % 7 == 6;  // M6's 64 bytes
        recstore::PutLe32(r, 0x100 + i % 7);
        r[framexport::matrec::kLength] = fd ? 64 : 8;
        r[framexport::matrec::kFd] = fd ? 1 : 0;
        for (int k = 0; k < 64; ++k)
            r[framexport::matrec::kData + k] = k < r[framexport::matrec::kLength] ? static_cast<std::uint8_t>(i * 13 + k * i / 7) : 0;
        recstore::PutLe64(r + framexport::matrec::kAbsolute, i * 1000ull);
        ASSERT_TRUE(onPool.AddRecord(r, sizeof r)) << i;
        ASSERT_TRUE(onItsOwn.AddRecord(r, sizeof r));
    }
    const MatVariableSet& stored = onPool.Variables();
    const MatVariableSet& expected = onItsOwn.Variables();
    EXPECT_LE(onPool.MostBatchesHeld(), framexport::CMatBuffer::kInFlight + 1);
    ASSERT_EQ(stored.variables.size(), 10u);
    ASSERT_EQ(stored.variables.size(), expected.variables.size());
    for (const auto& [name, series] : expected.variables) {
        const auto found = stored.variables.find(name);
        ASSERT_NE(found, stored.variables.end()) << name;
        EXPECT_FALSE(series.times.empty()) << name;
        EXPECT_TRUE(found->second.times == series.times) << name;
        EXPECT_TRUE(found->second.values == series.values) << name;
    }
    SIGCODEC_Release(codec);
    SIGCODEC_Release(alone);
}

// Holds every write of rendered text at the gate while it is closed (the
// headers, written as their files open, pass).
class GatedWriter : public framexport::IOutputWriter {
public:
    explicit GatedWriter(testkit::CallGate& gate) : gate_(gate) {}
    std::uint32_t Write(int handle, const void* data, std::uint32_t length, int* error) override {
        return framexport::RecstoreWriter().Write(handle, data, length, error);
    }
    std::uint64_t WriteGather(int handle, const framexport::TextSlices& slices, int* error) override {
        gate_.Pass();
        return framexport::RecstoreWriter().WriteGather(handle, slices, error);
    }
    bool ServesFilesAtOnce() const override { return true; }

private:
    testkit::CallGate& gate_;
};

// The files of a card converted with `filesAtOnce` at most (0: as many as
// the run's eight workers allow), each into outputs of its own.
framexport::RunCounts ConvertCardAtOnce(const std::string& src, const std::string& dst, std::uint32_t filesAtOnce,
                                        int type = kExportCsv) {
    FrameXportParams p = Params(src, dst, type);
    framexport::CFrameXportMgr manager;
    manager.SetWorkers(8);
    manager.SetFilesAtOnce(filesAtOnce);
    EXPECT_TRUE(manager.Init(&p));
    EXPECT_EQ(manager.Start(), kXportOk);
    return manager.LastRunCounts();
}

// A card of short recordings gives each file too little to share among the
// workers: it is converted two files at a time however many threads the run
// has, and holds what two files at once hold, not a read area, records and
// text for every two workers. Recordings long enough to keep the workers
// busy still go as many at once as the threads allow.
TEST(RunBounds, ACardOfShortRecordingsHoldsWhatTwoFilesAtOnceHold) {
    SourceFolder shortCard, longCard;
    WriteCard(shortCard.src, 48, 1, 300);
    WriteCard(longCard.src, 4, 12, 4000, false);
    for (const auto& e : fs::directory_iterator(shortCard.src))
        ASSERT_LE(fs::file_size(e.path()), framexport::CFrameXportMgr::kShortFileBytes) << e.path();
    for (const auto& e : fs::directory_iterator(longCard.src))
        ASSERT_GT(fs::file_size(e.path()), framexport::CFrameXportMgr::kShortFileBytes) << e.path();

    const framexport::RunCounts shortAll = ConvertCardAtOnce(shortCard.src, shortCard.dir.file("all"), 0);
    const framexport::RunCounts shortTwo = ConvertCardAtOnce(shortCard.src, shortCard.dir.file("two"), 2);
    EXPECT_EQ(shortAll.threadBound, shortTwo.threadBound);
    // Two lanes' read areas and two short files' text: less than a third read area.
    EXPECT_LT(shortAll.mostBytesHeld,
              (framexport::CFrameXportMgr::kShortFilesAtOnce + 1) * framexport::CFrameXportMgr::kReadSize);
    EXPECT_TRUE(Outputs(shortCard.dir.file("all")) == Outputs(shortCard.dir.file("two")));

    const framexport::RunCounts longAll = ConvertCardAtOnce(longCard.src, longCard.dir.file("all"), 0);
    const framexport::RunCounts longTwo = ConvertCardAtOnce(longCard.src, longCard.dir.file("two"), 2);
    EXPECT_EQ(longAll.threadBound, longTwo.threadBound + 2);  // four files at once
}

// A laptop's two cores (and three) convert two files at once: one file's
// placing waits on its reads and its writes, and the other file is converted
// meanwhile. The run's bound counts the two file lanes beside its pool and
// writers, no thread more is seen, and the outputs are those of the files
// converted one after the other.
TEST(RunBounds, TwoAndThreeWorkersConvertTwoFilesAtOnce) {
    SourceFolder card;
    // (Recordings no card of short ones: those go one after the other on two workers.)
    WriteCard(card.src, 6, 6, 3000);
    for (const auto& e : fs::directory_iterator(card.src))
        ASSERT_GT(fs::file_size(e.path()), framexport::CFrameXportMgr::kShortFileBytes) << e.path();
    for (const std::uint32_t workers : {2u, 3u}) {
        const std::string w = std::to_string(workers);
        FrameXportParams atOnce = Params(card.src, card.dir.file("at-once" + w), kExportAsc);
        const CardRun beside = RunCounted(atOnce, workers);
        FrameXportParams inTurn = Params(card.src, card.dir.file("in-turn" + w), kExportAsc);
        framexport::CFrameXportMgr manager;
        manager.SetWorkers(workers);
        manager.SetFilesAtOnce(1);
        ASSERT_TRUE(manager.Init(&inTurn));
        ASSERT_EQ(manager.Start(), kXportOk);
        const std::uint64_t runsOwn = (workers - 1) + framexport::ConversionRun::kWriters;
        EXPECT_EQ(manager.LastRunCounts().threadBound, runsOwn) << w;

        EXPECT_EQ(beside.code, kXportOk) << w;
        EXPECT_EQ(beside.counts.threadBound, runsOwn + 2) << w;
        EXPECT_LE(beside.counts.threadsStarted, beside.counts.threadBound) << w;
        EXPECT_LE(beside.newThreadsSeen, beside.counts.threadBound) << w;
        const auto outputs = Outputs(card.dir.file("at-once" + w));
        EXPECT_EQ(outputs.size(), 12u) << w;
        EXPECT_TRUE(outputs == Outputs(card.dir.file("in-turn" + w))) << w;
    }
}

// Where the file lanes take every worker (two lanes on a laptop's two
// cores), each file is rendered and written on its lane's thread: the run
// starts its two lanes and neither a pool thread nor a writer, whose
// hand-overs would only take a processor from the other file. A card of
// short recordings there goes one file after the other on the caller's
// thread: no thread at all. The outputs are those of one worker.
TEST(RunBounds, FilesThatTakeEveryWorkerKeepToTheirOwnThreads) {
    struct Case {
        const char* name;
        int files, blocks, about;
        bool shortOnes;
        std::uint64_t threads;
    };
    for (const Case& c : {Case{"long recordings", 4, 12, 4000, false, 2}, Case{"short recordings", 12, 1, 300, true, 0}}) {
        SCOPED_TRACE(c.name);
        SourceFolder card;
        WriteCard(card.src, c.files, c.blocks, c.about, false);
        for (const auto& e : fs::directory_iterator(card.src))
            ASSERT_EQ(fs::file_size(e.path()) <= framexport::CFrameXportMgr::kShortFileBytes, c.shortOnes) << e.path();
        const CardRun two = RunCounted(Params(card.src, card.dir.file("two"), kExportCsv), 2);
        EXPECT_EQ(two.code, kXportOk);
        EXPECT_EQ(two.counts.threadsStarted, c.threads);
        EXPECT_LE(two.newThreadsSeen, c.threads);
        const CardRun one = RunCounted(Params(card.src, card.dir.file("one"), kExportCsv), 1);
        EXPECT_EQ(one.code, kXportOk);
        const auto outputs = Outputs(card.dir.file("two"));
        EXPECT_EQ(outputs.size(), static_cast<std::size_t>(2 * c.files));
        EXPECT_TRUE(outputs == Outputs(card.dir.file("one")));
    }
}

// A lane tells its file's progress by waking the telling, which moves the
// bar. Without anyone to tell, a card of short recordings wakes it for the
// files done only, not for every tenth of the file at the bar; told, the bar
// still moves within the files. (Four workers: on two, such a card goes one
// file after the other.)
TEST(RunBounds, ProgressWakesTheTellingOnlyWhenSomeoneListens) {
    SourceFolder card;
    WriteCard(card.src, 12, 1, 2000);
    for (const bool listens : {false, true}) {
        SCOPED_TRACE(listens ? "told" : "nobody told");
        Listener listener;
        framexport::CFrameXportMgr manager;
        manager.SetWorkers(4);
        if (listens) manager.SetListener(&listener);
        FrameXportParams p = Params(card.src, card.dir.file(listens ? "told" : "quiet"), kExportAsc);
        ASSERT_TRUE(manager.Init(&p));
        ASSERT_EQ(manager.Start(), kXportOk);
        const std::uint64_t wakes = manager.LastRunCounts().progressWakes;
        if (listens) {
            EXPECT_GT(wakes, 0u);
            EXPECT_FALSE(listener.progress.empty());
        } else {
            EXPECT_EQ(wakes, 0u);
        }
    }
    EXPECT_TRUE(Outputs(card.dir.file("quiet")) == Outputs(card.dir.file("told")));
}

// One long recording is converted through the one exporter of the run, as
// files one after the other are: its renderers take the share of memory a
// file of a card takes, not the whole. Otherwise its text held creeps
// toward what they reserve as the file grows (about 73 MB), far beyond what
// a card of the same frames holds at once. What a card reserves depends on
// how many of its files happen to run at once, so the lone file is held
// against one file of the card converted alone (its share does not grow
// with its length) and against a lane's read areas and text lent.
TEST(RunBounds, ALoneLongRecordingReservesNoMoreThanACardOfItsFrames) {
    SourceFolder lone, part;
    WriteCard(lone.src, 1, 48, 4000, false);
    WriteCard(part.src, 1, 12, 4000, false);
    constexpr std::uint64_t kLane =
        3 * std::uint64_t{framexport::CFrameXportMgr::kReadSize} + 2 * framexport::kMostTextLent;
    std::size_t index = 0;  // the cases split across entries alike (LS_LONE_PARTS, LS_LONE_PART)
    for (const int type : {kExportTxt, kExportAsc, kExportCsv, kExportTrc}) {
        for (const std::uint32_t workers : {2u, 8u}) {
            if (!testkit::InEnvPart("LS_LONE_PARTS", "LS_LONE_PART", index++)) continue;
            const std::string name = std::to_string(type) + ", " + std::to_string(workers) + " workers";
            const std::string t = std::to_string(type) + "-" + std::to_string(workers);
            const CardRun one = RunCounted(Params(lone.src, lone.dir.file("out" + t), type), workers);
            const CardRun short12 = RunCounted(Params(part.src, part.dir.file("out" + t), type), workers);
            EXPECT_EQ(one.code, kXportOk) << name;
            EXPECT_EQ(short12.code, kXportOk) << name;
            EXPECT_GT(one.counts.boundBytes, framexport::CFrameXportMgr::kReadSize) << name;
            EXPECT_LE(one.counts.boundBytes, short12.counts.boundBytes) << name;
            EXPECT_LE(one.counts.boundBytes, kLane) << name;
            EXPECT_LE(one.counts.mostBytesHeld, one.counts.boundBytes) << name;
        }
    }
}

// A short recording's text goes to its outputs as it is rendered: its
// records stay with the reader until the outputs are written, and the run
// holds no text of it, in any text format. Beside the lanes' read areas (a
// whole number of them) the run holds nothing but text.
TEST(RunBounds, AShortRecordingsTextIsNeverHeldWhole) {
    SourceFolder card;
    WriteCard(card.src, 12, 1, 600);
    for (int type : {kExportTxt, kExportAsc, kExportCsv, kExportTrc}) {
        const std::string dst = card.dir.file("out" + std::to_string(type));
        const framexport::RunCounts counts = ConvertCardAtOnce(card.src, dst, 0, type);
        std::uintmax_t smallest = UINTMAX_MAX;
        for (const std::string& name : ListFiles(dst)) smallest = std::min(smallest, fs::file_size(dst + "/" + name));
        ASSERT_EQ(ListFiles(dst).size(), 24u);
        EXPECT_LT(counts.mostBytesHeld % framexport::CFrameXportMgr::kReadSize, smallest) << type;
    }
}

// What the allocator holds, at its most, at the progress reports of a run,
// the reports kept nowhere.
struct HeapWatch : IFrameXport::IOnTransDataListener {
    std::size_t most = 0;
    static std::size_t Held() {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }
    void OnProgress(double) override { most = std::max(most, Held()); }
    void OnMessage(const wchar_t*) override {}
};

// The heap a card of `files` short recordings holds at its most beyond what
// was held before its run, the run's threads and shelf made by a run before.
std::size_t HeapOfCard(int files) {
    SourceFolder folder;
    WriteCard(folder.src, files, 1, 200);
    framexport::CFrameXportMgr manager;
    manager.SetWorkers(8);
    HeapWatch watch;
    manager.SetListener(&watch);
    FrameXportParams warm = Params(folder.src, folder.dir.file("warm"), kExportCsv);
    EXPECT_TRUE(manager.Init(&warm));
    EXPECT_EQ(manager.Start(), kXportOk);
    FrameXportParams p = Params(folder.src, folder.dir.file("out"), kExportCsv);
    EXPECT_TRUE(manager.Init(&p));
    const std::size_t before = HeapWatch::Held();
    watch.most = before;
    EXPECT_EQ(manager.Start(), kXportOk);
    watch.OnProgress(100.0);
    return watch.most - before;
}

// What a run keeps for each file of a card (its name, its outputs' names,
// its place in the order) is a few hundred bytes: a thousand short
// recordings do not keep their names twice, their outputs' folders once for
// every file, nor the lane of every file told.
TEST(RunBounds, ACardKeepsLittleMoreThanTheNamesOfEachFile) {
    // Enough files more that what happens to be held at a report (an exporter
    // a lane has not let go yet, a message not yet told) is not taken for
    // bytes each file keeps: tens of KB, 300 bytes a file over 200 files.
    constexpr int kFew = 20, kMany = 420;
    const std::size_t few = HeapOfCard(kFew);
    const std::size_t many = HeapOfCard(kMany);
    const std::size_t perFile = (many - std::min(many, few)) / (kMany - kFew);
    EXPECT_LE(perFile, 320u) << "few " << few << " many " << many;
}

// What each output knows of the sources it holds is a range of frames for
// each source it took, not a list of its frames: as many ranges as an
// output took sources, whatever the frames.
TEST(RunBounds, OutputsKnowTheirSourcesByRangesNotByFrames) {
    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint32_t value;
        int blocks;               // of 2,000 frames a file, on two channels
        std::uint64_t ranges;
    };
    const Case cases[] = {
        {"an output per source", 2, 0, 2, 3 * 2},
        {"an output per source, four times the frames", 2, 0, 8, 3 * 2},
        {"one output for all", 1, 100000u * 1024, 2, 3 * 2},
        {"one output for all, four times the frames", 1, 100000u * 1024, 8, 3 * 2},
        // 3,000 frames a file on each channel, outputs of 2,000: per channel
        // [0] of the first, [1] of the first and second, [2] of the second,
        // [3] and [4] of the third.
        {"outputs of 2,000 frames", 0, 2000, 3, 6 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceFolder folder;
        WriteCard(folder.src, 3, c.blocks, 2000, false);
        for (const std::uint32_t workers : {1u, 4u}) {
            framexport::CFrameXportMgr manager;
            manager.SetWorkers(workers);
            FrameXportParams p = Params(folder.src, folder.dir.file("out" + std::to_string(workers)), kExportTxt);
            p.splitMode = c.mode;
            p.splitValue = c.value;
            p.nameMode = 1;
            ASSERT_TRUE(manager.Init(&p));
            ASSERT_EQ(manager.Start(), kXportOk);
            EXPECT_EQ(manager.LastRunCounts().sourceSpans, c.ranges) << workers << " workers";
        }
    }
}

// The accounts a run keeps for its files are given back count for count,
// and a card of files that placed all they read keeps a few counts a file,
// not whole accounts.
TEST(RunBounds, TheAccountsOfACardKeepTheirCountsInFewBytes) {
    framexport::SourceAccount plain;
    plain.frames = plain.placed = 2000;
    plain.lastMicros = 1700000000123456ull;
    framexport::SourceAccount damaged = plain;
    damaged.Read(5);  // a step back
    damaged.dropped[framexport::kDropLength] = 3;
    damaged.dropped[framexport::kDropOther] = ~std::uint64_t{0};
    damaged.outside = 1;
    damaged.restarts = 2;
    damaged.firstRestartAt = 77;
    framexport::SourceAccount every;
    std::uint64_t n = 1;
    framexport::SourceAccount::EachCount(every, [&](std::uint64_t& count) { count = n++ << 40; });
    const framexport::SourceAccount table[] = {plain, damaged, every, framexport::SourceAccount{}};

    constexpr std::size_t kFiles = 1000;
    framexport::AccountBook book;
    book.Reset(kFiles);
    for (std::size_t i = kFiles; i-- > 0;) book.Keep(i, plain);  // lanes keep them in any order
    book.Keep(30, every);  // given up below, after the run's end
    for (std::size_t i = 0; i < std::size(table); ++i) book.Keep(10 * i, table[i]);
    const std::vector<framexport::SourceAccount> all = book.All();
    ASSERT_EQ(all.size(), kFiles);
    for (std::size_t i = 0; i < kFiles; ++i) {
        const framexport::SourceAccount& expected = i % 10 == 0 && i / 10 < std::size(table) ? table[i / 10] : plain;
        EXPECT_EQ(std::memcmp(&all[i], &expected, sizeof expected), 0) << "file " << i;
    }
    // Eight bytes a file and three counts; twice the counts while the area has room to grow.
    EXPECT_LE(book.BytesHeld() / kFiles, 8u + 2 * 3 * 8u) << book.BytesHeld();
}

TEST(RunBounds, AStalledDiskHoldsNoMoreThanTheBound) {
    SourceFolder folder;
    // Several full batches of text for each output, so that they pile up before the disk.
    WriteCard(folder.src, 4, 12, 4000, false);
    FrameXportParams p = Params(folder.src, folder.dir.file("held"), kExportAsc);

    testkit::CallGate gate;
    GatedWriter writer(gate);
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> waits;  // held, bound when a part waited
    int code = -1;
    framexport::RunCounts counts;
    {
        framexport::CFrameXportMgr manager(&writer);
        manager.SetWorkers(4);
        manager.WatchMemory([&](std::uint64_t held, std::uint64_t bound) {
            std::lock_guard lock(mutex);
            waits.emplace_back(held, bound);
            gate.Open();  // the disk takes bytes again
        });
        ASSERT_TRUE(manager.Init(&p));
        gate.Close();
        code = manager.Start();
        counts = manager.LastRunCounts();
    }
    EXPECT_EQ(code, kXportOk);
    ASSERT_FALSE(waits.empty()) << "the run never waited for the held disk";
    for (const auto& [held, bound] : waits) EXPECT_LE(held, bound);
    EXPECT_LE(counts.mostBytesHeld, counts.boundBytes);
    EXPECT_EQ(counts.bytesOverBound, 0u);

    // The files one after the other through one exporter: the same bytes.
    // Each file, in turn or on a lane, takes a file's share of the text, so
    // converting two at once reserves no more than that run did and the
    // second lane's read area.
    FrameXportParams one = Params(folder.src, folder.dir.file("one"), kExportAsc);
    framexport::CFrameXportMgr inTurn;
    inTurn.SetWorkers(4);
    inTurn.SetFilesAtOnce(1);
    ASSERT_TRUE(inTurn.Init(&one));
    ASSERT_EQ(inTurn.Start(), kXportOk);
    EXPECT_EQ(inTurn.LastRunCounts().threadBound, counts.threadBound - 2);  // the two file lanes
    EXPECT_LE(counts.boundBytes, inTurn.LastRunCounts().boundBytes + framexport::CFrameXportMgr::kReadSize + 64 * 1024);
    const auto held = Outputs(folder.dir.file("held"));
    EXPECT_EQ(held.size(), 8u);
    EXPECT_TRUE(held == Outputs(folder.dir.file("one")));
}

// Rows of DBC signals: a timed recording of many messages of many signals
// each makes long rows, and a batch holds as many rows as its frames allow,
// far fewer than its capacity. What such a run reserves is what it can hold:
// with the disk held, what it holds when it waits for the disk is no less
// than a quarter of its reserve. A reserve of rows it can never hold would
// bound nothing.
TEST(RunBounds, SignalRowsReserveWhatTheirBatchesHold) {
    SourceFolder folder;
    constexpr int kMessages = 64, kSignals = 8;
    std::string dbc = "VERSION \"\"\n\nBU_: Ecu\n\n";
    std::string ini = "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=" + std::to_string(kMessages) + "\r\n";
    for (int m = 0; m < kMessages; ++m) {
        dbc += "BO_ " + std::to_string(0x100 + m) + " M" + std::to_string(m) + ": 8 Ecu\n";
        for (int s = 0; s < kSignals; ++s)
            dbc += " SG_ S" + std::to_string(m) + "_" + std::to_string(s) + " : " + std::to_string(8 * s) +
                   "|8@1+ (0.5,-7) [0|0] \"\" Ecu\n";
        dbc += "\n";
        ini += "[TRG" + std::to_string(m) + "]\r\nChnl=0\r\nIdS=" + std::to_string(0x100 + m) + "\r\nOp=0\r\n";
    }
    const SIGCODEC_Handle codec = LoadedCodec(folder.dir, dbc.c_str());
    ASSERT_TRUE(testkit::WriteFile(folder.src + "/dev.ini", ini));
    // One recording of some 4,000 rows: more text than a renderer lends.
    rg::V3File file;
    file.tmStart = kStartUtc;
    file.tmFirst = kStartUtc;
    std::uint64_t t = 0;
    for (int b = 0; b < 64; ++b) {
        rg::V3Block block;
        block.compressed = true;
        for (int i = 0; i < 4096; ++i, t += 100)
            block.frames.push_back(V3(t, 0x100 + static_cast<std::uint32_t>(i % kMessages), 0, 0, Bytes(8, i * 7 + b)));
        file.blocks.push_back(block);
    }
    file.tmEnd = static_cast<std::uint32_t>((kT0 + t) / 1000000);
    ASSERT_TRUE(testkit::WriteFile(folder.src + "/signals.CRF", rg::BuildV3(file)));

    FrameXportParams p = Params(folder.src, folder.dir.file("rows"), kExportCsvDbc);
    p.dbcPath = plat::Utf8ToWide(folder.dir.file("net.dbc"));
    p.dbcHandle = codec;
    testkit::CallGate gate;
    GatedWriter writer(gate);
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> waits;  // held, bound when a part waited
    framexport::RunCounts counts;
    int code = -1;
    {
        framexport::CFrameXportMgr manager(&writer);
        manager.SetWorkers(2);
        manager.WatchMemory([&](std::uint64_t held, std::uint64_t bound) {
            std::lock_guard lock(mutex);
            waits.emplace_back(held, bound);
            gate.Open();
        });
        ASSERT_TRUE(manager.Init(&p));
        gate.Close();
        code = manager.Start();
        counts = manager.LastRunCounts();
    }
    SIGCODEC_Release(codec);
    EXPECT_EQ(code, kXportOk);
    EXPECT_EQ(ListFiles(folder.dir.file("rows")).size(), 1u);
    ASSERT_FALSE(waits.empty()) << "the run never waited for the held disk";
    const auto [held, bound] = waits.front();
    EXPECT_LE(held, bound);
    EXPECT_LE(bound, 4 * held) << "held " << held << " bound " << bound;
    EXPECT_LE(counts.boundBytes, 4 * held) << "held " << held << " bound " << counts.boundBytes;
    EXPECT_EQ(counts.bytesOverBound, 0u);
}

// A Stop lets through at most the piece each file lane is placing: a long
// recording stopped while its text waits for a held disk, beside short ones
// converted ahead of their turn, ends at once. The run names what it cut and
// what it left; what it kept is what it cut.
TEST(RunBounds, AStopLetsThroughNoMoreThanAPiecePerLane) {
    SourceFolder folder;
    constexpr int kFiles = 12;
    constexpr std::size_t kLanes = 3;
    WriteCard(folder.src, kFiles, 2, 300, true, 1200);  // the first 180,000 frames, 90,000 a channel
    const std::string dst = folder.dir.file("out");
    FrameXportParams p = Params(folder.src, dst, kExportAsc);

    testkit::CallGate gate;
    GatedWriter writer(gate);
    framexport::CFrameXportMgr manager(&writer);
    manager.SetWorkers(8);
    manager.SetFilesAtOnce(kLanes);
    // The short files' text never fills a renderer's share: the first wait is
    // the long one's, in the middle of its records.
    std::atomic<int> waits{0};
    manager.WatchMemory([&](std::uint64_t, std::uint64_t) {
        if (waits.fetch_add(1) == 0) manager.Stop();
        gate.Open();
    });
    ASSERT_TRUE(manager.Init(&p));
    gate.Close();
    EXPECT_EQ(manager.Start(), kXportOk);  // a stopped run's code; its issues say it stopped
    ASSERT_GT(waits.load(), 0) << "the long file never waited for the held disk";

    constexpr std::uint64_t kPieceRecords = framexport::CFrameXportMgr::kBesidePieceBytes / framexport::kV3RecordSize;
    EXPECT_LE(manager.LastRunCounts().placedAfterStop, kLanes * kPieceRecords);

    std::vector<std::wstring> issues;
    manager.GetIssues(&issues);
    const auto named = [&](const std::wstring& line) {
        return std::find(issues.begin(), issues.end(), line) != issues.end();
    };
    const std::vector<std::string> kept = ListFiles(dst);
    ASSERT_EQ(kept.size(), 2u);  // the long file's two channels, each cut
    for (const std::string& name : kept) {
        EXPECT_NE(name.find("_r0000."), std::string::npos) << name;
        EXPECT_TRUE(named(L"转换已停止, 文件不完整, 已保留: " + plat::Utf8ToWide(dst + "/" + name))) << name;
        EXPECT_LT(Lines(testkit::ReadFile(dst + "/" + name)).size(), 90000u) << name;
    }
    EXPECT_EQ(KeptWhole(issues), 0);
    EXPECT_TRUE(named(L"只转换了一部分: " + plat::Utf8ToWide(folder.src + "/r0000.CRF")));
    for (int f = 1; f < kFiles; ++f) {
        char source[32];
        std::snprintf(source, sizeof source, "/r%04d.CRF", f);
        EXPECT_TRUE(named(L"未转换: " + plat::Utf8ToWide(folder.src + source))) << source;
    }
}

// The shelf of a run's large areas, through files whose pieces ask for rooms
// of every size and grow some of them: what it keeps for later files stays
// within what the run reserved, however many files come.
TEST(RunBounds, TheShelfKeepsNoMoreThanTheRunReserved) {
    framexport::RunMemory memory;
    std::mt19937 random(91);
    constexpr std::uint64_t kReserved = 4u << 20;  // one renderer's at a time
    std::uint64_t keptAfterFew = 0;
    for (int file = 0; file < 400; ++file) {
        memory.Reserve(kReserved);
        std::vector<plat::RawArea<char>> taken;
        std::uint64_t bytes = 0;
        while (bytes < kReserved / 2) {
            const std::size_t room = 2000 + random() % 300000;
            taken.push_back(memory.Borrow(room));
            const std::size_t before = taken.back().size();
            if (random() % 2 == 0) {  // a piece whose lines were longer than most
                taken.back().Resize(before + before / 2 + 1000, 0);
                memory.Regrown(before, taken.back().size());
            }
            bytes += taken.back().size();
        }
        for (plat::RawArea<char>& area : taken) memory.GiveBack(std::move(area));
        memory.Unreserve(kReserved);
        if (file == 20) keptAfterFew = memory.MostKept();
    }
    EXPECT_EQ(memory.MostBound(), kReserved);
    EXPECT_LE(memory.MostKept(), 2 * kReserved);
    EXPECT_LE(memory.MostKept(), keptAfterFew + keptAfterFew / 5);
    EXPECT_EQ(memory.Held(), 0u);
}

// Files whose whole pieces ask for rooms a little apart (their lines' room
// learned a little larger) and whose last pieces are short, each of its own
// length: from the second file on, the whole pieces' areas come from the
// shelf, and what the run makes afresh is no more than the short ones'.
TEST(RunBounds, TheShelfLendsTheWholePiecesAgainWhateverTheShortOnes) {
    framexport::RunMemory memory;
    std::mt19937 random(7);
    constexpr int kWhole = 10;  // a file's whole pieces, about 6 MB: the shelf keeps them all
    memory.Reserve(std::uint64_t{32} << 20);
    std::uint64_t shortMade = 0, madeAfterFirst = 0;
    for (int file = 0; file < 60; ++file) {
        std::vector<plat::RawArea<char>> taken;
        for (int piece = 0; piece < kWhole; ++piece) taken.push_back(memory.Borrow(2048 * (300 + random() % 12) + 1000));
        for (int piece = 0; piece < 2; ++piece) {
            const std::uint64_t before = memory.Made();
            taken.push_back(memory.Borrow(20000 + random() % 150000));
            if (file > 0) shortMade += memory.Made() - before;
        }
        if (file == 0) madeAfterFirst = memory.Made();
        for (plat::RawArea<char>& area : taken) memory.GiveBack(std::move(area));
    }
    EXPECT_LE(memory.Made(), madeAfterFirst + shortMade);
    EXPECT_LE(memory.MostKept(), memory.MostHeld());
}

}  // namespace
}  // namespace fxtest
