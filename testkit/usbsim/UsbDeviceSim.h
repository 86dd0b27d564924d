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

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace usbsim {

// The device's side of the byte layouts, written here from the protocol and
// kept apart from the library's: a layout mistake in the library then shows
// as a device that does not understand it, not as one made the same way on
// both sides. All numbers are little-endian.
inline void PutLe16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void PutLe32(BYTE* p, DWORD v) {
    PutLe16(p, static_cast<WORD>(v & 0xFFFF));
    PutLe16(p + 2, static_cast<WORD>(v >> 16));
}
inline WORD GetLe16(const BYTE* p) { return static_cast<WORD>(p[0] + 256 * p[1]); }
inline DWORD GetLe32(const BYTE* p) { return GetLe16(p) + 65536u * GetLe16(p + 2); }

// The pipes: 0 command out, 1 command in, 2 data out, 3 data in.
enum SimPipe : int { kCmdOut = 0, kCmdIn = 1, kDataOut = 2, kDataIn = 3 };

// Command codes as the device knows them.
enum SimCode : BYTE {
    kDeviceInfo = 1, kSetClock = 2, kGetClock = 3, kCanTransfer = 4, kWriteConfig = 5, kReadConfig = 6,
    kClearStorage = 7, kRecord = 8, kStatus = 9, kDataAck = 10, kFirmwareChunk = 11, kFirmwareState = 12,
    kCommand14 = 14, kAuth = 15, kCloudSn = 16, kMobile = 17, kLogPage = 18, kFileList = 19, kFileChunk = 20,
    kMassStorage = 22, kPasswordState = 23, kPasswordEnable = 24, kPasswordVerify = 25, kResetData = 26,
    kResetCode = 27, kPasswordChange = 28, kLinSlave = 31, kExchange256 = 33, kWriteGbt = 34, kReadGbt = 35,
};

// 8 bytes both ways: 0x7E, code, status, 0, u32 payload length.
struct SimHeader {
    static constexpr std::size_t kSize = 8;
    BYTE mark = 0x7E;
    BYTE code = 0;
    BYTE status = 0;
    DWORD length = 0;
};

// The answer of command 1: u16 hardware version, u16 firmware version, u32 serial number.
struct SimDevInfo {
    WORD hwVersion = 0;
    WORD fwVersion = 0;
    DWORD serial = 0;
};

// A 20-byte record of the data pipes: u32 time stamp, u32 identifier word, u16
// flags, u8 channel, u8 data length, 8 data bytes.
struct SimRecord {
    static constexpr std::size_t kSize = 20;
    DWORD timeStamp = 0;
    DWORD idWord = 0;
    WORD flags = 0;
    BYTE channel = 0;
    BYTE dataLen = 0;
    std::array<BYTE, 8> data{};

    void EncodeTo(BYTE* b) const;
    static SimRecord Decode(const BYTE* b);
};

// One file of the device's list: char path[76], u32 size (80 bytes).
constexpr std::size_t kFileRecordSize = 80;
std::vector<BYTE> FileRecordBytes(const std::string& path, DWORD size);
std::pair<std::string, DWORD> DecodeFileRecord(const BYTE* b);

// The 100-byte head of a file chunk: path[76], 12 unused bytes, u32 file
// size, u32 offset (answer: end offset), u32 length.
struct SimChunkHead {
    static constexpr std::size_t kSize = 100;
    std::string path;
    DWORD fileSize = 0;
    DWORD offset = 0;
    DWORD length = 0;

    std::vector<BYTE> Encode() const;
    static SimChunkHead Decode(const BYTE* b);
};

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
    // The header announces this many payload bytes whatever follows (an answer cut short).
    std::optional<DWORD> announced;
    SimFault& Announce(DWORD length) { announced = length; return *this; }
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
    SimDevInfo info{0x0100, 600, 0x12345678};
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
    void SendDataRecords(const std::vector<SimRecord>& records);

    // Traffic the host sent.
    std::vector<SimCommand> Commands() const;
    std::vector<BYTE> CommandCodes() const;
    std::vector<std::vector<BYTE>> DataWrites() const;
    // Every transfer the host wrote, as it went: the pipe and its bytes.
    std::vector<std::pair<int, std::vector<BYTE>>> RawWrites() const;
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

    void HandleCommand(const SimHeader& header, std::vector<BYTE> payload);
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
    std::optional<SimHeader> pendingHeader_;
    std::deque<Message> toHost_[4];
    std::vector<SimCommand> commands_;
    std::vector<std::vector<BYTE>> dataWrites_;
    std::vector<std::pair<int, std::vector<BYTE>>> rawWrites_;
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
