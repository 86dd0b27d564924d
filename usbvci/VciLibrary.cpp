/*
 * Routes each library call to one device object picked by its index, and returns 0 when the index
 * lies outside the table. The objects are all created with the library and live as long as it
 * does, so opening and closing change a device's state but never the table. The device type is
 * ignored throughout. Open, board information and reference calls run BeginCall on the device
 * before the work itself, and GetLastReply later reads the outcome from that same device.
 */
#include "usbvci/VciLibrary.h"

// Every slot is filled here, so an index within range always yields a device. All devices share
// the one back end, which lives at least as long as any of them holds it.
CVciLibrary::CVciLibrary(const VciProfile& profile, std::shared_ptr<IUsbBackend> backend) {
    for (auto& device : devices_) device = std::make_unique<CCanDevice>(profile, backend);
}

CVciLibrary::~CVciLibrary() = default;

// Reaches every slot, including devices that were never opened.
void CVciLibrary::SetTimeouts(const VciTimeouts& timeouts) {
    for (auto& device : devices_) device->SetTimeouts(timeouts);
}

// The one range check for all calls. The index is unsigned, so a caller's -1 arrives as 0xFFFFFFFF
// and gives null. The pointer is borrowed: the table keeps ownership.
CCanDevice* CVciLibrary::Device(DWORD index) { return index < devices_.size() ? devices_[index].get() : nullptr; }

DWORD CVciLibrary::OpenDevice(DWORD, DWORD devIndex, DWORD) {
    CCanDevice* d = Device(devIndex);
    // Must precede the work, as it marks the start of a call whose outcome LastReply tells. With
    // no device there is nothing to mark.
    if (d) d->BeginCall();
    // The index serves twice: it picks the slot and tells the device which member to open.
    return d ? d->Open(devIndex) : 0;
}

DWORD CVciLibrary::CloseDevice(DWORD, DWORD devIndex) {
    CCanDevice* d = Device(devIndex);
    // The object stays in its slot after closing; only its own state changes.
    return d ? d->Close() : 0;
}

DWORD CVciLibrary::InitCAN(DWORD, DWORD devIndex, DWORD, void*) { return Device(devIndex) ? 1 : 0; }

DWORD CVciLibrary::ReadBoardInfo(DWORD, DWORD devIndex, BoardInfoRecord* info) {
    CCanDevice* d = Device(devIndex);
    if (d) d->BeginCall();
    return d ? d->ReadBoardInfo(info) : 0;
}

DWORD CVciLibrary::ReadErrInfo(DWORD, DWORD devIndex, int canIndex, VCI_ErrInfo* err) {
    CCanDevice* d = Device(devIndex);
    return d ? d->ReadErrInfo(canIndex, err) : 0;
}

DWORD CVciLibrary::ReadCANStatus(DWORD, DWORD devIndex, DWORD, void*) { return Device(devIndex) ? 1 : 0; }

DWORD CVciLibrary::GetReference(DWORD, DWORD devIndex, DWORD canIndex, DWORD refType, void* data) {
    CCanDevice* d = Device(devIndex);
    if (d) d->BeginCall();
    return d ? d->GetReference(canIndex, refType, data) : 0;
}

DWORD CVciLibrary::SetReference(DWORD, DWORD devIndex, DWORD canIndex, DWORD refType, void* data) {
    CCanDevice* d = Device(devIndex);
    if (d) d->BeginCall();
    return d ? d->SetReference(canIndex, refType, data) : 0;
}

DWORD CVciLibrary::GetReceiveNum(DWORD, DWORD devIndex, DWORD canIndex) {
    CCanDevice* d = Device(devIndex);
    return d ? d->GetReceiveNum(canIndex) : 0;
}

DWORD CVciLibrary::ClearBuffer(DWORD, DWORD devIndex, DWORD canIndex) {
    CCanDevice* d = Device(devIndex);
    return d ? d->ClearBuffer(canIndex) : 0;
}

