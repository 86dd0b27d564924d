#pragma once
// sigcodec: DBC signal databases per handle, frame decoding and encoding, raw and
// physical signal values, and J1939 multi-packet transfers.
//
// Every record below is allocated by the caller and keeps its 32-bit Windows
// layout (little-endian, natural alignment); the static_asserts pin it.
// Strings are legacy code-page bytes, zero-terminated only when shorter than
// their field; a path is the file system's bytes (UTF-8), which names every file,
// where the legacy code page lacks letters of names. Nothing throws across this
// interface.
#include <cstddef>
#include <cstdint>

// The classic frame record is the one the USB interface library defines.
#include "usbvci/Vci.h"

#if defined(SIGCODEC_BUILDING)
#define SIGCODEC_API extern "C" __attribute__((visibility("default")))
#else
#define SIGCODEC_API extern "C"
#endif

typedef std::uint32_t SIGCODEC_Handle;

// 0 J1939 (messages matched by parameter group), anything else plain CAN.
typedef std::uint8_t SIGCODEC_Protocol;

enum : std::uint8_t {
    SIGCODEC_KIND_CAN = 0,
    SIGCODEC_KIND_CANFD = 1,
};

enum : std::uint8_t {
    SIGCODEC_VALUE_INTEGER = 0,
    SIGCODEC_VALUE_FLOAT = 1,
    SIGCODEC_VALUE_DOUBLE = 2,
};

enum : std::uint8_t {
    SIGCODEC_MUX_PLAIN = 0,
    SIGCODEC_MUX_MULTIPLEXED = 1,
    SIGCODEC_MUX_MULTIPLEXER = 2,
};

// Results of SIGCODEC_Send.
enum : std::uint8_t {
    SIGCODEC_SEND_OK = 0,
    SIGCODEC_SEND_FAILED = 1,
    SIGCODEC_SEND_QUEUED = 2,
    SIGCODEC_SEND_NO_TRANSPORT = 3,
};

struct SIGCODEC_FileInfo {
    char path[260];  // UTF-8
    std::uint8_t unused;
    std::uint8_t merge;  // nonzero adds the file to what the handle holds
};

struct SIGCODEC_Signal {
    std::uint32_t startBit;  // as written in the DBC file
    std::uint32_t bitLength;
    double factor;
    double offset;
    double minimum;
    double maximum;
    std::uint64_t rawValue;
    std::uint8_t isSigned;
    std::uint8_t byteOrder;  // 1 Motorola (DBC @0), 0 Intel (DBC @1)
    std::uint8_t muxKind;
    std::uint8_t valueType;
    std::uint32_t muxValue;
    char unit[11];
    char name[128];
    char comment[201];
    char valueText[128];  // description of the current value from the value table
};

struct SIGCODEC_Message {
    std::uint32_t signalCount;
    std::uint32_t id;    // without bit 31
    std::uint32_t size;  // bytes
    double cycleTime;    // ms; written only when the message has GenMsgCycleTime
    std::uint8_t extended;
    SIGCODEC_Signal signalList[256];
    char name[128];
    char comment[201];
};

struct SIGCODEC_NetworkNode {
    char name[128];
    std::uint32_t stationAddress;
};

struct DbcValDescPair {
    double value;
    char description[128];
};

// Identifier word of the two frame records: bits 0-28 identifier, bit 30 remote, bit 31 extended.
enum : std::uint32_t {
    SIGCODEC_ID_MASK = 0x1FFFFFFFu,
    SIGCODEC_ID_REMOTE = 0x40000000u,
    SIGCODEC_ID_EXTENDED = 0x80000000u,
};

struct SIGCODEC_CanFrame {
    std::uint32_t id;
    std::uint8_t length;  // 0..8
    std::uint8_t pad[3];
    std::uint8_t data[8];
};

