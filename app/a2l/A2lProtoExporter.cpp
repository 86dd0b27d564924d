// Export of the A2L model: the root, the project, the module and every object record. The
// CCP and XCP interface data are in A2lProtoExporterInterfaceData.cpp. Each builder lists the
// fields of its record for the one copy of A2lProtoCopy.h and adds what is not a plain field.
#include "app/a2l/A2lProtoExporter.h"

#include <tuple>

#include "app/a2l/A2lFileText.h"
#include "app/a2l/A2lProtoCopy.h"
#include "platform/TextForm.h"

namespace sa = SerializeA2l;
using a2lproto::Copy;

namespace {

using Exporter = A2lProtoExporter;

// Builders made this way fill a message `m` from a record `r` by way of a table of fields, as
// ExportRecordLayout does by hand. A2L_FIELD names a member that goes across under its own name,
// A2L_PART pairs a member with the builder for its content, and A2L_PRESENT names one whose
// messages stay empty. Inside the table R stands for the record type, so a name the record lacks
// does not compile. A member left out of the table is not sent, and nothing reports it: a new
// model field needs its entry here as well as in the message.
A2L_COPY_BUILDER(ExportHeader, A2lHeader, sa::Header, A2L_FIELD(valid), A2L_FIELD(comment), A2L_FIELD(projectNo),
                 A2L_FIELD(version))

// BLOB and INSTANCE entries, which are their names.
template <class Named>
void ExportName(const std::string& name, Named& m) {
    // The model holds these entries as bare strings, so there is no record to make a field table
    // from. The text is therefore passed through Utf8Text by hand. Other fields of the message
    // keep their default values.
    m.set_name(Exporter::Utf8Text(name));
}

// Used directly by axis descriptions, and through kSharedSubBlockFields by characteristics, axis
// points, measurements and groups. There is no `valid` here because annotations come as a list,
// where a missing one is simply no entry. Records such as the extended limits have their message
// created regardless and need the flag to say whether the values mean something.
A2L_COPY_BUILDER(ExportAnnotation, A2lAnnotation, sa::Annotation, A2L_FIELD(label), A2L_FIELD(origin), A2L_FIELD(text))

A2L_COPY_BUILDER(ExportExtendedLimits, A2lExtendedLimits, sa::ExtendedLimits, A2L_FIELD(valid), A2L_FIELD(lowerLimit),
                 A2L_FIELD(upperLimit))

A2L_COPY_BUILDER(ExportMaxRefresh, A2lMaxRefresh, sa::MaxRefresh, A2L_FIELD(valid), A2L_FIELD(scalingUnit),
                 A2L_FIELD(rate))

A2L_COPY_BUILDER(ExportSymbolLink, A2lSymbolLink, sa::SymbolLink, A2L_FIELD(valid), A2L_FIELD(symbolName),
                 A2L_FIELD(offset))

// DEPENDENT_CHARACTERISTIC and VIRTUAL_CHARACTERISTIC, alike but for the name of their list.
A2L_COPY_BUILDER(ExportDependentChara, A2lDependentCharacteristic, sa::DependentCharacteristic, A2L_FIELD(valid),
                 A2L_FIELD(formula), A2L_FIELD(characteristics))

A2L_COPY_BUILDER(ExportVirtualChara, A2lVirtualCharacteristic, sa::VirtualCharacteristic, A2L_FIELD(valid),
                 A2L_FIELD(formula), A2L_FIELD(characteristic))

A2L_COPY_BUILDER(ExportFixAxisPar, A2lFixAxisPar, sa::FixAxisPar, A2L_FIELD(valid), A2L_FIELD(offset), A2L_FIELD(shift),
                 A2L_FIELD(numberapo))

A2L_COPY_BUILDER(ExportFixAxisParDist, A2lFixAxisParDist, sa::FixAxisParDist, A2L_FIELD(valid), A2L_FIELD(offset),
                 A2L_FIELD(distance), A2L_FIELD(numberapo))

A2L_COPY_BUILDER(ExportFixAxisParList, A2lFixAxisParList, sa::FixAxisParList, A2L_FIELD(valid), A2L_FIELD(axisPtsValue))

A2L_COPY_BUILDER(ExportBitOperation, A2lBitOperation, sa::BitOperation, A2L_FIELD(valid), A2L_FIELD(leftShitValid),
                 A2L_FIELD(leftShit), A2L_FIELD(rightShitValid), A2L_FIELD(rightShit), A2L_FIELD(signExtend))

A2L_COPY_BUILDER(ExportSystemConstant, A2lSystemConstant, sa::SystemConstant, A2L_FIELD(name), A2L_FIELD(value))

A2L_COPY_BUILDER(ExportCalibrationHandle, A2lCalibrationHandle, sa::CalibrationHandle, A2L_FIELD(valid),
                 A2L_FIELD(handles), A2L_FIELD(calibrationHandleText))

A2L_COPY_BUILDER(ExportSiExponents, A2lSiExponents, sa::SiExponents, A2L_FIELD(valid), A2L_FIELD(length),
                 A2L_FIELD(mass), A2L_FIELD(time), A2L_FIELD(electricCurrent), A2L_FIELD(temperature),
                 A2L_FIELD(amountOfSubstance), A2L_FIELD(luminousIntensity))

A2L_COPY_BUILDER(ExportUnitConversion, A2lUnitConversion, sa::UnitConversion, A2L_FIELD(valid), A2L_FIELD(gradient),
                 A2L_FIELD(offset))

// ---- record layout entries ----

A2L_COPY_BUILDER(ExportFncValues, A2lFncValues, sa::FncValues, A2L_FIELD(valid), A2L_FIELD(position),
                 A2L_FIELD(dataType), A2L_FIELD(indexMode), A2L_FIELD(addressType))

A2L_COPY_BUILDER(ExportAxisRescaleX, A2lAxisRescaleX, sa::AxisRescaleX, A2L_FIELD(valid), A2L_FIELD(position),
                 A2L_FIELD(dataType), A2L_FIELD(maxNumberOfRescalePairs), A2L_FIELD(indexIncr), A2L_FIELD(addressType))

A2L_COPY_BUILDER(ExportAxisPtsEntry, A2lAxisPtsXYZ45, sa::AxisPtsXYZ45, A2L_FIELD(valid), A2L_FIELD(position),
                 A2L_FIELD(dataType), A2L_FIELD(indexOrder), A2L_FIELD(addressType))

// The entries that carry a position and a data type, each kind into its own message.
template <class Target>
A2L_COPY_BUILDER(ExportPositioned, A2lPositionedEntry, Target, A2L_FIELD(valid), A2L_FIELD(position),
                 A2L_FIELD(dataType))

A2L_COPY_BUILDER(ExportFixNoAxisPts, A2lFixNoAxisPtsXYZ45, sa::FixNoAxisPtsXYZ45, A2L_FIELD(valid),
                 A2L_FIELD(numberOfAxisPoints))

A2L_COPY_BUILDER(ExportReserved, A2lReserved, sa::Reserved, A2L_FIELD(valid), A2L_FIELD(position), A2L_FIELD(dataSize))

// The per-axis entries of a record layout: one pair per axis, in ascending axis order, with
// the one-of member of its list set.
template <class Map, class Value>
void ExportAxisMap(const Map& map, google::protobuf::RepeatedPtrField<sa::PairXYZ45Value>* out,
                   Value* (sa::PairXYZ45Value::*member)(), void (*build)(const typename Map::mapped_type&, Value&)) {
    // The output order is the iteration order of the map. Nothing here sorts, so a change of the
    // model to an unordered container would lose the ascending axis order. An empty map adds no
    // pair and leaves the list as it was.
    for (const auto& [axis, entry] : map) {
        // Add appends a pair that the list owns. The list is not emptied first, so running this
        // twice on one message would double its pairs; the Clear in ExportA2lToProto is what keeps
        // a repeated export from doing so.
        sa::PairXYZ45Value& pair = *out->Add();
        // Axes without an entry leave no gap in the list, so the position in it does not identify
        // the axis. If a layout has entries for the first and the third axis, the list has two
        // pairs, and the key is what tells that the second pair belongs to the third axis.
        pair.set_key(axis);
        // The accessor is called before the entry is built: the call itself creates the value and
        // selects it in the one-of, so the member is set even when the entry holds nothing but
        // zeros. The parentheses around `pair.*member` are needed, since a call binds more tightly
        // than `.*`. Value ties accessor and builder together, so a pair of them for different
        // messages does not compile.
        build(entry, *(pair.*member)());
    }
}

// ---- conversion table values ----

A2L_COPY_BUILDER(ExportCompuTabValue, A2lCompuTabValue, sa::CompuTabValue, A2L_FIELD(val1), A2L_FIELD(val2))

A2L_COPY_BUILDER(ExportCompuVTabValue, A2lCompuVTabValue, sa::CompuVTabValue, A2L_FIELD(val1), A2L_FIELD(val2))

A2L_COPY_BUILDER(ExportCompuVTabRangeValue, A2lCompuVTabRangeValue, sa::CompuVTabRangeValue, A2L_FIELD(val1),
                 A2L_FIELD(val2), A2L_FIELD(val3))

// The two builders of ExportIfData apart, so that a table can name each.
void ExportIfDataRecord(const A2lIfData& r, sa::IfData& m) { Exporter::ExportIfData(r, m); }
// Also the step by which nesting is followed. The A2lIfBlock overload of ExportIfData lists
// `subBlocks` with this function, which calls that overload again, so the call depth grows with
// the depth of the blocks. A block without sub-blocks ends the descent.
void ExportIfBlock(const A2lIfBlock& r, sa::IfBlock& m) { Exporter::ExportIfData(r, m); }

// ---- field sets that several records share: those the reader's shared keyword rule sets
// and sub-blocks fill ----

template <class R>
constexpr auto kValueFormatFields = std::tuple(A2L_FIELD(byteOrder), A2L_FIELD(format), A2L_FIELD(physUnit));

// Shared by characteristics, axis points and measurements; axis descriptions do not use it. The
// set is a template because its entries look up members in R, so a record that takes it must have
// the whole set under these names. The address extension goes out with its own valid flag, which
// lets an extension of 0 be told from none given.
template <class R>
constexpr auto kEcuObjectFields =
    std::tuple(A2L_FIELD(displayIdentifier), A2L_FIELD(ecuAddressExtensionValid), A2L_FIELD(ecuAddressExtension),
               A2L_PART(maxRefresh, ExportMaxRefresh), A2L_FIELD(modelLink), A2L_FIELD(refMemorySegment),
               A2L_PART(symbolLink, ExportSymbolLink));

// Shared by characteristics, axis descriptions and axis points, but not by measurements. The step
// size and its flag are two independent entries, so the number is sent even when the flag is
// false, and a reader has to look at the flag first.
template <class R>
constexpr auto kAdjustableFields = std::tuple(A2L_PART(extendedLimits, ExportExtendedLimits), A2L_FIELD(readOnly),
                                              A2L_FIELD(stepSizeValid), A2L_FIELD(stepSize));

// Shared by characteristics and axis points. An axis description takes kAdjustableFields without
// this set, which is why the two are kept apart.
template <class R>
constexpr auto kCalibrationFields = std::tuple(A2L_FIELD(calibAccessType), A2L_FIELD(guardRails));

// Shared by characteristics and measurements. A bit mask of 0 and no bit mask differ by
// `bitMaskValid` alone, so the flag and the mask must stay together in the set.
template <class R>
constexpr auto kEcuValueFields =
    std::tuple(A2L_FIELD(bitMaskValid), A2L_FIELD(bitMask), A2L_FIELD(discrete), A2L_FIELD(matrixDim));

// Shared by axis descriptions and axis points. Characteristics list a `deposit` of their own and
// do not take this set, and axis points list `depositOfRecordLayout` in addition to the `deposit`
// from here. Before a field is added to a set, check that no table using the set already lists it
// itself.
template <class R>
constexpr auto kAxisFields = std::tuple(A2L_FIELD(deposit), A2L_FIELD(monotony));

// The ANNOTATION, FUNCTION_LIST and IF_DATA sub-blocks of objects and groups.
template <class R>
constexpr auto kSharedSubBlockFields = std::tuple(A2L_PART(annotations, ExportAnnotation), A2L_FIELD(functionList),
                                                  A2L_PART(ifDatas, ExportIfDataRecord));

// The alignments of MOD_COMMON and RECORD_LAYOUT.
template <class R>
constexpr auto kAlignmentFields = std::tuple(
    A2L_FIELD(alignmentByteValid), A2L_FIELD(alignmentByte), A2L_FIELD(alignmentFloat32IeeeValid),
    A2L_FIELD(alignmentFloat32Ieee), A2L_FIELD(alignmentFloat64IeeeValid), A2L_FIELD(alignmentFloat64Ieee),
    A2L_FIELD(alignmentInt64Valid), A2L_FIELD(alignmentInt64), A2L_FIELD(alignmentLongValid), A2L_FIELD(alignmentLong),
    A2L_FIELD(alignmentWordValid), A2L_FIELD(alignmentWord));

}  // namespace

