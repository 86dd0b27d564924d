// "Recorder", "GPS" and "FileTransfer".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"
#include "app/config/DeviceModelInfo.h"

#include <cjson/cJSON.h>

#include <algorithm>

// Passes on the count from the model table as it stands. Code that uses it as a size goes through
// EthCount, which limits it first.
int GetEthCaptureCount(int typeIndex) { return GetModelTraits(typeIndex).EthStorageChannels; }

// Storage blocks ---------------------------------------------------------------------------------

namespace {

// Turns a list of numbers into a new array that the caller must attach or delete. An empty list
// gives an empty array, not null.
cJSON* NumberArray(const std::vector<std::int32_t>& values) {
    cJSON* array = cJSON_CreateArray();
    for (std::int32_t v : values) {
        cJSON* n = cJSON_CreateNumber(v);
        // A number that could not be added still belongs to this loop and is deleted here, so
        // nothing leaks. This also covers a failed array creation: adding to null fails, every
        // number is freed and null is returned.
        if (!n || !cJSON_AddItemToArray(array, n)) cJSON_Delete(n);
    }
    return array;
}

// The shares, one per channel; a missing "Space" keeps the list, one that is no array empties it.
void WriteShares(cJSON* obj, const std::string& key, const CANFDStorageBlock& b, const DocContext&) {
    // The array becomes a child of the object, which then owns it. The position in the array is
    // the channel.
    JsonAddChild(obj, key.c_str(), NumberArray(b.Space));
}
void ReadShares(const cJSON* obj, const std::string& key, CANFDStorageBlock& b, const DocContext&) {
    const cJSON* space = JsonMember(obj, key.c_str());
    // Must stand before the clear: this return is what lets a document without the member keep the
    // shares.
    if (!space) return;
    b.Space.clear();
    JsonNoteKind(space, cJSON_IsArray(space));
    if (!cJSON_IsArray(space)) return;
    // The list takes its length from the document, not from the model, so code that indexes it by
    // channel must check its size.
    for (const cJSON* el = space->child; el; el = el->next) b.Space.push_back(JsonItemI32(el));
}

// The bus mirror's one share travels as an array of one; one that is not a
// non-empty array keeps the share it had.
void WriteMirrorShare(cJSON* obj, const std::string& key, const CANFDBusMirrorCfg& b, const DocContext&) {
    // The braces build a vector with one element, so a share of 30 is written as [30] and not as a
    // bare number.
    JsonAddChild(obj, key.c_str(), NumberArray({b.Space}));
}
void ReadMirrorShare(const cJSON* obj, const std::string& key, CANFDBusMirrorCfg& b, const DocContext&) {
    const cJSON* space = JsonArrayMember(obj, key.c_str());
    // Only the first element counts: [30, 40] gives 30. The test on child also covers an empty
    // array, which has no first element to read.
    if (space && space->child) b.Space = JsonItemI32(space->child);
}

}  // namespace

const RecordDesc<CANFDStorageBlock>& StorageBlockDesc() {
    using R = CANFDStorageBlock;
    // One description serves the CAN, GPS, LIN and UART blocks of RecorderDesc, so a change here
    // alters all four.
    static const auto d = RecordDesc<R>()
                              .Member("Merge", &R::Merge)
                              .Member("Format", &R::Format)
                              .JsonRule("Space", &R::Space, WriteShares, ReadShares);
    return d;
}

const RecordDesc<CANFDBusMirrorCfg>& BusMirrorDesc() {
    using R = CANFDBusMirrorCfg;
    // Separate from StorageBlockDesc because Space is a single number here and there is no
    // "Merge".
    static const auto d = RecordDesc<R>()
                              .JsonRule("Space", &R::Space, WriteMirrorShare, ReadMirrorShare)
                              .Member("Format", &R::Format);
    return d;
}

// Video, signal, Ethernet capture -------------------------------------------------------------------

