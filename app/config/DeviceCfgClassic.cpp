/*
 * Keeps a logger's settings as one record per group and moves each record to and from an INI
 * document through its descriptor. A derived class calls ResetClassic first, then fills in its own
 * factory values and ends with SettleQuota, which depends on the switches and shares set before
 * it. The paired Write and Read helpers name the same sections with the same descriptors, so a
 * change to one side needs the same change on the other. The item setters work on the same records
 * in memory, and a document changes only when a Write helper runs. The type index and the channel
 * counts taken from it are kept together, because the form contexts carry both.
 */
#include "app/config/DeviceCfgClassic.h"

#include "foundation/BuiltinStrings.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/StorageShares.h"

#include <algorithm>

// The slot count is cut to the size of the m_can array, so a request for 6 channels gives 4. It is
// const afterwards, and the CAN items and CAN shares test against it rather than against the array
// size. Factory values are not set here; the derived constructor has to run its reset.
CDeviceCfgClassic::CDeviceCfgClassic(int typeIndex, unsigned canSlots, bool gpsOldKind)
    : CDeviceCfgIni(typeIndex), m_canSlots(std::min(canSlots, kClassicMaxCanChannels)), m_gpsOldKind(gpsOldKind) {
    GetModelChannelCounts(typeIndex, &m_counts);
}

// Index and counts must change together, since WriteGenCommon puts both into the context. The
// settings already held are not reset: the device name and relay values that ResetClassic derived
// from the former type stay until the next reset.
int CDeviceCfgClassic::SetDeviceType(int index) {
    m_type = index;
    GetModelChannelCounts(index, &m_counts);
    return 1;
}

// Does not touch the CAN channels, the trigger conditions and lists, or the file duration; those
// belong to the derived class. It must run before the derived class sets values of its own,
// because it would overwrite them.
void CDeviceCfgClassic::ResetClassic() {
    ClassicGenDesc().SetFactory(m_gen);  // TmPd: each family sets its own
    for (int i = 0; i < 2; ++i) {
        DiInputDesc().SetFactory(m_di[i]);
        // The relay factory values depend on the model, so m_type has to be current before a
        // reset.
        SetRelayFactory(m_relay[i], m_type);
        m_relayArea[i].SetDefaults();
    }
    LinChannelIniDesc().SetFactory(m_lin);
    // Only the mode is reset here. The On and Off conditions and both lists keep their contents
    // until the derived reset replaces them.
    m_trg.TrgMode = TrgModeContinuous;
    for (NetTransChannelCfg& n : m_net) NetTransChannelDesc().SetFactory(n);
    // The whole record returns to its initial state before the descriptor runs, so a field without
    // a factory value in the descriptor cannot keep an earlier setting. The SMS receivers below
    // are handled the same way.
    m_gps = GpsCfg{};
    GpsIniDesc().SetFactory(m_gps);
    for (SmsAlarmCfg& s : m_sms) {
        s = SmsAlarmCfg{};
        SmsAlarmDesc().SetFactory(s);
        // The area has a descriptor of its own, separate from the receiver's, so it gets its
        // defaults in a separate step.
        s.Area.SetDefaults();
    }
    // These are only the record's initial shares. The derived class applies its own factory shares
    // afterwards and then lets SettleQuota fit them to the sources that are on.
    m_quota = StorageQuotaCfg();
    m_firmwarePath.clear();
    // The model's name, not the empty name: the channel pages show the
    // model's name for an empty one and save it, so a fresh configuration
    // would change on its first save through them.
    std::wstring name;
    LoadBuiltinString(static_cast<UINT>(GetModelNameStringId(m_type)), name);
    m_gen.DevName = name;
    ResumeDesc().SetFactory(m_resume);
    m_netFltList.clear();
    // The network-transfer timer's data as the transfer page writes it, eight
    // zero bytes, on the network loggers too rather than what the object held:
    // a reset configuration then saves through its pages unchanged.
    TimerDataDesc().SetFactory(m_netFltTimed);
    CompressDesc().SetFactory(m_compress);
    SetIotFactory(m_iot);
}

// Sections both classes write alike ------------------------------------------------------------

