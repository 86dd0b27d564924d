/*
 * Completes the shared settings for a logger with two CAN channels and turns the whole
 * configuration into its two INI forms. Both forms run in the same order, general part, triggers,
 * then the remaining sections, and each reader follows its writer. The device form differs in its
 * trigger layout, leaves out the firmware path and always announces a full filter table. For that
 * reason PrepareDeviceForm has to fill the unused filter entries before the device form is
 * written.
 */
#include "app/config/DeviceCfgDTU.h"

#include "app/config/IniChannelSections.h"

#include <new>

namespace {

std::wstring CanSection(int ch) { return MakeIndexedSection(L"CAN", ch); }

// Gives the count to assume when FltCNT is missing: none in the file form, the whole table in the
// device form.
int FilterEntriesOfForm(const DocContext& ctx) { return ctx.fileForm ? 0 : kAccFilterEntries; }

// Only the written number depends on the form; FltCNT in memory is left alone. With 3 filters set,
// the file form says 3 and the device form says kAccFilterEntries.
void WriteFilterCount(IniDocument& doc, const std::wstring& section, const std::string& key,
                      const AccFilterSectionCfg& r, const DocContext& ctx) {
    // The device always takes the whole table (padded before writing).
    doc.SetDecimal(section, recorddesc::Widen(key), ctx.fileForm ? r.FltCNT : kAccFilterEntries);
}
void ReadFilterCount(const IniDocument& doc, const std::wstring& section, const std::string& key,
                     AccFilterSectionCfg& r, const DocContext& ctx) {
    // The clamp keeps the count within the table whatever the document says. A configuration read
    // in the device form normally reports a full table, since that is what its writer puts there.
    r.FltCNT = ClampCount(doc.GetDecimal(section, recorddesc::Widen(key), FilterEntriesOfForm(ctx)), kAccFilterEntries);
}

}  // namespace

const RecordDesc<AccFilterSectionCfg>& AccFilterSectionDesc() {
    using R = AccFilterSectionCfg;
    // The lambda runs once and lets the keys be added in a loop before the descriptor becomes
    // constant.
    static const auto d = [] {
        RecordDesc<R> d;
        d.Member("FltFmat", [](auto& r) -> auto& { return r.Filter.FltFmat; })
            .IniRule("FltCNT", &R::FltCNT, WriteFilterCount, ReadFilterCount);
        // 32-bit codes and masks go out as signed numbers.
        for (std::size_t i = 0; i < kAccFilterEntries; ++i) {
            // The index is captured by value because the accessors are used long after the loop
            // has ended. Code and mask keys alternate, FltT0, FltM0, FltT1 and so on, and a mask
            // of 0xFFFFFFFF appears as -1. The entries are listed for the whole table, not just up
            // to FltCNT.
            d.Member(recorddesc::IndexedKey("FltT%d", i), [i](auto& r) -> auto& { return r.Filter.FltT[i]; }).Signed()
                .Member(recorddesc::IndexedKey("FltM%d", i), [i](auto& r) -> auto& { return r.Filter.FltM[i]; }).Signed();
        }
        return d;
    }();
    return d;
}

const RecordDesc<UsbLoggerGenCfg>& UsbLoggerGenDesc() {
    using R = UsbLoggerGenCfg;
    // A second descriptor for the GEN section, applied after the shared one, so NChan follows the
    // common keys.
    static const auto d = RecordDesc<R>("GEN").Member("NChan", &R::NChan).Default(2);
    return d;
}

CDeviceCfgDTU::CDeviceCfgDTU(int typeIndex) : CDeviceCfgClassic(typeIndex, 2, true) {
    // Set here and not in ResetToDefaults, so a later reset keeps the duration given through
    // SetFDuration.
    m_fDuration = 1000;  // kept in memory only; neither form carries it
    // Called from a constructor, this runs the version of this class even if a further class
    // overrides it. The base part is complete by then, so the model type the reset needs is known.
    ResetToDefaults();
}

std::unique_ptr<IDeviceCfg> CDeviceCfgDTU::Create(int index) {
    // If there is no memory for the object, the result is an empty pointer, which the caller has
    // to test. Allocations made inside the constructor, such as for strings and lists, can still
    // throw.
    return std::unique_ptr<IDeviceCfg>(new (std::nothrow) CDeviceCfgDTU(index));
}

