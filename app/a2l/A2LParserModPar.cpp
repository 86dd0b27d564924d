// Generators of the module-wide blocks: MOD_PAR with its calibration methods, memory
// layouts and memory segments (and their XCP SEGMENT configuration), MOD_COMMON and
// RECORD_LAYOUT.
#include <utility>

#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lBlockParams.h"
#include "app/a2l/A2lKeywordScan.h"

namespace {

using Values = const std::string_view*;

// Reads the five values p[first] to p[first + 4] without a bounds check, so the caller's parameter
// count has to cover them: up to p[7] for a memory layout (first = 3), up to p[11] for a memory
// segment (first = 7).
void ReadOffsets(const std::vector<std::string_view>& p, std::size_t first, std::array<std::int32_t, 5>& out) {
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = ParseA2lInt(p[first + k]);
}

// ---- record layout entries, one function per keyword family and axis ----

template <SerializeA2l::AXIS Axis>
void AxisPtsEntry(A2lRecordLayout& r, Values v, std::size_t) {
    // The axis is a template argument, so each instance is a plain function that fits into the
    // rule table. The entry is built afresh and then assigned, so a repeated keyword replaces the
    // earlier one completely.
    A2lAxisPtsXYZ45 e;
    e.valid = true;
    e.position = ParseA2lUInt(v[0]);
    e.dataType = ParseA2lDataType(v[1]);
    e.indexOrder = ParseA2lIndexOrder(v[2]);
    e.addressType = ParseA2lAddressType(v[3]);
    r.axisPtsMap[Axis] = e;
}

// Map is a pointer to a member of A2lRecordLayout, which lets one body fill every per-axis map
// whose entries hold just a position and a data type.
template <auto Map, SerializeA2l::AXIS Axis>
void PositionedEntry(A2lRecordLayout& r, Values v, std::size_t) {
    A2lPositionedEntry e;
    e.valid = true;
    e.position = ParseA2lUInt(v[0]);
    e.dataType = ParseA2lDataType(v[1]);
    (r.*Map)[Axis] = e;
}

template <SerializeA2l::AXIS Axis>
void FixNoAxisPtsEntry(A2lRecordLayout& r, Values v, std::size_t) {
    // Has no position or data type: the leading true is the valid flag, and the one operand is the
    // value itself.
    r.fixNoAxisPtsMap[Axis] = A2lFixNoAxisPtsXYZ45{true, ParseA2lUInt(v[0])};
}

// The counterpart of PositionedEntry for keywords without an axis suffix; it writes straight into
// the named field.
template <A2lPositionedEntry A2lRecordLayout::*Field>
void SingleEntry(A2lRecordLayout& r, Values v, std::size_t) {
    A2lPositionedEntry& e = r.*Field;
    e.valid = true;
    e.position = ParseA2lUInt(v[0]);
    e.dataType = ParseA2lDataType(v[1]);
}

using RL = A2lRecordLayout;
using SerializeA2l::AXIS_W;
using SerializeA2l::AXIS_X;
using SerializeA2l::AXIS_Y;
using SerializeA2l::AXIS_Z;
using SerializeA2l::AXIS_Z4;
using SerializeA2l::AXIS_Z5;

// Expands to five comma-separated rules, joining the string literals: A2L_AXES("DIST_OP", 2,
// DistOp) gives DIST_OP_X, _Y, _Z, _4 and _5, the last two mapped to AXIS_Z4 and AXIS_Z5. AXIS_W
// is not among them, so a keyword with a _W form needs its own rule.
#define A2L_AXES(prefix, count, fn)                                                                     \
    {prefix "_X", count, fn<AXIS_X>}, {prefix "_Y", count, fn<AXIS_Y>}, {prefix "_Z", count, fn<AXIS_Z>}, \
        {prefix "_4", count, fn<AXIS_Z4>}, {prefix "_5", count, fn<AXIS_Z5>}

// A2L_AXES needs a template whose single parameter is the axis, and PositionedEntry has two. This
// wrapper and the five after it each fix the map and leave the axis open.
template <SerializeA2l::AXIS A>
void DistOp(RL& r, Values v, std::size_t n) { PositionedEntry<&RL::distOpMap, A>(r, v, n); }
template <SerializeA2l::AXIS A>
void NoAxisPts(RL& r, Values v, std::size_t n) { PositionedEntry<&RL::noAxisPtsMap, A>(r, v, n); }
template <SerializeA2l::AXIS A>
void OffsetOp(RL& r, Values v, std::size_t n) { PositionedEntry<&RL::offsetMap, A>(r, v, n); }
// Instantiated for six axes: the five of A2L_AXES, and AXIS_W through the separate RIP_ADDR_W
// rule.
template <SerializeA2l::AXIS A>
void RipAddr(RL& r, Values v, std::size_t n) { PositionedEntry<&RL::ripAddrMap, A>(r, v, n); }
template <SerializeA2l::AXIS A>
void SrcAddr(RL& r, Values v, std::size_t n) { PositionedEntry<&RL::srcAddrMap, A>(r, v, n); }
template <SerializeA2l::AXIS A>
void ShiftOp(RL& r, Values v, std::size_t n) { PositionedEntry<&RL::shiftMap, A>(r, v, n); }

// The alignments of the data types, which MOD_COMMON gives for the module and RECORD_LAYOUT
// for its own objects.
template <class R>
constexpr A2lKeywordRule<R> kAlignmentRules[] = {
    A2L_RULE("ALIGNMENT_BYTE", 1, r.alignmentByteValid = true; r.alignmentByte = ParseA2lUInt(v[0])),
    A2L_RULE("ALIGNMENT_FLOAT32_IEEE", 1, r.alignmentFloat32IeeeValid = true;
             r.alignmentFloat32Ieee = ParseA2lUInt(v[0])),
    A2L_RULE("ALIGNMENT_FLOAT64_IEEE", 1, r.alignmentFloat64IeeeValid = true;
             r.alignmentFloat64Ieee = ParseA2lUInt(v[0])),
    A2L_RULE("ALIGNMENT_INT64", 1, r.alignmentInt64Valid = true; r.alignmentInt64 = ParseA2lUInt(v[0])),
    A2L_RULE("ALIGNMENT_LONG", 1, r.alignmentLongValid = true; r.alignmentLong = ParseA2lUInt(v[0])),
    A2L_RULE("ALIGNMENT_WORD", 1, r.alignmentWordValid = true; r.alignmentWord = ParseA2lUInt(v[0])),
};

// The number after each keyword is its operand count and must cover the highest v index its
// handler reads: FNC_VALUES reads v[0] to v[3], hence 4.
constexpr A2lKeywordRule<RL> kRecordLayoutOwnRules[] = {
    {"FNC_VALUES", 4,
     [](RL& r, Values v, std::size_t) {
         r.fncValues.valid = true;
         r.fncValues.position = ParseA2lUInt(v[0]);
         r.fncValues.dataType = ParseA2lDataType(v[1]);
         r.fncValues.indexMode = ParseA2lIndexMode(v[2]);
         r.fncValues.addressType = ParseA2lAddressType(v[3]);
     }},
    A2L_AXES("AXIS_PTS", 4, AxisPtsEntry),
    {"AXIS_RESCALE_X", 5,
     [](RL& r, Values v, std::size_t) {
         r.axisRescaleX.valid = true;
         r.axisRescaleX.position = ParseA2lUInt(v[0]);
         r.axisRescaleX.dataType = ParseA2lDataType(v[1]);
         // The pair limit sits between the data type and the index order, so the last two operands
         // are one place further on than in AXIS_PTS, and the count is 5.
         r.axisRescaleX.maxNumberOfRescalePairs = ParseA2lUInt(v[2]);
         r.axisRescaleX.indexIncr = ParseA2lIndexOrder(v[3]);
         r.axisRescaleX.addressType = ParseA2lAddressType(v[4]);
     }},
    A2L_AXES("DIST_OP", 2, DistOp),
    A2L_AXES("FIX_NO_AXIS_PTS", 1, FixNoAxisPtsEntry),
    {"IDENTIFICATION", 2, SingleEntry<&RL::id>},
    A2L_AXES("NO_AXIS_PTS", 2, NoAxisPts),
    {"NO_RESCALE_X", 2, SingleEntry<&RL::noRescaleX>},
    A2L_AXES("OFFSET", 2, OffsetOp),
    {"RESERVED", 2,
     [](RL& r, Values v, std::size_t) {
         // RESERVED may stand several times in a layout, so each one is appended instead of
         // overwriting a field. Its second operand is parsed as a data size, where the
         // neighbouring rules expect a data type.
         r.reserved.push_back(A2lReserved{true, ParseA2lUInt(v[0]), ParseA2lDataSize(v[1])});
     }},
    {"RIP_ADDR_W", 2, RipAddr<AXIS_W>},
    A2L_AXES("RIP_ADDR", 2, RipAddr),
    A2L_AXES("SRC_ADDR", 2, SrcAddr),
    A2L_AXES("SHIFT_OP", 2, ShiftOp),
    {"STATIC_ADDRESS_OFFSETS", 0, [](RL& r, Values, std::size_t) { r.staticAddressOffsets = true; }},
    {"STATIC_RECORD_LAYOUT", 0, [](RL& r, Values, std::size_t) { r.staticRecordLayout = true; }},
};
// Joined once at namespace scope, since RECORD_LAYOUT is the sole user of its own rules; the
// alignment rules are instantiated separately for MOD_COMMON.
constexpr auto kRecordLayoutRules = JoinA2lRules(kAlignmentRules<RL>, kRecordLayoutOwnRules);

}  // namespace

