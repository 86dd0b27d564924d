// Export of the CCP and XCP interface data and of the XCP SEGMENT configuration. Every
// sub-message is created, so a module without CCP or XCP still carries the full skeleton with
// the start values of its records.
#include "app/a2l/A2lProtoExporter.h"

#include "app/a2l/A2lProtoLists.h"

namespace sa = SerializeA2l;
using a2lproto::AddAll;

namespace {

using Exporter = A2lProtoExporter;

// Named transports that carry nothing but their name.
template <class Pair>
void AddNamedPairs(const std::vector<std::string>& names, google::protobuf::RepeatedPtrField<Pair>* out,
                   void (*present)(Pair&)) {
    for (const std::string& name : names) {
        Pair& pair = *out->Add();
        pair.set_name(Exporter::Utf8Text(name));
        present(pair);
    }
}

void ExportDaqEvent(const A2lXcpDaqEvent& r, sa::XcpDaqEvent& m) {
    m.set_name(Exporter::Utf8Text(r.name));
    m.set_shortname(Exporter::Utf8Text(r.shortName));
    m.set_channelnumber(r.channelNumber);
    m.set_type(r.type);
    m.set_maxdaqlist(r.maxDaqList);
    m.set_timecycle(r.timeCycle);
    m.set_timeunit(r.timeUnit);
    m.set_priority(r.priority);
    m.set_complementarybypasseventchannelnum(r.complementaryBypassEventChannelNum);
    m.set_consistency(r.consistency);
}

}  // namespace

void A2lProtoExporter::ExportAsap1bCcp(const A2lAsap1bCCP& r, sa::Asap1bCCP& m) {
    m.set_valid(r.valid);
    m.set_ccpversion(r.ccpVersion);
    m.set_blobversion(r.blobVersion);
    m.set_croid(r.croID);
    m.set_dtoid(r.dtoID);
    m.set_stationaddr(r.stationAddr);
    m.set_byteorder(r.byteOrder);
    m.set_checksumvalid(r.checksumValid);
    m.set_checksumtype(r.checksumType);
    m.set_checksummaxblocklen(r.checksumMaxBlockLen);
    m.set_bytesonlyodt(r.bytesOnlyODT);
    AddAll(r.daqEvents, m.mutable_daqevents(), [](const A2lDaqEvent& e, sa::DaqEvent& out) {
        out.set_name(Utf8Text(e.name));
        out.set_shortname(Utf8Text(e.shortName));
        out.set_channel(e.channel);
        out.set_period(static_cast<sa::CodeForScalingUnit>(e.period));
        out.set_samperate(e.sampeRate);
    });
    for (std::uint32_t cmd : r.availableOptCmds) m.add_availableoptcmds(cmd);
}

void A2lProtoExporter::ExportAsap1bXcp(const A2lAsap1bXCP& r, sa::Asap1bXCP& m) {
    ExportXcp(r.xcp, *m.mutable_xcp());
    ExportXcpPlus(r.xcpPlus, *m.mutable_xcpplus());
}

void A2lProtoExporter::ExportXcp(const A2lXcp& r, sa::Xcp& m) {
    m.set_valid(r.valid);
    ExportXcpCommonParam(r.common, *m.mutable_common());
    ExportXcpOnCan(r.can, *m.mutable_can());
    // Only CAN carries data; the other transports are present and empty.
    m.mutable_tcp();
    m.mutable_udp();
    m.mutable_flx();
}

void A2lProtoExporter::ExportXcpPlus(const A2lXcpPlus& r, sa::XcpPlus& m) {
    m.set_valid(r.valid);
    m.set_version(r.version);
    ExportXcpCommonParam(r.common, *m.mutable_common());
    AddAll(r.cans, m.mutable_cans(), ExportPairCan);
    AddNamedPairs<sa::PairTcpIp>(r.tcps, m.mutable_tcps(), [](sa::PairTcpIp& p) { p.mutable_tcpip(); });
    AddNamedPairs<sa::PairUdpIp>(r.udps, m.mutable_udps(), [](sa::PairUdpIp& p) { p.mutable_udpip(); });
    AddNamedPairs<sa::PairFlx>(r.flxs, m.mutable_flxs(), [](sa::PairFlx& p) { p.mutable_flx(); });
    AddNamedPairs<sa::PairUsb>(r.usbs, m.mutable_usbs(), [](sa::PairUsb& p) { p.mutable_usb(); });
}

void A2lProtoExporter::ExportPairCan(const A2lPairCan& r, sa::PairCan& m) {
    m.set_name(Utf8Text(r.name));
    ExportXcpOnCan(r.can, *m.mutable_can());
}

