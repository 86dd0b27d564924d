// The CCP and XCP readers of a module's IF_DATA blocks. Every IF_DATA block is offered to
// both; each picks out its own by the interface name and leaves the others alone. Nothing
// here fails the load: blocks with too few values are passed over, unknown words leave
// their fields as they were.
#include <algorithm>
#include <string>
#include <utility>

#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lKeywordScan.h"

namespace {

using Params = std::vector<std::string_view>;

// Word tables of the XCP blocks; the numbers are those of the record fields.
constexpr A2lWordValue kOptimisationTypes[] = {{"OPTIMISATION_TYPE_DEFAULT", 0},
                                               {"OPTIMISATION_TYPE_ODT_TYPE_16", 1},
                                               {"OPTIMISATION_TYPE_ODT_TYPE_32", 2},
                                               {"OPTIMISATION_TYPE_ODT_TYPE_64", 3},
                                               {"OPTIMISATION_TYPE_ODT_TYPE_ALIGNMENT", 4},
                                               {"OPTIMISATION_TYPE_MAX_ENTRY_SIZE", 5}};
// ADDRESS_EXTENSION_DAQ is 3 here, not the 2 of DaqAddressExtension: the device reads 3.
constexpr A2lWordValue kAddressExtensions[] = {
    {"ADDRESS_EXTENSION_FREE", 0}, {"ADDRESS_EXTENSION_ODT", 1}, {"ADDRESS_EXTENSION_DAQ", 3}};
// The codes 0 to 3 are looked up from the seventh DAQ parameter, p[6], in
// GenerateXcpCommonParameter.
constexpr A2lWordValue kIdentificationFields[] = {{"IDENTIFICATION_FIELD_TYPE_ABSOLUTE", 0},
                                                  {"IDENTIFICATION_FIELD_TYPE_RELATIVE_BYTE", 1},
                                                  {"IDENTIFICATION_FIELD_TYPE_RELATIVE_WORD", 2},
                                                  {"IDENTIFICATION_FIELD_TYPE_RELATIVE_WORD_ALIGNED", 3}};
// The numbers are widths in bytes. Direction is part of the word, so a STIM word in the DAQ
// position is not listed here and changes nothing.
constexpr A2lWordValue kDaqGranularities[] = {{"GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE", 1},
                                              {"GRANULARITY_ODT_ENTRY_SIZE_DAQ_WORD", 2},
                                              {"GRANULARITY_ODT_ENTRY_SIZE_DAQ_DWORD", 4},
                                              {"GRANULARITY_ODT_ENTRY_SIZE_DAQ_DLONG", 8}};
constexpr A2lWordValue kStimGranularities[] = {{"GRANULARITY_ODT_ENTRY_SIZE_STIM_BYTE", 1},
                                               {"GRANULARITY_ODT_ENTRY_SIZE_STIM_WORD", 2},
                                               {"GRANULARITY_ODT_ENTRY_SIZE_STIM_DWORD", 4},
                                               {"GRANULARITY_ODT_ENTRY_SIZE_STIM_DLONG", 8}};
// Matched against p[9], the last positional parameter of a DAQ block; keywords begin after it.
constexpr A2lWordValue kOverloadIndications[] = {
    {"NO_OVERLOAD_INDICATION", 0}, {"OVERLOAD_INDICATION_PID", 1}, {"OVERLOAD_INDICATION_EVENT", 2}};
// Widths in bytes, with 0 for no timestamp; there is no entry for 3.
constexpr A2lWordValue kTimestampSizes[] = {{"NO_TIME_STAMP", 0}, {"SIZE_BYTE", 1}, {"SIZE_WORD", 2}, {"SIZE_DWORD", 4}};
// The codes do not rise with duration: the picosecond units come after UNIT_1S, so UNIT_1PS is 10
// while the longer UNIT_1NS is 0. Comparing two codes therefore does not compare two times.
constexpr A2lWordValue kTimestampUnits[] = {{"UNIT_1NS", 0},   {"UNIT_10NS", 1},  {"UNIT_100NS", 2}, {"UNIT_1US", 3},
                                            {"UNIT_10US", 4},  {"UNIT_100US", 5}, {"UNIT_1MS", 6},   {"UNIT_10MS", 7},
                                            {"UNIT_100MS", 8}, {"UNIT_1S", 9},    {"UNIT_1PS", 10},  {"UNIT_10PS", 11},
                                            {"UNIT_100PS", 12}};
// DAQ_STIM is the sum of the two single directions, 1 + 2 = 3. The table serves both the
// DAQ_LIST_TYPE of a list and the type of an event.
constexpr A2lWordValue kDaqListTypes[] = {{"DAQ", 1}, {"STIM", 2}, {"DAQ_STIM", 3}};
// The word DAQ is 0 here but 1 in kDaqListTypes, so the two tables can't be exchanged.
constexpr A2lWordValue kConsistencies[] = {{"DAQ", 0}, {"EVENT", 1}};
// SINGLE also appears in kSyncEdges, but the second word differs: TRIPLE gives 3 here, DUAL gives
// 2 there.
constexpr A2lWordValue kSampleRates[] = {{"SINGLE", 1}, {"TRIPLE", 3}};
constexpr A2lWordValue kSyncEdges[] = {{"SINGLE", 1}, {"DUAL", 2}};
constexpr A2lWordValue kDelayCompensations[] = {{"OFF", 0}, {"ON", 1}};

// Sets `field` from the table when `word` is listed; any other word leaves it as it was.
template <class Field, std::size_t N>
void SetFromWord(Field& field, std::string_view word, const A2lWordValue (&table)[N]) {
    // The present value goes in as the lookup's fallback and comes back when the word is not
    // listed. The casts through int let one helper serve both enum and integer fields.
    field = static_cast<Field>(LookupA2lWord(word, table, static_cast<int>(field)));
}

// The bit timing that XCP on CAN gives for the arbitration phase and CAN_FD for the data
// phase.
template <class R>
constexpr A2lKeywordRule<R> kCanBitTimingRules[] = {
    A2L_RULE("SAMPLE_POINT", 1, r.samplePoint = ParseA2lUInt8(v[0])),
    A2L_RULE("BTL_CYCLES", 1, r.btlCycles = ParseA2lUInt8(v[0])),
    A2L_RULE("SJW", 1, r.sjw = ParseA2lUInt8(v[0])),
    A2L_RULE("SYNC_EDGE", 1, SetFromWord(r.syncEdge, v[0], kSyncEdges)),
    A2L_RULE("MAX_DLC_REQUIRED", 0, r.maxDlcRequired = true),
};

// The parameter after the first TRANSPORT_LAYER_INSTANCE that has one; empty when none.
std::string_view TransportInstanceName(const Params& p) {
    // The bound is written as i + 1 < size, not i < size - 1, because the size is unsigned and
    // would wrap for an empty list. It also passes over a keyword in the last position, which has
    // no name after it.
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        if (p[i] == "TRANSPORT_LAYER_INSTANCE") return p[i + 1];
    return {};
}

// COMMUNICATION_MODE_SUPPORTED at p[i]; returns the position the keyword scan goes on from.
std::size_t ReadCommMode(const Params& p, std::size_t i, A2lXcpCommunicationModeSupport& cm) {
    const std::size_t n = p.size();
    // With the keyword as last token there is no mode to read: the result equals n, which ends the
    // caller's loop, and cm stays untouched.
    if (i + 1 >= n) return i + 1;
    cm.valid = true;
    // The mode word is taken together with the keyword, so scanning resumes at i + 2 at the
    // earliest.
    const std::string_view word = p[i + 1];
    std::size_t next = i + 2;
    if (word == "BLOCK") {
        cm.mode = SerializeA2l::XCM_BLOCK;
        // SLAVE and MASTER are looked for among the four tokens after BLOCK only.
        const std::size_t windowEnd = std::min(next + 4, n);
        // Tokens looked at but not taken are handed back. After BLOCK OPTIONAL_CMD X with no SLAVE
        // or MASTER in the window, this stays at OPTIONAL_CMD and the protocol layer loop still
        // handles it.
        std::size_t after = next;  // just past the last token taken
        // Trace with the keyword at 10 and BLOCK SLAVE MASTER 8 2 after it: next is 12 and the
        // window ends at 16. SLAVE at 12 moves j to 13; MASTER at 13 reads 8 and 2 from 14 and 15,
        // and j and the result become 16.
        for (std::size_t j = next; j < windowEnd;) {
            if (p[j] == "SLAVE") {
                cm.block.isSlave = true;
                after = ++j;
            } else if (p[j] == "MASTER" && j + 2 < n) {
                // Both values must exist, or MASTER is stepped over like an unknown word. The
                // check is against n and not the window, so a MASTER at the window's last position
                // may take its values from beyond it.
                cm.block.masterMaxBs = ParseA2lUInt8(p[j + 1]);
                cm.block.masterMinSt = ParseA2lUInt8(p[j + 2]);
                after = j += 3;
            } else {
                ++j;
            }
        }
        return after;
    }
    if (word == "INTERLEAVED" && next < n) {
        cm.interleaved.queueSize = ParseA2lUInt8(p[next]);
        return next + 1;
    }
    // Reached by an unlisted mode word, which is consumed with its keyword and not tested as a
    // keyword itself.
    return next;
}

// Expects at least ten parameters, which GenerateXcpCommonParameter checks before the call; p[0]
// to p[9] are read here without another test.
void ReadProtocolLayer(const Params& p, A2lXcpProtocolLayer& pl) {
    pl.valid = true;
    pl.version = ParseA2lUInt16(p[0]);
    // The pointer array maps consecutive parameters to seven separate fields: k = 0 reads p[1]
    // into t1 and k = 6 reads p[7] into t7. Its order must stay that of the block, since the next
    // field starts at p[8].
    std::uint16_t* const times[] = {&pl.t1, &pl.t2, &pl.t3, &pl.t4, &pl.t5, &pl.t6, &pl.t7};
    for (std::size_t k = 0; k < 7; ++k) *times[k] = ParseA2lUInt16(p[1 + k]);
    // The two limits differ in width: maxCto is read as 8 bits, maxDto as 16.
    pl.maxCto = ParseA2lUInt8(p[8]);
    pl.maxDto = ParseA2lUInt16(p[9]);
    const std::size_t n = p.size();
    // The header has no increment because keywords take different numbers of tokens and
    // ReadCommMode returns an absolute position.
    for (std::size_t i = 10; i < n;) {
        const std::string_view t = p[i];
        if (t == "BYTE_ORDER_MSB_LAST") {
            pl.byteOrder = SerializeA2l::BO_MSB_LAST;
        } else if (t == "BYTE_ORDER_MSB_FIRST") {
            pl.byteOrder = SerializeA2l::BO_MSB_FIRST;
        } else if (t == "ADDRESS_GRANULARITY_BYTE") {
            // Stored as the number of bytes per address: 1, 2 or 4.
            pl.addressGranularity = 1;
        } else if (t == "ADDRESS_GRANULARITY_WORD") {
            pl.addressGranularity = 2;
        } else if (t == "ADDRESS_GRANULARITY_DWORD") {
            pl.addressGranularity = 4;
        } else if (t == "OPTIONAL_CMD") {
            if (i + 1 < n) {
                // XcpCmd_Parse wants a std::string, hence the copy of the view. A name it rejects,
                // or maps to XC_UNKNOWN, is dropped; accepted names are appended without a check
                // for repeats.
                SerializeA2l::XcpCmd cmd;
                if (SerializeA2l::XcpCmd_Parse(std::string(p[i + 1]), &cmd) && cmd != SerializeA2l::XC_UNKNOWN)
                    pl.optionalCmds.push_back(cmd);
                ++i;  // the command name is taken whatever it is
            }
        } else if (t == "COMMUNICATION_MODE_SUPPORTED") {
            // The returned position is already the next token to look at, so continue must bypass
            // the ++i at the end of the loop, or one token would be lost.
            i = ReadCommMode(p, i, pl.commMode);
            continue;
        } else if (t == "SEED_AND_KEY_EXTERNAL_FUNCTION") {
            // The pre-increment leaves i on the function name and the shared ++i below moves past
            // it. Without a name after it, the keyword has no effect.
            if (i + 1 < n) pl.seedAndKeyExternalFunction = p[++i];
        }
        ++i;
    }
}

// Reads p[0] and p[1] unchecked; the caller passes over STIM blocks with fewer than two
// parameters.
void ReadStim(const Params& p, A2lXcpStim& s) {
    s.valid = true;
    SetFromWord(s.granularityOdtEntrySize, p[0], kStimGranularities);
    s.maxOdtEntrySize = ParseA2lUInt8(p[1]);
    for (std::size_t i = 2; i < p.size(); ++i) {
        if (p[i] == "BIT_STIM_SUPPORTED") {
            s.bitStimSupported = true;
        } else if (p[i] == "MIN_ST_STIM" && i + 1 < p.size()) {
            // Taking the value with ++i keeps it from being compared with the keywords on the next
            // pass.
            s.minStStim = ParseA2lUInt8(p[++i]);
        }
    }
}

// Needs three parameters, checked by the caller. For example, 1 SIZE_WORD UNIT_1US TIMESTAMP_FIXED
// gives ticks 1, size 2, unit code 3 and fixed set.
void ReadTimestamp(const Params& p, A2lXcpTimestamp& ts) {
    ts.valid = true;
    ts.ticks = ParseA2lUInt16(p[0]);
    SetFromWord(ts.size, p[1], kTimestampSizes);
    SetFromWord(ts.unit, p[2], kTimestampUnits);
    for (std::size_t i = 3; i < p.size(); ++i)
        if (p[i] == "TIMESTAMP_FIXED") ts.fixed = true;
}

}  // namespace