// The check comes before the conversion because reading UTF-8 as a legacy page would spoil it. The
// letter ü in UTF-8 is the two bytes C3 BC; they pass the check and stay as they are, while a
// single-byte page such as Windows-1252 would make two characters of them. The same letter as the
// lone byte FC is not valid UTF-8 and goes on to the conversion.
std::string A2lProtoExporter::Utf8Text(std::string_view text) {
    // The text is judged as a whole, so one bad byte sends the complete string to the conversion,
    // its well-formed parts included. The result is a string of its own, so the view need not
    // outlive the call.
    if (plat::IsUtf8(text)) return std::string(text);
    // A loaded model holds UTF-8 only (A2lFileText); a model made otherwise has its text read by
    // the same rule, as it would read in a file of its own.
    return A2lFileText::ToUtf8(text);
}

// Entry point of the export. It sets the two version texts, empties the project and then fills it
// from the model in one descent. Nothing else in `target` is touched. There is no status to check,
// as the return value is just the target again.
sa::ASAP2& ExportA2lToProto(const A2lAsap2& model, sa::ASAP2& target) {
    // The two versions are set by hand, outside a field table, so the conversion to UTF-8 has to
    // be asked for here.
    target.set_asap2version(A2lProtoExporter::Utf8Text(model.asap2Version));
    // Set without a check for empty text, so a model without an A2ML version overwrites one left
    // in the target by an earlier export.
    target.set_a2mlversion(A2lProtoExporter::Utf8Text(model.a2mlVersion));
    // Built in place: the same message a separate build copied in with Clear and MergeFrom
    // would give, without holding the whole model twice.
    sa::Project& project = *target.mutable_project();
    // Needed because the builders add to the message they get and do not empty it; ExportAxisMap,
    // for one, appends to its lists. Without this line, content of an earlier export could remain
    // beside the new one. Clear empties the project but leaves it present in the target, so
    // `project` stays a usable reference.
    project.Clear();
    // The rest of the export hangs on this call: the project builder hands its modules to
    // ExportModule, which hands its object lists to their builders, and so on down. The project
    // message is present by now, even for a model whose project is empty.
    A2lProtoExporter::ExportProject(model.project, project);
    // A reference to the caller's own object and not a copy, so it lives as long as that object
    // does.
    return target;
}

