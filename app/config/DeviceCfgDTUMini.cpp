#include "app/config/DeviceCfgDTUMini.h"

#include "app/config/DeviceModelInfo.h"

#include <new>

namespace {

const wchar_t kGen[] = L"GEN";

CanIdCondition FactoryCondition(int idS) {
    CanIdCondition c;
    c.Type = CondFrameId;
    c.IdS = idS;
    c.IdL = 3;
    c.DataLen = 8;
    return c;
}

}  // namespace

const RecordDesc<MiniCanChannelCfg>& MiniCanChannelDesc() {
    using R = MiniCanChannelCfg;
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable).Factory(1)
                              .Member("UseRes", &R::UseRes).Factory(1)
                              .Member("Mode", &R::Mode).Default(0x80)
                              .Member("Baud", &R::Baud).Missing(kMiniReaderBaud).Factory(kMiniFactoryBaud);
    return d;
}

CDeviceCfgDTUMini::CDeviceCfgDTUMini(int typeIndex) : CDeviceCfgIni(typeIndex) {
    StatFrameDesc().SetFactory(m_statFrame);
    ResetToDefaults();
}

std::unique_ptr<IDeviceCfg> CDeviceCfgDTUMini::Create(int index) {
    return std::unique_ptr<IDeviceCfg>(new (std::nothrow) CDeviceCfgDTUMini(index));
}

int CDeviceCfgDTUMini::RangeLimit() const { return GetModelTraits(m_type).FilterRangeLimit; }

int CDeviceCfgDTUMini::ResetToDefaults() {
    DiInputDesc().SetFactory(m_di);
    for (RelayOutputCfg& r : m_relay) RelayOutputDesc().SetFactory(r);
    m_rcMode = 1;
    m_rcErr = 1;
    m_fSize = 50;
    m_canMer = 1;  // the mini loggers always record their channels merged
    for (MiniCanChannelCfg& ch : m_can) MiniCanChannelDesc().SetFactory(ch);
    m_fltList.clear();
    m_fltEn = 0;
    LowPowerIniDesc().SetFactory(m_lowPower);
    m_trg.TrgMode = TrgModeContinuous;
    m_trg.On = FactoryCondition(0);
    m_trg.Off = FactoryCondition(1);
    m_trg.TrgList.assign(1, FactoryCondition(1));
    m_trg.TimerList.assign(1, FactoryCondition(1));
    m_tmPd = 40;
    m_preVal = 10;
    m_postVal = 10;  // ms: the trigger page edits it in steps of 10 ms
    m_tmNDA = 1;
    m_tmNDAUD = L"0001020304050607";
    m_firmwarePath.clear();
    return 1;
}

int CDeviceCfgDTUMini::SetDeviceType(int index) {
    m_type = index;
    return 1;
}

// Forms -------------------------------------------------------------------------------------

void CDeviceCfgDTUMini::WriteCommon(IniDocument& doc, bool fileForm) {
    doc.SetDecimal(kGen, L"RcMode", m_rcMode);
    doc.SetDecimal(kGen, L"RcErr", m_rcErr);
    doc.SetDecimal(kGen, L"FSize", m_fSize);
    doc.SetDecimal(kGen, L"CanMer", m_canMer);
    IniWrite(doc, LowPowerIniDesc(), m_lowPower);
    IniWrite(doc, StatFrameDesc(), m_statFrame);
    doc.SetDecimal(kGen, L"NChan", 2);  // both channels, whatever the model has
    doc.SetDecimal(kGen, L"CfgType", fileForm ? 0 : 1);
    doc.SetDecimal(kGen, L"DevType", m_type);
    doc.SetDecimal(kGen, L"TmPd", m_tmPd);
    doc.SetDecimal(kGen, L"TmNDA", m_tmNDA);
    doc.SetValue(kGen, L"TmNDAUD", m_tmNDAUD);
    doc.SetDecimal(kGen, L"PreVal", m_preVal);
    doc.SetDecimal(kGen, L"PostVal", m_postVal);
    for (int ch = 0; ch < 2; ++ch) {
        IniWrite(doc, MiniCanChannelDesc(), m_can[ch], MakeIndexedSection(L"CAN", ch));
    }
    doc.SetDecimal(kGen, L"FltEn", m_fltEn);
    doc.SetDecimal(kGen, L"FltCNT", static_cast<int>(m_fltList.size()));
    if (fileForm || m_fltEn != 0) {
        for (size_t i = 0; i < m_fltList.size(); ++i)
            IniWrite(doc, CanIdRangeDesc(), m_fltList[i], MakeIndexedSection(L"Flt", static_cast<int>(i)));
    }
    IniWrite(doc, DiInputDesc(), m_di, L"DI0");
    for (int i = 0; i < 2; ++i) {
        IniWrite(doc, RelayOutputDesc(), m_relay[i], MakeIndexedSection(L"DO", i));
        doc.SetDecimal(MakeIndexedSection(L"DO", i), L"Chn", i);
    }
}