const RecordDesc<ClassicGenCfg>& ClassicGenDesc() {
    using R = ClassicGenCfg;
    // Built once, on the first call, and shared by all later ones. CfgType and DevType are rules
    // without a field, so their values come from the context passed to IniWrite. TmPd has a value
    // for a missing key but no factory value, which is why a derived class must assign it after
    // ResetClassic, as CDeviceCfgDTU does with 40. PostVal needs the two apart: 1 when the key is
    // missing, 10 after a reset.
    static const auto d = RecordDesc<R>("GEN")
                              .Member("RcMode", &R::RcMode).Default(1)
                              .Member("RcErr", &R::RcErr).Default(1)
                              .Member("CanMer", &R::CanMer)
                              .Member("FSize", &R::FSize).Default(50)
                              .IniRule("CfgType", WriteCfgType<R>)
                              .IniRule("DevType", WriteDevType<R>)
                              .Member("PreVal", &R::PreVal).Default(10)
                              // Factory 10 ms, not 1: the record-mode page shows it in
                              // tens of ms, so 1 shows as 0 and an unedited save writes
                              // 10. A fresh configuration saves through its pages unchanged.
                              .Member("PostVal", &R::PostVal).Missing(1).Factory(10)
                              .Member("TmPd", [](auto& r) -> auto& { return r.Timed.TmPd; }).Missing(10)
                              .Member("TmNDA", [](auto& r) -> auto& { return r.Timed.TmNDA; }).Factory(1)
                              .Member("TmNDAUD", [](auto& r) -> auto& { return r.Timed.TmNDAUD; })
                              .Missing(L"0000000000000000").Factory(L"0001020304050607")
                              .Member("DevName", &R::DevName)
                              .Member("RecCFname", &R::RecCFname)
                              .Member("EnCrypt", &R::EnCrypt)
                              .Member("IDSend", &R::IDSend)
                              .Member("Log", &R::Log)
                              .Member("NetFlt", &R::NetFlt);
    return d;
}

const RecordDesc<std::uint16_t>& FileDurationDesc() {
    // The record here is a bare number, so the accessor returns the record itself as its only
    // member. The key goes into the same GEN section as the descriptor above, but the common GEN
    // helpers do not use it; a class whose form carries the duration has to write and read it
    // itself.
    static const auto d =
        RecordDesc<std::uint16_t>("GEN").Member("FDuration", [](auto& seconds) -> auto& { return seconds; }).Default(10);
    return d;
}

// The context is filled for the two computed keys: the form decides CfgType, and the type index
// and counts describe the model.
void CDeviceCfgClassic::WriteGenCommon(IniDocument& doc, bool fileForm) {
    DocContext ctx;
    ctx.fileForm = fileForm;
    ctx.typeIndex = m_type;
    ctx.counts = m_counts;
    IniWrite(doc, ClassicGenDesc(), m_gen, ctx);
}

void CDeviceCfgClassic::ReadGenCommon(const IniDocument& doc, bool flagsAsBool) {
    // Reads without a context, and m_type is left alone: loading a document made for another model
    // does not change the type of this object.
    IniRead(doc, ClassicGenDesc(), m_gen);
    // Anything above zero becomes 1, and zero or a negative number becomes 0, so 3 is stored as 1
    // and -1 as 0. Without the flag the numbers stay as they were read.
    if (flagsAsBool) {
        m_gen.RecCFname = m_gen.RecCFname > 0 ? 1 : 0;
        m_gen.NetFlt = m_gen.NetFlt > 0 ? 1 : 0;
    }
}

// Each output's relay keys, its Chn number and its area keys share one section, so the two
// descriptors must not use the same key name.
void CDeviceCfgClassic::WriteIoSections(IniDocument& doc) {
    for (int i = 0; i < 2; ++i) IniWrite(doc, DiInputDesc(), m_di[i], MakeIndexedSection(L"DI", i));
    for (int i = 0; i < 2; ++i) {
        const std::wstring sec = MakeIndexedSection(L"DO", i);
        IniWrite(doc, RelayOutputDesc(), m_relay[i], sec);
        // Chn repeats the output's number for whoever reads the document. ReadIoSections ignores
        // it and takes the number from the section name.
        doc.SetDecimal(sec, L"Chn", i);
        IniWrite(doc, GpsAreaDesc(), m_relayArea[i], sec);
    }
    IniWrite(doc, LinChannelIniDesc(), m_lin);
    // The section name comes from NetChannelSection because the first channel's section carries no
    // number: [NET], then [NET1] and [NET2].
    for (int i = 0; i < 3; ++i) IniWrite(doc, NetTransChannelDesc(), m_net[i], NetChannelSection(i));
}

