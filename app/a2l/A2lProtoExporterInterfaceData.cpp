// Export of the CCP and XCP interface data and of the XCP SEGMENT configuration. Every
// sub-message is created, so a module without CCP or XCP still carries the full skeleton with
// the start values of its records.
#include "app/a2l/A2lProtoExporter.h"

#include "app/a2l/A2lProtoCopy.h"

namespace sa = SerializeA2l;
using a2lproto::Copy;

namespace {

using Exporter = A2lProtoExporter;

// A named transport of XCPplus other than CAN: its name, and its transport message present
// and empty.
template <class Pair, auto Present>
void ExportNamedPair(const std::string& name, Pair& m) {
    // The model keeps just a name for such a transport, so the name is all there is to copy. The
    // accessor call after it is made for its effect: it creates the transport message, and the
    // returned pointer is dropped. The accessor is a template argument so that each instance is an
    // ordinary function of a name and a message, which a field table can take as a builder.
    m.set_name(Exporter::Utf8Text(name));
    (m.*Present)();
}

// Events of the CCP data; those of XCP are a different record with its own builder below, where
// the channel is called `channelNumber`. Members are matched by name, so the spelling `sampeRate`
// must stay the same in the record and the message. Correcting it on one side alone breaks the
// build.
A2L_COPY_BUILDER(ExportDaqEvent, A2lDaqEvent, sa::DaqEvent, A2L_FIELD(name), A2L_FIELD(shortName), A2L_FIELD(channel),
                 A2L_FIELD(period), A2L_FIELD(sampeRate))

A2L_COPY_BUILDER(ExportXcpDaqEvent, A2lXcpDaqEvent, sa::XcpDaqEvent, A2L_FIELD(name), A2L_FIELD(shortName),
                 A2L_FIELD(channelNumber), A2L_FIELD(type), A2L_FIELD(maxDaqList), A2L_FIELD(timeCycle),
                 A2L_FIELD(timeUnit), A2L_FIELD(priority), A2L_FIELD(complementaryBypassEventChannelNum),
                 A2L_FIELD(consistency))

A2L_COPY_BUILDER(ExportDaqListCanId, A2lDaqListCanId, sa::DaqListCanId, A2L_FIELD(daqListNumber), A2L_FIELD(variable),
                 A2L_FIELD(fixed))

A2L_COPY_BUILDER(ExportEventCanIdList, A2lEventCanIdList, sa::EventCanIdList, A2L_FIELD(eventNumber), A2L_FIELD(fixed))

A2L_COPY_BUILDER(ExportCanfdParam, A2lCanfdParam, sa::CanfdParam, A2L_FIELD(valid), A2L_FIELD(maxDlc),
                 A2L_FIELD(canfdDataTransferBaudrate), A2L_FIELD(samplePoint), A2L_FIELD(btlCycles), A2L_FIELD(sjw),
                 A2L_FIELD(syncEdge), A2L_FIELD(maxDlcRequired), A2L_FIELD(secondarySamplePoint),
                 A2L_FIELD(transeiverDelayComp))

A2L_COPY_BUILDER(ExportXcpStim, A2lXcpStim, sa::XcpStim, A2L_FIELD(valid), A2L_FIELD(granularityOdtEntrySize),
                 A2L_FIELD(maxOdtEntrySize), A2L_FIELD(bitStimSupported), A2L_FIELD(minStStim))

A2L_COPY_BUILDER(ExportXcpTimestamp, A2lXcpTimestamp, sa::XcpTimestamp, A2L_FIELD(valid), A2L_FIELD(ticks),
                 A2L_FIELD(size), A2L_FIELD(unit), A2L_FIELD(fixed))

A2L_COPY_BUILDER(ExportXcpOdtEntry, A2lXcpOdtEntry, sa::XcpOdtEntry, A2L_FIELD(number), A2L_FIELD(address),
                 A2L_FIELD(addrEx), A2L_FIELD(size), A2L_FIELD(bitOffset))

A2L_COPY_BUILDER(ExportXcpChecksum, A2lXcpChecksum, sa::XcpChecksum, A2L_FIELD(valid), A2L_FIELD(type),
                 A2L_FIELD(maxBlockSizeValid), A2L_FIELD(maxBlockSize), A2L_FIELD(externalFunction))

// The access codes go out as the numbers of the XcpPage enumerations.
A2L_COPY_BUILDER(ExportXcpPage, A2lXcpPage, sa::XcpPage, A2L_FIELD(valid), A2L_FIELD(pageNumber), A2L_FIELD(ecuAccess),
                 A2L_FIELD(xcpReadAccess), A2L_FIELD(xcpWriteAccess), A2L_FIELD(initSegmentValid),
                 A2L_FIELD(initSegment))

A2L_COPY_BUILDER(ExportXcpAddressMapping, A2lXcpAddressMapping, sa::XcpAddressMapping, A2L_FIELD(srcAddr),
                 A2L_FIELD(destAddr), A2L_FIELD(length))

// The two members of the communication mode's one-of.
A2L_COPY_BUILDER(ExportCommModeBlock, A2lXcpCommunicationModeSupport::Block, sa::XcpCommunicationModeSupport::Block,
                 A2L_FIELD(isSlave), A2L_FIELD(masterMaxBs), A2L_FIELD(masterMinSt))

A2L_COPY_BUILDER(ExportCommModeInterleaved, A2lXcpCommunicationModeSupport::Interleaved,
                 sa::XcpCommunicationModeSupport::Interleaved, A2L_FIELD(queueSize))

}  // namespace

