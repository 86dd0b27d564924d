#pragma once
// Configuration of the two mini USB loggers of the TERVIX family (device-type
// indexes 1 and 5): two CAN channels with a device baud value each, one
// identifier-range acceptance list, start/stop and list triggers, one digital
// input, two relay outputs, a low-power wake-up rule and a status frame sent
// on the bus.
#include "app/config/DeviceCfgIni.h"
#include "app/config/IniChannelSections.h"
#include "app/config/IniIoSections.h"
#include "app/config/IniTriggerSections.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One mini channel: the device's own baud value instead of bit timing.
struct MiniCanChannelCfg {
    std::int32_t Baud = 0;
    std::uint8_t Enable = 0;
    std::uint8_t UseRes = 0;
    std::uint8_t Mode = 0;
};

// Factory baud value of a mini channel and what a missing Baud key reads as.
constexpr std::int32_t kMiniFactoryBaud = 0x3AC002;
constexpr std::int32_t kMiniReaderBaud = 1835016;

// [CANn] of a mini channel: Enable, UseRes, Mode and the baud word.
const RecordDesc<MiniCanChannelCfg>& MiniCanChannelDesc();

// The mini loggers' own GEN keys beside the low-power, status-frame and
// trigger keys; the form (CfgType), the model (DevType) and the channel count
// (NChan, always 2) come from the document's context.
struct MiniGenCfg {
    std::uint8_t RcMode = 0;
    std::uint8_t RcErr = 0;
    std::uint16_t FSize = 0;
    std::int32_t CanMer = 0;
    TimerDataCfg Timed;  // TmPd, TmNDA, TmNDAUD
    std::int32_t PreVal = 0;
    std::int32_t PostVal = 0;  // ms
    std::int32_t FltEn = 0;    // the acceptance list on
};
const RecordDesc<MiniGenCfg>& MiniGenDesc();

class CDeviceCfgDTUMini : public CDeviceCfgIni {
public:
    explicit CDeviceCfgDTUMini(int typeIndex);

    static std::unique_ptr<IDeviceCfg> Create(int index);

    int ResetToDefaults() override;
    int SetDeviceType(int index) override;
    int DownloadToDevice(int reserved) override;
    int UploadFromDevice(int reserved) override;

    void WriteFileIni(IniDocument& doc) override;
    void ReadFileIni(const IniDocument& doc) override;
    void WriteDeviceIni(IniDocument& doc) override;
    void ReadDeviceIni(const IniDocument& doc) override;

    int SetRcMode(BYTE mode) override;
    BYTE GetRcMode() override;
    void SetRcErr(BYTE v) override;
    BYTE GetRcErr() override;
    int SetFSize(WORD v) override;
    WORD GetFSize() override;
    int SetCanMer(int v) override;
    int GetCanMer() override;
    int SetCanEnable(unsigned ch, BYTE v) override;
    BYTE GetCanEnable(unsigned ch) override;
    int SetCanUseRes(unsigned ch, BYTE v) override;
    BYTE GetCanUseRes(unsigned ch) override;
    int SetCanMode(unsigned ch, unsigned op) override;
    int GetCanMode(unsigned ch) override;
    int SetCanBaud(unsigned ch, int baud) override;
    int GetCanBaud(unsigned ch, int* out) override;
    // One list for the device: the channel and mode arguments are ignored.
    int SetFltList(unsigned ch, const std::vector<CanIdRange>& list, int fltEn, int fltMode) override;
    int GetFltList(unsigned ch, std::vector<CanIdRange>& out, int* fltEn, int* fltMode) override;
    int SetLpw(const LowPowerCfg* cfg) override;
    int GetLpw(LowPowerCfg* out) override;
    int SetStatRep(const StatFrameCfg* cfg) override;
    int GetStatRep(StatFrameCfg* out) override;
    int SetDiEnable(unsigned di, int v) override;
    int GetDiEnable(unsigned di) override;
    int SetDiFun(unsigned di, int v) override;
    int GetDiFun(unsigned di) override;
    int SetDiTmpd(unsigned di, int v) override;
    int GetDiTmpd(unsigned di) override;
    int SetDoEnable(unsigned out, int v) override;
    int GetDoEnable(unsigned out) override;
    int SetDoFun(unsigned out, int v) override;
    int GetDoFun(unsigned out) override;
    int SetDoOutCls(unsigned out, int v) override;
    int GetDoOutCls(unsigned out) override;
    int SetTrgMode(int v) override;
    int GetTrgMode() override;
    int SetTrgOnOff(unsigned which, const CanIdCondition* rule) override;
    int GetTrgOnOff(unsigned which, CanIdCondition* out) override;
    int SetTrgList(const std::vector<CanIdCondition>& list) override;
    int GetTrgList(std::vector<CanIdCondition>& out) override;
    int SetTimerTrgList(const std::vector<CanIdCondition>& list) override;
    int GetTimerTrgList(std::vector<CanIdCondition>& out) override;
    int SetPreVal(int v) override;
    int SetPostVal(int v) override;
    int GetPreVal() override;
    int GetPostVal() override;
    int SetTmPd(int v) override;
    int GetTmPd() override;
    int SetTmNDA(int v) override;
    int GetTmNDA() override;
    int SetTmNDAUD(const std::wstring& hex) override;
    std::wstring GetTmNDAUD() override;
    std::wstring GetFirmwarePath() override;
    int SetFirmwarePath(const std::wstring& path) override;

private:
    // GEN keys, both CAN sections and the acceptance list; the device form
    // writes the list entries only while the list is on.
    void WriteCommon(IniDocument& doc, bool fileForm);
    void ReadCommon(const IniDocument& doc);
    // Ranges the model's device takes in its list.
    int RangeLimit() const;

    DiInputCfg m_di;
    RelayOutputCfg m_relay[2];
    MiniGenCfg m_gen;
    MiniCanChannelCfg m_can[2];
    std::vector<CanIdRange> m_fltList;
    LowPowerCfg m_lowPower;
    StatFrameCfg m_statFrame;  // set at construction; a reset leaves it alone
    TriggerSetCfg m_trg;
    std::wstring m_firmwarePath;
};
