/*
 * Holds the settings of the network loggers and moves them to and from an INI document in file and
 * device form. Each form is handled in three steps: general keys with channels and filters, then
 * triggers, then the remaining sections. CanChannels bounds the channel loops, the filter calls
 * and the trigger and flip-over limits. The network interface settings are part of the file form
 * only; with a logger they are exchanged through the device manager, beside the configuration
 * image.
 */
#include "app/config/DeviceCfgDTUNet.h"

#include "app/config/IDeviceMgr.h"

#include <algorithm>
#include <new>

namespace {

// The network loggers' own clock: their factory rate takes other timing values.
constexpr CanBitTiming kNetFactoryTiming{9, 3, 0, 0, 0};

// The keyed items copy whole records; the caller's buffer must hold one.
template <class T>
const T* ParamIn(const void* data, int size) {
    // Null data or a short buffer gives null; a longer one is accepted. For a 4-byte int, size 3
    // fails and sizes 4 and 8 pass. The cast keeps the comparison signed: as an unsigned number, a
    // size of -1 would become huge and pass.
    return data && size >= static_cast<int>(sizeof(T)) ? static_cast<const T*>(data) : nullptr;
}
template <class T>
T* ParamOut(void* data, int size) {
    return data && size >= static_cast<int>(sizeof(T)) ? static_cast<T*>(data) : nullptr;
}

// A configuration text from the device is a few kilobytes.
constexpr size_t kMaxDeviceImageBytes = 16u * 1024 * 1024;

}  // namespace

const RecordDesc<RecFileNameCfg>& RecFileNameDesc() {
    using R = RecFileNameCfg;
    static const auto d = RecordDesc<R>("GEN")
                              .Member("RecCFnameSN", &R::UseSn)
                              .Member("RecCFnameCSN", &R::UseCsn)
                              .Member("RecCFnameKW", &R::Keyword);
    return d;
}

namespace {
void WriteChannelCount(IniDocument& doc, const std::wstring& section, const std::string& key, const NetLoggerGenCfg&,
                       const DocContext& ctx) {
    // The record has no channel count; it comes from the context, so the caller must fill in
    // ctx.counts, as WriteGeneral does.
    doc.SetDecimal(section, recorddesc::Widen(key), ctx.counts.NChan);
}
}  // namespace

const RecordDesc<NetLoggerGenCfg>& NetLoggerGenDesc() {
    using R = NetLoggerGenCfg;
    static const auto d = RecordDesc<R>("GEN")
                              .IniRule("NChan", WriteChannelCount)
                              .Member("Buzzer", &R::Buzzer);
    return d;
}

const RecordDesc<CanRangeFilterCfg>& CanRangeFilterDesc() {
    using R = CanRangeFilterCfg;
    static const auto d = RecordDesc<R>()
                              .Member("FltMode", &R::FltMode).Default(1)
                              .Member("FltEn", &R::FltEn);
    return d;
}

const RecordDesc<RecordFormatCfg>& RecordFormatDesc() {
    static const auto d = RecordDesc<RecordFormatCfg>("GEN").Member("CanRcType", &RecordFormatCfg::CanRcType);
    return d;
}

CDeviceCfgDTUNet::CDeviceCfgDTUNet(int typeIndex) : CDeviceCfgClassic(typeIndex, kClassicMaxCanChannels, false) {
    // Clears every channel first, since ResetToDefaults fills only those within CanChannels() and
    // would leave what the base constructor put in the rest.
    for (CanChannelCfg& ch : m_can) ch = CanChannelCfg();
    ResetToDefaults();
}

std::unique_ptr<IDeviceCfg> CDeviceCfgDTUNet::Create(int index) {
    return std::unique_ptr<IDeviceCfg>(new (std::nothrow) CDeviceCfgDTUNet(index));
}

