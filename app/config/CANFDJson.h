#pragma once
// Section writers and readers of the CAN FD configuration document. A writer
// takes a record and returns a new JSON object (null when it cannot be built)
// that the caller attaches; a reader takes the section's object, or null when
// the member is missing (then it leaves the record alone), and fills the
// record, setting every field it reads (a member missing inside a present
// section reads as 0 or empty). The network protocol uses the interface, DNS,
// time-server and WiFi readers and writers directly.
#include "app/config/CANFDCfg.h"
#include "app/config/CANFDJsonValue.h"
#include "app/config/RecordDesc.h"

#include <cstdint>
#include <string>
#include <vector>

struct cJSON;

// Lists written at most (the first entries).
constexpr int kCanFdMaxChannels = 24;
constexpr int kCanFdMaxPeriodMsgs = 32;
constexpr int kCanFdMaxRules = 32;
constexpr int kCanFdMaxForwarders = 16;
constexpr int kCanFdMaxLinChannels = 4;
constexpr int kCanFdMaxUdsTargetsRead = 10;

// A frame's data (Data, DataLen) as a rule of its key: an array of as many
// bytes as the length; read back, the length is the number of elements.
template <class R>
void JsonWriteFrameData(cJSON* obj, const std::string& key, const R& r, const DocContext&) {
    JsonAddChild(obj, key.c_str(), JsonMakeByteArray(r.Data, r.DataLen, kCanFdMaxData));
}
template <class R>
void JsonReadFrameData(const cJSON* obj, const std::string& key, R& r, const DocContext&) {
    r.DataLen = JsonReadIntArray(JsonMember(obj, key.c_str()), r.Data, kCanFdMaxData);
}

// Head, channels, low power, DBC flags, LIN and cascade ------------------------------------
// "DevName" and "DevType" of the document's root; DevType's factory value -1
// (below 1: the next document takes the model's code).
const RecordDesc<CANFDDeviceCfg>& HeadDesc();
const RecordDesc<CANFDDeviceCfg>& BuzzerDesc();  // "Buzzer"
// Where a channel's and a LIN channel's objects lie ("%d": the channel).
constexpr const char* kCanFdChannelPlace = "CAN/CAN%d";
constexpr const char* kCanFdLinPlace = "LIN/LIN%d";
// One "CANn" object; the bus load object only for the network models
// (DocContext::typeIndex).
const RecordDesc<CANFDChannelCfg>& CanChannelDesc();
const RecordDesc<CANFDBitTiming>& BitTimingDesc();
const RecordDesc<CANFDPeriodSendMsg>& PeriodMsgDesc();
const RecordDesc<CANFDLowPowerCfg>& LowPowerDesc();  // "CAN/LowPower"

const RecordDesc<CANFDDbcChannelCfg>& DbcChannelDesc();
cJSON* JsonWriteDbc(const std::vector<CANFDDbcChannelCfg>& list);
// One entry per channel below canCount ({0, 0} for a missing member).
void JsonReadDbc(const cJSON* obj, int canCount, std::vector<CANFDDbcChannelCfg>& list);

// One "LINn" object; its factory values are the channel's.
const RecordDesc<CANFDLinChannelCfg>& LinChannelDesc();
// The "LIN" object of the first kCanFdMaxLinChannels entries.
cJSON* JsonWriteLinList(const std::vector<CANFDLinChannelCfg>& list);
// One entry per member of the object (at most kCanFdMaxLinChannels): "LINj"
// when present, else the factory entry.
void JsonReadLinList(const cJSON* obj, std::vector<CANFDLinChannelCfg>& list);

const RecordDesc<CANFDCascadeSlaveCfg>& CascadeSlaveDesc();
const RecordDesc<CANFDCascadeCfg>& CascadeDesc();

// Filter rules, rule sets and record mode -------------------------------------------------
cJSON* JsonWriteFilterRule(const CANFDFilterRule& rule);
void JsonReadFilterRule(const cJSON* obj, CANFDFilterRule& rule);
cJSON* JsonWriteRuleList(const std::vector<CANFDFilterRule>& rules);
// Empties the list, also for a missing object.
void JsonReadRuleList(const cJSON* obj, std::vector<CANFDFilterRule>& rules);
cJSON* JsonWriteRuleSet(const CANFDRuleSet& set, bool withWhitelist);
void JsonReadRuleSet(const cJSON* obj, CANFDRuleSet& set, bool withWhitelist);
// Adds the rule-set members to an existing object (the CAN-message event's "Args").
void JsonAddRuleSetMembers(cJSON* obj, const CANFDRuleSet& set, bool withWhitelist);
// "Filter"; a fresh record with its factory values has no rules.
const RecordDesc<CANFDFilterCfg>& FilterDesc();
cJSON* JsonWriteCondTrg(const CANFDRecordModeCfg& rm);
cJSON* JsonWritePreTrg(const CANFDRecordModeCfg& rm);
void JsonReadPreTrg(const cJSON* obj, CANFDRecordModeCfg& rm);
cJSON* JsonWriteRecordMode(const CANFDRecordModeCfg& rm);
void JsonReadRecordMode(const cJSON* obj, CANFDRecordModeCfg& rm);