void CDeviceCfgDTUMini::ReadCommon(const IniDocument& doc) {
    m_rcMode = static_cast<std::uint8_t>(doc.GetDecimal(kGen, L"RcMode", 1));
    m_rcErr = static_cast<std::uint8_t>(doc.GetDecimal(kGen, L"RcErr", 1));
    m_fSize = static_cast<std::uint16_t>(doc.GetDecimal(kGen, L"FSize", 50));
    m_canMer = doc.GetDecimal(kGen, L"CanMer", 0);
    IniRead(doc, LowPowerIniDesc(), m_lowPower);
    IniRead(doc, StatFrameDesc(), m_statFrame);
    m_tmPd = doc.GetDecimal(kGen, L"TmPd", 10);
    m_tmNDA = doc.GetDecimal(kGen, L"TmNDA", 0);
    m_tmNDAUD = doc.GetValue(kGen, L"TmNDAUD", L"0000000000000000");
    m_preVal = doc.GetDecimal(kGen, L"PreVal", 10);
    m_postVal = doc.GetDecimal(kGen, L"PostVal", 1);
    for (int ch = 0; ch < 2; ++ch) {
        IniRead(doc, MiniCanChannelDesc(), m_can[ch], MakeIndexedSection(L"CAN", ch));
    }
    m_fltEn = doc.GetDecimal(kGen, L"FltEn", 0);
    m_fltList.clear();
    const int entries = ClampCount(doc.GetDecimal(kGen, L"FltCNT", 0), RangeLimit());
    for (int i = 0; i < entries; ++i) {
        CanIdRange range;
        IniRead(doc, CanIdRangeDesc(), range, MakeIndexedSection(L"Flt", i));
        m_fltList.push_back(range);
    }
    IniRead(doc, DiInputDesc(), m_di, L"DI0");
    for (int i = 0; i < 2; ++i) IniRead(doc, RelayOutputDesc(), m_relay[i], MakeIndexedSection(L"DO", i));
}

void CDeviceCfgDTUMini::WriteFileIni(IniDocument& doc) {
    WriteCommon(doc, true);
    IniWriteTriggersFile(doc, m_trg);
    IniWrite(doc, FirmwarePathDesc(), m_firmwarePath);
}

void CDeviceCfgDTUMini::ReadFileIni(const IniDocument& doc) {
    ReadCommon(doc);
    IniReadTriggersFile(doc, m_trg, TriggerLimits());
    IniRead(doc, FirmwarePathDesc(), m_firmwarePath);
}

void CDeviceCfgDTUMini::WriteDeviceIni(IniDocument& doc) {
    WriteCommon(doc, false);
    IniWriteTriggersDevice(doc, m_trg, DeviceTriggerStyle::Mini);
}

void CDeviceCfgDTUMini::ReadDeviceIni(const IniDocument& doc) {
    ReadCommon(doc);
    IniReadTriggersDevice(doc, m_trg, TriggerLimits(), DeviceTriggerStyle::Mini);
}

