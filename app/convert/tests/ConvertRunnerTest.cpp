// The runner between the page and the export library: runs and scans off the
// receiver's thread, what reaches the receiver and when, stopping, closing, and
// a missing library. Real library runs use libframexport.so of the build.
#include "app/convert/ConvertRunner.h"

#include "ConvertTestUtil.h"
#include "testkit/OutsideReaders.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <QThread>

#include <condition_variable>
#include <filesystem>
#include <memory>

namespace convtest {
namespace fs = std::filesystem;

namespace {

// A conversion manager that answers from a script.
class FakeXport : public IFrameXport {
public:
    bool initOk = true;
    int code = 0;
    std::function<void(IOnTransDataListener*)> work;  // runs inside Start
    // Set the gates, work, initOk and code only while no run or scan is going on: the worker
    // thread reads them without a lock. The two counters are atomic because tests read them while
    // Start may still be inside its work or waiting.
    Gate* startGate = nullptr;                         // Start waits here (Stop opens it)
    Gate* scanGate = nullptr;
    std::atomic<int> stops{0};
    std::atomic<int> starts{0};
    bool released = false;
    std::mutex m;
    std::vector<std::wstring> scanned;
    std::vector<SourceFileInfo> infos;

    // The parameters are ignored, so tests that use this fake can pass a default FrameXportParams.
    // A false here stands for a library that refuses the run, and Start must then not be called.
    bool Init(const FrameXportParams*) override { return initOk; }
    // The count goes up first, so a test that sees starts == 1 knows Start was entered, but not
    // that work has finished. The work runs before the gate, so what it reports is sent even when
    // the run is then held.
    std::int32_t Start() override {
        ++starts;
        if (work) work(listener_);
        if (startGate) startGate->Wait();
        return code;
    }
    // Called from another thread while Start waits on the worker. Opening the gate is the only
    // thing that lets a held Start return; the result is still whatever code holds, because a stop
    // does not change it.
    void Stop() override {
        ++stops;
        if (startGate) startGate->Open();
    }
    void Release() override { released = true; }
    bool IsRunning() override { return false; }
    void Reserved(void*) override {}
    void SetListener(IOnTransDataListener* l) override { listener_ = l; }
    // The wait comes before the lock, so a scan held at the gate does not keep m. Every folder
    // that really reaches the manager is recorded, which is how a test tells a scan that was
    // dropped from one whose result was merely not shown.
    void ScanFiles(const std::wstring& folder, std::vector<SourceFileInfo>** out, std::int32_t) override {
        if (scanGate) scanGate->Wait();
        std::lock_guard lock(m);
        scanned.push_back(folder);
        // The vector stays the fake's own and *out only points at it. The next scan replaces its
        // contents, so the caller has to copy the entries before it scans again.
        infos = {{folder + L"/a.CRF", "2016-02-19 17:30:01", "2016-02-19 17:40:01"}};
        *out = &infos;
    }
    void ReloadSettings(std::int32_t) override {}

private:
    IOnTransDataListener* listener_ = nullptr;
};

// What the runner emitted, and on which thread.
struct Receiver {
    QObject context;  // the connections end with the receiver
    std::vector<int> progress;
    QStringList messages;
    int batches = 0;
    std::vector<SourceScanResult> scans;
    bool finished = false;
    int code = -100;
    qint64 elapsedMs = -1;
    bool stopped = false;
    bool offThread = false;

