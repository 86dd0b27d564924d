/*
 * Converts between the flag word of a CAN or CAN FD send message and the choices of its editor,
 * and builds, checks and describes such messages. An editor splits the flag into choices, offers
 * the option and length lists, and has the identifier checked before the fields go to one of the
 * two build functions, which share FillFrame. The list texts read the flag bits directly. Nothing
 * is kept between calls; the lists are constant tables handed out as views.
 */
#include "app/pages/logic/FdSendRules.h"

#include "foundation/LangResource.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cstring>

namespace {

// Each item pairs the value stored in FdMsgChoices with the id of its text.
constexpr ComboItem kControllers[] = {{0, 929}, {1, 930}};
constexpr ComboItem kBrs[] = {{0, 956}, {1, 957}};
constexpr ComboItem kSendFormats[] = {{0, 449}, {1, 450}};
constexpr ComboItem kSendFrameTypes[] = {{0, 767}, {1, 768}};
constexpr ComboItem kSendTypes[] = {{0, 958}};

// 0 must stay first in both length lists, since FdLengthAfterTypeChange falls back to the first
// entry.
constexpr int kCanLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kFdLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

constexpr UINT kStrCan = 929;
constexpr UINT kStrCanFd = 930;
constexpr UINT kStrNoBrs = 956;
constexpr UINT kStrBrs = 957;
constexpr UINT kStrSendStandard = 449;
constexpr UINT kStrSendExtended = 450;
constexpr UINT kStrSendDataFrame = 767;
constexpr UINT kStrSendRemoteFrame = 768;
constexpr UINT kStrSendLength = 964;
constexpr UINT kStrSendStdIdRange = 465;
constexpr UINT kStrSendExtIdRange = 466;

constexpr std::uint64_t kSendMaxStdId = 0x7FF;
constexpr std::uint64_t kSendMaxExtId = 0x1FFFFFFF;
constexpr int kNewMsgLength = 8;
constexpr int kNewMsgPeriod = 1000;

// The comma is part of each piece, so a piece without one has to close the text.
std::wstring Piece(UINT id) { return L"[" + LoadLangString(id) + L"],"; }

// Serves both message types, which share these field names. Data beyond the typed bytes is not
// touched, so the caller must pass a freshly made message.
template <class Msg>
void FillFrame(Msg& msg, const FdMsgFields& fields) {
    msg.MsgFlag = BuildFdMsgFlag(fields.choices);
    msg.DataLen = fields.length;
    // DataLen does not follow this count: length 8 with three typed bytes sends 8 and copies 3.
    // More bytes than Data holds are cut off.
    const size_t n = std::min<size_t>(fields.bytes.size(), kCanFdMaxData);
    // An empty vector may return a null pointer, which memcpy must not get even for a size of
    // zero.
    if (n) std::memcpy(msg.Data, fields.bytes.data(), n);
}

}  // namespace

// Bits outside the five fields are dropped. 0x150 gives fd, brs and ext 1, remote 0 and send type
// 0.
FdMsgChoices SplitFdMsgFlag(std::int32_t flag) {
    FdMsgChoices c;
    c.fd = (flag & kFdMsgFd) ? 1 : 0;
    c.brs = (flag & kFdMsgBrs) ? 1 : 0;
    c.ext = (flag & kFdMsgExt) ? 1 : 0;
    c.remote = (flag & kFdMsgRemote) ? 1 : 0;
    c.sendType = flag & kFdMsgSendTypeMask;
    return c;
}

std::int32_t BuildFdMsgFlag(const FdMsgChoices& c) {
    std::int32_t flag = c.sendType & kFdMsgSendTypeMask;
    if (c.ext) flag |= kFdMsgExt;
    // The switch as its list holds it, greyed for a CAN frame too: a message
    // opened and closed unedited keeps its flag word.
    if (c.brs) flag |= kFdMsgBrs;
    // Remote is looked at only for a CAN frame, so choices with both set yield the CAN FD bit
    // alone.
    if (c.fd) flag |= kFdMsgFd;
    else if (c.remote) flag |= kFdMsgRemote;
    return flag;
}