int CDeviceCfgDTUMini::DownloadToDevice(int) { return DownloadImage(); }

int CDeviceCfgDTUMini::UploadFromDevice(int) { return UploadBySize(); }

// Items ---------------------------------------------------------------------------------------

int CDeviceCfgDTUMini::SetRcMode(BYTE mode) { m_rcMode = mode; return 1; }
BYTE CDeviceCfgDTUMini::GetRcMode() { return m_rcMode; }
void CDeviceCfgDTUMini::SetRcErr(BYTE v) { m_rcErr = v; }
BYTE CDeviceCfgDTUMini::GetRcErr() { return m_rcErr; }
int CDeviceCfgDTUMini::SetFSize(WORD v) { m_fSize = v; return 1; }
WORD CDeviceCfgDTUMini::GetFSize() { return m_fSize; }
int CDeviceCfgDTUMini::SetCanMer(int v) { m_canMer = v; return 1; }
int CDeviceCfgDTUMini::GetCanMer() { return m_canMer; }

int CDeviceCfgDTUMini::SetCanEnable(unsigned ch, BYTE v) {
    if (ch >= 2) return 0;
    m_can[ch].Enable = v;
    return 1;
}
BYTE CDeviceCfgDTUMini::GetCanEnable(unsigned ch) { return ch < 2 ? m_can[ch].Enable : 0; }
int CDeviceCfgDTUMini::SetCanUseRes(unsigned ch, BYTE v) {
    if (ch >= 2) return 0;
    m_can[ch].UseRes = v;
    return 1;
}
BYTE CDeviceCfgDTUMini::GetCanUseRes(unsigned ch) { return ch < 2 ? m_can[ch].UseRes : 0; }
int CDeviceCfgDTUMini::SetCanMode(unsigned ch, unsigned op) {
    if (ch >= 2) return 0;
    return ApplyCanModeOp(m_can[ch].Mode, op);
}
int CDeviceCfgDTUMini::GetCanMode(unsigned ch) { return ch < 2 && !(m_can[ch].Mode & 0x80) ? 1 : 0; }
int CDeviceCfgDTUMini::SetCanBaud(unsigned ch, int baud) {
    if (ch >= 2) return 0;
    m_can[ch].Baud = baud;
    return 1;
}
int CDeviceCfgDTUMini::GetCanBaud(unsigned ch, int* out) {
    if (ch >= 2 || !out) return 0;
    *out = m_can[ch].Baud;
    return 1;
}
int CDeviceCfgDTUMini::SetFltList(unsigned, const std::vector<CanIdRange>& list, int fltEn, int) {
    m_fltList = list;
    m_fltEn = fltEn;
    return 1;
}
int CDeviceCfgDTUMini::GetFltList(unsigned, std::vector<CanIdRange>& out, int* fltEn, int*) {
    out = m_fltList;
    if (fltEn) *fltEn = m_fltEn;
    return 1;
}
int CDeviceCfgDTUMini::SetLpw(const LowPowerCfg* cfg) { return CopyRecordIn(m_lowPower, cfg); }
int CDeviceCfgDTUMini::GetLpw(LowPowerCfg* out) { return CopyRecordOut(m_lowPower, out); }
int CDeviceCfgDTUMini::SetStatRep(const StatFrameCfg* cfg) { return CopyRecordIn(m_statFrame, cfg); }
int CDeviceCfgDTUMini::GetStatRep(StatFrameCfg* out) { return CopyRecordOut(m_statFrame, out); }

