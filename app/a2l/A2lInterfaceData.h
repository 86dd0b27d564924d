#pragma once
// The module's CCP and XCP interface descriptions, and the XCP SEGMENT data of a memory
// segment. Every IF_DATA block of a module is offered to both readers
// (A2LParser::GenerateAsap1bCcp and A2LParser::GenerateAsap1bXcp), which fill these records
// in place: a later block replaces the numbers it gives and lets the lists grow.
//
// Field names are those of the SerializeA2l messages; numbers narrower than 32 bits keep the
// low bits of what the file wrote. Start values other than 0, false or empty are given here.
#include <cstdint>
#include <string>
#include <vector>

#include "SerializeA2l.pb.h"

// ---- XCP SEGMENT (of a memory segment, and the common parameters' segment) -----------

struct A2lXcpChecksum {
    bool valid = false;
    SerializeA2l::XcpChecksumType type = SerializeA2l::XCT_USER_DEFINED;
    bool maxBlockSizeValid = false;
    std::uint32_t maxBlockSize = 0;
    std::string externalFunction;
};

struct A2lXcpPage {
    bool valid = false;
    std::uint8_t pageNumber = 0;
    std::uint8_t ecuAccess = 0;       // SerializeA2l::XcpPage::EcuAccess
    std::uint8_t xcpReadAccess = 0;   // SerializeA2l::XcpPage::XcpReadAccess
    std::uint8_t xcpWriteAccess = 0;  // SerializeA2l::XcpPage::XcpWriteAccess
    bool initSegmentValid = false;
    std::uint8_t initSegment = 0;
};

struct A2lXcpAddressMapping {
    std::uint32_t srcAddr = 0;
    std::uint32_t destAddr = 0;
    std::uint32_t length = 0;
};

struct A2lXcpSegmentCfg {
    bool valid = false;
    std::uint8_t segNumber = 0;
    std::uint8_t totalNumberOfPages = 0;
    std::uint8_t addressExtension = 0;
    std::uint8_t compressionMethod = 0;
    std::uint8_t encryptionMethod = 0;
    A2lXcpChecksum checksum;
    std::vector<A2lXcpPage> pages;
    std::vector<A2lXcpAddressMapping> addrMappings;
    bool pgmVerifyValid = false;
    std::uint32_t pgmVerify = 0;
};

// ---- CCP ----------------------------------------------------------------------------

// One RASTER: an event channel of the ECU with its cycle.
struct A2lDaqEvent {
    std::string name;
    std::string shortName;
    std::uint8_t channel = 0;
    std::int32_t period = 0;     // SerializeA2l::CodeForScalingUnit: the time unit
    std::int32_t sampeRate = 0;  // the cycle in units of `period`
};

struct A2lAsap1bCCP {
    bool valid = false;
    std::uint16_t ccpVersion = 0;
    std::uint16_t blobVersion = 0;
    std::uint32_t croID = 0;
    std::uint32_t dtoID = 0;
    std::uint16_t stationAddr = 0;
    std::uint16_t byteOrder = 0;  // the number the file wrote
    bool checksumValid = false;
    std::uint32_t checksumType = 0;
    std::uint32_t checksumMaxBlockLen = 0;
    std::vector<A2lDaqEvent> daqEvents;
    std::vector<std::uint32_t> availableOptCmds;
    bool bytesOnlyODT = false;
};

// ---- XCP common parameters ----------------------------------------------------------

// The two alternatives are kept apart: `mode` tells which one is meant, and a block of one
// mode never leaves values in the other.
struct A2lXcpCommunicationModeSupport {
    struct Block {
        bool isSlave = false;
        std::uint8_t masterMaxBs = 0;
        std::uint8_t masterMinSt = 0;
    };
    struct Interleaved {
        std::uint8_t queueSize = 0;
    };
    bool valid = false;
    SerializeA2l::XcpCommMode mode = SerializeA2l::XCM_INTERLEAVED;
    Block block;
    Interleaved interleaved;
};

struct A2lXcpProtocolLayer {
    bool valid = false;
    std::uint16_t version = 0;
    std::uint16_t t1 = 0;
    std::uint16_t t2 = 0;
    std::uint16_t t3 = 0;
    std::uint16_t t4 = 0;
    std::uint16_t t5 = 0;
    std::uint16_t t6 = 0;
    std::uint16_t t7 = 0;
    std::uint8_t maxCto = 0;
    std::uint16_t maxDto = 0;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_MSB_LAST;
    std::uint8_t addressGranularity = 1;
    std::vector<SerializeA2l::XcpCmd> optionalCmds;
    A2lXcpCommunicationModeSupport commMode;
    std::string seedAndKeyExternalFunction;
};

struct A2lXcpStim {
    bool valid = false;
    std::uint8_t granularityOdtEntrySize = 1;
    std::uint8_t maxOdtEntrySize = 0;
    bool bitStimSupported = false;
    std::uint8_t minStStim = 0;
};

struct A2lXcpTimestamp {
    bool valid = false;
    std::uint16_t ticks = 0;
    std::uint8_t size = 0;  // bytes: 0, 1, 2 or 4
    SerializeA2l::TimestampUnit unit = SerializeA2l::TU_NS_1;
    bool fixed = false;
};

struct A2lXcpOdtEntry {
    std::uint8_t number = 0;
    std::uint32_t address = 0;
    std::uint8_t addrEx = 0;
    std::uint8_t size = 0;
    std::uint8_t bitOffset = 0;
};

