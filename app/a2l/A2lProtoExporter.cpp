// Export of the A2L model: the root, the project, the module and every object record. The
// CCP and XCP interface data are in A2lProtoExporterInterfaceData.cpp.
#include "app/a2l/A2lProtoExporter.h"

#include <span>

#include <google/protobuf/stubs/common.h>

#include "app/a2l/A2lProtoLists.h"
#include "platform/CodePage.h"

namespace sa = SerializeA2l;
using google::protobuf::RepeatedPtrField;
using a2lproto::AddAll;
using a2lproto::AddEmpty;
using a2lproto::AddNumbers;
using a2lproto::AddTexts;

namespace {

using Exporter = A2lProtoExporter;

void ExportAnnotation(const A2lAnnotation& r, sa::Annotation& m) {
    m.set_label(Exporter::Utf8Text(r.label));
    m.set_origin(Exporter::Utf8Text(r.origin));
    m.set_text(Exporter::Utf8Text(r.text));
}

void ExportIfDataList(std::span<const A2lIfData> list, RepeatedPtrField<sa::IfData>* out) {
    AddAll(list, out, [](const A2lIfData& r, sa::IfData& m) { Exporter::ExportIfData(r, m); });
}

void ExportExtendedLimits(const A2lExtendedLimits& r, sa::ExtendedLimits& m) {
    m.set_valid(r.valid);
    m.set_lowerlimit(r.lowerLimit);
    m.set_upperlimit(r.upperLimit);
}

void ExportMaxRefresh(const A2lMaxRefresh& r, sa::MaxRefresh& m) {
    m.set_valid(r.valid);
    m.set_scalingunit(r.scalingUnit);
    m.set_rate(r.rate);
}

void ExportSymbolLink(const A2lSymbolLink& r, sa::SymbolLink& m) {
    m.set_valid(r.valid);
    m.set_symbolname(Exporter::Utf8Text(r.symbolName));
    m.set_offset(r.offset);
}

// The per-axis entries of a record layout: one pair per axis, in ascending axis order,
// with the member of its list set.
template <class Map, class Fill>
void ExportAxisMap(const Map& map, RepeatedPtrField<sa::PairXYZ45Value>* out, Fill fill) {
    for (const auto& [axis, entry] : map) {
        sa::PairXYZ45Value& pair = *out->Add();
        pair.set_key(axis);
        fill(entry, pair);
    }
}

// The six alignment pairs that MOD_COMMON and RECORD_LAYOUT share.
template <class Record, class Message>
void ExportAlignments(const Record& r, Message& m) {
    m.set_alignmentbytevalid(r.alignmentByteValid);
    m.set_alignmentbyte(r.alignmentByte);
    m.set_alignmentfloat32ieeevalid(r.alignmentFloat32IeeeValid);
    m.set_alignmentfloat32ieee(r.alignmentFloat32Ieee);
    m.set_alignmentfloat64ieeevalid(r.alignmentFloat64IeeeValid);
    m.set_alignmentfloat64ieee(r.alignmentFloat64Ieee);
    m.set_alignmentint64valid(r.alignmentInt64Valid);
    m.set_alignmentint64(r.alignmentInt64);
    m.set_alignmentlongvalid(r.alignmentLongValid);
    m.set_alignmentlong(r.alignmentLong);
    m.set_alignmentwordvalid(r.alignmentWordValid);
    m.set_alignmentword(r.alignmentWord);
}

template <class Message>
void ExportPositioned(const A2lPositionedEntry& r, Message& m) {
    m.set_valid(r.valid);
    m.set_position(r.position);
    m.set_datatype(r.dataType);
}

}  // namespace

std::string A2lProtoExporter::Utf8Text(std::string_view text) {
    if (google::protobuf::internal::IsStructurallyValidUTF8(text.data(), static_cast<int>(text.size())))
        return std::string(text);
    return plat::WideToUtf8(plat::LegacyToWide(text));
}

