#pragma once
// The program's side of the TERVIXFD network protocol (the CAN FD Ethernet,
// WiFi and 4G loggers): search, device information, configuration JSON,
// network settings, status, clock, device control, log, restart, factory
// reset, device password and firmware, plus the two generic exchanges the
// signal-database transfers use. Every request but the search names its
// device by MAC text; a text that names no single device is refused.
//
// The digest of a verified password is kept per device and sent with that
// device's protected requests (log clearing, restart, factory reset).
#include "app/config/IDeviceMgr.h"
#include "app/config/NetDevInfo.h"
#include "app/comm/NetProtocolBase.h"
#include "app/config/CANFDDeviceStatus.h"
#include "platform/SystemTime.h"

#include <map>
#include <mutex>
#include <vector>

class CTERVIXFDNetProtocol : public CNetProtocolBase {
public:
    // Time limits of one device-control exchange: the device may take long to
    // start or stop recording.
    static constexpr std::uint32_t kControlWaitMs = 20000;
    static constexpr std::uint32_t kControlExpiryMs = 60000;

    static CTERVIXFDNetProtocol& GetInstance();
    explicit CTERVIXFDNetProtocol(CUdpEndpoint* endpoint);
    ~CTERVIXFDNetProtocol() override;

    // Search ----------------------------------------------------------------------------------
    int SendSearch();
    int AddSearchResult(const NetDevInfo& info);
    // Moves up to max results from the front of the list, as their device heads.
    int PopSearchResults(DevConnectInfo* out, int max);
    int GetSearchResultCount() const;

    // Generic exchanges ---------------------------------------------------------------------------
    // 1 when the exchange succeeded and the joined answer is not empty.
    // maxAnswer: the largest answer the request's document can be.
    int RequestWithResponse(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload,
                            int length, NetBytes& out, std::size_t maxAnswer = kNetAnyDocBytes);
    int SendRequest(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload,
                    int length);

    // Requests ------------------------------------------------------------------------------------
    int GetDeviceInfo(NetDevInfo* out, const std::wstring& mac);
    int ReadBoardInfo(NetBoardInfo* out, const std::wstring& mac);
    int GetCloudSN(char out[33], const std::wstring& mac);
    // Reads the configuration JSON into the configuration buffer; its size, 0 on failure.
    int GetDeviceConfigSize(const std::wstring& mac);
    // min(length, size) bytes of that device's configuration buffer.
    int GetDeviceConfig(std::uint8_t* buffer, int length, const std::wstring& mac) const;
    int GetNetInfo(NetInfoRecord* out, const std::wstring& mac);
    int SetNetInfo(const NetInfoRecord& info, const std::wstring& mac);
    // The "NIC" document the write of that record carries.
    static std::string NetInfoPayload(const NetInfoRecord& info);
    int GetStatusInfo(CANFDDeviceStatus* out, const std::wstring& mac);
    int GetDeviceStatus(DevStatusBytes* out, const std::wstring& mac);
    int GetMobileNetStatus(std::uint8_t out[4], const std::wstring& mac);
    int GetDeviceTime(SYSTEMTIME* st, const std::wstring& mac);
    int SetDeviceTime(const SYSTEMTIME& st, const std::wstring& mac);
    // One byte: 1 for any non-zero value, else 0.
    int DeviceControl(int value, const std::wstring& mac);
    // Reads the log into the log buffer; its size, 0 on failure.
    int FetchDeviceLog(const std::wstring& mac);
    // The whole log of that device; 0 when it does not fit.
    int GetDeviceLog(std::uint8_t* buffer, int length, const std::wstring& mac) const;
    int ClearDeviceLog(const std::wstring& mac);
    int RestartDevice(const std::wstring& mac);
    int RestoreFactory(const std::wstring& mac);
    // A non-empty password is sent as its digest and, when the device accepts
    // it, kept for that device; an empty one sends the kept digest (or nothing).
    int VerifyPassword(const std::wstring& mac, const std::wstring& password);
    // The same, telling a refusal (the device answered with a failure) from no answer.
    PasswordAnswer CheckPassword(const std::wstring& mac, const std::wstring& password);
    // Verifies the old password, then sends the change; on success the new
    // digest is kept for that device.
    int ChangePassword(const std::wstring& mac, const std::wstring& oldPassword, const std::wstring& newPassword);

protected:
    bool AcceptsAnswer(const NetPacketRecord& packet) const override { return packet.magic == kNetMagicRequest; }
    // Requests (of another computer) carry the status 0xFF.
    bool IsFromDevice(const NetPacketRecord& packet) const override {
        return packet.magic == kNetMagicRequest && packet.status != 0xFF;
    }
    std::uint8_t FirmwareCmd() const override { return 3; }
    void OnPacketFailure(int index, int step, int status) override;

private:
    void OnSearchAnswer(const NetPacketRecord& packet);
    std::string DigestFor(const std::wstring& mac) const;
    int ProtectedCommand(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub);

    mutable std::mutex m_lock;
    std::vector<NetDevInfo> m_searchList;
    mutable std::mutex m_bufLock;
    std::wstring m_configMac;
    NetBytes m_config;
    std::wstring m_logMac;
    NetBytes m_log;
    // Digest of the password each device accepted last, by its MAC text.
    std::map<std::wstring, std::string> m_digests;
};
