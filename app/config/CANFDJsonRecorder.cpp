// "Recorder", "GPS" and "FileTransfer".
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"
#include "app/config/DeviceModelInfo.h"

#include <cjson/cJSON.h>

#include <algorithm>

int GetEthCaptureCount(int typeIndex) { return GetModelTraits(typeIndex).EthStorageChannels; }

// Storage blocks ---------------------------------------------------------------------------------

cJSON* JsonWriteStorageBlock(const CANFDStorageBlock& b) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Merge", b.Merge);
    JsonAddText(obj, "Format", b.Format);
    cJSON* space = cJSON_CreateArray();
    for (std::int32_t v : b.Space) {
        cJSON* n = cJSON_CreateNumber(v);
        if (!n || !cJSON_AddItemToArray(space, n)) cJSON_Delete(n);
    }
    JsonAddChild(obj, "Space", space);
    return obj;
}

void JsonReadStorageBlock(const cJSON* obj, CANFDStorageBlock& b) {
    if (!obj) return;
    b.Merge = JsonReadI32(obj, "Merge");
    b.Format = JsonReadText(obj, "Format");
    const cJSON* space = JsonMember(obj, "Space");
    if (!space) return;
    b.Space.clear();
    if (!cJSON_IsArray(space)) return;
    for (const cJSON* el = space->child; el; el = el->next) b.Space.push_back(JsonItemI32(el));
}

cJSON* JsonWriteBusMirror(const CANFDBusMirrorCfg& b) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    cJSON* space = cJSON_CreateArray();
    cJSON* n = cJSON_CreateNumber(b.Space);
    if (!n || !cJSON_AddItemToArray(space, n)) cJSON_Delete(n);
    JsonAddChild(obj, "Space", space);
    JsonAddText(obj, "Format", b.Format);
    return obj;
}

void JsonReadBusMirror(const cJSON* obj, CANFDBusMirrorCfg& b) {
    if (!obj) return;
    // A "Space" that is not a non-empty array keeps the share it had.
    const cJSON* space = JsonArrayMember(obj, "Space");
    if (space && space->child) b.Space = JsonItemI32(space->child);
    b.Format = JsonReadText(obj, "Format");
}

// Video, signal, Ethernet capture -------------------------------------------------------------------

cJSON* JsonWriteVideo(const std::vector<CANFDVideoCfg>& list) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    for (int i = 0; i < kCanFdVideoWritten; ++i) {
        const CANFDVideoCfg v = static_cast<size_t>(i) < list.size() ? list[i] : CANFDVideoCfg{};
        cJSON* e = cJSON_CreateObject();
        JsonAddI32(e, "Enable", v.Enable);
        JsonAddI32(e, "Space", v.Space);
        JsonAddText(e, "Src", WideToAnsi(v.Src));
        JsonAddChild(obj, StrAppendInt("Chn", i).c_str(), e);
    }
    return obj;
}

void JsonReadVideo(const cJSON* obj, std::vector<CANFDVideoCfg>& list) {
    if (!obj) return;
    list.assign(kCanFdVideoWritten, CANFDVideoCfg{});
    for (int i = 0; i < kCanFdVideoWritten; ++i) {
        const cJSON* e = JsonSection(obj, StrAppendInt("Chn", i).c_str());
        if (!e) continue;
        list[i].Enable = JsonReadI32(e, "Enable");
        list[i].Space = JsonReadI32(e, "Space");
        list[i].Src = AnsiToWide(JsonReadText(e, "Src"));
    }
}

void JsonReadSignalBlock(const cJSON* obj, CANFDSignalStorageCfg& s) {
    if (!obj) return;
    s.Enable = JsonReadI32(obj, "Enable");
    s.Space = JsonReadI32(obj, "Space");
}

