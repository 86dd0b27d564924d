/*
 * Keeps the configuration of one JSON-configured CAN FD logger as a set of records and converts it
 * to and from a JSON document. On the way out BuildJson assembles the tree, ToJson prints it, and
 * the text goes to a file or the device. On the way in files and device replies meet in
 * ReadDocument, which checks the text, resets the records and lets FillFrom lay the document over
 * them. The item setters and getters copy single records in and out of the same members. The type
 * index and channel counts steer the defaults, the list sizes and the sections written, so
 * SetDeviceType has to run before ResetToDefaults.
 */
#include "app/config/DeviceCfgFDJson.h"

#include "foundation/Md5.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"
#include "app/config/ConfigText.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IniDocument.h"
#include "app/config/JsonParseLock.h"
#include "app/config/StorageShares.h"
#include "platform/FileUtil.h"
#include "platform/TextForm.h"

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The devices' built-in password; USB devices get its digest in the document.
constexpr const char* kDefaultDevicePassword = "64029";

// A larger file or device image is no configuration; it is not read whole.
constexpr size_t kMaxDocumentBytes = 64u * 1024 * 1024;

// The bool becomes the 1 or 0 the getters return. A null destination gives false and nothing is
// copied.
template <class T>
bool CopyOut(const T& from, T* to) {
    if (!to) return false;
    *to = from;
    return true;
}

// A null source gives false and leaves the stored record as it was, so a setter called with null
// returns 0 and changes nothing.
template <class T>
bool CopyIn(const T* from, T& to) {
    if (!from) return false;
    to = *from;
    return true;
}

}  // namespace

// When the object's memory cannot be had the result is an empty pointer, which the caller has to
// test for. Allocations inside the constructor can still throw.
std::unique_ptr<IDeviceCfg> CreateDeviceCfgFDJson(int index) {
    return std::unique_ptr<IDeviceCfg>(new (std::nothrow) CDeviceCfgFDJson(index));
}

CDeviceCfgFDJson::CDeviceCfgFDJson(int typeIndex) {
    // Low power gets its factory values here and not in ResetToDefaults, so a later reset or a
    // newly read document does not put them back.
    LowPowerDesc().SetFactory(m_lowPower);
    // The type comes before the reset: the reset takes the CAN clock from the type index and the
    // sizes of the DBC and LIN lists from the counts fetched here.
    SetDeviceType(typeIndex);
    ResetToDefaults();
}

CDeviceCfgFDJson::~CDeviceCfgFDJson() = default;

// Reset and model ---------------------------------------------------------------------------

namespace {

// The recorder as its page saves it: the shares of the sources that are on
// count and add up to 100 (a source that is off holds 0), and every block the
// page writes names its format. A UART share is on only for a channel that
// runs as UART, as the LIN page tells the recorder page once both have loaded.
void SettleRecorder(CANFDRecorderCfg& r, int type, const std::vector<CANFDLinChannelCfg>& lin, bool gpsOn) {
    // LIN has one share for all its channels, so a single enabled channel is enough to make it
    // count.
    const bool linOn = std::any_of(lin.begin(), lin.end(), [](const CANFDLinChannelCfg& l) { return l.Enable != 0; });
    CStorageShareModel shares = CStorageShareModel::RecorderForType(type);
    const std::vector<StorageShare> layout = shares.Shares();
    int uartCount = 0;
    for (const StorageShare& s : layout) {
        const auto i = static_cast<size_t>(s.index);
        // An index past the end of a share list gives the fill value, so a list shorter than the
        // model's layout is never read beyond its end.
        auto at = [i](const std::vector<std::int32_t>& space, int fill) { return i < space.size() ? space[i] : fill; };
        int value = 0;
        bool on = true;
        switch (s.kind) {
            case StorageCan: value = at(r.CAN.Space, 0); break;
            case StorageUart:
                // A layout entry without a matching LIN channel is off. The value stays 0 for now,
                // as the UART shares are set after this loop.
                on = i < lin.size() && RunsAsUart(lin[i], type);
                // The UART values have to wait for this count. A stored list is used only when it
                // has exactly this many entries; with two UART shares and a list of one, both get
                // the default share.
                ++uartCount;
                break;
            case StorageLin: value = at(r.LIN.Space, 0); on = linOn; break;
            case StorageGps: value = at(r.GPS.Space, 0); on = gpsOn; break;
            case StorageBusMirror: value = r.BusMirror.Space; break;
            case StorageSignal: value = r.Signal.Space; break;  // counts whatever its box says
            case StorageVideo:
                value = r.Video[i].Space;
                on = r.Video[i].Enable != 0;
                break;
            case StorageEth:
                value = r.Eth[i].Space;
                on = r.Eth[i].Enable != 0;
                break;
            default: break;
        }
        shares.SetOn(s.kind, s.index, on);
        shares.SetValue(s.kind, s.index, value);
    }
    // An empty UART list is filled as the page fills it.
    for (int i = 0; i < uartCount; ++i)
        shares.SetValue(StorageUart, i, static_cast<int>(r.UART.Space.size()) == uartCount
                                            ? r.UART.Space[static_cast<size_t>(i)]
                                            : shares.DefaultShare(StorageUart));
    // Shares that already add up to 100 stay exactly as they are; another total, such as 80, is
    // rescaled.
    if (shares.Total() != 100) shares.ScaleTo100();
    // A source that is off is written as 0, whatever value the share model still holds for it.
    auto counted = [&shares](StorageKind kind, int i) { return shares.IsOn(kind, i) ? shares.Value(kind, i) : 0; };
    for (size_t i = 0; i < r.CAN.Space.size(); ++i) r.CAN.Space[i] = counted(StorageCan, static_cast<int>(i));
    // The old UART list is dropped only now, after its values went into the share model above.
    // Clearing it earlier would lose them.
    r.UART = {0, "CSV", {}};
    for (int i = 0; i < uartCount; ++i) r.UART.Space.push_back(counted(StorageUart, i));
    r.LIN = {1, "BLF", {counted(StorageLin, 0)}};
    r.GPS = {0, "GPX", {counted(StorageGps, 0)}};
    // The USB recorder models end here, so their bus mirror and Ethernet blocks keep what they
    // held.
    if (IsRecorderUsbModel(type)) return;
    r.BusMirror = {counted(StorageBusMirror, 0), "BLF"};
    // Bounded by the model's Ethernet storage channels and by the length of the array, whichever
    // is smaller.
    for (int i = 0; i < EthStorageChannels(type) && i < static_cast<int>(r.Eth.size()); ++i)
        r.Eth[static_cast<size_t>(i)].Format = "BLF";
}

}  // namespace

