#pragma once
// The configuration of the TERVIXFD models (device-type indexes 15 to 24). It
// owns the CAN FD records, hands copies of them to the pages, and moves the
// whole configuration as one JSON document to and from files and devices: the
// file and the device get the same document, except that the file leaves out
// the interfaces' MAC addresses.
#include "app/config/CANFDCfg.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IDeviceCfg.h"
#include "app/config/ByteBuffer.h"
#include "app/config/JsonParseLock.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct cJSON;
struct DocContext;

// Which form of the document to build.
enum class CANFDDocForm {
    Device,  // with the MAC addresses (download)
    File,    // without them (save, export)
};

class CDeviceCfgFDJson : public IDeviceCfg {
public:
    explicit CDeviceCfgFDJson(int typeIndex);
    ~CDeviceCfgFDJson() override;

    // The document ----------------------------------------------------------------------
    // Builds the document (legacy code-page bytes, no terminator) into out; 1,
    // or 0 with out untouched when it cannot be built. A device-type code
    // below 1 is replaced by the model's code, and the DBC flags are rebuilt
    // from the triggers (models with triggers only).
    int ToJson(std::string& out, CANFDDocForm form = CANFDDocForm::Device);
    // Parses the text first; when it is JSON, resets the configuration and
    // fills it from the document (1). Text that does not parse leaves the
    // configuration as it was (0).
    int FromJson(std::string_view text);
    // The DBC flag list: one entry per CAN channel, enabled for each channel a
    // DBC-signal condition of an enabled trigger names.
    void MarkDbcChannels();

    int GetTypeIndex() const { return m_typeIndex; }
    const ModelChannelCounts& GetCounts() const { return m_counts; }

    // IDeviceCfg ---------------------------------------------------------------------------
    int SaveDefault() override;
    int LoadDefault() override;
    // Written through a temporary file and a rename: true only when the whole
    // document reached the disk.
    bool SaveToFile(const std::wstring& path) override;
    // False when the file cannot be read or does not hold JSON (the
    // configuration is then unchanged).
    bool LoadFromFile(const std::wstring& path) override;
    // What the last file loaded held that was not taken as written: members
    // missing or written twice, values of another kind or out of their
    // setting's range, and what this model does not read.
    std::vector<IniUnreadLine> UnreadLines() const override;
    int ResetToDefaults() override;
    int SetDeviceType(int index) override;
    int DownloadToDevice(int reserved) override;
    int UploadFromDevice(int reserved) override;
    ConfigHeld CheckHeldByDevice() override;
    ConfigHeld CompareHeldImage(const std::string& held) override;
    bool ExportDeviceFile(const std::wstring& path) override;

    int SetBuzzer(int on) override;
    int GetBuzzer() override;
    int GetGpsEnable() override;
    int SetGpsEnable(int v) override;
    int GetGpsType() override;
    int SetGpsType(int v) override;
    int SetGpsPeriod(int v) override;
    int GetGpsPeriod() override;
    int GetGpsExtra1() override;
    int SetGpsExtra1(int v) override;
    int GetGpsExtra2() override;
    int SetGpsExtra2(int v) override;

    using IDeviceCfg::GetStateReport;
    using IDeviceCfg::SetStateReport;
    int SetStateReport(const CANFDStatUploadCfg* cfg) override;
    int GetStateReport(CANFDStatUploadCfg* out) override;