// Root of the field tables. `valid` is an entry like the others and not a condition on them: a
// project whose flag is false still sends its names, its header and its modules, and the reader
// must check the flag. ExportModule can be named without its class because this builder is a
// member too.
A2L_COPY_BUILDER(A2lProtoExporter::ExportProject, A2lProject, sa::Project, A2L_FIELD(valid), A2L_FIELD(name),
                 A2L_FIELD(longIdentifier), A2L_PART(header, ExportHeader), A2L_PART(modules, ExportModule))

// The records without content (the A2ML block among them: it is not carried) are present
// and empty, one message per entry of their lists.
A2L_COPY_BUILDER(A2lProtoExporter::ExportModule, A2lModule, sa::Module, A2L_FIELD(name), A2L_FIELD(longIdentifier),
                 A2L_PRESENT(a2ml), A2L_PART(asap1bCCP, ExportAsap1bCcp), A2L_PART(asap1bXCP, ExportAsap1bXcp),
                 A2L_PART(axisPtses, ExportAxisPts), A2L_PART(blobs, ExportName<sa::Blob>),
                 A2L_PART(characteristics, ExportCharacteristic), A2L_PART(compuMethods, ExportCompuMethod),
                 A2L_PART(compuTables, ExportCompuTab), A2L_PART(compuVTables, ExportCompuVTab),
                 A2L_PART(compuVTabRanges, ExportCompuVTabRange), A2L_PRESENT(frames), A2L_PRESENT(functions),
                 A2L_PART(groups, ExportGroup), A2L_PART(ifDatas, ExportIfDataRecord),
                 A2L_PART(instances, ExportName<sa::Instance>), A2L_PART(measurements, ExportMeasurement),
                 A2L_PART(modCommon, ExportModCommon), A2L_PART(modPar, ExportModPar),
                 A2L_PART(recordLayouts, ExportRecordLayout), A2L_PRESENT(transformers), A2L_PRESENT(typedefAxes),
                 A2L_PRESENT(typedefBlobs), A2L_PRESENT(typedefChara), A2L_PRESENT(typedefMeas),
                 A2L_PRESENT(typedefStructures), A2L_PART(uints, ExportUnit), A2L_PRESENT(userRights),
                 A2L_PRESENT(variantCoding))

