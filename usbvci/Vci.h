#pragma once
// The VCI_ interface of usbvci and TERVIX-KB0: the records that cross it and the
// 22 functions both libraries export by name. Plain C so that any program can
// link either library; every record is little-endian and laid out byte for byte.
#include <stddef.h>
#include <stdint.h>

#if defined(USBVCI_BUILDING)
#define VCI_API __attribute__((visibility("default")))
#else
#define VCI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Filled by VCI_ReadBoardInfo.
typedef struct BoardInfoRecord {
    uint16_t hw_Version;
    uint16_t fw_Version;
    uint16_t dr_Version;  // 0x0100
    uint16_t in_Version;  // 0
    uint16_t irq_Num;     // 0
    uint8_t can_Num;      // 2
    char str_Serial_Num[20];
    char str_hw_Type[40];
    uint8_t reserved;
    uint16_t further[4];
} BoardInfoRecord;

// One CAN frame as VCI_Transmit takes it and VCI_Receive returns it.
typedef struct VCI_CanFrame {
    uint32_t ID;
    uint32_t TimeStamp;
    uint8_t TimeFlag;
    uint8_t SendType;
    uint8_t RemoteFlag;
    uint8_t ExternFlag;
    uint8_t DataLen;
    uint8_t Data[8];
    uint8_t Reserved[3];
} VCI_CanFrame;

typedef struct VCI_ErrInfo {
    uint32_t ErrCode;
    uint8_t Detail[3];
    uint8_t Spare;
} VCI_ErrInfo;

typedef struct VCI_LinFrame {
    uint8_t ID;
    uint8_t DataLen;
    uint16_t Flags;
    uint32_t TimeStamp;
    uint8_t Data[8];
} VCI_LinFrame;

typedef struct VCI_LinInit {
    uint8_t Setting;
    uint8_t Mode;  // bits 0 and 1
    uint8_t Unused[2];
    uint16_t Value;
} VCI_LinInit;

// The "block" argument of the reference codes that move bytes.
typedef struct VCI_Block {
    uint32_t Length;
    void* Bytes;
} VCI_Block;

// Codes of VCI_SetReference.
enum VciSetRef {
    VCI_SETREF_TIME = 1,
    VCI_SETREF_CAN_TRANSFER = 2,
    VCI_SETREF_CONFIG = 3,
    VCI_SETREF_RECORD = 5,
    VCI_SETREF_CLEAR_STORAGE = 6,
    VCI_SETREF_FIRMWARE = 7,
    VCI_SETREF_COMMAND13 = 10,
    VCI_SETREF_AUTH = 12,
    VCI_SETREF_MASS_STORAGE = 20,
    VCI_SETREF_CLEAR_LOG = 21,
    VCI_SETREF_PASSWORD_STATE = 22,
    VCI_SETREF_PASSWORD_ENABLE = 23,
    VCI_SETREF_PASSWORD_VERIFY = 24,
    VCI_SETREF_RESET_CODE = 25,
    VCI_SETREF_PASSWORD_CHANGE = 26,
    VCI_SETREF_EXCHANGE256 = 27,
    VCI_SETREF_GBT32960 = 28
};

// Codes of VCI_GetReference.
enum VciGetRef {
    VCI_GETREF_TIME = 1,
    VCI_GETREF_CONFIG = 3,
    VCI_GETREF_CONFIG_SIZE = 4,
    VCI_GETREF_STATUS = 5,
    VCI_GETREF_FW_STATE = 8,
    VCI_GETREF_FW_PROGRESS = 9,
    VCI_GETREF_COMMAND14 = 11,
    VCI_GETREF_AUTH = 12,
    VCI_GETREF_CLOUD_SN = 13,
    VCI_GETREF_MOBILE = 14,
    VCI_GETREF_LOG_SIZE = 15,
    VCI_GETREF_LOG = 16,
    VCI_GETREF_FILE_COUNT = 17,
    VCI_GETREF_FILE_LIST = 18,
    VCI_GETREF_FILE_READ = 19,
    VCI_GETREF_PASSWORD_STATE = 22,
    VCI_GETREF_PASSWORD_ENABLE = 23,
    VCI_GETREF_PASSWORD_VERIFY = 24,
    VCI_GETREF_RESET_DATA = 25,
    VCI_GETREF_PASSWORD_CHANGE = 26,
    VCI_GETREF_EXCHANGE256 = 27,
    VCI_GETREF_GBT32960 = 28
};

