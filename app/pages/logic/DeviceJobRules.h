#pragma once
// Rules of the two device job pages, kept free of widgets: where a record file
// of a USB logger is saved, the texts, speed and progress of the copy, the
// transfer log line, and the firmware update's size check, verification
// states and the counters of its two polling timers.
#include "app/config/DevConnectInfo.h"
#include "platform/SystemTime.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Record-file transfer --------------------------------------------------------------------------

// Reports of the copy worker to its page: kind, then value.
enum TransferReportKind : int {
    kTransferState = 1,     // value: one of TransferState
    kTransferProgress = 2,  // value: percent of the bytes done
    kTransferText = 3,      // a log text comes with it
};
enum TransferState : int {
    kTransferListEmpty = 1,
    kTransferFolderEmpty = 2,
    kTransferStarted = 3,
    kTransferEnded = 4,
    kTransferUserStop = 5,
    kTransferNoMemory = 6,
    kTransferCommFailed = 7,
};
// The string id of a state's log text; 0 for a value without one (the log shows "...").
UINT TransferStateTextId(int state);

// Where a device file goes inside the chosen folder. The device path is split
// at '/' and '\'; empty and "." parts are dropped and the rest joined to the
// folder with one '/' each. A ".." part, a control character or a path
// without any name is refused (ok false): a device must not write outside
// the folder the user chose.
struct DeviceFileTarget {
    bool ok = false;
    std::wstring path;
};
DeviceFileTarget ResolveDeviceFileTarget(const std::wstring& folder, const std::wstring& devicePath);

// KB/s of bytes read in elapsedMs; 0 ms counts as 1.
double TransferSpeedKBps(std::uint64_t bytes, std::int64_t elapsedMs);
// Whole percent of done in total (0 for an empty total).
int TransferPercent(std::uint64_t done, std::uint64_t total);
// A transfer log row: ">hh:mm:ss.mmm  " and the text.
std::wstring FormatTransferLogLine(const SYSTEMTIME& time, const std::wstring& text);

// The text with each listed printf conversion ("%s", "%.3f", "%d") replaced by
// its value at its first place and "%%" by "%", in one pass, so that a value
// holding a '%' is never read again; the text itself is never used as a format.
std::wstring FillSpecs(std::wstring_view text,
                       std::initializer_list<std::pair<std::wstring_view, std::wstring>> values);

// Firmware update ------------------------------------------------------------------------------

// An image must hold 8 bytes to 80 MiB.
constexpr std::int64_t kFirmwareMinBytes = 8;
constexpr std::int64_t kFirmwareMaxBytes = 0x5000000;
inline bool FirmwareSizeValid(std::int64_t size) { return size >= kFirmwareMinBytes && size <= kFirmwareMaxBytes; }

// What a verification state code means: its codes follow the device type
// (GetModelDeviceType) of the model being updated.
enum class FirmwareCheck { Verified, Checking, Failed, Other };
FirmwareCheck ClassifyFirmwareState(DWORD deviceType, int state);
// The device type whose codes a device's state follows: over USB its model's,
// on every other connection those of the network loggers (0).
DWORD FirmwareStateCodes(const DevConnectInfo& device);

// The counters of the progress and verification timers. Failed reads count
// from the start of each phase, not in a row; the last progress value seen is
// one for the whole process, as the device keeps reporting where it stands.
class CFirmwarePoll {
public:
    static constexpr int kMaxFailedReads = 20;
    static constexpr int kMaxSameProgress = 120;
    // Ticks of the verification timer (500 ms each) the device may take to
    // check an image: three minutes. A device still checking then is waited
    // for no longer.
    static constexpr int kMaxCheckTicks = 360;
    // Going on; the image sent whole; no answer to more than 20 reads; the
    // progress stood still for more than 120 reads.
    enum class Step { Going, Sent, NoAnswer, Stalled };

    // A transfer starts: both counters begin at 0. A transfer whose
    // connection ends it by itself within its own limits is never Stalled:
    // however slowly its figure moves, it is followed to the end it reports.
    void StartTransfer(bool judgeStall = true);
    // One progress read (nullopt: it failed). Sent at 100 or more; NoAnswer
    // after more than 20 failed reads, Stalled after more than 120 repeats of one value.
    Step OnProgress(std::optional<int> value);
    // The verification starts: its failed reads and ticks begin at 0.
    void StartVerify();
    // One failed state read; true once more than 20 have failed.
    bool OnStateReadFailed();
    // One tick of the verification timer; true once the device has had its
    // three minutes to check the image.
    bool OnCheckTick();

    int FailedReads() const { return m_failed; }
    int SameProgress() const { return m_same; }

private:
    int m_failed = 0;
    int m_same = 0;
    int m_checkTicks = 0;
    bool m_judgeStall = true;
};