cJSON* JsonWriteEth(const std::vector<CANFDEthStorageCfg>& list, int typeIndex) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    const size_t n = std::min({list.size(), static_cast<size_t>(GetEthCaptureCount(typeIndex)),
                               static_cast<size_t>(kCanFdEthEntries)});
    for (size_t i = 0; i < n; ++i) {
        cJSON* e = cJSON_CreateObject();
        JsonAddI32(e, "Enable", list[i].Enable);
        JsonAddI32(e, "Space", list[i].Space);
        JsonAddText(e, "Filter", list[i].Filter);
        JsonAddText(e, "Format", list[i].Format);
        JsonAddChild(obj, StrAppendInt("Eth", static_cast<int>(i)).c_str(), e);
    }
    return obj;
}

void JsonReadEth(const cJSON* obj, std::vector<CANFDEthStorageCfg>& list, int typeIndex) {
    if (!obj) return;
    list.assign(kCanFdEthEntries, CANFDEthStorageCfg{});
    const int n = std::min(GetEthCaptureCount(typeIndex), kCanFdEthEntries);
    for (int i = 0; i < n; ++i) {
        const cJSON* e = JsonSection(obj, StrAppendInt("Eth", i).c_str());
        list[i].Enable = JsonReadI32(e, "Enable");
        list[i].Space = JsonReadI32(e, "Space");
        list[i].Filter = JsonReadText(e, "Filter");
        list[i].Format = JsonReadText(e, "Format");
    }
}

// "Recorder" ------------------------------------------------------------------------------------------

cJSON* JsonWriteRecorder(const CANFDRecorderCfg& r, int typeIndex, bool withMedia) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "StartupRecord", r.StartupRecord);
    JsonAddI32(obj, "FileSlipMode", r.FileSlipMode);
    JsonAddI32(obj, "FileCycle", r.FileCycle);
    JsonAddI32(obj, "FileSize", r.FileSize);
    JsonAddI32(obj, "FtpEnable", r.FtpEnable);
    JsonAddI32(obj, "Compress", r.Compress);
    JsonAddI32(obj, "RecMode", r.RecMode);
    JsonAddI32(obj, "UseDevName", r.UseDevName);
    JsonAddI32(obj, "UseVINCode", r.UseVINCode);
    JsonAddI32(obj, "UseDevSN", r.UseDevSN);
    JsonAddI32(obj, "UseCloudSN", r.UseCloudSN);
    if (r.Ftp.UserSet) JsonAddText(obj, "FtpUser", r.Ftp.User);
    if (r.Ftp.PwSet) JsonAddText(obj, "FtpPw", r.Ftp.Pw);
    if (withMedia) JsonAddChild(obj, "Video", JsonWriteVideo(r.Video));
    cJSON* signal = cJSON_CreateObject();
    JsonAddI32(signal, "Enable", r.Signal.Enable);
    JsonAddI32(signal, "Space", r.Signal.Space);
    JsonAddChild(obj, "Signal", signal);
    if (withMedia) JsonAddChild(obj, "Eth", JsonWriteEth(r.Eth, typeIndex));
    cJSON* types = cJSON_CreateObject();
    JsonAddChild(types, "CAN", JsonWriteStorageBlock(r.CAN));
    JsonAddChild(types, "GPS", JsonWriteStorageBlock(r.GPS));
    JsonAddChild(types, "LIN", JsonWriteStorageBlock(r.LIN));
    JsonAddChild(types, "UART", JsonWriteStorageBlock(r.UART));
    JsonAddChild(types, "BUSMIRROR", JsonWriteBusMirror(r.BusMirror));
    JsonAddChild(obj, "DataType", types);
    return obj;
}

namespace {

// A present account member sets its flag, so the account is written again on
// the next save; a missing one gives the device's default account.
void ReadAccountText(const cJSON* obj, const char* name, std::string& text, std::uint8_t& setFlag) {
    const cJSON* item = JsonMember(obj, name);
    if (!item) {
        text = kCanFdDefaultFtpAccount;
        return;
    }
    text = JsonGetString(item);
    setFlag = 1;
}

}  // namespace

