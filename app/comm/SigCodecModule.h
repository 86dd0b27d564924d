#pragma once
// The DBC codec library's SIGCODEC_ functions that the program uses, behind an
// interface: the program loads libsigcodec.so from its folder at run time (the
// export library loads the same file, so the process holds one codec); tests
// load the built library by path or script the answers.
#include "dbc/sigcodec/SigCodec.h"

#include <memory>
#include <string>

// What SIGCODEC_Init answers when no codec could be made.
constexpr SIGCODEC_Handle kSigCodecNoHandle = 0xFFFFFFFFu;

class ISigCodecApi {
public:
    virtual ~ISigCodecApi() = default;
    virtual SIGCODEC_Handle Init(std::uint8_t noSendThread, std::uint8_t async) = 0;
    virtual void Release(SIGCODEC_Handle handle) = 0;
    virtual bool LoadFile(SIGCODEC_Handle handle, const SIGCODEC_FileInfo& info) = 0;
    // A path (the file system's bytes) of any length where the codec takes
    // one; else as LoadFile takes it, which fails for one its field cannot hold.
    virtual bool LoadPath(SIGCODEC_Handle handle, const std::string& path, bool merge);
    virtual void SetProtocol(SIGCODEC_Handle handle, SIGCODEC_Protocol protocol) = 0;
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
    bool LoadPath(SIGCODEC_Handle handle, const std::string& path, bool merge) override;
    void SetProtocol(SIGCODEC_Handle handle, SIGCODEC_Protocol protocol) override;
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
    std::uint8_t (*m_loadPath)(SIGCODEC_Handle, const char*, std::uint8_t) = nullptr;  // (a codec may lack it)
    void (*m_setProtocol)(SIGCODEC_Handle, SIGCODEC_Protocol) = nullptr;
    std::uint8_t (*m_protocol)(SIGCODEC_Handle) = nullptr;
    std::uint8_t (*m_first)(SIGCODEC_Handle, SIGCODEC_Message*) = nullptr;
    std::uint8_t (*m_next)(SIGCODEC_Handle, SIGCODEC_Message*) = nullptr;
    std::uint32_t (*m_valCount)(SIGCODEC_Handle, std::uint32_t, const char*) = nullptr;
    std::uint32_t (*m_valPairs)(SIGCODEC_Handle, std::uint32_t, const char*, DbcValDescPair*, std::uint32_t) = nullptr;
};