// Mirrors WriteIoSections section by section. The loops have fixed bounds, so both inputs, both
// outputs and all three network channels are read whatever the document holds.
void CDeviceCfgClassic::ReadIoSections(const IniDocument& doc) {
    for (int i = 0; i < 2; ++i) IniRead(doc, DiInputDesc(), m_di[i], MakeIndexedSection(L"DI", i));
    for (int i = 0; i < 2; ++i) {
        const std::wstring sec = MakeIndexedSection(L"DO", i);
        IniRead(doc, RelayOutputDesc(), m_relay[i], sec);
        IniRead(doc, GpsAreaDesc(), m_relayArea[i], sec);
    }
    IniRead(doc, LinChannelIniDesc(), m_lin);
    for (int i = 0; i < 3; ++i) IniRead(doc, NetTransChannelDesc(), m_net[i], NetChannelSection(i));
}

// Continues the DO numbering after the two relay outputs, so the offset of 2 here, in
// ReadSmsSections and in the area index of SetGeoFence has to stay the same.
void CDeviceCfgClassic::WriteSmsSections(IniDocument& doc) {
    for (int i = 0; i < 6; ++i) {
        // Receivers 0..5 live in the output sections DO2..DO7.
        const std::wstring sec = MakeIndexedSection(L"DO", i + 2);
        IniWrite(doc, SmsAlarmDesc(), m_sms[i], sec);
        // Holds the receiver's number, not the section's: receiver 3 is written to [DO5] with
        // Chn=3.
        doc.SetDecimal(sec, L"Chn", i);
        IniWrite(doc, GpsAreaDesc(), m_sms[i].Area, sec);
    }
}

// Uses the same offset as the writer and does not look at Chn; the position of the section alone
// decides which receiver is filled.
void CDeviceCfgClassic::ReadSmsSections(const IniDocument& doc) {
    for (int i = 0; i < 6; ++i) {
        const std::wstring sec = MakeIndexedSection(L"DO", i + 2);
        IniRead(doc, SmsAlarmDesc(), m_sms[i], sec);
        IniRead(doc, GpsAreaDesc(), m_sms[i].Area, sec);
    }
}

// The rule count goes into GEN while each rule gets a numbered section from 0 up: two rules give
// NetFltCnt=2, [NetFlt0] and [NetFlt1]. The reader relies on that count and on numbering without
// gaps.
void CDeviceCfgClassic::WriteNetFilter(IniDocument& doc) {
    doc.SetDecimal(kGenSection, L"NetFltCnt", static_cast<int>(m_netFltList.size()));
    for (size_t i = 0; i < m_netFltList.size(); ++i)
        IniWrite(doc, NetFltRuleDesc(), m_netFltList[i], MakeIndexedSection(kNetFltSection, static_cast<int>(i)));
    // The timed block goes into the section without a number, so it cannot collide with a rule's
    // section, and it is written even when the list is empty.
    IniWrite(doc, TimerDataDesc(), m_netFltTimed, kNetFltSection);
}

void CDeviceCfgClassic::ReadNetFilter(const IniDocument& doc) {
    // The list is replaced, not extended; without this a second read would append the rules again.
    m_netFltList.clear();
    // A missing count means no rules, and the count is limited by kNetFltListMax, so a large
    // number in the document cannot make the loop run on. Rule sections numbered at or above the
    // count are ignored.
    const int rules = ClampCount(doc.GetDecimal(kGenSection, L"NetFltCnt", 0), kNetFltListMax);
    for (int i = 0; i < rules; ++i) {
        // A new rule for each pass, so that nothing from the previous section can carry over into
        // this one.
        CanIdCondition rule;
        IniRead(doc, NetFltRuleDesc(), rule, MakeIndexedSection(kNetFltSection, i));
        m_netFltList.push_back(rule);
    }
    IniRead(doc, TimerDataDesc(), m_netFltTimed, kNetFltSection);
}

// Items ---------------------------------------------------------------------------------------

