#pragma once
// USB: what every USB family shares. The rules of each library call (the lazy
// open, the manager's lock around the call, one more try of a call that gave
// 0), opening and closing through the VCI_ libraries, and the operations that
// make the same VCI_ call whatever the family (board information, record-file
// list, mass storage, GB/T 32960 document; the CAN FD loggers make them with
// their device-type code 77). On its own it serves a model without a USB
// library: nothing opens and every call fails.
#include "app/comm/DeviceTransport.h"
#include "app/comm/VciModule.h"

#include <cstdint>
#include <functional>
#include <memory>

// Little-endian fields of the USB records, byte by byte.
namespace usbfield {
inline void PutLe16(BYTE* p, std::uint16_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline std::uint16_t GetLe16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline void PutLe32(BYTE* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
inline std::uint32_t GetLe32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void PutLe64(BYTE* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
inline std::uint64_t GetLe64(const BYTE* p) {
    return static_cast<std::uint64_t>(GetLe32(p)) | static_cast<std::uint64_t>(GetLe32(p + 4)) << 32;
}
}  // namespace usbfield

class CUsbTransport : public IDeviceTransport {
public:
    // usbvci serves the loggers, TERVIX-KB0 the mini loggers; either may be missing.
    CUsbTransport(IDeviceTransportHost& host, std::shared_ptr<IVciApi> usbvci, std::shared_ptr<IVciApi> mini);

    BOOL Open(DWORD index) override;
    bool Close(DWORD index) override;
    // Where the library tells; a qvxcan call forgets it.
    DeviceReply LastReply() const override { return t_reply; }

    BOOL ReadBoardInfo(NetBoardInfo& out) override;
    BOOL GetDevInfo(MiniDevInfo& out) override;
    int GetDeviceFileList(std::vector<DevFileRecord>& out) override;
    int SetMassStorage(DWORD on) override;
    int GetGbt32960ConfigSize() override;
    int GetGbt32960Config(char* buffer, int size) override;
    int SetGbt32960Config(const char* buffer, int size) override;

protected:
    // How an operation calls its library: the current device opened first or
    // not, a call that gave 0 made once more or not.
    struct CallRule {
        bool openFirst;
        bool retry;
    };
    static constexpr CallRule kOpenRetry{true, true};
    static constexpr CallRule kRetry{false, true};
    static constexpr CallRule kOpenOnce{true, false};
    static constexpr CallRule kOnce{false, false};

    // Runs `call` by the rule: the lazy open first, then the call under the
    // lock, and once more with the same arguments when it gave 0 and may.
    template <class Call>
    DWORD Run(CallRule rule, Call call) {
        if (rule.openFirst) m_host.OpenCurrentDevice();
        std::lock_guard lock(m_host.UsbLock());
        const DWORD result = call();
        return result || !rule.retry ? result : call();
    }
    using VciCall = std::function<DWORD(IVciApi&, DWORD type, DWORD index)>;
    // One VCI_ call on the current device by the rule; 0 for a model without a library.
    DWORD RunVci(CallRule rule, const VciCall& call);
    // A plug-in call: it does not tell how the device answered.
    static void ForgetReply() { t_reply = DeviceReply::Unknown; }
    // Every query of the device-information record is logged.
    static void LogDevInfoQuery();

    IDeviceTransportHost& m_host;

private:
    // The mini loggers only through their own library: usbvci does not look at
    // the device type and would open whichever logger sits at that index.
    IVciApi* VciFor(DWORD type) const;

    std::shared_ptr<IVciApi> m_usbvci;
    std::shared_ptr<IVciApi> m_mini;
    // How the calling thread's last USB library call ended.
    static inline thread_local DeviceReply t_reply = DeviceReply::Unknown;
};