    // The lambdas capture this, so a Receiver must stay where it was built. They are tied to
    // context, an object of the creating thread, so Qt delivers signals from a worker through that
    // thread's event loop: nothing arrives until the test lets events run.
    explicit Receiver(CConvertRunner& r) {
        // The flag is or-ed, so a single call on a wrong thread stays visible however many correct
        // ones follow.
        auto onThread = [this] { offThread |= QThread::currentThread() != qApp->thread(); };
        QObject::connect(&r, &CConvertRunner::progress, &context, [=, this](int p) { onThread(); progress.push_back(p); });
        QObject::connect(&r, &CConvertRunner::messages, &context, [=, this](const QStringList& m) {
            onThread();
            messages += m;
            ++batches;
        });
        QObject::connect(&r, &CConvertRunner::finished, &context, [=, this](int c, qint64 ms, bool s) {
            onThread();
            finished = true;
            code = c;
            elapsedMs = ms;
            stopped = s;
        });
        QObject::connect(&r, &CConvertRunner::scanFinished, &context, [=, this](const SourceScanResult& s) {
            onThread();
            scans.push_back(s);
        });
    }
};

// Hands out the address of the test's own object and gives no ownership away. Declare the fake
// before the runner, so that it is destroyed after it: the runner still calls Stop and Release on
// it while being destroyed.
FrameXportFactory FakeFactory(FakeXport& fake) {
    return [&fake](std::string*) -> IFrameXport* { return &fake; };
}

// The library is loaded once, on the first call, and shared by the tests that follow. The load
// check runs on each call, so every test that needs the library fails with the loader's own
// message when it is absent.
FrameXportFactory RealFactory() {
    static const std::shared_ptr<CFrameXportModule> module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    EXPECT_TRUE(module->IsLoaded()) << module->Error();
    return CFrameXportModule::Factory(module);
}

// A runner over the real library behind a door at `at`.
struct GatedRunner {
    std::unique_ptr<GatedXport> gated;  // outlives the runner, which releases it
    CConvertRunner runner;
    // The lambda captures this and fills gated, so the object must not move, and gated must be
    // declared before runner to exist whenever the factory is called. When the real factory
    // returns null no door is made, and the null goes on to the runner with the error text left in
    // place.
    explicit GatedRunner(GatedXport::At at)
        : runner([this, at](std::string* error) -> IFrameXport* {
              IFrameXport* real = RealFactory()(error);
              if (real) gated = std::make_unique<GatedXport>(real, at);
              return gated.get();
          }) {}
};

class Runner : public ::testing::Test {
protected:
    // The scan reports times as local text, so the zone is pinned to make the expected strings
    // hold on any machine.
    void SetUp() override {
        testkit::EnsureQtApp();
        PinTimeZone("UTC0");
    }
};

// ---- the real library ------------------------------------------------------------

TEST_F(Runner, ScansAndConvertsAFolderWithTheRealLibrary) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src + "/day2");
    // Microseconds since 1970: 1455874201 s is 2016-02-19 09:30:01 UTC. The last frame, in b.CRF,
    // lies 60,000,000 µs later, which gives the expected latest time of 09:31:01.
    const std::uint64_t t0 = 1455874201ull * 1000000;
    WriteV3(src + "/a.CRF", {Frame(t0, 0x100, {1, 2}), Frame(t0 + 5000000, 0x101, {3})});
    // This source sits in a subfolder, so both the scan and the run have to descend into it for
    // the file count and the messages below to hold.
    WriteV3(src + "/day2/b.CRF", {Frame(t0 + 60000000, 0x200, {4})});