// ---- CCP ----------------------------------------------------------------------------

bool A2LParser::GenerateAsap1bCcp(const A2lBlock& block, A2lAsap1bCCP& out) {
    // The first parameter of an IF_DATA block is its interface name. For any other name `out` is
    // left untouched, valid flag included.
    if (block.params.empty() || block.params[0] != "ASAP1B_CCP") return false;
    out.valid = true;
    for (const A2lBlock& sub : block.subBlocks) {
        const Params& p = sub.params;
        if (sub.name == "RASTER" && p.size() >= 5) {
            A2lDaqEvent e;
            e.name = p[0];
            e.shortName = p[1];
            // The number is parsed as a full integer and then cut to its low eight bits, so 256
            // would become channel 0.
            e.channel = static_cast<std::uint8_t>(ParseA2lInt(p[2]));
            e.period = ParseA2lInt(p[3]);
            e.sampeRate = ParseA2lInt(p[4]);
            out.daqEvents.push_back(std::move(e));
        }
        // A RASTER block, read or too short, also leaves the iteration here; the rest of the loop
        // body belongs to TP_BLOB.
        if (sub.name != "TP_BLOB") continue;
        // The six positional values are taken together or not at all. With fewer, the fields keep
        // their values, the keyword loop below finds nothing from position 6 on, and the nested
        // blocks are still read.
        if (p.size() >= 6) {
            out.ccpVersion = ParseA2lUInt16(p[0]);
            out.blobVersion = ParseA2lUInt16(p[1]);
            out.croID = ParseA2lUInt(p[2]);
            out.dtoID = ParseA2lUInt(p[3]);
            out.stationAddr = ParseA2lUInt16(p[4]);
            out.byteOrder = ParseA2lUInt16(p[5]);
        }
        for (std::size_t i = 6; i < p.size(); ++i) {
            // Commands are numeric codes here, while the XCP protocol layer names them in words.
            // Each is appended in file order, repeats included.
            if (p[i] == "OPTIONAL_CMD" && i + 1 < p.size()) out.availableOptCmds.push_back(ParseA2lUInt(p[++i]));
            if (p[i] == "BYTES_ONLY") out.bytesOnlyODT = true;
        }
        for (const A2lBlock& param : sub.subBlocks) {
            // CHECKSUM_PARAM is nested in TP_BLOB, not placed beside it. Type and maximum block
            // length are both required, and a later block overwrites an earlier one.
            if (param.name != "CHECKSUM_PARAM" || param.params.size() < 2) continue;
            out.checksumValid = true;
            out.checksumType = ParseA2lUInt(param.params[0]);
            out.checksumMaxBlockLen = ParseA2lUInt(param.params[1]);
        }
    }
    // True means that the interface name matched; it does not promise that a sub-block had enough
    // values to be read.
    return true;
}

