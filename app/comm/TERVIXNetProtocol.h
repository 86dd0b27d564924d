#pragma once
// The program's side of the TERVIX network protocol (the classic Ethernet,
// WiFi and 4G loggers): search, configuration image, network settings,
// run-time parameters, clock, recording, storage, log, factory reset and
// firmware. Every request but the search names its device by MAC text
// ("%02X:%02X:%02X:%02X:%02X:%02X"); a text that names no single device is
// refused without sending anything.
#include "app/config/NetDevInfo.h"
#include "app/comm/NetProtocolBase.h"
#include "app/comm/TervixNetPayload.h"
#include "platform/SystemTime.h"

#include <mutex>
#include <vector>

class CTERVIXNetProtocol : public CNetProtocolBase {
public:
    // The process's instance on the shared endpoint.
    static CTERVIXNetProtocol& GetInstance();
    // Tests run their own instance on their own endpoint.
    explicit CTERVIXNetProtocol(CUdpEndpoint* endpoint);
    ~CTERVIXNetProtocol() override;

    // Search ----------------------------------------------------------------------------------
    // One search request to every device, without waiting; 1 when it went out.
    // Answers collect in the search list until the search session expires.
    int SendSearch();
    int AddSearchResult(const DevConnectInfo& info);
    // Moves up to max results from the front of the list.
    int PopSearchResults(DevConnectInfo* out, int max);
    int GetSearchResultCount() const;

    // Requests ------------------------------------------------------------------------------------
    int SetDeviceTime(const SYSTEMTIME& st, const std::wstring& mac);
    int GetDeviceTime(SYSTEMTIME* st, const std::wstring& mac);
    int SetDeviceConfig(const std::uint8_t* data, int length, const std::wstring& mac);
    int ReadDeviceConfig(NetBytes& out, const std::wstring& mac);
    // The image copied into the buffer; 0 when it does not fit whole.
    int GetDeviceConfig(std::uint8_t* buffer, int length, const std::wstring& mac);
    int GetDeviceConfigSize(const std::wstring& mac);
    int GetNetInfo(NetInfoRecord* out, const std::wstring& mac);
    int SetNetInfo(const NetInfoRecord& info, const std::wstring& mac);
    // The [NetInfo] text the write of that record carries.
    static std::string NetInfoPayload(const NetInfoRecord& info);
    int ReadBoardInfo(NetBoardInfo* out, const std::wstring& mac);
    int SetRecording(int start, const std::wstring& mac);
    int ClearDeviceStorage(const std::wstring& mac);
    // Whether the answer held the storage-clean state (byte 2), in cleanStateKnown.
    int GetDeviceStatus(std::uint8_t out[4], const std::wstring& mac, bool* cleanStateKnown = nullptr);
    int GetCloudSN(char out[33], const std::wstring& mac);
    int GetMobileNetStatus(std::uint8_t out[4], const std::wstring& mac);
    int GetFirmwareUpdateState(int* out, const std::wstring& mac);
    // Fetches the log into the protocol's log buffer (tagged with the MAC text).
    int FetchDeviceLog(NetBytes& out, const std::wstring& mac);
    // The fetched log of that device (case-sensitive MAC text); 0 when it does not fit whole.
    int GetDeviceLog(std::uint8_t* buffer, int length, const std::wstring& mac) const;
    int ClearDeviceLog(const std::wstring& mac);
    int RestoreFactory(const std::wstring& mac);

protected:
    bool AcceptsAnswer(const NetPacketRecord& packet) const override { return packet.magic == kTervixMagicAnswer; }
    std::uint8_t FirmwareCmd() const override { return 4; }

private:
    void OnSearchAnswer(const NetPacketRecord& packet);
    // (5, 1) and (2, 1): the request document out, answer 0 parsed into answer.
    bool Query(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub, const TervixNetPayload& request,
               TervixNetPayload& answer);
    int Command(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub, const TervixNetPayload* request);

    mutable std::mutex m_lock;
    std::vector<DevConnectInfo> m_searchList;
    mutable std::mutex m_logLock;
    std::wstring m_logMac;
    NetBytes m_log;
};
