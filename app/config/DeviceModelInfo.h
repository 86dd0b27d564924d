#pragma once
// The device models the program knows: one constant row per device-type index
// 0..24 with its configuration family, default file, menu entry, name text,
// channel counts and optional functions, plus its configuration pages in
// navigation-tree order. Beside it: the per-model flag row, the per-family USB
// row, the device-type codes used in JSON documents, searches and the cloud,
// and the traits row: what else the pages, documents and transports do
// differently per model. Code outside this file asks these columns and never
// compares a device-type index with a number.
// Indexes 13 and 14 are the menu entries "network device" and "cloud device":
// no default file, no pages, no configuration of their own.
#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int kDeviceModelCount = 25;

// The two rows that are menu entries, not device models.
constexpr int kNetworkDeviceEntry = 13;
constexpr int kCloudDeviceEntry = 14;

// Configuration families (column 1).
enum ModelFamily : int {
    FamilyUsbIni = 0,      // USB data logger, INI configuration
    FamilyMiniUsbIni = 1,  // mini USB data logger, INI configuration
    FamilyNetIni = 2,      // network data logger, INI configuration (and entry 13)
    FamilyFdNetJson = 3,   // CAN FD network data logger, JSON (and entry 14)
    FamilyFdUsbJson = 4,   // CAN FD USB data logger, JSON
    FamilyUnknown = 5,     // what the lookups answer for an index without a row
};

// Satellite-positioning mask bits (column 9).
constexpr int kGnssBeiDou = 0x01;
constexpr int kGnssGps = 0x02;

// The columns of one model row, in column order. Column 12 is read by nothing
// and is not kept.
struct DeviceModelRow {
    int Index;              // 0: equals the row number
    int Family;             // 1: ModelFamily
    const wchar_t* DefaultFile;  // 2: default configuration file name (empty for 13, 14)
    int MenuCommandId;      // 3: command of the device-model menu entry; 0 = none
    int NameStringId;       // 4: string id of the model name
    int CanCount;           // 5
    int LinCount;           // 6
    int DoCount;            // 7
    int DiCount;            // 8
    int GnssMask;           // 9: kGnssBeiDou | kGnssGps (bit 4 marks rows 11, 12)
    int HasMobile;          // 10: 4G network
    int UsbModel;           // 11: USB model of families 0 and 4 (informational)
    int HasStorage;         // 13: records to a storage card
    int HasKey;             // 14: push button
    int HasCloud;           // 15: cloud service
    int HasP32960;          // 16: GB/T 32960 reporting
    int HasWifi;            // 17
    int HasEthernet;        // 18
};

class DeviceModelInfo {
public:
    // Stores the columns and fills the page list of row.Index.
    explicit DeviceModelInfo(const DeviceModelRow& row);

    const DeviceModelRow& Row() const { return m_row; }
    const std::vector<int>& PageIds() const { return m_pageIds; }

    // Appends the page list of a device-type index; nothing for 13, 14 or an
    // index outside 0..24.
    void FillPageIds(int index);
    // The first id of the list that is a page (10 or more); 10 when none is.
    int GetFirstPageId() const;

private:
    DeviceModelRow m_row;
    std::vector<int> m_pageIds;
};

// The 25 objects, indexed by device-type index, built on the first call (safe
// against concurrent first calls) and read-only afterwards.
const std::array<const DeviceModelInfo*, kDeviceModelCount>& GetDeviceModelTable();

// The row object of an index: the slot of the index when its column 0 matches,
// else the first slot whose column 0 does; null when none does.
const DeviceModelInfo* FindDeviceModel(int index);

int GetModelMenuCommandId(int index);                 // 0 without a row
int GetModelNameStringId(int index);                  // 0 without a row
int GetModelFamily(int index);                        // FamilyUnknown without a row
std::wstring GetModelDefaultConfigFile(int index);    // "defconfig.dtu" without a row

// A device model: an index with a row that is not one of the two menu entries.
bool IsDeviceModel(int index);
// Device models by family: the CAN FD loggers on the network (family 3) and on
// USB (family 4), and both; the network loggers with INI configuration (family 2).
bool IsCanFdNetModel(int index);
bool IsCanFdUsbModel(int index);  // also: an 80 MHz CAN clock, no bus-load reporting
bool IsCanFdModel(int index);
bool IsNetIniModel(int index);

// Channel counts the configuration classes copy from their row.
struct ModelChannelCounts {
    std::int32_t NChan = 0;        // CAN channels (column 5)
    std::int32_t NLin = 0;         // LIN channels (column 6)
    std::int32_t NDi = 0;          // digital inputs (column 8)
    std::int32_t Positioning = 0;  // 1 when column 9 is above 0
};
// The counts of index's row; false (out untouched) when the index is not
// 0..24 or its row is missing.
bool GetModelChannelCounts(int index, ModelChannelCounts* out);