// ---- XCP entry ----------------------------------------------------------------------

bool A2LParser::GenerateAsap1bXcp(const A2lBlock& block, A2lAsap1bXCP& out) {
    const Params& p = block.params;
    if (p.empty()) return false;
    // XCP fills one record with a single CAN transport, XCPplus another with a list of them. The
    // valid flag of each record tells which form was met.
    if (p[0] == "XCP") {
        A2lXcp& x = out.xcp;
        x.valid = true;
        // Has to run before the transports, which copy x.common as their starting point. Its
        // result is not looked at: after a short block, whatever was read up to there is still
        // what the transports inherit.
        GenerateXcpCommonParameter(block, x.common);
        // Each transport starts again from the XCP-level common parameters; the CAN fields a
        // second block does not mention keep the values of the first.
        for (const A2lBlock& sub : block.subBlocks) {
            if (sub.name != "XCP_ON_CAN") continue;
            x.can.common = x.common;
            GenerateXcpOnCan(sub, x.can);
        }
    } else if (p[0] == "XCPplus") {
        A2lXcpPlus& x = out.xcpPlus;
        x.valid = true;
        // The version is optional here; a block with the bare interface name leaves it as it was.
        if (p.size() >= 2) x.version = ParseA2lUInt16(p[1]);
        GenerateXcpCommonParameter(block, x.common);
        for (const A2lBlock& sub : block.subBlocks) {
            if (sub.name != "XCP_ON_CAN") continue;
            A2lPairCan pair;  // fresh transport defaults for every instance
            pair.name = TransportInstanceName(sub.params);
            pair.can.common = x.common;
            GenerateXcpOnCan(sub, pair.can);
            // The instance is appended whatever GenerateXcpOnCan returned, so an XCP_ON_CAN block
            // without parameters still yields an entry holding the common parameters.
            x.cans.push_back(std::move(pair));
        }
    }
    return true;
}