// `period` goes out as its CodeForScalingUnit number.
A2L_COPY_BUILDER(A2lProtoExporter::ExportAsap1bCcp, A2lAsap1bCCP, sa::Asap1bCCP, A2L_FIELD(valid),
                 A2L_FIELD(ccpVersion), A2L_FIELD(blobVersion), A2L_FIELD(croID), A2L_FIELD(dtoID),
                 A2L_FIELD(stationAddr), A2L_FIELD(byteOrder), A2L_FIELD(checksumValid), A2L_FIELD(checksumType),
                 A2L_FIELD(checksumMaxBlockLen), A2L_PART(daqEvents, ExportDaqEvent), A2L_FIELD(availableOptCmds),
                 A2L_FIELD(bytesOnlyODT))

A2L_COPY_BUILDER(A2lProtoExporter::ExportAsap1bXcp, A2lAsap1bXCP, sa::Asap1bXCP, A2L_PART(xcp, ExportXcp),
                 A2L_PART(xcpPlus, ExportXcpPlus))

void A2lProtoExporter::ExportXcp(const A2lXcp& r, sa::Xcp& m) {
    using R = A2lXcp;
    // Common parameters go out at two levels: here for the protocol as a whole, and again inside
    // `can`, since ExportXcpOnCan lists a `common` of its own. Both are copied as the model holds
    // them; nothing is merged, and neither fills gaps in the other. The table is built once and
    // reused, so it must not depend on the record at hand.
    static const auto copy = Copy<sa::Xcp>(A2L_FIELD(valid), A2L_PART(common, ExportXcpCommonParam),
                                           A2L_PART(can, ExportXcpOnCan));
    // Runs whatever `valid` says. A record whose flag is false still gets its common and CAN
    // messages, holding the values of the record, so a reader has to test the flag and not whether
    // the messages exist.
    copy(r, m);
    // Only CAN carries data; the other transports are present and empty.
    m.mutable_tcp();
    // A mutable accessor creates its message when it is absent and marks it present; the result is
    // not needed. Proto3 tells a present empty message from an absent one, and the difference
    // survives serialisation, so removing a call as having no effect would change what is sent.
    m.mutable_udp();
    // Single messages are enough here, while ExportXcpPlus has a list for each transport, with
    // named entries. USB appears there and has no counterpart in this builder.
    m.mutable_flx();
}

