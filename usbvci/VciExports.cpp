// The exports of one library over its device table. Built twice: usbvci for
// the loggers and, with VCI_MINI_LIBRARY, TERVIX-KB0 for the mini loggers.
#include "usbvci/LibusbBackend.h"
#include "usbvci/VciLibrary.h"

#include <new>

namespace {

#ifdef VCI_MINI_LIBRARY
const VciProfile& kProfile = kMiniProfile;
#else
const VciProfile& kProfile = kLoggerProfile;
#endif

// The table is built by the first export that is called, not when the library loads. The language
// lets one thread construct a local static while others wait, so a race between first calls yields
// one table. If construction throws, the next call tries again.
CVciLibrary& Lib() {
    static CVciLibrary library(kProfile, std::make_shared<CLibusbBackend>());
    return library;
}

// Nothing may leave the library as an exception: a failure is a 0.
template <typename F>
uint32_t Guarded(F&& call) noexcept {
    // Lib() is called inside the try because the first call constructs the table and the back end,
    // and a failure there has to end as a 0 as well.
    try {
        return call(Lib());
    } catch (...) {
        // For exports that return a count, this 0 reads the same as "no frames"; for
        // VCI_GetLastReply it equals VCI_REPLY_UNKNOWN.
        return 0;
    }
}

}  // namespace