// ---- XCP on CAN ---------------------------------------------------------------------

bool A2LParser::GenerateXcpOnCan(const A2lBlock& block, A2lXcpOnCAN& out) {
    static const char* const kFn = "A2LParser::GenerateXcpOnCan";
    // The first parameter is the version, and a block without it returns before anything is set,
    // including valid.
    if (block.params.empty()) return false;
    out.valid = true;
    out.can.version = ParseA2lUInt16(block.params[0]);
    {
        using R = A2lCanParameter;
        // The number in each rule is how many values follow the keyword, so v may be indexed up to
        // that number minus one. Raise it together with any new v[...] in the statement.
        static constexpr A2lKeywordRule<R> kOwnRules[] = {
            A2L_RULE("CAN_ID_BROADCAST", 1, r.canIdBroadcast = ParseA2lUInt(v[0])),
            A2L_RULE("CAN_ID_MASTER", 1, r.canIdMaster = ParseA2lUInt(v[0])),
            A2L_RULE("CAN_ID_MASTER_INCREMENTAL", 0, r.canIdMasterIncremental = true),
            A2L_RULE("CAN_ID_SLAVE", 1, r.canIdSlave = ParseA2lUInt(v[0])),
            A2L_RULE("BAUDRATE", 1, r.baudrate = ParseA2lUInt(v[0])),
            A2L_RULE("SAMPLE_RATE", 1, SetFromWord(r.sampleRate, v[0], kSampleRates)),
            A2L_RULE("MAX_BUS_LOAD", 1, r.maxBusLoad = ParseA2lUInt(v[0])),
        };
        // The shared bit timing rules are instantiated for this record and joined to its own at
        // compile time. Any record used this way needs the fields samplePoint, btlCycles, sjw,
        // syncEdge and maxDlcRequired.
        static constexpr auto kRules = JoinA2lRules(kCanBitTimingRules<R>, kOwnRules);
        // Scanning starts at 1, just past the version.
        ScanA2lKeywords(*this, kFn, block, 1, out.can, kRules, false);
    }
    for (const A2lBlock& sub : block.subBlocks) {
        const Params& p = sub.params;
        if (sub.name == "DAQ_LIST_CAN_ID") {
            A2lDaqListCanId id;
            // An empty block is not skipped: the number keeps its default and the entry is
            // appended all the same.
            if (!p.empty()) id.daqListNumber = ParseA2lUInt16(p[0]);
            using R = A2lDaqListCanId;
            static constexpr A2lKeywordRule<R> kRules[] = {
                A2L_RULE("VARIABLE", 0, r.variable = true),
                A2L_RULE("FIXED", 1, r.fixed = ParseA2lUInt(v[0])),
            };
            ScanA2lKeywords(*this, kFn, sub, 1, id, kRules, false);
            out.can.daqListCanIds.push_back(id);
        } else if (sub.name == "EVENT_CAN_ID_LIST") {
            A2lEventCanIdList ids;
            if (!p.empty()) ids.eventNumber = ParseA2lUInt16(p[0]);
            using R = A2lEventCanIdList;
            // FIXED appends here, where in DAQ_LIST_CAN_ID it assigns: 3 FIXED 256 FIXED 257 gives
            // event number 3 with two identifiers.
            static constexpr A2lKeywordRule<R> kRules[] = {
                A2L_RULE("FIXED", 1, r.fixed.push_back(ParseA2lUInt(v[0]))),
            };
            ScanA2lKeywords(*this, kFn, sub, 1, ids, kRules, false);
            out.can.eventCanIdList.push_back(std::move(ids));
        } else if (sub.name == "CAN_FD") {
            // There is one canfd record per transport, so a second CAN_FD block writes over the
            // first field by field.
            out.can.canfd.valid = true;
            using R = A2lCanfdParam;
            static constexpr A2lKeywordRule<R> kOwnRules[] = {
                A2L_RULE("MAX_DLC", 1, r.maxDlc = ParseA2lUInt16(v[0])),
                A2L_RULE("CAN_FD_DATA_TRANSFER_BAUDRATE", 1, r.canfdDataTransferBaudrate = ParseA2lUInt(v[0])),
                A2L_RULE("SECONDARY_SAMPLE_POINT", 1, r.secondarySamplePoint = ParseA2lUInt8(v[0])),
                A2L_RULE("TRANSCEIVER_DELAY_COMPENSATION", 1,
                         SetFromWord(r.transeiverDelayComp, v[0], kDelayCompensations)),
            };
            static constexpr auto kRules = JoinA2lRules(kCanBitTimingRules<R>, kOwnRules);
            // Scanning starts at 0 because CAN_FD has no positional values before its keywords.
            ScanA2lKeywords(*this, kFn, sub, 0, out.can.canfd, kRules, false);
        }
    }
    // The transport's own PROTOCOL_LAYER and DAQ refine what was copied from the XCP level.
    GenerateXcpCommonParameter(block, out.common);
    return true;
}