// CAN entries are copied with their content through ExportPairCan; the other transports give a
// name and an empty message per entry, and an empty list gives none. The extra parentheses around
// the ExportNamedPair instances are required: the preprocessor does not treat angle brackets as
// grouping, so the comma between the template arguments would otherwise split the macro argument
// in two.
A2L_COPY_BUILDER(A2lProtoExporter::ExportXcpPlus, A2lXcpPlus, sa::XcpPlus, A2L_FIELD(valid), A2L_FIELD(version),
                 A2L_PART(common, ExportXcpCommonParam), A2L_PART(cans, ExportPairCan),
                 A2L_PART(tcps, (ExportNamedPair<sa::PairTcpIp, &sa::PairTcpIp::mutable_tcpip>)),
                 A2L_PART(udps, (ExportNamedPair<sa::PairUdpIp, &sa::PairUdpIp::mutable_udpip>)),
                 A2L_PART(flxs, (ExportNamedPair<sa::PairFlx, &sa::PairFlx::mutable_flx>)),
                 A2L_PART(usbs, (ExportNamedPair<sa::PairUsb, &sa::PairUsb::mutable_usb>)))

A2L_COPY_BUILDER(A2lProtoExporter::ExportPairCan, A2lPairCan, sa::PairCan, A2L_FIELD(name),
                 A2L_PART(can, ExportXcpOnCan))

A2L_COPY_BUILDER(A2lProtoExporter::ExportXcpOnCan, A2lXcpOnCAN, sa::XcpOnCAN, A2L_FIELD(valid),
                 A2L_PART(can, ExportCanParameter), A2L_PART(common, ExportXcpCommonParam))

A2L_COPY_BUILDER(A2lProtoExporter::ExportCanParameter, A2lCanParameter, sa::CanParameter, A2L_FIELD(version),
                 A2L_FIELD(canIdBroadcast), A2L_FIELD(canIdMaster), A2L_FIELD(canIdMasterIncremental),
                 A2L_FIELD(canIdSlave), A2L_FIELD(baudrate), A2L_FIELD(samplePoint), A2L_FIELD(sampleRate),
                 A2L_FIELD(btlCycles), A2L_FIELD(sjw), A2L_FIELD(syncEdge), A2L_FIELD(maxDlcRequired),
                 A2L_PART(daqListCanIds, ExportDaqListCanId), A2L_PART(eventCanIdList, ExportEventCanIdList),
                 A2L_FIELD(maxBusLoad), A2L_PART(canfd, ExportCanfdParam))

A2L_COPY_BUILDER(A2lProtoExporter::ExportXcpCommonParam, A2lXcpCommonParam, sa::XcpCommonParam,
                 A2L_PART(protocol, ExportXcpProtocolLayer), A2L_PART(daq, ExportXcpDaq),
                 A2L_PART(segment, ExportXcpSegmentCfg))

A2L_COPY_BUILDER(A2lProtoExporter::ExportXcpProtocolLayer, A2lXcpProtocolLayer, sa::XcpProtocolLayer, A2L_FIELD(valid),
                 A2L_FIELD(version), A2L_FIELD(t1), A2L_FIELD(t2), A2L_FIELD(t3), A2L_FIELD(t4), A2L_FIELD(t5),
                 A2L_FIELD(t6), A2L_FIELD(t7), A2L_FIELD(maxCto), A2L_FIELD(maxDto), A2L_FIELD(byteOrder),
                 A2L_FIELD(addressGranularity), A2L_FIELD(optionalCmds), A2L_PART(commMode, ExportXcpCommModeSupport),
                 A2L_FIELD(seedAndKeyExternalFunction))

