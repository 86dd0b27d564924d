// File-read and firmware throughput of usbvci against the simulated logger, with
// a fixed latency on every answer (argument: ms per exchange).
#include "testkit/TestUtil.h"
#include "testkit/usbsim/UsbDeviceSim.h"
#include "usbvci/VciLibrary.h"

#include "platform/ProgramDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

namespace {

struct Bench {
    testkit::TempDir dir;
    std::shared_ptr<usbsim::CUsbDeviceSim> sim = std::make_shared<usbsim::CUsbDeviceSim>();
    std::unique_ptr<CVciLibrary> lib;

    // The configuration file is written and the program folder set before the library object is
    // created, so both are there from its first call on.
    explicit Bench(DWORD latencyMs) {
        std::filesystem::create_directories(dir.file("config"));
        // This key and the bytes 0 to 15 stored in the simulator below are the same; change both
        // together.
        testkit::WriteFile(dir.file("config/device.ini"), "[Device]\r\nCipherKey=000102030405060708090A0B0C0D0E0F\r\n");
        plat::SetProgramDirForTesting(dir.path());
        setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        sim->Access([](usbsim::SimStore& s) {
            for (int i = 0; i < 16; ++i) s.key[i] = static_cast<BYTE>(i);
            s.info.fwVersion = 800;
        });
        auto backend = std::make_shared<usbsim::CSimUsbBackend>();
        backend->Attach(0, sim);
        lib = std::make_unique<CVciLibrary>(kLoggerProfile, backend);
        lib->OpenDevice(32, 0, 0);
        // The delay is set after the device has been opened and for the two chunk codes alone, so
        // opening is not slowed down.
        for (BYTE code : {BYTE(usbsim::kFileChunk), BYTE(usbsim::kFirmwareChunk)})
            sim->SetFault(code, usbsim::SimFault().Delay(latencyMs).Times(-1));
    }
    // Closes the device while the library still exists, and resets the program folder last, as it
    // is about to vanish with dir.
    ~Bench() {
        lib->CloseDevice(32, 0);
        lib.reset();
        plat::SetProgramDirForTesting("");
    }
};

void BM_FileRead(benchmark::State& state) {
    Bench b(static_cast<DWORD>(state.range(0)));
    constexpr DWORD kSize = 1 << 20;
    b.sim->Access([](usbsim::SimStore& s) { s.files = {{"/rec/bench.dat", std::vector<BYTE>(kSize, 0x5A), {}}}; });
    std::vector<BYTE> block(kSize);
    for (auto _ : state) {
        // The record that names the file goes in at the start of the same block that is passed for
        // the answer, so it is written afresh for each read.
        const std::vector<BYTE> record = usbsim::FileRecordBytes("/rec/bench.dat", kSize);
        std::copy(record.begin(), record.end(), block.begin());
        VCI_Block arg{kSize, block.data()};
        if (!b.lib->GetReference(32, 0, 0, VCI_GETREF_FILE_READ, &arg)) state.SkipWithError("file read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
// Wall time, because the delay of an answer is spent waiting and would not appear as CPU time.
BENCHMARK(BM_FileRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirmwareDownload(benchmark::State& state) {
    Bench b(static_cast<DWORD>(state.range(0)));
    std::vector<BYTE> image(256 * 1024, 0xA5);
    for (auto _ : state) {
        VCI_Block arg{static_cast<uint32_t>(image.size()), image.data()};
        if (!b.lib->SetReference(32, 0, 0, VCI_SETREF_FIRMWARE, &arg)) state.SkipWithError("download refused");
        // Waits for the download to finish, so the measured time covers the transfer and not just
        // the call that starts it.
        b.lib->Device(0)->WaitFirmwareIdle();
        // The stored image is cleared with the clock stopped: the next round starts with an empty
        // store, and the clearing is not counted.
        state.PauseTiming();
        b.sim->Access([](usbsim::SimStore& s) { s.firmware.clear(); });
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_FirmwareDownload)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
