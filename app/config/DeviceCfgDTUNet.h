#pragma once
// Configuration of the network data loggers of the TERVIX family (device-type
// indexes 8, 10, 11, 12). Beside the file form and the device form it moves
// the logger's network-interface settings: a download also writes them to the
// device, an upload reads them back, and the file form keeps them in
// [NetInfo]. It is the one configuration that can be pushed to the devices of
// a cloud batch.
#include "app/config/DeviceCfgClassic.h"
#include "app/config/DevConnectInfo.h"
#include "app/config/FileTransferCfg.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kNetFilterSlots = 24;
// Ranges the network loggers take in their filter lists, all channels together.
constexpr int kNetFilterRangeLimit = 256;
// Ranges one channel takes in the filter and record-on-change lists.
constexpr int kRangesPerChannel = 64;

// The GEN keys of a record file's name.
const RecordDesc<RecFileNameCfg>& RecFileNameDesc();

// GEN keys only the network loggers have; NChan is the model's CAN channel
// count, written and not read back.
struct NetLoggerGenCfg {
    std::int32_t Buzzer = 0;
};
const RecordDesc<NetLoggerGenCfg>& NetLoggerGenDesc();

// A channel's ID-range filter switch and list mode, in its [CANn] section.
struct CanRangeFilterCfg {
    std::int32_t FltEn = 0;
    std::int32_t FltMode = 0;
};
const RecordDesc<CanRangeFilterCfg>& CanRangeFilterDesc();

// The record-file format of CAN data: 0 "CRF", 1 "BLF".
struct RecordFormatCfg {
    std::int32_t CanRcType = 0;
};
const RecordDesc<RecordFormatCfg>& RecordFormatDesc();

class CDeviceCfgDTUNet : public CDeviceCfgClassic {
public:
    explicit CDeviceCfgDTUNet(int typeIndex);

    static std::unique_ptr<IDeviceCfg> Create(int index);

    int ResetToDefaults() override;
    int DownloadToDevice(int reserved) override;
    int UploadFromDevice(int reserved) override;
    int DownloadViaCloud(int device) override;

    void WriteFileIni(IniDocument& doc) override;
    void ReadFileIni(const IniDocument& doc) override;
    void WriteDeviceIni(IniDocument& doc) override;
    void ReadDeviceIni(const IniDocument& doc) override;

    // Items only the network loggers have.
    int SetBuzzer(int on) override;
    int GetBuzzer() override;
    int SetFltList(unsigned ch, const std::vector<CanIdRange>& list, int fltEn, int fltMode) override;
    int GetFltList(unsigned ch, std::vector<CanIdRange>& out, int* fltEn, int* fltMode) override;
    int SetSyncTime(int v) override;
    int GetSyncTime() override;
    // Record on change, status report, FTP account, keyed items, interfaces.
    int SetFlipOverEnable(int v) override;
    int GetFlipOverEnable() override;
    int SetFlipOverList(const std::vector<CanIdRange>& list) override;
    int GetFlipOverList(std::vector<CanIdRange>& out) override;
    using IDeviceCfg::SetStateReport;
    using IDeviceCfg::GetStateReport;
    int SetStateReport(const StateReportCfg* cfg) override;
    int GetStateReport(StateReportCfg* out) override;
    int SetFtpAccount(const FtpAccountCfg* cfg) override;
    int GetFtpAccount(FtpAccountCfg* out) override;
    int SetParam(int id, const void* data, int size) override;
    int GetParam(int id, void* data, int size) override;
    int GetNetInfo(NetInfoRecord* out) override;
    int SetNetInfo(const NetInfoRecord* cfg) override;

protected:
    // The network loggers give their image whole.
    bool ReadHeldImage(std::string& out) override;

private:
    // [FTrans] and [GEN] keys, CAN sections and the joined filter list.
    void WriteGeneral(IniDocument& doc, bool fileForm);
    void ReadGeneral(const IniDocument& doc);
    // Every section after the triggers.
    void WriteSections(IniDocument& doc, bool fileForm);
    void ReadSections(const IniDocument& doc, bool fileForm);
    int CanChannels() const;
    TriggerLimits Limits() const;

    NetLoggerGenCfg m_netGen;
    CanRangeFilterCfg m_fltSwitch[kNetFilterSlots];
    std::vector<CanIdRange> m_fltList[kNetFilterSlots];
    FlipOverCfg m_flipOver;
    StateReportCfg m_stateReport;
    NetInfoRecord m_netInfo;       // as constructed; a reset leaves it alone
    FileTransferCfg m_fileTransfer;
    RecordFormatCfg m_recordFormat;
    RecFileNameCfg m_recFileName;
    ObsStorageCfg m_obs;
    FtpAccountCfg m_ftp;           // set flags start off; a reset leaves it alone
};
