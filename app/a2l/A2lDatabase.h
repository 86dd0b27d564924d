#pragma once
// One loaded A2L file as a list of signals: every CHARACTERISTIC, MEASUREMENT and AXIS_PTS
// that could be understood, and under each CHARACTERISTIC and AXIS_PTS one component signal
// per element of its RECORD_LAYOUT (function values, axis points, counts, reserved ...),
// named after its owner ("M_X_AXIS", "M_FNC_VALUES").
//
// The queries answer the properties of a signal (data type, byte order, access, texts,
// limits, conversion), decode ECU memory into raw and physical values, and lay out the
// memory of structured signals. Results are A2lResultCode values; a missing signal gives
// PARAM_IN. Used on one thread; no locks.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/a2l/A2lModel.h"
#include "app/a2l/A2lReadNote.h"
#include "app/a2l/A2lResultCode.h"

enum class A2lSignalKind : int {
    Characteristic = 1,
    Measurement = 2,
    AxisPts = 3,
    Instance = 4,  // name only
    Blob = 5,      // name only
    Component = 6,
};

enum class A2lComponentKind : int {
    FncValues = 1,
    NoAxisPts = 2,
    AxisPts = 3,
    AxisRescaleX = 4,
    NoRescaleX = 5,
    Identification = 6,
    DistOp = 7,
    Offset = 8,
    ShiftOp = 9,
    SrcAddr = 10,
    RipAddr = 11,
    Reserved = 12,
};

struct A2lSignalNode;

// The record-layout entry a component stands for, inside its owner's A2lRecordLayout.
using A2lLayoutItem = std::variant<const A2lFncValues*, const A2lAxisPtsXYZ45*, const A2lAxisRescaleX*,
                                   const A2lPositionedEntry*, const A2lReserved*>;

struct A2lComponent {
    A2lComponentKind kind = A2lComponentKind::FncValues;
    A2lLayoutItem layoutItem;
    std::string name;
    SerializeA2l::AXIS axis = SerializeA2l::AXIS_NONE;
    A2lSignalNode* parentSignal = nullptr;

    std::uint32_t position() const;
    // DT_UNKNOWN for a RESERVED entry, which has a size instead.
    SerializeA2l::DataType dataType() const;
};

struct A2lSignalNode {
    std::string name;
    A2lSignalKind kind = A2lSignalKind::Measurement;
    // The model record (not owned; the model outlives the node); a component owns its own.
    std::variant<std::monostate, const A2lCharacteristic*, const A2lMeasurement*, const A2lAxisPts*,
                 const std::string*, std::unique_ptr<A2lComponent>>
        block;
    std::string module;
    std::vector<std::unique_ptr<A2lSignalNode>> components;  // in position order
    // The size of the signal depends on counts stored in ECU memory.
    bool variableLayout = false;

    const A2lCharacteristic* characteristic() const;
    const A2lMeasurement* measurement() const;
    const A2lAxisPts* axisPts() const;
    const A2lComponent* component() const;
};

struct A2lSignalAddress {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::int32_t extension = 0;
};

struct A2lVerbalTable {
    int kind = 0;  // 1 a COMPU_VTAB, 2 a COMPU_VTAB_RANGE
    const void* table = nullptr;
    const A2lCompuVTab* vtab() const { return kind == 1 ? static_cast<const A2lCompuVTab*>(table) : nullptr; }
    const A2lCompuVTabRange* vtabRange() const {
        return kind == 2 ? static_cast<const A2lCompuVTabRange*>(table) : nullptr;
    }
};

// One element of a laid-out component.
struct A2lDataCell {
    enum Kind : std::int32_t { Unsigned = 0, Signed = 1, Real = 2, Text = 3 };
    std::int32_t valueKind = Real;
    union {
        std::uint64_t u;
        std::int64_t i;
        double d;
    } value{.d = 0.0};
    std::string text;
    std::uint32_t address = 0;
    std::uint32_t size = 0;

    double asDouble() const;
};

struct A2lStructureData {
    // One entry per component in component order; each a list of rows of cells.
    std::vector<std::vector<std::vector<A2lDataCell>>> components;
    std::uint32_t startAddress = 0;
    std::uint32_t totalSize = 0;  // from the start address to the end of the last component
};

