#pragma once
// Copy of a parsed A2L model into the SerializeA2l messages that travel to the logger.
//
// The copy is total and one-way: every record it is given is copied, field by field under
// the same name, lists in model order; the model is only read. Every sub-message the device
// relies on is created even when its record holds only start values. Texts are copied as the
// model holds them, except that text which is not UTF-8 (A2L files written in the legacy code
// page) is converted to UTF-8 first: proto3 strings must be UTF-8, and the device rejects the
// whole model over a single bad string.
#include <string>
#include <string_view>

#include "SerializeA2l.pb.h"
#include "app/a2l/A2lModel.h"

// Fills `target` from scratch: the version texts are overwritten and the project replaced,
// so exporting twice into one target gives what exporting once does. Never fails.
SerializeA2l::ASAP2& ExportA2lToProto(const A2lAsap2& model, SerializeA2l::ASAP2& target);

// The builders of the export, one per record. Each fills a message its caller has already
// created (a new list element or a present sub-message) and leaves what it does not set alone.
class A2lProtoExporter {
public:
    // Text as it goes into a proto3 string, which must be UTF-8: unchanged when it is UTF-8,
    // otherwise read by the reader's rule for a file's texts (A2lFileText) and converted. The
    // texts are otherwise copied as the model holds them.
    static std::string Utf8Text(std::string_view text);

    static void ExportProject(const A2lProject& r, SerializeA2l::Project& m);
    static void ExportModule(const A2lModule& r, SerializeA2l::Module& m);
    static void ExportModPar(const A2lModPar& r, SerializeA2l::ModPar& m);
    static void ExportCalibrationMethod(const A2lCalibrationMethod& r, SerializeA2l::CalibrationMethod& m);
    static void ExportMemoryLayout(const A2lMemoryLayout& r, SerializeA2l::MemoryLayout& m);
    static void ExportMemorySegment(const A2lMemorySegment& r, SerializeA2l::MemorySegment& m);
    static void ExportModCommon(const A2lModCommon& r, SerializeA2l::ModCommon& m);
    static void ExportUnit(const A2lUnit& r, SerializeA2l::Unit& m);
    static void ExportRecordLayout(const A2lRecordLayout& r, SerializeA2l::RecordLayout& m);
    static void ExportCharacteristic(const A2lCharacteristic& r, SerializeA2l::Characteristic& m);
    static void ExportAxisDescr(const A2lAxisDescr& r, SerializeA2l::AxisDescr& m);
    static void ExportAxisPts(const A2lAxisPts& r, SerializeA2l::AxisPts& m);
    static void ExportMeasurement(const A2lMeasurement& r, SerializeA2l::Measurement& m);
    static void ExportCompuMethod(const A2lCompuMethod& r, SerializeA2l::CompuMethod& m);
    static void ExportCompuTab(const A2lCompuTab& r, SerializeA2l::CompuTab& m);
    static void ExportCompuVTab(const A2lCompuVTab& r, SerializeA2l::CompuVTab& m);
    static void ExportCompuVTabRange(const A2lCompuVTabRange& r, SerializeA2l::CompuVTabRange& m);
    static void ExportGroup(const A2lGroup& r, SerializeA2l::Group& m);
    static void ExportIfData(const A2lIfData& r, SerializeA2l::IfData& m);
    static void ExportIfData(const A2lIfBlock& r, SerializeA2l::IfBlock& m);

    // CCP and XCP interface data.
    static void ExportAsap1bCcp(const A2lAsap1bCCP& r, SerializeA2l::Asap1bCCP& m);
    static void ExportAsap1bXcp(const A2lAsap1bXCP& r, SerializeA2l::Asap1bXCP& m);
    static void ExportXcp(const A2lXcp& r, SerializeA2l::Xcp& m);
    static void ExportXcpPlus(const A2lXcpPlus& r, SerializeA2l::XcpPlus& m);
    static void ExportPairCan(const A2lPairCan& r, SerializeA2l::PairCan& m);
    static void ExportXcpOnCan(const A2lXcpOnCAN& r, SerializeA2l::XcpOnCAN& m);
    static void ExportCanParameter(const A2lCanParameter& r, SerializeA2l::CanParameter& m);
    static void ExportXcpCommonParam(const A2lXcpCommonParam& r, SerializeA2l::XcpCommonParam& m);
    static void ExportXcpProtocolLayer(const A2lXcpProtocolLayer& r, SerializeA2l::XcpProtocolLayer& m);
    // The one-of member is chosen by `mode` alone: 1 block, 0 interleaved, otherwise none.
    static void ExportXcpCommModeSupport(const A2lXcpCommunicationModeSupport& r,
                                         SerializeA2l::XcpCommunicationModeSupport& m);
    static void ExportXcpDaq(const A2lXcpDaq& r, SerializeA2l::XcpDaq& m);
    static void ExportXcpDaqList(const A2lXcpDaqList& r, SerializeA2l::XcpDaqList& m);
    static void ExportXcpOdt(const A2lXcpOdt& r, SerializeA2l::XcpOdt& m);
    static void ExportXcpSegmentCfg(const A2lXcpSegmentCfg& r, SerializeA2l::XcpSegmentCfg& m);
};