int CDeviceCfgDTUMini::SetDiEnable(unsigned di, int v) {
    if (di >= 1) return 0;
    m_di.Enable = v;
    return 1;
}
int CDeviceCfgDTUMini::GetDiEnable(unsigned di) { return di < 1 ? m_di.Enable : 0; }
int CDeviceCfgDTUMini::SetDiFun(unsigned di, int v) {
    if (di >= 1) return 0;
    m_di.Fun = v;
    return 1;
}
int CDeviceCfgDTUMini::GetDiFun(unsigned di) { return di < 1 ? m_di.Fun : 0; }
int CDeviceCfgDTUMini::SetDiTmpd(unsigned di, int v) {
    if (di >= 1) return 0;
    m_di.Tmpd = v;
    return 1;
}
int CDeviceCfgDTUMini::GetDiTmpd(unsigned di) { return di < 1 ? m_di.Tmpd : 100; }
int CDeviceCfgDTUMini::SetDoEnable(unsigned out, int v) {
    if (out >= 2) return 0;
    m_relay[out].Enable = v;
    return 1;
}
int CDeviceCfgDTUMini::GetDoEnable(unsigned out) { return out < 2 ? m_relay[out].Enable : 0; }
int CDeviceCfgDTUMini::SetDoFun(unsigned out, int v) {
    if (out >= 2) return 0;
    m_relay[out].Fun = v;
    return 1;
}
int CDeviceCfgDTUMini::GetDoFun(unsigned out) { return out < 2 ? m_relay[out].Fun : 0; }
int CDeviceCfgDTUMini::SetDoOutCls(unsigned out, int v) {
    if (out >= 2) return 0;
    m_relay[out].OutCls = v;
    return 1;
}
int CDeviceCfgDTUMini::GetDoOutCls(unsigned out) { return out < 2 ? m_relay[out].OutCls : 0; }

int CDeviceCfgDTUMini::SetTrgMode(int v) { m_trg.TrgMode = v; return 1; }
int CDeviceCfgDTUMini::GetTrgMode() { return m_trg.TrgMode; }
int CDeviceCfgDTUMini::SetTrgOnOff(unsigned which, const CanIdCondition* rule) {
    if (which >= 2 || !rule) return 0;
    (which == 0 ? m_trg.On : m_trg.Off) = *rule;
    return 1;
}
int CDeviceCfgDTUMini::GetTrgOnOff(unsigned which, CanIdCondition* out) {
    if (which >= 2 || !out) return 0;
    *out = which == 0 ? m_trg.On : m_trg.Off;
    return 1;
}
int CDeviceCfgDTUMini::SetTrgList(const std::vector<CanIdCondition>& list) { m_trg.TrgList = list; return 1; }
int CDeviceCfgDTUMini::GetTrgList(std::vector<CanIdCondition>& out) { out = m_trg.TrgList; return 1; }
int CDeviceCfgDTUMini::SetTimerTrgList(const std::vector<CanIdCondition>& list) { m_trg.TimerList = list; return 1; }
int CDeviceCfgDTUMini::GetTimerTrgList(std::vector<CanIdCondition>& out) { out = m_trg.TimerList; return 1; }
int CDeviceCfgDTUMini::SetPreVal(int v) { m_preVal = v; return 1; }
int CDeviceCfgDTUMini::SetPostVal(int v) { m_postVal = v; return 1; }
int CDeviceCfgDTUMini::GetPreVal() { return m_preVal; }
int CDeviceCfgDTUMini::GetPostVal() { return m_postVal; }
int CDeviceCfgDTUMini::SetTmPd(int v) { m_tmPd = v; return 1; }
int CDeviceCfgDTUMini::GetTmPd() { return m_tmPd; }
int CDeviceCfgDTUMini::SetTmNDA(int v) { m_tmNDA = v; return 1; }
int CDeviceCfgDTUMini::GetTmNDA() { return m_tmNDA; }
int CDeviceCfgDTUMini::SetTmNDAUD(const std::wstring& hex) { m_tmNDAUD = hex; return 1; }
std::wstring CDeviceCfgDTUMini::GetTmNDAUD() { return m_tmNDAUD; }
std::wstring CDeviceCfgDTUMini::GetFirmwarePath() { return m_firmwarePath; }
int CDeviceCfgDTUMini::SetFirmwarePath(const std::wstring& path) { m_firmwarePath = path; return 1; }
