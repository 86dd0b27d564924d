/*
 * Holds one A2L description as data: a project owns its modules, a module owns lists of records,
 * and those own their sub-records. Links between records are kept as names, not pointers: a
 * characteristic names its record layout and conversion, an axis its shared axis points, a group
 * its members. Whoever follows such a link looks the name up in the module's list and must be
 * ready for no match. The structs declare no functions and check nothing. Scalars, flags and
 * enumerations have initializers, so a fresh record reads as absent: zero, false or the unknown
 * enumerator.
 */
#pragma once
// The parsed A2L model: plain value records rooted in A2lAsap2. Each record carries the
// field names and valid flags of the SerializeA2l message it is exported into, and its
// enumerations are the SerializeA2l ones. The records a large file holds by the hundred
// thousand (measurements, characteristics, their axes) keep their members by size, the
// largest first, so that no padding sits between them. Texts are the bytes of the file, unchanged; inside
// a module they are A2lTexts, whose longer texts the reader keeps in the module's store.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SerializeA2l.pb.h"
#include "app/a2l/A2lInterfaceData.h"
#include "app/a2l/A2lRecordList.h"
#include "app/a2l/A2lText.h"

// ---- shared sub-records -------------------------------------------------------------

struct A2lAnnotation {
    A2lText label;
    A2lText origin;
    A2lText text;
};

struct A2lExtendedLimits {
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    // Tells limits of 0 and 0 that were read from limits that were never given; the two numbers
    // alone look the same in both cases.
    bool valid = false;
};

// Two 32-bit numbers and a flag make twelve bytes aligned to four, which is why the large records
// place it behind their 8-byte members, next to the enumerations.
struct A2lMaxRefresh {
    std::uint32_t scalingUnit = 0;
    std::uint32_t rate = 0;
    bool valid = false;
};

struct A2lSymbolLink {
    A2lText symbolName;
    // Signed, so a link may point before the symbol's start; an offset of 0 is an ordinary value,
    // hence the separate flag.
    std::int32_t offset = 0;
    bool valid = false;
};

// ---- interface data and groups ------------------------------------------------------

struct A2lIfBlock {
    A2lText name;
    A2lList<A2lText> params;
    // The list's element type is still incomplete here, as the struct contains itself. A2lList
    // must therefore accept an incomplete type at this point; a container that needs the element's
    // size when declared would not compile.
    A2lList<A2lIfBlock> subBlocks;
};

struct A2lIfData {
    A2lText name;  // the interface: first parameter of the IF_DATA block
    A2lList<A2lText> params;
    A2lList<A2lIfBlock> blocks;
};

struct A2lGroup {
    A2lText name;
    A2lText longIdentifier;
    A2lList<A2lAnnotation> annotations;
    A2lList<A2lText> functionList;
    A2lList<A2lIfData> ifDatas;
    A2lList<A2lText> refCharacteristics;
    A2lList<A2lText> refMeasurement;
    // Starts false, so a group counts as a top one only when this is set; it is not derived from
    // whether another group lists it.
    bool root = false;
    // Names of other groups, not nested records. The tree has to be built by lookup in the
    // module's groups, and nothing here rules out an unknown name or a cycle.
    A2lList<A2lText> subGroups;
};

// ---- axes ---------------------------------------------------------------------------

struct A2lFixAxisPar {
    double offset = 0.0;
    double shift = 0.0;
    std::uint32_t numberapo = 0;
    bool valid = false;
};

// Differs from A2lFixAxisPar in its step, which is used as it stands and not as a power of two:
// offset 10, distance 5 and three points give 10, 15 and 20.
struct A2lFixAxisParDist {
    double offset = 0.0;
    double distance = 0.0;
    std::uint32_t numberapo = 0;
    bool valid = false;
};

// The points are listed one by one, so the list's size is their number and no separate count is
// kept.
struct A2lFixAxisParList {
    A2lList<double> axisPtsValue;
    bool valid = false;
};