// Puts the records back to defaults in an order that matters at the end: the recorder's shares
// depend on the LIN and GPS records. The result is 1 in every case.
int CDeviceCfgFDJson::ResetToDefaults() {
    HeadDesc().SetFactory(m_head);
    // The buzzer is a member of the head record but has a description of its own, because the
    // document keeps it in a separate section.
    BuzzerDesc().SetFactory(m_head);
    // Every channel slot is reset, also those beyond the model's channel count, since FillFrom can
    // fill them all.
    for (CANFDChannelCfg& ch : m_channels) ch.SetDefaults(CanFdModelClockMHz(m_typeIndex));
    // The record is emptied before the factory values go in, so that nothing the description
    // leaves out survives from before.
    m_filter = CANFDFilterCfg{};
    FilterDesc().SetFactory(m_filter);
    m_genNic.SetDefaults(false);
    m_carNic.SetDefaults(true);
    m_wifiNic.SetDefaults(false);
    m_dns.SetDefaults();
    m_wifiModule.SetDefaults();
    m_mobileEnable = 0;
    m_forwarders.clear();
    m_cloud.SetDefaults();
    m_recorder.SetDefaults(m_counts.NChan);
    m_recordMode.SetDefaults();
    m_gps.SetDefaults();
    m_statUpload.SetDefaults();
    m_triggers.clear();
    // One entry for each CAN channel. The clamp matters before the cast: a count of -1 would
    // otherwise turn into a huge size.
    m_dbc.assign(static_cast<size_t>(std::clamp(m_counts.NChan, 0, kCanFdMaxChannels)), CANFDDbcChannelCfg{});
    CANFDLinChannelCfg lin;
    lin.SetDefaults();
    // Each LIN channel starts as a copy of the same default record; a count of 0 or less gives an
    // empty list.
    m_lin.assign(static_cast<size_t>(std::max(m_counts.NLin, 0)), lin);
    SetFileTransferDefaults(m_fileTransfer);
    CascadeDesc().SetFactory(m_cascade);
    ObsDesc().SetFactory(m_obs);
    // Has to come last: it reads m_lin and m_gps, so run earlier it would set the shares by the
    // previous configuration's sources.
    SettleRecorder(m_recorder, m_typeIndex, m_lin, m_gps.Enable != 0);
    // MQTT, low power, the recorder's UART and signal storage, the GPS extras,
    // diagnostics, folder naming and FTP options keep their values.
    return 1;
}

// An index at or past kDeviceModelCount is stored, but the counts stay those of the earlier model.
// The records are neither resized nor reset here; that takes a ResetToDefaults afterwards.
int CDeviceCfgFDJson::SetDeviceType(int index) {
    m_typeIndex = index;
    if (index < kDeviceModelCount) GetModelChannelCounts(index, &m_counts);
    return 1;
}

// Derives the DBC list from the triggers alone: it starts from fresh entries, then marks each
// channel that a signal condition of an enabled trigger names. With four channels and conditions
// on 1, 3 and 6, entries 1 and 3 are marked and 6 is passed over. Whatever m_dbc held before is
// lost.
void CDeviceCfgFDJson::MarkDbcChannels() {
    m_dbc.assign(static_cast<size_t>(std::clamp(m_counts.NChan, 0, kCanFdMaxChannels)), CANFDDbcChannelCfg{});
    for (const CANFDTriggerCfg& t : m_triggers) {
        if (!t.Enable || t.Event.Type != TrgEventDbcSignal) continue;
        for (const CANFDSignalCondition& s : t.Event.Signals)
            if (s.Chn < m_dbc.size()) m_dbc[s.Chn].Enable = 1;
    }
}

// The document ---------------------------------------------------------------------------------

void CDeviceCfgFDJson::AddNic(cJSON* doc, const DocContext& ctx) const {
    using recorddesc::JsonPut;
    // The file form leaves the MAC addresses out, which CompareHeldImage counts on when it
    // compares two documents as text.
    const bool withMac = !ctx.fileForm;
    const ModelTraits& t = GetModelTraits(m_typeIndex);
    // The object stands in its place also when the model has none of its parts.
    recorddesc::JsonEnsureObject(doc, recorddesc::ParentPath(GenNicDesc().Home()));
    // What is written depends on the model, while FillFrom reads every interface record. Settings
    // for an interface this model lacks can therefore sit in memory without reaching a document.
    if (!IsUsbModel()) {
        JsonPut(doc, GenNicDesc().Home(), JsonWriteNic(m_genNic, false, withMac));
        JsonPut(doc, CarNicDesc().Home(), JsonWriteNic(m_carNic, true, withMac));
    }
    if (t.NicDns) JsonPut(doc, DnsDesc().Home(), JsonWrite(DnsDesc(), m_dns, ctx));
    if (t.NicWifi) {
        JsonPut(doc, WifiNicDesc().Home(), JsonWriteNic(m_wifiNic, false, withMac));
        JsonPut(doc, WifiModuleDesc().Home(), JsonWrite(WifiModuleDesc(), m_wifiModule, ctx));
    }
    if (t.NicMobile) JsonPut(doc, MobileDesc().Home(), JsonWrite(MobileDesc(), m_mobileEnable, ctx));
}

// Gives 0 when the tree could not be created, with the output untouched, and also when printing
// yields no text.
int CDeviceCfgFDJson::ToJson(std::string& out, CANFDDocForm form) {
    const JsonDocPtr root = BuildJson(form);
    if (!root) return 0;
    out = PrintJson(root.get());
    return out.empty() ? 0 : 1;
}

