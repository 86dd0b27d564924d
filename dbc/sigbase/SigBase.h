#pragma once
// sigbase: a read-only DBC signal database per handle, with lookups, frame coding and
// signal subscriptions. Every function returns a SIGBASE_Status; nothing throws.
//
// Records marked library-owned are built by SIGBASE_Load and stay valid, with every text
// and array reachable from them, until the next SIGBASE_Load, SIGBASE_Unload or
// SIGBASE_Uninit of the same handle. Arrays of record pointers end with a null pointer.
// The records keep the field order of the 32-bit layout; on 64-bit hosts pointers take
// their natural size, which is why these records never go into files.
//
// Threads: SIGBASE_Init, SIGBASE_Load, SIGBASE_Unload, SIGBASE_Uninit and
// SIGBASE_SetSignalOrder must not overlap any other call. Lookups, coding and decoding
// only read a loaded database and may run in parallel; subscriptions have a lock of their
// own, so they may change on one thread while another decodes. A load or an unload also
// drops the handle's subscriptions, since they refer to the records it frees.
#include <stdint.h>

#if defined(SIGBASE_BUILD)
#define SIGBASE_API __attribute__((visibility("default")))
#else
#define SIGBASE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t SIGBASE_Handle;
typedef uint8_t SIGBASE_Status;

enum {
    SIGBASE_OK = 0,
    SIGBASE_FAILED = 1,          // bad argument or a signal that cannot be coded
    SIGBASE_NO_FILE = 3,         // empty path, or the file cannot be opened or read
    SIGBASE_EMPTY_FILE = 5,
    SIGBASE_NOT_FOUND = 7,       // not found, or index out of range
    SIGBASE_NO_MEMORY = 8,
    SIGBASE_BAD_HANDLE = 9,
    SIGBASE_ARRAY_TOO_SMALL = 10 // SIGBASE_GetSubscribedSignals: the required count has been written back
};

// Byte order of a signal.
enum { SIGBASE_MOTOROLA = 0, SIGBASE_INTEL = 1 };
// Multiplex kind of a signal.
enum { SIGBASE_PLAIN = 0, SIGBASE_MULTIPLEXED = 1, SIGBASE_MULTIPLEXOR = 2 };
// Signal value type.
enum { SIGBASE_VALUE_INTEGER = 0, SIGBASE_VALUE_FLOAT = 1, SIGBASE_VALUE_DOUBLE = 2 };
// Attribute value type.
enum { SIGBASE_ATTR_INT = 0, SIGBASE_ATTR_HEX = 1, SIGBASE_ATTR_FLOAT = 2, SIGBASE_ATTR_STRING = 3, SIGBASE_ATTR_ENUM = 4 };
// Attribute object kind.
enum { SIGBASE_OBJ_NETWORK = 0, SIGBASE_OBJ_NODE = 1, SIGBASE_OBJ_MESSAGE = 2, SIGBASE_OBJ_SIGNAL = 3 };
// Load error kinds and elements.
enum { SIGBASE_ERR_UNKNOWN_OBJECT = 1, SIGBASE_ERR_SYNTAX = 2, SIGBASE_ERR_NOT_UNIQUE = 3, SIGBASE_ERR_ILLEGAL_ID = 4 };
enum {
    SIGBASE_ELEM_NETWORK = 0, SIGBASE_ELEM_NODE = 1, SIGBASE_ELEM_MESSAGE = 2, SIGBASE_ELEM_SIGNAL = 3,
    SIGBASE_ELEM_ENVVAR = 4, SIGBASE_ELEM_COMMENT = 5, SIGBASE_ELEM_ATTRIBUTE = 6, SIGBASE_ELEM_VALDESC = 7
};

typedef struct SIGBASE_Attribute SIGBASE_Attribute;
typedef struct SIGBASE_Signal SIGBASE_Signal;

// One attribute value as the value, default and (for ENUM) text fields carry it.
typedef union SIGBASE_AttrValue {
    int32_t intValue;       // INT
    uint32_t hexValue;      // HEX
    double floatValue;      // FLOAT
    const char* text;       // STRING, ENUM
} SIGBASE_AttrValue;

// Library-owned. The record is zero-filled before its fields are set.
struct SIGBASE_Attribute {
    const char* name;
    uint32_t objectKind;
    const void* owner;      // node, message or signal record; null for network attributes
    uint32_t valueType;
    union {
        struct { int32_t min, max; } intRange;     // INT
        struct { uint32_t min, max; } hexRange;    // HEX
        double floatMin;                           // FLOAT
        const char* const* enumTexts;              // ENUM: allowed texts, null-terminated
    } range;
    double floatMax;                               // FLOAT only, else 0
    SIGBASE_AttrValue defaultValue;
    SIGBASE_AttrValue value;
};