// Network interfaces, forwarding, cloud and MQTT ------------------------------------------
// withBridge: the vehicle interface (kind 10); withMac false for the file form.
cJSON* JsonWriteNic(const CANFDNicCfg& nic, bool withBridge, bool withMac = true);
void JsonReadNic(const cJSON* obj, CANFDNicCfg& nic, bool withBridge);
cJSON* JsonWriteDns(const CANFDDnsCfg& dns);
void JsonReadDns(const cJSON* obj, CANFDDnsCfg& dns);
cJSON* JsonWriteWifiModule(const CANFDWifiModuleCfg& w);
void JsonReadWifiModule(const cJSON* obj, CANFDWifiModuleCfg& w);
cJSON* JsonWriteMobile(std::int32_t enable);
cJSON* JsonWriteNtp(const CANFDNtpCfg& ntp);
void JsonReadNtp(const cJSON* obj, CANFDNtpCfg& ntp);
cJSON* JsonWriteForwarder(const CANFDForwarderCfg& f);
void JsonReadForwarder(const cJSON* obj, CANFDForwarderCfg& f);
cJSON* JsonWriteForwarderList(const std::vector<CANFDForwarderCfg>& list);
// "Forwarder0".. until the first missing number, at most kCanFdMaxForwarders.
void JsonReadForwarderList(const cJSON* obj, std::vector<CANFDForwarderCfg>& list);
cJSON* JsonWriteStringList(const std::vector<std::string>& list);
void JsonReadStringList(const cJSON* array, std::vector<std::string>& list);
cJSON* JsonWriteCloud(const CANFDCloudCfg& c, bool withEthName = true);
void JsonReadCloud(const cJSON* obj, CANFDCloudCfg& c);
// The record's constructor gives its factory values (ServerAddr "0.0.0.0").
const RecordDesc<CANFDMqttCfg>& MqttDesc();
void JsonReadStatUpload(const cJSON* obj, CANFDStatUploadCfg& s);

// Recorder, GPS and file transfer --------------------------------------------------------
// Ethernet capture channels of a model: 6 for indexes 19 and 20, else 2.
int GetEthCaptureCount(int typeIndex);
// withMedia false for the USB models: no "Video" and "Eth".
cJSON* JsonWriteRecorder(const CANFDRecorderCfg& r, int typeIndex, bool withMedia = true);
void JsonReadRecorder(const cJSON* obj, CANFDRecorderCfg& r, int typeIndex);
cJSON* JsonWriteStorageBlock(const CANFDStorageBlock& b);
void JsonReadStorageBlock(const cJSON* obj, CANFDStorageBlock& b);
cJSON* JsonWriteVideo(const std::vector<CANFDVideoCfg>& list);
void JsonReadVideo(const cJSON* obj, std::vector<CANFDVideoCfg>& list);
void JsonReadSignalBlock(const cJSON* obj, CANFDSignalStorageCfg& s);
cJSON* JsonWriteEth(const std::vector<CANFDEthStorageCfg>& list, int typeIndex);
void JsonReadEth(const cJSON* obj, std::vector<CANFDEthStorageCfg>& list, int typeIndex);
cJSON* JsonWriteBusMirror(const CANFDBusMirrorCfg& b);
void JsonReadBusMirror(const cJSON* obj, CANFDBusMirrorCfg& b);
cJSON* JsonWriteGps(const CANFDGpsCfg& g);
void JsonReadGps(const cJSON* obj, CANFDGpsCfg& g);
cJSON* JsonWriteFileTransfer(const FileTransferCfg& ft);
void JsonWriteObs(cJSON* obj, const ObsStorageCfg& obs);
void JsonWriteDirNaming(cJSON* obj, const CANFDDirNamingCfg& dn);
void JsonWriteFtpOptions(cJSON* obj, const CANFDFtpOptions& fo);
void JsonReadFileTransfer(const cJSON* obj, FileTransferCfg& ft);
void JsonReadDirNaming(const cJSON* obj, CANFDDirNamingCfg& dn);
void JsonReadFtpOptions(const cJSON* obj, CANFDFtpOptions& fo);
void JsonReadObs(const cJSON* obj, ObsStorageCfg& obs);

// Triggers and vehicle diagnostics --------------------------------------------------------
// One "TriggerN" object: its event and its actions (a JSON array, read with
// one working action carried from each to the next, at most
// kCanFdMaxTriggerActions).
const RecordDesc<CANFDTriggerCfg>& TriggerDesc();
// "Type" and "Args": the arguments as the type's description gives them.
const RecordDesc<CANFDTriggerEventCfg>& TriggerEventDesc();
const RecordDesc<CANFDTriggerActionCfg>& TriggerActionDesc();
// The members of a type's "Args" (no members for a type without arguments).
const RecordDesc<CANFDTriggerEventCfg>& TriggerEventArgsDesc(std::int32_t type);
const RecordDesc<CANFDTriggerActionCfg>& TriggerActionArgsDesc(std::int32_t type);
const RecordDesc<CANFDMsgTimeoutCfg>& MsgTimeoutDesc();
const RecordDesc<CANFDSignalCondition>& SignalConditionDesc();
const RecordDesc<CANFDSendMsg>& ActionMsgDesc();
cJSON* JsonWriteTriggerList(const std::vector<CANFDTriggerCfg>& list);
// Numbers 0..31 probed; present ones appended in order, gaps skipped.
void JsonReadTriggerList(const cJSON* obj, std::vector<CANFDTriggerCfg>& list);
// Where a trigger's object lies ("%d": its number).
constexpr const char* kCanFdTriggerPlace = "Trigger/Trigger%d";
constexpr const char* kCanFdEventArgsPlace = "Trigger/Trigger%d/Event/Args";
const RecordDesc<VinRequestTarget>& VinTargetDesc();
// A present "UDS" object sets the whole record: read it into a fresh one.
const RecordDesc<CANFDUdsCfg>& UdsDesc();