    CConvertRunner runner(RealFactory());
    Receiver got(runner);
    ASSERT_EQ(runner.Scan(W(src)), CConvertRunner::Request::Started);
    EXPECT_TRUE(runner.busy());
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return !got.scans.empty(); }));
    const SourceScanResult& scan = got.scans.front();
    ASSERT_EQ(scan.files.size(), 2u);
    EXPECT_EQ(scan.earliest, "2016-02-19 09:30:01");
    EXPECT_EQ(scan.latest, "2016-02-19 09:31:01");
    EXPECT_FALSE(runner.busy());

    GeneralSettingInfo g;
    g.type = kExportAsc;
    g.srcDir = W(src);
    g.dstDir = W(dst);
    g.fileName = L"t";
    AdvancedSettingInfo a;
    a.splitMode = 2;
    a.relativeTime = 1;
    FrameXportParams block;
    // The selection comes from the scan and the rest from the panels. FillFrameXportParams leaves
    // fileCount and fileSelected alone, so it does not undo this step.
    ApplyScanToParams(scan, block);
    FillFrameXportParams(g, a, block);
    ASSERT_EQ(runner.Run(block), CConvertRunner::Request::Started);
    EXPECT_EQ(runner.Scan(W(src)), CConvertRunner::Request::Busy);  // the two share the manager
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return got.finished; }));

    EXPECT_EQ(got.code, 0);
    EXPECT_FALSE(got.stopped);
    EXPECT_FALSE(got.offThread);
    ASSERT_FALSE(got.progress.empty());
    EXPECT_EQ(got.progress.back(), 100);
    // Compares neighbours only: the same whole percent must not be reported twice in a row.
    for (std::size_t i = 1; i < got.progress.size(); ++i) EXPECT_NE(got.progress[i], got.progress[i - 1]);
    EXPECT_TRUE(got.messages.filter("a.CRF").size() >= 1 && got.messages.filter("b.CRF").size() >= 1);
    // With one output per source the name comes from the source, a.CRF, and not from the file name
    // "t" set above.
    EXPECT_TRUE(fs::exists(dst + "/CAN0_CHANNEL/CH0_a.asc"));
    EXPECT_FALSE(runner.busy());
}

TEST_F(Runner, StopEndsALargeRunSoonAndAStopBeforeItsStartToo) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    fs::create_directories(src);
    ASSERT_GT(rg::WriteLargeV3File(src + "/big.CRF", 24ull << 20, 4096, false), 0u);
    FrameXportParams block;
    block.type = kExportTxt;
    block.srcDir = W(src);
    block.dstDir = W(dir.file("out"));
    block.splitMode = 2;
    block.noSplit = 1;
    block.fileCount = 1;
    block.fileSelected = {1};

    // Stopped the moment the run began, before the library's Init and between
    // its Init and Start: the library must not miss it.
    for (const GatedXport::At at : {GatedXport::At::Init, GatedXport::At::Start}) {
        SCOPED_TRACE(at == GatedXport::At::Init ? "stop before Init" : "stop before Start");
        GatedRunner early(at);
        Receiver got(early.runner);
        ASSERT_EQ(early.runner.Run(block), CConvertRunner::Request::Started);
        early.runner.Stop();
        ASSERT_TRUE(testkit::WaitUntilQt([&] { return got.finished; }));
        // A stopped run also ends with code 0. Only the stopped flag tells it from a completed
        // one, so both are checked.
        EXPECT_EQ(got.code, 0);
        EXPECT_TRUE(got.stopped);
        // Not one chunk was read: the file is named as not converted, nothing as kept.
        EXPECT_EQ(got.messages, (QStringList{QString::fromStdWString(L"未转换: " + W(src + "/big.CRF")),
                                             QStringLiteral("保留的完整输出文件: 0 个")}));
    }
    // Output files of 2,000 frames each; stopped a third of the way in.
    block.splitMode = 0;
    block.noSplit = 0;
    // The same shape FillFrameXportParams gives split mode 0: splitValue is a frame count and
    // noSplit is 0.
    block.splitValue = 2000;
    GatedRunner late(GatedXport::At::Progress30);
    CConvertRunner& runner = late.runner;
    Receiver got(runner);
    // Runs on the test's thread, as got.context lives there. Each later percent that is still
    // delivered calls Stop again, so Stop has to bear repeated calls.
    QObject::connect(&runner, &CConvertRunner::progress, &got.context, [&](int p) {
        if (p >= 30) runner.Stop();
    });
    ASSERT_EQ(runner.Run(block), CConvertRunner::Request::Started);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return got.finished; }));
    EXPECT_EQ(got.code, 0);
    EXPECT_TRUE(got.stopped);
    EXPECT_LE(got.messages.filter("big.CRF").size(), 4);  // of 5 chunks
    // What was written is closed: whole lines only, and far from the whole file.
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.file("out"))) {
        if (!e.is_regular_file()) continue;
        ++files;
        const std::string text = testkit::ReadFile(e.path().string());
        // Guards the next line: for a file shorter than two bytes, size() - 2 would wrap to a huge
        // number and substr would throw.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << e.path();
    }
    EXPECT_GT(files, 0u);
    // A stop at 30 percent falls near file 49 of 163 (0.3 * 163 = 48.9). The bound of 150 leaves
    // ample room for the delay between the progress report and the stop.
    EXPECT_LT(files, 150u);  // the whole file makes 163
}