// Not a pure read of the configuration: it may fill in the head's device type, and for models
// other than USB it rebuilds m_dbc. The result is null when the root object cannot be created.
JsonDocPtr CDeviceCfgFDJson::BuildJson(CANFDDocForm form) {
    JsonDocPtr root(cJSON_CreateObject());
    if (!root) return root;
    cJSON* doc = root.get();
    // A USB logger checks the default password's digest in the document it takes (and the files saved while a
    // USB device is current, or before any is chosen, carry it); devices on the network or in the cloud get none.
    if (GetDeviceMgr()->GetConnKind() == DevConnUsb) JsonAddText(doc, "Password", Md5StringHex(kDefaultDevicePassword));
    // A type code below 1 counts as not set. It is taken from the code table, or is the type index
    // itself when the table has no row, and it stays in m_head, so GetDevInfo returns it from then
    // on.
    if (m_head.DevType < 1) {
        const DevTypeCodeRow* row = FindDevTypeCodeRow(m_typeIndex);
        m_head.DevType = row ? row->Code : m_typeIndex;
    }
    JsonWriteInto(doc, HeadDesc(), m_head);

    const bool usb = IsUsbModel();
    // Carries the form, the model and its counts to the record writers, which need them to decide
    // what belongs in this document.
    const DocContext ctx{form == CANFDDocForm::File, m_typeIndex, m_counts};
    cJSON* can = cJSON_CreateObject();
    // The clamp keeps the loop inside the channel array even if the model's count is larger. Two
    // channels give the members CAN0 and CAN1.
    const int channels = std::clamp(m_counts.NChan, 0, kCanFdMaxChannels);
    for (int i = 0; i < channels; ++i)
        JsonAddChild(can, StrAppendInt("CAN", i).c_str(), JsonWrite(CanChannelDesc(), m_channels[i], ctx));
    JsonAddChild(doc, "CAN", can);
    recorddesc::JsonPut(doc, LowPowerDesc().Home(), JsonWrite(LowPowerDesc(), m_lowPower));

    JsonAddChild(doc, FilterDesc().Home().c_str(), JsonWrite(FilterDesc(), m_filter));
    AddNic(doc, ctx);
    JsonAddChild(doc, ForwarderListDesc().Home().c_str(), JsonWrite(ForwarderListDesc(), m_forwarders, ctx));
    JsonAddChild(doc, CloudDesc().Home().c_str(), JsonWrite(CloudDesc(), m_cloud, ctx));
    JsonAddChild(doc, MqttDesc().Home().c_str(), JsonWrite(MqttDesc(), m_mqtt));
    JsonAddChild(doc, RecorderDesc().Home().c_str(), JsonWrite(RecorderDesc(), m_recorder, ctx));
    JsonAddChild(doc, RecordModeDesc().Home().c_str(), JsonWrite(RecordModeDesc(), m_recordMode, ctx));
    JsonAddChild(doc, GpsDesc().Home().c_str(), JsonWrite(GpsDesc(), m_gps, ctx));
    JsonAddChild(doc, BuzzerDesc().Home().c_str(), JsonWrite(BuzzerDesc(), m_head));
    // USB documents have no trigger, DBC or, further down, cascade section.
    if (!usb) {
        JsonAddChild(doc, "Trigger", JsonWriteTriggerList(m_triggers));
        // SetTrigger replaces only the triggers, so the marks have to be renewed here; otherwise
        // the DBC section would describe an earlier trigger list.
        MarkDbcChannels();
        JsonAddChild(doc, "DBC", JsonWriteDbc(m_dbc));
    }
    JsonAddChild(doc, "LIN", JsonWriteLinList(m_lin));

    // Four records share this one object: transfer, object storage, folder naming and FTP options.
    // FillFrom takes them apart again from the same place.
    cJSON* transfer = JsonWrite(FileTransferDesc(), m_fileTransfer, ctx);
    JsonWriteInto(transfer, ObsDesc(), m_obs, ctx);
    JsonWriteInto(transfer, DirNamingDesc(), m_dirNaming, ctx);
    JsonWriteInto(transfer, FtpOptionsDesc(), m_ftpOptions, ctx);
    JsonAddChild(doc, FileTransferDesc().Home().c_str(), transfer);

    JsonAddChild(doc, UdsDesc().Home().c_str(), JsonWrite(UdsDesc(), m_uds));
    if (!usb) JsonAddChild(doc, CascadeDesc().Home().c_str(), JsonWrite(CascadeDesc(), m_cascade));
    return root;
}

