#pragma once
// The parsed A2L model: plain value records rooted in A2lAsap2. Each record carries the
// field names and valid flags of the SerializeA2l message it is exported into, and its
// enumerations are the SerializeA2l ones. Texts are the bytes of the file, unchanged.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "SerializeA2l.pb.h"
#include "app/a2l/A2lInterfaceData.h"

// ---- shared sub-records -------------------------------------------------------------

struct A2lAnnotation {
    std::string label;
    std::string origin;
    std::string text;
};

struct A2lExtendedLimits {
    bool valid = false;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
};

struct A2lMaxRefresh {
    bool valid = false;
    std::uint32_t scalingUnit = 0;
    std::uint32_t rate = 0;
};

struct A2lSymbolLink {
    bool valid = false;
    std::string symbolName;
    std::int32_t offset = 0;
};

// ---- interface data and groups ------------------------------------------------------

struct A2lIfBlock {
    std::string name;
    std::vector<std::string> params;
    std::vector<A2lIfBlock> subBlocks;
};

struct A2lIfData {
    std::string name;  // the interface: first parameter of the IF_DATA block
    std::vector<std::string> params;
    std::vector<A2lIfBlock> blocks;
};

struct A2lGroup {
    std::string name;
    std::string longIdentifier;
    std::vector<A2lAnnotation> annotations;
    std::vector<std::string> functionList;
    std::vector<A2lIfData> ifDatas;
    std::vector<std::string> refCharacteristics;
    std::vector<std::string> refMeasurement;
    bool root = false;
    std::vector<std::string> subGroups;
};

// ---- axes ---------------------------------------------------------------------------

struct A2lFixAxisPar {
    bool valid = false;
    double offset = 0.0;
    double shift = 0.0;
    std::uint32_t numberapo = 0;
};

struct A2lFixAxisParDist {
    bool valid = false;
    double offset = 0.0;
    double distance = 0.0;
    std::uint32_t numberapo = 0;
};

struct A2lFixAxisParList {
    bool valid = false;
    std::vector<double> axisPtsValue;
};

struct A2lAxisDescr {
    SerializeA2l::AxisDescrAttributeType attribute = SerializeA2l::UNKNOWN;
    std::string inputQuantity;
    std::string conversion;
    std::uint32_t maxAxisPoints = 0;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    std::vector<A2lAnnotation> annotations;
    std::string axisPtsRef;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    std::string curveAxisRef;
    SerializeA2l::DepositType deposit = SerializeA2l::DT_Unknown;
    A2lExtendedLimits extendedLimits;
    A2lFixAxisPar fixAxisPar;
    A2lFixAxisParDist fixAxisParDist;
    A2lFixAxisParList fixAxisParList;
    std::string format;
    bool maxGradientValid = false;
    double maxGradient = 0.0;
    SerializeA2l::MonotonyType monotony = SerializeA2l::MT_UNKNOWN;
    std::string physUnit;
    bool readOnly = false;
    bool stepSizeValid = false;
    double stepSize = 0.0;
};

struct A2lAxisPts {
    std::string name;
    std::string longIdentifier;
    std::uint32_t address = 0;
    std::string inputQuantity;
    std::string depositOfRecordLayout;
    double maxDiff = 0.0;
    std::string conversion;
    std::uint32_t maxAxisPoints = 0;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    std::vector<A2lAnnotation> annotations;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    SerializeA2l::CalibAccessType calibAccessType = SerializeA2l::CAT_UNKNOWN;
    SerializeA2l::DepositType deposit = SerializeA2l::DT_Unknown;
    std::string displayIdentifier;
    bool ecuAddressExtensionValid = false;
    std::int32_t ecuAddressExtension = 0;
    A2lExtendedLimits extendedLimits;
    std::string format;
    std::vector<std::string> functionList;
    bool guardRails = false;
    std::vector<A2lIfData> ifDatas;
    A2lMaxRefresh maxRefresh;
    std::string modelLink;
    SerializeA2l::MonotonyType monotony = SerializeA2l::MT_UNKNOWN;
    std::string physUnit;
    bool readOnly = false;
    std::string refMemorySegment;
    bool stepSizeValid = false;
    double stepSize = 0.0;
    A2lSymbolLink symbolLink;
};