sa::ASAP2& ExportA2lToProto(const A2lAsap2& model, sa::ASAP2& target) {
    target.set_asap2version(A2lProtoExporter::Utf8Text(model.asap2Version));
    target.set_a2mlversion(A2lProtoExporter::Utf8Text(model.a2mlVersion));
    // Built in place: the same message a separate build copied in with Clear and MergeFrom
    // would give, without holding the whole model twice.
    sa::Project& project = *target.mutable_project();
    project.Clear();
    A2lProtoExporter::ExportProject(model.project, project);
    return target;
}

void A2lProtoExporter::ExportProject(const A2lProject& r, sa::Project& m) {
    m.set_valid(r.valid);
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    sa::Header& h = *m.mutable_header();
    h.Clear();
    h.set_valid(r.header.valid);
    h.set_comment(Utf8Text(r.header.comment));
    h.set_projectno(Utf8Text(r.header.projectNo));
    h.set_version(Utf8Text(r.header.version));
    AddAll(r.modules, m.mutable_modules(), ExportModule);
}

void A2lProtoExporter::ExportModule(const A2lModule& r, sa::Module& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.mutable_a2ml();  // present and empty: the A2ML block itself is not carried
    ExportAsap1bCcp(r.asap1bCCP, *m.mutable_asap1bccp());
    ExportAsap1bXcp(r.asap1bXCP, *m.mutable_asap1bxcp());
    ExportModCommon(r.modCommon, *m.mutable_modcommon());
    ExportModPar(r.modPar, *m.mutable_modpar());
    m.mutable_variantcoding();

    AddAll(r.axisPtses, m.mutable_axisptses(), ExportAxisPts);
    for (const std::string& name : r.blobs) m.add_blobs()->set_name(Utf8Text(name));
    AddAll(r.characteristics, m.mutable_characteristics(), ExportCharacteristic);
    AddAll(r.compuMethods, m.mutable_compumethods(), ExportCompuMethod);
    AddAll(r.compuTables, m.mutable_computables(), ExportCompuTab);
    AddAll(r.compuVTables, m.mutable_compuvtables(), ExportCompuVTab);
    AddAll(r.compuVTabRanges, m.mutable_compuvtabranges(), ExportCompuVTabRange);
    AddEmpty(r.frames, m.mutable_frames());
    AddEmpty(r.functions, m.mutable_functions());
    AddAll(r.groups, m.mutable_groups(), ExportGroup);
    AddAll(r.ifDatas, m.mutable_ifdatas(), [](const A2lIfData& d, sa::IfData& e) { ExportIfData(d, e); });
    for (const std::string& name : r.instances) m.add_instances()->set_name(Utf8Text(name));
    AddAll(r.measurements, m.mutable_measurements(), ExportMeasurement);
    AddAll(r.recordLayouts, m.mutable_recordlayouts(), ExportRecordLayout);
    AddEmpty(r.transformers, m.mutable_transformers());
    AddEmpty(r.typedefAxes, m.mutable_typedefaxes());
    AddEmpty(r.typedefBlobs, m.mutable_typedefblobs());
    AddEmpty(r.typedefChara, m.mutable_typedefchara());
    AddEmpty(r.typedefMeas, m.mutable_typedefmeas());
    AddEmpty(r.typedefStructures, m.mutable_typedefstructures());
    AddAll(r.uints, m.mutable_uints(), ExportUnit);
    AddEmpty(r.userRights, m.mutable_userrights());
}

// ---- module parameters and memory ---------------------------------------------------

void A2lProtoExporter::ExportModPar(const A2lModPar& r, sa::ModPar& m) {
    m.set_comment(Utf8Text(r.comment));
    m.set_cputype(Utf8Text(r.cpuType));
    m.set_customer(Utf8Text(r.customer));
    m.set_customerno(Utf8Text(r.customerNo));
    m.set_ecu(Utf8Text(r.ecu));
    m.set_ecucalibrationoffsetvalid(r.ecuCalibrationOffsetValid);
    m.set_ecucalibrationoffset(r.ecuCalibrationOffset);
    m.set_epk(Utf8Text(r.epk));
    m.set_noofinterfacesvalid(r.noOfInterfacesValid);
    m.set_noofinterfaces(r.noOfInterfaces);
    m.set_phoneno(Utf8Text(r.phoneNo));
    m.set_supplier(Utf8Text(r.supplier));
    m.set_user(Utf8Text(r.user));
    m.set_version(Utf8Text(r.version));
    AddNumbers<std::uint32_t>(r.addrEpks, m.mutable_addrepks());
    AddAll(r.calibrationMethods, m.mutable_calibrationmethods(), ExportCalibrationMethod);
    AddAll(r.memoryLayouts, m.mutable_memorylayouts(), ExportMemoryLayout);
    AddAll(r.memorySegments, m.mutable_memorysegments(), ExportMemorySegment);
    AddAll(r.systemConstants, m.mutable_systemconstants(), [](const A2lSystemConstant& c, sa::SystemConstant& e) {
        e.set_name(Utf8Text(c.name));
        e.set_value(Utf8Text(c.value));
    });
}