// Holds the stored count between 0 and kClassicMaxCanChannels, so a count of -1 gives 0 and no
// channel is touched. The filter arrays are indexed within this result too, so kNetFilterSlots
// must not be smaller than that maximum.
int CDeviceCfgDTUNet::CanChannels() const {
    return std::clamp(m_counts.NChan, 0, static_cast<int>(kClassicMaxCanChannels));
}

TriggerLimits CDeviceCfgDTUNet::Limits() const {
    TriggerLimits limits;
    // At least one channel's share is allowed: two channels give 2 * kTimerIdsPerChannel, and a
    // count of 0 still gives 1 * kTimerIdsPerChannel.
    limits.TimerListMax = kTimerIdsPerChannel * std::max(CanChannels(), 1);
    return limits;
}

int CDeviceCfgDTUNet::ResetToDefaults() {
    // Runs first so that the values set below, such as TmPd 50 and the trigger rules, stand over
    // whatever the shared reset gives.
    ResetClassic();
    FileDurationDesc().SetFactory(m_fDuration);
    NetLoggerGenDesc().SetFactory(m_netGen);
    for (int ch = 0; ch < CanChannels(); ++ch) {
        CanChannelIniDesc().SetFactory(m_can[ch]);
        // Must follow SetFactory, so that these timing values are the ones that remain.
        m_can[ch].Timing = kNetFactoryTiming;
    }
    // Goes through all filter slots, not just the channels in use, so no old range waits in a slot
    // that a larger channel count opens later.
    for (int ch = 0; ch < kNetFilterSlots; ++ch) {
        CanRangeFilterDesc().SetFactory(m_fltSwitch[ch]);
        m_fltList[ch].clear();
    }
    m_trg.On = FactoryCondition(1);
    m_trg.Off = FactoryCondition(1);
    m_trg.TrgList.assign(1, FactoryCondition(1));
    m_trg.TimerList.assign(1, FactoryCondition(1));
    m_gen.Timed.TmPd = 50;
    // No time synchronisation here: the [Iot] numbers stay those a new configuration has.
    m_iot.AutoSyncTime = m_iot.AutoSyncInterval = m_iot.AutoSyncTolerance = 0;
    QuotaNetDesc().SetFactory(m_quota);
    m_flipOver = FlipOverCfg();
    StateReportDesc().SetFactory(m_stateReport);
    m_fileTransfer = FileTransferCfg();
    FileTransferIniDesc().SetFactory(m_fileTransfer);
    RecordFormatDesc().SetFactory(m_recordFormat);
    RecFileNameDesc().SetFactory(m_recFileName);
    ObsStorageIniDesc().SetFactory(m_obs);
    SettleQuota();
    return 1;
}

// Forms -------------------------------------------------------------------------------------

void CDeviceCfgDTUNet::WriteGeneral(IniDocument& doc, bool fileForm) {
    IniWrite(doc, FileTransferIniDesc(), m_fileTransfer);
    IniWrite(doc, ObsStorageIniDesc(), m_obs);

    IniWrite(doc, RecordFormatDesc(), m_recordFormat);
    IniWrite(doc, RecFileNameDesc(), m_recFileName);
    WriteGenCommon(doc, fileForm);
    IniWrite(doc, FileDurationDesc(), m_fDuration);
    IniWrite(doc, NetLoggerGenDesc(), m_netGen, DocContext{fileForm, m_type, m_counts});

    // One filter list for the device: the channels' lists in channel order,
    // each entry keeping its own channel number.
    int entries = 0;
    for (int ch = 0; ch < CanChannels(); ++ch) {
        const std::wstring sec = MakeIndexedSection(L"CAN", ch);
        IniWrite(doc, CanChannelIniDesc(), m_can[ch], sec);
        IniWrite(doc, CanRangeFilterDesc(), m_fltSwitch[ch], sec);
    }
    // The section index runs on across channels: two ranges on channel 0 and one on channel 1
    // become Flt sections 0, 1 and 2, and FltCNT is 3.
    for (int ch = 0; ch < CanChannels(); ++ch)
        for (const CanIdRange& range : m_fltList[ch]) IniWrite(doc, CanIdRangeDesc(), range, MakeIndexedSection(L"Flt", entries++));
    doc.SetDecimal(kGenSection, L"FltCNT", entries);
}