struct A2lAxisDescr {
    A2lText inputQuantity;
    A2lText conversion;
    // Names an A2lAxisPts record shared between characteristics, while curveAxisRef names a curve
    // used to rescale the axis. Which of them matters depends on attribute; the other normally
    // stays empty.
    A2lText axisPtsRef;
    A2lText curveAxisRef;
    A2lText format;
    A2lText physUnit;
    A2lList<A2lAnnotation> annotations;
    A2lFixAxisParList fixAxisParList;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    double maxGradient = 0.0;
    double stepSize = 0.0;
    A2lExtendedLimits extendedLimits;
    A2lFixAxisPar fixAxisPar;
    A2lFixAxisParDist fixAxisParDist;
    SerializeA2l::AxisDescrAttributeType attribute = SerializeA2l::UNKNOWN;
    std::uint32_t maxAxisPoints = 0;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    // How the axis values are stored, an enumeration. The member of the same name in
    // A2lCharacteristic is a text that names a record layout, so the two must not be mixed up.
    SerializeA2l::DepositType deposit = SerializeA2l::DT_Unknown;
    SerializeA2l::MonotonyType monotony = SerializeA2l::MT_UNKNOWN;
    // The flags stand last on purpose: a bool put among the wider members would bring padding into
    // every axis of the file. New members belong with others of their size.
    bool maxGradientValid = false;
    bool readOnly = false;
    bool stepSizeValid = false;
};

struct A2lAxisPts {
    A2lText name;
    A2lText longIdentifier;
    A2lText inputQuantity;
    // The record layout's name; the separate deposit member below is the storage mode of the
    // values. Both words come from the format, and only this one is looked up in recordLayouts.
    A2lText depositOfRecordLayout;
    A2lText conversion;
    A2lText displayIdentifier;
    A2lText format;
    A2lText modelLink;
    A2lText physUnit;
    A2lText refMemorySegment;
    A2lList<A2lAnnotation> annotations;
    A2lList<A2lText> functionList;
    A2lList<A2lIfData> ifDatas;
    double maxDiff = 0.0;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    double stepSize = 0.0;
    A2lExtendedLimits extendedLimits;
    A2lSymbolLink symbolLink;
    std::uint32_t address = 0;
    std::uint32_t maxAxisPoints = 0;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    SerializeA2l::CalibAccessType calibAccessType = SerializeA2l::CAT_UNKNOWN;
    SerializeA2l::DepositType deposit = SerializeA2l::DT_Unknown;
    // Zero is a usable extension, so ecuAddressExtensionValid, not the number, says whether one
    // was given.
    std::int32_t ecuAddressExtension = 0;
    SerializeA2l::MonotonyType monotony = SerializeA2l::MT_UNKNOWN;
    A2lMaxRefresh maxRefresh;
    bool ecuAddressExtensionValid = false;
    bool guardRails = false;
    bool readOnly = false;
    bool stepSizeValid = false;
};

// ---- characteristics and measurements -----------------------------------------------

struct A2lDependentCharacteristic {
    // Refers to its operands by place: X1 is the first entry of characteristics, X2 the second.
    // For "X1 + X2" with the list A, B the result is A + B, so sorting the list or dropping
    // duplicates would change the meaning.
    A2lText formula;
    A2lList<A2lText> characteristics;
    bool valid = false;
};

// Has the same shape as A2lDependentCharacteristic but stays a type of its own: a dependent value
// also lies in the ECU's memory, a virtual one is only computed.
struct A2lVirtualCharacteristic {
    A2lText formula;
    A2lList<A2lText> characteristic;
    bool valid = false;
};