// ---- module parameters and memory ---------------------------------------------------

A2L_COPY_BUILDER(A2lProtoExporter::ExportModPar, A2lModPar, sa::ModPar, A2L_FIELD(comment), A2L_FIELD(addrEpks),
                 A2L_PART(calibrationMethods, ExportCalibrationMethod), A2L_FIELD(cpuType), A2L_FIELD(customer),
                 A2L_FIELD(customerNo), A2L_FIELD(ecu), A2L_FIELD(ecuCalibrationOffsetValid),
                 A2L_FIELD(ecuCalibrationOffset), A2L_FIELD(epk), A2L_PART(memoryLayouts, ExportMemoryLayout),
                 A2L_PART(memorySegments, ExportMemorySegment), A2L_FIELD(noOfInterfacesValid),
                 A2L_FIELD(noOfInterfaces), A2L_FIELD(phoneNo), A2L_FIELD(supplier),
                 A2L_PART(systemConstants, ExportSystemConstant), A2L_FIELD(user), A2L_FIELD(version))

A2L_COPY_BUILDER(A2lProtoExporter::ExportCalibrationMethod, A2lCalibrationMethod, sa::CalibrationMethod,
                 A2L_FIELD(method), A2L_FIELD(version), A2L_PART(handle, ExportCalibrationHandle))