std::span<const ComboItem> FdControllerOptions() { return kControllers; }
std::span<const ComboItem> FdBrsOptions() { return kBrs; }
std::span<const ComboItem> FdFrameFormatOptions() { return kSendFormats; }
std::span<const ComboItem> FdFrameTypeOptions() { return kSendFrameTypes; }
std::span<const ComboItem> FdSendTypeOptions() { return kSendTypes; }

std::span<const int> FdMsgLengths(bool fd) {
    if (fd) return kFdLengths;
    return kCanLengths;
}

int FdLengthAfterTypeChange(bool fd, int length) {
    const std::span<const int> lengths = FdMsgLengths(fd);
    // 64 becomes 0 on a change to CAN, while 8 stays. A change to CAN FD keeps every CAN length,
    // as its list contains them all.
    return std::find(lengths.begin(), lengths.end(), length) != lengths.end() ? length : lengths.front();
}

// Takes the full 64 bits, so that 0x100000001 is refused here; the build functions narrow the
// identifier to 32 bits and would turn it into 1. The limits themselves are allowed.
UINT CheckFdMsgId(std::uint64_t id, bool ext) {
    if (ext) return id > kSendMaxExtId ? kStrSendExtIdRange : 0;
    return id > kSendMaxStdId ? kStrSendStdIdRange : 0;
}

CANFDSendMsg BuildSendMsg(int chn, const FdMsgFields& fields) {
    CANFDSendMsg msg;
    msg.Chn = chn;
    msg.MsgID = static_cast<std::uint32_t>(fields.id);
    FillFrame(msg, fields);
    return msg;
}

CANFDPeriodSendMsg BuildPeriodSendMsg(bool enable, int period, int count, const FdMsgFields& fields) {
    CANFDPeriodSendMsg msg;
    msg.Enable = enable ? 1 : 0;
    msg.Period = period;
    msg.Cnt = count;
    msg.MsgID = static_cast<std::int32_t>(fields.id);
    FillFrame(msg, fields);
    return msg;
}

CANFDSendMsg NewSendMsg() {
    CANFDSendMsg msg;
    msg.DataLen = kNewMsgLength;
    return msg;
}

CANFDPeriodSendMsg NewPeriodSendMsg() {
    CANFDPeriodSendMsg msg;
    msg.Enable = 1;
    msg.Period = kNewMsgPeriod;
    msg.DataLen = kNewMsgLength;
    return msg;
}

std::wstring FdMsgFlagText(std::int32_t flag, int dataLen) {
    const bool fd = flag & kFdMsgFd;
    std::wstring text = Piece(fd ? kStrCanFd : kStrCan);
    // The switch is named only for CAN FD, although a CAN message may carry the bit too: 0x100
    // reads as a plain CAN frame.
    if (fd) text += Piece((flag & kFdMsgBrs) ? kStrBrs : kStrNoBrs);
    text += Piece((flag & kFdMsgExt) ? kStrSendExtended : kStrSendStandard);
    if (!fd) text += Piece((flag & kFdMsgRemote) ? kStrSendRemoteFrame : kStrSendDataFrame);
    return text + L"[" + LoadLangString(kStrSendLength) + std::to_wstring(dataLen) + L"]";
}

std::array<std::wstring, 5> PeriodSendRowTexts(int row, const CANFDPeriodSendMsg& msg) {
    // The row comes in counted from 0. The signed identifier is cast because %X expects an
    // unsigned value.
    return {std::to_wstring(row + 1), std::to_wstring(msg.Period) + L"ms", std::to_wstring(msg.Cnt),
            plat::WFormat(L"0x%X", static_cast<std::uint32_t>(msg.MsgID)), FdMsgFlagText(msg.MsgFlag, msg.DataLen)};
}

bool AllPeriodMsgsEnabled(const std::vector<CANFDPeriodSendMsg>& table) {
    // Any value other than 0 counts as enabled, not just 1.
    return std::all_of(table.begin(), table.end(), [](const CANFDPeriodSendMsg& m) { return m.Enable != 0; });
}

bool CanAddPeriodMsg(const std::vector<CANFDPeriodSendMsg>& table) {
    // To be asked before adding: 31 messages leave room for one more, 32 do not.
    return table.size() < static_cast<size_t>(kMaxPeriodSendMsgs);
}