struct A2lCharacteristic {
    A2lText name;
    A2lText longIdentifier;
    A2lText deposit;     // name of the RECORD_LAYOUT
    A2lText conversion;  // name of the COMPU_METHOD
    A2lText comparisonQuatity;
    A2lText displayIdentifier;
    A2lText format;
    A2lText modelLink;
    A2lText physUnit;
    A2lText refMemorySegment;
    A2lList<A2lAnnotation> annotations;
    // One description per axis in axis order, X first; the place in the list is the only thing
    // that says which axis an entry belongs to.
    A2lList<A2lAxisDescr> axisDescrs;
    A2lList<A2lText> functionList;
    A2lList<A2lIfData> ifDatas;
    A2lList<A2lText> mapList;
    // The dimensions as a list, to be read by its size and not with a fixed number of entries;
    // empty when there are none.
    A2lList<std::uint32_t> matrixDim;
    double maxDiff = 0.0;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    double stepSize = 0.0;
    // 64 bits wide, so a mask such as 0xFF00000000 keeps its upper part. A mask of 0 without
    // bitMaskValid means no mask, not one that hides every bit.
    std::uint64_t bitMask = 0;
    A2lExtendedLimits extendedLimits;
    A2lDependentCharacteristic dependentChara;
    A2lVirtualCharacteristic virtualChara;
    A2lSymbolLink symbolLink;
    SerializeA2l::CharaType type = SerializeA2l::CT_UNKNOWN;
    std::uint32_t address = 0;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    SerializeA2l::CalibAccessType calibAccessType = SerializeA2l::CAT_UNKNOWN;
    std::int32_t ecuAddressExtension = 0;
    SerializeA2l::EncodingType encoding = SerializeA2l::ET_UNKNOWN;
    std::uint32_t number = 0;
    A2lMaxRefresh maxRefresh;
    bool bitMaskValid = false;
    bool discrete = false;
    bool ecuAddressExtensionValid = false;
    bool guardRails = false;
    bool readOnly = false;
    bool stepSizeValid = false;
};

struct A2lBitOperation {
    std::uint32_t leftShit = 0;
    std::uint32_t rightShit = 0;
    // Covers the record as a whole, while the two flags after it tell which shift was given; a
    // shift count of 0 does not show that by itself.
    bool valid = false;
    bool leftShitValid = false;
    bool rightShitValid = false;
    bool signExtend = false;
};

struct A2lMeasurement {
    A2lText name;
    A2lText longIdentifier;
    A2lText conversion;
    A2lText displayIdentifier;
    A2lText format;
    A2lText modelLink;
    A2lText physUnit;
    A2lText refMemorySegment;
    A2lList<A2lAnnotation> annotations;
    A2lList<A2lText> functionList;
    A2lList<A2lIfData> ifDatas;
    A2lList<std::uint32_t> matrixDim;
    A2lList<A2lText> virtualMeasuring;
    double accuracy = 0.0;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    std::uint64_t bitMask = 0;
    std::uint64_t errorMask = 0;
    A2lSymbolLink symbolLink;
    SerializeA2l::DataType dataType = SerializeA2l::DT_UNKNOWN;
    std::uint32_t resolution = 0;
    SerializeA2l::AddressType addrType = SerializeA2l::AT_UNKNOWN;
    std::uint32_t arraySize = 0;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    // Address 0 can be a real location, so ecuAddressValid has to be tested before the number is
    // used.
    std::uint32_t ecuAddress = 0;
    std::int32_t ecuAddressExtension = 0;
    SerializeA2l::LayoutType layout = SerializeA2l::LT_UNKNOWN;
    A2lBitOperation bitOperation;
    A2lMaxRefresh maxRefresh;
    bool arraySizeValid = false;
    bool bitMaskValid = false;
    bool discrete = false;
    bool ecuAddressValid = false;
    bool ecuAddressExtensionValid = false;
    bool errorMaskValid = false;
    // Has the opposite sense of readOnly in the characteristic and axis records: a measurement
    // without the mark counts as not writable.
    bool readWrite = false;
};

// ---- conversions --------------------------------------------------------------------

struct A2lFormula {
    bool valid = false;
    A2lText fx;
    // The inverse has its own flag, since a formula may be given for one direction only; valid
    // alone does not promise that formulaInv has content.
    bool formulaInvValid = false;
    A2lText formulaInv;
};