// `offset` always gives all five values.
A2L_COPY_BUILDER(A2lProtoExporter::ExportMemoryLayout, A2lMemoryLayout, sa::MemoryLayout, A2L_FIELD(prgType),
                 A2L_FIELD(address), A2L_FIELD(size), A2L_FIELD(offset), A2L_PART(ifDatas, ExportIfDataRecord))

A2L_COPY_BUILDER(A2lProtoExporter::ExportMemorySegment, A2lMemorySegment, sa::MemorySegment, A2L_FIELD(name),
                 A2L_FIELD(longIdentifier), A2L_FIELD(prgType), A2L_FIELD(memoryType), A2L_FIELD(attribute),
                 A2L_FIELD(address), A2L_FIELD(size), A2L_FIELD(offset), A2L_PART(ifDatas, ExportIfDataRecord),
                 A2L_PART(ifCfg, ExportXcpSegmentCfg))

A2L_COPY_BUILDER(A2lProtoExporter::ExportModCommon, A2lModCommon, sa::ModCommon, kAlignmentFields<R>,
                 A2L_FIELD(comment), A2L_FIELD(byteOrder), A2L_FIELD(dataSizeValid), A2L_FIELD(dataSize),
                 A2L_FIELD(deposit))

A2L_COPY_BUILDER(A2lProtoExporter::ExportUnit, A2lUnit, sa::Unit, A2L_FIELD(name), A2L_FIELD(longIdentifier),
                 A2L_FIELD(display), A2L_FIELD(type), A2L_FIELD(refUnit), A2L_PART(siExponents, ExportSiExponents),
                 A2L_PART(unitConversion, ExportUnitConversion))