struct SIGCODEC_CanFdFrame {
    std::uint32_t id;
    std::uint8_t length;  // 0..64
    std::uint8_t reserved[3];
    std::uint8_t data[64];
};

// The device library's frame record; the same layout is declared there.

static_assert(sizeof(SIGCODEC_FileInfo) == 262);
static_assert(offsetof(SIGCODEC_FileInfo, merge) == 261);
static_assert(sizeof(SIGCODEC_Signal) == 528);
static_assert(offsetof(SIGCODEC_Signal, rawValue) == 40);
static_assert(offsetof(SIGCODEC_Signal, isSigned) == 48);
static_assert(offsetof(SIGCODEC_Signal, muxValue) == 52);
static_assert(offsetof(SIGCODEC_Signal, unit) == 56);
static_assert(offsetof(SIGCODEC_Signal, name) == 67);
static_assert(offsetof(SIGCODEC_Signal, comment) == 195);
static_assert(offsetof(SIGCODEC_Signal, valueText) == 396);
static_assert(sizeof(SIGCODEC_Message) == 135536);
static_assert(offsetof(SIGCODEC_Message, cycleTime) == 16);
static_assert(offsetof(SIGCODEC_Message, extended) == 24);
static_assert(offsetof(SIGCODEC_Message, signalList) == 32);
static_assert(offsetof(SIGCODEC_Message, name) == 135200);
static_assert(offsetof(SIGCODEC_Message, comment) == 135328);
static_assert(sizeof(SIGCODEC_NetworkNode) == 132);
static_assert(sizeof(DbcValDescPair) == 136);
static_assert(sizeof(SIGCODEC_CanFrame) == 16);
static_assert(offsetof(SIGCODEC_CanFrame, data) == 8);
static_assert(sizeof(SIGCODEC_CanFdFrame) == 72);
static_assert(offsetof(SIGCODEC_CanFdFrame, data) == 8);
static_assert(sizeof(VCI_CanFrame) == 24);
static_assert(offsetof(VCI_CanFrame, DataLen) == 12);
static_assert(offsetof(VCI_CanFrame, Data) == 13);

// Callbacks; each gets the context given at registration first.
// Classic sender: a VCI_CanFrame under frame type 1; under frame type 0 a
// SIGCODEC_CanFrame followed in memory by a u32 send type (0).
typedef std::uint8_t (*SIGCODEC_SenderFunc)(void* context, const void* frame);
typedef std::uint8_t (*SIGCODEC_CanFdSenderFunc)(void* context, const SIGCODEC_CanFdFrame* frame);
// direction: 1 received by the listener, 0 sent by this handle and acknowledged.
typedef void (*SIGCODEC_MultiTransDoneFunc)(void* context, const SIGCODEC_Message* message,
                                            const std::uint8_t* payload, std::uint32_t length,
                                            std::uint32_t direction);
typedef void (*SIGCODEC_AnalyseFunc)(void* context, const SIGCODEC_Message* message, std::uint32_t value1,
                                     std::uint32_t value2);