const RecordDesc<CANFDVideoCfg>& VideoDesc() {
    using R = CANFDVideoCfg;
    static const auto d = RecordDesc<R>().Member("Enable", &R::Enable).Member("Space", &R::Space).Member("Src", &R::Src);
    return d;
}

const RecordDesc<CANFDSignalStorageCfg>& SignalStorageDesc() {
    using R = CANFDSignalStorageCfg;
    static const auto d = RecordDesc<R>().Member("Enable", &R::Enable).Member("Space", &R::Space);
    return d;
}

const RecordDesc<CANFDEthStorageCfg>& EthStorageDesc() {
    using R = CANFDEthStorageCfg;
    // Used for one capture channel at a time; WriteEth and ReadEth supply the numbered names
    // around it.
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable)
                              .Member("Space", &R::Space)
                              .Member("Filter", &R::Filter)
                              .Member("Format", &R::Format);
    return d;
}

namespace {

// These patterns are shared by the writers, the readers and the functions that report places, so
// they all agree on the entry names. The number that fills %d starts at 0.
constexpr const char* kVideoEntry = "Chn%d";
constexpr const char* kEthEntry = "Eth%d";

// Exactly the first kCanFdVideoWritten entries, missing ones as zero entries;
// read back, the list holds those entries and nothing else.
void WriteVideo(cJSON* obj, const std::string& key, const CANFDRecorderCfg& r, const DocContext& ctx) {
    // The child object is filled first and attached to the parent at the end; if it cannot be
    // created, "Video" is left out altogether.
    cJSON* video = JsonNewObject();
    if (!video) return;
    for (size_t i = 0; i < static_cast<size_t>(kCanFdVideoWritten); ++i) {
        // The size test protects a short list. With one entry in the list, index 0 is copied and
        // each later index writes a zeroed entry; entries beyond kCanFdVideoWritten are not
        // written.
        const CANFDVideoCfg v = i < r.Video.size() ? r.Video[i] : CANFDVideoCfg{};
        JsonAddChild(video, recorddesc::IndexedKey(kVideoEntry, i).c_str(), JsonWrite(VideoDesc(), v, ctx));
    }
    JsonAddChild(obj, key.c_str(), video);
}
void ReadVideo(const cJSON* obj, const std::string& key, CANFDRecorderCfg& r, const DocContext& ctx) {
    const cJSON* video = JsonSection(obj, key.c_str());
    // Without a "Video" section the list keeps its entries, because it is only replaced below this
    // check.
    if (!video) return;
    // Fixing the size first makes every index in the loop valid and drops whatever the entries
    // held before.
    r.Video.assign(kCanFdVideoWritten, CANFDVideoCfg{});
    for (size_t i = 0; i < r.Video.size(); ++i)
        JsonRead(JsonSection(video, recorddesc::IndexedKey(kVideoEntry, i).c_str()), VideoDesc(), r.Video[i], ctx);
}

// The model's capture channels: as many entries written; read back, all
// kCanFdEthEntries of them, those of the model from the document.
size_t EthCount(const DocContext& ctx) {
    // The limits keep the result usable as an index bound: a negative count becomes 0 before the
    // cast, where it would otherwise turn into a huge size, and a count above kCanFdEthEntries is
    // cut to it.
    return static_cast<size_t>(std::clamp(GetEthCaptureCount(ctx.typeIndex), 0, kCanFdEthEntries));
}
void WriteEth(cJSON* obj, const std::string& key, const CANFDRecorderCfg& r, const DocContext& ctx) {
    cJSON* eth = JsonNewObject();
    if (!eth) return;
    // The smaller of the two counts wins. A list of one entry on a model with two capture channels
    // writes only "Eth0", and nothing is padded as WriteVideo does.
    const size_t n = std::min(r.Eth.size(), EthCount(ctx));
    for (size_t i = 0; i < n; ++i)
        JsonAddChild(eth, recorddesc::IndexedKey(kEthEntry, i).c_str(), JsonWrite(EthStorageDesc(), r.Eth[i], ctx));
    JsonAddChild(obj, key.c_str(), eth);
}
void ReadEth(const cJSON* obj, const std::string& key, CANFDRecorderCfg& r, const DocContext& ctx) {
    const cJSON* eth = JsonSection(obj, key.c_str());
    if (!eth) return;
    // The list gets its full length whatever the model has, so entries beyond the model's channels
    // exist but stay zeroed. EthCount is at most this length, which keeps the index below in
    // range.
    r.Eth.assign(kCanFdEthEntries, CANFDEthStorageCfg{});
    for (size_t i = 0; i < EthCount(ctx); ++i)
        JsonRead(JsonSection(eth, recorddesc::IndexedKey(kEthEntry, i).c_str()), EthStorageDesc(), r.Eth[i], ctx);
}

// The USB models record no video and no Ethernet.
bool WithMedia(const CANFDRecorderCfg&, const DocContext& ctx) { return !IsCanFdUsbModel(ctx.typeIndex); }

// The device's FTP account is written only once set; a present member sets
// its flag, so the account is written again on the next save, and a missing
// one gives the device's default account.
bool UserSet(const FtpAccountCfg& a, const DocContext&) { return a.UserSet != 0; }
// Each half of the account has its own flag. With UserSet 1 and PwSet 0, the document gets
// "FtpUser" but no "FtpPw".
bool PwSet(const FtpAccountCfg& a, const DocContext&) { return a.PwSet != 0; }
// Common to both halves of the account. The caller passes a text and the flag that belongs to it,
// and mixing up the pairs would make the wrong member appear on the next save. A missing member
// changes the text but leaves the flag alone.
void ReadAccountText(const cJSON* obj, const std::string& key, std::string& text, std::uint8_t& setFlag) {
    const cJSON* item = JsonMember(obj, key.c_str());
    if (!item) {
        text = kCanFdDefaultFtpAccount;
        return;
    }
    text = JsonItemText(item);
    setFlag = 1;
}
// Writes the name without looking at the flag; the WrittenIf rule in CanFdFtpAccountDesc decides
// whether it is called for.
void WriteFtpUser(cJSON* obj, const std::string& key, const FtpAccountCfg& a, const DocContext&) {
    JsonAddText(obj, key.c_str(), a.User);
}
// Pairs the name with UserSet, the flag that the UserSet condition tests when writing.
void ReadFtpUser(const cJSON* obj, const std::string& key, FtpAccountCfg& a, const DocContext&) {
    ReadAccountText(obj, key, a.User, a.UserSet);
}
void WriteFtpPw(cJSON* obj, const std::string& key, const FtpAccountCfg& a, const DocContext&) {
    JsonAddText(obj, key.c_str(), a.Pw);
}
// Pairs the password with PwSet, so a password in the document does not mark the user name as set.
void ReadFtpPw(const cJSON* obj, const std::string& key, FtpAccountCfg& a, const DocContext&) {
    ReadAccountText(obj, key, a.Pw, a.PwSet);
}

}  // namespace

