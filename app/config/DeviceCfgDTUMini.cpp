/*
 * Keeps the settings of a two-channel logger in plain records and moves them to and from an INI
 * document in two forms, file and device. The descriptor tables tie keys to record fields and
 * carry the values for a reset and for a missing key. WriteCommon and ReadCommon handle what both
 * forms share; the four form methods then add the triggers, and the file form also the firmware
 * path. Setters change only the held records, so a new value reaches a document with the next
 * write.
 */
#include "app/config/DeviceCfgDTUMini.h"

#include "app/config/DeviceModelInfo.h"

#include <new>

namespace {

// Both channels, whatever the model has.
void WriteNChan(IniDocument& doc, const std::wstring& section, const std::string& key, const MiniGenCfg&,
                const DocContext&) {
    doc.SetDecimal(section, recorddesc::Widen(key), 2);
}

}  // namespace

const RecordDesc<MiniCanChannelCfg>& MiniCanChannelDesc() {
    using R = MiniCanChannelCfg;
    // Built once, on the first call, and shared from then on. For Baud the two fallback values
    // differ: a reset gives kMiniFactoryBaud, while a section without the key gives
    // kMiniReaderBaud, so an incomplete document does not load as factory settings.
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable).Factory(1)
                              .Member("UseRes", &R::UseRes).Factory(1)
                              .Member("Mode", &R::Mode).Default(0x80)
                              .Member("Baud", &R::Baud).Missing(kMiniReaderBaud).Factory(kMiniFactoryBaud);
    return d;
}

const RecordDesc<MiniGenCfg>& MiniGenDesc() {
    using R = MiniGenCfg;
    // Missing and Factory differ in several rows: a reset sets TmPd to 40, but a document without
    // the key reads 10. The Timed values need accessor lambdas because a member pointer cannot
    // name a field inside a nested record. The IniRule rows call a function that gets the document
    // context, so form and type index need no field in MiniGenCfg.
    static const auto d = RecordDesc<R>("GEN")
                              .Member("RcMode", &R::RcMode).Default(1)
                              .Member("RcErr", &R::RcErr).Default(1)
                              .Member("FSize", &R::FSize).Default(50)
                              // Factory 1, not 0: the mini loggers always record their
                              // channels merged, and their pages save it so.
                              .Member("CanMer", &R::CanMer).Factory(1)
                              .IniRule("NChan", WriteNChan)
                              .IniRule("CfgType", WriteCfgType<R>)
                              .IniRule("DevType", WriteDevType<R>)
                              .Member("TmPd", [](auto& r) -> auto& { return r.Timed.TmPd; }).Missing(10).Factory(40)
                              .Member("TmNDA", [](auto& r) -> auto& { return r.Timed.TmNDA; }).Factory(1)
                              .Member("TmNDAUD", [](auto& r) -> auto& { return r.Timed.TmNDAUD; })
                              .Missing(L"0000000000000000").Factory(L"0001020304050607")
                              .Member("PreVal", &R::PreVal).Default(10)
                              // Factory 10 ms, not 1: the trigger page shows it in tens of
                              // ms, so 1 shows as 0 and an unedited save writes 10.
                              .Member("PostVal", &R::PostVal).Missing(1).Factory(10)
                              .Member("FltEn", &R::FltEn);
    return d;
}

CDeviceCfgDTUMini::CDeviceCfgDTUMini(int typeIndex) : CDeviceCfgIni(typeIndex) {
    StatFrameDesc().SetFactory(m_statFrame);
    ResetToDefaults();
}

// The nothrow form gives an empty pointer when there is no memory for the object itself, so
// callers must test the result. The lists filled in the constructor allocate on their own and can
// still throw.
std::unique_ptr<IDeviceCfg> CDeviceCfgDTUMini::Create(int index) {
    return std::unique_ptr<IDeviceCfg>(new (std::nothrow) CDeviceCfgDTUMini(index));
}

int CDeviceCfgDTUMini::RangeLimit() const { return GetModelTraits(m_type).FilterRangeLimit; }

int CDeviceCfgDTUMini::ResetToDefaults() {
    DiInputDesc().SetFactory(m_di);
    for (RelayOutputCfg& r : m_relay) RelayOutputDesc().SetFactory(r);
    MiniGenDesc().SetFactory(m_gen);
    for (MiniCanChannelCfg& ch : m_can) MiniCanChannelDesc().SetFactory(ch);
    m_fltList.clear();
    LowPowerIniDesc().SetFactory(m_lowPower);
    m_trg.TrgMode = TrgModeContinuous;
    m_trg.On = FactoryCondition(0);
    m_trg.Off = FactoryCondition(1);
    m_trg.TrgList.assign(1, FactoryCondition(1));
    m_trg.TimerList.assign(1, FactoryCondition(1));
    m_firmwarePath.clear();
    return 1;
}

// Changes only the type index and keeps all settings. The next write passes the new index to the
// GEN rules, and the next read takes its range limit from it.
int CDeviceCfgDTUMini::SetDeviceType(int index) {
    m_type = index;
    return 1;
}

// Forms -------------------------------------------------------------------------------------