// Library-owned.
typedef struct SIGBASE_NetworkNode {
    const char* name;
    const SIGBASE_Attribute* const* attributes;
} SIGBASE_NetworkNode;

// Library-owned.
typedef struct SIGBASE_ValDesc {
    uint64_t value;
    const char* text;
} SIGBASE_ValDesc;

// Library-owned.
struct SIGBASE_Signal {
    const char* name;
    uint32_t multiplexKind;
    uint32_t multiplexerValue;      // multiplexed signals only, else 0
    uint32_t startBit;
    uint32_t length;                // the coder handles 1 to 64
    uint8_t byteOrder;              // SIGBASE_INTEL or SIGBASE_MOTOROLA
    uint8_t isSigned;
    double factor;
    double offset;
    double minimum;
    double maximum;
    const char* unit;
    const SIGBASE_NetworkNode* const* receivers;
    const char* comment;            // empty text when there is none
    uint32_t valueType;
    const SIGBASE_ValDesc* const* valueDescriptions;
    const SIGBASE_Attribute* const* attributes;
};

// Library-owned.
typedef struct SIGBASE_Message {
    uint32_t id;                    // as the file writes it: bit 31 set for an extended frame
    uint32_t size;
    const char* name;
    const char* comment;            // empty text when there is none
    const SIGBASE_NetworkNode* transmitter;   // null when not a declared node
    const SIGBASE_Signal* multiplexor;        // null when the message has none
    const SIGBASE_Signal* const* signals;
    const SIGBASE_Attribute* const* attributes;
} SIGBASE_Message;

// Caller-owned.
typedef struct SIGBASE_Frame {
    uint32_t dataLength;
    uint32_t id;                    // 29 bits, without flags
    uint8_t extended;               // exactly 1 marks an extended frame
    uint8_t remote;
    uint8_t* data;
} SIGBASE_Frame;

// Caller-owned array entry.
typedef struct SIGBASE_SignalValue {
    uint64_t raw;
    double physical;
    const SIGBASE_Signal* signal;
    const char* text;               // first matching value description, or null
} SIGBASE_SignalValue;

// Caller-owned. SIGBASE_GetMessageByData announces in `count` how many entries a frame
// decodes into; SIGBASE_Decode writes that many into `values` and sets `count` to them.
typedef struct SIGBASE_MessageData {
    SIGBASE_SignalValue* values;
    const SIGBASE_Message* message;
    uint16_t count;
} SIGBASE_MessageData;

// Caller-owned array entry.
typedef struct SIGBASE_SignalRef {
    uint32_t messageId;             // as the file writes it
    const char* signalName;
} SIGBASE_SignalRef;

// Valid only during the error callback.
typedef struct _SIGBASEFileError {
    const char* path;
    int32_t line;                   // counted from 1
    int32_t kind;                   // SIGBASE_ERR_*
    int32_t element;                // SIGBASE_ELEM_*
    const char* name;               // offending element, or null
} _SIGBASEFileError;

typedef void (*SIGBASE_ErrorCallback)(const _SIGBASEFileError* error, void* context);

SIGBASE_API SIGBASE_Status SIGBASE_Init(SIGBASE_Handle* handle);
SIGBASE_API SIGBASE_Status SIGBASE_Load(SIGBASE_Handle handle, const char* path, SIGBASE_ErrorCallback callback,
                                        void* context);
SIGBASE_API SIGBASE_Status SIGBASE_Unload(SIGBASE_Handle handle);
SIGBASE_API SIGBASE_Status SIGBASE_Uninit(SIGBASE_Handle handle);

SIGBASE_API SIGBASE_Status SIGBASE_GetMessageCount(SIGBASE_Handle handle, uint32_t* count);
SIGBASE_API SIGBASE_Status SIGBASE_GetMessageByIndex(SIGBASE_Handle handle, uint32_t index,
                                                     const SIGBASE_Message** message);
SIGBASE_API SIGBASE_Status SIGBASE_GetMessageById(SIGBASE_Handle handle, uint32_t id, const SIGBASE_Message** message);
// Writes every message of the parameter group into `messages`, which holds as many entries
// as SIGBASE_GetMessageCountByPGN gave; SIGBASE_FAILED for a null array.
SIGBASE_API SIGBASE_Status SIGBASE_GetMessageByPGN(SIGBASE_Handle handle, uint32_t pgn,
                                                   const SIGBASE_Message** messages);