// Lays a document over the current records without resetting them. ReadDocument resets first, so
// that an earlier configuration does not show through, except in the records a reset keeps.
void CDeviceCfgFDJson::FillFrom(const cJSON* doc) {
    JsonRead(doc, HeadDesc(), m_head);
    if (const cJSON* can = JsonSection(doc, "CAN")) {
        // All slots are read, whatever the model's channel count. Settings of channels beyond it
        // are held, but BuildJson does not write them.
        for (int i = 0; i < kCanFdMaxChannels; ++i)
            JsonRead(JsonSection(can, StrAppendInt("CAN", i).c_str()), CanChannelDesc(), m_channels[i]);
    }
    JsonRead(recorddesc::JsonObjectAt(doc, LowPowerDesc().Home()), LowPowerDesc(), m_lowPower);
    JsonRead(JsonSection(doc, FilterDesc().Home().c_str()), FilterDesc(), m_filter);
    // Only the model and its counts are set: reading makes no difference between a file and a
    // device document.
    DocContext ctx;
    ctx.typeIndex = m_typeIndex;
    ctx.counts = m_counts;
    // Every interface record when present, whatever the model.
    auto at = [doc](const std::string& place) { return recorddesc::JsonObjectAt(doc, place); };
    // The last argument tells the m_carNic record from the other two and has to agree with what
    // AddNic passes for the same record.
    JsonReadNic(at(GenNicDesc().Home()), m_genNic, false);
    JsonReadNic(at(CarNicDesc().Home()), m_carNic, true);
    JsonRead(at(WifiModuleDesc().Home()), WifiModuleDesc(), m_wifiModule, ctx);
    JsonReadNic(at(WifiNicDesc().Home()), m_wifiNic, false);
    JsonRead(at(MobileDesc().Home()), MobileDesc(), m_mobileEnable, ctx);
    JsonRead(at(DnsDesc().Home()), DnsDesc(), m_dns, ctx);
    JsonRead(at(ForwarderListDesc().Home()), ForwarderListDesc(), m_forwarders, ctx);
    JsonRead(at(CloudDesc().Home()), CloudDesc(), m_cloud, ctx);
    JsonRead(JsonSection(doc, MqttDesc().Home().c_str()), MqttDesc(), m_mqtt);
    JsonRead(at(RecorderDesc().Home()), RecorderDesc(), m_recorder, ctx);
    JsonRead(at(RecordModeDesc().Home()), RecordModeDesc(), m_recordMode, ctx);
    JsonRead(at(GpsDesc().Home()), GpsDesc(), m_gps, ctx);
    JsonRead(JsonSection(doc, BuzzerDesc().Home().c_str()), BuzzerDesc(), m_head);
    JsonRead(at(StatUploadDesc().Home()), StatUploadDesc(), m_statUpload, ctx);
    JsonReadTriggerList(JsonSection(doc, "Trigger"), m_triggers);
    JsonReadDbc(JsonSection(doc, "DBC"), m_counts.NChan, m_dbc);
    JsonReadLinList(JsonSection(doc, "LIN"), m_lin);
    if (const cJSON* transfer = at(FileTransferDesc().Home())) {
        JsonRead(transfer, FileTransferDesc(), m_fileTransfer, ctx);
        JsonReadDirNaming(transfer, m_dirNaming);
        JsonRead(transfer, FtpOptionsDesc(), m_ftpOptions, ctx);
        JsonRead(transfer, ObsDesc(), m_obs, ctx);
    }
    if (const cJSON* uds = JsonSection(doc, UdsDesc().Home().c_str())) {
        // A reset leaves the diagnostics record alone, so it is emptied here, and only when the
        // document has the section. A document without it keeps the earlier diagnostics settings.
        m_uds = CANFDUdsCfg{};
        JsonRead(uds, UdsDesc(), m_uds);
    }
    JsonRead(JsonSection(doc, CascadeDesc().Home().c_str()), CascadeDesc(), m_cascade);
    // A USB model that keeps a recorder records BLF from power-on, the models 22
    // and 24 compressed, whatever a document says: held so, a file that says
    // otherwise is named when it loads.
    const ModelTraits& traits = GetModelTraits(m_typeIndex);
    // Has to follow the reading of the recorder above, or the document's own values would win.
    if (IsRecorderUsbModel(m_typeIndex) && !traits.NoRecordingSetup) {
        m_recorder.StartupRecord = 1;
        m_recorder.CAN.Format = "BLF";
    }
    if (traits.RecorderCompresses) m_recorder.Compress = 1;
}

namespace {

// The top-level members FillFrom reads; a document without any of them is
// not a configuration of the family.
constexpr const char* kFamilyMembers[] = {
    "DevName", "DevType", "CAN", "Filter", "NIC", "Forwarder", "Cloud", "Mqtt", "Recorder", "RecordMode",
    "GPS", "Buzzer", "StatUpload", "Trigger", "DBC", "LIN", "FileTransfer", "UDS", "Cascade",
};

// One known name is enough, compared with its case, and the value's type is not looked at. An
// object with just "Buzzer" passes, one with just "buzzer" does not.
bool HoldsFamilyMember(const cJSON* doc) {
    for (const char* name : kFamilyMembers)
        if (cJSON_GetObjectItemCaseSensitive(doc, name)) return true;
    return false;
}

// The texts a document holds, names and values, one after another: what
// the reading of its texts is decided on.
void CollectTexts(const cJSON* item, std::string& out) {
    // Siblings are walked by the loop and children by recursion, so the call depth follows the
    // nesting of the document and not its length.
    for (; item; item = item->next) {
        // Entries of a list have no name. The line break keeps neighbouring texts from running
        // together.
        if (item->string) out.append(item->string).push_back('\n');
        if (cJSON_IsString(item) && item->valuestring) out.append(item->valuestring).push_back('\n');
        CollectTexts(item->child, out);
    }
}

// A value as the box shows it: a text as it stands, a number or a list as the document writes it.
std::wstring ShownValue(const cJSON* item) {
    if (cJSON_IsString(item)) return AnsiToWideText(item->valuestring ? item->valuestring : "");
    // cJSON allocates the printed text, so it has to go back through cJSON_free. A failed print
    // leaves a null pointer and gives an empty string.
    std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(item), cJSON_free);
    return text ? AnsiToWideText(text.get()) : std::wstring();
}

}  // namespace

// The way in for text that does not come from a file: without a list to fill, no notes are
// gathered and the byte order mark of the last file is kept.
int CDeviceCfgFDJson::FromJson(std::string_view text) { return ReadDocument(text, nullptr); }