// The order matters: the shared reset first, then the values of this class, then the storage
// shares.
int CDeviceCfgDTU::ResetToDefaults() {
    ResetClassic();
    UsbLoggerGenDesc().SetFactory(m_usbGen);
    for (int ch = 0; ch < 2; ++ch) {
        CanChannelIniDesc().SetFactory(m_can[ch]);
        m_filter[ch] = AccFilterSectionCfg();  // its own factory values: FltCNT the whole table
    }
    m_trg.On = FactoryCondition(0);
    m_trg.Off = FactoryCondition(1);
    // Replaces the list with a single factory condition, however many entries it had.
    m_trg.TrgList.assign(1, FactoryCondition(1));
    m_trg.TimerList.assign(1, FactoryCondition(1));
    // Has to follow ResetClassic, whose descriptor has no factory value for TmPd.
    m_gen.Timed.TmPd = 40;
    QuotaDtuDesc().SetFactory(m_quota);
    UploadCompressDesc().SetFactory(m_upload);
    m_pSend.SetDefaults();
    m_dataDetect.SetDefaults();
    m_timeoutDetect.SetDefaults();
    m_wifi.SetDefaults();
    m_p32960.SetDefaults();
    ApnDesc().SetFactory(m_apn);
    // Comes last because it reads the CAN, LIN, DI and GPS switches and the shares set above; run
    // earlier, it would scale by the settings from before the reset.
    SettleQuota();
    return 1;
}

// Both trigger readers take these limits, so a file and a device configuration are cut at the same
// length.
TriggerLimits CDeviceCfgDTU::Limits() const {
    TriggerLimits limits;
    limits.TimerListMax = 2 * kTimerIdsPerChannel;  // both channels, whatever the model has
    return limits;
}

// Forms -------------------------------------------------------------------------------------

void CDeviceCfgDTU::WriteGeneral(IniDocument& doc, bool fileForm) {
    WriteGenCommon(doc, fileForm);
    IniWrite(doc, UsbLoggerGenDesc(), m_usbGen);
    // The context serves the FltCNT rule, which looks only at the form, so type and counts are not
    // filled in.
    DocContext ctx;
    ctx.fileForm = fileForm;
    for (int ch = 0; ch < 2; ++ch) {
        const std::wstring sec = CanSection(ch);
        IniWrite(doc, CanChannelIniDesc(), m_can[ch], sec);
        // The channel's own keys and its filter keys go into the same [CAN0] or [CAN1] section.
        IniWrite(doc, AccFilterSectionDesc(), m_filter[ch], sec, ctx);
    }
}

void CDeviceCfgDTU::ReadGeneral(const IniDocument& doc, bool fileForm) {
    // Passing false keeps RecCFname and NetFlt as the numbers found in the document instead of
    // reducing them to 0 or 1.
    ReadGenCommon(doc, false);
    IniRead(doc, UsbLoggerGenDesc(), m_usbGen);
    DocContext ctx;
    // Matters only when FltCNT is missing: the same document then yields no filters as a file and
    // a full table as a device form.
    ctx.fileForm = fileForm;
    for (int ch = 0; ch < 2; ++ch) {
        const std::wstring sec = CanSection(ch);
        IniRead(doc, CanChannelIniDesc(), m_can[ch], sec);
        IniRead(doc, AccFilterSectionDesc(), m_filter[ch], sec, ctx);
    }
}

void CDeviceCfgDTU::WriteSections(IniDocument& doc, bool fileForm) {
    WriteIoSections(doc);
    IniWrite(doc, GpsIniDesc(), m_gps);
    WriteSmsSections(doc);
    IniWrite(doc, QuotaDtuDesc(), m_quota);
    // The firmware path is saved in the file form only. Reading a device form therefore leaves the
    // path held in memory as it is.
    if (fileForm) IniWrite(doc, FirmwarePathDesc(), m_firmwarePath);
    IniWrite(doc, ResumeDesc(), m_resume);
    WriteNetFilter(doc);
    IniWrite(doc, CompressDesc(), m_compress);
    IniWrite(doc, IotDesc(), m_iot, DocContext{fileForm, m_type, m_counts});
    IniWrite(doc, UploadCompressDesc(), m_upload);
    IniWriteAutoSend(doc, m_pSend);
    IniWriteDataDetect(doc, m_dataDetect);
    IniWriteTimeoutDetect(doc, m_timeoutDetect);
    // Sections for features the model lacks are left out. The one WiFi record is spread over two
    // descriptors, and both are needed to save it completely.
    if (HasWifi()) {
        IniWrite(doc, WifiDesc(), m_wifi);
        IniWrite(doc, WifiIfaceDesc(), m_wifi);
    }
    if (HasGb32960()) IniWrite(doc, P32960Desc(), m_p32960, DocContext{fileForm, m_type, m_counts});
    if (HasMobileApn()) IniWrite(doc, ApnDesc(), m_apn);
}