// ---- record layouts -----------------------------------------------------------------

void A2lProtoExporter::ExportRecordLayout(const A2lRecordLayout& r, sa::RecordLayout& m) {
    using R = A2lRecordLayout;
    // Written out by hand because the per-axis maps need steps a field table does not cover. The
    // table is static: it is built at the first call and shared by later ones, so it must name
    // members only and hold nothing taken from `r` or `m`. C++ runs this initialisation once, even
    // with several threads. The alias R is what the field entries and kAlignmentFields look
    // members up in.
    static const auto copy = Copy<sa::RecordLayout>(
        kAlignmentFields<R>, A2L_FIELD(name), A2L_PART(fncValues, ExportFncValues),
        A2L_PART(axisRescaleX, ExportAxisRescaleX), A2L_PART(noRescaleX, ExportPositioned<sa::NoRescaleX>),
        A2L_PART(id, ExportPositioned<sa::Identification>), A2L_PART(reserved, ExportReserved),
        A2L_FIELD(staticAddressOffsets), A2L_FIELD(staticRecordLayout));
    // Covers the plain fields and the entries that occur once per layout. The maps below write to
    // other fields of the message, so neither part overwrites the other.
    copy(r, m);
    using Pair = sa::PairXYZ45Value;
    // These entries have a builder of their own because they also carry an index order and an
    // address type, which ExportPositioned does not copy.
    ExportAxisMap(r.axisPtsMap, m.mutable_axisptsmap(), &Pair::mutable_axispts, ExportAxisPtsEntry);
    // This map and the others built by ExportPositioned hold the same entry type, and the output
    // lists share one type as well. The compiler checks that accessor and builder match, but not
    // that map and list belong to them: passing `shiftMap` here would compile and send shifts as
    // distances. Keep the four names of a call in step.
    ExportAxisMap(r.distOpMap, m.mutable_distopmap(), &Pair::mutable_distop, ExportPositioned<sa::DistOpXYZ45>);
    // Position and data type of a number of axis points that is stored with the data. A number
    // fixed in the layout itself comes from `fixNoAxisPtsMap` further down.
    ExportAxisMap(r.noAxisPtsMap, m.mutable_noaxisptsmap(), &Pair::mutable_noaxispts,
                  ExportPositioned<sa::NoAxisPtsXYZ45>);
    // The pairs use the same wrapper message as the other lists, so it is the list and the one-of
    // member that say which kind of entry a pair holds.
    ExportAxisMap(r.ripAddrMap, m.mutable_ripaddrmap(), &Pair::mutable_ripaddr, ExportPositioned<sa::RipAddrWXYZ45>);
    // Says where an offset is stored and in what type, not how large it is. An offset given as a
    // number in the A2L text belongs to an axis description and goes through ExportFixAxisPar or
    // ExportFixAxisParDist.
    ExportAxisMap(r.offsetMap, m.mutable_offsetmap(), &Pair::mutable_offset, ExportPositioned<sa::OffsetXYZ45>);
    // Exported independently of the offsets: an axis found in one map and not in the other gets a
    // pair in that one list, and nothing is filled in for the other.
    ExportAxisMap(r.shiftMap, m.mutable_shiftmap(), &Pair::mutable_shift, ExportPositioned<sa::ShiftOpXYZ45>);
    // Since the lists can have different lengths, the second pair here and the second pair of
    // another list may belong to different axes. Entries of one axis have to be brought together
    // by key and not by index.
    ExportAxisMap(r.srcAddrMap, m.mutable_srcaddrmap(), &Pair::mutable_srcaddr, ExportPositioned<sa::SrcAddrXYZ45>);
    // Here the entry holds the number of axis points itself and has no position or data type, so
    // ExportPositioned does not fit and a separate builder is used.
    ExportAxisMap(r.fixNoAxisPtsMap, m.mutable_fixnoaxisptsmap(), &Pair::mutable_fixnoaxispts, ExportFixNoAxisPts);
}

