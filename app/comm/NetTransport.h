#pragma once
// What the TERVIX and the TERVIXFD transports share: every request names the
// current device by its MAC text, the protocol repeats its packets itself and
// tells how the calling thread's last exchange ended, and most requests take
// the same form in both protocols.
#include "app/comm/DeviceTransport.h"
#include "app/comm/NetProtocolBase.h"

// What a network kind answers without asking a device; on its own, the
// transport of a network kind the manager has no protocol for.
class CNetKindTransport : public IDeviceTransport {
public:
    DeviceReply LastReply() const override { return CNetProtocolBase::LastReply(); }
    DeviceReplyDetail LastReplyDetail() const override { return CNetProtocolBase::LastReplyDetail(); }
};

template <class Protocol, class Kind = CNetKindTransport>
class CNetTransport : public Kind {
public:
    CNetTransport(IDeviceTransportHost& host, Protocol& protocol) : m_host(host), m_protocol(protocol) {}

    int SetDeviceTime(const SYSTEMTIME& st) override { return m_protocol.SetDeviceTime(st, Mac()); }
    int GetDeviceTime(SYSTEMTIME& st) override { return m_protocol.GetDeviceTime(&st, Mac()); }
    int GetDeviceConfigSize() override { return m_protocol.GetDeviceConfigSize(Mac()); }
    int GetDeviceConfig(char* buffer, int length) override {
        return m_protocol.GetDeviceConfig(reinterpret_cast<std::uint8_t*>(buffer), length, Mac());
    }
    int GetDeviceLog(char* buffer, int length) override {
        return m_protocol.GetDeviceLog(reinterpret_cast<std::uint8_t*>(buffer), length, Mac());
    }
    int ClearDeviceLog() override { return m_protocol.ClearDeviceLog(Mac()); }
    void StopDeviceLogFetch() override { m_protocol.StopLongExchanges(); }
    BOOL ReadBoardInfo(NetBoardInfo& out) override { return m_protocol.ReadBoardInfo(&out, Mac()); }
    int GetCloudSN(char out[33]) override { return m_protocol.GetCloudSN(out, Mac()); }
    int GetMobileNetStatus(BYTE out[4]) override { return m_protocol.GetMobileNetStatus(out, Mac()); }
    BOOL RestoreFactory() override { return m_protocol.RestoreFactory(Mac()); }
    // The image goes on the protocol's firmware thread.
    int UpdateFirmware(const BYTE* image, int size, const std::wstring& path) override {
        return m_protocol.StartFirmwareUpdate(image, size, Mac());
    }
    int GetFirmwareUpdateProgress(int& out) override { return m_protocol.GetFirmwareUpdateProgress(&out, Mac()); }
    int GetNetInfo(NetInfoRecord& out) override { return m_protocol.GetNetInfo(&out, Mac()); }
    int SetNetInfo(const NetInfoRecord& info) override { return m_protocol.SetNetInfo(info, Mac()); }
    HeldSettings NetInfoHeld(const NetInfoRecord& written) override {
        NetInfoRecord held;
        if (!m_protocol.GetNetInfo(&held, Mac())) return HeldSettings::NotRead;
        // Compared as the write carries them: what it has no room for the device cannot hold.
        held.Device = written.Device;
        return m_protocol.NetInfoPayload(held) == m_protocol.NetInfoPayload(written) ? HeldSettings::Same
                                                                                      : HeldSettings::Differs;
    }
    void SetListening(bool on) override { m_protocol.SetReceive(on); }

protected:
    std::wstring Mac() const { return m_host.CurrentMac(); }

    IDeviceTransportHost& m_host;
    Protocol& m_protocol;
};