int CDeviceCfgClassic::SetRcMode(BYTE mode) { m_gen.RcMode = mode; return 1; }
BYTE CDeviceCfgClassic::GetRcMode() { return m_gen.RcMode; }
void CDeviceCfgClassic::SetRcErr(BYTE v) { m_gen.RcErr = v; }
BYTE CDeviceCfgClassic::GetRcErr() { return m_gen.RcErr; }
int CDeviceCfgClassic::SetFSize(WORD v) { m_gen.FSize = v; return 1; }
WORD CDeviceCfgClassic::GetFSize() { return m_gen.FSize; }
int CDeviceCfgClassic::SetDevName(const std::wstring& name) { m_gen.DevName = name; return 1; }
std::wstring CDeviceCfgClassic::GetDevName() { return m_gen.DevName; }
int CDeviceCfgClassic::SetEnCrypt(int v) { m_gen.EnCrypt = v; return 1; }
int CDeviceCfgClassic::GetEnCrypt() { return m_gen.EnCrypt; }
int CDeviceCfgClassic::SetIDSend(int v) { m_gen.IDSend = v; return 1; }
int CDeviceCfgClassic::GetIDSend() { return m_gen.IDSend; }
int CDeviceCfgClassic::SetLog(int v) { m_gen.Log = v; return 1; }
int CDeviceCfgClassic::GetLog() { return m_gen.Log; }
int CDeviceCfgClassic::SetRecCFname(int v) { m_gen.RecCFname = v; return 1; }
int CDeviceCfgClassic::GetRecCFname() { return m_gen.RecCFname; }
// The duration lives outside m_gen, so the common GEN reading and writing does not carry it.
int CDeviceCfgClassic::SetFDuration(WORD v) { m_fDuration = v; return 1; }
WORD CDeviceCfgClassic::GetFDuration() { return m_fDuration; }
int CDeviceCfgClassic::SetCanEnable(unsigned ch, BYTE v) {
    // The limit is the slot count of the class, not the array size: with 2 slots, channel 2 is
    // refused although m_can has room for 4.
    if (ch >= m_canSlots) return 0;
    m_can[ch].Enable = v;
    return 1;
}
// A channel the class does not hold reads as switched off. SettleQuota relies on that when a
// model's layout names a channel beyond the slots.
BYTE CDeviceCfgClassic::GetCanEnable(unsigned ch) { return ch < m_canSlots ? m_can[ch].Enable : 0; }
int CDeviceCfgClassic::SetCanUseRes(unsigned ch, BYTE v) {
    if (ch >= m_canSlots) return 0;
    m_can[ch].UseRes = v;
    return 1;
}
BYTE CDeviceCfgClassic::GetCanUseRes(unsigned ch) { return ch < m_canSlots ? m_can[ch].UseRes : 0; }
int CDeviceCfgClassic::SetCanMode(unsigned ch, unsigned op) {
    if (ch >= m_canSlots) return 0;
    // The op is applied to the stored mode, not stored as the mode, and the result of
    // ApplyCanModeOp is passed on to the caller.
    return ApplyCanModeOp(m_can[ch].Mode, op);
}
// Answers a yes/no question about bit 0x80 instead of returning the stored mode: 0x00 gives 1,
// while 0x80 and 0x81 give 0. A channel out of range also gives 0, so 0 alone does not tell the
// two cases apart.
int CDeviceCfgClassic::GetCanMode(unsigned ch) { return ch < m_canSlots && !(m_can[ch].Mode & 0x80) ? 1 : 0; }
int CDeviceCfgClassic::SetCanMer(int v) { m_gen.CanMer = v; return 1; }
int CDeviceCfgClassic::GetCanMer() { return m_gen.CanMer; }
int CDeviceCfgClassic::SetCanTiming(unsigned ch, const CanBitTiming* timing) {
    if (ch >= m_canSlots || !timing) return 0;
    m_can[ch].Timing = *timing;
    return 1;
}
int CDeviceCfgClassic::GetCanTiming(unsigned ch, CanBitTiming* out) {
    if (ch >= m_canSlots || !out) return 0;
    *out = m_can[ch].Timing;
    return 1;
}
int CDeviceCfgClassic::SetNetFltTimer(const TimerDataCfg* timer) {
    if (!timer) return 0;
    m_netFltTimed = *timer;
    return 1;
}
int CDeviceCfgClassic::GetNetFltTimer(TimerDataCfg* out) {
    if (!out) return 0;
    *out = m_netFltTimed;
    return 1;
}
// There is one LIN record, so the LIN items ignore the channel argument; every channel number
// reaches the same settings.
int CDeviceCfgClassic::SetLinEnable(int, int v) { m_lin.Enable = v; return 1; }
int CDeviceCfgClassic::GetLinEnable(int) { return m_lin.Enable; }
int CDeviceCfgClassic::SetLinBaud(int, int v) { m_lin.Baud = v; return 1; }
int CDeviceCfgClassic::GetLinBaud(int) { return m_lin.Baud; }
int CDeviceCfgClassic::SetLinDataLen(int, int v) { m_lin.DataLen = v; return 1; }
int CDeviceCfgClassic::GetLinDataLen(int) { return m_lin.DataLen; }
int CDeviceCfgClassic::SetDiEnable(unsigned di, int v) {
    if (di >= 2) return 0;
    m_di[di].Enable = v;
    return 1;
}
int CDeviceCfgClassic::GetDiEnable(unsigned di) { return di < 2 ? m_di[di].Enable : 0; }
int CDeviceCfgClassic::SetDiFun(unsigned di, int v) {
    if (di >= 2) return 0;
    m_di[di].Fun = v;
    return 1;
}
int CDeviceCfgClassic::GetDiFun(unsigned di) { return di < 2 ? m_di[di].Fun : 0; }
int CDeviceCfgClassic::SetDiTmpd(unsigned di, int v) {
    if (di >= 2) return 0;
    m_di[di].Tmpd = v;
    return 1;
}
// An input out of range gives 100 here, not the 0 the neighbouring getters give. GetNetType,
// GetNetLPort and GetNetRPort likewise have non-zero answers for a bad index, so a caller cannot
// detect one by testing for 0.
int CDeviceCfgClassic::GetDiTmpd(unsigned di) { return di < 2 ? m_di[di].Tmpd : 100; }
int CDeviceCfgClassic::SetDoEnable(unsigned out, int v) {
    if (out >= 2) return 0;
    m_relay[out].Enable = v;
    return 1;
}
int CDeviceCfgClassic::GetDoEnable(unsigned out) { return out < 2 ? m_relay[out].Enable : 0; }
int CDeviceCfgClassic::SetDoFun(unsigned out, int v) {
    if (out >= 2) return 0;
    m_relay[out].Fun = v;
    return 1;
}
int CDeviceCfgClassic::GetDoFun(unsigned out) { return out < 2 ? m_relay[out].Fun : 0; }
int CDeviceCfgClassic::SetDoOutCls(unsigned out, int v) {
    if (out >= 2) return 0;
    m_relay[out].OutCls = v;
    return 1;
}
int CDeviceCfgClassic::GetDoOutCls(unsigned out) { return out < 2 ? m_relay[out].OutCls : 0; }
int CDeviceCfgClassic::SetTrgMode(int v) { m_trg.TrgMode = v; return 1; }
int CDeviceCfgClassic::GetTrgMode() { return m_trg.TrgMode; }
// Selects the condition by number: 0 is the On condition, 1 is Off, and higher numbers are
// refused. GetTrgOnOff uses the same numbering.
int CDeviceCfgClassic::SetTrgOnOff(unsigned which, const CanIdCondition* rule) {
    if (which >= 2 || !rule) return 0;
    (which == 0 ? m_trg.On : m_trg.Off) = *rule;
    return 1;
}
int CDeviceCfgClassic::GetTrgOnOff(unsigned which, CanIdCondition* out) {
    if (which >= 2 || !out) return 0;
    *out = which == 0 ? m_trg.On : m_trg.Off;
    return 1;
}
// Replaces the whole list, and an empty one clears it. The length is not checked here.
int CDeviceCfgClassic::SetTrgList(const std::vector<CanIdCondition>& list) { m_trg.TrgList = list; return 1; }
int CDeviceCfgClassic::GetTrgList(std::vector<CanIdCondition>& out) { out = m_trg.TrgList; return 1; }
int CDeviceCfgClassic::SetPreVal(int v) { m_gen.PreVal = v; return 1; }
int CDeviceCfgClassic::SetPostVal(int v) { m_gen.PostVal = v; return 1; }
int CDeviceCfgClassic::GetPreVal() { return m_gen.PreVal; }
int CDeviceCfgClassic::GetPostVal() { return m_gen.PostVal; }
int CDeviceCfgClassic::SetTimerTrgList(const std::vector<CanIdCondition>& list) { m_trg.TimerList = list; return 1; }
int CDeviceCfgClassic::GetTimerTrgList(std::vector<CanIdCondition>& out) { out = m_trg.TimerList; return 1; }
int CDeviceCfgClassic::SetTmPd(int v) { m_gen.Timed.TmPd = v; return 1; }
int CDeviceCfgClassic::GetTmPd() { return m_gen.Timed.TmPd; }
int CDeviceCfgClassic::SetTmNDA(int v) { m_gen.Timed.TmNDA = v; return 1; }
int CDeviceCfgClassic::GetTmNDA() { return m_gen.Timed.TmNDA; }
// The data is kept as the hexadecimal text it was given; neither its length nor its digits are
// checked.
int CDeviceCfgClassic::SetTmNDAUD(const std::wstring& hex) { m_gen.Timed.TmNDAUD = hex; return 1; }
std::wstring CDeviceCfgClassic::GetTmNDAUD() { return m_gen.Timed.TmNDAUD; }
std::wstring CDeviceCfgClassic::GetFirmwarePath() { return m_firmwarePath; }
int CDeviceCfgClassic::SetFirmwarePath(const std::wstring& path) { m_firmwarePath = path; return 1; }
int CDeviceCfgClassic::GetNetEnable(unsigned i) { return i < 3 ? m_net[i].Enable : 0; }
int CDeviceCfgClassic::SetNetEnable(unsigned i, int v) {
    if (i >= 3) return 0;
    m_net[i].Enable = v;
    return 1;
}
int CDeviceCfgClassic::GetNetType(unsigned i) { return i < 3 ? m_net[i].Type : 1; }
int CDeviceCfgClassic::SetNetType(unsigned i, int v) {
    if (i >= 3) return 0;
    m_net[i].Type = v;
    return 1;
}
int CDeviceCfgClassic::GetNetLPort(unsigned i) { return i < 3 ? m_net[i].LPort : 1080; }
int CDeviceCfgClassic::SetNetLPort(unsigned i, int v) {
    if (i >= 3) return 0;
    m_net[i].LPort = v;
    return 1;
}
std::wstring CDeviceCfgClassic::GetNetRAddr(unsigned i) { return i < 3 ? m_net[i].RAddr : std::wstring(); }
int CDeviceCfgClassic::SetNetRAddr(unsigned i, const std::wstring& addr) {
    if (i >= 3) return 0;
    m_net[i].RAddr = addr;
    return 1;
}
int CDeviceCfgClassic::GetNetRPort(unsigned i) { return i < 3 ? m_net[i].RPort : 8080; }
int CDeviceCfgClassic::SetNetRPort(unsigned i, int v) {
    if (i >= 3) return 0;
    m_net[i].RPort = v;
    return 1;
}
int CDeviceCfgClassic::GetGpsEnable() { return m_gps.Enable; }
int CDeviceCfgClassic::SetGpsEnable(int v) { m_gps.Enable = v; return 1; }
int CDeviceCfgClassic::GetGpsType() { return m_gps.Type; }
int CDeviceCfgClassic::SetGpsType(int v) { m_gps.Type = v; return 1; }
int CDeviceCfgClassic::SetGpsPeriod(int v) { m_gps.Period = v; return 1; }
int CDeviceCfgClassic::GetGpsPeriod() { return m_gps.Period; }
// One index covers both kinds of area and equals the number of the DO section that stores it.
// Indexes 0 and 1 are the relay outputs and 2 to 7 the SMS receivers, so 5 reaches m_sms[3], which
// is saved in [DO5].
int CDeviceCfgClassic::SetGeoFence(int idx, const GpsAreaCfg* area) {
    if (idx < 0 || idx > 7 || !area) return 0;
    (idx < 2 ? m_relayArea[idx] : m_sms[idx - 2].Area) = *area;
    return 1;
}
int CDeviceCfgClassic::GetGeoFence(int idx, GpsAreaCfg* out) {
    // The range is tested before the subtraction below, which keeps idx - 2 within 0 to 5 for the
    // receivers.
    if (idx < 0 || idx > 7 || !out) return 0;
    *out = idx < 2 ? m_relayArea[idx] : m_sms[idx - 2].Area;
    return 1;
}
std::wstring CDeviceCfgClassic::GetSmsNum(unsigned i) { return i < 6 ? m_sms[i].Num : std::wstring(); }
int CDeviceCfgClassic::SetSmsNum(unsigned i, const std::wstring& num) {
    if (i >= 6) return 0;
    m_sms[i].Num = num;
    return 1;
}
int CDeviceCfgClassic::GetSmsEnable(unsigned i) { return i < 6 ? m_sms[i].Enable : 0; }
int CDeviceCfgClassic::SetSmsEnable(unsigned i, int v) {
    if (i >= 6) return 0;
    m_sms[i].Enable = v;
    return 1;
}
int CDeviceCfgClassic::SetSmsFun(unsigned i, const std::vector<int>& funs) {
    if (i >= 6) return 0;
    m_sms[i].Fun = funs;
    return 1;
}
std::vector<int> CDeviceCfgClassic::GetSmsFun(unsigned i) { return i < 6 ? m_sms[i].Fun : std::vector<int>(); }
int CDeviceCfgClassic::GetQuotaFlag() { return m_quota.Flag; }
int CDeviceCfgClassic::SetQuotaFlag(int v) { m_quota.Flag = v; return 1; }
// Takes the model's share layout, marks each source on or off from the current switches, loads the
// stored percentages, scales them if needed and stores the result. It reads CAN, LIN, DI and GPS
// switches as well as m_quota, so all of these must have their final values before the call.
void CDeviceCfgClassic::SettleQuota() {
    CStorageShareModel shares = CStorageShareModel::StorageUseForType(m_type);
    // This is a copy, so the loop runs over a fixed list while SetOn and SetValue change the
    // model. It keeps the values from before the changes, which is why the last loop asks for the
    // shares again.
    const std::vector<StorageShare> layout = shares.Shares();
    for (const StorageShare& s : layout) {
        const unsigned i = static_cast<unsigned>(s.index);
        // A kind other than CAN, LIN or DI is treated as GPS, so a new storage kind would need its
        // own branch here.
        const bool on = s.kind == StorageCan   ? GetCanEnable(i) != 0
                        : s.kind == StorageLin ? GetLinEnable(s.index) != 0
                        : s.kind == StorageDi  ? GetDiEnable(i) != 0
                                               : GetGpsEnable() != 0;
        shares.SetOn(s.kind, s.index, on);
        // The storage kind is passed straight to GetQuota, which switches on the Src constants.
        // The two sets of numbers therefore have to agree.
        shares.SetValue(s.kind, s.index, GetQuota(s.kind, s.index));
    }
    // Shares that already add up to 100 are left exactly as they are; a total of 70, for example,
    // is scaled.
    if (shares.Total() != 100) shares.ScaleTo100();
    // A source that is off is stored as 0 whatever share it had. Sources outside the model's
    // layout are not visited and keep their stored share.
    for (const StorageShare& s : shares.Shares()) SetQuota(s.kind, s.index, s.on ? s.value : 0);
}