// Gives 0 with the configuration untouched when the text is refused, and 1 once it has been
// replaced. A list in `told` means the text is a file's: its mark is then adopted, and what was
// not read as written is listed there.
int CDeviceCfgFDJson::ReadDocument(std::string_view text, std::vector<IniUnreadLine>* told) {
    // Parse and check before touching anything: a damaged or foreign file or
    // reply must not wipe the configuration.
    const JsonDocPtr doc = ParseJsonLocked(WithoutByteOrderMark(text));
    // A failed parse gives a null document, which cJSON_IsObject also answers with false, so
    // damaged text ends here before the reset.
    if (!cJSON_IsObject(doc.get()) || !HoldsFamilyMember(doc.get())) return 0;
    ResetToDefaults();
    // A file's mark stays with the configuration; a device's document has none
    // and leaves the file's. JSON texts are UTF-8 where UTF-8 reads them better.
    std::string texts;
    // Starts at the first member, since the root object has no name or text of its own.
    CollectTexts(doc->child, texts);
    // The mark is looked for in the text as it came in, because the parser was given it with the
    // mark removed.
    SetDocumentForm(told ? plat::TextFormOf(text).mark : DocumentForm().mark, texts);
    if (!told) {
        FillFrom(doc.get());
        return 1;
    }
    // Notes and tree are declared outside the block because the loop below still uses both after
    // the reading object is gone.
    std::vector<CJsonReadNotes::Note> notes;
    JsonDocPtr own;
    {
        // Has to exist before FillFrom runs, as it gathers its notes while the document is being
        // read.
        CJsonReadNotes reading(doc.get());
        FillFrom(doc.get());
        // What a save writes, as the tree it prints: not printed and read back.
        own = BuildJson(CANFDDocForm::File);
        // The password digest is the writer's own: it is made anew, never read.
        notes = reading.Take({"Password"}, own.get());
    }
    // Readers probe beyond a list's last entry and read members that only
    // other models write: a member missing, written twice or not held as
    // written counts when this model writes it for what it now holds. Each is
    // named with the value a save then writes.
    told->clear();
    // Decides which notes are worth telling. Unknown keys and sections always are; the others only
    // if a save would write the member or the note is marked as needed. A fifth channel missing
    // from a four-channel model's file has no place in the written tree, so unless it is needed it
    // is dropped.
    for (const CJsonReadNotes::Note& n : notes) {
        const std::string path = JsonPlace(n.holder, n.name);
        // Points into the tree that `own` holds, so that tree has to live as long as this loop.
        const cJSON* held = JsonNodeAt(own.get(), path);
        const bool unread = n.problem == ini::LineProblem::UnknownKey || n.problem == ini::LineProblem::UnknownSection;
        if (!unread && !held && !n.needed) continue;
        // The line number stays 0 because the place is told by its path in the document. For a
        // whole object the path stands as both section and key.
        IniUnreadLine line{n.problem, 0, AnsiToWideText(n.object ? path : n.holder), AnsiToWideText(n.object ? path : n.name),
                           AnsiToWideText(n.found)};
        line.member = true;
        line.secret = n.secret;
        // Only single values and lists are shown; for an object the field is left as it is.
        if (held && !cJSON_IsObject(held)) line.held = ShownValue(held);
        told->push_back(std::move(line));
    }
    return 1;
}

// Files and devices ------------------------------------------------------------------------------------

bool CDeviceCfgFDJson::WriteDocument(const std::wstring& path, CANFDDocForm form, bool withMark) {
    std::string text;
    // The text is complete before the file is touched, so a document that cannot be built leaves
    // an existing file alone.
    if (!ToJson(text, form)) return false;
    return plat::WriteFileAtomic(PathToNative(path), withMark ? Marked(text) : text);
}

std::string CDeviceCfgFDJson::Marked(const std::string& text) const {
    // The mark an editor gave the file stays before it.
    return plat::WithMark(DocumentForm(), text);
}

int CDeviceCfgFDJson::SaveDefault() {
    std::string text;
    if (!ToJson(text, CANFDDocForm::File)) return 0;
    // Passes on what the last LoadDefault concluded about the default file, so a save has to use
    // the same object that did the load.
    return SaveDefaultConfigBytes(m_typeIndex, Marked(text), m_unreadDefault) ? 1 : 0;
}

int CDeviceCfgFDJson::LoadDefault() {
    const std::wstring path = GetDefaultConfigReadPath(m_typeIndex);
    const bool loaded = LoadFromFile(path);
    // Has to follow the load, which fills m_unread. Both the load's result and whether anything
    // was left unread go into the decision.
    m_unreadDefault = UnreadDefaultToKeep(m_typeIndex, path, loaded, !m_unread.empty());
    return loaded ? 1 : 0;
}

// Writes the file form with the byte order mark, if the configuration has one; ExportDeviceFile
// writes the same form without it.
bool CDeviceCfgFDJson::SaveToFile(const std::wstring& path) { return WriteDocument(path, CANFDDocForm::File, true); }

// The pre-configuration goes to a device, which takes no mark.
bool CDeviceCfgFDJson::ExportDeviceFile(const std::wstring& path) {
    return WriteDocument(path, CANFDDocForm::File, false);
}

std::vector<IniUnreadLine> CDeviceCfgFDJson::UnreadLines() const { return m_unread; }

bool CDeviceCfgFDJson::LoadFromFile(const std::wstring& path) {
    // Cleared before any check, so that after a failed load UnreadLines does not return the notes
    // of an earlier file.
    m_unread.clear();
    const std::string native = PathToNative(path);
    struct stat st {};
    // Checked before opening: a directory is no document, and reading from a pipe could block. A
    // link to a regular file passes, since stat follows it.
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The limit itself is still accepted: 67108864 bytes pass, one more is refused.
    if (static_cast<unsigned long long>(st.st_size) > kMaxDocumentBytes) return false;
    std::string bytes;
    if (!plat::ReadFileBytes(native, bytes)) return false;
    return ReadDocument(bytes, &m_unread) == 1;
}

int CDeviceCfgFDJson::DownloadToDevice(int) {
    std::string text;
    if (!ToJson(text, CANFDDocForm::Device)) return 0;
    // The device call takes its length as an int, and a longer text would be cut to a wrong length
    // by the cast below.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return 0;
    // The manager's own result is returned as it is.
    return GetDeviceMgr()->SetDeviceConfig(text.data(), static_cast<int>(text.size()));
}