// ---- common parameters --------------------------------------------------------------

bool A2LParser::GenerateXcpCommonParameter(const A2lBlock& block, A2lXcpCommonParam& out) {
    static const char* const kFn = "A2LParser::GenerateXcpCommonParameter";
    for (const A2lBlock& sub : block.subBlocks) {
        // Both block kinds have ten positional parameters, so one size check covers them.
        const bool protocol = sub.name == "PROTOCOL_LAYER";
        if (!protocol && sub.name != "DAQ") continue;
        const Params& p = sub.params;
        if (p.size() < 10) {
            // The name is printed with an explicit length, so it needs no terminating null.
            logError(kFn, __LINE__, "[Line %d] Parse %.*s error!", sub.line, static_cast<int>(sub.name.size()),
                     sub.name.data());
            // A short block ends the whole walk: the sub-blocks after it are not read, while those
            // already read stay in `out`.
            return false;
        }
        if (protocol) {
            ReadProtocolLayer(p, out.protocol);
            continue;
        }
        A2lXcpDaq& d = out.daq;
        d.valid = true;
        // Any word but DYNAMIC counts as static. This is a plain assignment, so unlike the table
        // lookups below it does not keep the value inherited from the XCP level.
        d.isDynamic = p[0] == "DYNAMIC";
        d.maxDaq = ParseA2lUInt16(p[1]);
        d.maxEventChannel = ParseA2lUInt16(p[2]);
        d.minDaq = ParseA2lUInt8(p[3]);
        // For a transport's own DAQ, an unlisted word in these fields keeps the value copied from
        // the XCP level.
        SetFromWord(d.optiType, p[4], kOptimisationTypes);
        SetFromWord(d.addrExt, p[5], kAddressExtensions);
        SetFromWord(d.idFieldType, p[6], kIdentificationFields);
        SetFromWord(d.granularityOdtEntrySizeDaq, p[7], kDaqGranularities);
        d.maxOdtEntrySizeDaq = ParseA2lUInt8(p[8]);
        SetFromWord(d.overloadIndication, p[9], kOverloadIndications);
        {
            using R = A2lXcpDaq;
            static constexpr A2lKeywordRule<R> kRules[] = {
                A2L_RULE("DAQ_ALTERNATING_SUPPORTED", 1, r.daqAlternatingSupported = ParseA2lUInt16(v[0])),
                A2L_RULE("PRESCALER_SUPPORTED", 0, r.prescalerSupported = true),
                A2L_RULE("RESUME_SUPPORTED", 0, r.resumeSupported = true),
                A2L_RULE("STORE_DAQ_SUPPORTED", 0, r.storeDaqSupported = true),
                A2L_RULE("PID_OFF_SUPPORTED", 0, r.pidOffSupported = true),
            };
            // Keywords start at 10, right after the overload indication in p[9].
            ScanA2lKeywords(*this, kFn, sub, 10, d, kRules, false);
        }
        for (const A2lBlock& part : sub.subBlocks) {
            const Params& q = part.params;
            if (part.name == "STIM") {
                // A STIM or TIMESTAMP_SUPPORTED block with too few values is passed over without a
                // message, and the rest of the DAQ is still read.
                if (q.size() >= 2) ReadStim(q, d.stim);
            } else if (part.name == "TIMESTAMP_SUPPORTED") {
                if (q.size() >= 3) ReadTimestamp(q, d.timestamp);
            } else if (part.name == "DAQ_LIST") {
                appendGenerated(&A2LParser::GenerateXcpDaqList, part, d.daqLists);
            } else if (part.name == "EVENT") {
                appendGenerated(&A2LParser::GenerateXcpDaqEvent, part, d.daqEvents);
            }
        }
    }
    return true;
}