extern "C" {

// The library ignores devType and reserved; devIndex alone picks the device. The family was
// settled at build time by kProfile.
uint32_t VCI_OpenDevice(uint32_t devType, uint32_t devIndex, uint32_t reserved) {
    return Guarded([&](CVciLibrary& l) { return l.OpenDevice(devType, devIndex, reserved); });
}
uint32_t VCI_CloseDevice(uint32_t devType, uint32_t devIndex) {
    return Guarded([&](CVciLibrary& l) { return l.CloseDevice(devType, devIndex); });
}
// Succeeds for any index within the device table, whether or not the device is open. init is not
// read, so null will do.
uint32_t VCI_InitCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex, void* init) {
    return Guarded([&](CVciLibrary& l) { return l.InitCAN(devType, devIndex, canIndex, init); });
}
uint32_t VCI_ReadBoardInfo(uint32_t devType, uint32_t devIndex, BoardInfoRecord* info) {
    return Guarded([&](CVciLibrary& l) { return l.ReadBoardInfo(devType, devIndex, info); });
}
// canIndex is signed here, unlike in the other exports, and reaches the device as it is, negative
// values included.
uint32_t VCI_ReadErrInfo(uint32_t devType, uint32_t devIndex, int32_t canIndex, VCI_ErrInfo* err) {
    return Guarded([&](CVciLibrary& l) { return l.ReadErrInfo(devType, devIndex, canIndex, err); });
}
// Like VCI_InitCAN this answers from the index alone; status is neither read nor written.
uint32_t VCI_ReadCANStatus(uint32_t devType, uint32_t devIndex, uint32_t canIndex, void* status) {
    return Guarded([&](CVciLibrary& l) { return l.ReadCANStatus(devType, devIndex, canIndex, status); });
}
// What data must point to depends on refType, and void* lets the compiler check none of it. This
// call is one of those whose outcome VCI_GetLastReply tells.
uint32_t VCI_GetReference(uint32_t devType, uint32_t devIndex, uint32_t canIndex, uint32_t refType, void* data) {
    return Guarded([&](CVciLibrary& l) { return l.GetReference(devType, devIndex, canIndex, refType, data); });
}
uint32_t VCI_SetReference(uint32_t devType, uint32_t devIndex, uint32_t canIndex, uint32_t refType, void* data) {
    return Guarded([&](CVciLibrary& l) { return l.SetReference(devType, devIndex, canIndex, refType, data); });
}
uint32_t VCI_GetReceiveNum(uint32_t devType, uint32_t devIndex, uint32_t canIndex) {
    return Guarded([&](CVciLibrary& l) { return l.GetReceiveNum(devType, devIndex, canIndex); });
}
uint32_t VCI_ClearBuffer(uint32_t devType, uint32_t devIndex, uint32_t canIndex) {
    return Guarded([&](CVciLibrary& l) { return l.ClearBuffer(devType, devIndex, canIndex); });
}
// Ends up as the reference code VCI_SETREF_CAN_TRANSFER with the value 1; VCI_ResetCAN sends the
// same code with 0. Neither touches the device table.
uint32_t VCI_StartCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex) {
    return Guarded([&](CVciLibrary& l) { return l.StartCAN(devType, devIndex, canIndex); });
}
uint32_t VCI_ResetCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex) {
    return Guarded([&](CVciLibrary& l) { return l.ResetCAN(devType, devIndex, canIndex); });
}
uint32_t VCI_Transmit(uint32_t devType, uint32_t devIndex, uint32_t canIndex, const VCI_CanFrame* frames,
                      uint32_t count) {
    return Guarded([&](CVciLibrary& l) { return l.Transmit(devType, devIndex, canIndex, frames, count); });
}
// A 0 can mean that no frame came, that devIndex is out of range or that an exception was caught;
// the return value alone does not tell them apart.
uint32_t VCI_Receive(uint32_t devType, uint32_t devIndex, uint32_t canIndex, VCI_CanFrame* frames, uint32_t maxCount,
                     uint32_t waitMs) {
    return Guarded([&](CVciLibrary& l) { return l.Receive(devType, devIndex, canIndex, frames, maxCount, waitMs); });
}
// Unlike VCI_InitCAN, this hands init on to the device, so its contents matter.
uint32_t VCI_InitLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex, const VCI_LinInit* init) {
    return Guarded([&](CVciLibrary& l) { return l.InitLIN(devType, devIndex, linIndex, init); });
}
// linIndex is dropped in the library: start and reset act on the device as a whole, while the
// frame calls below do pass their linIndex on.
uint32_t VCI_StartLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex) {
    return Guarded([&](CVciLibrary& l) { return l.StartLIN(devType, devIndex, linIndex); });
}
uint32_t VCI_ResetLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex) {
    return Guarded([&](CVciLibrary& l) { return l.ResetLIN(devType, devIndex, linIndex); });
}
uint32_t VCI_TransmitLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex, const VCI_LinFrame* frames,
                         uint32_t count) {
    return Guarded([&](CVciLibrary& l) { return l.TransmitLIN(devType, devIndex, linIndex, frames, count); });
}
uint32_t VCI_ReceiveLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex, VCI_LinFrame* frames,
                        uint32_t maxCount, uint32_t waitMs) {
    return Guarded(
        [&](CVciLibrary& l) { return l.ReceiveLIN(devType, devIndex, linIndex, frames, maxCount, waitMs); });
}
uint32_t VCI_GetLINReceiveNum(uint32_t devType, uint32_t devIndex, uint32_t linIndex) {
    return Guarded([&](CVciLibrary& l) { return l.GetLINReceiveNum(devType, devIndex, linIndex); });
}
uint32_t VCI_SetLINSlaveMsg(uint32_t devType, uint32_t devIndex, uint32_t linIndex, const VCI_LinFrame* frames,
                            uint32_t count) {
    return Guarded([&](CVciLibrary& l) { return l.SetLINSlaveMsg(devType, devIndex, linIndex, frames, count); });
}
// ids holds count single-byte frame ids, not VCI_LinFrame records as in VCI_SetLINSlaveMsg.
uint32_t VCI_ClearLINSlaveMsg(uint32_t devType, uint32_t devIndex, uint32_t linIndex, const uint8_t* ids,
                              uint32_t count) {
    return Guarded([&](CVciLibrary& l) { return l.ClearLINSlaveMsg(devType, devIndex, linIndex, ids, count); });
}

// Ask from the same thread that made the call in question, and before that thread makes another
// open, board information or reference call on the device.
uint32_t VCI_GetLastReply(uint32_t devType, uint32_t devIndex) {
    return Guarded([&](CVciLibrary& l) { return l.GetLastReply(devType, devIndex); });
}

}  // extern "C"