// "Recorder" ------------------------------------------------------------------------------------------

const RecordDesc<FtpAccountCfg>& CanFdFtpAccountDesc() {
    using R = FtpAccountCfg;
    // Each WrittenIf follows the rule it limits, and Secret applies to "FtpPw"; keep them in this
    // order. The home path is "Recorder", the same as that of RecorderDesc, which takes these
    // members in directly.
    static const auto d = RecordDesc<R>("Recorder")
                              .JsonRule("FtpUser", &R::User, WriteFtpUser, ReadFtpUser)
                              .WrittenIf(UserSet)
                              .JsonRule("FtpPw", &R::Pw, WriteFtpPw, ReadFtpPw)
                              .WrittenIf(PwSet)
                              .Secret();
    return d;
}

const RecordDesc<CANFDRecorderCfg>& RecorderDesc() {
    using R = CANFDRecorderCfg;
    // Inline puts "FtpUser" and "FtpPw" beside the other members of "Recorder", not into an object
    // of their own, so no other member may use these names. "Video" and "Eth" are left out for the
    // USB models, whereas "Signal" and the blocks under "DataType" have no such condition.
    static const auto d =
        RecordDesc<R>("Recorder")
            .Member("StartupRecord", &R::StartupRecord).Factory(1)
            .Member("FileSlipMode", &R::FileSlipMode)
            .Member("FileCycle", &R::FileCycle).Factory(360)
            .Member("FileSize", &R::FileSize).Factory(20971520)
            .Member("FtpEnable", &R::FtpEnable).Factory(1)
            .Member("Compress", &R::Compress).Factory(1)
            .Member("RecMode", &R::RecMode).Factory(1)
            .Member("UseDevName", &R::UseDevName)
            .Member("UseVINCode", &R::UseVINCode)
            .Member("UseDevSN", &R::UseDevSN)
            .Member("UseCloudSN", &R::UseCloudSN)
            .Inline(&R::Ftp, CanFdFtpAccountDesc())
            .JsonRule("Video", &R::Video, WriteVideo, ReadVideo).WrittenIf(WithMedia)
            .Record("Signal", &R::Signal, SignalStorageDesc())
            .JsonRule("Eth", &R::Eth, WriteEth, ReadEth).WrittenIf(WithMedia)
            .Record("DataType/CAN", &R::CAN, StorageBlockDesc())
            .Record("DataType/GPS", &R::GPS, StorageBlockDesc())
            .Record("DataType/LIN", &R::LIN, StorageBlockDesc())
            .Record("DataType/UART", &R::UART, StorageBlockDesc())
            .Record("DataType/BUSMIRROR", &R::BusMirror, BusMirrorDesc());
    return d;
}