void A2lProtoExporter::ExportCalibrationMethod(const A2lCalibrationMethod& r, sa::CalibrationMethod& m) {
    m.set_method(Utf8Text(r.method));
    m.set_version(r.version);
    sa::CalibrationHandle& h = *m.mutable_handle();
    h.set_valid(r.handle.valid);
    AddNumbers<std::int32_t>(r.handle.handles, h.mutable_handles());
    h.set_calibrationhandletext(Utf8Text(r.handle.calibrationHandleText));
}

void A2lProtoExporter::ExportMemoryLayout(const A2lMemoryLayout& r, sa::MemoryLayout& m) {
    m.set_prgtype(r.prgType);
    m.set_address(r.address);
    m.set_size(r.size);
    AddNumbers<std::int32_t>(r.offset, m.mutable_offset());  // always all five
    ExportIfDataList(r.ifDatas, m.mutable_ifdatas());
}

void A2lProtoExporter::ExportMemorySegment(const A2lMemorySegment& r, sa::MemorySegment& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_prgtype(r.prgType);
    m.set_memorytype(r.memoryType);
    m.set_attribute(r.attribute);
    m.set_address(r.address);
    m.set_size(r.size);
    AddNumbers<std::int32_t>(r.offset, m.mutable_offset());
    ExportIfDataList(r.ifDatas, m.mutable_ifdatas());
    ExportXcpSegmentCfg(r.ifCfg, *m.mutable_ifcfg());
}

void A2lProtoExporter::ExportModCommon(const A2lModCommon& r, sa::ModCommon& m) {
    m.set_comment(Utf8Text(r.comment));
    ExportAlignments(r, m);
    m.set_byteorder(r.byteOrder);
    m.set_datasizevalid(r.dataSizeValid);
    m.set_datasize(r.dataSize);
    m.set_deposit(r.deposit);
}

void A2lProtoExporter::ExportUnit(const A2lUnit& r, sa::Unit& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_display(Utf8Text(r.display));
    m.set_type(r.type);
    m.set_refunit(Utf8Text(r.refUnit));
    sa::SiExponents& si = *m.mutable_siexponents();
    si.set_valid(r.siExponents.valid);
    si.set_length(r.siExponents.length);
    si.set_mass(r.siExponents.mass);
    si.set_time(r.siExponents.time);
    si.set_electriccurrent(r.siExponents.electricCurrent);
    si.set_temperature(r.siExponents.temperature);
    si.set_amountofsubstance(r.siExponents.amountOfSubstance);
    si.set_luminousintensity(r.siExponents.luminousIntensity);
    sa::UnitConversion& c = *m.mutable_unitconversion();
    c.set_valid(r.unitConversion.valid);
    c.set_gradient(r.unitConversion.gradient);
    c.set_offset(r.unitConversion.offset);
}

// ---- record layouts -----------------------------------------------------------------