    int SetDevInfo(const CANFDDeviceCfg* head, BYTE buzzer) override;
    int GetDevInfo(CANFDDeviceCfg* head, BYTE* buzzer) override;
    int SetCanChn(unsigned ch, const CANFDChannelCfg* cfg) override;
    int GetCanChn(unsigned ch, CANFDChannelCfg* out) override;
    int SetCanPSend(unsigned ch, const CANFDPeriodSendCfg* cfg) override;
    int GetCanPSend(unsigned ch, CANFDPeriodSendCfg* out) override;
    int SetCanSndCfg(unsigned ch, const CANFDSndCfg* cfg) override;
    int GetCanSndCfg(unsigned ch, CANFDSndCfg* out) override;
    int SetCanBusRatio(unsigned ch, const CANFDBusRatioCfg* cfg) override;
    int GetCanBusRatio(unsigned ch, CANFDBusRatioCfg* out) override;
    int SetCanTxCfg(unsigned ch, const CANFDTxOptions* cfg) override;
    int GetCanTxCfg(unsigned ch, CANFDTxOptions* out) override;
    int SetFilter(const CANFDFilterCfg* cfg) override;
    int GetFilter(CANFDFilterCfg* out) override;
    int SetNic(int nic, const CANFDNicCfg* cfg) override;
    int GetNic(int nic, CANFDNicCfg* out) override;
    int SetDns(const CANFDDnsCfg* cfg) override;
    int GetDns(CANFDDnsCfg* out) override;
    int SetForwarder(const std::vector<CANFDForwarderCfg>& rules) override;
    int GetForwarder(std::vector<CANFDForwarderCfg>& out) override;
    int SetCloud(const CANFDCloudCfg* cfg) override;
    int GetCloud(CANFDCloudCfg* out) override;
    int SetMqtt(const CANFDMqttCfg* cfg) override;
    int GetMqtt(CANFDMqttCfg* out) override;
    int SetLowPower(const CANFDLowPowerCfg* cfg) override;
    int GetLowPower(CANFDLowPowerCfg* out) override;
    int SetFtpAccount(const FtpAccountCfg* cfg) override;
    int GetFtpAccount(FtpAccountCfg* out) override;
    int SetRecorder(const CANFDRecorderCfg* cfg) override;
    int GetRecorder(CANFDRecorderCfg* out) override;
    int SetRecordMode(const CANFDRecordModeCfg* cfg) override;
    int GetRecordMode(CANFDRecordModeCfg* out) override;
    int SetTrigger(const std::vector<CANFDTriggerCfg>& triggers) override;
    int GetTrigger(std::vector<CANFDTriggerCfg>& out) override;
    // Ids of IDeviceCfg::ParamId; int items need a size of at least an int,
    // records and lists a size of at least 1.
    int SetParam(int id, const void* data, int size) override;
    int GetParam(int id, void* data, int size) override;
    int GetUds(CANFDUdsCfg* out) override;
    int SetUds(const CANFDUdsCfg& cfg) override;
    int GetCascade(CANFDCascadeCfg* out) override;
    int SetCascade(const CANFDCascadeCfg& cfg) override;

private:
    // The document the current device holds, read as its connection reads one:
    // Same when read, else why not.
    ConfigHeld ReadHeldDocument(ByteBuffer& bytes);
    bool IsUsbModel() const { return IsCanFdUsbModel(m_typeIndex); }
    bool ChannelOk(unsigned ch) const;
    CANFDNicCfg* NicBySelector(int nic);
    // `withMark`: behind the byte-order mark the file read last had.
    bool WriteDocument(const std::wstring& path, CANFDDocForm form, bool withMark);
    std::string Marked(const std::string& text) const;
    void AddNic(cJSON* doc, const DocContext& ctx) const;
    // The document ToJson prints; null when it cannot be built.
    JsonDocPtr BuildJson(CANFDDocForm form);
    void FillFrom(const cJSON* doc);
    // FromJson; with `told`, what the document held that was not taken as
    // written goes there (a file the user opens).
    int ReadDocument(std::string_view text, std::vector<IniUnreadLine>* told);

    int m_typeIndex = 0;
    ModelChannelCounts m_counts;

    CANFDDeviceCfg m_head;  // and the buzzer
    std::array<CANFDChannelCfg, 24> m_channels;
    CANFDFilterCfg m_filter;
    CANFDNicCfg m_genNic;
    CANFDNicCfg m_carNic;
    CANFDNicCfg m_wifiNic;
    CANFDDnsCfg m_dns;
    CANFDWifiModuleCfg m_wifiModule;
    std::int32_t m_mobileEnable = 0;
    std::vector<CANFDForwarderCfg> m_forwarders;
    CANFDCloudCfg m_cloud;
    CANFDMqttCfg m_mqtt;          // survives a reset
    CANFDLowPowerCfg m_lowPower;  // survives a reset
    CANFDRecorderCfg m_recorder;
    CANFDRecordModeCfg m_recordMode;
    CANFDGpsCfg m_gps;
    int m_gpsExtra1 = 0;  // survive a reset; not in the document
    int m_gpsExtra2 = 0;
    CANFDStatUploadCfg m_statUpload;
    std::vector<CANFDTriggerCfg> m_triggers;
    std::vector<CANFDDbcChannelCfg> m_dbc;
    std::vector<CANFDLinChannelCfg> m_lin;
    FileTransferCfg m_fileTransfer;
    CANFDUdsCfg m_uds;  // survives a reset
    CANFDCascadeCfg m_cascade;
    CANFDDirNamingCfg m_dirNaming;  // survives a reset
    CANFDFtpOptions m_ftpOptions;   // survives a reset
    ObsStorageCfg m_obs;
    std::vector<IniUnreadLine> m_unread;  // of the last file loaded
    // The written default file when its load was refused (cut short, damaged):
    // the next save of the defaults keeps it beside before writing over it.
    std::wstring m_unreadDefault;
};

// The factory the registry uses for the CAN FD models.
std::unique_ptr<IDeviceCfg> CreateDeviceCfgFDJson(int index);