// Gives the place of one capture entry, ending for example in "/Eth1" when i is 1. The index must
// not be negative, since it is cast to an unsigned size. The leading part is asked of
// RecorderDesc, so it follows a change of the member's name there.
std::string EthStoragePlace(int i) {
    return RecorderDesc().PlaceOf(&CANFDRecorderCfg::Eth) + "/" + recorddesc::IndexedKey(kEthEntry, static_cast<size_t>(i));
}

// Returns the pattern with its %d still in place, for matching or filling in by the caller;
// EthStoragePlace, in contrast, fills in the number.
std::string VideoEntryPattern() { return RecorderDesc().PlaceOf(&CANFDRecorderCfg::Video) + "/" + kVideoEntry; }

std::string EthEntryPattern() { return RecorderDesc().PlaceOf(&CANFDRecorderCfg::Eth) + "/" + kEthEntry; }

// "GPS" ---------------------------------------------------------------------------------------------------

const RecordDesc<CANFDGpsCfg>& GpsDesc() {
    using R = CANFDGpsCfg;
    // The document calls the member "Mode" while the field is Type. Renaming the text to match the
    // field would lose the setting in existing documents.
    static const auto d = RecordDesc<R>("GPS")
                              .Member("Enable", &R::Enable)
                              .Member("Period", &R::Period).Factory(200)  // ms: one step of the GPS page's interval
                              .Member("Mode", &R::Type)
                              .Member("IsRtc", &R::IsRtc);
    return d;
}

void CANFDGpsCfg::SetDefaults() { GpsDesc().SetFactory(*this); }

// "FileTransfer": the upload server, the object store, the folder naming and
// the FTP options share one object. ------------------------------------------------------------------

const RecordDesc<FileTransferCfg>& FileTransferDesc() {
    using R = FileTransferCfg;
    // Four descriptions use the home "FileTransfer", each with its own struct. They can share the
    // object because no member name occurs twice among them, which a new member must respect. Here
    // the text "NICSel" belongs to the field NicSel.
    static const auto d = RecordDesc<R>("FileTransfer")
                              .Member("Enable", &R::Enable)
                              .Member("Protocol", &R::Protocol)
                              .Member("NICSel", &R::NicSel).Factory(1)
                              .Member("Host", &R::Host)
                              .Member("Port", &R::Port).Factory(23)
                              .Member("Path", &R::Path)
                              .Member("User", &R::User)
                              .Member("Pwd", &R::Pwd).Secret();
    return d;
}