void A2lProtoExporter::ExportRecordLayout(const A2lRecordLayout& r, sa::RecordLayout& m) {
    m.set_name(Utf8Text(r.name));
    ExportAlignments(r, m);
    m.set_staticaddressoffsets(r.staticAddressOffsets);
    m.set_staticrecordlayout(r.staticRecordLayout);

    sa::FncValues& fnc = *m.mutable_fncvalues();
    fnc.set_valid(r.fncValues.valid);
    fnc.set_position(r.fncValues.position);
    fnc.set_datatype(r.fncValues.dataType);
    fnc.set_indexmode(r.fncValues.indexMode);
    fnc.set_addresstype(r.fncValues.addressType);
    sa::AxisRescaleX& rescale = *m.mutable_axisrescalex();
    rescale.set_valid(r.axisRescaleX.valid);
    rescale.set_position(r.axisRescaleX.position);
    rescale.set_datatype(r.axisRescaleX.dataType);
    rescale.set_maxnumberofrescalepairs(r.axisRescaleX.maxNumberOfRescalePairs);
    rescale.set_indexincr(r.axisRescaleX.indexIncr);
    rescale.set_addresstype(r.axisRescaleX.addressType);
    ExportPositioned(r.noRescaleX, *m.mutable_norescalex());
    ExportPositioned(r.id, *m.mutable_id());

    AddAll(r.reserved, m.mutable_reserved(), [](const A2lReserved& e, sa::Reserved& out) {
        out.set_valid(e.valid);
        out.set_position(e.position);
        out.set_datasize(e.dataSize);
    });
    ExportAxisMap(r.axisPtsMap, m.mutable_axisptsmap(), [](const A2lAxisPtsXYZ45& e, sa::PairXYZ45Value& p) {
        sa::AxisPtsXYZ45& v = *p.mutable_axispts();
        v.set_valid(e.valid);
        v.set_position(e.position);
        v.set_datatype(e.dataType);
        v.set_indexorder(e.indexOrder);
        v.set_addresstype(e.addressType);
    });
    ExportAxisMap(r.distOpMap, m.mutable_distopmap(),
                  [](const A2lPositionedEntry& e, sa::PairXYZ45Value& p) { ExportPositioned(e, *p.mutable_distop()); });
    ExportAxisMap(r.noAxisPtsMap, m.mutable_noaxisptsmap(), [](const A2lPositionedEntry& e, sa::PairXYZ45Value& p) {
        ExportPositioned(e, *p.mutable_noaxispts());
    });
    ExportAxisMap(r.ripAddrMap, m.mutable_ripaddrmap(),
                  [](const A2lPositionedEntry& e, sa::PairXYZ45Value& p) { ExportPositioned(e, *p.mutable_ripaddr()); });
    ExportAxisMap(r.offsetMap, m.mutable_offsetmap(),
                  [](const A2lPositionedEntry& e, sa::PairXYZ45Value& p) { ExportPositioned(e, *p.mutable_offset()); });
    ExportAxisMap(r.shiftMap, m.mutable_shiftmap(),
                  [](const A2lPositionedEntry& e, sa::PairXYZ45Value& p) { ExportPositioned(e, *p.mutable_shift()); });
    ExportAxisMap(r.srcAddrMap, m.mutable_srcaddrmap(),
                  [](const A2lPositionedEntry& e, sa::PairXYZ45Value& p) { ExportPositioned(e, *p.mutable_srcaddr()); });
    ExportAxisMap(r.fixNoAxisPtsMap, m.mutable_fixnoaxisptsmap(),
                  [](const A2lFixNoAxisPtsXYZ45& e, sa::PairXYZ45Value& p) {
                      sa::FixNoAxisPtsXYZ45& v = *p.mutable_fixnoaxispts();
                      v.set_valid(e.valid);
                      v.set_numberofaxispoints(e.numberOfAxisPoints);
                  });
}

// ---- characteristics, axes and measurements -----------------------------------------