void CDeviceCfgDTU::ReadSections(const IniDocument& doc, bool fileForm) {
    ReadIoSections(doc);
    IniRead(doc, GpsIniDesc(), m_gps);
    ReadSmsSections(doc);
    IniRead(doc, QuotaDtuDesc(), m_quota);
    if (fileForm) IniRead(doc, FirmwarePathDesc(), m_firmwarePath);
    IniRead(doc, ResumeDesc(), m_resume);
    ReadNetFilter(doc);
    IniRead(doc, CompressDesc(), m_compress);
    IniRead(doc, IotDesc(), m_iot, DocContext{fileForm, m_type, m_counts});
    IniRead(doc, UploadCompressDesc(), m_upload);
    IniReadAutoSend(doc, m_pSend);
    IniReadDataDetect(doc, m_dataDetect);
    IniReadTimeoutDetect(doc, m_timeoutDetect);
    // The same model tests as in WriteSections. When a feature is absent its record is not
    // touched, so it keeps whatever it held before the read.
    if (HasWifi()) {
        IniRead(doc, WifiDesc(), m_wifi);
        IniRead(doc, WifiIfaceDesc(), m_wifi);
    }
    if (HasGb32960()) IniRead(doc, P32960Desc(), m_p32960, DocContext{fileForm, m_type, m_counts});
    if (HasMobileApn()) IniRead(doc, ApnDesc(), m_apn);
}

void CDeviceCfgDTU::WriteFileIni(IniDocument& doc) {
    WriteGeneral(doc, true);
    IniWriteTriggersFile(doc, m_trg);
    WriteSections(doc, true);
}

void CDeviceCfgDTU::ReadFileIni(const IniDocument& doc) {
    ReadGeneral(doc, true);
    IniReadTriggersFile(doc, m_trg, Limits());
    ReadSections(doc, true);
}

// Run PrepareDeviceForm first: this form declares the whole filter table, so entries behind the
// last real filter would otherwise go out with whatever they last held.
void CDeviceCfgDTU::WriteDeviceIni(IniDocument& doc) {
    WriteGeneral(doc, false);
    IniWriteTriggersDevice(doc, m_trg, DeviceTriggerStyle::Classic);
    WriteSections(doc, false);
}

void CDeviceCfgDTU::ReadDeviceIni(const IniDocument& doc) {
    ReadGeneral(doc, false);
    // The style has to match the one in WriteDeviceIni, or the triggers would be looked for in
    // another layout.
    IniReadTriggersDevice(doc, m_trg, Limits(), DeviceTriggerStyle::Classic);
    ReadSections(doc, false);
}

// Fills the table behind the last used entry by repeating that entry. With a count of 3, entries 3
// and up become copies of entry 2, which adds no new condition. A count equal to or above the
// table size changes nothing in it. NChan is set to 2 as well, for either channel.
void CDeviceCfgDTU::PadChannelFilters(int channel, int count) {
    if (channel != 0 && channel != 1) return;
    m_usbGen.NChan = 2;
    AccFilterCfg& f = m_filter[channel].Filter;
    // Without filters there is no entry to repeat, and count - 1 would point before the table, so
    // the whole table is zeroed instead.
    if (count <= 0) {
        for (int i = 0; i < kAccFilterEntries; ++i) f.FltT[i] = f.FltM[i] = 0;
        return;
    }
    for (int i = count; i < kAccFilterEntries; ++i) {
        f.FltT[i] = f.FltT[count - 1];
        f.FltM[i] = f.FltM[count - 1];
    }
}

// Changes the entries in memory but not FltCNT, so a file form saved later still states the real
// number of filters. Running it twice gives the same table.
void CDeviceCfgDTU::PrepareDeviceForm() {
    PadChannelFilters(0, m_filter[0].FltCNT);
    PadChannelFilters(1, m_filter[1].FltCNT);
}

int CDeviceCfgDTU::DownloadToDevice(int) { return DownloadImage(); }

int CDeviceCfgDTU::UploadFromDevice(int) { return UploadBySize(); }

// Items ---------------------------------------------------------------------------------------