SIGBASE_API SIGBASE_Status SIGBASE_GetMessageCountByPGN(SIGBASE_Handle handle, uint32_t pgn, uint32_t* count);
SIGBASE_API SIGBASE_Status SIGBASE_GetNetworkNodeCount(SIGBASE_Handle handle, uint32_t* count);
SIGBASE_API SIGBASE_Status SIGBASE_GetNetworkNodeByIndex(SIGBASE_Handle handle, uint32_t index,
                                                         const SIGBASE_NetworkNode** node);
SIGBASE_API SIGBASE_Status SIGBASE_GetNetworkNodeByName(SIGBASE_Handle handle, const char* name,
                                                        const SIGBASE_NetworkNode** node);

SIGBASE_API SIGBASE_Status SIGBASE_GetMessageByData(SIGBASE_Handle handle, const SIGBASE_Frame* frame,
                                                    SIGBASE_MessageData* data);
// `data->values` holds as many entries as SIGBASE_GetMessageByData announced for the frame;
// `data->count` is not read. SIGBASE_FAILED, with nothing written, when there are values to
// write and no array.
SIGBASE_API SIGBASE_Status SIGBASE_Decode(SIGBASE_Handle handle, const SIGBASE_Frame* frame,
                                          SIGBASE_MessageData* data, uint32_t subscribedOnly);

SIGBASE_API SIGBASE_Status SIGBASE_GetSignalByMessageName(SIGBASE_Handle handle, const char* messageName,
                                                          const char* signalName, const SIGBASE_Signal** signal);
SIGBASE_API SIGBASE_Status SIGBASE_GetSignalByMessageId(SIGBASE_Handle handle, uint32_t id, const char* signalName,
                                                        const SIGBASE_Signal** signal);
SIGBASE_API SIGBASE_Status SIGBASE_GetMessageAttribute(SIGBASE_Handle handle, uint32_t id, const char* attributeName,
                                                       const SIGBASE_Attribute** attribute);
SIGBASE_API SIGBASE_Status SIGBASE_GetSignalAttribute(SIGBASE_Handle handle, uint32_t id, const char* signalName,
                                                      const char* attributeName, const SIGBASE_Attribute** attribute);
SIGBASE_API SIGBASE_Status SIGBASE_GetNodeAttribute(SIGBASE_Handle handle, const char* nodeName,
                                                    const char* attributeName, const SIGBASE_Attribute** attribute);
SIGBASE_API SIGBASE_Status SIGBASE_GetNetworkAttribute(SIGBASE_Handle handle, const char* attributeName,
                                                       const SIGBASE_Attribute** attribute);
SIGBASE_API SIGBASE_Status SIGBASE_GetNetworkAttributeCount(SIGBASE_Handle handle, uint32_t* count);
SIGBASE_API SIGBASE_Status SIGBASE_GetNetworkAttributeByIndex(SIGBASE_Handle handle, uint32_t index,
                                                              const SIGBASE_Attribute** attribute);

SIGBASE_API SIGBASE_Status SIGBASE_Encode(const SIGBASE_MessageData* data, uint8_t useRaw, SIGBASE_Frame* frame);
SIGBASE_API SIGBASE_Status SIGBASE_PhysicalToRaw(const SIGBASE_Signal* signal, double physical, uint64_t* raw);
SIGBASE_API SIGBASE_Status SIGBASE_RawToPhysical(const SIGBASE_Signal* signal, uint64_t raw, double* physical);

SIGBASE_API SIGBASE_Status SIGBASE_SubscribeSignals(SIGBASE_Handle handle, const SIGBASE_SignalRef* items,
                                                    int32_t count);
SIGBASE_API SIGBASE_Status SIGBASE_UnsubscribeSignals(SIGBASE_Handle handle, const SIGBASE_SignalRef* items,
                                                      int32_t count);
SIGBASE_API SIGBASE_Status SIGBASE_UnsubscribeAllSignals(SIGBASE_Handle handle);
SIGBASE_API SIGBASE_Status SIGBASE_GetSubscribedSignals(SIGBASE_Handle handle, SIGBASE_SignalRef* items,
                                                        int32_t* count);
SIGBASE_API SIGBASE_Status SIGBASE_SetSignalOrder(SIGBASE_Handle handle, uint8_t nameOrder);

#ifdef __cplusplus
}
#endif