// Message 256 is the frame identifier 0x100 used below. Speed takes the low 12 bits, unsigned, as
// raw * 0.5 - 10; Delta takes the next 12 bits, signed, as raw * 0.25.
const char* kMatDbc = R"(VERSION ""

BO_ 256 Engine: 8 Ecu
 SG_ Speed : 0|12@1+ (0.5,-10) [0|2000] "km/h" Dash
 SG_ Delta : 12|12@1- (0.25,0) [0|0] "" Dash
)";

TEST_F(Runner, AMatRunDecodesWithTheProgramsCodec) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    testkit::WriteFile(dir.file("net.dbc"), kMatDbc);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    // The first three bytes, low byte first, form 0xFF1234. The low 12 bits are 0x234 = 564, so
    // Speed is 564 * 0.5 - 10 = 272. The second frame gives 0x800 = 2048, so Speed is 1014, at 1.5
    // s.
    WriteV3(src + "/m.CRF", {Frame(t0, 0x100, {0x34, 0x12, 0xFF, 0, 0, 0, 0, 0}),
                             Frame(t0 + 1500000, 0x100, {0x00, 0x08, 0x00, 0, 0, 0, 0, 0})});

    // The program's codec library: the export library links the same file, so
    // the handle made here is the one it decodes with.
    const std::shared_ptr<CSigCodecModule> codec = CSigCodecModule::Load(testkit::BinDir() + "/libsigcodec.so");
    CGeneralSettingModel panel;
    ASSERT_TRUE(LoadMatDbcFiles(codec, {W(dir.file("net.dbc"))}, panel.mat));
    std::vector<MatTreeMessage> tree = BuildMatTree(*codec, panel.mat.dbcHandle.Get(), panel.mat.selectedSignals);
    AcceptMatTree(tree, false, L"", panel.mat);
    panel.type = kOutputMat;
    panel.srcDir = W(src);
    panel.dstDir = W(dst);
    // Taken only after the DBC is loaded and the tree accepted, because g is a snapshot: later
    // changes to panel do not reach it.
    GeneralSettingInfo g = panel.GetSettingInfo();
    AdvancedSettingInfo a;
    a.splitMode = 2;
    a.relativeTime = 1;
    FrameXportParams block;
    // No scan is made in this test, so the one source file is selected by hand.
    block.fileCount = 1;
    block.fileSelected = {1};
    FillFrameXportParams(g, a, block);

    CConvertRunner runner(RealFactory());
    Receiver got(runner);
    // The block carries only the plain handle, which owns nothing. The second argument gives the
    // run its own share, so that the panel and the snapshot can be cleared below while frames are
    // still being decoded.
    ASSERT_EQ(runner.Run(block, g.matSetting.dbcHandle.KeepAlive()), CConvertRunner::Request::Started);
    panel.mat = MatSettingInfo{};  // the run keeps the codec alive by itself
    g = GeneralSettingInfo{};
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return got.finished; }));
    ASSERT_EQ(got.code, 0);
    const std::string script = R"(
import sys, scipy.io
m = scipy.io.loadmat(sys.argv[1])
print(sorted(k for k in m if not k.startswith('__')), [list(map(float, r)) for r in m['Speed']])
)";
    const testkit::CommandResult r = testkit::RunPython(script, {dst + "/CAN0_CHANNEL/CH0_m.mat"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "['Delta', 'Speed'] [[0.0, 272.0], [1.5, 1014.0]]\n");
}

// ---- a missing library ------------------------------------------------------------

