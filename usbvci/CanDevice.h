#pragma once
// One USB logger behind one device index: its pipes, the command exchange with
// its answer slots, the reference codes, the CAN/LIN data path and the paged
// transfers and firmware download. The two libraries differ only in their
// VciProfile (the mini loggers have no data pipes, no handshake and other
// version gates).
#include "usbvci/RxQueue.h"
#include "usbvci/DeviceLock.h"
#include "usbvci/UsbPipes.h"
#include "usbvci/UsbWire.h"
#include "usbvci/Vci.h"

#include "foundation/SafeThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct VciProfile {
    const char* lockPrefix;  // lock name = prefix + device index
    UsbFamily family;
    int pipeCount;        // 4, or 2 without data pipes
    int slotCount;        // answer codes taken in: 1..slotCount
    bool dataPath;        // CAN/LIN traffic and the receive thread
    bool handshake;       // device authentication at open (firmware 519 and later)
    WORD fileGate;        // file list and file read: firmware at least this
    WORD passwordAbove;   // password commands: firmware above this
    DWORD fileChunk;      // bytes asked for per file chunk
    DWORD statusBytes;    // bytes of the status answer handed out
    bool loggerReferences;  // cloud serial number, mobile state, log, GB/T 32960
};

extern const VciProfile kLoggerProfile;  // usbvci
extern const VciProfile kMiniProfile;    // TERVIX-KB0

// Time limits of the transfers, in ms.
struct VciTimeouts {
    DWORD write = 3000;      // command header and payload
    DWORD longWrite = 5000;  // payloads of commands 5 and 34
    DWORD header = 5000;     // an answer header
    DWORD payload = 3000;    // an answer payload
    DWORD slot = 3000;       // an answer that another thread is taking in
    DWORD dataWrite = 1000;  // a batch of data records
    DWORD recvRetry = 1000;  // pause of the receive thread after a failed read
    DWORD logWait = 10;      // the log-complete signal of the copy codes
};

// Sizes a device declares are bounded before anything is allocated for them.
constexpr DWORD kMaxAnswerBytes = 16u << 20;
constexpr DWORD kMaxLogBytes = 16u << 20;
constexpr DWORD kMaxDeviceFiles = 200000;

class CCanDevice {
public:
    CCanDevice(const VciProfile& profile, std::shared_ptr<IUsbBackend> backend);
    ~CCanDevice();
    CCanDevice(const CCanDevice&) = delete;
    CCanDevice& operator=(const CCanDevice&) = delete;

    void SetTimeouts(const VciTimeouts& timeouts) { timeouts_ = timeouts; }

    // How the calling thread's calls end: BeginCall forgets the last one, the
    // exchanges of the call note theirs, LastReply tells (VCI_REPLY_*).
    void BeginCall();
    DWORD LastReply() const;

    BOOL Open(DWORD index);
    BOOL Close();
    bool IsOpen() const;

    BOOL ReadBoardInfo(BoardInfoRecord* info);
    BOOL ReadErrInfo(int channel, VCI_ErrInfo* err);
    BOOL GetReference(DWORD channel, DWORD code, void* data);
    BOOL SetReference(DWORD channel, DWORD code, void* data);

    // Data path.
    DWORD GetReceiveNum(DWORD channel) const;
    BOOL ClearBuffer(DWORD channel);
    DWORD Transmit(DWORD channel, const VCI_CanFrame* frames, DWORD count);
    DWORD Receive(DWORD channel, VCI_CanFrame* frames, DWORD maxCount, DWORD waitMs);
    BOOL InitLIN(DWORD linIndex, const VCI_LinInit* init);
    BOOL ControlLIN(BYTE value);  // 0x55 start, 0xAA reset
    DWORD TransmitLIN(DWORD linIndex, const VCI_LinFrame* frames, DWORD count);
    DWORD ReceiveLIN(DWORD linIndex, VCI_LinFrame* frames, DWORD maxCount, DWORD waitMs);
    DWORD GetLINReceiveNum(DWORD linIndex) const;
    BOOL SetLINSlaveMsg(DWORD linIndex, const VCI_LinFrame* frames, DWORD count);
    BOOL ClearLINSlaveMsg(DWORD linIndex, const BYTE* ids, DWORD count);