void CDeviceCfgDTUNet::ReadGeneral(const IniDocument& doc) {
    IniRead(doc, FileTransferIniDesc(), m_fileTransfer);
    IniRead(doc, ObsStorageIniDesc(), m_obs);

    IniRead(doc, RecordFormatDesc(), m_recordFormat);
    IniRead(doc, RecFileNameDesc(), m_recFileName);
    ReadGenCommon(doc, true);
    IniRead(doc, FileDurationDesc(), m_fDuration);
    IniRead(doc, NetLoggerGenDesc(), m_netGen);

    for (int ch = 0; ch < CanChannels(); ++ch) {
        const std::wstring sec = MakeIndexedSection(L"CAN", ch);
        IniRead(doc, CanChannelIniDesc(), m_can[ch], sec);
        IniRead(doc, CanRangeFilterDesc(), m_fltSwitch[ch], sec);
    }
    // Empties every slot, because the loop below only appends and may put an entry in any of them.
    for (std::vector<CanIdRange>& list : m_fltList) list.clear();
    // One limit for the whole device list, not for each channel; a missing FltCNT leaves all lists
    // empty.
    const int entries = ClampCount(doc.GetDecimal(kGenSection, L"FltCNT", 0), kNetFilterRangeLimit);
    for (int i = 0; i < entries; ++i) {
        CanIdRange range;
        IniRead(doc, CanIdRangeDesc(), range, MakeIndexedSection(L"Flt", i));
        // Each entry goes back to the list of its own channel; a channel
        // number no list has drops it.
        if (range.Chnl >= 0 && range.Chnl < kNetFilterSlots) m_fltList[range.Chnl].push_back(range);
    }
}

void CDeviceCfgDTUNet::WriteSections(IniDocument& doc, bool fileForm) {
    WriteIoSections(doc);
    IniWrite(doc, GpsSyncTimeDesc(), m_gps);
    WriteSmsSections(doc);
    IniWrite(doc, QuotaNetDesc(), m_quota);
    // The path and, at the end, NetInfo go into the file form only; DownloadToDevice hands the
    // interface settings over in a separate call.
    if (fileForm) IniWrite(doc, FirmwarePathDesc(), m_firmwarePath);
    IniWrite(doc, ResumeDesc(), m_resume);
    WriteNetFilter(doc);
    IniWrite(doc, CompressDesc(), m_compress);
    IniWrite(doc, IotDesc(), m_iot, DocContext{fileForm, m_type, m_counts});
    IniWriteFlipOver(doc, m_flipOver);
    IniWrite(doc, StateReportDesc(), m_stateReport);
    IniWrite(doc, FtpAccountDesc(), m_ftp);
    if (fileForm) IniWrite(doc, NetInfoDesc(), m_netInfo);
}

void CDeviceCfgDTUNet::ReadSections(const IniDocument& doc, bool fileForm) {
    ReadIoSections(doc);
    IniRead(doc, GpsSyncTimeDesc(), m_gps);
    ReadSmsSections(doc);
    IniRead(doc, QuotaNetDesc(), m_quota);
    if (fileForm) IniRead(doc, FirmwarePathDesc(), m_firmwarePath);
    IniRead(doc, ResumeDesc(), m_resume);
    ReadNetFilter(doc);
    IniRead(doc, CompressDesc(), m_compress);
    IniRead(doc, IotDesc(), m_iot, DocContext{fileForm, m_type, m_counts});
    // Follows the same at-least-one rule as Limits: three channels allow 3 * kRangesPerChannel
    // ranges, and none still allows 1 * kRangesPerChannel.
    IniReadFlipOver(doc, m_flipOver, kRangesPerChannel * std::max(CanChannels(), 1));
    IniRead(doc, StateReportDesc(), m_stateReport);
    IniRead(doc, FtpAccountDesc(), m_ftp);
    if (fileForm) IniRead(doc, NetInfoDesc(), m_netInfo);
}