TEST_F(Runner, AnUnbindableLibrarySaysWhyAndRefusesWork) {
    const auto missing = CFrameXportModule::Load("/nonexistent/libframexport.so");
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_NE(missing->Error().find("/nonexistent/libframexport.so"), std::string::npos) << missing->Error();
    const auto wrong = CFrameXportModule::Load(testkit::BinDir() + "/libsigcodec.so");  // loads, but has no entry
    EXPECT_FALSE(wrong->IsLoaded());
    EXPECT_NE(wrong->Error().find("GetTransInstance"), std::string::npos) << wrong->Error();

    CConvertRunner runner(CFrameXportModule::Factory(missing));
    Receiver got(runner);
    EXPECT_EQ(runner.Run(FrameXportParams{}), CConvertRunner::Request::Unbound);
    EXPECT_EQ(runner.Scan(L"/tmp"), CConvertRunner::Request::Unbound);
    EXPECT_EQ(runner.BindError(), missing->Error());
    EXPECT_FALSE(runner.busy());
    runner.Stop();
    // A signal queued by mistake would arrive only now; without this call the check below would
    // pass whatever had been sent.
    QCoreApplication::processEvents();
    EXPECT_FALSE(got.finished);
}

// ---- a scripted manager -------------------------------------------------------------

TEST_F(Runner, EveryResultCodeAndAFailedInitReachTheReceiver) {
    // For the failed Init the expected code has to come from the runner itself, since the fake's
    // Start, which returns code, is not called at all.
    for (int code = kConvertInitFailed; code <= 16; ++code) {
        FakeXport fake;
        fake.initOk = code != kConvertInitFailed;
        fake.code = code;
        CConvertRunner runner(FakeFactory(fake));
        Receiver got(runner);
        ASSERT_EQ(runner.Run(FrameXportParams{}), CConvertRunner::Request::Started);
        ASSERT_TRUE(testkit::WaitUntilQt([&] { return got.finished; })) << code;
        EXPECT_EQ(got.code, code);
        EXPECT_FALSE(got.stopped);
        EXPECT_EQ(fake.starts.load(), fake.initOk ? 1 : 0);
    }
}

TEST_F(Runner, ManyMessagesArriveInBatchesAndProgressOnlyWhenItsWholePercentChanges) {
    FakeXport fake;
    fake.work = [](IFrameXport::IOnTransDataListener* l) {
        for (int i = 0; i < 100000; ++i) {
            l->OnMessage((L"Writing: " + std::to_wstring(i)).c_str());
            // The values go from 0 to 99.999, a thousand calls for each percent. With the two
            // calls of 100.0 that makes 100,002 calls, of which exactly 101 may reach the
            // receiver, 0 to 100 in order.
            l->OnProgress(i / 1000.0);
        }
        l->OnProgress(100.0);
        l->OnProgress(100.0);
    };
    CConvertRunner runner(FakeFactory(fake));
    Receiver got(runner);
    ASSERT_EQ(runner.Run(FrameXportParams{}), CConvertRunner::Request::Started);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return got.finished; }));
    ASSERT_EQ(got.messages.size(), 100000);
    for (int i = 0; i < 100000; i += 9999) EXPECT_EQ(got.messages[i], QString("Writing: %1").arg(i));
    // Fewer batches than messages means that at least one batch carried several. How many is left
    // open, as it depends on the timing of the two threads.
    EXPECT_LT(got.batches, 100000);
    std::vector<int> expected;
    for (int p = 0; p <= 100; ++p) expected.push_back(p);
    EXPECT_EQ(got.progress, expected);
    EXPECT_FALSE(got.offThread);
}