void A2lProtoExporter::ExportCharacteristic(const A2lCharacteristic& r, sa::Characteristic& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_type(r.type);
    m.set_address(r.address);
    m.set_deposit(Utf8Text(r.deposit));
    m.set_maxdiff(r.maxDiff);
    m.set_conversion(Utf8Text(r.conversion));
    m.set_lowerlimit(r.lowerLimit);
    m.set_upperlimit(r.upperLimit);
    AddAll(r.annotations, m.mutable_annotations(), ExportAnnotation);
    AddAll(r.axisDescrs, m.mutable_axisdescrs(), ExportAxisDescr);
    m.set_bitmaskvalid(r.bitMaskValid);
    m.set_bitmask(r.bitMask);
    m.set_byteorder(r.byteOrder);
    m.set_calibaccesstype(r.calibAccessType);
    m.set_comparisonquatity(Utf8Text(r.comparisonQuatity));
    sa::DependentCharacteristic& dep = *m.mutable_dependentchara();
    dep.set_valid(r.dependentChara.valid);
    dep.set_formula(Utf8Text(r.dependentChara.formula));
    AddTexts(r.dependentChara.characteristics, dep.mutable_characteristics());
    m.set_discrete(r.discrete);
    m.set_displayidentifier(Utf8Text(r.displayIdentifier));
    m.set_ecuaddressextensionvalid(r.ecuAddressExtensionValid);
    m.set_ecuaddressextension(r.ecuAddressExtension);
    m.set_encoding(r.encoding);
    ExportExtendedLimits(r.extendedLimits, *m.mutable_extendedlimits());
    m.set_format(Utf8Text(r.format));
    AddTexts(r.functionList, m.mutable_functionlist());
    m.set_guardrails(r.guardRails);
    ExportIfDataList(r.ifDatas, m.mutable_ifdatas());
    AddTexts(r.mapList, m.mutable_maplist());
    AddNumbers<std::uint32_t>(r.matrixDim, m.mutable_matrixdim());
    ExportMaxRefresh(r.maxRefresh, *m.mutable_maxrefresh());
    m.set_modellink(Utf8Text(r.modelLink));
    m.set_number(r.number);
    m.set_physunit(Utf8Text(r.physUnit));
    m.set_readonly(r.readOnly);
    m.set_refmemorysegment(Utf8Text(r.refMemorySegment));
    m.set_stepsizevalid(r.stepSizeValid);
    m.set_stepsize(r.stepSize);
    ExportSymbolLink(r.symbolLink, *m.mutable_symbollink());
    sa::VirtualCharacteristic& virt = *m.mutable_virtualchara();
    virt.set_valid(r.virtualChara.valid);
    virt.set_formula(Utf8Text(r.virtualChara.formula));
    AddTexts(r.virtualChara.characteristic, virt.mutable_characteristic());
}

void A2lProtoExporter::ExportAxisDescr(const A2lAxisDescr& r, sa::AxisDescr& m) {
    m.set_attribute(r.attribute);
    m.set_inputquantity(Utf8Text(r.inputQuantity));
    m.set_conversion(Utf8Text(r.conversion));
    m.set_maxaxispoints(r.maxAxisPoints);
    m.set_lowerlimit(r.lowerLimit);
    m.set_upperlimit(r.upperLimit);
    AddAll(r.annotations, m.mutable_annotations(), ExportAnnotation);
    m.set_axisptsref(Utf8Text(r.axisPtsRef));
    m.set_byteorder(r.byteOrder);
    m.set_curveaxisref(Utf8Text(r.curveAxisRef));
    m.set_deposit(r.deposit);
    ExportExtendedLimits(r.extendedLimits, *m.mutable_extendedlimits());
    sa::FixAxisPar& par = *m.mutable_fixaxispar();
    par.set_valid(r.fixAxisPar.valid);
    par.set_offset(r.fixAxisPar.offset);
    par.set_shift(r.fixAxisPar.shift);
    par.set_numberapo(r.fixAxisPar.numberapo);
    sa::FixAxisParDist& dist = *m.mutable_fixaxispardist();
    dist.set_valid(r.fixAxisParDist.valid);
    dist.set_offset(r.fixAxisParDist.offset);
    dist.set_distance(r.fixAxisParDist.distance);
    dist.set_numberapo(r.fixAxisParDist.numberapo);
    sa::FixAxisParList& list = *m.mutable_fixaxisparlist();
    list.set_valid(r.fixAxisParList.valid);
    AddNumbers<double>(r.fixAxisParList.axisPtsValue, list.mutable_axisptsvalue());
    m.set_format(Utf8Text(r.format));
    m.set_maxgradientvalid(r.maxGradientValid);
    m.set_maxgradient(r.maxGradient);
    m.set_monotony(r.monotony);
    m.set_physunit(Utf8Text(r.physUnit));
    m.set_readonly(r.readOnly);
    m.set_stepsizevalid(r.stepSizeValid);
    m.set_stepsize(r.stepSize);
}

