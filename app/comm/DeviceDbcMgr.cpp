/*
 * Keeps one DBC file per channel, loaded into a signal codec, and moves such files between the PC
 * and the current device. Assigning a file opens a codec handle and copies the file's messages
 * into the channel's entry; lookups first compare the file's stamp and reload it when it changed
 * on disk. A transfer in either direction exchanges a JSON description with size and MD5 first and
 * the raw bytes second. A fetched file is checked, saved under the data folder and then assigned
 * to its channel. One lock guards the entries and is not held during network requests.
 */
#include "app/comm/DeviceDbcMgr.h"

#include "app/device/DeviceUtility.h"
#include "foundation/LangResource.h"
#include "foundation/Md5.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/JsonParseLock.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

constexpr std::uint8_t kDbcCmd = 9;
// Used in both directions: the IsGet field of the JSON tells whether the file is being announced
// or asked for.
constexpr std::uint8_t kSubInfo = 0;
constexpr std::uint8_t kSubFetch = 1;
constexpr std::uint8_t kSubStore = 2;

// Failure texts of the transfers.
constexpr unsigned IDS_DBC_SET_INFO_FAILED = 1223;
constexpr unsigned IDS_DBC_GET_INFO_FAILED = 1224;
constexpr unsigned IDS_DBC_SET_DATA_FAILED = 1225;
constexpr unsigned IDS_DBC_GET_DATA_FAILED = 1226;
constexpr unsigned IDS_DBC_INFO_PARSE_FAILED = 1227;
constexpr unsigned IDS_DBC_CHECK_FAILED = 1228;
constexpr unsigned IDS_DBC_SAVE_FAILED = 1229;

std::vector<std::uint8_t> AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Brings digests to one form before they are compared, since the two sides may differ in letter
// case: "9AF0" and "9af0" become equal. Text shorter than 32 characters is kept at its length. The
// cast to unsigned char is needed because tolower is undefined for negative values.
std::string LowerHex32(const std::string& md5) {
    std::string s = md5.substr(0, 32);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A serial number (or model name) as one file-name part: no folder separators.
std::string FileNamePart(const std::wstring& text) {
    std::string s = plat::PathToNative(text);
    // Without this a serial such as "A/1" would put the file into a subfolder; it becomes "A_1".
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; }, '_');
    return s;
}

}  // namespace

// Link over the network protocol ----------------------------------------------------------------------

bool CTervixFdDbcLink::SendRequest(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                                   const std::vector<std::uint8_t>& payload) {
    return m_protocol.SendRequest(mac, cmd, sub, payload.empty() ? nullptr : payload.data(),
                                  static_cast<int>(payload.size())) != 0;
}

bool CTervixFdDbcLink::RequestWithResponse(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                                           const std::vector<std::uint8_t>& payload,
                                           std::vector<std::uint8_t>& answer) {
    NetBytes out;
    const bool ok = m_protocol.RequestWithResponse(mac, cmd, sub, payload.empty() ? nullptr : payload.data(),
                                                   static_cast<int>(payload.size()), out) != 0;
    answer.assign(out.begin(), out.end());
    // An empty answer counts as a failure even when the protocol reports success, so callers can
    // parse or measure the answer without testing for it.
    return ok && !answer.empty();
}

// File information ------------------------------------------------------------------------------------

std::string BuildDbcFileJson(bool isGet, const DbcFileDesc& desc) {
    // A query for channel 2 carries only IsGet 1 and Chn 2. An announcement has IsGet 0 and adds
    // MD5 and Size, which the caller must have filled from the file's current bytes. An empty
    // string means the document could not be made.
    cJSON* doc = cJSON_CreateObject();
    if (!doc) return {};
    cJSON_AddNumberToObject(doc, "IsGet", isGet ? 1 : 0);
    cJSON_AddNumberToObject(doc, "Chn", desc.Channel);
    if (!isGet) {
        cJSON_AddStringToObject(doc, "MD5", desc.Md5.c_str());
        cJSON_AddNumberToObject(doc, "Size", desc.Size);
    }
    std::string text = PrintJson(doc);
    cJSON_Delete(doc);
    return text;
}