void A2lProtoExporter::ExportXcpOnCan(const A2lXcpOnCAN& r, sa::XcpOnCAN& m) {
    m.set_valid(r.valid);
    ExportCanParameter(r.can, *m.mutable_can());
    ExportXcpCommonParam(r.common, *m.mutable_common());
}

void A2lProtoExporter::ExportCanParameter(const A2lCanParameter& r, sa::CanParameter& m) {
    m.set_version(r.version);
    m.set_canidbroadcast(r.canIdBroadcast);
    m.set_canidmaster(r.canIdMaster);
    m.set_canidmasterincremental(r.canIdMasterIncremental);
    m.set_canidslave(r.canIdSlave);
    m.set_baudrate(r.baudrate);
    m.set_samplepoint(r.samplePoint);
    m.set_samplerate(r.sampleRate);
    m.set_btlcycles(r.btlCycles);
    m.set_sjw(r.sjw);
    m.set_syncedge(r.syncEdge);
    m.set_maxdlcrequired(r.maxDlcRequired);
    m.set_maxbusload(r.maxBusLoad);
    AddAll(r.daqListCanIds, m.mutable_daqlistcanids(), [](const A2lDaqListCanId& e, sa::DaqListCanId& out) {
        out.set_daqlistnumber(e.daqListNumber);
        out.set_variable(e.variable);
        out.set_fixed(e.fixed);
    });
    AddAll(r.eventCanIdList, m.mutable_eventcanidlist(), [](const A2lEventCanIdList& e, sa::EventCanIdList& out) {
        out.set_eventnumber(e.eventNumber);
        for (std::uint32_t id : e.fixed) out.add_fixed(id);
    });
    const A2lCanfdParam& fd = r.canfd;
    sa::CanfdParam& out = *m.mutable_canfd();
    out.set_valid(fd.valid);
    out.set_maxdlc(fd.maxDlc);
    out.set_canfddatatransferbaudrate(fd.canfdDataTransferBaudrate);
    out.set_samplepoint(fd.samplePoint);
    out.set_btlcycles(fd.btlCycles);
    out.set_sjw(fd.sjw);
    out.set_syncedge(fd.syncEdge);
    out.set_maxdlcrequired(fd.maxDlcRequired);
    out.set_secondarysamplepoint(fd.secondarySamplePoint);
    out.set_transeiverdelaycomp(fd.transeiverDelayComp);
}

void A2lProtoExporter::ExportXcpCommonParam(const A2lXcpCommonParam& r, sa::XcpCommonParam& m) {
    ExportXcpProtocolLayer(r.protocol, *m.mutable_protocol());
    ExportXcpDaq(r.daq, *m.mutable_daq());
    ExportXcpSegmentCfg(r.segment, *m.mutable_segment());
}

void A2lProtoExporter::ExportXcpProtocolLayer(const A2lXcpProtocolLayer& r, sa::XcpProtocolLayer& m) {
    m.set_valid(r.valid);
    m.set_version(r.version);
    m.set_t1(r.t1);
    m.set_t2(r.t2);
    m.set_t3(r.t3);
    m.set_t4(r.t4);
    m.set_t5(r.t5);
    m.set_t6(r.t6);
    m.set_t7(r.t7);
    m.set_maxcto(r.maxCto);
    m.set_maxdto(r.maxDto);
    m.set_byteorder(r.byteOrder);
    m.set_addressgranularity(r.addressGranularity);
    m.set_seedandkeyexternalfunction(Utf8Text(r.seedAndKeyExternalFunction));
    for (sa::XcpCmd cmd : r.optionalCmds) m.add_optionalcmds(cmd);
    ExportXcpCommModeSupport(r.commMode, *m.mutable_commmode());
}

void A2lProtoExporter::ExportXcpCommModeSupport(const A2lXcpCommunicationModeSupport& r,
                                                sa::XcpCommunicationModeSupport& m) {
    m.set_valid(r.valid);
    m.set_mode(r.mode);
    if (r.mode == sa::XCM_BLOCK) {
        sa::XcpCommunicationModeSupport::Block& b = *m.mutable_block();
        b.set_isslave(r.block.isSlave);
        b.set_mastermaxbs(r.block.masterMaxBs);
        b.set_masterminst(r.block.masterMinSt);
    } else if (r.mode == sa::XCM_INTERLEAVED) {
        m.mutable_interleaved()->set_queuesize(r.interleaved.queueSize);
    }
}

