// A run stopped, or whose disk refuses a write, at any moment leaves what a
// user can trust. A bounded, seeded run over cards of many short recordings
// (two files at a time), of a few long ones (four at a time) and of both, in
// the text formats, BLF and MAT, each source into outputs of its own or all
// into outputs rotated by frame count, on eight workers and on two (the files
// in turn). Each run is stopped from a second thread after its k-th progress
// report or message, or from within its listener, or its writer refuses every
// write from the n-th on, or every write of one output, or refuses and the
// user stops the run at the first refusal. Against the same
// card's uninterrupted run: never plain success after a loss; every output
// left is whole (the same bytes) or named in the issues; the outputs of the
// files after the one the run ended at are gone; the bar never goes back;
// the run ends.
#include "FxTestUtil.h"

#include "recfiles/framexport/SourceRecord.h"
#include "recfiles/recstore/RecStore.h"
#include "testkit/Mutation.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace fxtest {
namespace stopanywhere {

// Three cards below one folder: each file one after the other in time, on
// two channels, classic frames of 0x100 (decoded for MAT) and CAN FD ones.
struct Cards {
    testkit::TempDir dir;
    std::string shortCard = dir.file("short"), longCard = dir.file("long"), mixedCard = dir.file("mixed");
    SIGCODEC_Handle codec = LoadedCodec(dir, kEngineBodyDbc);

    Cards() {
        // Ten recordings of a few hundred frames: all no larger than kShortFileBytes.
        WriteCard(shortCard, std::vector<int>(10, 1));
        // Four of eight blocks of 2,500 frames.
        WriteCard(longCard, std::vector<int>(4, 8));
        // Three long and three short: not mostly short.
        WriteCard(mixedCard, {8, 1, 8, 1, 1, 8});
    }
    ~Cards() { SIGCODEC_Release(codec); }

    // One file for each entry, of that many blocks; a one-block file is short.
    static void WriteCard(const std::string& src, const std::vector<int>& blocks) {
        fs::create_directories(src);
        std::uint64_t t = 0;
        for (std::size_t f = 0; f < blocks.size(); ++f) {
            rg::V3File file;
            file.tmStart = kStartUtc + static_cast<std::uint32_t>(t / 1000000);
            file.tmFirst = file.tmStart;
            const int frames = blocks[f] == 1 ? 300 + static_cast<int>(f) * 17 : 2500;
            for (int b = 0; b < blocks[f]; ++b) {
                rg::V3Block block;
                block.compressed = true;
                for (int i = 0; i < frames; ++i, t += 1000) {
                    const bool fd = i % 3 == 0;
                    block.frames.push_back(V3(t, fd ? 0x200 : 0x100, fd ? 0x110 : 0, static_cast<std::uint8_t>(i % 2),
                                              Bytes(fd ? 64 : 8, i + static_cast<int>(f) * 5 + b)));
                }
                file.blocks.push_back(block);
            }
            file.tmEnd = static_cast<std::uint32_t>((kT0 + t) / 1000000);
            char name[32];
            std::snprintf(name, sizeof name, "/s%02zu.CRF", f);
            ASSERT_TRUE(testkit::WriteFile(src + name, rg::BuildV3(file)));
        }
        if (blocks[0] == 1) {
            ASSERT_LE(fs::file_size(src + "/s00.CRF"), framexport::CFrameXportMgr::kShortFileBytes);
        } else {
            ASSERT_GT(fs::file_size(src + "/s00.CRF"), framexport::CFrameXportMgr::kShortFileBytes);
        }
    }
};

// Refuses, as a full disk does, every write from the `from`-th of the run on,
// or every write to the output whose path holds `mark`; counts what it refused.
class RefusingWriter : public framexport::IOutputWriter {
public:
    RefusingWriter(int from, std::string mark, bool partly) : from_(from), mark_(std::move(mark)), partly_(partly) {}
    std::uint32_t Write(int handle, const void* data, std::uint32_t length, int* error) override {
        const int n = ++writes_;
        const char* path = DTU_GetFilePath(handle);
        bool refuse = n >= from_;
        if (!mark_.empty()) refuse = path && std::string(path).find(mark_) != std::string::npos;
        if (refuse) {
            {
                std::lock_guard lock(mutex_);
                if (path) refusedPaths_.insert(path);
            }
            // The user stops the run as the disk fills.
            if (refused_.fetch_add(1) == 0 && stopping) stopping->Stop();
            *error = ENOSPC;
            return partly_ ? length / 2 : 0;  // a disk fills in the middle of a write as well
        }
        return framexport::RecstoreWriter().Write(handle, data, length, error);
    }
    bool ServesFilesAtOnce() const override { return true; }
    int refused() const { return refused_.load(); }
    int writes() const { return writes_.load(); }
    std::set<std::string> refusedPaths() {
        std::lock_guard lock(mutex_);
        return refusedPaths_;
    }
    IFrameXport* stopping = nullptr;

private:
    std::atomic<int> writes_{0}, refused_{0};
    std::mutex mutex_;
    std::set<std::string> refusedPaths_;
    int from_;
    std::string mark_;
    bool partly_;
};

enum class Cut { None, StopAfterReports, StopAfterMessages, StopInListener, RefuseFrom, RefuseOne, RefuseAndStop };

// What the listener saw, from whatever thread the run tells on; a Stop from
// a second thread once `stopAt` events of the kind counted were told, or
// from the callback itself.
struct Watcher : IFrameXport::IOnTransDataListener {
    std::mutex mutex;
    std::condition_variable told;
    std::vector<double> progress;
    std::vector<std::wstring> messages;
    bool over = false;
    Cut cut = Cut::None;
    std::size_t stopAt = 0;
    framexport::CFrameXportMgr* manager = nullptr;