void A2lProtoExporter::ExportXcpCommModeSupport(const A2lXcpCommunicationModeSupport& r,
                                                sa::XcpCommunicationModeSupport& m) {
    using R = A2lXcpCommunicationModeSupport;
    // `block` and `interleaved` are left out of the table on purpose, because they share a one-of.
    // Listed as parts, both would be created in turn, and the second would displace the first
    // whatever the mode is.
    static const auto copy = Copy<sa::XcpCommunicationModeSupport>(A2L_FIELD(valid), A2L_FIELD(mode));
    // The mode is sent as a field of its own, so the reader learns its value even when no member
    // of the one-of is set below.
    copy(r, m);
    // Mode 1 sends the block data, mode 0 the interleaved data, and a mode of 2, for example,
    // matches neither test and leaves the one-of unset. Note that 0 is a real choice and does not
    // mean that no mode was given. `valid` plays no part: a record with the flag false and mode 0
    // still sends its interleaved member.
    if (r.mode == sa::XCM_BLOCK) {
        // Asking for the member selects it in the one-of, so the block case is set even if its
        // three values are all zero or false. Whatever `r.interleaved` holds is not sent in this
        // case.
        ExportCommModeBlock(r.block, *m.mutable_block());
    } else if (r.mode == sa::XCM_INTERLEAVED) {
        // The counterpart for mode 0: the queue size is the one value sent, a size of 0 still
        // leaves this member selected, and the contents of `r.block` are not sent.
        ExportCommModeInterleaved(r.interleaved, *m.mutable_interleaved());
    }
}

// `addrExt` goes out as the reader's code, 3 for a per-DAQ-list extension included.
A2L_COPY_BUILDER(A2lProtoExporter::ExportXcpDaq, A2lXcpDaq, sa::XcpDaq, A2L_FIELD(valid), A2L_FIELD(isDynamic),
                 A2L_FIELD(maxDaq), A2L_FIELD(maxEventChannel), A2L_FIELD(minDaq), A2L_FIELD(optiType),
                 A2L_FIELD(addrExt), A2L_FIELD(idFieldType), A2L_FIELD(granularityOdtEntrySizeDaq),
                 A2L_FIELD(maxOdtEntrySizeDaq), A2L_FIELD(overloadIndication), A2L_FIELD(daqAlternatingSupported),
                 A2L_FIELD(prescalerSupported), A2L_FIELD(resumeSupported), A2L_FIELD(storeDaqSupported),
                 A2L_PART(stim, ExportXcpStim), A2L_PART(timestamp, ExportXcpTimestamp), A2L_FIELD(pidOffSupported),
                 A2L_PART(daqLists, ExportXcpDaqList), A2L_PART(daqEvents, ExportXcpDaqEvent))

A2L_COPY_BUILDER(A2lProtoExporter::ExportXcpDaqList, A2lXcpDaqList, sa::XcpDaqList, A2L_FIELD(daqListNumber),
                 A2L_FIELD(daqListType), A2L_FIELD(maxOdt), A2L_FIELD(maxOdtEntries), A2L_FIELD(firstPid),
                 A2L_FIELD(isEventFixed), A2L_FIELD(eventFixed), A2L_PART(predefinedOdts, ExportXcpOdt))

A2L_COPY_BUILDER(A2lProtoExporter::ExportXcpOdt, A2lXcpOdt, sa::XcpOdt, A2L_FIELD(number),
                 A2L_PART(entries, ExportXcpOdtEntry))

A2L_COPY_BUILDER(A2lProtoExporter::ExportXcpSegmentCfg, A2lXcpSegmentCfg, sa::XcpSegmentCfg, A2L_FIELD(valid),
                 A2L_FIELD(segNumber), A2L_FIELD(totalNumberOfPages), A2L_FIELD(addressExtension),
                 A2L_FIELD(compressionMethod), A2L_FIELD(encryptionMethod), A2L_PART(checksum, ExportXcpChecksum),
                 A2L_PART(pages, ExportXcpPage), A2L_PART(addrMappings, ExportXcpAddressMapping),
                 A2L_FIELD(pgmVerifyValid), A2L_FIELD(pgmVerify))