struct A2lCompuMethod {
    A2lText name;
    A2lText longIdentifier;
    SerializeA2l::ConversionType convType = SerializeA2l::CVT_UNKNOWN;
    A2lText format;
    A2lText unit;
    bool coeffsValid = false;
    // The coefficients a to f of a fraction that leads from the physical to the raw value: (a*x*x
    // + b*x + c) / (d*x*x + e*x + f). With 0, 10, 0, 0, 0, 1 a physical 5 gives raw 50, so showing
    // a raw value needs the inverse.
    std::array<double, 6> coeffs{};
    bool coeffsLinearValid = false;
    // Runs the other way from coeffs, from raw to physical as a*x + b: with 0.5 and 10 a raw 20
    // shows as 20.
    std::array<double, 2> coeffsLinear{};
    // Name of a table that may be in any of the module's three table lists, so a lookup in
    // compuTables alone can miss it.
    A2lText compuTabRef;
    A2lFormula formula;
    A2lText refUnit;
    A2lText statusStringRef;
};

struct A2lCompuTabValue {
    double val1 = 0.0;
    double val2 = 0.0;
};

struct A2lCompuTab {
    A2lText name;
    A2lText longIdentifier;
    SerializeA2l::CompuTabType type = SerializeA2l::CTT_UNKNOWN;
    // A number kept beside the list, with nothing in the record to hold the two equal. Loops over
    // the entries should go by the size of values.
    std::uint32_t numberValuePairs = 0;
    A2lList<A2lCompuTabValue> values;
    A2lText defaultValue;
    bool defaultValueNumValid = false;
    // A float while the table values are doubles, so it keeps about seven digits: 16777217 becomes
    // 16777216. The text in defaultValue is a separate member.
    float defaultValueNum = 0.0f;
};

struct A2lCompuVTabValue {
    double val1 = 0.0;
    A2lText val2;
};

struct A2lCompuVTab {
    A2lText name;
    A2lText longIdentifier;
    SerializeA2l::CompuTabType type = SerializeA2l::CTT_UNKNOWN;
    std::uint32_t numberValuePairs = 0;
    A2lList<A2lCompuVTabValue> values;
    A2lText defaultValue;
};

// One text for a range of raw values: val1 is the lower bound, val2 the upper one and val3 the
// text. With 0, 3 and "Off" a raw 2 shows as "Off".
struct A2lCompuVTabRangeValue {
    double val1 = 0.0;
    double val2 = 0.0;
    A2lText val3;
};

struct A2lCompuVTabRange {
    A2lText name;
    A2lText longIdentifier;
    std::uint32_t numberValueTriples = 0;
    A2lList<A2lCompuVTabRangeValue> values;
    A2lText defaultValue;
};

// ---- module parameters and memory ---------------------------------------------------

struct A2lSystemConstant {
    A2lText name;
    // Stays text even where it looks like a number; whoever calculates with it has to convert it.
    A2lText value;
};

struct A2lCalibrationHandle {
    bool valid = false;
    A2lList<std::int32_t> handles;
    A2lText calibrationHandleText;
};

struct A2lCalibrationMethod {
    A2lText method;
    std::uint32_t version = 0;
    A2lCalibrationHandle handle;
};

struct A2lMemoryLayout {
    SerializeA2l::MemoryLayoutPrgType prgType = SerializeA2l::MLPT_UNKNOWN;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    // Signed, so an offset of -1 in a file stays -1 here. The empty braces set all five to 0, and
    // no flag tells that from offsets that were read.
    std::array<std::int32_t, 5> offset{};
    A2lList<A2lIfData> ifDatas;
};

// The XCP SEGMENT records (A2lXcpSegmentCfg) live with the interface data.