bool A2LParser::GenerateXcpDaqList(const A2lBlock& block, A2lXcpDaqList& out) {
    const Params& p = block.params;
    if (p.empty()) return false;
    out.daqListNumber = ParseA2lUInt16(p[0]);
    const std::size_t n = p.size();
    for (std::size_t i = 1; i < n; ++i) {
        const std::string_view t = p[i];
        // The flag and its number are separate: EVENT_FIXED as last token still sets isEventFixed
        // and leaves eventFixed alone.
        if (t == "EVENT_FIXED") {
            out.isEventFixed = true;
            if (i + 1 < n) out.eventFixed = ParseA2lUInt16(p[++i]);
        } else if (i + 1 < n) {
            if (t == "DAQ_LIST_TYPE") {
                SetFromWord(out.daqListType, p[++i], kDaqListTypes);
            } else if (t == "MAX_ODT") {
                out.maxOdt = ParseA2lUInt8(p[++i]);
            } else if (t == "MAX_ODT_ENTRIES") {
                out.maxOdtEntries = ParseA2lUInt8(p[++i]);
            } else if (t == "FIRST_PID") {
                out.firstPid = ParseA2lUInt8(p[++i]);
            }
        }
    }
    for (const A2lBlock& predefined : block.subBlocks) {
        if (predefined.name != "PREDEFINED") continue;
        for (const A2lBlock& odtBlock : predefined.subBlocks) {
            if (odtBlock.name != "ODT") continue;
            const Params& q = odtBlock.params;
            A2lXcpOdt odt;
            if (!q.empty()) odt.number = ParseA2lUInt8(q[0]);
            for (std::size_t i = 1; i < q.size(); ++i) {
                // An entry needs the keyword and five values. If fewer remain, only the keyword is
                // stepped over.
                if (q[i] != "ODT_ENTRY" || i + 5 >= q.size()) continue;
                odt.entries.push_back({ParseA2lUInt8(q[i + 1]), ParseA2lUInt(q[i + 2]), ParseA2lUInt8(q[i + 3]),
                                       ParseA2lUInt8(q[i + 4]), ParseA2lUInt8(q[i + 5])});
                // Together with the loop's ++i this lands on the next keyword: for ODT_ENTRY at 1
                // the values are at 2 to 6, i becomes 6 and the next pass looks at 7.
                i += 5;
            }
            // An ODT without entries is kept too, so the list mirrors the ODT blocks in file
            // order.
            out.predefinedOdts.push_back(std::move(odt));
        }
    }
    return true;
}