// How the calling thread's last call on a device ended (VCI_GetLastReply).
enum {
    VCI_REPLY_UNKNOWN = 0,     // nothing was asked of that device, or no exchange tells
    VCI_REPLY_ANSWERED = 1,    // the device answered and the answer was read
    VCI_REPLY_NONE = 2,        // nothing came back in time (or the device took no command)
    VCI_REPLY_UNREADABLE = 3,  // something came back, but no answer that could be read
    VCI_REPLY_REFUSED = 4      // the device answered with a failure status
};

VCI_API uint32_t VCI_OpenDevice(uint32_t devType, uint32_t devIndex, uint32_t reserved);
VCI_API uint32_t VCI_CloseDevice(uint32_t devType, uint32_t devIndex);
VCI_API uint32_t VCI_InitCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex, void* init);
VCI_API uint32_t VCI_ReadBoardInfo(uint32_t devType, uint32_t devIndex, BoardInfoRecord* info);
VCI_API uint32_t VCI_ReadErrInfo(uint32_t devType, uint32_t devIndex, int32_t canIndex, VCI_ErrInfo* err);
VCI_API uint32_t VCI_ReadCANStatus(uint32_t devType, uint32_t devIndex, uint32_t canIndex, void* status);
VCI_API uint32_t VCI_GetReference(uint32_t devType, uint32_t devIndex, uint32_t canIndex, uint32_t refType,
                                  void* data);
VCI_API uint32_t VCI_SetReference(uint32_t devType, uint32_t devIndex, uint32_t canIndex, uint32_t refType,
                                  void* data);
VCI_API uint32_t VCI_GetReceiveNum(uint32_t devType, uint32_t devIndex, uint32_t canIndex);
VCI_API uint32_t VCI_ClearBuffer(uint32_t devType, uint32_t devIndex, uint32_t canIndex);
VCI_API uint32_t VCI_StartCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex);
VCI_API uint32_t VCI_ResetCAN(uint32_t devType, uint32_t devIndex, uint32_t canIndex);
VCI_API uint32_t VCI_Transmit(uint32_t devType, uint32_t devIndex, uint32_t canIndex, const VCI_CanFrame* frames,
                              uint32_t count);
VCI_API uint32_t VCI_Receive(uint32_t devType, uint32_t devIndex, uint32_t canIndex, VCI_CanFrame* frames,
                             uint32_t maxCount, uint32_t waitMs);
VCI_API uint32_t VCI_InitLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex, const VCI_LinInit* init);
VCI_API uint32_t VCI_StartLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex);
VCI_API uint32_t VCI_ResetLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex);
VCI_API uint32_t VCI_TransmitLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex, const VCI_LinFrame* frames,
                                 uint32_t count);
VCI_API uint32_t VCI_ReceiveLIN(uint32_t devType, uint32_t devIndex, uint32_t linIndex, VCI_LinFrame* frames,
                                uint32_t maxCount, uint32_t waitMs);
VCI_API uint32_t VCI_GetLINReceiveNum(uint32_t devType, uint32_t devIndex, uint32_t linIndex);
VCI_API uint32_t VCI_SetLINSlaveMsg(uint32_t devType, uint32_t devIndex, uint32_t linIndex,
                                    const VCI_LinFrame* frames, uint32_t count);
VCI_API uint32_t VCI_ClearLINSlaveMsg(uint32_t devType, uint32_t devIndex, uint32_t linIndex, const uint8_t* ids,
                                      uint32_t count);
// How the calling thread's last open, board information or reference call on
// that device ended: one of VCI_REPLY_*. A 0 that the other exports return
// does not tell a silent device from an answer that could not be read; this does.
VCI_API uint32_t VCI_GetLastReply(uint32_t devType, uint32_t devIndex);

#ifdef __cplusplus
}  // extern "C"

// The layouts callers were built against.
static_assert(sizeof(BoardInfoRecord) == 80 && offsetof(BoardInfoRecord, can_Num) == 10 &&
              offsetof(BoardInfoRecord, str_Serial_Num) == 11 && offsetof(BoardInfoRecord, str_hw_Type) == 31 &&
              offsetof(BoardInfoRecord, reserved) == 71 && offsetof(BoardInfoRecord, further) == 72);
static_assert(sizeof(VCI_CanFrame) == 24 && offsetof(VCI_CanFrame, DataLen) == 12 &&
              offsetof(VCI_CanFrame, Data) == 13 && offsetof(VCI_CanFrame, Reserved) == 21);
static_assert(sizeof(VCI_ErrInfo) == 8);
static_assert(sizeof(VCI_LinFrame) == 16 && offsetof(VCI_LinFrame, TimeStamp) == 4 &&
              offsetof(VCI_LinFrame, Data) == 8);
static_assert(offsetof(VCI_LinInit, Value) == 4);
#endif
