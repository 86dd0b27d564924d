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
const RecordDesc<CANFDRecordModeCfg>& RecordModeDesc();

// Network interfaces, forwarding, cloud and MQTT ------------------------------------------
// The three interfaces; CarNIC, the vehicle interface, carries the bridge options.
const RecordDesc<CANFDNicCfg>& GenNicDesc();
const RecordDesc<CANFDNicCfg>& CarNicDesc();
const RecordDesc<CANFDNicCfg>& WifiNicDesc();
// withBridge: the vehicle interface (kind 10); withMac false for the file form.
cJSON* JsonWriteNic(const CANFDNicCfg& nic, bool withBridge, bool withMac = true);
void JsonReadNic(const cJSON* obj, CANFDNicCfg& nic, bool withBridge);
const RecordDesc<CANFDDnsCfg>& DnsDesc();
cJSON* JsonWriteDns(const CANFDDnsCfg& dns);
void JsonReadDns(const cJSON* obj, CANFDDnsCfg& dns);
const RecordDesc<CANFDWifiModuleCfg>& WifiModuleDesc();
cJSON* JsonWriteWifiModule(const CANFDWifiModuleCfg& w);
void JsonReadWifiModule(const cJSON* obj, CANFDWifiModuleCfg& w);
// The mobile switch: one number.
const RecordDesc<std::int32_t>& MobileDesc();
cJSON* JsonWriteMobile(std::int32_t enable);
const RecordDesc<CANFDNtpCfg>& NtpDesc();
cJSON* JsonWriteNtp(const CANFDNtpCfg& ntp);
void JsonReadNtp(const cJSON* obj, CANFDNtpCfg& ntp);
// A record that is a list as a whole (the forwarding rules): the list itself.
inline constexpr auto TheList = [](auto& list) -> auto& { return list; };
const RecordDesc<CANFDForwarderCfg>& ForwarderDesc();
// "Forwarder0".. until the first missing number, at most kCanFdMaxForwarders,
// each read from zeros.
const RecordDesc<std::vector<CANFDForwarderCfg>>& ForwarderListDesc();
cJSON* JsonWriteStringList(const std::vector<std::string>& list);
void JsonReadStringList(const cJSON* array, std::vector<std::string>& list);
// "EthName" only for the network models (DocContext::typeIndex).
const RecordDesc<CANFDCloudCfg>& CloudDesc();
// The record's constructor gives its factory values (ServerAddr "0.0.0.0").
const RecordDesc<CANFDMqttCfg>& MqttDesc();
// Read only: the writer never produces it.
const RecordDesc<CANFDStatUploadCfg>& StatUploadDesc();

// Recorder, GPS and file transfer --------------------------------------------------------
// Ethernet capture channels of a model: 6 for indexes 19 and 20, else 2.
int GetEthCaptureCount(int typeIndex);
// "Video" and "Eth" only for the network models, "Eth" with the model's
// capture channels (DocContext::typeIndex, also when read).
const RecordDesc<CANFDRecorderCfg>& RecorderDesc();
const RecordDesc<FtpAccountCfg>& CanFdFtpAccountDesc();  // the account's members of "Recorder"
const RecordDesc<CANFDStorageBlock>& StorageBlockDesc();
const RecordDesc<CANFDBusMirrorCfg>& BusMirrorDesc();
const RecordDesc<CANFDVideoCfg>& VideoDesc();
const RecordDesc<CANFDSignalStorageCfg>& SignalStorageDesc();
const RecordDesc<CANFDEthStorageCfg>& EthStorageDesc();
// Where Ethernet capture entry i lives in the document.
std::string EthStoragePlace(int i);
// Where the entries of the video and Ethernet capture lists live, "%d" for the index.
std::string VideoEntryPattern();
std::string EthEntryPattern();
const RecordDesc<CANFDGpsCfg>& GpsDesc();
// The four records of the "FileTransfer" object, each written into it in this order.
const RecordDesc<FileTransferCfg>& FileTransferDesc();
const RecordDesc<ObsStorageCfg>& ObsDesc();
const RecordDesc<CANFDDirInfo>& DirInfoDesc();
const RecordDesc<CANFDDirNamingCfg>& DirNamingDesc();
const RecordDesc<CANFDFtpOptions>& FtpOptionsDesc();
// Reads the folder naming; a missing "DirInfo1" or "DirInfo2" reads as all 0.
void JsonReadDirNaming(const cJSON* obj, CANFDDirNamingCfg& dn);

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
constexpr const char* kCanFdActionArgsPlace = "Trigger/Trigger%d/Actions/%d/Args";
const RecordDesc<VinRequestTarget>& VinTargetDesc();
// A present "UDS" object sets the whole record: read it into a fresh one.
const RecordDesc<CANFDUdsCfg>& UdsDesc();