void JsonReadRecorder(const cJSON* obj, CANFDRecorderCfg& r, int typeIndex) {
    if (!obj) return;
    r.StartupRecord = JsonReadI32(obj, "StartupRecord");
    r.FileSlipMode = JsonReadI32(obj, "FileSlipMode");
    r.FileCycle = JsonReadI32(obj, "FileCycle");
    r.FileSize = JsonReadI32(obj, "FileSize");
    r.FtpEnable = JsonReadI32(obj, "FtpEnable");
    ReadAccountText(obj, "FtpUser", r.Ftp.User, r.Ftp.UserSet);
    ReadAccountText(obj, "FtpPw", r.Ftp.Pw, r.Ftp.PwSet);
    r.Compress = JsonReadI32(obj, "Compress");
    r.RecMode = JsonReadI32(obj, "RecMode");
    r.UseDevName = JsonReadI32(obj, "UseDevName");
    r.UseVINCode = JsonReadI32(obj, "UseVINCode");
    r.UseDevSN = JsonReadI32(obj, "UseDevSN");
    r.UseCloudSN = JsonReadI32(obj, "UseCloudSN");
    JsonReadVideo(JsonSection(obj, "Video"), r.Video);
    JsonReadSignalBlock(JsonSection(obj, "Signal"), r.Signal);
    JsonReadEth(JsonSection(obj, "Eth"), r.Eth, typeIndex);
    if (const cJSON* types = JsonSection(obj, "DataType")) {
        JsonReadStorageBlock(JsonSection(types, "CAN"), r.CAN);
        JsonReadStorageBlock(JsonSection(types, "GPS"), r.GPS);
        JsonReadStorageBlock(JsonSection(types, "LIN"), r.LIN);
        JsonReadStorageBlock(JsonSection(types, "UART"), r.UART);
        JsonReadBusMirror(JsonSection(types, "BUSMIRROR"), r.BusMirror);
    }
}

// "GPS" ---------------------------------------------------------------------------------------------------

cJSON* JsonWriteGps(const CANFDGpsCfg& g) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Enable", g.Enable);
    JsonAddU32(obj, "Period", g.Period);
    JsonAddI32(obj, "Mode", g.Type);
    JsonAddI32(obj, "IsRtc", g.IsRtc);
    return obj;
}

void JsonReadGps(const cJSON* obj, CANFDGpsCfg& g) {
    if (!obj) return;
    g.Enable = JsonReadI32(obj, "Enable");
    g.Period = JsonReadU32(obj, "Period");
    g.Type = JsonReadI32(obj, "Mode");
    g.IsRtc = JsonReadI32(obj, "IsRtc");
}

// "FileTransfer" ------------------------------------------------------------------------------------------

cJSON* JsonWriteFileTransfer(const FileTransferCfg& ft) {
    cJSON* obj = cJSON_CreateObject();
    if (!obj) return nullptr;
    JsonAddI32(obj, "Enable", ft.Enable);
    JsonAddI32(obj, "Protocol", ft.Protocol);
    JsonAddI32(obj, "NICSel", ft.NicSel);
    JsonAddText(obj, "Host", ft.Host);
    JsonAddI32(obj, "Port", ft.Port);
    JsonAddText(obj, "Path", ft.Path);
    JsonAddText(obj, "User", ft.User);
    JsonAddText(obj, "Pwd", ft.Pwd);
    return obj;
}

void JsonWriteObs(cJSON* obj, const ObsStorageCfg& obs) {
    JsonAddText(obj, "OBSAk", obs.AccessKey);
    JsonAddText(obj, "OBSBucket", obs.Bucket);
    JsonAddText(obj, "OBSEPoint", obs.EndPoint);
    JsonAddText(obj, "OBSSk", obs.SecretKey);
}