// ---- MOD_PAR ------------------------------------------------------------------------

bool A2LParser::GenerateModPar(const A2lBlock& block, A2lModPar& out) {
    // The comment is the one mandatory parameter; without it nothing is written to `out`.
    if (block.params.empty()) return false;
    out.comment = block.params[0];
    using R = A2lModPar;
    // ADDR_EPK and SYSTEM_CONSTANT append, so repeats are kept, while the other rules assign. The
    // two numbers with a valid flag need it to tell a given 0 from an absent keyword:
    // ECU_CALIBRATION_OFFSET 0 sets the flag and stores 0.
    static constexpr A2lKeywordRule<R> kRules[] = {
        A2L_RULE("ADDR_EPK", 1, r.addrEpks.push_back(ParseA2lUInt(v[0]))),
        A2L_RULE("CPU_TYPE", 1, r.cpuType = v[0]),
        A2L_RULE("CUSTOMER", 1, r.customer = v[0]),
        A2L_RULE("CUSTOMER_NO", 1, r.customerNo = v[0]),
        A2L_RULE("ECU", 1, r.ecu = v[0]),
        A2L_RULE("ECU_CALIBRATION_OFFSET", 1, r.ecuCalibrationOffsetValid = true;
                 r.ecuCalibrationOffset = ParseA2lInt(v[0])),
        A2L_RULE("EPK", 1, r.epk = v[0]),
        A2L_RULE("NO_OF_INTERFACES", 1, r.noOfInterfacesValid = true; r.noOfInterfaces = ParseA2lUInt(v[0])),
        A2L_RULE("PHONE_NO", 1, r.phoneNo = v[0]),
        A2L_RULE("SUPPLIER", 1, r.supplier = v[0]),
        A2L_RULE("SYSTEM_CONSTANT", 2, r.systemConstants.push_back({std::string(v[0]), std::string(v[1])})),
        A2L_RULE("USER", 1, r.user = v[0]),
        A2L_RULE("VERSION", 1, r.version = v[0]),
    };
    // Starts at 1 so that the comment text is not compared with the keywords.
    ScanA2lKeywords(*this, "A2LParser::GenerateModPar", block, 1, out, kRules);

    // Sub-blocks of the three kinds go to their own generators in file order; other names are
    // passed over.
    for (const A2lBlock& sub : block.subBlocks) {
        if (sub.name == "CALIBRATION_METHOD") {
            appendGenerated(&A2LParser::GenerateCalibrationMethod, sub, out.calibrationMethods);
        } else if (sub.name == "MEMORY_LAYOUT") {
            appendGenerated(&A2LParser::GenerateMemoryLayout, sub, out.memoryLayouts);
        } else if (sub.name == "MEMORY_SEGMENT") {
            appendGenerated(&A2LParser::GenerateMemorySegment, sub, out.memorySegments);
        }
    }
    return true;
}

