#pragma once
// A USB logger in software: the device side of the whole command protocol
// behind the pipe seam, for tests and benchmarks. It parses command headers,
// answers every command code from its store (clock, configuration image,
// status, passwords, log, files, GB/T 32960 document), checks the handshake
// with its own key, collects firmware chunks, acknowledges data records and
// sends records on the data-in pipe. Faults are injected per command code.
//
//   auto sim = std::make_shared<usbsim::CUsbDeviceSim>(config);
//   auto backend = std::make_shared<usbsim::CSimUsbBackend>();
//   backend->Attach(0, sim);            // device index 0
//   CVciLibrary lib(kLoggerProfile, backend);
#include "usbvci/UsbPipes.h"
#include "usbvci/UsbWire.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace usbsim {

// What goes wrong with the next answer(s) of one command code.
struct SimFault {
    DWORD delayMs = 0;          // answer held back (a late answer when the host gave up before)
    bool noAnswer = false;      // the command is swallowed
    bool badStartMark = false;  // the answer header starts with 0x7F
    BYTE status = 0;            // status byte of the answer
    std::optional<DWORD> payloadSize;  // answer payload cut to (or zero-filled up to) this size
    std::function<void(std::vector<BYTE>&)> edit;  // rewrites the answer payload (hostile headers)
    int times = 1;              // answers it applies to; -1 for all of them
    int after = 0;              // answers that pass unchanged before it applies

    SimFault& Delay(DWORD ms) { delayMs = ms; return *this; }
    SimFault& Swallow() { noAnswer = true; return *this; }
    SimFault& BadStartMark() { badStartMark = true; return *this; }
    SimFault& Status(BYTE value) { status = value; return *this; }
    SimFault& PayloadSize(DWORD size) { payloadSize = size; return *this; }
    SimFault& Edit(std::function<void(std::vector<BYTE>&)> f) { edit = std::move(f); return *this; }
    SimFault& Times(int n) { times = n; return *this; }
    SimFault& After(int n) { after = n; return *this; }
};

struct SimCommand {
    BYTE code = 0;
    BYTE headerStatus = 0;
    std::vector<BYTE> payload;
};

struct SimFile {
    std::string path;
    std::vector<BYTE> bytes;
    std::optional<DWORD> listedSize;  // size in the file list when it differs from the bytes
};

struct FirmwareChunk {
    DWORD imageSize = 0, offset = 0, length = 0, sequence = 0;
    std::vector<BYTE> data;
};

// Everything the device keeps. Tests read and change it through Access().
struct SimStore {
    usbwire::UsbDevInfo info{0x0100, 600, 0x12345678};
    bool answersDeviceInfo = true;
    std::array<BYTE, 16> key{};
    std::array<WORD, 6> clock{2024, 5, 17, 12, 30, 45};
    BYTE canTransfer[2] = {0, 0};
    std::vector<BYTE> config;
    int storageClears = 0;
    BYTE recording = 0;
    BYTE massStorage = 0;
    std::vector<BYTE> status{1, 2, 0, 1, 3, 7};
    BYTE firmwareState = 1;
    std::vector<FirmwareChunk> firmware;
    DWORD command14 = 0xA1B2C3D4;
    std::string cloudSn = "CLOUD-0001";
    std::vector<BYTE> mobile{4, 3, 2, 1};
    std::string log;
    DWORD logPageSize = 1000;
    std::vector<SimFile> files;
    DWORD passwordState = 0x0101;
    // Answer of every password command while the device keeps no password of its own.
    BYTE passwordAccepted = 1;
    // A device that keeps its password (the 32 hex digits it was sent) judges
    // by it: switching on stores it, switching off, verifying and changing
    // must match it, a change stores the new one, and the unlock text
    // resetCode switches the password off. Byte 1 of passwordState follows.
    bool keepsPassword = false;
    std::string passwordHex;
    std::string resetCode;
    std::vector<BYTE> resetData = std::vector<BYTE>(129, 'R');
    std::vector<BYTE> gbtDocument;
    std::vector<std::vector<BYTE>> linSlaveTables;
};

class CUsbDeviceSim : public std::enable_shared_from_this<CUsbDeviceSim> {
public:
    explicit CUsbDeviceSim(UsbFamily family = UsbFamily::Logger);
    ~CUsbDeviceSim();

    UsbFamily Family() const { return family_; }

    template <typename F>
    auto Access(F&& f) {
        std::lock_guard lock(m_);
        return f(store_);
    }

    void SetFault(BYTE code, const SimFault& fault);
    void ClearFaults();
    // The acknowledgement of data batch n (0-based) may claim another count.
    void SetAckCount(std::function<std::optional<BYTE>(std::size_t batch, BYTE count)> override);

    // Gone from the bus: every transfer fails, also on links opened before.
    void Unplug();
    void Plug();
    bool IsPlugged() const;

    // Records on the data-in pipe, as one transfer.
    void SendDataRecords(const std::vector<usbwire::UsbWireFrame>& records);

    // Traffic the host sent.
    std::vector<SimCommand> Commands() const;
    std::vector<BYTE> CommandCodes() const;
    std::vector<std::vector<BYTE>> DataWrites() const;
    void ClearTraffic();
    // Bytes of answers still waiting in the command-in pipe.
    std::size_t PendingAnswers() const;

    // Host side of the pipes.
    std::shared_ptr<IUsbLink> Connect(int pipeCount);
    TransferResult HostWrite(unsigned generation, int pipe, const BYTE* data, std::size_t length);
    TransferResult HostRead(unsigned generation, int pipe, BYTE* buffer, std::size_t size, std::size_t* moved,
                            const plat::Event* stop, DWORD timeoutMs, const std::atomic<bool>& cancelled);
    void WakeReaders();

private:
    struct Message {
        std::vector<BYTE> bytes;
        std::chrono::steady_clock::time_point releaseAt;
    };

    void HandleCommand(const usbwire::UsbCmdHeader& header, std::vector<BYTE> payload);
    void HandleData(const BYTE* data, std::size_t length);
    BYTE KeptPasswordAnswer(BYTE code, const std::vector<BYTE>& payload);
    void Answer(BYTE code, std::vector<BYTE> payload, BYTE status = 0);
    std::vector<BYTE> LogPage(DWORD page) const;
    std::vector<BYTE> FileListPage(const std::vector<BYTE>& request) const;
    bool FileChunk(const std::vector<BYTE>& request, std::vector<BYTE>* answer) const;

    const UsbFamily family_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    SimStore store_;
    std::map<BYTE, SimFault> faults_;
    std::function<std::optional<BYTE>(std::size_t, BYTE)> ackOverride_;
    std::size_t dataBatches_ = 0;
    bool plugged_ = true;
    unsigned generation_ = 1;
    std::optional<usbwire::UsbCmdHeader> pendingHeader_;
    std::deque<Message> toHost_[4];
    std::vector<SimCommand> commands_;
    std::vector<std::vector<BYTE>> dataWrites_;
};

// Devices on the simulated bus by device index.
class CSimUsbBackend : public IUsbBackend {
public:
    void Attach(int index, std::shared_ptr<CUsbDeviceSim> device);
    void Detach(int index);

    std::map<int, std::string> Enumerate(UsbFamily family) override;
    std::shared_ptr<IUsbLink> Open(UsbFamily family, int index, int pipeCount) override;

private:
    std::mutex m_;
    std::map<int, std::shared_ptr<CUsbDeviceSim>> devices_;
};

}  // namespace usbsim