int CDeviceCfgDTU::SetAccFilter(unsigned ch, const AccFilterCfg* filter, int count) {
    if (ch >= 2 || !filter) return 0;
    m_filter[ch].Filter = *filter;
    m_filter[ch].FltCNT = count;
    return 1;
}
// The filter pointer is required, while the count pointer may be null.
int CDeviceCfgDTU::GetAccFilter(unsigned ch, AccFilterCfg* out, int* count) {
    if (ch >= 2 || !out) return 0;
    *out = m_filter[ch].Filter;
    if (count) *count = m_filter[ch].FltCNT;
    return 1;
}
int CDeviceCfgDTU::SetGpsDataVer(int v) { m_gps.DataVer = v; return 1; }
int CDeviceCfgDTU::GetGpsDataVer() { return m_gps.DataVer; }
int CDeviceCfgDTU::SetIotAutoSyncTime(int v) { m_iot.AutoSyncTime = v; return 1; }
int CDeviceCfgDTU::GetIotAutoSyncTime() { return m_iot.AutoSyncTime; }
int CDeviceCfgDTU::SetIotAutoSyncParam(int interval, int tolerance) {
    m_iot.AutoSyncInterval = interval;
    m_iot.AutoSyncTolerance = tolerance;
    return 1;
}
int CDeviceCfgDTU::GetIotAutoSyncParam(int* interval, int* tolerance) {
    // Each value is optional, so a null pointer just skips it.
    if (interval) *interval = m_iot.AutoSyncInterval;
    if (tolerance) *tolerance = m_iot.AutoSyncTolerance;
    return 1;
}
int CDeviceCfgDTU::SetIotUpload(const UploadCompressCfg* cfg) {
    if (!cfg) return 0;
    m_upload = *cfg;
    return 1;
}
int CDeviceCfgDTU::GetIotUpload(UploadCompressCfg* out) {
    if (!out) return 0;
    *out = m_upload;
    return 1;
}
int CDeviceCfgDTU::SetPSend(const AutoSendCfg* cfg) { return CopyRecordIn(m_pSend, cfg); }
int CDeviceCfgDTU::GetPSend(AutoSendCfg* out) { return CopyRecordOut(m_pSend, out); }
int CDeviceCfgDTU::SetDataDetect(const DataDetectCfg* cfg) { return CopyRecordIn(m_dataDetect, cfg); }
int CDeviceCfgDTU::GetDataDetect(DataDetectCfg* out) { return CopyRecordOut(m_dataDetect, out); }
int CDeviceCfgDTU::SetTimeoutDetect(const TimeoutDetectCfg* cfg) { return CopyRecordIn(m_timeoutDetect, cfg); }
int CDeviceCfgDTU::GetTimeoutDetect(TimeoutDetectCfg* out) { return CopyRecordOut(m_timeoutDetect, out); }
int CDeviceCfgDTU::SetWifi(const WifiCfg* cfg) { return CopyRecordIn(m_wifi, cfg); }
int CDeviceCfgDTU::GetWifi(WifiCfg* out) { return CopyRecordOut(m_wifi, out); }
int CDeviceCfgDTU::SetP32960(const P32960Cfg* cfg) { return CopyRecordIn(m_p32960, cfg); }
int CDeviceCfgDTU::GetP32960(P32960Cfg* out) { return CopyRecordOut(m_p32960, out); }
int CDeviceCfgDTU::SetApn(const ApnCfg* cfg) { return CopyRecordIn(m_apn, cfg); }
int CDeviceCfgDTU::GetApn(ApnCfg* out) { return CopyRecordOut(m_apn, out); }
// Accepts a single id, and the buffer must hold at least an int. The value is reduced to a flag: 5
// is stored as 1, while 0 and -1 are stored as 0.
int CDeviceCfgDTU::SetParam(int id, const void* data, int size) {
    if (id != ParamGpsIsRtc || !data || size < static_cast<int>(sizeof(int))) return 0;
    m_gps.IsRtc = *static_cast<const int*>(data) > 0 ? 1 : 0;
    return 1;
}
// Writes exactly one int, however large the buffer is. A wrong id, a null pointer or a buffer that
// is too small gives 0 and leaves the buffer unchanged.
int CDeviceCfgDTU::GetParam(int id, void* data, int size) {
    if (id != ParamGpsIsRtc || !data || size < static_cast<int>(sizeof(int))) return 0;
    *static_cast<int*>(data) = m_gps.IsRtc;
    return 1;
}