// The return value tells whether the kind is known, not whether something was stored: an index out
// of range is dropped and still gives 1. The shares are not rebalanced here, so their sum is the
// caller's concern.
int CDeviceCfgClassic::SetQuota(int kind, int idx, int percent) {
    switch (kind) {
        case SrcCan:
            if (idx >= 0 && idx < static_cast<int>(m_canSlots)) m_quota.Can[idx] = percent;
            return 1;
        case SrcLin: m_quota.Lin = percent; return 1;
        case SrcDi:
            if (idx >= 0 && idx < 2) m_quota.Di[idx] = percent;
            return 1;
        case SrcGps: m_quota.GPS = percent; return 1;
        default: return 0;
    }
}
int CDeviceCfgClassic::GetQuota(int kind, int idx) {
    switch (kind) {
        // An unknown kind and an index out of range both read as a share of 0.
        case SrcCan: return idx >= 0 && idx < static_cast<int>(m_canSlots) ? m_quota.Can[idx] : 0;
        case SrcLin: return m_quota.Lin;
        case SrcDi: return idx >= 0 && idx < 2 ? m_quota.Di[idx] : 0;
        case SrcGps: return m_quota.GPS;
        default: return 0;
    }
}
int CDeviceCfgClassic::GetCtnEnable() { return m_resume.Enable; }
int CDeviceCfgClassic::SetCtnEnable(int v) { m_resume.Enable = v; return 1; }
int CDeviceCfgClassic::SetCtnTimes(int v) { m_resume.Times = v; return 1; }
int CDeviceCfgClassic::GetCtnTimes() { return m_resume.Times; }
int CDeviceCfgClassic::SetCtnSize(int v) { m_resume.Size = v; return 1; }
int CDeviceCfgClassic::GetCtnSize() { return m_resume.Size; }
int CDeviceCfgClassic::GetNetFlt() { return m_gen.NetFlt; }
int CDeviceCfgClassic::SetNetFlt(int v) { m_gen.NetFlt = v; return 1; }
// Stores the rules only. Whether the filter is on is the separate NetFlt value in m_gen, and the
// saved count is taken from the list's size when it is written.
int CDeviceCfgClassic::SetNetFltList(const std::vector<CanIdCondition>& list) { m_netFltList = list; return 1; }
int CDeviceCfgClassic::GetNetFltList(std::vector<CanIdCondition>& out) { out = m_netFltList; return 1; }
int CDeviceCfgClassic::SetCmpEn(int v) { m_compress.CmpEn = v; return 1; }
int CDeviceCfgClassic::GetCmpEn() { return m_compress.CmpEn; }
int CDeviceCfgClassic::SetCmpTime(int v) { m_compress.CmpTime = v; return 1; }
int CDeviceCfgClassic::GetCmpTime() { return m_compress.CmpTime; }
int CDeviceCfgClassic::SetIotEnable(int v) { m_iot.Enable = v; return 1; }
int CDeviceCfgClassic::GetIotEnable() { return m_iot.Enable; }
int CDeviceCfgClassic::SetIotSource(int kind, int idx, int v) {
    switch (kind) {
        case SrcCan:
            // The limit is the size of the upload source table, not m_canSlots, so a source may be
            // set for a channel the class itself does not hold. As in SetQuota, an index out of
            // range is ignored and still gives 1.
            if (idx >= 0 && idx < kIotMaxCanSources) m_iot.CAN[idx] = v;
            return 1;
        case SrcLin: m_iot.LIN = v; return 1;
        case SrcDi:
            if (idx >= 0 && idx < 2) m_iot.DI[idx] = v;
            return 1;
        case SrcGps: m_iot.GPS = v; return 1;
        // An alias for callers that still use the old number: it writes the same field as SrcGps,
        // and only in a class built with gpsOldKind. Elsewhere it is refused like an unknown kind.
        case kIotGpsOldKind:
            if (!m_gpsOldKind) return 0;
            m_iot.GPS = v;
            return 1;
        default: return 0;
    }
}
// The old GPS number is accepted by the setter alone. Here kind 5 falls to the default and gives
// 0, so the GPS source has to be asked for with SrcGps.
int CDeviceCfgClassic::GetIotSource(int kind, int idx) {
    switch (kind) {
        case SrcCan: return idx >= 0 && idx < kIotMaxCanSources ? m_iot.CAN[idx] : 0;
        case SrcLin: return m_iot.LIN;
        case SrcDi: return idx >= 0 && idx < 2 ? m_iot.DI[idx] : 0;
        case SrcGps: return m_iot.GPS;
        default: return 0;
    }
}
int CDeviceCfgClassic::SetIotServer(const std::wstring& url, int port) {
    m_iot.Url = url;
    m_iot.Port = port;
    return 1;
}
// Either pointer may be null when the caller wants only the other value.
int CDeviceCfgClassic::GetIotServer(std::wstring* url, int* port) {
    if (url) *url = m_iot.Url;
    if (port) *port = m_iot.Port;
    return 1;
}
int CDeviceCfgClassic::SetIotIface(int v) { m_iot.Iface = v; return 1; }
int CDeviceCfgClassic::GetIotIface() { return m_iot.Iface; }