// Size and MD5 must both be present, while a missing Chn is read as 0. A Size that is not a number
// is taken as 0, which the upload treats as no file. The description is written only after the
// checks, so a failed parse leaves it unchanged.
bool ParseDbcFileJson(const std::string& text, DbcFileDesc& desc) {
    const JsonDocPtr doc = ParseJsonLocked(text);
    if (!doc) return false;
    const cJSON* size = cJSON_GetObjectItemCaseSensitive(doc.get(), "Size");
    const cJSON* md5 = cJSON_GetObjectItemCaseSensitive(doc.get(), "MD5");
    if (!size || !md5) return false;
    const cJSON* chn = cJSON_GetObjectItemCaseSensitive(doc.get(), "Chn");
    // Sizes from the device are bounded before anyone sizes a buffer by them.
    const double bytes = cJSON_IsNumber(size) ? size->valuedouble : 0.0;
    // Written as a negated comparison so that NaN is refused as well. The upper limit also keeps
    // the cast to a 32-bit integer below in range.
    if (!(bytes >= 0.0) || bytes > CDeviceDbcMgr::kMaxFileBytes) return false;
    desc.Channel = cJSON_IsNumber(chn) ? chn->valueint : 0;
    desc.Size = static_cast<std::int32_t>(bytes);
    desc.Md5 = JsonGetString(md5);
    return true;
}