    std::size_t Counted() const { return cut == Cut::StopAfterMessages ? messages.size() : progress.size(); }
    void OnProgress(double percent) override {
        bool stopHere = false;
        {
            std::lock_guard lock(mutex);
            progress.push_back(percent);
            stopHere = cut == Cut::StopInListener && progress.size() == stopAt;
        }
        if (stopHere) manager->Stop();
        told.notify_all();
    }
    void OnMessage(const wchar_t* text) override {
        {
            std::lock_guard lock(mutex);
            messages.emplace_back(text);
        }
        told.notify_all();
    }
    void Over() {
        {
            std::lock_guard lock(mutex);
            over = true;
        }
        told.notify_all();
    }
    // On the second thread: waits for the k-th event or the run's end.
    void StopWhenDue() {
        std::unique_lock lock(mutex);
        told.wait(lock, [&] { return over || Counted() >= stopAt; });
        if (over) return;
        lock.unlock();
        manager->Stop();
    }
};

struct Setting {
    std::string card;
    int type = kExportAsc;
    bool rotated = false;  // all sources into outputs rotated by frame count
    std::uint32_t workers = 8;
};

struct Ending {
    int code = -1;
    std::vector<std::wstring> issues;
    std::vector<double> progress;
    std::vector<std::wstring> messages;
    std::map<std::string, std::string> files;  // below the target: comparable bytes
    std::uint64_t placedAfterStop = 0;
    int refused = 0;
    int writes = 0;  // the writes the run asked for
    std::set<std::string> refusedPaths;  // the outputs the disk refused a write
};

// The bytes of an output that do not depend on where and when it was made:
// a MAT file opens with a text holding the time it was made, a TRC header
// names the file's own path.
std::string Comparable(const std::string& name, std::string bytes, const std::string& dst) {
    if (fs::path(name).extension() == ".mat") bytes.erase(0, std::min<std::size_t>(bytes.size(), 116));
    if (fs::path(name).extension() == ".trc")
        for (std::size_t at = bytes.find(dst); at != std::string::npos; at = bytes.find(dst, at))
            bytes.replace(at, dst.size(), "OUT");
    return bytes;
}

// The files below a target, by name: their comparable bytes.
std::map<std::string, std::string> Kept(const std::string& dst) {
    std::map<std::string, std::string> files;
    for (const std::string& name : ListFiles(dst)) files[name] = Comparable(name, testkit::ReadFile(dst + "/" + name), dst);
    return files;
}

// A guard, no measure: far beyond any run of these cards (a second, under
// ThreadSanitizer a few), a run still going then hangs.
constexpr auto kHangBound = std::chrono::minutes(2);

Ending RunOnce(const Cards& cards, const Setting& s, const std::string& dst, Cut cut, std::size_t at,
               const std::string& mark, bool partly) {
    fs::remove_all(dst);
    FrameXportParams p = Params(s.card, dst, s.type);
    if (s.rotated) {
        p.splitMode = 0;
        p.splitValue = 7000;
        p.nameMode = 1;
    }
    if (s.type == kExportMat) {
        p.dbcHandle = cards.codec;
        p.selectedSignals = {{"Engine", {"Speed", "Delta"}}};
    }
    const bool refusing = cut == Cut::RefuseFrom || cut == Cut::RefuseOne || cut == Cut::RefuseAndStop;
    RefusingWriter writer(cut == Cut::RefuseFrom || (cut == Cut::RefuseAndStop && mark.empty()) ? static_cast<int>(at)
                                                                                                 : INT_MAX,
                          cut == Cut::RefuseOne || cut == Cut::RefuseAndStop ? mark : "", partly);
    framexport::CFrameXportMgr manager(&writer);
    if (cut == Cut::RefuseAndStop) writer.stopping = &manager;
    manager.SetWorkers(s.workers);
    Watcher watcher;
    watcher.cut = refusing ? Cut::None : cut;
    watcher.stopAt = at;
    watcher.manager = &manager;
    manager.SetListener(&watcher);
    Ending end;
    if (!manager.Init(&p)) return end;
    std::thread stopper;
    if (cut == Cut::StopAfterReports || cut == Cut::StopAfterMessages) stopper = std::thread([&] { watcher.StopWhenDue(); });
    auto run = std::async(std::launch::async, [&] {
        const int code = manager.Start();
        watcher.Over();
        return code;
    });
    if (run.wait_for(kHangBound) != std::future_status::ready) {
        ADD_FAILURE() << "the run did not end";
        std::abort();  // its threads still use what this frame holds
    }
    end.code = run.get();
    if (stopper.joinable()) stopper.join();
    manager.GetIssues(&end.issues);
    end.placedAfterStop = manager.LastRunCounts().placedAfterStop;
    end.refused = writer.refused();
    end.writes = writer.writes();
    end.refusedPaths = writer.refusedPaths();
    end.progress = watcher.progress;
    end.messages = watcher.messages;
    end.files = Kept(dst);
    return end;
}

// The source index of an output of a card converted into outputs of their own ("..._s03.asc"), -1 if none.
int SourceOf(const std::string& name) {
    const std::size_t at = name.rfind("_s");
    if (at == std::string::npos || at + 4 > name.size()) return -1;
    return std::atoi(name.substr(at + 2, 2).c_str());
}

void ExpectTrustworthy(const Ending& x, const Ending& ref, const Setting& s, Cut cut, const std::string& dst) {
    const auto named = [&](const std::string& what) {
        const std::wstring wide = plat::Utf8ToWide(what);
        return std::any_of(x.issues.begin(), x.issues.end(),
                           [&](const std::wstring& issue) { return issue.find(wide) != std::wstring::npos; });
    };
    for (std::size_t i = 1; i < x.progress.size(); ++i) ASSERT_GE(x.progress[i], x.progress[i - 1]) << "the bar went back";
    for (double percent : x.progress) EXPECT_LE(percent, 100.0);

    const bool refusing = cut == Cut::RefuseFrom || cut == Cut::RefuseOne || cut == Cut::RefuseAndStop;
    if (refusing && x.refused == 0) {
        // Nothing refused: the run is the uninterrupted one.
        EXPECT_EQ(x.code, ref.code);
        EXPECT_EQ(x.issues, ref.issues);
        EXPECT_TRUE(x.files == ref.files);
        return;
    }
    // The file the run ended at: the first named as cut or left out.
    const int sources = static_cast<int>(CountRecordFiles(s.card));
    int bar = sources, leftOut = sources;  // and the first left out
    for (int f = sources - 1; f >= 0; --f) {
        char source[32];
        std::snprintf(source, sizeof source, "/s%02d.CRF", f);
        if (named("未转换: " + s.card + source)) leftOut = bar = f;
        if (named("只转换了一部分: " + s.card + source)) bar = f;
    }
    // A stopped run's code is success, its issues say it stopped; a refused
    // write is a full disk, but where a Stop gave up the file it hit.
    if (cut == Cut::RefuseAndStop) {
        const bool hitKept = std::any_of(x.refusedPaths.begin(), x.refusedPaths.end(),
                                         [&](const std::string& path) { return s.rotated || SourceOf(path) < leftOut; });
        if (hitKept) {
            EXPECT_EQ(x.code, kXportDiskFull) << "a Stop hid a full disk";
        } else {
            EXPECT_TRUE(x.code == kXportDiskFull || x.code == kXportOk) << x.code;
        }
    } else {
        EXPECT_EQ(x.code, refusing ? kXportDiskFull : kXportOk);
    }
    if (x.code == kXportOk && x.issues.empty()) {
        EXPECT_TRUE(x.files == ref.files) << "plain success without every output whole";
        ASSERT_FALSE(x.progress.empty());
        EXPECT_EQ(x.progress.back(), 100.0);
        return;
    }
    ASSERT_FALSE(x.issues.empty()) << "a loss without an issue";
    if (!refusing) {
        constexpr std::uint64_t kPieceRecords =
            framexport::CFrameXportMgr::kBesidePieceBytes / framexport::kV3RecordSize;
        EXPECT_LE(x.placedAfterStop, 4 * kPieceRecords);
    }
    // Every output left is whole or named; those named not are counted as kept whole.
    std::size_t whole = 0;
    for (const auto& [name, bytes] : x.files) {
        if (named(dst + "/" + name)) continue;
        ++whole;
        const auto it = ref.files.find(name);
        EXPECT_TRUE(it != ref.files.end() && it->second == bytes) << name << " left cut and not named";
    }
    EXPECT_EQ(KeptWhole(x.issues), static_cast<long>(whole));
    if (s.rotated) return;  // outputs shared by the sources: none belongs to one file
    // The outputs of the files before the bar are whole or named, those after it gone.
    for (const auto& [name, bytes] : x.files) EXPECT_LE(SourceOf(name), bar) << name << " left after the bar";
    for (const auto& [name, bytes] : ref.files) {
        if (SourceOf(name) < bar) {
            EXPECT_TRUE(x.files.count(name) == 1 || named(dst + "/" + name)) << name << " lost";
        }
    }
}

std::string CutName(Cut cut) {
    switch (cut) {
    case Cut::StopAfterReports: return "stop after report";
    case Cut::StopAfterMessages: return "stop after message";
    case Cut::StopInListener: return "stop in the listener at report";
    case Cut::RefuseFrom: return "refuse from write";
    case Cut::RefuseOne: return "refuse one output";
    case Cut::RefuseAndStop: return "stop as the disk refuses write";
    default: return "none";
    }
}

TEST(StopAnywhere, LeavesWholeOrNamedOutputsAndEnds) {
    Cards cards;
    const int types[] = {kExportAsc, kExportCsv, kExportTxt, kExportTrc, kExportBlf, kExportMat};
    const std::string* cardOf[] = {&cards.shortCard, &cards.longCard, &cards.mixedCard};
    const Cut cuts[] = {Cut::StopAfterReports, Cut::StopAfterMessages, Cut::RefuseFrom, Cut::StopInListener,
                        Cut::RefuseOne, Cut::RefuseAndStop};
    // A search by hand runs more (LS_STOP_SEEDS=n: the first n) or replays
    // some (LS_STOP_SEEDS=from-to).
    int first = 0, last = 59;
    if (const char* v = std::getenv("LS_STOP_SEEDS")) {
        if (std::sscanf(v, "%d-%d", &first, &last) != 2) {
            first = 0;
            last = std::max(1, std::atoi(v)) - 1;
        }
    }
    std::map<std::string, Ending> references;
    for (int seed = first; seed <= last; ++seed) {
        testkit::Mutator random(static_cast<std::uint64_t>(seed) * 7919 + 1);
        // Every format meets every card, every cut, two workers and rotated
        // outputs; the moment is drawn.
        Setting s;
        s.type = types[seed % 6];
        s.card = *cardOf[(seed + seed / 6) % 3];
        s.workers = seed % 5 == 4 ? 2 : 8;
        s.rotated = seed % 13 == 3;
        const Cut cut = cuts[seed / 6 % 6];
        const std::string key = s.card + "/" + std::to_string(s.type) + "/" + std::to_string(s.rotated) + "/" +
                                std::to_string(s.workers);
        const std::string refDst = cards.dir.file("ref" + std::to_string(references.size()));
        if (references.count(key) == 0) {
            references[key] = RunOnce(cards, s, refDst, Cut::None, 0, "", false);
            ASSERT_EQ(references[key].code, kXportOk) << key;
            ASSERT_TRUE(references[key].issues.empty()) << key;
            ASSERT_FALSE(references[key].files.empty()) << key;
        }
        const Ending& ref = references[key];
        std::size_t at = 0;
        std::string mark;
        switch (cut) {
        case Cut::StopAfterMessages: at = 1 + random.Below(ref.messages.size()); break;
        case Cut::RefuseFrom:
        case Cut::RefuseAndStop: at = 1 + random.Below(static_cast<std::size_t>(ref.writes)); break;
        case Cut::RefuseOne: {
            auto it = ref.files.begin();
            std::advance(it, static_cast<long>(random.Below(ref.files.size())));
            mark = "/" + fs::path(it->first).filename().string();
            break;
        }
        default: at = 1 + random.Below(ref.progress.size()); break;
        }
        const bool partly = random.Below(2) == 1;
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + key + ", " + CutName(cut) + " " + std::to_string(at) +
                     mark + (partly ? " (partly)" : ""));
        const std::string dst = cards.dir.file("out");
        const Ending x = RunOnce(cards, s, dst, cut, at, mark, partly);
        ExpectTrustworthy(x, ref, s, cut, dst);
    }
}