struct A2lMemorySegment {
    A2lText name;
    A2lText longIdentifier;
    SerializeA2l::MemSegPrgType prgType = SerializeA2l::MSPT_UNKNOWN;
    SerializeA2l::MemoryType memoryType = SerializeA2l::MEMT_UNKNOWN;
    SerializeA2l::MemSegAttrType attribute = SerializeA2l::MSAT_UNKNOWN;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::array<std::int32_t, 5> offset{};
    A2lList<A2lIfData> ifDatas;
    // Sits beside the general ifDatas list as a typed record; code that changes one has to
    // consider the other, as nothing here keeps them in step.
    A2lXcpSegmentCfg ifCfg;
};

struct A2lModPar {
    A2lText comment;
    // A list, because a module may give more than one address for its EPK; the expected text
    // itself is in epk.
    A2lList<std::uint32_t> addrEpks;
    A2lList<A2lCalibrationMethod> calibrationMethods;
    A2lText cpuType;
    A2lText customer;
    A2lText customerNo;
    A2lText ecu;
    bool ecuCalibrationOffsetValid = false;
    std::int32_t ecuCalibrationOffset = 0;
    A2lText epk;
    A2lList<A2lMemoryLayout> memoryLayouts;
    A2lList<A2lMemorySegment> memorySegments;
    bool noOfInterfacesValid = false;
    std::uint32_t noOfInterfaces = 0;
    A2lText phoneNo;
    A2lText supplier;
    A2lList<A2lSystemConstant> systemConstants;
    A2lText user;
    A2lText version;
};

// Defaults for the whole module. A record layout may carry its own alignments and a record its own
// byte order, and those take precedence, so these are consulted second.
struct A2lModCommon {
    A2lText comment;
    bool alignmentByteValid = false;
    // The 0 without its flag is no alignment and must not be used as a divisor or a step; the same
    // holds for the other alignments.
    std::uint32_t alignmentByte = 0;
    bool alignmentFloat32IeeeValid = false;
    std::uint32_t alignmentFloat32Ieee = 0;
    bool alignmentFloat64IeeeValid = false;
    std::uint32_t alignmentFloat64Ieee = 0;
    bool alignmentInt64Valid = false;
    std::uint32_t alignmentInt64 = 0;
    bool alignmentLongValid = false;
    std::uint32_t alignmentLong = 0;
    bool alignmentWordValid = false;
    std::uint32_t alignmentWord = 0;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    bool dataSizeValid = false;
    std::uint32_t dataSize = 0;
    SerializeA2l::DepositType deposit = SerializeA2l::DT_Unknown;
};

// ---- record layouts -----------------------------------------------------------------

struct A2lFncValues {
    bool valid = false;
    // Rank among the entries of the same record layout, not a byte offset. With a point count at
    // 1, axis points at 2 and function values at 3, the parts lie in memory in that order, each
    // starting where the last ends, after alignment.
    std::uint32_t position = 0;
    SerializeA2l::DataType dataType = SerializeA2l::DT_UNKNOWN;
    SerializeA2l::RcdLayoutIndexMode indexMode = SerializeA2l::RLIM_UNKNOWN;
    SerializeA2l::AddressType addressType = SerializeA2l::AT_UNKNOWN;
};

struct A2lAxisPtsXYZ45 {
    bool valid = false;
    std::uint32_t position = 0;
    SerializeA2l::DataType dataType = SerializeA2l::DT_UNKNOWN;
    SerializeA2l::IndexOrder indexOrder = SerializeA2l::IO_UNKNOWN;
    SerializeA2l::AddressType addressType = SerializeA2l::AT_UNKNOWN;
};

struct A2lAxisRescaleX {
    bool valid = false;
    std::uint32_t position = 0;
    SerializeA2l::DataType dataType = SerializeA2l::DT_UNKNOWN;
    std::uint32_t maxNumberOfRescalePairs = 0;
    SerializeA2l::IndexOrder indexIncr = SerializeA2l::IO_UNKNOWN;
    SerializeA2l::AddressType addressType = SerializeA2l::AT_UNKNOWN;
};