// Fetches the image the device holds, in the way its connection allows. Same here only means that
// the bytes were read, as nothing has been compared yet; CannotRead means the connection offers no
// way, NotRead that the attempt failed.
ConfigHeld CDeviceCfgFDJson::ReadHeldDocument(ByteBuffer& bytes) {
    IDeviceMgr* mgr = GetDeviceMgr();
    switch (mgr->Connection().ConfigRead) {
        case JsonConfigRead::WholeImage:
            if (!mgr->ReadDeviceConfig(bytes)) return ConfigHeld::NotRead;
            break;
        case JsonConfigRead::SizeThenImage: {
            const int size = mgr->GetDeviceConfigSize();
            // Tested before the resize, so that an error value or an absurd size from the device
            // does not turn into an allocation.
            if (size <= 0 || static_cast<size_t>(size) > kMaxDocumentBytes) return ConfigHeld::NotRead;
            bytes.resize(static_cast<size_t>(size));
            if (!mgr->GetDeviceConfig(bytes.data(), size)) return ConfigHeld::NotRead;
            break;
        }
        case JsonConfigRead::None: return ConfigHeld::CannotRead;
    }
    // For a whole image the size is known only after the read, so the limit is applied here; an
    // empty image counts as not read.
    if (bytes.empty() || bytes.size() > kMaxDocumentBytes) return ConfigHeld::NotRead;
    return ConfigHeld::Same;
}

// If the device cannot be read or its reply is not a configuration of the family, the result is 0
// and the current configuration stays.
int CDeviceCfgFDJson::UploadFromDevice(int) {
    ByteBuffer bytes;
    if (ReadHeldDocument(bytes) != ConfigHeld::Same) return 0;
    return FromJson(std::string_view(bytes.data(), bytes.size()));
}

ConfigHeld CDeviceCfgFDJson::CheckHeldByDevice() {
    ByteBuffer bytes;
    // A failed read is passed on unchanged, so the caller can tell a device that could not be
    // asked from one that holds something else.
    if (const ConfigHeld read = ReadHeldDocument(bytes); read != ConfigHeld::Same) return read;
    return CompareHeldImage(std::string(bytes.begin(), bytes.end()));
}

ConfigHeld CDeviceCfgFDJson::CompareHeldImage(const std::string& held) {
    // The held document is read into a fresh configuration of this model and
    // both are written by the same code: member order, blanks, number forms
    // and members the program does not read ("Password") do not count. The
    // file form is compared, which leaves out each interface's "MAC": that is
    // the device's own address, which it reports whatever was sent.
    CDeviceCfgFDJson copy(m_typeIndex);
    // An image that does not read as a configuration counts as different, not as unread. The copy
    // is newly constructed, so records a reset would keep, such as MQTT, do not carry our values
    // into the comparison.
    if (copy.FromJson(held) != 1) return ConfigHeld::Differs;
    std::string ours, theirs;
    if (!ToJson(ours, CANFDDocForm::File) || !copy.ToJson(theirs, CANFDDocForm::File)) return ConfigHeld::NotRead;
    return ours == theirs ? ConfigHeld::Same : ConfigHeld::Differs;
}

// Items ----------------------------------------------------------------------------------------------------

bool CDeviceCfgFDJson::ChannelOk(unsigned ch) const {
    // With four channels 0 to 3 pass and 4 does not. A caller's -1 arrives as a huge unsigned
    // number and is refused, and a model count below 0 allows no channel.
    return ch < static_cast<unsigned>(std::clamp(m_counts.NChan, 0, kCanFdMaxChannels));
}

// The selectors are fixed numbers, not positions in a list. An unknown one gives null, which
// SetNic and GetNic turn into 0. The pointer leads into this object, so nobody else owns or frees
// it.
CANFDNicCfg* CDeviceCfgFDJson::NicBySelector(int nic) {
    switch (nic) {
        case 1: return &m_genNic;
        case 10: return &m_carNic;
        case 3: return &m_wifiNic;
        default: return nullptr;
    }
}

int CDeviceCfgFDJson::SetBuzzer(int on) {
    // Any value other than 0 is held as 1.
    m_head.Buzzer = on ? 1 : 0;
    return 1;
}
int CDeviceCfgFDJson::GetBuzzer() { return m_head.Buzzer; }

int CDeviceCfgFDJson::GetGpsEnable() { return m_gps.Enable; }
int CDeviceCfgFDJson::SetGpsEnable(int v) {
    // Held as passed, unlike the buzzer switch; SettleRecorder takes any value other than 0 as on.
    m_gps.Enable = v;
    return 1;
}
int CDeviceCfgFDJson::GetGpsType() { return m_gps.Type; }
int CDeviceCfgFDJson::SetGpsType(int v) {
    m_gps.Type = v;
    return 1;
}
int CDeviceCfgFDJson::SetGpsPeriod(int v) {
    // Held unsigned: -1 becomes 4294967295, and GetGpsPeriod casts it back.
    m_gps.Period = static_cast<std::uint32_t>(v);
    return 1;
}
int CDeviceCfgFDJson::GetGpsPeriod() { return static_cast<int>(m_gps.Period); }
// The two extra values live only in this object: BuildJson does not write them, FillFrom does not
// read them and a reset leaves them as they are.
int CDeviceCfgFDJson::GetGpsExtra1() { return m_gpsExtra1; }
int CDeviceCfgFDJson::SetGpsExtra1(int v) {
    m_gpsExtra1 = v;
    return 1;
}
int CDeviceCfgFDJson::GetGpsExtra2() { return m_gpsExtra2; }
int CDeviceCfgFDJson::SetGpsExtra2(int v) {
    m_gpsExtra2 = v;
    return 1;
}

int CDeviceCfgFDJson::SetStateReport(const CANFDStatUploadCfg* cfg) { return CopyIn(cfg, m_statUpload); }
int CDeviceCfgFDJson::GetStateReport(CANFDStatUploadCfg* out) { return CopyOut(m_statUpload, out); }

int CDeviceCfgFDJson::SetDevInfo(const CANFDDeviceCfg* head, BYTE buzzer) {
    if (!head) return 0;
    // The whole head is replaced, then the buzzer argument overrides the value that came with it.
    // A device type below 1 is filled in by the next BuildJson.
    m_head = *head;
    m_head.Buzzer = buzzer ? 1 : 0;
    return 1;
}

int CDeviceCfgFDJson::GetDevInfo(CANFDDeviceCfg* head, BYTE* buzzer) {
    if (!head) return 0;
    *head = m_head;
    // The head is required, the buzzer pointer may be null.
    if (buzzer) *buzzer = m_head.Buzzer;
    return 1;
}