DWORD CVciLibrary::StartCAN(DWORD, DWORD devIndex, DWORD canIndex) {
    CCanDevice* d = Device(devIndex);
    DWORD on = 1;
    // Calls the device directly, not this class's SetReference, so BeginCall does not run. The
    // device gets the address of a local, which is valid only until this call returns.
    return d ? d->SetReference(canIndex, VCI_SETREF_CAN_TRANSFER, &on) : 0;
}

DWORD CVciLibrary::ResetCAN(DWORD, DWORD devIndex, DWORD canIndex) {
    CCanDevice* d = Device(devIndex);
    DWORD off = 0;
    return d ? d->SetReference(canIndex, VCI_SETREF_CAN_TRANSFER, &off) : 0;
}

DWORD CVciLibrary::Transmit(DWORD, DWORD devIndex, DWORD canIndex, const VCI_CanFrame* frames, DWORD count) {
    CCanDevice* d = Device(devIndex);
    // frames and count are not checked here; a null pointer or a zero count reaches the device
    // unchanged.
    return d ? d->Transmit(canIndex, frames, count) : 0;
}

DWORD CVciLibrary::Receive(DWORD, DWORD devIndex, DWORD canIndex, VCI_CanFrame* frames, DWORD maxCount,
                           DWORD waitMs) {
    CCanDevice* d = Device(devIndex);
    return d ? d->Receive(canIndex, frames, maxCount, waitMs) : 0;
}

DWORD CVciLibrary::InitLIN(DWORD, DWORD devIndex, DWORD linIndex, const VCI_LinInit* init) {
    CCanDevice* d = Device(devIndex);
    return d ? d->InitLIN(linIndex, init) : 0;
}

DWORD CVciLibrary::StartLIN(DWORD, DWORD devIndex, DWORD) {
    CCanDevice* d = Device(devIndex);
    // Start and reset share ControlLIN and differ only in the value passed, 0x55 here and 0xAA
    // below. The LIN index is unnamed because it is not used.
    return d ? d->ControlLIN(0x55) : 0;
}

DWORD CVciLibrary::ResetLIN(DWORD, DWORD devIndex, DWORD) {
    CCanDevice* d = Device(devIndex);
    return d ? d->ControlLIN(0xAA) : 0;
}

DWORD CVciLibrary::TransmitLIN(DWORD, DWORD devIndex, DWORD linIndex, const VCI_LinFrame* frames, DWORD count) {
    CCanDevice* d = Device(devIndex);
    return d ? d->TransmitLIN(linIndex, frames, count) : 0;
}

DWORD CVciLibrary::ReceiveLIN(DWORD, DWORD devIndex, DWORD linIndex, VCI_LinFrame* frames, DWORD maxCount,
                              DWORD waitMs) {
    CCanDevice* d = Device(devIndex);
    return d ? d->ReceiveLIN(linIndex, frames, maxCount, waitMs) : 0;
}

DWORD CVciLibrary::GetLINReceiveNum(DWORD, DWORD devIndex, DWORD linIndex) {
    CCanDevice* d = Device(devIndex);
    return d ? d->GetLINReceiveNum(linIndex) : 0;
}

DWORD CVciLibrary::SetLINSlaveMsg(DWORD, DWORD devIndex, DWORD linIndex, const VCI_LinFrame* frames, DWORD count) {
    CCanDevice* d = Device(devIndex);
    return d ? d->SetLINSlaveMsg(linIndex, frames, count) : 0;
}

DWORD CVciLibrary::ClearLINSlaveMsg(DWORD, DWORD devIndex, DWORD linIndex, const BYTE* ids, DWORD count) {
    CCanDevice* d = Device(devIndex);
    return d ? d->ClearLINSlaveMsg(linIndex, ids, count) : 0;
}

DWORD CVciLibrary::GetLastReply(DWORD, DWORD devIndex) {
    CCanDevice* d = Device(devIndex);
    // DWORD{...} gives both branches the same type, since the constant belongs to an unnamed enum.
    // An index out of range thus reads as a device that was never asked.
    return d ? d->LastReply() : DWORD{VCI_REPLY_UNKNOWN};
}