// A Stop that comes once every record was converted, while the run writes
// out the text it still holds, cuts nothing: those writes go on to the end
// either way. The run ends whole, names no output as cut, and reports its end.
TEST(StopAnywhere, AStopWhileTheLastTextIsWrittenCutsNothing) {
    Cards cards;
    struct Case {
        int type;
        std::uint32_t workers;
    };
    for (const Case c : {Case{kExportAsc, 1}, Case{kExportCsv, 8}, Case{kExportTxt, 2}}) {
        SCOPED_TRACE(std::to_string(c.type) + " on " + std::to_string(c.workers) + " workers");
        // All sources into one output per channel: a short card's text is all written at the run's end.
        FrameXportParams p = Params(cards.shortCard, cards.dir.file("whole"), c.type);
        IntoOneOutput(p);
        // Where the uninterrupted run writes the text it holds after its last read.
        Listener told;
        framexport::CFrameXportMgr whole;
        whole.SetWorkers(c.workers);
        whole.SetListener(&told);
        ASSERT_TRUE(whole.Init(&p));
        ASSERT_EQ(whole.Start(), kXportOk);
        const auto starts = [](const std::wstring& m, const wchar_t* with) { return m.rfind(with, 0) == 0; };
        std::size_t lastWrite = 0;
        for (std::size_t i = 0; i < told.messages.size(); ++i) {
            if (starts(told.messages[i], L"正在读: ")) lastWrite = 0;
            if (starts(told.messages[i], L"正在写: ")) lastWrite = i;
        }
        ASSERT_GT(lastWrite, 0u) << "no write after the last read";

        struct StopAtMessage : Listener {
            framexport::CFrameXportMgr* manager = nullptr;
            std::size_t at = 0;
            void OnMessage(const wchar_t* text) override {
                Listener::OnMessage(text);
                if (messages.size() == at + 1) manager->Stop();
            }
        } listener;
        listener.at = lastWrite;
        p.dstDir = plat::Utf8ToWide(cards.dir.file("stopped"));
        framexport::CFrameXportMgr manager;
        manager.SetWorkers(c.workers);
        listener.manager = &manager;
        manager.SetListener(&listener);
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), kXportOk);
        ASSERT_GT(listener.messages.size(), lastWrite);
        const auto fileOf = [](const std::wstring& m) { return fs::path(plat::WideToUtf8(m)).filename().string(); };
        EXPECT_EQ(fileOf(listener.messages[lastWrite]), fileOf(told.messages[lastWrite]));
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        for (const std::wstring& issue : issues) ADD_FAILURE() << plat::WideToUtf8(issue);
        ASSERT_FALSE(listener.progress.empty());
        EXPECT_EQ(listener.progress.back(), 100.0);
        const auto wholeFiles = Kept(cards.dir.file("whole"));
        EXPECT_FALSE(wholeFiles.empty());
        EXPECT_TRUE(Kept(cards.dir.file("stopped")) == wholeFiles);
    }
}

