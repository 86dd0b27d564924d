// Generators of the value blocks: characteristics, measurements, axes, conversions,
// annotations, groups and interface data.
#include <utility>

#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lBlockParams.h"
#include "app/a2l/A2lKeywordScan.h"

namespace {

// Inserts at the end instead of assigning, so two sub-blocks of the same keyword in one object add
// up in file order. An empty parameter list adds nothing.
void AppendAll(A2lList<A2lText>& list, const std::vector<std::string_view>& params) {
    list.insert(list.end(), params.begin(), params.end());
}

// ---- keyword rule sets that several blocks share, each named for what the blocks have in
// common; a block's table joins the sets that describe it with its own rules ----

// Every value block and both kinds of axis: how the value lies in memory and how it is shown.
template <class R>
constexpr A2lKeywordRule<R> kValueFormatRules[] = {
    A2L_RULE("BYTE_ORDER", 1, r.byteOrder = ParseA2lByteOrder(v[0])),
    A2L_RULE("FORMAT", 1, r.format = v[0]),
    A2L_RULE("PHYS_UNIT", 1, r.physUnit = v[0]),
};

// Objects at a place of their own in ECU memory: characteristics, measurements and axis
// points.
template <class R>
constexpr A2lKeywordRule<R> kEcuObjectRules[] = {
    A2L_RULE("DISPLAY_IDENTIFIER", 1, r.displayIdentifier = v[0]),
    A2L_RULE("ECU_ADDRESS_EXTENSION", 1, r.ecuAddressExtensionValid = true;
             r.ecuAddressExtension = ParseA2lInt(v[0])),
    A2L_RULE("MAX_REFRESH", 2, r.maxRefresh.valid = true; r.maxRefresh.scalingUnit = ParseA2lUInt(v[0]);
             r.maxRefresh.rate = ParseA2lUInt(v[1])),
    A2L_RULE("MODEL_LINK", 1, r.modelLink = v[0]),
    A2L_RULE("REF_MEMORY_SEGMENT", 1, r.refMemorySegment = v[0]),
    A2L_RULE("SYMBOL_LINK", 2, r.symbolLink.valid = true; r.symbolLink.symbolName = v[0];
             r.symbolLink.offset = ParseA2lInt(v[1])),
};

// Values the user adjusts: characteristics, their axes and axis points.
template <class R>
constexpr A2lKeywordRule<R> kAdjustableRules[] = {
    A2L_RULE("EXTENDED_LIMITS", 2, r.extendedLimits.valid = true;
             r.extendedLimits.lowerLimit = ParseA2lDouble(v[0]);
             r.extendedLimits.upperLimit = ParseA2lDouble(v[1])),
    A2L_RULE("READ_ONLY", 0, r.readOnly = true),
    A2L_RULE("STEP_SIZE", 1, r.stepSizeValid = true; r.stepSize = ParseA2lDouble(v[0])),
};

// Adjustable objects in ECU memory, which a calibration system writes: characteristics and
// axis points.
template <class R>
constexpr A2lKeywordRule<R> kCalibrationRules[] = {
    A2L_RULE("CALIBRATION_ACCESS", 1, r.calibAccessType = ParseA2lCalibAccess(v[0])),
    A2L_RULE("GUARD_RAILS", 0, r.guardRails = true),
};

// The ECU's values proper, characteristics and measurements: their bits and dimensions.
template <class R>
constexpr A2lKeywordRule<R> kEcuValueRules[] = {
    A2L_RULE("BIT_MASK", 1, r.bitMaskValid = true; r.bitMask = ParseA2lUInt64(v[0])),
    A2L_RULE("DISCRETE", 0, r.discrete = true),
    A2L_RULE("MATRIX_DIM", kA2lNumberList,
             for (std::size_t k = 0; k < n; ++k) r.matrixDim.push_back(ParseA2lUInt(v[k]))),
};

// Both kinds of axis: how the points are stored and ordered.
template <class R>
constexpr A2lKeywordRule<R> kAxisRules[] = {
    A2L_RULE("DEPOSIT", 1, r.deposit = ParseA2lDeposit(v[0])),
    A2L_RULE("MONOTONY", 1, r.monotony = ParseA2lMonotony(v[0])),
};

// The conversion tables: COMPU_TAB, COMPU_VTAB and COMPU_VTAB_RANGE.
template <class R>
constexpr A2lKeywordRule<R> kConversionTableRules[] = {
    A2L_RULE("DEFAULT_VALUE", 1, r.defaultValue = v[0]),
};

// COMPU_TAB and COMPU_VTAB: name, long identifier, table type and the number of value pairs,
// then the pairs, each made by `make`, and the keywords after them.
template <class Record, class Make>
bool GenerateValuePairTable(A2LParser& parser, const char* function, const A2lBlock& block, Record& out,
                            std::type_identity_t<std::span<const A2lKeywordRule<Record>>> rules, Make make) {
    // Evaluated at compile time. The positional count, the index of the entry count and the width
    // of one entry come from the same lookup, so the check, the reading of the pairs and the start
    // of the keyword scan below agree with each other.
    constexpr A2lBlockNeeds kNeeds = A2lNeedsOf("COMPU_TAB");  // and COMPU_VTAB alike
    // Has to come before any indexing: the parameters below are read with no bounds check of their
    // own.
    if (!CheckA2lParamCount(parser, function, __LINE__, block, kNeeds.positional)) return false;
    const auto& p = block.params;
    out.name = p[0];
    out.longIdentifier = p[1];
    out.type = ParseA2lCompuTabType(p[2]);
    out.numberValuePairs = ParseA2lUInt(p[kNeeds.countAt]);
    // Index of the first token after the leading parameters. The entry reader moves it past the
    // pairs and the keyword scan then starts from it. With four leading parameters and two pairs,
    // the pairs take p[4] to p[7] and the scan starts at p[8], so a text inside a pair is not
    // taken for a keyword.
    std::size_t next = kNeeds.positional;
    // A table whose pairs cannot be read is dropped as a whole: the false goes up through the
    // generator, and the keywords after the pairs are not looked at.
    if (!ReadA2lTableEntries(parser, function, block, next, out.numberValuePairs, kNeeds.entryWidth, "ValuePairs",
                             out.values, make))
        return false;
    ScanA2lKeywords(parser, function, block, next, out, rules);
    return true;
}

// The sub-blocks that objects and groups share; false for any other sub-block.
template <class Record>
bool ReadSharedSubBlock(A2LParser& parser, const A2lBlock& sub, Record& out) {
    // The result tells whether the sub-block's name was one of the shared ones, not whether a
    // record came out of it. An IF_DATA block that its generator drops still gives true, so the
    // caller does not go on to try its own names.
    const std::string_view n = sub.name;
    if (n == "ANNOTATION") {
        // The new entry is filled directly, without appendGenerated, because GenerateAnnotation
        // has no path that returns false.
        parser.GenerateAnnotation(sub, out.annotations.emplace_back());
    } else if (n == "FUNCTION_LIST") {
        AppendAll(out.functionList, sub.params);
    } else if (n == "IF_DATA") {
        // GenerateIfData refuses a block without parameters, and appendGenerated then takes the
        // half-made entry off the list again.
        parser.appendGenerated(&A2LParser::GenerateIfData, sub, out.ifDatas);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// ---- CHARACTERISTIC and MEASUREMENT ---------------------------------------------------

bool A2LParser::GenerateCharacteristic(const A2lBlock& block, A2lCharacteristic& out) {
    // HeldLine has only a pointer for the function name, and held lines are written after the
    // generator has returned. A name passed to the log must therefore outlive the call, as a
    // string literal does; the buffer of a local string would not.
    static const char* const kFn = "A2LParser::GenerateCharacteristic";
    // The reads below go up to p[8], so the required count for this keyword must be at least 9. A
    // block that is too short returns false before anything in the record is set.
    if (!CheckA2lParamCount(*this, kFn, __LINE__, block, A2lRequiredParams("CHARACTERISTIC"))) return false;
    const auto& p = block.params;
    out.name = p[0];
    out.longIdentifier = p[1];
    out.type = ParseA2lCharaType(p[2]);
    out.address = ParseA2lUInt(p[3]);
    // Kept as text here, unlike the DEPOSIT keyword of the axis rules, which is parsed into a
    // value of its own.
    out.deposit = p[4];
    out.maxDiff = ParseA2lDouble(p[5]);
    out.conversion = p[6];
    out.lowerLimit = ParseA2lDouble(p[7]);
    out.upperLimit = ParseA2lDouble(p[8]);

    using R = A2lCharacteristic;
    // A rule gives the keyword, how many values follow it and the statements to run, where r is
    // the record and v the values. The statements may index v only below that count. A count of 0,
    // as for READ_ONLY, makes the keyword a plain flag.
    static constexpr A2lKeywordRule<R> kOwnRules[] = {
        A2L_RULE("COMPARISON_QUANTITY", 1, r.comparisonQuatity = v[0]),
        A2L_RULE("ENCODING", 1, r.encoding = ParseA2lEncoding(v[0])),
        A2L_RULE("NUMBER", 1, r.number = ParseA2lUInt(v[0])),
    };
    // The shared sets are templates over the record type, so each set joined here needs its fields
    // to exist in A2lCharacteristic under the same names. Renaming such a field means changing it
    // in every record that joins the set.
    static constexpr auto kRules = JoinA2lRules(kValueFormatRules<R>, kEcuObjectRules<R>, kAdjustableRules<R>,
                                                kCalibrationRules<R>, kEcuValueRules<R>, kOwnRules);
    // 9 is the index just after the last positional parameter, p[8], and must change together with
    // the reads above. Starting at 0 would let a characteristic whose name is DISCRETE set its own
    // discrete flag.
    ScanA2lKeywords(*this, kFn, block, 9, out, kRules);

    for (const A2lBlock& sub : block.subBlocks) {
        if (ReadSharedSubBlock(*this, sub, out)) continue;
        const std::string_view n = sub.name;
        if (n == "AXIS_DESCR") {
            // Descriptors are kept in file order. One that GenerateAxisDescr refuses leaves no
            // empty entry behind, so an index into the list counts accepted descriptors only.
            appendGenerated(&A2LParser::GenerateAxisDescr, sub, out.axisDescrs);
        } else if (n == "DEPENDENT_CHARACTERISTIC" || n == "VIRTUAL_CHARACTERISTIC") {
            // Both kinds of block have the same form, a formula followed by names, so the
            // references below pick the target record once and the filling code is shared. They
            // bind to members of the record itself, so writing through them changes the
            // characteristic.
            bool dependent = n == "DEPENDENT_CHARACTERISTIC";
            bool& valid = dependent ? out.dependentChara.valid : out.virtualChara.valid;
            A2lText& formula = dependent ? out.dependentChara.formula : out.virtualChara.formula;
            A2lList<A2lText>& list =
                dependent ? out.dependentChara.characteristics : out.virtualChara.characteristic;
            // Set before the parameters are looked at: an empty block still marks the dependency
            // as present, with no formula and no names added.
            valid = true;
            // Guards both the first element and begin() + 1, which would be undefined on an empty
            // list. For the parameters "X1+X2", A, B the formula becomes "X1+X2" and the list
            // receives A and B.
            if (!sub.params.empty()) {
                formula = sub.params[0];
                list.insert(list.end(), sub.params.begin() + 1, sub.params.end());
            }
        } else if (n == "MAP_LIST") {
            AppendAll(out.mapList, sub.params);
        }
    }
    // Once the positional parameters are there, the characteristic is kept: a sub-block that is
    // refused or has another name does not drop the object around it.
    return true;
}

// Works like GenerateCharacteristic, with eight positional parameters. The address is not among
// them: it comes from the optional ECU_ADDRESS keyword, so a reader of the record has to look at
// ecuAddressValid before using ecuAddress.
bool A2LParser::GenerateMeasurement(const A2lBlock& block, A2lMeasurement& out) {
    static const char* const kFn = "A2LParser::GenerateMeasurement";
    if (!CheckA2lParamCount(*this, kFn, __LINE__, block, A2lRequiredParams("MEASUREMENT"))) return false;
    const auto& p = block.params;
    out.name = p[0];
    out.longIdentifier = p[1];
    out.dataType = ParseA2lDataType(p[2]);
    out.conversion = p[3];
    out.resolution = ParseA2lUInt(p[4]);
    out.accuracy = ParseA2lDouble(p[5]);
    out.lowerLimit = ParseA2lDouble(p[6]);
    out.upperLimit = ParseA2lDouble(p[7]);

    using R = A2lMeasurement;
    // The flags beside the values keep a written zero apart from a missing keyword: ECU_ADDRESS 0
    // sets ecuAddressValid and stores 0, while a measurement without the keyword does not touch
    // the flag.
    static constexpr A2lKeywordRule<R> kOwnRules[] = {
        A2L_RULE("ADDRESS_TYPE", 1, r.addrType = ParseA2lAddressType(v[0])),
        A2L_RULE("ARRAY_SIZE", 1, r.arraySizeValid = true; r.arraySize = ParseA2lUInt(v[0])),
        A2L_RULE("ECU_ADDRESS", 1, r.ecuAddressValid = true; r.ecuAddress = ParseA2lUInt(v[0])),
        A2L_RULE("ERROR_MASK", 1, r.errorMaskValid = true; r.errorMask = ParseA2lUInt64(v[0])),
        A2L_RULE("LAYOUT", 1, r.layout = ParseA2lLayout(v[0])),
        A2L_RULE("READ_WRITE", 0, r.readWrite = true),
    };
    // The adjustable and calibration sets are left out, so READ_ONLY, STEP_SIZE, EXTENDED_LIMITS,
    // CALIBRATION_ACCESS and GUARD_RAILS have no rule for a measurement. Its access keyword is
    // READ_WRITE, from its own rules.
    static constexpr auto kRules =
        JoinA2lRules(kValueFormatRules<R>, kEcuObjectRules<R>, kEcuValueRules<R>, kOwnRules);
    // The positional parameters end at p[7], so keywords are looked for from index 8.
    ScanA2lKeywords(*this, kFn, block, 8, out, kRules);

    for (const A2lBlock& sub : block.subBlocks) {
        if (ReadSharedSubBlock(*this, sub, out)) continue;
        if (sub.name == "BIT_OPERATION") {
            // Filled in place, since a measurement has a single bit operation and no list of them.
            // The result can be ignored because the generator returns true for any block.
            GenerateBitOperation(sub, out.bitOperation);
        } else if (sub.name == "VIRTUAL") {
            AppendAll(out.virtualMeasuring, sub.params);
        }
    }
    return true;
}

// There are no positional parameters, so no count is checked and the scan starts at 0. The record
// becomes valid even for an empty block. RIGHT_SHIFT 4 SIGN_EXTEND stores 4 with its flag and sets
// signExtend, and leaves the left shift alone.
bool A2LParser::GenerateBitOperation(const A2lBlock& block, A2lBitOperation& out) {
    out.valid = true;
    using R = A2lBitOperation;
    static constexpr A2lKeywordRule<R> kRules[] = {
        A2L_RULE("LEFT_SHIFT", 1, r.leftShitValid = true; r.leftShit = ParseA2lUInt(v[0])),
        A2L_RULE("RIGHT_SHIFT", 1, r.rightShitValid = true; r.rightShit = ParseA2lUInt(v[0])),
        A2L_RULE("SIGN_EXTEND", 0, r.signExtend = true),
    };
    ScanA2lKeywords(*this, "A2LParser::GenerateBitOperation", block, 0, out, kRules);
    return true;
}

// ---- axes ---------------------------------------------------------------------------

bool A2LParser::GenerateAxisDescr(const A2lBlock& block, A2lAxisDescr& out) {
    static const char* const kFn = "A2LParser::GenerateAxisDescr";
    if (!CheckA2lParamCount(*this, kFn, __LINE__, block, A2lRequiredParams("AXIS_DESCR"))) return false;
    const auto& p = block.params;
    out.attribute = ParseA2lAxisAttribute(p[0]);
    out.inputQuantity = p[1];
    out.conversion = p[2];
    out.maxAxisPoints = ParseA2lUInt(p[3]);
    out.lowerLimit = ParseA2lDouble(p[4]);
    out.upperLimit = ParseA2lDouble(p[5]);

    using R = A2lAxisDescr;
    // The two fixed-axis keywords fill separate records, each with its own valid flag. Only their
    // parameters are stored, and no axis points are worked out here: FIX_AXIS_PAR_DIST 10 5 4
    // gives offset 10, distance 5 and numberapo 4.
    static constexpr A2lKeywordRule<R> kOwnRules[] = {
        A2L_RULE("AXIS_PTS_REF", 1, r.axisPtsRef = v[0]),
        A2L_RULE("CURVE_AXIS_REF", 1, r.curveAxisRef = v[0]),
        A2L_RULE("FIX_AXIS_PAR", 3, r.fixAxisPar.valid = true; r.fixAxisPar.offset = ParseA2lDouble(v[0]);
                 r.fixAxisPar.shift = ParseA2lDouble(v[1]); r.fixAxisPar.numberapo = ParseA2lUInt(v[2])),
        A2L_RULE("FIX_AXIS_PAR_DIST", 3, r.fixAxisParDist.valid = true;
                 r.fixAxisParDist.offset = ParseA2lDouble(v[0]);
                 r.fixAxisParDist.distance = ParseA2lDouble(v[1]);
                 r.fixAxisParDist.numberapo = ParseA2lUInt(v[2])),
        A2L_RULE("MAX_GRAD", 1, r.maxGradientValid = true; r.maxGradient = ParseA2lDouble(v[0])),
    };
    static constexpr auto kRules =
        JoinA2lRules(kValueFormatRules<R>, kAdjustableRules<R>, kAxisRules<R>, kOwnRules);
    // Six positional parameters, p[0] to p[5], come before the first possible keyword.
    ScanA2lKeywords(*this, kFn, block, 6, out, kRules);

    for (const A2lBlock& sub : block.subBlocks) {
        // ReadSharedSubBlock is not used here: of the shared kinds an axis description takes only
        // annotations, and a FUNCTION_LIST or IF_DATA inside it is passed over.
        if (sub.name == "ANNOTATION") {
            GenerateAnnotation(sub, out.annotations.emplace_back());
        } else if (sub.name == "FIX_AXIS_PAR_LIST") {
            // The flag records that the block was written, so it can be true while the list of
            // points is empty. Points are appended in the order of the text and are not sorted.
            out.fixAxisParList.valid = true;
            for (std::string_view value : sub.params) out.fixAxisParList.axisPtsValue.push_back(ParseA2lDouble(value));
        }
    }
    return true;
}

// An axis points object has ten positional parameters and no keywords of its own: its table is
// made of shared sets alone. It carries two different deposits, the text in p[4], kept in
// depositOfRecordLayout, and the parsed value of the DEPOSIT keyword, kept in deposit.
bool A2LParser::GenerateAxisPts(const A2lBlock& block, A2lAxisPts& out) {
    static const char* const kFn = "A2LParser::GenerateAxisPts";
    if (!CheckA2lParamCount(*this, kFn, __LINE__, block, A2lRequiredParams("AXIS_PTS"))) return false;
    const auto& p = block.params;
    out.name = p[0];
    out.longIdentifier = p[1];
    out.address = ParseA2lUInt(p[2]);
    out.inputQuantity = p[3];
    out.depositOfRecordLayout = p[4];
    out.maxDiff = ParseA2lDouble(p[5]);
    out.conversion = p[6];
    out.maxAxisPoints = ParseA2lUInt(p[7]);
    out.lowerLimit = ParseA2lDouble(p[8]);
    out.upperLimit = ParseA2lDouble(p[9]);

    using R = A2lAxisPts;
    static constexpr auto kRules = JoinA2lRules(kValueFormatRules<R>, kEcuObjectRules<R>, kAdjustableRules<R>,
                                                kCalibrationRules<R>, kAxisRules<R>);
    // p[9] is the last positional parameter, hence the start at 10.
    ScanA2lKeywords(*this, kFn, block, 10, out, kRules);

    // The result is not needed, because no other kind of sub-block is read here; one with another
    // name is skipped without a message from this loop.
    for (const A2lBlock& sub : block.subBlocks) ReadSharedSubBlock(*this, sub, out);
    return true;
}

// ---- conversions --------------------------------------------------------------------

bool A2LParser::GenerateCompuMethod(const A2lBlock& block, A2lCompuMethod& out) {
    static const char* const kFn = "A2LParser::GenerateCompuMethod";
    if (!CheckA2lParamCount(*this, kFn, __LINE__, block, A2lRequiredParams("COMPU_METHOD"))) return false;
    const auto& p = block.params;
    out.name = p[0];
    out.longIdentifier = p[1];
    out.convType = ParseA2lConversionType(p[2]);
    out.format = p[3];
    out.unit = p[4];

    using R = A2lCompuMethod;
    // COEFFS takes exactly six values and COEFFS_LINEAR two, each with its own flag, so a reader
    // can tell which form was written. The references to tables are stored as names and are not
    // looked up here.
    static constexpr A2lKeywordRule<R> kRules[] = {
        A2L_RULE("COEFFS", 6, r.coeffsValid = true;
                 for (std::size_t k = 0; k < 6; ++k) r.coeffs[k] = ParseA2lDouble(v[k])),
        A2L_RULE("COEFFS_LINEAR", 2, r.coeffsLinearValid = true; r.coeffsLinear[0] = ParseA2lDouble(v[0]);
                 r.coeffsLinear[1] = ParseA2lDouble(v[1])),
        A2L_RULE("COMPU_TAB_REF", 1, r.compuTabRef = v[0]),
        A2L_RULE("REF_UNIT", 1, r.refUnit = v[0]),
        A2L_RULE("STATUS_STRING_REF", 1, r.statusStringRef = v[0]),
    };
    ScanA2lKeywords(*this, kFn, block, 5, out, kRules);

    // An empty FORMULA block makes GenerateFormula return before it sets the valid flag. The
    // method itself is still kept, so ignoring the result loses nothing.
    for (const A2lBlock& sub : block.subBlocks)
        if (sub.name == "FORMULA") GenerateFormula(sub, out.formula);
    return true;
}

// The emptiness check comes first so that a refused block leaves the record untouched. The first
// parameter is the formula, and the scan starts after it: for "X1*2" FORMULA_INV "X1/2", fx is
// "X1*2" and formulaInv is "X1/2".
bool A2LParser::GenerateFormula(const A2lBlock& block, A2lFormula& out) {
    if (block.params.empty()) return false;
    out.valid = true;
    out.fx = block.params[0];
    using R = A2lFormula;
    static constexpr A2lKeywordRule<R> kRules[] = {
        A2L_RULE("FORMULA_INV", 1, r.formulaInvValid = true; r.formulaInv = v[0]),
    };
    ScanA2lKeywords(*this, "A2LParser::GenerateFormula", block, 1, out, kRules);
    return true;
}

// Supplies only what sets this table apart, its keyword rules and the way a pair is made; the
// reading itself is in GenerateValuePairTable. DEFAULT_VALUE is kept as text and
// DEFAULT_VALUE_NUMERIC as a number with a flag, in separate fields, so one does not replace the
// other.
bool A2LParser::GenerateCompuTab(const A2lBlock& block, A2lCompuTab& out) {
    using R = A2lCompuTab;
    static constexpr A2lKeywordRule<R> kOwnRules[] = {
        A2L_RULE("DEFAULT_VALUE_NUMERIC", 1, r.defaultValueNumValid = true;
                 r.defaultValueNum = static_cast<float>(ParseA2lDouble(v[0]))),
    };
    static constexpr auto kRules = JoinA2lRules(kConversionTableRules<R>, kOwnRules);
    return GenerateValuePairTable(*this, "A2LParser::GenerateCompuTab", block, out, kRules,
                                  [](const std::string_view* v) {
                                      return A2lCompuTabValue{ParseA2lDouble(v[0]), ParseA2lDouble(v[1])};
                                  });
}

// Has no keywords beyond the shared table rules, so it passes that set on unjoined. The difference
// from GenerateCompuTab lies in the pair: a number followed by a text, where COMPU_TAB has two
// numbers.
bool A2LParser::GenerateCompuVTab(const A2lBlock& block, A2lCompuVTab& out) {
    return GenerateValuePairTable(*this, "A2LParser::GenerateCompuVTab", block, out,
                                  kConversionTableRules<A2lCompuVTab>, [](const std::string_view* v) {
                                      // std::string has no implicit conversion from a string_view,
                                      // so the text is converted explicitly.
                                      return A2lCompuVTabValue{ParseA2lDouble(v[0]), std::string(v[1])};
                                  });
}

// Follows the steps of GenerateValuePairTable but cannot use it: this block has no table type
// among its leading parameters, and each entry is made of three tokens, two numbers and a text.
// The order matters here too: count check, entries, then keywords from where the entries end.
bool A2LParser::GenerateCompuVTabRange(const A2lBlock& block, A2lCompuVTabRange& out) {
    static const char* const kFn = "A2LParser::GenerateCompuVTabRange";
    constexpr A2lBlockNeeds kNeeds = A2lNeedsOf("COMPU_VTAB_RANGE");
    if (!CheckA2lParamCount(*this, kFn, __LINE__, block, kNeeds.positional)) return false;
    const auto& p = block.params;
    out.name = p[0];
    out.longIdentifier = p[1];
    out.numberValueTriples = ParseA2lUInt(p[kNeeds.countAt]);
    std::size_t next = kNeeds.positional;
    if (!ReadA2lTableEntries(*this, kFn, block, next, out.numberValueTriples, kNeeds.entryWidth, "ValueTriples",
                             out.values,
                             [](const std::string_view* v) {
                                 return A2lCompuVTabRangeValue{ParseA2lDouble(v[0]), ParseA2lDouble(v[1]),
                                                               std::string(v[2])};
                             }))
        return false;
    ScanA2lKeywords(*this, kFn, block, next, out, kConversionTableRules<A2lCompuVTabRange>);
    return true;
}

// ---- annotations, groups, interface data ----------------------------------------------

bool A2LParser::GenerateAnnotation(const A2lBlock& block, A2lAnnotation& out) {
    using R = A2lAnnotation;
    static constexpr A2lKeywordRule<R> kRules[] = {
        A2L_RULE("ANNOTATION_LABEL", 1, r.label = v[0]),
        A2L_RULE("ANNOTATION_ORIGIN", 1, r.origin = v[0]),
    };
    ScanA2lKeywords(*this, "A2LParser::GenerateAnnotation", block, 0, out, kRules);
    // Starts from the text already in the record and adds each piece of every ANNOTATION_TEXT
    // block with nothing in between: "abc" and "def" become "abcdef". Any space or line break
    // between pieces has to be in the pieces themselves.
    std::string text(out.text.view());
    for (const A2lBlock& sub : block.subBlocks)
        if (sub.name == "ANNOTATION_TEXT")
            for (std::string_view piece : sub.params) text.append(piece);
    out.text = text;
    return true;
}

// Apart from the name and the long identifier, a group consists of lists of names, which are
// stored as written. Whether a named characteristic, measurement or subgroup exists is not checked
// here.
bool A2LParser::GenerateGroup(const A2lBlock& block, A2lGroup& out) {
    if (!CheckA2lParamCount(*this, "A2LParser::GenerateGroup", __LINE__, block, A2lRequiredParams("GROUP"))) return false;
    const auto& p = block.params;
    out.name = p[0];
    out.longIdentifier = p[1];
    // Starts after the two positional parameters, so a group that is itself named ROOT does not
    // become a root by its name. Other tokens found here are skipped without a message.
    for (std::size_t i = 2; i < p.size(); ++i)
        if (p[i] == "ROOT") out.root = true;
    for (const A2lBlock& sub : block.subBlocks) {
        if (ReadSharedSubBlock(*this, sub, out)) continue;
        const std::string_view n = sub.name;
        if (n == "REF_CHARACTERISTIC") {
            AppendAll(out.refCharacteristics, sub.params);
        } else if (n == "REF_MEASUREMENT") {
            AppendAll(out.refMeasurement, sub.params);
        } else if (n == "SUB_GROUP") {
            AppendAll(out.subGroups, sub.params);
        }
    }
    return true;
}

// The first parameter names the interface and the rest are its own values. For an IF_DATA block
// with XCP 1 2 the name is XCP and params holds 1 and 2; with XCP alone, params is empty. Without
// any parameter nothing is written and false tells appendGenerated to remove the entry.
bool A2LParser::GenerateIfData(const A2lBlock& block, A2lIfData& out) {
    if (block.params.empty()) return false;
    out.name = block.params[0];
    out.params.assign(block.params.begin() + 1, block.params.end());
    // The final size is known, so the list need not move finished entries, with their nested
    // blocks, while it grows.
    out.blocks.reserve(block.subBlocks.size());
    for (const A2lBlock& sub : block.subBlocks) GenerateIfBlock(sub, out.blocks.emplace_back());
    return true;
}

// Unlike GenerateIfData it takes the name from the block's keyword and keeps all the parameters,
// so an empty block is valid and there is no failure to report. Values stay as text, since no
// meaning is given to them here.
void A2LParser::GenerateIfBlock(const A2lBlock& block, A2lIfBlock& out) {
    // The reader bounds the nesting inside IF_DATA, so this recursion is bounded too.
    out.name = block.name;
    out.params.assign(block.params.begin(), block.params.end());
    out.subBlocks.reserve(block.subBlocks.size());
    // The reference from emplace_back stays good through the recursive call, because that call
    // adds only to the new entry's own subBlocks and not to this list.
    for (const A2lBlock& sub : block.subBlocks) GenerateIfBlock(sub, out.subBlocks.emplace_back());
}