void CDeviceCfgDTUNet::WriteFileIni(IniDocument& doc) {
    WriteGeneral(doc, true);
    IniWriteTriggersFile(doc, m_trg);
    WriteSections(doc, true);
}

void CDeviceCfgDTUNet::ReadFileIni(const IniDocument& doc) {
    ReadGeneral(doc);
    // Limits() is worked out only now, after ReadGeneral, so it uses the channel count as it
    // stands once the general keys are read.
    IniReadTriggersFile(doc, m_trg, Limits());
    ReadSections(doc, true);
}

void CDeviceCfgDTUNet::WriteDeviceIni(IniDocument& doc) {
    WriteGeneral(doc, false);
    IniWriteTriggersDevice(doc, m_trg, DeviceTriggerStyle::Classic);
    WriteSections(doc, false);
}

void CDeviceCfgDTUNet::ReadDeviceIni(const IniDocument& doc) {
    ReadGeneral(doc);
    IniReadTriggersDevice(doc, m_trg, Limits(), DeviceTriggerStyle::Classic);
    ReadSections(doc, false);
}

// Transfers -----------------------------------------------------------------------------------

int CDeviceCfgDTUNet::DownloadToDevice(int) {
    const int result = DownloadImage();
    // The interface settings go their own way and are written whatever the
    // configuration write gave; their answer is not part of the result.
    GetDeviceMgr()->SetNetInfo(&m_netInfo);
    return result;
}

bool CDeviceCfgDTUNet::ReadHeldImage(std::string& out) {
    ByteBuffer image;
    // Fails both when the manager reports an error and when the image is over 16 MiB (16,777,216
    // bytes); exactly that size still passes. out is assigned only afterwards, so a failure leaves
    // it unchanged.
    if (!GetDeviceMgr()->ReadDeviceConfig(image) || image.size() > kMaxDeviceImageBytes) return false;
    out.assign(image.begin(), image.end());
    return true;
}

int CDeviceCfgDTUNet::UploadFromDevice(int) {
    IDeviceMgr* mgr = GetDeviceMgr();
    std::string image;
    // The tests run left to right: a failed read skips the parsing, and either failure returns 0
    // before the interface settings are asked for.
    if (!ReadHeldImage(image) || !ReadDeviceImage(image)) return 0;
    NetInfoRecord info;
    // Failing to get the interface settings does not fail the upload; m_netInfo is then not
    // replaced and the result is still 1.
    if (mgr->GetNetInfo(&info)) SetNetInfo(&info);
    return 1;
}

int CDeviceCfgDTUNet::DownloadViaCloud(int device) {
    // Only the configuration image goes this way; no interface settings are sent with it. The
    // string is local, so its bytes are valid only until this method returns.
    const std::string image = BuildDeviceImage();
    return GetDeviceMgr()->SetBatchDeviceConfig(device, image.data(), static_cast<int>(image.size()));
}

// Items ---------------------------------------------------------------------------------------

int CDeviceCfgDTUNet::SetBuzzer(int on) { m_netGen.Buzzer = on; return 1; }
int CDeviceCfgDTUNet::GetBuzzer() { return m_netGen.Buzzer; }

int CDeviceCfgDTUNet::SetFltList(unsigned ch, const std::vector<CanIdRange>& list, int fltEn, int fltMode) {
    if (ch >= static_cast<unsigned>(CanChannels())) return 0;
    // Entries are stored with the Chnl they carry. ReadGeneral sorts by that number, so a range
    // set for channel 1 returns to channel 1 only if its Chnl is 1.
    m_fltList[ch] = list;
    m_fltSwitch[ch].FltEn = fltEn;
    m_fltSwitch[ch].FltMode = fltMode;
    return 1;
}