// The entries that carry a position and a data type only.
struct A2lPositionedEntry {
    // The names below are aliases of this one struct, not new types: the compiler accepts an
    // A2lOffsetXYZ45 where an A2lShiftOpXYZ45 is meant, and overloads cannot tell them apart.
    bool valid = false;
    std::uint32_t position = 0;
    SerializeA2l::DataType dataType = SerializeA2l::DT_UNKNOWN;
};
using A2lDistOpXYZ45 = A2lPositionedEntry;
using A2lNoAxisPtsXYZ45 = A2lPositionedEntry;
using A2lOffsetXYZ45 = A2lPositionedEntry;
using A2lShiftOpXYZ45 = A2lPositionedEntry;
using A2lSrcAddrXYZ45 = A2lPositionedEntry;
using A2lRipAddrWXYZ45 = A2lPositionedEntry;
using A2lNoRescaleX = A2lPositionedEntry;
using A2lIdentification = A2lPositionedEntry;

// Has no position because the number of points is fixed in the description and takes no room in
// the ECU's memory, unlike A2lNoAxisPtsXYZ45.
struct A2lFixNoAxisPtsXYZ45 {
    bool valid = false;
    std::uint32_t numberOfAxisPoints = 0;
};

struct A2lReserved {
    bool valid = false;
    std::uint32_t position = 0;
    SerializeA2l::DataSize dataSize = SerializeA2l::DS_UNKNOWN;
};

struct A2lRecordLayout {
    A2lText name;
    bool alignmentByteValid = false;
    std::uint32_t alignmentByte = 0;
    bool alignmentFloat32IeeeValid = false;
    std::uint32_t alignmentFloat32Ieee = 0;
    bool alignmentFloat64IeeeValid = false;
    std::uint32_t alignmentFloat64Ieee = 0;
    bool alignmentInt64Valid = false;
    std::uint32_t alignmentInt64 = 0;
    bool alignmentLongValid = false;
    std::uint32_t alignmentLong = 0;
    bool alignmentWordValid = false;
    std::uint32_t alignmentWord = 0;
    A2lFncValues fncValues;
    // One entry per axis whose keyword was read, in ascending axis order.
    std::map<SerializeA2l::AXIS, A2lAxisPtsXYZ45> axisPtsMap;
    // Look entries up with find: operator[] on a missing axis would insert one with valid false,
    // and the map would then no longer show which keywords were read.
    std::map<SerializeA2l::AXIS, A2lDistOpXYZ45> distOpMap;
    std::map<SerializeA2l::AXIS, A2lNoAxisPtsXYZ45> noAxisPtsMap;
    A2lAxisRescaleX axisRescaleX;
    A2lNoRescaleX noRescaleX;
    A2lIdentification id;
    std::map<SerializeA2l::AXIS, A2lRipAddrWXYZ45> ripAddrMap;
    std::map<SerializeA2l::AXIS, A2lOffsetXYZ45> offsetMap;
    std::map<SerializeA2l::AXIS, A2lShiftOpXYZ45> shiftMap;
    std::map<SerializeA2l::AXIS, A2lSrcAddrXYZ45> srcAddrMap;
    // A list without an axis key, since a layout may reserve several places; each entry's position
    // puts it among the others.
    A2lList<A2lReserved> reserved;
    std::map<SerializeA2l::AXIS, A2lFixNoAxisPtsXYZ45> fixNoAxisPtsMap;
    bool staticAddressOffsets = false;
    bool staticRecordLayout = false;
};

// ---- units (kept for the shape of the module; no block fills them) -------------------

struct A2lSiExponents {
    // Exponents are signed because units divide: metres per second is length 1 and time -1, the
    // rest 0.
    bool valid = false;
    std::int32_t length = 0;
    std::int32_t mass = 0;
    std::int32_t time = 0;
    std::int32_t electricCurrent = 0;
    std::int32_t temperature = 0;
    std::int32_t amountOfSubstance = 0;
    std::int32_t luminousIntensity = 0;
};

