#pragma once
// The device table behind the VCI_ exports: eight CCanDevice objects, one per
// device index, for the life of the library. Each operation takes the
// arguments of its export; an index above 7 returns 0 and touches nothing.
#include "usbvci/CanDevice.h"

#include <array>
#include <memory>

class CVciLibrary {
public:
    CVciLibrary(const VciProfile& profile, std::shared_ptr<IUsbBackend> backend);
    ~CVciLibrary();

    void SetTimeouts(const VciTimeouts& timeouts);
    // Null for an index above 7.
    CCanDevice* Device(DWORD index);

    DWORD OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved);
    DWORD CloseDevice(DWORD devType, DWORD devIndex);
    DWORD InitCAN(DWORD devType, DWORD devIndex, DWORD canIndex, void* init);
    DWORD ReadBoardInfo(DWORD devType, DWORD devIndex, BoardInfoRecord* info);
    DWORD ReadErrInfo(DWORD devType, DWORD devIndex, int canIndex, VCI_ErrInfo* err);
    DWORD ReadCANStatus(DWORD devType, DWORD devIndex, DWORD canIndex, void* status);
    DWORD GetReference(DWORD devType, DWORD devIndex, DWORD canIndex, DWORD refType, void* data);
    DWORD SetReference(DWORD devType, DWORD devIndex, DWORD canIndex, DWORD refType, void* data);
    DWORD GetReceiveNum(DWORD devType, DWORD devIndex, DWORD canIndex);
    DWORD ClearBuffer(DWORD devType, DWORD devIndex, DWORD canIndex);
    DWORD StartCAN(DWORD devType, DWORD devIndex, DWORD canIndex);
    DWORD ResetCAN(DWORD devType, DWORD devIndex, DWORD canIndex);
    DWORD Transmit(DWORD devType, DWORD devIndex, DWORD canIndex, const VCI_CanFrame* frames, DWORD count);
    DWORD Receive(DWORD devType, DWORD devIndex, DWORD canIndex, VCI_CanFrame* frames, DWORD maxCount,
                  DWORD waitMs);
    DWORD InitLIN(DWORD devType, DWORD devIndex, DWORD linIndex, const VCI_LinInit* init);
    DWORD StartLIN(DWORD devType, DWORD devIndex, DWORD linIndex);
    DWORD ResetLIN(DWORD devType, DWORD devIndex, DWORD linIndex);
    DWORD TransmitLIN(DWORD devType, DWORD devIndex, DWORD linIndex, const VCI_LinFrame* frames, DWORD count);
    DWORD ReceiveLIN(DWORD devType, DWORD devIndex, DWORD linIndex, VCI_LinFrame* frames, DWORD maxCount,
                     DWORD waitMs);
    DWORD GetLINReceiveNum(DWORD devType, DWORD devIndex, DWORD linIndex);
    DWORD SetLINSlaveMsg(DWORD devType, DWORD devIndex, DWORD linIndex, const VCI_LinFrame* frames, DWORD count);
    DWORD ClearLINSlaveMsg(DWORD devType, DWORD devIndex, DWORD linIndex, const BYTE* ids, DWORD count);
    // VCI_REPLY_* of the calling thread's last call on that device.
    DWORD GetLastReply(DWORD devType, DWORD devIndex);

private:
    std::array<std::unique_ptr<CCanDevice>, 8> devices_;
};
