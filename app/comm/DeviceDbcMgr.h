#pragma once
// The DBC file of each CAN channel of a TERVIXFD device, on the program's side:
// the file chosen on the PC or fetched from the device, parsed by the DBC codec
// with its list of messages. Files travel to and from the device over the
// TERVIXFD network protocol (command 9: 0 file information, 1 fetch the bytes,
// 2 store the bytes); fetched files are kept as local copies in the data
// folder. The trigger dialogs look DBC signals up here, through the
// IDeviceDbcFiles the process's manager installs when it is made.
//
// One lock guards the channel map; transfers hold it only while they read or
// replace an entry, so the window may look at the files while a worker moves
// them. Callers get copies; a copy's codec handle stays valid only until the
// manager releases or replaces that channel's codec.
#include "app/comm/SigCodecModule.h"
#include "app/device/DeviceDbcFiles.h"
#include "platform/FileUtil.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum DbcFileSource : std::int32_t {
    DbcSourceNone = 0,    // text 1220
    DbcSourcePc = 1,      // text 1221
    DbcSourceDevice = 2,  // text 1222
};

struct DbcFileDesc {
    std::int32_t Channel = 0;
    std::int32_t Size = 0;              // bytes; filled when read for sending or from the device's answer
    std::int32_t Source = DbcSourceNone;
    std::string Md5;                    // 32 hexadecimal digits
    std::string Path;                   // full path, the file system's bytes (UTF-8)
};

struct DbcChannelEntry {
    std::int32_t Handle = -1;           // SIGCODEC_Handle; -1 without a loaded file
    std::uint8_t Protocol = 0;          // SIGCODEC_Protocol
    std::vector<SIGCODEC_Message> Messages;
    DbcFileDesc Desc;
    // How the file's texts read, weighed over the whole file as every DBC file is; the codec
    // keeps them as the file holds them.
    plat::PageChoice Reading{.taken = plat::TextPage::Legacy};
    // The file as it was read: written again since, it is read again.
    plat::FileStamp Stamp;
};

// The two exchanges of the TERVIXFD network protocol that the transfers use,
// addressed by the device's MAC text.
class IDbcFileLink {
public:
    virtual ~IDbcFileLink() = default;
    // A session that expects no answer payload; true when it succeeded.
    virtual bool SendRequest(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                             const std::vector<std::uint8_t>& payload) = 0;
    // True when the request was taken and the joined answer is not empty.
    virtual bool RequestWithResponse(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                                     const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& answer) = 0;
};

class CTERVIXFDNetProtocol;

// The link over a TERVIXFD network protocol object.
class CTervixFdDbcLink final : public IDbcFileLink {
public:
    explicit CTervixFdDbcLink(CTERVIXFDNetProtocol& protocol) : m_protocol(protocol) {}
    bool SendRequest(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                     const std::vector<std::uint8_t>& payload) override;
    bool RequestWithResponse(const std::wstring& mac, std::uint8_t cmd, std::uint8_t sub,
                             const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& answer) override;

private:
    CTERVIXFDNetProtocol& m_protocol;
};

// File information document of sub-command 0 (formatted JSON): "IsGet" and
// "Chn", and for an announcement (isGet 0) "MD5" and "Size".
std::string BuildDbcFileJson(bool isGet, const DbcFileDesc& desc);
// The device's answer: "Size" and "MD5" must be there; "Chn" is optional. A
// size below 0 is refused.
bool ParseDbcFileJson(const std::string& text, DbcFileDesc& desc);
// Reads the file of desc.Path and fills size and MD5 (lower case); false, bytes
// empty and desc untouched, for an empty path, a file that cannot be read, an
// empty file or one too large to announce.
bool ReadDbcFile(DbcFileDesc& desc, std::vector<std::uint8_t>& bytes);

class CDeviceDbcMgr final : public IDeviceDbcFiles {
public:
    // Largest file the transfers move (the device keeps one file per channel).
    static constexpr std::int32_t kMaxFileBytes = 32 * 1024 * 1024;

    // The process's manager over the codec library of the program folder and
    // the TERVIXFD protocol; made on first use and installed as the process's
    // DBC files.
    static CDeviceDbcMgr& Instance();
    // Tests build their own over their own codec and link (neither may be null).
    CDeviceDbcMgr(std::shared_ptr<ISigCodecApi> codec, IDbcFileLink* link);
    ~CDeviceDbcMgr() override;
    CDeviceDbcMgr(const CDeviceDbcMgr&) = delete;
    CDeviceDbcMgr& operator=(const CDeviceDbcMgr&) = delete;

    // Assigns a file to a channel and loads it; the same path with its codec
    // loaded counts as done while the file is as it was read (a file fetched
    // again is loaded again when its size or digest changed). The source is
    // stored even when the load fails. A channel's file written again at its
    // path since it was read is read again wherever the channel is asked for.
    bool SetChannelFile(int channel, int source, const std::string& path);
    bool GetChannelEntry(int channel, DbcChannelEntry& out) const;
    // Loads the entry's file into a new codec (handle, protocol and messages).
    bool LoadEntry(DbcChannelEntry& entry) const;
    bool FindSignal(int channel, std::uint32_t messageId, const std::string& signalName,
                    DbcSelectedSignal& out) const override;

    // Transfers; each failure is appended to failures (its channel and reason).
    // present: the channel has a file (download) / the device has one (upload).
    bool DownloadToDevice(int channel, bool& present, std::vector<DbcTransferFailure>& failures) override;
    bool UploadFromDevice(int channel, bool& present, std::vector<DbcTransferFailure>& failures) override;
    // Every channel of the current model; true when it has none, else the AND
    // of the channels that had a file.
    bool DownloadAllToDevice(std::vector<DbcTransferFailure>& failures);
    bool UploadAllFromDevice(std::vector<DbcTransferFailure>& failures);

    // Where a fetched file of the current device is kept: the data folder's
    // "DeviceDBCFile/<serial>_CAN<n>.dbc" (the model name stands in for the
    // serial of a device without one). UTF-8.
    std::string DeviceFilePath(int channel) const;
    // Writes the bytes there (folder created as needed); false on any failure.
    bool SaveDeviceFile(int channel, const std::vector<std::uint8_t>& bytes, std::string& path) const;

private:
    // SetChannelFile with the size and MD5 the file is known by: a file under
    // the same path is loaded again when they differ from the stored ones.
    bool AssignFile(int channel, int source, const std::string& path, const DbcFileDesc* known);
    void ReleaseCodec(DbcChannelEntry& entry) const;
    // Reads the entry's file again when it was written since it was read.
    void FollowFile(DbcChannelEntry& entry) const;
    int CurrentCanCount() const;
    // The transfer for every channel of the current model; see DownloadAllToDevice.
    bool ForEachChannel(bool (CDeviceDbcMgr::*transfer)(int, bool&, std::vector<DbcTransferFailure>&),
                        std::vector<DbcTransferFailure>& failures);

    std::shared_ptr<ISigCodecApi> m_codec;
    IDbcFileLink* m_link;
    mutable std::recursive_mutex m_lock;
    // Mutable: an entry follows its file whenever it is looked at.
    mutable std::map<int, DbcChannelEntry> m_channels;
};