int CDeviceCfgFDJson::SetCanChn(unsigned ch, const CANFDChannelCfg* cfg) {
    if (!cfg || !ChannelOk(ch)) return 0;
    // Goes through CopyHeadFrom instead of assigning the whole record; periodic sending, send
    // settings, bus ratio and transmit options have setters of their own below.
    m_channels[ch].CopyHeadFrom(*cfg);
    return 1;
}
int CDeviceCfgFDJson::GetCanChn(unsigned ch, CANFDChannelCfg* out) {
    if (!out || !ChannelOk(ch)) return 0;
    out->CopyHeadFrom(m_channels[ch]);
    return 1;
}
int CDeviceCfgFDJson::SetCanPSend(unsigned ch, const CANFDPeriodSendCfg* cfg) {
    // The channel test has to stand first: it keeps m_channels from being indexed with a number
    // out of range. The per-channel methods below follow the same order.
    return ChannelOk(ch) && CopyIn(cfg, m_channels[ch].PSend);
}
int CDeviceCfgFDJson::GetCanPSend(unsigned ch, CANFDPeriodSendCfg* out) {
    return ChannelOk(ch) && CopyOut(m_channels[ch].PSend, out);
}
int CDeviceCfgFDJson::SetCanSndCfg(unsigned ch, const CANFDSndCfg* cfg) {
    return ChannelOk(ch) && CopyIn(cfg, m_channels[ch].SndCfg);
}
int CDeviceCfgFDJson::GetCanSndCfg(unsigned ch, CANFDSndCfg* out) {
    return ChannelOk(ch) && CopyOut(m_channels[ch].SndCfg, out);
}
int CDeviceCfgFDJson::SetCanBusRatio(unsigned ch, const CANFDBusRatioCfg* cfg) {
    return ChannelOk(ch) && CopyIn(cfg, m_channels[ch].BusRatio);
}
int CDeviceCfgFDJson::GetCanBusRatio(unsigned ch, CANFDBusRatioCfg* out) {
    return ChannelOk(ch) && CopyOut(m_channels[ch].BusRatio, out);
}
int CDeviceCfgFDJson::SetCanTxCfg(unsigned ch, const CANFDTxOptions* cfg) {
    return ChannelOk(ch) && CopyIn(cfg, m_channels[ch].TxOptions);
}
int CDeviceCfgFDJson::GetCanTxCfg(unsigned ch, CANFDTxOptions* out) {
    return ChannelOk(ch) && CopyOut(m_channels[ch].TxOptions, out);
}

int CDeviceCfgFDJson::SetFilter(const CANFDFilterCfg* cfg) { return CopyIn(cfg, m_filter); }
int CDeviceCfgFDJson::GetFilter(CANFDFilterCfg* out) { return CopyOut(m_filter, out); }

int CDeviceCfgFDJson::SetNic(int nic, const CANFDNicCfg* cfg) {
    CANFDNicCfg* target = NicBySelector(nic);
    // The null test comes before the dereference, so an unknown selector gives 0.
    return target && CopyIn(cfg, *target);
}
int CDeviceCfgFDJson::GetNic(int nic, CANFDNicCfg* out) {
    CANFDNicCfg* source = NicBySelector(nic);
    return source && CopyOut(*source, out);
}

int CDeviceCfgFDJson::SetDns(const CANFDDnsCfg* cfg) { return CopyIn(cfg, m_dns); }
int CDeviceCfgFDJson::GetDns(CANFDDnsCfg* out) { return CopyOut(m_dns, out); }

int CDeviceCfgFDJson::SetForwarder(const std::vector<CANFDForwarderCfg>& rules) {
    // Replaces the whole list; an empty one removes every rule.
    m_forwarders = rules;
    return 1;
}
int CDeviceCfgFDJson::GetForwarder(std::vector<CANFDForwarderCfg>& out) {
    out = m_forwarders;
    return 1;
}

int CDeviceCfgFDJson::SetCloud(const CANFDCloudCfg* cfg) { return CopyIn(cfg, m_cloud); }
int CDeviceCfgFDJson::GetCloud(CANFDCloudCfg* out) { return CopyOut(m_cloud, out); }
int CDeviceCfgFDJson::SetMqtt(const CANFDMqttCfg* cfg) { return CopyIn(cfg, m_mqtt); }
int CDeviceCfgFDJson::GetMqtt(CANFDMqttCfg* out) { return CopyOut(m_mqtt, out); }
int CDeviceCfgFDJson::SetLowPower(const CANFDLowPowerCfg* cfg) { return CopyIn(cfg, m_lowPower); }
int CDeviceCfgFDJson::GetLowPower(CANFDLowPowerCfg* out) { return CopyOut(m_lowPower, out); }
// The account is part of the recorder record, so a later SetRecorder overwrites it. A caller that
// sets both has to set the recorder first.
int CDeviceCfgFDJson::SetFtpAccount(const FtpAccountCfg* cfg) { return CopyIn(cfg, m_recorder.Ftp); }
int CDeviceCfgFDJson::GetFtpAccount(FtpAccountCfg* out) { return CopyOut(m_recorder.Ftp, out); }
// The shares are stored as passed. SettleRecorder runs only from ResetToDefaults, so the caller
// has to bring shares that already add up to 100.
int CDeviceCfgFDJson::SetRecorder(const CANFDRecorderCfg* cfg) { return CopyIn(cfg, m_recorder); }
int CDeviceCfgFDJson::GetRecorder(CANFDRecorderCfg* out) { return CopyOut(m_recorder, out); }
int CDeviceCfgFDJson::SetRecordMode(const CANFDRecordModeCfg* cfg) { return CopyIn(cfg, m_recordMode); }
int CDeviceCfgFDJson::GetRecordMode(CANFDRecordModeCfg* out) { return CopyOut(m_recordMode, out); }

// Does not renew the DBC marks. A caller that wants to read them through ParamDbcList asks for
// ParamDbcRebuild first.
int CDeviceCfgFDJson::SetTrigger(const std::vector<CANFDTriggerCfg>& triggers) {
    m_triggers = triggers;
    return 1;
}
int CDeviceCfgFDJson::GetTrigger(std::vector<CANFDTriggerCfg>& out) {
    out = m_triggers;
    return 1;
}