// ---- characteristics and measurements -----------------------------------------------

struct A2lDependentCharacteristic {
    bool valid = false;
    std::string formula;
    std::vector<std::string> characteristics;
};

struct A2lVirtualCharacteristic {
    bool valid = false;
    std::string formula;
    std::vector<std::string> characteristic;
};

struct A2lCharacteristic {
    std::string name;
    std::string longIdentifier;
    SerializeA2l::CharaType type = SerializeA2l::CT_UNKNOWN;
    std::uint32_t address = 0;
    std::string deposit;  // name of the RECORD_LAYOUT
    double maxDiff = 0.0;
    std::string conversion;  // name of the COMPU_METHOD
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    std::vector<A2lAnnotation> annotations;
    std::vector<A2lAxisDescr> axisDescrs;
    bool bitMaskValid = false;
    std::uint64_t bitMask = 0;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    SerializeA2l::CalibAccessType calibAccessType = SerializeA2l::CAT_UNKNOWN;
    std::string comparisonQuatity;
    A2lDependentCharacteristic dependentChara;
    bool discrete = false;
    std::string displayIdentifier;
    bool ecuAddressExtensionValid = false;
    std::int32_t ecuAddressExtension = 0;
    SerializeA2l::EncodingType encoding = SerializeA2l::ET_UNKNOWN;
    A2lExtendedLimits extendedLimits;
    std::string format;
    std::vector<std::string> functionList;
    bool guardRails = false;
    std::vector<A2lIfData> ifDatas;
    std::vector<std::string> mapList;
    std::vector<std::uint32_t> matrixDim;
    A2lMaxRefresh maxRefresh;
    std::string modelLink;
    std::uint32_t number = 0;
    std::string physUnit;
    bool readOnly = false;
    std::string refMemorySegment;
    bool stepSizeValid = false;
    double stepSize = 0.0;
    A2lSymbolLink symbolLink;
    A2lVirtualCharacteristic virtualChara;
};

struct A2lBitOperation {
    bool valid = false;
    bool leftShitValid = false;
    std::uint32_t leftShit = 0;
    bool rightShitValid = false;
    std::uint32_t rightShit = 0;
    bool signExtend = false;
};

struct A2lMeasurement {
    std::string name;
    std::string longIdentifier;
    SerializeA2l::DataType dataType = SerializeA2l::DT_UNKNOWN;
    std::string conversion;
    std::uint32_t resolution = 0;
    double accuracy = 0.0;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    SerializeA2l::AddressType addrType = SerializeA2l::AT_UNKNOWN;
    std::vector<A2lAnnotation> annotations;
    bool arraySizeValid = false;
    std::uint32_t arraySize = 0;
    bool bitMaskValid = false;
    std::uint64_t bitMask = 0;
    A2lBitOperation bitOperation;
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    bool discrete = false;
    std::string displayIdentifier;
    bool ecuAddressValid = false;
    std::uint32_t ecuAddress = 0;
    bool ecuAddressExtensionValid = false;
    std::int32_t ecuAddressExtension = 0;
    bool errorMaskValid = false;
    std::uint64_t errorMask = 0;
    std::string format;
    std::vector<std::string> functionList;
    std::vector<A2lIfData> ifDatas;
    SerializeA2l::LayoutType layout = SerializeA2l::LT_UNKNOWN;
    std::vector<std::uint32_t> matrixDim;
    A2lMaxRefresh maxRefresh;
    std::string modelLink;
    std::string physUnit;
    bool readWrite = false;
    std::string refMemorySegment;
    A2lSymbolLink symbolLink;
    std::vector<std::string> virtualMeasuring;
};

// ---- conversions --------------------------------------------------------------------

struct A2lFormula {
    bool valid = false;
    std::string fx;
    bool formulaInvValid = false;
    std::string formulaInv;
};

