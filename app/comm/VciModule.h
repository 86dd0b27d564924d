#pragma once
// The VCI_ functions the device manager calls, behind an interface so that the
// USB routes run the same against a loaded library and against the simulator.
// Each library is loaded on its own with RTLD_LOCAL: usbvci and TERVIX-KB0
// export the same names, and a global load of one would answer for the other.
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The {length, pointer} argument of the reference codes that move bytes.
struct VciDataBlock {
    std::uint32_t Length = 0;
    void* Bytes = nullptr;
};

// Size of the board information record the library fills.
constexpr std::size_t kVciBoardInfoSize = 80;

class IVciApi {
public:
    virtual ~IVciApi() = default;
    virtual DWORD OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved) = 0;
    virtual DWORD CloseDevice(DWORD devType, DWORD devIndex) = 0;
    // `info` receives the library's 80-byte record.
    virtual DWORD ReadBoardInfo(DWORD devType, DWORD devIndex, BYTE* info) = 0;
    virtual DWORD GetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) = 0;
    virtual DWORD SetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) = 0;
    // How the calling thread's last call on that device ended (VCI_REPLY_*, 0
    // when the library does not tell).
    virtual DWORD GetLastReply(DWORD devType, DWORD devIndex) { return 0; }
};

// One VCI_ library loaded from a file. Every call fails with 0 when the library
// or one of its functions is missing.
class CVciModule final : public IVciApi {
public:
    // Loads the library at `path` (RTLD_NOW | RTLD_LOCAL). Never null; IsLoaded
    // tells whether it was found.
    static std::shared_ptr<CVciModule> Load(const std::string& path);
    ~CVciModule() override;

    bool IsLoaded() const { return m_handle != nullptr; }

    DWORD OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved) override;
    DWORD CloseDevice(DWORD devType, DWORD devIndex) override;
    DWORD ReadBoardInfo(DWORD devType, DWORD devIndex, BYTE* info) override;
    DWORD GetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) override;
    DWORD SetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) override;
    // 0 from a library without VCI_GetLastReply.
    DWORD GetLastReply(DWORD devType, DWORD devIndex) override;

private:
    CVciModule() = default;

    using OpenFn = std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t);
    using CloseFn = std::uint32_t (*)(std::uint32_t, std::uint32_t);
    using ReplyFn = std::uint32_t (*)(std::uint32_t, std::uint32_t);
    using BoardFn = std::uint32_t (*)(std::uint32_t, std::uint32_t, void*);
    using RefFn = std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, void*);

    void* m_handle = nullptr;
    OpenFn m_open = nullptr;
    CloseFn m_close = nullptr;
    BoardFn m_board = nullptr;
    RefFn m_get = nullptr;
    RefFn m_set = nullptr;
    ReplyFn m_reply = nullptr;
};