void A2lProtoExporter::ExportXcpDaq(const A2lXcpDaq& r, sa::XcpDaq& m) {
    m.set_valid(r.valid);
    m.set_isdynamic(r.isDynamic);
    m.set_maxdaq(r.maxDaq);
    m.set_maxeventchannel(r.maxEventChannel);
    m.set_mindaq(r.minDaq);
    m.set_optitype(r.optiType);
    // The reader's code goes out unchanged, 3 for a per-DAQ-list extension included.
    m.set_addrext(static_cast<sa::DaqAddressExtension>(r.addrExt));
    m.set_idfieldtype(r.idFieldType);
    m.set_granularityodtentrysizedaq(r.granularityOdtEntrySizeDaq);
    m.set_maxodtentrysizedaq(r.maxOdtEntrySizeDaq);
    m.set_overloadindication(r.overloadIndication);
    m.set_daqalternatingsupported(r.daqAlternatingSupported);
    m.set_prescalersupported(r.prescalerSupported);
    m.set_resumesupported(r.resumeSupported);
    m.set_storedaqsupported(r.storeDaqSupported);
    m.set_pidoffsupported(r.pidOffSupported);
    AddAll(r.daqLists, m.mutable_daqlists(), ExportXcpDaqList);
    AddAll(r.daqEvents, m.mutable_daqevents(), ExportDaqEvent);
    sa::XcpStim& stim = *m.mutable_stim();
    stim.set_valid(r.stim.valid);
    stim.set_granularityodtentrysize(r.stim.granularityOdtEntrySize);
    stim.set_maxodtentrysize(r.stim.maxOdtEntrySize);
    stim.set_bitstimsupported(r.stim.bitStimSupported);
    stim.set_minststim(r.stim.minStStim);
    sa::XcpTimestamp& ts = *m.mutable_timestamp();
    ts.set_valid(r.timestamp.valid);
    ts.set_ticks(r.timestamp.ticks);
    ts.set_size(r.timestamp.size);
    ts.set_unit(r.timestamp.unit);
    ts.set_fixed(r.timestamp.fixed);
}

void A2lProtoExporter::ExportXcpDaqList(const A2lXcpDaqList& r, sa::XcpDaqList& m) {
    m.set_daqlistnumber(r.daqListNumber);
    m.set_daqlisttype(r.daqListType);
    m.set_maxodt(r.maxOdt);
    m.set_maxodtentries(r.maxOdtEntries);
    m.set_firstpid(r.firstPid);
    m.set_iseventfixed(r.isEventFixed);
    m.set_eventfixed(r.eventFixed);
    AddAll(r.predefinedOdts, m.mutable_predefinedodts(), ExportXcpOdt);
}

void A2lProtoExporter::ExportXcpOdt(const A2lXcpOdt& r, sa::XcpOdt& m) {
    m.set_number(r.number);
    AddAll(r.entries, m.mutable_entries(), [](const A2lXcpOdtEntry& e, sa::XcpOdtEntry& out) {
        out.set_number(e.number);
        out.set_address(e.address);
        out.set_addrex(e.addrEx);
        out.set_size(e.size);
        out.set_bitoffset(e.bitOffset);
    });
}

void A2lProtoExporter::ExportXcpSegmentCfg(const A2lXcpSegmentCfg& r, sa::XcpSegmentCfg& m) {
    m.set_valid(r.valid);
    m.set_segnumber(r.segNumber);
    m.set_totalnumberofpages(r.totalNumberOfPages);
    m.set_addressextension(r.addressExtension);
    m.set_compressionmethod(r.compressionMethod);
    m.set_encryptionmethod(r.encryptionMethod);
    m.set_pgmverifyvalid(r.pgmVerifyValid);
    m.set_pgmverify(r.pgmVerify);
    sa::XcpChecksum& c = *m.mutable_checksum();
    c.set_valid(r.checksum.valid);
    c.set_type(r.checksum.type);
    c.set_maxblocksizevalid(r.checksum.maxBlockSizeValid);
    c.set_maxblocksize(r.checksum.maxBlockSize);
    c.set_externalfunction(Utf8Text(r.checksum.externalFunction));
    AddAll(r.pages, m.mutable_pages(), [](const A2lXcpPage& p, sa::XcpPage& out) {
        out.set_valid(p.valid);
        out.set_pagenumber(p.pageNumber);
        out.set_ecuaccess(static_cast<sa::XcpPage::EcuAccess>(p.ecuAccess));
        out.set_xcpreadaccess(static_cast<sa::XcpPage::XcpReadAccess>(p.xcpReadAccess));
        out.set_xcpwriteaccess(static_cast<sa::XcpPage::XcpWriteAccess>(p.xcpWriteAccess));
        out.set_initsegmentvalid(p.initSegmentValid);
        out.set_initsegment(p.initSegment);
    });
    AddAll(r.addrMappings, m.mutable_addrmappings(), [](const A2lXcpAddressMapping& a, sa::XcpAddressMapping& out) {
        out.set_srcaddr(a.srcAddr);
        out.set_destaddr(a.destAddr);
        out.set_length(a.length);
    });
}