// ---- characteristics, axes and measurements -----------------------------------------

A2L_COPY_BUILDER(A2lProtoExporter::ExportCharacteristic, A2lCharacteristic, sa::Characteristic,
                 kValueFormatFields<R>, kEcuObjectFields<R>, kAdjustableFields<R>, kCalibrationFields<R>,
                 kEcuValueFields<R>, kSharedSubBlockFields<R>, A2L_FIELD(name), A2L_FIELD(longIdentifier),
                 A2L_FIELD(type), A2L_FIELD(address), A2L_FIELD(deposit), A2L_FIELD(maxDiff), A2L_FIELD(conversion),
                 A2L_FIELD(lowerLimit), A2L_FIELD(upperLimit), A2L_PART(axisDescrs, ExportAxisDescr),
                 A2L_FIELD(comparisonQuatity), A2L_PART(dependentChara, ExportDependentChara), A2L_FIELD(encoding),
                 A2L_FIELD(mapList), A2L_FIELD(number), A2L_PART(virtualChara, ExportVirtualChara))

A2L_COPY_BUILDER(A2lProtoExporter::ExportAxisDescr, A2lAxisDescr, sa::AxisDescr, kValueFormatFields<R>,
                 kAdjustableFields<R>, kAxisFields<R>, A2L_FIELD(attribute), A2L_FIELD(inputQuantity),
                 A2L_FIELD(conversion), A2L_FIELD(maxAxisPoints), A2L_FIELD(lowerLimit), A2L_FIELD(upperLimit),
                 A2L_PART(annotations, ExportAnnotation), A2L_FIELD(axisPtsRef), A2L_FIELD(curveAxisRef),
                 A2L_PART(fixAxisPar, ExportFixAxisPar), A2L_PART(fixAxisParDist, ExportFixAxisParDist),
                 A2L_PART(fixAxisParList, ExportFixAxisParList), A2L_FIELD(maxGradientValid), A2L_FIELD(maxGradient))

A2L_COPY_BUILDER(A2lProtoExporter::ExportAxisPts, A2lAxisPts, sa::AxisPts, kValueFormatFields<R>, kEcuObjectFields<R>,
                 kAdjustableFields<R>, kCalibrationFields<R>, kAxisFields<R>, kSharedSubBlockFields<R>,
                 A2L_FIELD(name), A2L_FIELD(longIdentifier), A2L_FIELD(address), A2L_FIELD(inputQuantity),
                 A2L_FIELD(depositOfRecordLayout), A2L_FIELD(maxDiff), A2L_FIELD(conversion), A2L_FIELD(maxAxisPoints),
                 A2L_FIELD(lowerLimit), A2L_FIELD(upperLimit))