// Reads the whole file and sets Size and MD5 from the very bytes it returns, so the description
// cannot disagree with what is sent. On failure the byte vector is empty and the description is
// unchanged.
bool ReadDbcFile(DbcFileDesc& desc, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (desc.Path.empty()) return false;
    std::ifstream in(desc.Path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // Also catches a failed seek, for which tellg gives -1. An empty file is refused, as a size of
    // 0 means "no file" between device and PC.
    if (length <= 0 || length > CDeviceDbcMgr::kMaxFileBytes) return false;
    in.seekg(0);
    std::vector<std::uint8_t> data(static_cast<size_t>(length));
    if (!in.read(reinterpret_cast<char*>(data.data()), length)) return false;
    desc.Size = static_cast<std::int32_t>(length);
    desc.Md5 = Md5BufferHex(reinterpret_cast<const char*>(data.data()), static_cast<int>(length));
    bytes = std::move(data);
    return true;
}

// The manager -----------------------------------------------------------------------------------------

CDeviceDbcMgr& CDeviceDbcMgr::Instance() {
    // Built once, on the first call, even if several threads arrive together. The link is made
    // before the manager that points to it and is therefore destroyed after it. The manager is
    // installed before any caller gets the reference, and the installing must not call Instance()
    // again, as the initialization is still under way.
    static CDeviceDbcMgr& instance = []() -> CDeviceDbcMgr& {
        static CTervixFdDbcLink link(CTERVIXFDNetProtocol::GetInstance());
        static CDeviceDbcMgr made(CSigCodecModule::LoadDefault(), &link);
        InstallDeviceDbcFiles(&made);
        return made;
    }();
    return instance;
}

// The link is held as a plain pointer and stays owned by the caller, so it must outlive the
// manager.
CDeviceDbcMgr::CDeviceDbcMgr(std::shared_ptr<ISigCodecApi> codec, IDbcFileLink* link)
    : m_codec(std::move(codec)), m_link(link) {}

CDeviceDbcMgr::~CDeviceDbcMgr() {
    std::lock_guard lock(m_lock);
    // The entries do not release their handles themselves, so each one is given back here while
    // the codec is still held.
    for (auto& [channel, entry] : m_channels) ReleaseCodec(entry);
    m_channels.clear();
}

// A handle of -1 means that no codec is open. Setting it afterwards makes a second call harmless.
void CDeviceDbcMgr::ReleaseCodec(DbcChannelEntry& entry) const {
    if (entry.Handle != -1) m_codec->Release(static_cast<SIGCODEC_Handle>(entry.Handle));
    entry.Handle = -1;
}

// Opens a codec for the entry's path and copies out its messages. Any earlier handle must be
// released first, because this one overwrites it. On failure the entry is left with handle -1 and
// no messages, but with the new stamp.
bool CDeviceDbcMgr::LoadEntry(DbcChannelEntry& entry) const {
    entry.Messages.clear();
    // Stamped before the read: a write meanwhile is read at the next look.
    entry.Stamp = plat::FileStampOf(entry.Desc.Path);
    const SIGCODEC_Handle handle = m_codec->Init(0, 0);
    if (handle == kSigCodecNoHandle) {
        entry.Handle = -1;
        return false;
    }
    SIGCODEC_FileInfo info{};
    // The record was zeroed and at most its size less one is copied, so the path stays terminated.
    std::memcpy(info.path, entry.Desc.Path.data(), std::min<size_t>(entry.Desc.Path.size(), sizeof info.path - 1));
    info.merge = 0;
    if (!m_codec->LoadFile(handle, info)) {
        m_codec->Release(handle);
        entry.Handle = -1;
        return false;
    }
    entry.Handle = static_cast<std::int32_t>(handle);
    entry.Protocol = m_codec->GetProtocol(handle);
    entry.Reading = plat::ForeignFileReading(entry.Desc.Path);
    // One record has room for 256 signals: iterate through one on the heap.
    auto message = std::make_unique<SIGCODEC_Message>();
    for (bool more = m_codec->GetFirstMessage(handle, message.get()); more;
         more = m_codec->GetNextMessage(handle, message.get()))
        entry.Messages.push_back(*message);
    return true;
}

bool CDeviceDbcMgr::SetChannelFile(int channel, int source, const std::string& path) {
    return AssignFile(channel, source, path, nullptr);
}

// Gives a channel its file and loads it, unless the same file is already loaded. A file from the
// device comes with its known size and digest; one chosen on the PC passes null and is judged by
// its stamp. The entry stays in the map even when loading fails, so the channel still has a file
// that later lookups can try.
bool CDeviceDbcMgr::AssignFile(int channel, int source, const std::string& path, const DbcFileDesc* known) {
    std::lock_guard lock(m_lock);
    DbcChannelEntry& entry = m_channels[channel];
    entry.Desc.Channel = channel;
    entry.Desc.Source = source;
    if (entry.Desc.Path != path) {
        ReleaseCodec(entry);
        entry.Desc.Path = path;
    } else if (entry.Handle != -1) {
        // The same path holds the same file unless its size or digest says otherwise
        // (a file fetched again from the device may have changed there).
        // A file chosen on the PC is the same while it is as it was read.
        if (known && known->Size == entry.Desc.Size && LowerHex32(known->Md5) == LowerHex32(entry.Desc.Md5)) {
            entry.Stamp = plat::FileStampOf(path);  // saved again with the same bytes
            return true;
        }
        if (!known && entry.Stamp == plat::FileStampOf(path)) return true;
        // The same path with changed content: the old codec must go before LoadEntry stores a new
        // handle. An entry whose earlier load failed skips this branch and is simply tried again.
        ReleaseCodec(entry);
    }
    if (known) {
        entry.Desc.Size = known->Size;
        entry.Desc.Md5 = known->Md5;
    }
    return LoadEntry(entry);
}

// Must run under the lock, as it may replace the handle and the messages. An entry that failed to
// load is not tried again here, so a broken file is not parsed on each look. If the reload fails,
// the entry becomes such an entry.
void CDeviceDbcMgr::FollowFile(DbcChannelEntry& entry) const {
    if (entry.Handle == -1 || entry.Stamp == plat::FileStampOf(entry.Desc.Path)) return;
    ReleaseCodec(entry);
    LoadEntry(entry);
}

// True means that a file is assigned, not that it loaded: the entry may have handle -1 and no
// messages. The copy's handle still belongs to the manager; callers must not release it, and it
// ends when the channel is reloaded.
bool CDeviceDbcMgr::GetChannelEntry(int channel, DbcChannelEntry& out) const {
    std::lock_guard lock(m_lock);
    auto it = m_channels.find(channel);
    if (it == m_channels.end()) return false;
    FollowFile(it->second);
    out = it->second;
    return true;
}

// Finds the message by id and then the signal by its exact name. The output is written only once
// both are found, so a failed lookup leaves it unchanged.
bool CDeviceDbcMgr::FindSignal(int channel, std::uint32_t messageId, const std::string& signalName,
                               DbcSelectedSignal& out) const {
    std::lock_guard lock(m_lock);
    auto it = m_channels.find(channel);
    if (it == m_channels.end()) return false;
    FollowFile(it->second);
    // A channel whose file did not load is read into a codec of its own for
    // this lookup; the channel's entry stays as it is.
    const DbcChannelEntry* entry = &it->second;
    DbcChannelEntry temporary;
    if (entry->Handle == -1) {
        temporary.Desc = entry->Desc;
        if (!LoadEntry(temporary)) return false;
        entry = &temporary;
    }
    // Gives back the temporary codec on every return below. It is declared after the lock and the
    // temporary, so it runs before either is gone, and after the value descriptions were read
    // through that handle.
    struct ReleaseTemporary {
        const CDeviceDbcMgr* mgr;
        DbcChannelEntry& e;
        ~ReleaseTemporary() { mgr->ReleaseCodec(e); }
    } release{this, temporary};

    auto message = std::find_if(entry->Messages.begin(), entry->Messages.end(),
                                [&](const SIGCODEC_Message& m) { return m.id == messageId; });
    if (message == entry->Messages.end()) return false;
    // Never looks past the record's array, even if the codec reports more signals than it holds:
    // with room for 256, a count of 300 is searched as 256.
    const std::uint32_t count = std::min<std::uint32_t>(message->signalCount, std::size(message->signalList));
    // The comparison is bounded because a name may fill its field without a terminator. The length
    // test refuses a longer name that would otherwise match on its first part.
    const SIGCODEC_Signal* signal = std::find_if(message->signalList, message->signalList + count, [&](const SIGCODEC_Signal& s) {
        return std::strncmp(s.name, signalName.c_str(), sizeof s.name) == 0 && signalName.size() <= sizeof s.name;
    });
    if (signal == message->signalList + count) return false;

    out.Channel = channel;
    out.MessageId = messageId;
    out.Extended = message->extended;
    out.Signal = *signal;
    out.Reading = entry->Reading;
    out.ValueDescs.clear();
    const auto handle = static_cast<SIGCODEC_Handle>(entry->Handle);
    const std::uint32_t n = m_codec->GetValDescPairCount(handle, messageId, signalName.c_str());
    // A failed read empties the list, so callers do not get the blank entries that resize made.
    if (n > 0) {
        out.ValueDescs.resize(n);
        if (!m_codec->GetValDescPair(handle, messageId, signalName.c_str(), out.ValueDescs.data(), n))
            out.ValueDescs.clear();
    }
    return true;
}

// A channel without a file returns false with present cleared and adds no failure, which lets the
// caller skip it. Otherwise the file is announced first and its bytes follow.
bool CDeviceDbcMgr::DownloadToDevice(int channel, bool& present, std::vector<DbcTransferFailure>& failures) {
    DbcFileDesc desc;
    {
        // Only the description is copied under the lock; reading the file and waiting for the
        // network would otherwise block lookups on other threads.
        std::lock_guard lock(m_lock);
        auto it = m_channels.find(channel);
        present = it != m_channels.end();
        if (!present) return false;
        desc = it->second.Desc;
    }
    // Nothing is announced for a file that cannot be read: the device would
    // otherwise be told of an empty file.
    std::vector<std::uint8_t> bytes;
    const std::string json = ReadDbcFile(desc, bytes) ? BuildDbcFileJson(false, desc) : std::string();
    IDeviceMgr* devices = GetDeviceMgr();
    const bool takesFiles = devices->Connection().DeviceFiles;
    const std::wstring mac = devices->GetCurDevice().Mac;
    // The tests run in order, so nothing is sent to a device that takes no files or for a file
    // that could not be read; both give the same failure text as a refused announcement.
    if (!takesFiles || json.empty() || !m_link->SendRequest(mac, kDbcCmd, kSubInfo, AsBytes(json))) {
        failures.push_back({channel, IDS_DBC_SET_INFO_FAILED});
        return false;
    }
    // The payload is the file alone, without channel or size, so it has to come right after its
    // announcement.
    if (!m_link->SendRequest(mac, kDbcCmd, kSubStore, bytes)) {
        failures.push_back({channel, IDS_DBC_SET_DATA_FAILED});
        return false;
    }
    return true;
}

bool CDeviceDbcMgr::UploadFromDevice(int channel, bool& present, std::vector<DbcTransferFailure>& failures) {
    // Set at the start so that a failure before the device's answer still counts against the whole
    // transfer.
    present = true;
    DbcFileDesc desc;
    desc.Channel = channel;
    const std::string json = BuildDbcFileJson(true, desc);
    IDeviceMgr* devices = GetDeviceMgr();
    const bool takesFiles = devices->Connection().DeviceFiles;
    const std::wstring mac = devices->GetCurDevice().Mac;
    std::vector<std::uint8_t> answer;
    if (!takesFiles || json.empty() || !m_link->RequestWithResponse(mac, kDbcCmd, kSubInfo, AsBytes(json), answer)) {
        failures.push_back({channel, IDS_DBC_GET_INFO_FAILED});
        return false;
    }
    if (!ParseDbcFileJson(std::string(answer.begin(), answer.end()), desc)) {
        failures.push_back({channel, IDS_DBC_INFO_PARSE_FAILED});
        return false;
    }
    desc.Channel = channel;  // the answer's channel is not trusted to name ours
    // A size of 0 is the device saying it has no file for this channel. That is a success, and the
    // channel's present entry is kept.
    present = desc.Size != 0;
    if (!present) return true;
    std::vector<std::uint8_t> bytes;
    // The fetch names no channel and relies on the query just before it. A length other than the
    // announced one is refused before the digest is worked out.
    if (!m_link->RequestWithResponse(mac, kDbcCmd, kSubFetch, {}, bytes) ||
        bytes.size() != static_cast<size_t>(desc.Size)) {
        failures.push_back({channel, IDS_DBC_GET_DATA_FAILED});
        return false;
    }
    const std::string digest = Md5BufferHex(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (LowerHex32(digest) != LowerHex32(desc.Md5)) {
        failures.push_back({channel, IDS_DBC_CHECK_FAILED});
        return false;
    }
    std::string saved;
    if (!SaveDeviceFile(channel, bytes, saved)) {
        failures.push_back({channel, IDS_DBC_SAVE_FAILED});
        return false;
    }
    // From here on the digest of the received bytes describes the file, so a later fetch of the
    // same content finds size and MD5 equal and keeps the loaded codec.
    desc.Md5 = digest;
    AssignFile(channel, DbcSourceDevice, saved, &desc);
    return true;
}

int CDeviceDbcMgr::CurrentCanCount() const {
    const DeviceModelInfo* info = FindDeviceModel(CDeviceCfgMgr::GetInstance()->GetCurrent());
    // An unknown model has no channels, so transferring all of them does nothing and succeeds.
    return info ? info->Row().CanCount : 0;
}

// Runs one transfer for each channel of the current model and goes on after a failure, so the list
// gets the failures of all channels. Channels without a file do not affect the result: if channel
// 0 succeeds, 1 has no file and 2 fails, the result is false with a failure for channel 2 only.
bool CDeviceDbcMgr::ForEachChannel(bool (CDeviceDbcMgr::*transfer)(int, bool&, std::vector<DbcTransferFailure>&),
                                   std::vector<DbcTransferFailure>& failures) {
    bool all = true;
    for (int ch = 0, n = CurrentCanCount(); ch < n; ++ch) {
        bool present = false;
        const bool ok = (this->*transfer)(ch, present, failures);
        if (present) all = all && ok;
    }
    return all;
}

bool CDeviceDbcMgr::DownloadAllToDevice(std::vector<DbcTransferFailure>& failures) {
    return ForEachChannel(&CDeviceDbcMgr::DownloadToDevice, failures);
}

bool CDeviceDbcMgr::UploadAllFromDevice(std::vector<DbcTransferFailure>& failures) {
    return ForEachChannel(&CDeviceDbcMgr::UploadFromDevice, failures);
}

std::string CDeviceDbcMgr::DeviceFilePath(int channel) const {
    const DevConnectInfo device = GetDeviceMgr()->GetCurDevice();
    // A device that keeps files is named by its serial number.
    std::wstring owner = GetConnectionKind(device.ConnKind).DeviceFiles ? device.SerialNo : std::wstring();
    // Without a serial number the model name is used, so such devices of one model share their
    // files. A serial "A/1" and channel 0 give "DeviceDBCFile/A_1_CAN0.dbc" under the data folder.
    if (owner.empty()) owner = GetDeviceTypeName(device.Model);
    return plat::GetDataDir() + "DeviceDBCFile/" + FileNamePart(owner) + plat::Format("_CAN%d.dbc", channel);
}

// The path is set even when saving fails, so only the return value tells whether the file was
// written.
bool CDeviceDbcMgr::SaveDeviceFile(int channel, const std::vector<std::uint8_t>& bytes, std::string& path) const {
    path = DeviceFilePath(channel);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Errors are taken into a code rather than thrown; a folder that could not be made shows up as
    // a failed write below.
    if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
    return plat::WriteFileAtomic(path, std::string(bytes.begin(), bytes.end()));
}