int CDeviceCfgFDJson::GetUds(CANFDUdsCfg* out) { return CopyOut(m_uds, out); }
// Takes a reference, so there is no null case and the result is always 1; SetCascade works alike.
int CDeviceCfgFDJson::SetUds(const CANFDUdsCfg& cfg) {
    m_uds = cfg;
    return 1;
}
int CDeviceCfgFDJson::GetCascade(CANFDCascadeCfg* out) { return CopyOut(m_cascade, out); }
int CDeviceCfgFDJson::SetCascade(const CANFDCascadeCfg& cfg) {
    m_cascade = cfg;
    return 1;
}

// Keyed items -----------------------------------------------------------------------------------------------

namespace {

// Tests only for a pointer and a size of at least 1. The id alone decides which type the data is
// cast to, so a caller has to pass exactly the record or list that belongs to the id.
bool Guarded(const void* data, int size) { return data && size >= 1; }
// A plain int needs its full size, so a one-byte buffer is refused and a larger one is accepted.
bool IntGuarded(const void* data, int size) { return data && size >= static_cast<int>(sizeof(int)); }

}  // namespace

// The id selects both the item and the type behind the pointer; an unknown id gives 0.
// ParamDbcList and ParamLinInUse can only be read, as both are worked out from other records, and
// end in the default branch here.
int CDeviceCfgFDJson::SetParam(int id, const void* data, int size) {
    switch (id) {
        case ParamStatEthName: {
            if (!Guarded(data, size)) return 0;
            const char* text = static_cast<const char*>(data);
            // Stops at the first zero byte or at the given size, so the text need not be
            // terminated. A buffer of 8 bytes holding "eth0" and zeros stores four characters.
            m_statUpload.EthName.assign(text, strnlen(text, static_cast<size_t>(size)));
            return 1;
        }
        // An action, not a value: data and size are ignored and may be null and 0.
        case ParamDbcRebuild:
            MarkDbcChannels();
            return 1;
        case ParamLinList:
            return Guarded(data, size) && CopyIn(static_cast<const std::vector<CANFDLinChannelCfg>*>(data), m_lin);
        case ParamWiFiModule:
            return Guarded(data, size) && CopyIn(static_cast<const CANFDWifiModuleCfg*>(data), m_wifiModule);
        case ParamMobileEnable:
            return IntGuarded(data, size) && CopyIn(static_cast<const int*>(data), m_mobileEnable);
        case ParamGpsIsRtc:
            if (!IntGuarded(data, size)) return 0;
            // Only values above 0 count as on, so -1 gives 0 here, while SetBuzzer would take it
            // as 1.
            m_gps.IsRtc = *static_cast<const int*>(data) > 0 ? 1 : 0;
            return 1;
        case ParamFileTransfer:
            return Guarded(data, size) && CopyIn(static_cast<const FileTransferCfg*>(data), m_fileTransfer);
        case ParamObs:
            return Guarded(data, size) && CopyIn(static_cast<const ObsStorageCfg*>(data), m_obs);
        case ParamDirInfo:
            return Guarded(data, size) && CopyIn(static_cast<const CANFDDirNamingCfg*>(data), m_dirNaming);
        case ParamFtpMode:
            return Guarded(data, size) && CopyIn(static_cast<const CANFDFtpOptions*>(data), m_ftpOptions);
        default:
            return 0;
    }
}

// The counterpart of SetParam with the same rule for types. ParamDbcRebuild has no value to read
// and gives 0.
int CDeviceCfgFDJson::GetParam(int id, void* data, int size) {
    switch (id) {
        case ParamStatEthName: {
            if (!Guarded(data, size)) return 0;
            // As many bytes as fit, without a terminator.
            const size_t n = std::min(static_cast<size_t>(size), m_statUpload.EthName.size());
            // The length is not reported. For "eth0" and a buffer of 16 bytes four are written and
            // twelve stay as they were, so the caller should clear the buffer beforehand.
            std::memcpy(data, m_statUpload.EthName.data(), n);
            return 1;
        }
        case ParamDbcList:
            // The size is not looked at; only a null pointer is refused. The list is as of the
            // last MarkDbcChannels or reset.
            return CopyOut(m_dbc, static_cast<std::vector<CANFDDbcChannelCfg>*>(data));
        case ParamLinList:
            return Guarded(data, size) && CopyOut(m_lin, static_cast<std::vector<CANFDLinChannelCfg>*>(data));
        case ParamWiFiModule:
            return Guarded(data, size) && CopyOut(m_wifiModule, static_cast<CANFDWifiModuleCfg*>(data));
        case ParamMobileEnable:
            return IntGuarded(data, size) && CopyOut(m_mobileEnable, static_cast<int*>(data));
        case ParamLinInUse: {
            if (!IntGuarded(data, size)) return 0;
            // Worked out from the LIN list on each call, so it follows a ParamLinList change at
            // once.
            const bool inUse = std::any_of(m_lin.begin(), m_lin.end(), [](const CANFDLinChannelCfg& l) { return l.Enable != 0; });
            *static_cast<int*>(data) = inUse ? 1 : 0;
            return 1;
        }
        case ParamGpsIsRtc:
            return IntGuarded(data, size) && CopyOut(m_gps.IsRtc, static_cast<int*>(data));
        case ParamFileTransfer:
            return Guarded(data, size) && CopyOut(m_fileTransfer, static_cast<FileTransferCfg*>(data));
        case ParamObs:
            return Guarded(data, size) && CopyOut(m_obs, static_cast<ObsStorageCfg*>(data));
        case ParamDirInfo:
            return Guarded(data, size) && CopyOut(m_dirNaming, static_cast<CANFDDirNamingCfg*>(data));
        case ParamFtpMode:
            return Guarded(data, size) && CopyOut(m_ftpOptions, static_cast<CANFDFtpOptions*>(data));
        default:
            return 0;
    }
}