A2L_COPY_BUILDER(A2lProtoExporter::ExportMeasurement, A2lMeasurement, sa::Measurement, kValueFormatFields<R>,
                 kEcuObjectFields<R>, kEcuValueFields<R>, kSharedSubBlockFields<R>, A2L_FIELD(name),
                 A2L_FIELD(longIdentifier), A2L_FIELD(dataType), A2L_FIELD(conversion), A2L_FIELD(resolution),
                 A2L_FIELD(accuracy), A2L_FIELD(lowerLimit), A2L_FIELD(upperLimit), A2L_FIELD(addrType),
                 A2L_FIELD(arraySizeValid), A2L_FIELD(arraySize), A2L_PART(bitOperation, ExportBitOperation),
                 A2L_FIELD(ecuAddressValid), A2L_FIELD(ecuAddress), A2L_FIELD(errorMaskValid), A2L_FIELD(errorMask),
                 A2L_FIELD(layout), A2L_FIELD(readWrite), A2L_FIELD(virtualMeasuring))

// ---- conversions --------------------------------------------------------------------

// Always six and two coefficients, whatever the valid flags say; `formula` is never sent.
A2L_COPY_BUILDER(A2lProtoExporter::ExportCompuMethod, A2lCompuMethod, sa::CompuMethod, A2L_FIELD(name),
                 A2L_FIELD(longIdentifier), A2L_FIELD(convType), A2L_FIELD(format), A2L_FIELD(unit),
                 A2L_FIELD(coeffsValid), A2L_FIELD(coeffs), A2L_FIELD(coeffsLinearValid), A2L_FIELD(coeffsLinear),
                 A2L_FIELD(compuTabRef), A2L_FIELD(refUnit), A2L_FIELD(statusStringRef))

A2L_COPY_BUILDER(A2lProtoExporter::ExportCompuTab, A2lCompuTab, sa::CompuTab, A2L_FIELD(name),
                 A2L_FIELD(longIdentifier), A2L_FIELD(type), A2L_FIELD(numberValuePairs),
                 A2L_PART(values, ExportCompuTabValue), A2L_FIELD(defaultValue), A2L_FIELD(defaultValueNumValid),
                 A2L_FIELD(defaultValueNum))

A2L_COPY_BUILDER(A2lProtoExporter::ExportCompuVTab, A2lCompuVTab, sa::CompuVTab, A2L_FIELD(name),
                 A2L_FIELD(longIdentifier), A2L_FIELD(type), A2L_FIELD(numberValuePairs),
                 A2L_PART(values, ExportCompuVTabValue), A2L_FIELD(defaultValue))

A2L_COPY_BUILDER(A2lProtoExporter::ExportCompuVTabRange, A2lCompuVTabRange, sa::CompuVTabRange, A2L_FIELD(name),
                 A2L_FIELD(longIdentifier), A2L_FIELD(numberValueTriples), A2L_PART(values, ExportCompuVTabRangeValue),
                 A2L_FIELD(defaultValue))

// ---- groups and IF_DATA -------------------------------------------------------------

A2L_COPY_BUILDER(A2lProtoExporter::ExportGroup, A2lGroup, sa::Group, kSharedSubBlockFields<R>, A2L_FIELD(name),
                 A2L_FIELD(longIdentifier), A2L_FIELD(refCharacteristics), A2L_FIELD(refMeasurement), A2L_FIELD(root),
                 A2L_FIELD(subGroups))

A2L_COPY_BUILDER(A2lProtoExporter::ExportIfData, A2lIfData, sa::IfData, A2L_FIELD(name), A2L_FIELD(params),
                 A2L_PART(blocks, ExportIfBlock))

A2L_COPY_BUILDER(A2lProtoExporter::ExportIfData, A2lIfBlock, sa::IfBlock, A2L_FIELD(name), A2L_FIELD(params),
                 A2L_PART(subBlocks, ExportIfBlock))