struct A2lCompuMethod {
    std::string name;
    std::string longIdentifier;
    SerializeA2l::ConversionType convType = SerializeA2l::CVT_UNKNOWN;
    std::string format;
    std::string unit;
    bool coeffsValid = false;
    std::array<double, 6> coeffs{};
    bool coeffsLinearValid = false;
    std::array<double, 2> coeffsLinear{};
    std::string compuTabRef;
    A2lFormula formula;
    std::string refUnit;
    std::string statusStringRef;
};

struct A2lCompuTabValue {
    double val1 = 0.0;
    double val2 = 0.0;
};

struct A2lCompuTab {
    std::string name;
    std::string longIdentifier;
    SerializeA2l::CompuTabType type = SerializeA2l::CTT_UNKNOWN;
    std::uint32_t numberValuePairs = 0;
    std::vector<A2lCompuTabValue> values;
    std::string defaultValue;
    bool defaultValueNumValid = false;
    float defaultValueNum = 0.0f;
};

struct A2lCompuVTabValue {
    double val1 = 0.0;
    std::string val2;
};

struct A2lCompuVTab {
    std::string name;
    std::string longIdentifier;
    SerializeA2l::CompuTabType type = SerializeA2l::CTT_UNKNOWN;
    std::uint32_t numberValuePairs = 0;
    std::vector<A2lCompuVTabValue> values;
    std::string defaultValue;
};

struct A2lCompuVTabRangeValue {
    double val1 = 0.0;
    double val2 = 0.0;
    std::string val3;
};

struct A2lCompuVTabRange {
    std::string name;
    std::string longIdentifier;
    std::uint32_t numberValueTriples = 0;
    std::vector<A2lCompuVTabRangeValue> values;
    std::string defaultValue;
};

// ---- module parameters and memory ---------------------------------------------------

struct A2lSystemConstant {
    std::string name;
    std::string value;
};

struct A2lCalibrationHandle {
    bool valid = false;
    std::vector<std::int32_t> handles;
    std::string calibrationHandleText;
};

struct A2lCalibrationMethod {
    std::string method;
    std::uint32_t version = 0;
    A2lCalibrationHandle handle;
};

struct A2lMemoryLayout {
    SerializeA2l::MemoryLayoutPrgType prgType = SerializeA2l::MLPT_UNKNOWN;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::array<std::int32_t, 5> offset{};
    std::vector<A2lIfData> ifDatas;
};

// The XCP SEGMENT records (A2lXcpSegmentCfg) live with the interface data.

struct A2lMemorySegment {
    std::string name;
    std::string longIdentifier;
    SerializeA2l::MemSegPrgType prgType = SerializeA2l::MSPT_UNKNOWN;
    SerializeA2l::MemoryType memoryType = SerializeA2l::MEMT_UNKNOWN;
    SerializeA2l::MemSegAttrType attribute = SerializeA2l::MSAT_UNKNOWN;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::array<std::int32_t, 5> offset{};
    std::vector<A2lIfData> ifDatas;
    A2lXcpSegmentCfg ifCfg;
};

struct A2lModPar {
    std::string comment;
    std::vector<std::uint32_t> addrEpks;
    std::vector<A2lCalibrationMethod> calibrationMethods;
    std::string cpuType;
    std::string customer;
    std::string customerNo;
    std::string ecu;
    bool ecuCalibrationOffsetValid = false;
    std::int32_t ecuCalibrationOffset = 0;
    std::string epk;
    std::vector<A2lMemoryLayout> memoryLayouts;
    std::vector<A2lMemorySegment> memorySegments;
    bool noOfInterfacesValid = false;
    std::uint32_t noOfInterfaces = 0;
    std::string phoneNo;
    std::string supplier;
    std::vector<A2lSystemConstant> systemConstants;
    std::string user;
    std::string version;
};

struct A2lModCommon {
    std::string comment;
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
    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    bool dataSizeValid = false;
    std::uint32_t dataSize = 0;
    SerializeA2l::DepositType deposit = SerializeA2l::DT_Unknown;
};