// Per-model traits ---------------------------------------------------------------
// What the configuration pages, the documents and the transports do differently
// per model, one named column each. An index without a row answers what every
// model not named in a column does.
struct ModelTraits {
    // Channels and filters
    int FilterRangeLimit;        // ID ranges all channels of an ID-range filter hold together
    bool IsoOnlyController;      // CAN FD channels run "CANFD ISO" only
    int CascadeSlaves;           // slaves a cascade master numbers after its own channels
    bool LinUart;                // a LIN channel may run as UART
    // Recording
    int FileSizeMinMB;           // smallest record-file size
    int TimedIntervalMinMs;      // smallest interval of timed recording
    bool FileDuration;           // the single-file duration is set
    bool BlfRecordFormat;        // the storage page offers BLF beside CRF
    int EthStorageChannels;      // Ethernet capture channels of the CAN FD recorder
    bool RecorderFtp;            // the CAN FD recorder page offers its FTP box
    bool RecorderCompresses;     // the CAN FD recorder always compresses, whatever its box says
    bool NoRecordingSetup;       // record-file, record-mode and file-upload pages load and save nothing
    // Positioning and I/O
    bool GpsHeading;             // GPS records may carry the heading angle
    bool GpsRtcTime;             // GPS records may take the RTC time
    bool DiKeyOnly;              // a DI serves as simulated key only
    bool NoGpsAreaAlarm;         // no "GPS area" alarm cause for the DOs, positioning or not
    // Classic network settings
    bool IniWifiSection;         // the INI configuration carries the WiFi interface
    bool ApnReadOnly;            // the APN is shown but not edited
    bool NetTransferResume;      // network transfer: resuming after a loss
    bool NetTransferEncryption;  // network transfer: encryption and debug log
    bool NetTransferCompression; // network transfer: compression
    bool ClassicFileUpload;      // file upload by SFTP or bucket, "自动" interface first, interface fixed
    bool UploadBucketFields;     // the file-upload page shows the bucket fields
    // CAN FD network interfaces (network page, "NIC" of the document)
    bool NicGeneral;             // general Ethernet
    bool NicAutomotive;          // automotive Ethernet (page tab)
    bool NicDns;                 // name servers
    bool NicWifi;                // WiFi module and its address
    bool NicMobile;              // mobile network switch
    bool Wifi5gAccessPoint;      // the access point runs on 5 GHz, on channels 40, 149, 153, 161
    bool ForwardsAsClientOnly;   // data forwarding as TCP client only
    int VinChannels;             // CAN channels the VIN request dialog offers (4 at least)
    // What the network device set-up dialog offers
    bool SetupWifi;
    bool Setup5g;
    bool SetupLte;
    bool SetupNtp;
    // Cloud
    bool CloudDeviceList;        // opens from the cloud device list
    bool CloudRealTimeOnly;      // classic cloud page: real-time upload only
    bool CloudStatusIni;         // status through the cloud comes as INI text
    bool CloudBatchConfig;       // batch configuration through the cloud
    // Up to this firmware the device serves no record data to the cloud; null: any firmware does.
    const char* LastFirmwareWithoutCloudData;
};
const ModelTraits& GetModelTraits(int index);

// The models probed, in order, to find which one is attached over USB.
std::span<const int> UsbDetectionOrder();

// Per-model flags -----------------------------------------------------------
struct ModelFlagRow {
    std::int32_t Index;
    BYTE Flag[5];  // 0..2 unused; 3: status poll and pause/resume; 4: clear storage
};
constexpr int kModelFlagStatusPoll = 3;
constexpr int kModelFlagClearStorage = 4;
// The flag row of an index 0..24; null otherwise.
const ModelFlagRow* GetModelFlagRow(int index);
// The flag of an index, 0 for an index without a row or a flag outside 0..4.
int GetModelFlag(int index, int flag);

// Per-family USB row ----------------------------------------------------------
struct DeviceInterfaceGuid {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
    bool IsNull() const;
};
struct ModelFamilyUsbRow {
    std::int32_t Family;
    std::int32_t UsbDevType;  // device type handed to the USB device library
    DeviceInterfaceGuid InterfaceGuid;
};
constexpr int kModelFamilyUsbRows = 5;
const std::array<ModelFamilyUsbRow, kModelFamilyUsbRows>& GetModelFamilyUsbTable();
// The first family row of index's family; null for families without one (2, 3)
// and for an index without a row.
const ModelFamilyUsbRow* FindModelUsbRow(int index);

// Connection kinds -------------------------------------------------------------
// How a device is reached (DevConnectInfo::ConnKind); every other value means
// "no device". A kind's operations are its transport's (app/comm); what the
// program needs to know of a kind without asking a device is its row below.
// Code outside app/comm asks these columns (IDeviceMgr::Connection for the
// current device) and never compares a connection kind.
enum DevConnKind : std::int32_t {
    DevConnNone = 0,
    DevConnUsb = 1,
    DevConnTervixNet = 2,    // TERVIX network protocol
    DevConnTervixFdNet = 3,  // TERVIXFD network protocol
    DevConnCloud = 4,
};