SIGCODEC_API SIGCODEC_Handle SIGCODEC_Init(std::uint8_t noSendThread, std::uint8_t async);
SIGCODEC_API void SIGCODEC_Release(SIGCODEC_Handle handle);
SIGCODEC_API std::uint8_t SIGCODEC_LoadFile(SIGCODEC_Handle handle, const SIGCODEC_FileInfo* info);
// SIGCODEC_LoadFile of a zero-terminated path (UTF-8) of any length: the
// field of SIGCODEC_FileInfo holds 259 bytes, fewer than a path of folders
// named in Chinese or Korean may take.
SIGCODEC_API std::uint8_t SIGCODEC_LoadPath(SIGCODEC_Handle handle, const char* path, std::uint8_t merge);
SIGCODEC_API void SIGCODEC_SetProtocol(SIGCODEC_Handle handle, SIGCODEC_Protocol protocol);
SIGCODEC_API std::uint8_t SIGCODEC_GetProtocol(SIGCODEC_Handle handle);
SIGCODEC_API void SIGCODEC_SetFrameType(std::uint32_t frameType);
SIGCODEC_API std::uint32_t SIGCODEC_GetFrameType();
SIGCODEC_API std::uint32_t SIGCODEC_GetMessageCount(SIGCODEC_Handle handle);
SIGCODEC_API std::uint8_t SIGCODEC_GetFirstMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out);
SIGCODEC_API std::uint8_t SIGCODEC_GetNextMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out);
SIGCODEC_API std::uint8_t SIGCODEC_GetMessageById(SIGCODEC_Handle handle, std::uint32_t id, SIGCODEC_Message* out);
SIGCODEC_API std::uint32_t SIGCODEC_GetNetworkNodeCount(SIGCODEC_Handle handle);
SIGCODEC_API std::uint8_t SIGCODEC_GetNetworkNodeAt(SIGCODEC_Handle handle, std::uint32_t index,
                                                    SIGCODEC_NetworkNode* out);
SIGCODEC_API std::uint32_t SIGCODEC_GetValDescPairCount(SIGCODEC_Handle handle, std::uint32_t messageId,
                                                        const char* signalName);
// Writes at most `capacity` entries (size the array by SIGCODEC_GetValDescPairCount).
SIGCODEC_API std::uint32_t SIGCODEC_GetValDescPair(SIGCODEC_Handle handle, std::uint32_t messageId,
                                                   const char* signalName, DbcValDescPair* out,
                                                   std::uint32_t capacity);
SIGCODEC_API std::uint8_t SIGCODEC_Analyse(SIGCODEC_Handle handle, const void* frame, std::uint8_t kind,
                                           SIGCODEC_Message* out);
SIGCODEC_API std::uint8_t SIGCODEC_AsyncAnalyse(SIGCODEC_Handle handle, const void* frame, std::uint8_t kind,
                                                std::uint32_t value1, std::uint32_t value2);
SIGCODEC_API void SIGCODEC_SetAsyncAnalyseCallback(SIGCODEC_Handle handle, SIGCODEC_AnalyseFunc callback,
                                                   void* context);
SIGCODEC_API std::uint8_t SIGCODEC_Decode(SIGCODEC_Handle handle, SIGCODEC_Message* out, const void* frames,
                                          std::uint32_t count, std::uint8_t kind);
// *count: in the capacity of `frames`, out the number of frames written.
SIGCODEC_API std::uint8_t SIGCODEC_Encode(SIGCODEC_Handle handle, void* frames, std::uint32_t* count,
                                          const SIGCODEC_Message* message, std::uint8_t kind);
SIGCODEC_API double SIGCODEC_CalcActualValue(const SIGCODEC_Signal* signal, std::uint64_t* raw);
SIGCODEC_API std::uint64_t SIGCODEC_CalcRawValue(const SIGCODEC_Signal* signal, double* physical);
SIGCODEC_API std::uint8_t SIGCODEC_Send(SIGCODEC_Handle handle, const SIGCODEC_Message* message, std::uint8_t kind);
SIGCODEC_API void SIGCODEC_OnReceive(SIGCODEC_Handle handle, const void* frame, std::uint8_t kind);
SIGCODEC_API void SIGCODEC_SetSender(SIGCODEC_Handle handle, SIGCODEC_SenderFunc sender, void* context);
SIGCODEC_API void SIGCODEC_SetCANFDSender(SIGCODEC_Handle handle, SIGCODEC_CanFdSenderFunc sender, void* context);
SIGCODEC_API void SIGCODEC_SetOnMultiTransDoneFunc(SIGCODEC_Handle handle, SIGCODEC_MultiTransDoneFunc callback,
                                                   void* context);
SIGCODEC_API void SIGCODEC_SetLogFile(std::uint8_t enable, const char* path);