void A2lProtoExporter::ExportAxisPts(const A2lAxisPts& r, sa::AxisPts& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_address(r.address);
    m.set_inputquantity(Utf8Text(r.inputQuantity));
    m.set_depositofrecordlayout(Utf8Text(r.depositOfRecordLayout));
    m.set_maxdiff(r.maxDiff);
    m.set_conversion(Utf8Text(r.conversion));
    m.set_maxaxispoints(r.maxAxisPoints);
    m.set_lowerlimit(r.lowerLimit);
    m.set_upperlimit(r.upperLimit);
    AddAll(r.annotations, m.mutable_annotations(), ExportAnnotation);
    m.set_byteorder(r.byteOrder);
    m.set_calibaccesstype(r.calibAccessType);
    m.set_deposit(r.deposit);
    m.set_displayidentifier(Utf8Text(r.displayIdentifier));
    m.set_ecuaddressextensionvalid(r.ecuAddressExtensionValid);
    m.set_ecuaddressextension(r.ecuAddressExtension);
    ExportExtendedLimits(r.extendedLimits, *m.mutable_extendedlimits());
    m.set_format(Utf8Text(r.format));
    AddTexts(r.functionList, m.mutable_functionlist());
    m.set_guardrails(r.guardRails);
    ExportIfDataList(r.ifDatas, m.mutable_ifdatas());
    ExportMaxRefresh(r.maxRefresh, *m.mutable_maxrefresh());
    m.set_modellink(Utf8Text(r.modelLink));
    m.set_monotony(r.monotony);
    m.set_physunit(Utf8Text(r.physUnit));
    m.set_readonly(r.readOnly);
    m.set_refmemorysegment(Utf8Text(r.refMemorySegment));
    m.set_stepsizevalid(r.stepSizeValid);
    m.set_stepsize(r.stepSize);
    ExportSymbolLink(r.symbolLink, *m.mutable_symbollink());
}

void A2lProtoExporter::ExportMeasurement(const A2lMeasurement& r, sa::Measurement& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_datatype(r.dataType);
    m.set_conversion(Utf8Text(r.conversion));
    m.set_resolution(r.resolution);
    m.set_accuracy(r.accuracy);
    m.set_lowerlimit(r.lowerLimit);
    m.set_upperlimit(r.upperLimit);
    m.set_addrtype(r.addrType);
    AddAll(r.annotations, m.mutable_annotations(), ExportAnnotation);
    m.set_arraysizevalid(r.arraySizeValid);
    m.set_arraysize(r.arraySize);
    m.set_bitmaskvalid(r.bitMaskValid);
    m.set_bitmask(r.bitMask);
    sa::BitOperation& bits = *m.mutable_bitoperation();
    bits.set_valid(r.bitOperation.valid);
    bits.set_leftshitvalid(r.bitOperation.leftShitValid);
    bits.set_leftshit(r.bitOperation.leftShit);
    bits.set_rightshitvalid(r.bitOperation.rightShitValid);
    bits.set_rightshit(r.bitOperation.rightShit);
    bits.set_signextend(r.bitOperation.signExtend);
    m.set_byteorder(r.byteOrder);
    m.set_discrete(r.discrete);
    m.set_displayidentifier(Utf8Text(r.displayIdentifier));
    m.set_ecuaddressvalid(r.ecuAddressValid);
    m.set_ecuaddress(r.ecuAddress);
    m.set_ecuaddressextensionvalid(r.ecuAddressExtensionValid);
    m.set_ecuaddressextension(r.ecuAddressExtension);
    m.set_errormaskvalid(r.errorMaskValid);
    m.set_errormask(r.errorMask);
    m.set_format(Utf8Text(r.format));
    AddTexts(r.functionList, m.mutable_functionlist());
    ExportIfDataList(r.ifDatas, m.mutable_ifdatas());
    m.set_layout(r.layout);
    AddNumbers<std::uint32_t>(r.matrixDim, m.mutable_matrixdim());
    ExportMaxRefresh(r.maxRefresh, *m.mutable_maxrefresh());
    m.set_modellink(Utf8Text(r.modelLink));
    m.set_physunit(Utf8Text(r.physUnit));
    m.set_readwrite(r.readWrite);
    m.set_refmemorysegment(Utf8Text(r.refMemorySegment));
    ExportSymbolLink(r.symbolLink, *m.mutable_symbollink());
    AddTexts(r.virtualMeasuring, m.mutable_virtualmeasuring());
}