// A Stop that comes as the disk fills hides no full disk: the run ends with
// its result, and the output the disk cut goes, named.
TEST(StopAnywhere, AStopAsTheDiskFillsStillSaysTheDiskIsFull) {
    Cards cards;
    struct Case {
        const std::string& card;
        int type;
        std::uint32_t workers;
        const char* output;  // the disk refuses its writes
    };
    const Case cases[] = {{cards.mixedCard, kExportTrc, 8, "/CH0_s00."},
                          {cards.longCard, kExportTxt, 8, "/CH1_s00."},
                          {cards.shortCard, kExportCsv, 8, "/CH0_s00."},
                          {cards.longCard, kExportAsc, 1, "/CH0_s00."}};
    for (const Case& c : cases) {
        const Setting s{c.card, c.type, false, c.workers};
        SCOPED_TRACE(c.card + " " + std::to_string(c.type) + " on " + std::to_string(c.workers) + " workers");
        const Ending ref = RunOnce(cards, s, cards.dir.file("whole"), Cut::None, 0, "", false);
        ASSERT_EQ(ref.code, kXportOk);
        const std::string dst = cards.dir.file("out");
        const Ending x = RunOnce(cards, s, dst, Cut::RefuseAndStop, 0, c.output, false);
        ASSERT_GT(x.refused, 0);
        EXPECT_EQ(x.code, kXportDiskFull);
        ExpectTrustworthy(x, ref, s, Cut::RefuseAndStop, dst);
    }
}

}  // namespace stopanywhere
}  // namespace fxtest
