/*
 * Supplies starting values and comparison rules for the CAN FD configuration records. The channel,
 * recorder and LIN resets first apply the factory values of the record's JSON description; the
 * channel and recorder then overwrite what depends on the clock or the channel count, so that
 * order must stay.
 */
#include "app/config/CANFDCfg.h"

#include "app/config/CANFDJson.h"
#include "foundation/Utility.h"
#include "app/config/DeviceModelInfo.h"

#include <tuple>

int CanFdModelClockMHz(int typeIndex) { return GetModelFamily(typeIndex) == FamilyFdUsbJson ? 80 : 40; }

void CANFDChannelCfg::SetDefaults(int clockMHz) {
    CanChannelDesc().SetFactory(*this);
    Clk = clockMHz;
    // Bit rate is clock / (BRP * (1 + TSEG1 + TSEG2)): at 80 MHz, 80 / (1 + 59 + 20) gives 1
    // Mbit/s and 80 / (1 + 11 + 4) gives 5 Mbit/s. Any clock other than 80 takes the 40 MHz
    // timings.
    const bool fast = clockMHz == 80;
    NominalBaud = fast ? CANFDBitTiming{59, 20, 20, 1} : CANFDBitTiming{31, 8, 8, 1};
    DataBaud = fast ? CANFDBitTiming{11, 4, 4, 1} : CANFDBitTiming{5, 2, 2, 1};
}

void CANFDChannelCfg::CopyHeadFrom(const CANFDChannelCfg& other) {
    Enable = other.Enable;
    Type = other.Type;
    Mode = other.Mode;
    Clk = other.Clk;
    NominalBaud = other.NominalBaud;
    DataBaud = other.DataBaud;
    UseRes = other.UseRes;
}

void CANFDRuleSet::SetDefaults() {
    Whitelist = 1;
    IsAnd = 0;
    Rules.clear();
}

void CANFDRecorderCfg::ResetStorageBlock(CANFDStorageBlock& block, int count, const char* format, int total) {
    block.Merge = 0;
    block.Format = format ? format : "";
    block.Space.clear();
    // Returning here also keeps the division below from seeing a zero count.
    if (count < 1) {
        block.Space.push_back(100);
        return;
    }
    // Integer division drops the remainder: 80 over 3 channels gives 26 each, 78 in all.
    block.Space.assign(static_cast<size_t>(count), total / count);
}

void CANFDRecorderCfg::SetDefaults(int canCount) {
    // A reset leaves the UART block and the signal storage as they are.
    const CANFDStorageBlock uart = UART;
    const CANFDSignalStorageCfg signal = Signal;
    RecorderDesc().SetFactory(*this);
    UART = uart;
    Signal = signal;
    // The account is the device's own until it is set; the shares follow the model's channels.
    Ftp = {0, kCanFdDefaultFtpAccount, 0, kCanFdDefaultFtpAccount};
    ResetStorageBlock(CAN, canCount, "BLF", 80);
    ResetStorageBlock(GPS, 1, "GPX", 10);
    ResetStorageBlock(LIN, 1, "BLF", 10);
    Video.assign(kCanFdVideoEntries, CANFDVideoCfg{});
    Eth.assign(kCanFdEthEntries, CANFDEthStorageCfg{});
    BusMirror = {};
}

bool CANFDRecorderCfg::operator==(const CANFDRecorderCfg& o) const {
    // The ties hold references, so nothing is copied. A field added to the record takes part in
    // the comparison only once it is listed in one of them.
    const auto head = [](const CANFDRecorderCfg& r) {
        return std::tie(r.StartupRecord, r.FileSlipMode, r.FileCycle, r.FileSize, r.FtpEnable, r.RecMode,
                        r.UseDevName, r.UseVINCode, r.UseDevSN, r.UseCloudSN, r.Compress, r.Ftp.UserSet, r.Ftp.User,
                        r.Ftp.PwSet, r.Ftp.Pw);
    };
    const auto rest = [](const CANFDRecorderCfg& r) {
        return std::tie(r.CAN, r.GPS, r.LIN, r.UART, r.Video, r.Signal, r.Eth, r.BusMirror);
    };
    return head(*this) == head(o) && rest(*this) == rest(o);
}

void CANFDLinChannelCfg::SetDefaults() { LinChannelDesc().SetFactory(*this); }

bool RunsAsUart(const CANFDLinChannelCfg& lin, int type) {
    return GetModelTraits(type).LinUart && lin.Enable != 0 && lin.Mode == 1;
}

CANFDTriggerCfg NewEditorTrigger() {
    CANFDTriggerCfg trigger;
    trigger.Enable = 1;
    trigger.Repeat = 1;
    trigger.Event.Type = TrgEventKey;
    return trigger;
}