// ---- conversions --------------------------------------------------------------------

void A2lProtoExporter::ExportCompuMethod(const A2lCompuMethod& r, sa::CompuMethod& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_convtype(r.convType);
    m.set_format(Utf8Text(r.format));
    m.set_unit(Utf8Text(r.unit));
    m.set_coeffsvalid(r.coeffsValid);
    m.set_coeffslinearvalid(r.coeffsLinearValid);
    m.set_computabref(Utf8Text(r.compuTabRef));
    m.set_refunit(Utf8Text(r.refUnit));
    m.set_statusstringref(Utf8Text(r.statusStringRef));
    // Always six and two values, whatever the valid flags say; `formula` is never sent.
    AddNumbers<double>(r.coeffs, m.mutable_coeffs());
    AddNumbers<double>(r.coeffsLinear, m.mutable_coeffslinear());
}

void A2lProtoExporter::ExportCompuTab(const A2lCompuTab& r, sa::CompuTab& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_type(r.type);
    m.set_numbervaluepairs(r.numberValuePairs);
    AddAll(r.values, m.mutable_values(), [](const A2lCompuTabValue& v, sa::CompuTabValue& e) {
        e.set_val1(v.val1);
        e.set_val2(v.val2);
    });
    m.set_defaultvalue(Utf8Text(r.defaultValue));
    m.set_defaultvaluenumvalid(r.defaultValueNumValid);
    m.set_defaultvaluenum(r.defaultValueNum);
}

void A2lProtoExporter::ExportCompuVTab(const A2lCompuVTab& r, sa::CompuVTab& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_type(r.type);
    m.set_numbervaluepairs(r.numberValuePairs);
    AddAll(r.values, m.mutable_values(), [](const A2lCompuVTabValue& v, sa::CompuVTabValue& e) {
        e.set_val1(v.val1);
        e.set_val2(Utf8Text(v.val2));
    });
    m.set_defaultvalue(Utf8Text(r.defaultValue));
}

void A2lProtoExporter::ExportCompuVTabRange(const A2lCompuVTabRange& r, sa::CompuVTabRange& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_numbervaluetriples(r.numberValueTriples);
    AddAll(r.values, m.mutable_values(), [](const A2lCompuVTabRangeValue& v, sa::CompuVTabRangeValue& e) {
        e.set_val1(v.val1);
        e.set_val2(v.val2);
        e.set_val3(Utf8Text(v.val3));
    });
    m.set_defaultvalue(Utf8Text(r.defaultValue));
}

// ---- groups and IF_DATA -------------------------------------------------------------

void A2lProtoExporter::ExportGroup(const A2lGroup& r, sa::Group& m) {
    m.set_name(Utf8Text(r.name));
    m.set_longidentifier(Utf8Text(r.longIdentifier));
    m.set_root(r.root);
    AddAll(r.annotations, m.mutable_annotations(), ExportAnnotation);
    ExportIfDataList(r.ifDatas, m.mutable_ifdatas());
    AddTexts(r.functionList, m.mutable_functionlist());
    AddTexts(r.refCharacteristics, m.mutable_refcharacteristics());
    AddTexts(r.refMeasurement, m.mutable_refmeasurement());
    AddTexts(r.subGroups, m.mutable_subgroups());
}

void A2lProtoExporter::ExportIfData(const A2lIfData& r, sa::IfData& m) {
    m.set_name(Utf8Text(r.name));
    AddTexts(r.params, m.mutable_params());
    AddAll(r.blocks, m.mutable_blocks(), [](const A2lIfBlock& b, sa::IfBlock& e) { ExportIfData(b, e); });
}

void A2lProtoExporter::ExportIfData(const A2lIfBlock& r, sa::IfBlock& m) {
    m.set_name(Utf8Text(r.name));
    AddTexts(r.params, m.mutable_params());
    AddAll(r.subBlocks, m.mutable_subblocks(), [](const A2lIfBlock& b, sa::IfBlock& e) { ExportIfData(b, e); });
}