// ---- record layouts -----------------------------------------------------------------

struct A2lFncValues {
    bool valid = false;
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
    std::string name;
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
    std::map<SerializeA2l::AXIS, A2lDistOpXYZ45> distOpMap;
    std::map<SerializeA2l::AXIS, A2lNoAxisPtsXYZ45> noAxisPtsMap;
    A2lAxisRescaleX axisRescaleX;
    A2lNoRescaleX noRescaleX;
    A2lIdentification id;
    std::map<SerializeA2l::AXIS, A2lRipAddrWXYZ45> ripAddrMap;
    std::map<SerializeA2l::AXIS, A2lOffsetXYZ45> offsetMap;
    std::map<SerializeA2l::AXIS, A2lShiftOpXYZ45> shiftMap;
    std::map<SerializeA2l::AXIS, A2lSrcAddrXYZ45> srcAddrMap;
    std::vector<A2lReserved> reserved;
    std::map<SerializeA2l::AXIS, A2lFixNoAxisPtsXYZ45> fixNoAxisPtsMap;
    bool staticAddressOffsets = false;
    bool staticRecordLayout = false;
};

// ---- units (kept for the shape of the module; no block fills them) -------------------

struct A2lSiExponents {
    bool valid = false;
    std::int32_t length = 0;
    std::int32_t mass = 0;
    std::int32_t time = 0;
    std::int32_t electricCurrent = 0;
    std::int32_t temperature = 0;
    std::int32_t amountOfSubstance = 0;
    std::int32_t luminousIntensity = 0;
};

struct A2lUnitConversion {
    bool valid = false;
    double gradient = 0.0;
    double offset = 0.0;
};

struct A2lUnit {
    std::string name;
    std::string longIdentifier;
    std::string display;
    SerializeA2l::UnitType type = SerializeA2l::UT_UNKNOWN;
    std::string refUnit;
    A2lSiExponents siExponents;
    A2lUnitConversion unitConversion;
};

// Records without content: the module mirrors the serialized Module field for field.
struct A2lA2ml {};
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

// The object lists of a module are deques: they grow to hundreds of thousands of records
// without moving the records already read, and references to records stay valid.
struct A2lModule {
    std::string name;
    std::string longIdentifier;
    A2lA2ml a2ml;
    A2lAsap1bCCP asap1bCCP;
    A2lAsap1bXCP asap1bXCP;
    std::deque<A2lAxisPts> axisPtses;
    std::vector<std::string> blobs;
    std::deque<A2lCharacteristic> characteristics;
    std::deque<A2lCompuMethod> compuMethods;
    std::deque<A2lCompuTab> compuTables;
    std::deque<A2lCompuVTab> compuVTables;
    std::deque<A2lCompuVTabRange> compuVTabRanges;
    std::vector<A2lFrame> frames;
    std::vector<A2lFunction> functions;
    std::deque<A2lGroup> groups;
    std::deque<A2lIfData> ifDatas;
    std::vector<std::string> instances;
    std::deque<A2lMeasurement> measurements;
    A2lModCommon modCommon;
    A2lModPar modPar;
    std::deque<A2lRecordLayout> recordLayouts;
    std::vector<A2lTransformer> transformers;
    std::vector<A2lTypedefAxis> typedefAxes;
    std::vector<A2lTypedefBlob> typedefBlobs;
    std::vector<A2lTypedefCharacteristic> typedefChara;
    std::vector<A2lTypedefMeasurement> typedefMeas;
    std::vector<A2lTypedefStructure> typedefStructures;
    std::vector<A2lUnit> uints;
    std::vector<A2lUserRights> userRights;
    A2lVariantCoding variantCoding;
};

struct A2lHeader {
    bool valid = false;
    std::string comment;
    std::string projectNo;
    std::string version;
};

struct A2lProject {
    bool valid = false;
    std::string name;
    std::string longIdentifier;
    A2lHeader header;
    std::vector<A2lModule> modules;
};

struct A2lAsap2 {
    std::string asap2Version;
    std::string a2mlVersion;
    A2lProject project;
};