bool A2LParser::GenerateCalibrationMethod(const A2lBlock& block, A2lCalibrationMethod& out) {
    // The required count is looked up by block keyword. It has to stay at least 2 here, because
    // params[0] and params[1] are read directly afterwards.
    if (!CheckA2lParamCount(*this, "A2LParser::GenerateCalibrationMethod", __LINE__, block,
                            A2lRequiredParams("CALIBRATION_METHOD"))) return false;
    out.method = block.params[0];
    out.version = ParseA2lUInt(block.params[1]);
    for (const A2lBlock& sub : block.subBlocks) {
        if (sub.name != "CALIBRATION_HANDLE") continue;
        // There is one handle record per method, so the numbers of several CALIBRATION_HANDLE
        // blocks collect in the same list.
        out.handle.valid = true;
        const auto& p = sub.params;
        for (std::size_t i = 0; i < p.size(); ++i) {
            // Everything before this word is a handle number; the token after it is the text, and
            // the break ends the block there. 10 20 CALIBRATION_HANDLE_TEXT abc gives the handles
            // 10 and 20 and the text abc.
            if (p[i] == "CALIBRATION_HANDLE_TEXT") {
                if (i + 1 < p.size()) out.handle.calibrationHandleText = p[i + 1];
                break;
            }
            out.handle.handles.push_back(ParseA2lInt(p[i]));
        }
    }
    return true;
}