bool A2LParser::GenerateXcpDaqEvent(const A2lBlock& block, A2lXcpDaqEvent& out) {
    static const char* const kFn = "A2LParser::GenerateXcpDaqEvent";
    // The eight positional parameters read below are indexed without further checks, so this test
    // must come first.
    if (!CheckA2lParamCount(*this, kFn, __LINE__, block, 8)) return false;
    const Params& p = block.params;
    out.name = p[0];
    out.shortName = p[1];
    out.channelNumber = ParseA2lUInt16(p[2]);
    SetFromWord(out.type, p[3], kDaqListTypes);
    out.maxDaqList = ParseA2lUInt8(p[4]);
    out.timeCycle = ParseA2lUInt8(p[5]);
    // Stored as the number in the file; the UNIT_ words of kTimestampUnits are not used for
    // events.
    out.timeUnit = ParseA2lUInt8(p[6]);
    out.priority = ParseA2lUInt8(p[7]);
    using R = A2lXcpDaqEvent;
    static constexpr A2lKeywordRule<R> kRules[] = {
        A2L_RULE("COMPLEMENTARY_BYPASS_EVENT_CHANNEL_NUMBER", 1,
                 r.complementaryBypassEventChannelNum = ParseA2lUInt16(v[0])),
        A2L_RULE("CONSISTENCY", 1, SetFromWord(r.consistency, v[0], kConsistencies)),
    };
    // Starts behind the priority in p[7].
    ScanA2lKeywords(*this, kFn, block, 8, out, kRules, false);
    return true;
}