void CDeviceCfgDTUMini::WriteCommon(IniDocument& doc, bool fileForm) {
    // Only the GEN rules need the form and the type, so the context goes to that one call. Its
    // channel counts are left alone because WriteNChan writes a fixed 2.
    DocContext ctx;
    ctx.fileForm = fileForm;
    ctx.typeIndex = m_type;
    IniWrite(doc, MiniGenDesc(), m_gen, ctx);
    IniWrite(doc, LowPowerIniDesc(), m_lowPower);
    IniWrite(doc, StatFrameDesc(), m_statFrame);
    for (int ch = 0; ch < 2; ++ch) {
        IniWrite(doc, MiniCanChannelDesc(), m_can[ch], MakeIndexedSection(L"CAN", ch));
    }
    // The count is the size of the held list in either form, even when the step below leaves the
    // entries out. Three ranges with FltEn 0 give the device form FltCNT 3 and no Flt sections,
    // and the file form FltCNT 3 with sections 0 to 2.
    doc.SetDecimal(kGenSection, L"FltCNT", static_cast<int>(m_fltList.size()));
    // The file form also writes the entries of a switched-off list, so saving and reopening does
    // not lose them.
    if (fileForm || m_gen.FltEn != 0) {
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
    IniRead(doc, MiniGenDesc(), m_gen);
    IniRead(doc, LowPowerIniDesc(), m_lowPower);
    IniRead(doc, StatFrameDesc(), m_statFrame);
    for (int ch = 0; ch < 2; ++ch) {
        IniRead(doc, MiniCanChannelDesc(), m_can[ch], MakeIndexedSection(L"CAN", ch));
    }
    // Must come before the loop, which only appends; without it a second read would add to the
    // ranges of the first.
    m_fltList.clear();
    // A missing FltCNT counts as 0. The number from the document is held to the model's limit
    // before the loop, so a larger one cannot make the list grow past RangeLimit().
    const int entries = ClampCount(doc.GetDecimal(kGenSection, L"FltCNT", 0), RangeLimit());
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
    // The firmware path belongs to the file form only; a read of the device form leaves the held
    // path as it is.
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

int CDeviceCfgDTUMini::SetRcMode(BYTE mode) { m_gen.RcMode = mode; return 1; }
BYTE CDeviceCfgDTUMini::GetRcMode() { return m_gen.RcMode; }
void CDeviceCfgDTUMini::SetRcErr(BYTE v) { m_gen.RcErr = v; }
BYTE CDeviceCfgDTUMini::GetRcErr() { return m_gen.RcErr; }
int CDeviceCfgDTUMini::SetFSize(WORD v) { m_gen.FSize = v; return 1; }
WORD CDeviceCfgDTUMini::GetFSize() { return m_gen.FSize; }
int CDeviceCfgDTUMini::SetCanMer(int v) { m_gen.CanMer = v; return 1; }
int CDeviceCfgDTUMini::GetCanMer() { return m_gen.CanMer; }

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
    // op is an operation applied to the Mode byte in place, not a new value for it, and the
    // helper's result is passed on.
    return ApplyCanModeOp(m_can[ch].Mode, op);
}
// The answer is the inverse of bit 0x80: Mode 0x80 gives 0 and Mode 0 gives 1. The channel test
// comes first, so m_can is not indexed with a bad channel, which also gives 0.
int CDeviceCfgDTUMini::GetCanMode(unsigned ch) { return ch < 2 && !(m_can[ch].Mode & 0x80) ? 1 : 0; }
int CDeviceCfgDTUMini::SetCanBaud(unsigned ch, int baud) {
    if (ch >= 2) return 0;
    m_can[ch].Baud = baud;
    return 1;
}
int CDeviceCfgDTUMini::GetCanBaud(unsigned ch, int* out) {
    // Any integer can be a stored baud value, so success is reported through the return value; on
    // failure *out is not written.
    if (ch >= 2 || !out) return 0;
    *out = m_can[ch].Baud;
    return 1;
}
int CDeviceCfgDTUMini::SetFltList(unsigned, const std::vector<CanIdRange>& list, int fltEn, int) {
    m_fltList = list;
    m_gen.FltEn = fltEn;
    return 1;
}
int CDeviceCfgDTUMini::GetFltList(unsigned, std::vector<CanIdRange>& out, int* fltEn, int*) {
    out = m_fltList;
    // fltEn may be null. The mode pointer is never written, so a caller must not expect a value
    // there.
    if (fltEn) *fltEn = m_gen.FltEn;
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
// The fallback for an input other than 0 is 100 here, while the other two input getters fall back
// to 0.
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
    // which 0 is the start rule and 1 the stop rule. Both tests come before the copy, so a
    // rejected call leaves the rules as they were.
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
int CDeviceCfgDTUMini::SetPreVal(int v) { m_gen.PreVal = v; return 1; }
int CDeviceCfgDTUMini::SetPostVal(int v) { m_gen.PostVal = v; return 1; }
int CDeviceCfgDTUMini::GetPreVal() { return m_gen.PreVal; }
int CDeviceCfgDTUMini::GetPostVal() { return m_gen.PostVal; }
int CDeviceCfgDTUMini::SetTmPd(int v) { m_gen.Timed.TmPd = v; return 1; }
int CDeviceCfgDTUMini::GetTmPd() { return m_gen.Timed.TmPd; }
int CDeviceCfgDTUMini::SetTmNDA(int v) { m_gen.Timed.TmNDA = v; return 1; }
int CDeviceCfgDTUMini::GetTmNDA() { return m_gen.Timed.TmNDA; }
int CDeviceCfgDTUMini::SetTmNDAUD(const std::wstring& hex) { m_gen.Timed.TmNDAUD = hex; return 1; }
std::wstring CDeviceCfgDTUMini::GetTmNDAUD() { return m_gen.Timed.TmNDAUD; }
std::wstring CDeviceCfgDTUMini::GetFirmwarePath() { return m_firmwarePath; }
int CDeviceCfgDTUMini::SetFirmwarePath(const std::wstring& path) { m_firmwarePath = path; return 1; }