struct A2lXcpOdt {
    std::uint8_t number = 0;
    std::vector<A2lXcpOdtEntry> entries;
};

struct A2lXcpDaqList {
    std::uint16_t daqListNumber = 0;
    SerializeA2l::DaqListType daqListType = SerializeA2l::DT_DAQ;
    std::uint8_t maxOdt = 0;
    std::uint8_t maxOdtEntries = 0;
    std::uint8_t firstPid = 0;
    bool isEventFixed = false;
    std::uint16_t eventFixed = 0;
    std::vector<A2lXcpOdt> predefinedOdts;
};

struct A2lXcpDaqEvent {
    std::string name;
    std::string shortName;
    std::uint16_t channelNumber = 0;
    SerializeA2l::DaqListType type = SerializeA2l::DT_DAQ;
    std::uint8_t maxDaqList = 0;
    std::uint8_t timeCycle = 0;
    std::uint8_t timeUnit = 0;
    std::uint8_t priority = 0;
    std::uint16_t complementaryBypassEventChannelNum = 0;
    SerializeA2l::EventConsistency consistency = SerializeA2l::EC_DAQ;
};

struct A2lXcpDaq {
    bool valid = false;
    bool isDynamic = false;
    std::uint16_t maxDaq = 0;
    std::uint16_t maxEventChannel = 0;
    std::uint8_t minDaq = 0;
    SerializeA2l::DaqOptimisationType optiType = SerializeA2l::DOT_DEFAULT;
    // 0 free, 1 per ODT, 3 per DAQ list: the reader's own code, carried unchanged.
    std::uint32_t addrExt = 0;
    SerializeA2l::DaqIdentificationFieldType idFieldType = SerializeA2l::DIFT_ABSOLUTE;
    std::uint8_t granularityOdtEntrySizeDaq = 1;
    std::uint8_t maxOdtEntrySizeDaq = 0;
    SerializeA2l::DaqOverloadIndication overloadIndication = SerializeA2l::DOI_NO;
    std::uint16_t daqAlternatingSupported = 0;
    bool prescalerSupported = false;
    bool resumeSupported = false;
    bool storeDaqSupported = false;
    A2lXcpStim stim;
    A2lXcpTimestamp timestamp;
    bool pidOffSupported = false;
    std::vector<A2lXcpDaqList> daqLists;
    std::vector<A2lXcpDaqEvent> daqEvents;
};

struct A2lXcpCommonParam {
    A2lXcpProtocolLayer protocol;
    A2lXcpDaq daq;
    A2lXcpSegmentCfg segment;  // no IF_DATA reader fills it: it keeps its start values
};

// ---- XCP on CAN ---------------------------------------------------------------------

struct A2lCanfdParam {
    bool valid = false;
    std::uint16_t maxDlc = 0;
    std::uint32_t canfdDataTransferBaudrate = 0;
    std::uint8_t samplePoint = 0;
    std::uint8_t btlCycles = 0;
    std::uint8_t sjw = 0;
    SerializeA2l::SyncEdge syncEdge = SerializeA2l::SE_SINGLE;
    bool maxDlcRequired = false;
    std::uint8_t secondarySamplePoint = 0;
    SerializeA2l::TransceiverDelayCompensation transeiverDelayComp = SerializeA2l::TDC_OFF;
};

struct A2lDaqListCanId {
    std::uint16_t daqListNumber = 0;
    bool variable = false;
    std::uint32_t fixed = 0;
};

struct A2lEventCanIdList {
    std::uint16_t eventNumber = 0;
    std::vector<std::uint32_t> fixed;
};

// CAN identifiers are the 32-bit numbers of the file; no bit of them is interpreted.
struct A2lCanParameter {
    std::uint16_t version = 0;
    std::uint32_t canIdBroadcast = 0;
    std::uint32_t canIdMaster = 0;
    bool canIdMasterIncremental = false;
    std::uint32_t canIdSlave = 0;
    std::uint32_t baudrate = 0;
    std::uint8_t samplePoint = 0;
    SerializeA2l::SampleRate sampleRate = SerializeA2l::SR_SINGLE;
    std::uint8_t btlCycles = 0;
    std::uint8_t sjw = 0;
    SerializeA2l::SyncEdge syncEdge = SerializeA2l::SE_SINGLE;
    bool maxDlcRequired = false;
    std::vector<A2lDaqListCanId> daqListCanIds;
    std::vector<A2lEventCanIdList> eventCanIdList;
    std::uint32_t maxBusLoad = 0;
    A2lCanfdParam canfd;
};

struct A2lXcpOnCAN {
    bool valid = false;
    A2lCanParameter can;
    A2lXcpCommonParam common;
};

// ---- entry records ------------------------------------------------------------------

struct A2lPairCan {
    std::string name;  // the TRANSPORT_LAYER_INSTANCE
    A2lXcpOnCAN can;
};

struct A2lXcp {
    bool valid = false;
    A2lXcpCommonParam common;
    A2lXcpOnCAN can;
};

struct A2lXcpPlus {
    bool valid = false;
    std::uint16_t version = 0;
    A2lXcpCommonParam common;
    std::vector<A2lPairCan> cans;
    // Instance names of the other transports; the reader leaves them empty.
    std::vector<std::string> tcps;
    std::vector<std::string> udps;
    std::vector<std::string> flxs;
    std::vector<std::string> usbs;
};

struct A2lAsap1bXCP {
    A2lXcp xcp;
    A2lXcpPlus xcpPlus;
};