// Bit mask and bit operation applied to a raw value.
struct A2lBitMaskInput {
    bool bitMaskValid = false;
    std::uint64_t bitMask = 0;
    A2lBitOperation bitOperation;  // not valid: none
};

class A2lDatabase {
public:
    // Caps on counts taken from a file: element counts saturate at kMaxElementCount, and a
    // structure of more cells than kMaxStructureCells is refused.
    static constexpr std::uint64_t kMaxElementCount = 0xFFFFFFFFu;
    static constexpr std::uint64_t kMaxStructureCells = 1u << 20;
    // Longest formula text that constant substitution may build.
    static constexpr std::size_t kMaxFormulaLength = 1u << 20;

    A2lDatabase();
    ~A2lDatabase();
    A2lDatabase(const A2lDatabase&) = delete;
    A2lDatabase& operator=(const A2lDatabase&) = delete;

    // 0 OK, 4 FILE_ACCESS (missing, unreadable or empty), or the parser's 5 / 6 (no signals).
    // With the code, the load's result holds readNotes(): what it could not read as the file
    // plainly writes it or left out (a file named by /include, a quoted string whose end is in
    // doubt, texts read in an assumed code page, blocks and objects not read, objects without a
    // signal), each with its line where it has one and counted by kind, to be told to the user;
    // an OK load may have them.
    A2lResultCode load(const std::string& path);
    // The same for a text already in memory.
    A2lResultCode loadText(std::string_view text);
    void clear();

    const A2lReadNotes& readNotes() const;
    const std::string& path() const;
    const A2lAsap2& model() const;
    const std::vector<std::unique_ptr<A2lSignalNode>>& signals() const;

    // A top-level or component signal of exactly that name; in that module unless empty.
    const A2lSignalNode* findSignal(std::string_view name, std::string_view module = {}) const;

    // ---- lookups (an empty module name: the first module that holds one) ----
    const A2lModule* findModule(std::string_view name) const;
    const A2lRecordLayout* findRecordLayout(std::string_view name, std::string_view module) const;
    const A2lCompuMethod* findCompuMethod(std::string_view name, std::string_view module) const;
    const A2lCompuTab* findCompuTab(std::string_view name, std::string_view module) const;
    const A2lCompuVTab* findCompuVTab(std::string_view name, std::string_view module) const;
    const A2lCompuVTabRange* findCompuVTabRange(std::string_view name, std::string_view module) const;
    const A2lRecordLayout* recordLayoutOfSignal(const A2lSignalNode* node) const;
    const A2lModule* moduleOfSignal(const A2lSignalNode* node) const;

    // ---- properties ----
    static std::uint32_t dataTypeSize(int dataType);
    A2lResultCode getSignalDataType(const A2lSignalNode* node, SerializeA2l::DataType& out) const;
    A2lResultCode getSignalByteOrder(const A2lSignalNode* node, SerializeA2l::ByteOrder& out) const;
    bool isSignalWritable(const A2lSignalNode* node) const;
    bool isVirtualSignal(const A2lSignalNode* node) const;
    A2lResultCode getSignalStartAddress(const A2lSignalNode* node, std::uint32_t& address,
                                        std::int32_t& extension) const;
    A2lResultCode getSignalMaxAxisPoints(const A2lSignalNode* node, std::vector<std::uint32_t>& counts) const;
    A2lResultCode getSignalVerbalTable(const A2lSignalNode* node, A2lVerbalTable& out) const;
    const A2lCompuMethod* getSignalCompuMethod(const A2lSignalNode* node) const;
    std::string getSignalConversion(const A2lSignalNode* node, int axis) const;
    std::string getNodeConversion(const A2lSignalNode* node) const;
    std::string getSignalName(const A2lSignalNode* node) const;
    std::string getSignalLongIdentifier(const A2lSignalNode* node) const;
    std::string getSignalPhysUnit(const A2lSignalNode* node) const;
    A2lResultCode getSignalLimits(const A2lSignalNode* node, double& lower, double& upper) const;
    int getXcpChecksum(A2lXcpChecksum& out, std::string_view module = {}) const;
    int getCalibrationPages(std::uint8_t& workingPage, std::uint8_t& referencePage,
                            std::string_view module = {}) const;