// Covers only the members of FileTransferDesc. The object store, the folder naming and the FTP
// options are separate records and are not touched.
void SetFileTransferDefaults(FileTransferCfg& cfg) { FileTransferDesc().SetFactory(cfg); }

const RecordDesc<ObsStorageCfg>& ObsDesc() {
    using R = ObsStorageCfg;
    // The "OBS" prefix keeps these names apart from the server's own members in the shared object.
    // SecretKey is marked Secret; AccessKey is not.
    static const auto d = RecordDesc<R>("FileTransfer")
                              .Member("OBSAk", &R::AccessKey)
                              .Member("OBSBucket", &R::Bucket)
                              .Member("OBSEPoint", &R::EndPoint)
                              .Member("OBSSk", &R::SecretKey).Secret();
    return d;
}

const RecordDesc<CANFDDirInfo>& DirInfoDesc() {
    using R = CANFDDirInfo;
    // Describes one part of the folder name; DirNamingDesc uses it for both parts, so both always
    // offer the same five choices.
    static const auto d = RecordDesc<R>()
                              .Member("UseDevName", &R::UseDevName)
                              .Member("UseDevSN", &R::UseDevSN)
                              .Member("UseCloudSN", &R::UseCloudSN)
                              .Member("UseVINCode", &R::UseVINCode)
                              .Member("UseDate", &R::UseDate);
    return d;
}

namespace {

// A folder-name part that names nothing is left out of the document.
bool AnyInFirst(const CANFDDirNamingCfg& dn, const DocContext&) { return dn.DirInfo1.Any(); }
// Tests the second part by itself, so a document can hold "DirInfo1" without "DirInfo2" or the
// other way round.
bool AnyInSecond(const CANFDDirNamingCfg& dn, const DocContext&) { return dn.DirInfo2.Any(); }

}  // namespace

const RecordDesc<CANFDDirNamingCfg>& DirNamingDesc() {
    using R = CANFDDirNamingCfg;
    // A part with nothing chosen is not written, so its absence carries meaning. JsonReadDirNaming
    // supplies the other half of that agreement by clearing both parts first.
    static const auto d = RecordDesc<R>("FileTransfer")
                              .Member("AutoMkdir", &R::AutoMkdir)
                              .Record("DirInfo1", &R::DirInfo1, DirInfoDesc()).WrittenIf(AnyInFirst)
                              .Record("DirInfo2", &R::DirInfo2, DirInfoDesc()).WrittenIf(AnyInSecond);
    return d;
}

// Read the folder naming through this function and not through the description alone. Suppose the
// current DirInfo2 has UseDate set and the document has no "DirInfo2": without the clearing step
// the old choice could survive the read.
void JsonReadDirNaming(const cJSON* obj, CANFDDirNamingCfg& dn) {
    if (!obj) return;
    // A missing part means "nothing in the folder name": all five 0.
    dn.DirInfo1 = {};
    // Both parts are cleared before the read, never after it, so that the parts present in the
    // document are filled in on top. AutoMkdir is not cleared here.
    dn.DirInfo2 = {};
    JsonRead(obj, DirNamingDesc(), dn);
}

const RecordDesc<CANFDFtpOptions>& FtpOptionsDesc() {
    using R = CANFDFtpOptions;
    // The FTP options have no factory values in this description, and none of them is limited to
    // certain models.
    static const auto d = RecordDesc<R>("FileTransfer")
                              .Member("FtpMode", &R::FtpMode)
                              .Member("LogPutEnable", &R::LogPutEnable)
                              .Member("LogPutPeriod", &R::LogPutPeriod)
                              .Member("ErrDetectEn", &R::ErrDetectEn)
                              .Member("ErrDetectSpeedMin", &R::ErrDetectSpeedMin)
                              .Member("ErrDetectTimeout", &R::ErrDetectTimeout);
    return d;
}
