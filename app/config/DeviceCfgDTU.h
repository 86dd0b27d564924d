#pragma once
// Configuration of the USB data loggers of the TERVIX family (device-type
// indexes 0, 2, 3, 4, 6, 7, 9). The file form is what a ".dtu" file holds;
// the device form is what the logger receives: the same sections, but only
// the trigger rules the trigger mode uses and every acceptance table filled
// to eight entries. The WiFi interface, GB/T 32960 reporting and the mobile
// access point exist on the models the model table gives them to.
#include "app/config/DeviceCfgClassic.h"
#include "app/config/DeviceModelInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kAccFilterEntries = 8;

// Acceptance filter of one classic CAN channel.
struct AccFilterCfg {
    std::int32_t FltFmat = 0;                  // filter format
    std::uint32_t FltT[kAccFilterEntries] = {};  // acceptance codes
    std::uint32_t FltM[kAccFilterEntries] = {};  // acceptance masks
};

// A channel's acceptance filter as its [CANn] section holds it, with the
// entries in use: the file form keeps that count, the device form always
// takes the whole table.
struct AccFilterSectionCfg {
    AccFilterCfg Filter;
    std::int32_t FltCNT = kAccFilterEntries;
};
const RecordDesc<AccFilterSectionCfg>& AccFilterSectionDesc();

// The USB loggers' GEN NChan, read back.
struct UsbLoggerGenCfg {
    std::uint16_t NChan = 0;
};
const RecordDesc<UsbLoggerGenCfg>& UsbLoggerGenDesc();

class CDeviceCfgDTU : public CDeviceCfgClassic {
public:
    explicit CDeviceCfgDTU(int typeIndex);

    static std::unique_ptr<IDeviceCfg> Create(int index);

    // File and device operations.
    int ResetToDefaults() override;
    int DownloadToDevice(int reserved) override;
    int UploadFromDevice(int reserved) override;

    void WriteFileIni(IniDocument& doc) override;
    void ReadFileIni(const IniDocument& doc) override;
    void WriteDeviceIni(IniDocument& doc) override;
    void ReadDeviceIni(const IniDocument& doc) override;

    // Fills a channel's acceptance table for the device: entries from count on
    // repeat entry count - 1; count 0 or less clears all eight. Sets NChan 2.
    void PadChannelFilters(int channel, int count);
    bool HasGb32960() const { return FindDeviceModel(m_type) && FindDeviceModel(m_type)->Row().HasP32960; }
    bool HasMobileApn() const { return FindDeviceModel(m_type) && FindDeviceModel(m_type)->Row().HasMobile; }
    bool HasWifi() const { return GetModelTraits(m_type).IniWifiSection; }

    // Items only the USB loggers have.
    int SetAccFilter(unsigned ch, const AccFilterCfg* filter, int count) override;
    int GetAccFilter(unsigned ch, AccFilterCfg* out, int* count) override;
    int SetGpsDataVer(int v) override;
    int GetGpsDataVer() override;
    int SetIotAutoSyncTime(int v) override;
    int GetIotAutoSyncTime() override;
    int SetIotAutoSyncParam(int interval, int tolerance) override;
    int GetIotAutoSyncParam(int* interval, int* tolerance) override;
    int SetIotUpload(const UploadCompressCfg* cfg) override;
    int GetIotUpload(UploadCompressCfg* out) override;
    int SetPSend(const AutoSendCfg* cfg) override;
    int GetPSend(AutoSendCfg* out) override;
    int SetDataDetect(const DataDetectCfg* cfg) override;
    int GetDataDetect(DataDetectCfg* out) override;
    int SetTimeoutDetect(const TimeoutDetectCfg* cfg) override;
    int GetTimeoutDetect(TimeoutDetectCfg* out) override;
    int SetWifi(const WifiCfg* cfg) override;
    int GetWifi(WifiCfg* out) override;
    int SetP32960(const P32960Cfg* cfg) override;
    int GetP32960(P32960Cfg* out) override;
    int SetApn(const ApnCfg* cfg) override;
    int GetApn(ApnCfg* out) override;
    int SetParam(int id, const void* data, int size) override;
    int GetParam(int id, void* data, int size) override;

protected:
    void PrepareDeviceForm() override;

private:
    // GEN keys and the two CAN sections; fileForm picks CfgType and the
    // reader default of FltCNT.
    void WriteGeneral(IniDocument& doc, bool fileForm);
    void ReadGeneral(const IniDocument& doc, bool fileForm);
    // Every section after the triggers.
    void WriteSections(IniDocument& doc, bool fileForm);
    void ReadSections(const IniDocument& doc, bool fileForm);
    TriggerLimits Limits() const;

    UsbLoggerGenCfg m_usbGen;
    AccFilterSectionCfg m_filter[2];
    UploadCompressCfg m_upload;
    AutoSendCfg m_pSend;
    DataDetectCfg m_dataDetect;
    TimeoutDetectCfg m_timeoutDetect;
    WifiCfg m_wifi;
    P32960Cfg m_p32960;
    ApnCfg m_apn;
};