// Leads to the unit named in refUnit by gradient * x + offset: from degrees Celsius to kelvin with
// 1 and 273.15, so 20 becomes 293.15.
struct A2lUnitConversion {
    bool valid = false;
    double gradient = 0.0;
    double offset = 0.0;
};

struct A2lUnit {
    A2lText name;
    A2lText longIdentifier;
    A2lText display;
    SerializeA2l::UnitType type = SerializeA2l::UT_UNKNOWN;
    A2lText refUnit;
    A2lSiExponents siExponents;
    A2lUnitConversion unitConversion;
};

// Records without content: the module mirrors the serialized Module field for field.
struct A2lA2ml {};
// Being empty, these structs give their vectors nothing to tell but a number of entries.
struct A2lFrame {};
struct A2lFunction {};
struct A2lTransformer {};
struct A2lTypedefAxis {};
struct A2lTypedefBlob {};
struct A2lTypedefCharacteristic {};
struct A2lTypedefMeasurement {};
struct A2lTypedefStructure {};
struct A2lUserRights {};
struct A2lVariantCoding {};

// ---- upper levels -------------------------------------------------------------------

// Where the longer texts and the lists read into a module live; shared by every copy of the
// module. A base, so that it goes only after every record of the module has gone.
struct A2lModuleStore {
    // Null in a new module until a store is assigned, so test it before use.
    std::shared_ptr<A2lTextStore> texts;
};

// The object lists of a module grow to hundreds of thousands of records without moving the
// records already read, and references to records stay valid.
struct A2lModule : A2lModuleStore {
    A2lText name;
    A2lText longIdentifier;
    A2lA2ml a2ml;
    A2lAsap1bCCP asap1bCCP;
    A2lAsap1bXCP asap1bXCP;
    A2lRecordList<A2lAxisPts> axisPtses;
    // Plain strings own their bytes and, unlike the A2lTexts, do not depend on the module's store;
    // the same goes for instances.
    std::vector<std::string> blobs;
    A2lRecordList<A2lCharacteristic> characteristics;
    A2lRecordList<A2lCompuMethod> compuMethods;
    A2lRecordList<A2lCompuTab> compuTables;
    A2lRecordList<A2lCompuVTab> compuVTables;
    A2lRecordList<A2lCompuVTabRange> compuVTabRanges;
    std::vector<A2lFrame> frames;
    std::vector<A2lFunction> functions;
    A2lRecordList<A2lGroup> groups;
    A2lRecordList<A2lIfData> ifDatas;
    std::vector<std::string> instances;
    A2lRecordList<A2lMeasurement> measurements;
    A2lModCommon modCommon;
    A2lModPar modPar;
    A2lRecordList<A2lRecordLayout> recordLayouts;
    std::vector<A2lTransformer> transformers;
    std::vector<A2lTypedefAxis> typedefAxes;
    std::vector<A2lTypedefBlob> typedefBlobs;
    std::vector<A2lTypedefCharacteristic> typedefChara;
    std::vector<A2lTypedefMeasurement> typedefMeas;
    std::vector<A2lTypedefStructure> typedefStructures;
    // Holds unit records, not integers, whatever the name suggests.
    std::vector<A2lUnit> uints;
    std::vector<A2lUserRights> userRights;
    A2lVariantCoding variantCoding;
};

struct A2lHeader {
    // Tells a header whose texts are all empty from no header at all.
    bool valid = false;
    std::string comment;
    std::string projectNo;
    std::string version;
};

struct A2lProject {
    bool valid = false;
    // The levels above the modules use std::string, as they belong to no module and so have no
    // store to keep longer texts in.
    std::string name;
    std::string longIdentifier;
    A2lHeader header;
    // A plain vector: adding a module may move those already there, so a reference to an A2lModule
    // must not be kept across an addition.
    std::vector<A2lModule> modules;
};

struct A2lAsap2 {
    std::string asap2Version;
    std::string a2mlVersion;
    A2lProject project;
};