    // Paged transfers and firmware.
    BOOL ReadLog();
    BOOL ReadFileList();
    BOOL ReadFile(const usbwire::DevFileRecord& file, BYTE* dest, DWORD destLength);
    BOOL StoreFirmware(const BYTE* image, DWORD size);
    BOOL GetFirmwareProgress(DWORD* percent);
    bool IsFirmwareBusy() const { return fwBusy_.load(); }
    // Waits for a running download to end (tests and teardown).
    void WaitFirmwareIdle();

    usbwire::UsbDevInfo DevInfo() const;

    // Wire records of the data-in pipe into the queues.
    void ConvertWireRecords(const BYTE* records, std::size_t count);
    static VCI_ErrInfo ConvertErrorRecord(const usbwire::UsbWireFrame& record);

private:
    struct AnswerSlot {
        plat::Event signal{true, false};
        std::mutex lock;
        DWORD error = 0;
        std::vector<BYTE> data;
        BYTE reply = 0;            // VCI_REPLY_* of the answer taken in
        bool armed = false;        // an exchange of this code waits for its answer
        bool owed = false;         // an exchange gave up: its answer may still come
        unsigned owedDiscards = 0;
    };
    class CRecvThread;
    class CFirmwareThread;

    bool GateAllows(BYTE code) const;
    std::shared_ptr<IUsbLink> Link() const;
    TransferResult WritePipe(int pipe, const BYTE* data, std::size_t length, const plat::Event* stop,
                             DWORD timeoutMs);
    TransferResult ReadPipe(int pipe, BYTE* buffer, std::size_t size, std::size_t* moved,
                            const plat::Event* stop, DWORD timeoutMs);
    AnswerSlot* Slot(BYTE code);
    void Arm(BYTE code);
    void Disarm(BYTE code);
    bool SendHeader(BYTE code, DWORD length, BYTE statusByte = 0);
    bool WaitAnswer(BYTE code);
    void DispatchAnswer(const usbwire::UsbCmdHeader& header);
    // One command exchange under the command lock; `answer` receives the payload.
    bool Exchange(BYTE code, const BYTE* payload, std::size_t length, std::vector<BYTE>* answer,
                  BYTE headerStatus = 0);
    bool Exchange(BYTE code, const std::vector<BYTE>& payload, std::vector<BYTE>* answer = nullptr) {
        return Exchange(code, payload.data(), payload.size(), answer);
    }
    // Notes how the calling thread's exchange ended.
    void NoteReply(BYTE reply) const;
    // An answer that came but does not read as it must: noted, and FALSE.
    BOOL Unreadable() const;
    bool Authenticate();
    bool QueryDevInfo(usbwire::UsbDevInfo* info);
    BOOL AcceptedFlagCommand(BYTE code, const void* data, std::size_t length);
    BOOL CopyShortField(BYTE code, void* field, std::size_t fieldSize);
    BOOL CopySlot(BYTE code, VCI_Block* block);
    DWORD SendDataBatches(const std::vector<usbwire::UsbWireFrame>& records, DWORD channel, bool firstShort);
    void RecvLoop(plat::Event& stop);
    void SendFirmware();
    void ClearQueues();
    void ResetSlots();
    void CloseLink();

    const VciProfile& profile_;
    std::shared_ptr<IUsbBackend> backend_;
    VciTimeouts timeouts_;

    mutable std::mutex linkLock_;
    std::shared_ptr<IUsbLink> link_;
    CDeviceLock lock_;
    DWORD index_ = 0;
    usbwire::UsbDevInfo devInfo_;

    std::recursive_mutex cmdLock_;
    std::mutex dataOutLock_;
    std::mutex readLock_;  // one answer header and its payload are read as one unit
    std::unique_ptr<AnswerSlot[]> slots_;

    RxQueue<VCI_CanFrame> canQueue_[2];
    RxQueue<VCI_ErrInfo> errQueue_[2];
    RxQueue<VCI_LinFrame> linQueue_;
    std::unique_ptr<CRecvThread> recvThread_;

    // Log and file list of the last fetch.
    std::mutex logLock_;
    std::vector<BYTE> log_;
    DWORD logReceived_ = 0;
    plat::Event logComplete_{true, false};
    mutable std::mutex listLock_;
    std::vector<BYTE> fileList_;
    DWORD fileTotal_ = 0;

    // Firmware download.
    std::mutex fwLock_;
    std::vector<BYTE> fwImage_;
    DWORD fwSize_ = 0;
    std::atomic<DWORD> fwSent_{0};
    std::atomic<bool> fwBusy_{false};
    std::unique_ptr<CFirmwareThread> fwThread_;
};
