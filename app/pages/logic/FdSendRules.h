#pragma once
// Frames the CAN FD loggers send: the flag word of a message, the option lists
// and length lists of the message editors, the identifier check, rebuilding a
// message from the editor's fields, the field limits, and the texts and limits
// of a channel's periodic send list.
#include "app/config/CANFDCfg.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Bits of MsgFlag; the editors set only these.
constexpr std::int32_t kFdMsgSendTypeMask = 0x3;  // 0 = normal send
constexpr std::int32_t kFdMsgFd = 1 << 4;         // CAN FD frame
constexpr std::int32_t kFdMsgRemote = 1 << 5;     // remote frame (CAN only)
constexpr std::int32_t kFdMsgExt = 1 << 6;        // extended identifier
constexpr std::int32_t kFdMsgBrs = 1 << 8;        // bit-rate switch (sent by CAN FD frames only)

constexpr int kMaxPeriodSendMsgs = 32;  // one channel's periodic list

// What the five option lists of an editor hold.
struct FdMsgChoices {
    int fd = 0;
    int brs = 0;
    int ext = 0;
    int remote = 0;
    int sendType = 0;
    bool operator==(const FdMsgChoices&) const = default;
};
FdMsgChoices SplitFdMsgFlag(std::int32_t flag);
// A CAN FD frame is always a data frame; a CAN frame keeps the bit-rate switch
// that its disabled list still shows.
std::int32_t BuildFdMsgFlag(const FdMsgChoices& choices);

// Option lists: controller 0 "CAN" (929), 1 "CANFD" (930); bit-rate switch 0 "不加速" (956),
// 1 "加速" (957); format 0 "标准帧" (449), 1 "扩展帧" (450); frame 0 "数据帧" (767),
// 1 "远程帧" (768); send type 0 "正常发送" (958).
std::span<const ComboItem> FdControllerOptions();
std::span<const ComboItem> FdBrsOptions();
std::span<const ComboItem> FdFrameFormatOptions();
std::span<const ComboItem> FdFrameTypeOptions();
std::span<const ComboItem> FdSendTypeOptions();

// Lengths offered: 0..8 for CAN; 0..8, 12, 16, 20, 24, 32, 48, 64 for CAN FD.
std::span<const int> FdMsgLengths(bool fd);
// The length selected after the controller type changes: kept when offered, else 0.
int FdLengthAfterTypeChange(bool fd, int length);

// OK check of an identifier typed in hexadecimal: 465 above 0x7FF (standard),
// 466 above 0x1FFFFFFF (extended), 0 when fine.
UINT CheckFdMsgId(std::uint64_t id, bool ext);

// The fields of an editor, as they are when OK is pressed.
struct FdMsgFields {
    FdMsgChoices choices;
    int length = 0;           // the length list's value
    std::uint64_t id = 0;     // read from the identifier field
    std::vector<BYTE> bytes;  // bytes typed in the data field
};
// Rebuilt from zero: flag from the choices, DataLen from the length list alone,
// Data the typed bytes (at most 64) and zeros after them.
CANFDSendMsg BuildSendMsg(int chn, const FdMsgFields& fields);
CANFDPeriodSendMsg BuildPeriodSendMsg(bool enable, int period, int count, const FdMsgFields& fields);

// A new message of each kind: all zero with DataLen 8; the periodic one enabled with period 1000.
CANFDSendMsg NewSendMsg();
CANFDPeriodSendMsg NewPeriodSendMsg();

// Periodic send list ------------------------------------------------------------------------
// "[CAN],[标准帧],[数据帧],[长度:8]" or "[CANFD],[加速],[扩展帧],[长度:64]".
std::wstring FdMsgFlagText(std::int32_t flag, int dataLen);
// Cells: row number from 1, "%dms" period, count, "0x%X" ID, flag text.
std::array<std::wstring, 5> PeriodSendRowTexts(int row, const CANFDPeriodSendMsg& msg);
// The header box shows ticked when every message is enabled (also for none).
bool AllPeriodMsgsEnabled(const std::vector<CANFDPeriodSendMsg>& table);
// Whether another message may be added (769 otherwise).
bool CanAddPeriodMsg(const std::vector<CANFDPeriodSendMsg>& table);
