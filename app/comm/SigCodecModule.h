#pragma once
// The DBC codec library's SIGCODEC_ functions that the program uses, behind an
// interface: the program loads libsigcodec.so from its folder at run time (the
// export library loads the same file, so the process holds one codec); tests
// load the built library by path or script the answers.
//
// The records below are the program's view of the library's records, byte for
// byte (32-bit Windows layout, pinned by the static_asserts). The library's own
// header cannot be used here: it brings the USB library's records, whose names
// the device manager's records share, and a member named like a Qt keyword.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef std::uint32_t SIGCODEC_Handle;
// 0 J1939, anything else plain CAN.
typedef std::uint8_t SIGCODEC_Protocol;

struct SIGCODEC_FileInfo {
    char path[260];  // legacy code page, zero-terminated
    std::uint8_t unused;
    std::uint8_t merge;  // nonzero adds the file to what the handle holds
};

struct SIGCODEC_Signal {
    std::uint32_t startBit;
    std::uint32_t bitLength;
    double factor;
    double offset;
    double minimum;
    double maximum;
    std::uint64_t rawValue;
    std::uint8_t isSigned;
    std::uint8_t byteOrder;  // 1 Motorola, 0 Intel
    std::uint8_t muxKind;
    std::uint8_t valueType;  // 1 float, 2 double, other integer
    std::uint32_t muxValue;
    char unit[11];
    char name[128];
    char comment[201];
    char valueText[128];  // description of the current raw value
};

struct SIGCODEC_Message {
    std::uint32_t signalCount;
    std::uint32_t id;    // without bit 31
    std::uint32_t size;  // bytes
    double cycleTime;
    std::uint8_t extended;
    SIGCODEC_Signal Signals[256];
    char name[128];
    char comment[201];
};

struct DbcValDescPair {
    double value;
    char description[128];
};

static_assert(sizeof(SIGCODEC_FileInfo) == 262 && offsetof(SIGCODEC_FileInfo, merge) == 261);
static_assert(sizeof(SIGCODEC_Signal) == 528 && offsetof(SIGCODEC_Signal, isSigned) == 48 &&
              offsetof(SIGCODEC_Signal, unit) == 56 && offsetof(SIGCODEC_Signal, name) == 67 &&
              offsetof(SIGCODEC_Signal, comment) == 195 && offsetof(SIGCODEC_Signal, valueText) == 396);
static_assert(sizeof(SIGCODEC_Message) == 135536 && offsetof(SIGCODEC_Message, extended) == 24 &&
              offsetof(SIGCODEC_Message, Signals) == 32 && offsetof(SIGCODEC_Message, name) == 135200 &&
              offsetof(SIGCODEC_Message, comment) == 135328);
static_assert(sizeof(DbcValDescPair) == 136);

// What SIGCODEC_Init answers when no codec could be made.
constexpr SIGCODEC_Handle kSigCodecNoHandle = 0xFFFFFFFFu;

class ISigCodecApi {
public:
    virtual ~ISigCodecApi() = default;
    virtual SIGCODEC_Handle Init(std::uint8_t noSendThread, std::uint8_t async) = 0;
    virtual void Release(SIGCODEC_Handle handle) = 0;
    virtual bool LoadFile(SIGCODEC_Handle handle, const SIGCODEC_FileInfo& info) = 0;
    virtual SIGCODEC_Protocol GetProtocol(SIGCODEC_Handle handle) = 0;
    virtual bool GetFirstMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out) = 0;
    virtual bool GetNextMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out) = 0;
    virtual std::uint32_t GetValDescPairCount(SIGCODEC_Handle handle, std::uint32_t messageId,
                                              const char* signalName) = 0;
    // Fills at most capacity entries (size them by GetValDescPairCount); true when filled.
    virtual bool GetValDescPair(SIGCODEC_Handle handle, std::uint32_t messageId, const char* signalName,
                                         DbcValDescPair* out, std::uint32_t capacity) = 0;
};

class CSigCodecModule final : public ISigCodecApi {
public:
    // Loads the library at path; never null, IsLoaded tells whether it was found.
    // Without it every codec fails to start (Init answers kSigCodecNoHandle).
    static std::shared_ptr<CSigCodecModule> Load(const std::string& path);
    // libsigcodec.so in the program folder, loaded once for the process.
    static std::shared_ptr<CSigCodecModule> LoadDefault();
    ~CSigCodecModule() override;

    bool IsLoaded() const { return m_handle != nullptr; }

    SIGCODEC_Handle Init(std::uint8_t noSendThread, std::uint8_t async) override;
    void Release(SIGCODEC_Handle handle) override;
    bool LoadFile(SIGCODEC_Handle handle, const SIGCODEC_FileInfo& info) override;
    SIGCODEC_Protocol GetProtocol(SIGCODEC_Handle handle) override;
    bool GetFirstMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out) override;
    bool GetNextMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out) override;
    std::uint32_t GetValDescPairCount(SIGCODEC_Handle handle, std::uint32_t messageId, const char* signalName) override;
    bool GetValDescPair(SIGCODEC_Handle handle, std::uint32_t messageId, const char* signalName, DbcValDescPair* out,
                        std::uint32_t capacity) override;

private:
    CSigCodecModule() = default;

    void* m_handle = nullptr;
    SIGCODEC_Handle (*m_init)(std::uint8_t, std::uint8_t) = nullptr;
    void (*m_release)(SIGCODEC_Handle) = nullptr;
    std::uint8_t (*m_load)(SIGCODEC_Handle, const SIGCODEC_FileInfo*) = nullptr;
    std::uint8_t (*m_protocol)(SIGCODEC_Handle) = nullptr;
    std::uint8_t (*m_first)(SIGCODEC_Handle, SIGCODEC_Message*) = nullptr;
    std::uint8_t (*m_next)(SIGCODEC_Handle, SIGCODEC_Message*) = nullptr;
    std::uint32_t (*m_valCount)(SIGCODEC_Handle, std::uint32_t, const char*) = nullptr;
    std::uint32_t (*m_valPairs)(SIGCODEC_Handle, std::uint32_t, const char*, DbcValDescPair*, std::uint32_t) = nullptr;
};