    bool isFixAxis(const A2lSignalNode* node, int axis) const;
    A2lResultCode getFixAxisPointCount(const A2lSignalNode* node, int axis, std::uint32_t& count) const;
    const A2lSignalNode* getAxisSignal(const A2lSignalNode* node, int axis) const;
    A2lResultCode getElementCount(const A2lSignalNode* node, std::vector<std::uint32_t>* sizes,
                                  std::uint64_t* count) const;
    bool hasArrayDimension(const A2lSignalNode* node) const;

    // ---- value decoding and physical conversion ----
    static double getInternalValue(int byteOrder, int dataType, const std::uint8_t* bytes, std::size_t length,
                                   const A2lBitMaskInput& mask = {});
    static std::uint64_t applyBitOperation(std::uint64_t value, bool isSigned, const A2lBitMaskInput& mask);
    A2lResultCode calcSignalPhysicsValue(const A2lSignalNode* node, const std::uint8_t* bytes, std::size_t length,
                                         double& out) const;
    A2lResultCode getPhyValueByCompuMethod(double x, std::string_view conversion, std::string_view module,
                                           double& out) const;
    // Nearest entry, or with `interpolate` the straight line between the neighbours; values
    // outside the table take its first or last entry. TAB_INTP interpolates, as its name
    // says and its tables are written for, where taking the nearest entry would step.
    static bool lookupCompuTab(const A2lCompuTab& table, double x, double& out, bool interpolate = false);
    bool calcFormulaValue(std::string_view module, const A2lFormula& formula, double& out, double x) const;
    int evalFormulaWithSystemConstants(std::string_view module, const std::string& text,
                                       const std::map<std::string, std::string>& variables, double& out) const;
    // sysc(NAME) becomes "(" + value + ")"; false (logged) on a bad call or unknown name.
    static bool replaceFormulaBySystemConstant(std::span<const A2lSystemConstant> constants, std::string& text);
    // Every token between operators that names a variable becomes "(" + its value + ")";
    // values naming variables are substituted in turn. False when a name comes back inside
    // its own substitution or the text outgrows kMaxFormulaLength. The brackets stand also
    // where the token is followed by an operator: a negative value put in bare would take
    // the operators after it as its own (X^2 at -3 would read 0-3^2, -9, not 9).
    static bool substituteVariables(const std::map<std::string, std::string>& variables, std::string& text);
    static int evalFormula(const std::string& text, const std::map<std::string, std::string>& variables,
                           double& out);
    // A number as formula text: "%f", six decimals, C locale.
    static std::string formulaNumber(double value);

    // ---- memory layout ----
    A2lResultCode getSignalStructureData(const A2lSignalNode* node, const std::uint8_t* bytes, std::size_t length,
                                         A2lStructureData& out) const;
    bool isSignalDaqCapable(const A2lSignalNode* node) const;
    A2lResultCode getSignalAddress(const A2lSignalNode* node, A2lSignalAddress& out) const;
    A2lResultCode getSignalDimension(const A2lSignalNode* node, std::vector<std::uint32_t>* sizes,
                                     std::uint64_t& count, const std::uint8_t* bytes = nullptr,
                                     std::size_t length = 0) const;
    bool alignOffset(const A2lModule* module, const A2lRecordLayout* layout, std::uint64_t start, int dataType,
                     std::uint64_t& address) const;
    static std::uint32_t reservedSize(int dataSize);

private:
    struct Private;
    // The structure (true) and dimension (false) queries under way in one call chain: a
    // query that comes back to itself through axis references is a cycle.
    using Path = std::vector<std::pair<const A2lSignalNode*, bool>>;

    void createSignals();
    bool createSignalStructrue(const std::string& layoutName, A2lSignalNode& node);
    void buildIndexes();
    A2lResultCode structureData(const A2lSignalNode* node, const std::uint8_t* bytes, std::size_t length,
                                A2lStructureData& out, Path& path) const;
    A2lResultCode dimension(const A2lSignalNode* node, std::vector<std::uint32_t>* sizes, std::uint64_t& count,
                            const std::uint8_t* bytes, std::size_t length, Path& path) const;
    A2lResultCode storedAxisCount(const A2lSignalNode* owner, const A2lRecordLayout* layout, int axis,
                                  std::uint32_t maxAxisPoints, std::uint64_t& count, const std::uint8_t* bytes,
                                  std::size_t length, Path& path) const;

    std::unique_ptr<Private> d;
};