int CDeviceCfgDTUNet::GetFltList(unsigned ch, std::vector<CanIdRange>& out, int* fltEn, int* fltMode) {
    // A bad channel returns before anything is written, so out and both flags stay as the caller
    // left them.
    if (ch >= static_cast<unsigned>(CanChannels())) return 0;
    out = m_fltList[ch];
    if (fltEn) *fltEn = m_fltSwitch[ch].FltEn;
    if (fltMode) *fltMode = m_fltSwitch[ch].FltMode;
    return 1;
}

int CDeviceCfgDTUNet::SetSyncTime(int v) { m_gps.SyncTime = v; return 1; }
int CDeviceCfgDTUNet::GetSyncTime() { return m_gps.SyncTime; }

int CDeviceCfgDTUNet::SetFlipOverEnable(int v) { m_flipOver.Enable = v; return 1; }
int CDeviceCfgDTUNet::GetFlipOverEnable() { return m_flipOver.Enable; }
int CDeviceCfgDTUNet::SetFlipOverList(const std::vector<CanIdRange>& list) { m_flipOver.Ranges = list; return 1; }
int CDeviceCfgDTUNet::GetFlipOverList(std::vector<CanIdRange>& out) { out = m_flipOver.Ranges; return 1; }
int CDeviceCfgDTUNet::SetStateReport(const StateReportCfg* cfg) { return CopyRecordIn(m_stateReport, cfg); }
int CDeviceCfgDTUNet::GetStateReport(StateReportCfg* out) { return CopyRecordOut(m_stateReport, out); }
int CDeviceCfgDTUNet::SetFtpAccount(const FtpAccountCfg* cfg) { return CopyRecordIn(m_ftp, cfg); }
int CDeviceCfgDTUNet::GetFtpAccount(FtpAccountCfg* out) { return CopyRecordOut(m_ftp, out); }

int CDeviceCfgDTUNet::SetParam(int id, const void* data, int size) {
    switch (id) {
        case ParamGpsIsRtc:
            if (const int* v = ParamIn<int>(data, size)) {
                // Any positive number is stored as 1 and the rest as 0, so 5 gives 1 and -3 gives
                // 0.
                m_gps.IsRtc = *v > 0 ? 1 : 0;
                return 1;
            }
            return 0;
        case ParamFileTransfer: return CopyRecordIn(m_fileTransfer, ParamIn<FileTransferCfg>(data, size));
        case ParamCanRcType: return CopyRecordIn(m_recordFormat.CanRcType, ParamIn<std::int32_t>(data, size));
        case ParamRecCFname: return CopyRecordIn(m_recFileName, ParamIn<RecFileNameCfg>(data, size));
        case ParamObs: return CopyRecordIn(m_obs, ParamIn<ObsStorageCfg>(data, size));
        default: return 0;
    }
}

int CDeviceCfgDTUNet::GetParam(int id, void* data, int size) {
    switch (id) {
        case ParamGpsIsRtc: return CopyRecordOut(m_gps.IsRtc, ParamOut<std::int32_t>(data, size));
        case ParamFileTransfer: return CopyRecordOut(m_fileTransfer, ParamOut<FileTransferCfg>(data, size));
        case ParamCanRcType: return CopyRecordOut(m_recordFormat.CanRcType, ParamOut<std::int32_t>(data, size));
        case ParamRecCFname: return CopyRecordOut(m_recFileName, ParamOut<RecFileNameCfg>(data, size));
        case ParamObs: return CopyRecordOut(m_obs, ParamOut<ObsStorageCfg>(data, size));
        default: return 0;
    }
}

int CDeviceCfgDTUNet::GetNetInfo(NetInfoRecord* out) {
    // Null is accepted and still gives 1, so the result does not show whether anything was copied.
    if (out) *out = m_netInfo;
    return 1;
}

int CDeviceCfgDTUNet::SetNetInfo(const NetInfoRecord* cfg) {
    if (cfg) m_netInfo = *cfg;
    return 1;
}