TEST_F(Runner, ScansQueueLatestWinsAndNeverOverlapARun) {
    FakeXport fake;
    Gate scanGate, startGate;
    fake.scanGate = &scanGate;
    CConvertRunner runner(FakeFactory(fake));
    Receiver got(runner);
    ASSERT_EQ(runner.Scan(L"/A"), CConvertRunner::Request::Started);
    // /A is held at the gate, so /B and /C find a scan going on. There is one waiting place: /C
    // replaces /B, which never reaches the manager. /C passes the same gate, so one Open has to
    // let both scans through.
    EXPECT_EQ(runner.Scan(L"/B"), CConvertRunner::Request::Queued);
    EXPECT_EQ(runner.Scan(L"/C"), CConvertRunner::Request::Queued);
    EXPECT_EQ(runner.Run(FrameXportParams{}), CConvertRunner::Request::Busy);
    EXPECT_TRUE(runner.IsScanning());
    scanGate.Open();
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return !got.scans.empty(); }));
    EXPECT_EQ(fake.scanned, (std::vector<std::wstring>{L"/A", L"/C"}));
    ASSERT_EQ(got.scans.size(), 1u);  // the stale result of /A is not shown
    EXPECT_EQ(got.scans[0].folder, L"/C");
    EXPECT_EQ(got.scans[0].files.at(0).path, L"/C/a.CRF");
    EXPECT_TRUE(got.scans[0].HasTimeRange());

    // While a run goes on, neither a scan nor a second run starts.
    fake.startGate = &startGate;
    ASSERT_EQ(runner.Run(FrameXportParams{}), CConvertRunner::Request::Started);
    EXPECT_EQ(runner.Scan(L"/D"), CConvertRunner::Request::Busy);
    EXPECT_EQ(runner.Run(FrameXportParams{}), CConvertRunner::Request::Busy);
    // An empty folder is answered before the busy check: a run is still going on here, yet the
    // result is Empty and not Busy.
    EXPECT_EQ(runner.Scan(L""), CConvertRunner::Request::Empty);
    runner.Stop();  // opens the gate: the fake's Start returns
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return got.finished; }));
    EXPECT_TRUE(got.stopped);
    // At least one, not exactly one: the runner is free to pass a stop on more than once.
    EXPECT_GE(fake.stops.load(), 1);
    EXPECT_EQ(got.scans.size(), 1u);
}

TEST_F(Runner, AfterClosingNothingIsEmittedAndIdleIsStillKnown) {
    FakeXport fake;
    Gate startGate;
    fake.startGate = &startGate;
    fake.work = [](IFrameXport::IOnTransDataListener* l) {
        l->OnMessage(L"Reading: x");
        l->OnProgress(40.0);
    };
    CConvertRunner runner(FakeFactory(fake));
    Receiver got(runner);
    ASSERT_EQ(runner.Run(FrameXportParams{}), CConvertRunner::Request::Started);
    ASSERT_TRUE(testkit::WaitUntil([&] { return fake.starts.load() == 1; }));
    // The fake may send its message and progress before or after this call, since starts is raised
    // ahead of work. In both cases none of it may reach the receiver.
    runner.SetClosing();
    bool idle = false;
    // The finished signal is silenced too once closing is set, so this callback is how the owner
    // learns that the worker has ended. It cannot come before Stop, because the run is held at
    // startGate.
    runner.WhenIdle([&] { idle = true; });
    EXPECT_FALSE(idle);
    runner.Stop();
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return idle; }));
    EXPECT_FALSE(runner.busy());
    EXPECT_TRUE(got.progress.empty());
    EXPECT_TRUE(got.messages.isEmpty());
    EXPECT_FALSE(got.finished);
    bool again = false;
    runner.WhenIdle([&] { again = true; });
    EXPECT_TRUE(again);  // already idle: at once
}

// The run is held at a gate that only the manager's Stop opens, so the runner's destructor has to
// call Stop before it waits for the worker, or it would hang. The inner scope ends the runner
// first, and the fake is still there to be asked.
TEST_F(Runner, DestroyingARunningRunnerStopsItAndReleasesTheManager) {
    FakeXport fake;
    Gate startGate;
    fake.startGate = &startGate;
    {
        CConvertRunner runner(FakeFactory(fake));
        ASSERT_EQ(runner.Run(FrameXportParams{}), CConvertRunner::Request::Started);
        ASSERT_TRUE(testkit::WaitUntil([&] { return fake.starts.load() == 1; }));
    }
    EXPECT_GE(fake.stops.load(), 1);
    EXPECT_TRUE(fake.released);
}

}  // namespace

}  // namespace convtest