namespace {

cJSON* WriteDirInfo(const CANFDDirInfo& d) {
    cJSON* obj = cJSON_CreateObject();
    JsonAddI32(obj, "UseDevName", d.UseDevName);
    JsonAddI32(obj, "UseDevSN", d.UseDevSN);
    JsonAddI32(obj, "UseCloudSN", d.UseCloudSN);
    JsonAddI32(obj, "UseVINCode", d.UseVINCode);
    JsonAddI32(obj, "UseDate", d.UseDate);
    return obj;
}

void ReadDirInfo(const cJSON* obj, CANFDDirInfo& d) {
    // A missing object means "nothing in the folder name": all five 0.
    d.UseDevName = JsonReadI32(obj, "UseDevName");
    d.UseDevSN = JsonReadI32(obj, "UseDevSN");
    d.UseCloudSN = JsonReadI32(obj, "UseCloudSN");
    d.UseVINCode = JsonReadI32(obj, "UseVINCode");
    d.UseDate = JsonReadI32(obj, "UseDate");
}

}  // namespace

void JsonWriteDirNaming(cJSON* obj, const CANFDDirNamingCfg& dn) {
    JsonAddI32(obj, "AutoMkdir", dn.AutoMkdir);
    if (dn.DirInfo1.Any()) JsonAddChild(obj, "DirInfo1", WriteDirInfo(dn.DirInfo1));
    if (dn.DirInfo2.Any()) JsonAddChild(obj, "DirInfo2", WriteDirInfo(dn.DirInfo2));
}

void JsonWriteFtpOptions(cJSON* obj, const CANFDFtpOptions& fo) {
    JsonAddI32(obj, "FtpMode", fo.FtpMode);
    JsonAddI32(obj, "LogPutEnable", fo.LogPutEnable);
    JsonAddI32(obj, "LogPutPeriod", fo.LogPutPeriod);
    JsonAddI32(obj, "ErrDetectEn", fo.ErrDetectEn);
    JsonAddI32(obj, "ErrDetectSpeedMin", fo.ErrDetectSpeedMin);
    JsonAddI32(obj, "ErrDetectTimeout", fo.ErrDetectTimeout);
}

void JsonReadFileTransfer(const cJSON* obj, FileTransferCfg& ft) {
    if (!obj) return;
    ft.Enable = JsonReadI32(obj, "Enable");
    ft.Protocol = JsonReadI32(obj, "Protocol");
    ft.NicSel = JsonReadI32(obj, "NICSel");
    ft.Host = JsonReadText(obj, "Host");
    ft.Port = JsonReadI32(obj, "Port");
    ft.Path = JsonReadText(obj, "Path");
    ft.User = JsonReadText(obj, "User");
    ft.Pwd = JsonReadText(obj, "Pwd");
}

void JsonReadDirNaming(const cJSON* obj, CANFDDirNamingCfg& dn) {
    if (!obj) return;
    dn.AutoMkdir = JsonReadI32(obj, "AutoMkdir");
    ReadDirInfo(JsonSection(obj, "DirInfo1"), dn.DirInfo1);
    ReadDirInfo(JsonSection(obj, "DirInfo2"), dn.DirInfo2);
}

void JsonReadFtpOptions(const cJSON* obj, CANFDFtpOptions& fo) {
    if (!obj) return;
    fo.FtpMode = JsonReadI32(obj, "FtpMode");
    fo.LogPutEnable = JsonReadI32(obj, "LogPutEnable");
    fo.LogPutPeriod = JsonReadI32(obj, "LogPutPeriod");
    fo.ErrDetectEn = JsonReadI32(obj, "ErrDetectEn");
    fo.ErrDetectSpeedMin = JsonReadI32(obj, "ErrDetectSpeedMin");
    fo.ErrDetectTimeout = JsonReadI32(obj, "ErrDetectTimeout");
}

void JsonReadObs(const cJSON* obj, ObsStorageCfg& obs) {
    if (!obj) return;
    obs.AccessKey = JsonReadText(obj, "OBSAk");
    obs.SecretKey = JsonReadText(obj, "OBSSk");
    obs.EndPoint = JsonReadText(obj, "OBSEPoint");
    obs.Bucket = JsonReadText(obj, "OBSBucket");
}