// What names a device on screen beside its model.
enum class DeviceAddress {
    None,     // a USB device is the one at its index
    Ip,       // its IP text
    CloudId,  // its id in the cloud account
};
// How the device guards the commands that change it with its password.
enum class DevicePasswordGate {
    None,         // no password
    StateWord,    // its password state word tells whether one is on and remembered
    EachCommand,  // every guarded command asks the device (VerifyDevicePassword)
};
// How a JSON configuration is read from the device.
enum class JsonConfigRead {
    None,           // not at all
    WholeImage,     // one read of the whole document
    SizeThenImage,  // its size first, then a read of that many bytes
};
// How the versions of the board record read on screen.
enum class BoardVersionForm {
    Bcd,                // both words as BCD versions
    BcdAndBuildByte,    // and the firmware's build from the low byte of extra word 0, as BCD
    BcdAndBuildWords,   // and the hardware's build from extra word 0, the firmware's from extra word 1
    VersionWords,       // both words as version words
};

struct ConnectionKindRow {
    std::int32_t Kind = DevConnNone;
    // Devices are opened and closed by their index, counted by their USB
    // interfaces and chosen by their model; the others are reached at their
    // address, and the one chosen is the one there is.
    bool OpensDevices = false;
    // The device-menu entry its devices are chosen from (a model-table row);
    // -1: the model's own entry.
    int MenuEntry = -1;
    DeviceAddress Address = DeviceAddress::None;
    // The model families (bit 1 << ModelFamily) whose devices may be reached
    // this way (through the cloud account: those of them with the cloud service).
    std::uint32_t Families = 0;
    // Its network settings (addresses, WiFi, mobile network, time server) are
    // read and written over the connection itself.
    bool NetworkSettings = false;
    // Its configuration is the one the device holds: fetched as soon as such a
    // device is chosen, offered once the device has restored its factory settings.
    bool ConfigFromDevice = false;
    // The device restores its factory settings by command; without it the
    // factory configuration is written to it.
    bool RestoresFactory = false;
    // A device that refuses to restore them gets the factory configuration written instead.
    bool WritesFactoryConfigWhenRefused = false;
    DevicePasswordGate Password = DevicePasswordGate::None;
    JsonConfigRead ConfigRead = JsonConfigRead::None;
    BoardVersionForm Versions = BoardVersionForm::Bcd;
    // A device of the user's cloud account: it stays open in the cloud library
    // while it is current, and its record data and the batch configuration go
    // through the account.
    bool CloudAccount = false;
    // Pausing and resuming the recording ask first: the device may be under
    // configuration through the cloud service at that moment.
    bool ConfirmsRecordingCommands = false;
    // Its network and cloud settings carry the connection itself: the pages
    // show them but do not change them.
    bool LinkSettingsReadOnly = false;
    // A running firmware update can be told to stop between its steps.
    bool CancelsFirmwareUpdate = false;
    // Its firmware transfer ends by itself within limits of its own (each
    // piece's answer waited for a bounded time, a bounded number of tries) and
    // says how it ended: a slow transfer is followed to that end, not judged
    // by how fast its figure moves.
    bool EndsFirmwareTransferItself = false;
    // The device reports its check of a firmware image it got; without it the
    // firmware state it answers is a fixed word, not the device's.
    bool ChecksFirmware = false;
    // The device takes DBC and signal files through its protocol's file exchange.
    bool DeviceFiles = false;
    // The device restarts by command.
    bool RestartCommand = false;

    // Its devices are chosen by their model from the model's own menu entry.
    bool ChosenByModel() const { return MenuEntry < 0; }
    // A device of that model (a device model, not a menu entry) may be reached this way.
    bool Reaches(int model) const;
};
// The row of a connection kind; the row of "no device" for any other value.
const ConnectionKindRow& GetConnectionKind(int kind);
// Every kind's row, "no device" first.
std::span<const ConnectionKindRow> ConnectionKinds();
// The model-table row whose device-menu entry chooses a device of that model
// reached that way: the model's own for a device chosen by its model (a
// network model never is), else the kind's entry.
int DeviceMenuEntry(int model, int kind);

// Device-type codes -------------------------------------------------------------
struct DevTypeCodeRow {
    std::int32_t Index;
    std::int32_t Code;
    const char* ModelName;   // 8-bit text
    const char* CloudGroup;  // cloud group sent when a device is added
};
constexpr int kDevTypeCodeRows = 13;
// The 13 rows, in table order, followed by the end row {128, 0, "", ""}.
const std::array<DevTypeCodeRow, kDevTypeCodeRows + 1>& GetDevTypeCodeTable();
// Code -> index: on the first row whose code matches, *model = its index and
// 1; otherwise 0 with *model untouched.
int GetModelByCloudTypeCode(int code, int* model);
// Index -> row; null when the index has no code.
const DevTypeCodeRow* FindDevTypeCodeRow(int index);