bool A2LParser::GenerateMemoryLayout(const A2lBlock& block, A2lMemoryLayout& out) {
    if (!CheckA2lParamCount(*this, "A2LParser::GenerateMemoryLayout", __LINE__, block,
                            A2lRequiredParams("MEMORY_LAYOUT"))) return false;
    const auto& p = block.params;
    out.prgType = ParseA2lMemoryLayoutPrgType(p[0]);
    out.address = ParseA2lUInt(p[1]);
    out.size = ParseA2lUInt(p[2]);
    // The five offsets follow the three leading parameters, so the last one read is p[7].
    ReadOffsets(p, 3, out.offset);
    for (const A2lBlock& sub : block.subBlocks)
        if (sub.name == "IF_DATA") appendGenerated(&A2LParser::GenerateIfData, sub, out.ifDatas);
    return true;
}

bool A2LParser::GenerateMemorySegment(const A2lBlock& block, A2lMemorySegment& out) {
    if (!CheckA2lParamCount(*this, "A2LParser::GenerateMemorySegment", __LINE__, block,
                            A2lRequiredParams("MEMORY_SEGMENT"))) return false;
    const auto& p = block.params;
    // Name, identifier, three classifying words, address and size fill p[0] to p[6]; the offsets
    // take p[7] to p[11].
    out.name = p[0];
    out.longIdentifier = p[1];
    out.prgType = ParseA2lSegmentPrgType(p[2]);
    out.memoryType = ParseA2lMemoryType(p[3]);
    out.attribute = ParseA2lSegmentAttribute(p[4]);
    out.address = ParseA2lUInt(p[5]);
    out.size = ParseA2lUInt(p[6]);
    ReadOffsets(p, 7, out.offset);
    for (const A2lBlock& sub : block.subBlocks) {
        if (sub.name != "IF_DATA") continue;
        // The block is used twice: in general form here, and below once more for the SEGMENT parts
        // of an XCP interface. This call comes before the interface test, so blocks of other
        // interfaces are handled here too.
        appendGenerated(&A2LParser::GenerateIfData, sub, out.ifDatas);
        if (sub.params.empty() || (sub.params[0] != "XCP" && sub.params[0] != "XCPplus")) continue;
        // All SEGMENT blocks of the memory segment write to the same ifCfg: a later one replaces
        // the single values, while pages and address mappings add up. A SEGMENT that is too short
        // is dropped without ending the loop.
        for (const A2lBlock& segment : sub.subBlocks)
            if (segment.name == "SEGMENT") GenerateMemorySegmentIfCfg(segment, out.ifCfg);
    }
    return true;
}

bool A2LParser::GenerateMemorySegmentIfCfg(const A2lBlock& block, A2lXcpSegmentCfg& out) {
    static const char* const kFn = "A2LParser::GenerateMemorySegmentIfCfg";
    // Guards the five positional reads below. On failure valid is not set, so the configuration
    // stays as it was.
    if (!CheckA2lParamCount(*this, kFn, __LINE__, block, 5)) return false;
    const auto& p = block.params;
    out.valid = true;
    out.segNumber = ParseA2lUInt8(p[0]);
    out.totalNumberOfPages = ParseA2lUInt8(p[1]);
    out.addressExtension = ParseA2lUInt8(p[2]);
    out.compressionMethod = ParseA2lUInt8(p[3]);
    out.encryptionMethod = ParseA2lUInt8(p[4]);
    {
        using R = A2lXcpSegmentCfg;
        static constexpr A2lKeywordRule<R> kRules[] = {
            A2L_RULE("PGM_VERIFY", 1, r.pgmVerifyValid = true; r.pgmVerify = ParseA2lUInt(v[0])),
        };
        // Position 5 is the first one after the encryption method.
        ScanA2lKeywords(*this, kFn, block, 5, out, kRules);
    }
    for (const A2lBlock& sub : block.subBlocks) {
        const auto& sp = sub.params;
        if (sub.name == "CHECKSUM") {
            // The type is required; without it the block is ignored and checksum.valid is not set.
            if (sp.empty()) continue;
            A2lXcpChecksum& c = out.checksum;
            c.valid = true;
            // The present type is passed as the fallback for an unlisted word, where the page
            // access words below fall back to 0.
            c.type = ParseA2lChecksumType(sp[0], c.type);
            using R = A2lXcpChecksum;
            static constexpr A2lKeywordRule<R> kRules[] = {
                A2L_RULE("MAX_BLOCK_SIZE", 1, r.maxBlockSizeValid = true; r.maxBlockSize = ParseA2lUInt(v[0])),
                A2L_RULE("EXTERNAL_FUNCTION", 1, r.externalFunction = v[0]),
            };
            ScanA2lKeywords(*this, kFn, sub, 1, c, kRules, false);
        } else if (sub.name == "PAGE") {
            // A page needs its number and three access words; a shorter block adds no page.
            if (sp.size() < 4) continue;
            A2lXcpPage page;
            page.valid = true;
            page.pageNumber = ParseA2lUInt8(sp[0]);
            // A word outside the access tables reads as 0 (not allowed).
            page.ecuAccess = ParseA2lEcuAccess(sp[1], 0);
            page.xcpReadAccess = ParseA2lXcpReadAccess(sp[2], 0);
            page.xcpWriteAccess = ParseA2lXcpWriteAccess(sp[3], 0);
            using R = A2lXcpPage;
            static constexpr A2lKeywordRule<R> kRules[] = {
                A2L_RULE("INIT_SEGMENT", 1, r.initSegmentValid = true; r.initSegment = ParseA2lUInt8(v[0])),
            };
            // Must run before the push_back, which stores a copy of the page: an INIT_SEGMENT read
            // later would not reach the list.
            ScanA2lKeywords(*this, kFn, sub, 4, page, kRules, false);
            out.pages.push_back(page);
        } else if (sub.name == "ADDRESS_MAPPING") {
            // The three numbers of a mapping are required together; a shorter block is passed over
            // and the remaining sub-blocks are still read.
            if (sp.size() < 3) continue;
            out.addrMappings.push_back({ParseA2lUInt(sp[0]), ParseA2lUInt(sp[1]), ParseA2lUInt(sp[2])});
        }
    }
    return true;
}

// ---- MOD_COMMON ---------------------------------------------------------------------

bool A2LParser::GenerateModCommon(const A2lBlock& block, A2lModCommon& out) {
    if (block.params.empty()) return false;
    out.comment = block.params[0];
    using R = A2lModCommon;
    // DATA_SIZE carries a valid flag because its number alone cannot show whether it was given;
    // the other two store a parsed word without one.
    static constexpr A2lKeywordRule<R> kOwnRules[] = {
        A2L_RULE("BYTE_ORDER", 1, r.byteOrder = ParseA2lByteOrder(v[0])),
        A2L_RULE("DATA_SIZE", 1, r.dataSizeValid = true; r.dataSize = ParseA2lUInt(v[0])),
        A2L_RULE("DEPOSIT", 1, r.deposit = ParseA2lDeposit(v[0])),
    };
    // The alignment rules write both a value and its valid flag, so this record must have the same
    // alignment field names as A2lRecordLayout.
    static constexpr auto kRules = JoinA2lRules(kAlignmentRules<R>, kOwnRules);
    ScanA2lKeywords(*this, "A2LParser::GenerateModCommon", block, 1, out, kRules);
    return true;
}

// ---- RECORD_LAYOUT ------------------------------------------------------------------

bool A2LParser::GenerateRecordLayout(const A2lBlock& block, A2lRecordLayout& out) {
    // The layout name comes first and is required. All other content is keywords among the
    // parameters; sub-blocks are not looked at.
    if (block.params.empty()) return false;
    out.name = block.params[0];
    // Starts behind the name, so a layout that happens to be called like a keyword is not taken
    // for one.
    ScanA2lKeywords(*this, "A2LParser::GenerateRecordLayout", block, 1, out, kRecordLayoutRules);
    return true;
}
