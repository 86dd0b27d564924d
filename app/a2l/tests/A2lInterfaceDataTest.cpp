// The CCP and XCP readers of a module's IF_DATA blocks: one table per block family, the
// copying rules between the XCP level and its CAN transports, and the sample CCP fragment.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "app/a2l/A2LParser.h"
#include "testkit/TestUtil.h"

namespace sa = SerializeA2l;
using a2ltest::ParseModule;
using Messages = std::vector<std::string>;

namespace {

A2lModule IfData(const std::string& interface, const std::string& inner, Messages* messages = nullptr) {
    return ParseModule("/begin IF_DATA " + interface + "\n" + inner + "\n/end IF_DATA", messages);
}

// The ten positional values a PROTOCOL_LAYER needs: version, t1 to t7 as 1 to 7, maxCto 8 and
// maxDto 0x1FF. Whatever Protocol appends is therefore read as optional keywords.
const std::string kProtocol = "/begin PROTOCOL_LAYER 0x0100 1 2 3 4 5 6 7 8 0x1FF ";

std::string Protocol(const std::string& rest) { return kProtocol + rest + " /end PROTOCOL_LAYER"; }

// The parameters stay on the /begin line and the nested blocks start on the next one, so an error
// in the first nested block is reported one line below the DAQ itself.
std::string Daq(const std::string& params, const std::string& inner = "") {
    return "/begin DAQ " + params + "\n" + inner + "\n/end DAQ";
}

// A complete set of the ten positional DAQ parameters, for cases that are only about nested
// blocks. With fewer, the DAQ is rejected and its nested blocks would not show up.
const std::string kDaq =
    "STATIC 0 2 0 OPTIMISATION_TYPE_DEFAULT ADDRESS_EXTENSION_FREE IDENTIFICATION_FIELD_TYPE_ABSOLUTE "
    "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 NO_OVERLOAD_INDICATION";

}  // namespace

// ---- CCP ------------------------------------------------------------------------------

TEST(A2lCcp, OnlyExactInterfaceNameIsRead) {
    // Another interface, a different letter case and a longer name that starts with the right one:
    // the comparison must be exact in both case and length.
    for (const char* name : {"XCP", "asap1b_ccp", "ASAP1B_CCPX"}) {
        const A2lModule m = IfData(name, "/begin TP_BLOB 1 2 3 4 5 6 /end TP_BLOB /begin RASTER a b 1 2 3 /end RASTER");
        EXPECT_FALSE(m.asap1bCCP.valid) << name;
        // The blob's third number is 3, so a zero proves that nothing was read from it.
        EXPECT_EQ(m.asap1bCCP.croID, 0u) << name;
        EXPECT_TRUE(m.asap1bCCP.daqEvents.empty()) << name;
        EXPECT_EQ(m.ifDatas.size(), 1u) << name;  // always kept in its general form
    }
    // An empty block is enough: valid says that the interface was found, not that a TP_BLOB was
    // read.
    EXPECT_TRUE(IfData("ASAP1B_CCP", "").asap1bCCP.valid);
}

// Each row is the content of one ASAP1B_CCP block and a check of the resulting structure. The
// first six words of a TP_BLOB are positional numbers, and what follows them is searched for
// optional keywords and a checksum block.
TEST(A2lCcp, TransportBlobAndRasters) {
    struct Case {
        const char* inner;
        std::function<void(const A2lAsap1bCCP&)> check;
    };
    const Case cases[] = {
        {"/begin TP_BLOB 0x201 0x202 0x7E1 0x7E2 0x39 1 /end TP_BLOB",
         [](const A2lAsap1bCCP& c) {
             // Hexadecimal input, decimal expectation: 0x201 is 2 * 256 + 1 = 513, and 0x7E1 below
             // is 2017.
             EXPECT_EQ(c.ccpVersion, 513);
             EXPECT_EQ(c.blobVersion, 514);
             EXPECT_EQ(c.croID, 2017u);
             EXPECT_EQ(c.dtoID, 2018u);
             EXPECT_EQ(c.stationAddr, 57);
             EXPECT_EQ(c.byteOrder, 1);
             EXPECT_FALSE(c.bytesOnlyODT);
             EXPECT_FALSE(c.checksumValid);
         }},
        {"/begin TP_BLOB 1 2 3 4 5 6 OPTIONAL_CMD 0x05 OPTIONAL_CMD 0x0C BYTES_ONLY /end TP_BLOB",
         [](const A2lAsap1bCCP& c) {
             EXPECT_EQ(c.availableOptCmds, (std::vector<std::uint32_t>{5, 12}));
             EXPECT_TRUE(c.bytesOnlyODT);
         }},
        // The word after OPTIONAL_CMD is always taken as its value; a trailing one adds nothing.
        {"/begin TP_BLOB 1 2 3 4 5 6 OPTIONAL_CMD BYTES_ONLY OPTIONAL_CMD /end TP_BLOB",
         [](const A2lAsap1bCCP& c) {
             // BYTES_ONLY is not a number and is stored as command 0, yet it also sets the flag.
             // Being taken as a value does not hide a word from the keyword search here, unlike in
             // the XCP PROTOCOL_LAYER.
             EXPECT_EQ(c.availableOptCmds, (std::vector<std::uint32_t>{0}));
             EXPECT_TRUE(c.bytesOnlyODT);
         }},
        // Keyword words among the first six count as numbers, not as keywords.
        {"/begin TP_BLOB 1 2 3 4 5 BYTES_ONLY /end TP_BLOB",
         [](const A2lAsap1bCCP& c) {
             // As the sixth word BYTES_ONLY fills the byte order and converts to 0, and the
             // keyword search starts only after it.
             EXPECT_EQ(c.byteOrder, 0);
             EXPECT_FALSE(c.bytesOnlyODT);
         }},
        {"/begin TP_BLOB 1 2 3 4 5 6 /begin CHECKSUM_PARAM 0x8003 0xFFFF /end CHECKSUM_PARAM /end TP_BLOB",
         [](const A2lAsap1bCCP& c) {
             EXPECT_TRUE(c.checksumValid);
             EXPECT_EQ(c.checksumType, 32771u);
             EXPECT_EQ(c.checksumMaxBlockLen, 65535u);
         }},
        {"/begin TP_BLOB 1 2 3 4 5 6 /begin CHECKSUM_PARAM 0x8003 /end CHECKSUM_PARAM /end TP_BLOB",
         [](const A2lAsap1bCCP& c) {
             // The checksum needs both numbers. With one alone neither is stored, so the type
             // stays 0 instead of becoming 32771.
             EXPECT_FALSE(c.checksumValid);
             EXPECT_EQ(c.checksumType, 0u);
         }},
        // A short TP_BLOB keeps the earlier numbers but still reads its checksum block.
        {"/begin TP_BLOB 0x201 0x202 0x7E1 0x7E2 0x39 1 /end TP_BLOB\n"
         "/begin TP_BLOB 9 9 9 9 9 /begin CHECKSUM_PARAM 1 2 /end CHECKSUM_PARAM /end TP_BLOB",
         [](const A2lAsap1bCCP& c) {
             // The six numbers are taken together or not at all: the second blob has only five, so
             // none of its nines replaces a value of the first.
             EXPECT_EQ(c.ccpVersion, 513);
             EXPECT_EQ(c.croID, 2017u);
             EXPECT_EQ(c.byteOrder, 1);
             EXPECT_TRUE(c.checksumValid);
             EXPECT_EQ(c.checksumMaxBlockLen, 2u);
         }},
        {"/begin RASTER 10ms 10 1 3 10 /end RASTER /begin RASTER x y 257 -1 20 /end RASTER\n"
         "/begin RASTER short s 1 2 /end RASTER",
         [](const A2lAsap1bCCP& c) {
             // A RASTER needs five parameters. The third block has four and is left out, without a
             // message, as the loop below checks.
             ASSERT_EQ(c.daqEvents.size(), 2u);
             EXPECT_EQ(c.daqEvents[0].name, "10ms");
             EXPECT_EQ(c.daqEvents[0].shortName, "10");
             EXPECT_EQ(c.daqEvents[0].channel, 1);
             EXPECT_EQ(c.daqEvents[0].period, 3);
             EXPECT_EQ(c.daqEvents[0].sampeRate, 10);
             EXPECT_EQ(c.daqEvents[1].name, "x");
             EXPECT_EQ(c.daqEvents[1].channel, 1);  // low 8 bits of 257
             // The period keeps its sign, while the channel beside it is cut to eight bits.
             EXPECT_EQ(c.daqEvents[1].period, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        Messages messages;
        const A2lModule m = IfData("ASAP1B_CCP", c.inner, &messages);
        EXPECT_TRUE(m.asap1bCCP.valid);
        // Short CCP blocks are passed over silently, in contrast to a short PROTOCOL_LAYER or DAQ
        // of XCP, which is logged.
        EXPECT_TRUE(messages.empty());
        c.check(m.asap1bCCP);
    }
}

TEST(A2lCcp, SampleFragmentInsideAModule) {
    std::string text;
    // The rest of the test is pointless without the text, so a file that cannot be read ends it
    // here.
    ASSERT_TRUE(ReadWholeFile(testkit::TestDataDir() + "/a2l/If_ccp4.a2l", text));
    // The fragment brings its own IF_DATA frame and so goes to ParseModule directly, not through
    // IfData.
    const A2lAsap1bCCP c = ParseModule(text).asap1bCCP;
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.ccpVersion, 0x201);
    EXPECT_EQ(c.blobVersion, 0x202);
    EXPECT_EQ(c.croID, 0x7E8u);
    EXPECT_EQ(c.dtoID, 0x7EAu);
    EXPECT_EQ(c.stationAddr, 1);
    EXPECT_EQ(c.byteOrder, 2);
    EXPECT_TRUE(c.checksumValid);
    EXPECT_EQ(c.checksumType, 0x9001u);
    EXPECT_EQ(c.checksumMaxBlockLen, 0x40u);
    // Compared as a whole vector, so the order in the file and the absence of extra entries count
    // too.
    EXPECT_EQ(c.availableOptCmds,
              (std::vector<std::uint32_t>{5, 8, 9, 0xC, 0xE, 0x11, 0x12, 0x13, 0x18, 0x19, 0x20, 0x21, 0x22}));
    ASSERT_EQ(c.daqEvents.size(), 8u);  // the RASTER blocks, not the RASTER words of QP_BLOB
    EXPECT_EQ(c.daqEvents[6].shortName, "10ms");
    EXPECT_EQ(c.daqEvents[6].channel, 30);
    EXPECT_EQ(c.daqEvents[6].period, 3);
    EXPECT_EQ(c.daqEvents[6].sampeRate, 10);
    EXPECT_EQ(c.daqEvents[0].period, 103);
}

// ---- XCP common parameters ----------------------------------------------------------

TEST(A2lXcpCommon, ProtocolLayer) {
    // The rest of a case follows the ten positional values of kProtocol, so these rows exercise
    // only the optional keywords and the way each of them consumes the words after it.
    struct Case {
        std::string rest;
        std::function<void(const A2lXcpProtocolLayer&)> check;
    };
    const Case cases[] = {
        {"BYTE_ORDER_MSB_FIRST ADDRESS_GRANULARITY_BYTE OPTIONAL_CMD GET_COMM_MODE_INFO OPTIONAL_CMD GET_ID",
         [](const A2lXcpProtocolLayer& p) {
             EXPECT_TRUE(p.valid);
             // 0x0100 is 256. Checking the first and last of the t values along with maxCto and
             // maxDto would show a shift by one position.
             EXPECT_EQ(p.version, 256);
             EXPECT_EQ(p.t1, 1);
             EXPECT_EQ(p.t7, 7);
             EXPECT_EQ(p.maxCto, 8);
             EXPECT_EQ(p.maxDto, 0x1FF);
             EXPECT_EQ(p.byteOrder, sa::BO_MSB_FIRST);
             EXPECT_EQ(p.addressGranularity, 1);
             // Known command names become enum values in the order of the text.
             EXPECT_EQ(p.optionalCmds, (std::vector<sa::XcpCmd>{sa::GET_COMM_MODE_INFO, sa::GET_ID}));
             EXPECT_FALSE(p.commMode.valid);
         }},
        // The word after OPTIONAL_CMD is taken even when it names nothing, or another keyword.
        {"OPTIONAL_CMD GET_FOO OPTIONAL_CMD BYTE_ORDER_MSB_FIRST OPTIONAL_CMD XC_UNKNOWN ADDRESS_GRANULARITY_DWORD "
         "OPTIONAL_CMD",
         [](const A2lXcpProtocolLayer& p) {
             // The byte order word was consumed as a command name, so the start value BO_MSB_LAST
             // stays. Unknown names add no command, and the scan picks up again in time to read
             // ADDRESS_GRANULARITY_DWORD as 4 bytes.
             EXPECT_EQ(p.byteOrder, sa::BO_MSB_LAST);
             EXPECT_TRUE(p.optionalCmds.empty());
             EXPECT_EQ(p.addressGranularity, 4);
         }},
        {"ADDRESS_GRANULARITY_WORD BYTE_ORDER_MSB_LAST", [](const A2lXcpProtocolLayer& p) {
             EXPECT_EQ(p.addressGranularity, 2);
             EXPECT_EQ(p.byteOrder, sa::BO_MSB_LAST);
         }},
        {"COMMUNICATION_MODE_SUPPORTED BLOCK SLAVE MASTER 0x2A 0x00", [](const A2lXcpProtocolLayer& p) {
             EXPECT_TRUE(p.commMode.valid);
             EXPECT_EQ(p.commMode.mode, sa::XCM_BLOCK);
             // SLAVE and MASTER are found in either order, as the next case shows; MASTER takes
             // the two words after it, here 0x2A = 42 and 0.
             EXPECT_TRUE(p.commMode.block.isSlave);
             EXPECT_EQ(p.commMode.block.masterMaxBs, 42);
             EXPECT_EQ(p.commMode.block.masterMinSt, 0);
         }},
        {"COMMUNICATION_MODE_SUPPORTED BLOCK MASTER 3 4 SLAVE", [](const A2lXcpProtocolLayer& p) {
             EXPECT_TRUE(p.commMode.block.isSlave);
             EXPECT_EQ(p.commMode.block.masterMaxBs, 3);
             EXPECT_EQ(p.commMode.block.masterMinSt, 4);
         }},
        // SLAVE beyond the four tokens after BLOCK is not part of the mode.
        {"COMMUNICATION_MODE_SUPPORTED BLOCK a b c d SLAVE", [](const A2lXcpProtocolLayer& p) {
             // The words a to d fill the four places, so SLAVE is fifth and has no effect, but
             // BLOCK itself is still recorded.
             EXPECT_EQ(p.commMode.mode, sa::XCM_BLOCK);
             EXPECT_FALSE(p.commMode.block.isSlave);
         }},
        // The scan goes on after the last token BLOCK took.
        {"COMMUNICATION_MODE_SUPPORTED BLOCK SLAVE BYTE_ORDER_MSB_FIRST", [](const A2lXcpProtocolLayer& p) {
             // Only SLAVE belongs to the mode, so scanning resumes right behind it. Skipping a
             // fixed four words would lose the byte order.
             EXPECT_TRUE(p.commMode.block.isSlave);
             EXPECT_EQ(p.byteOrder, sa::BO_MSB_FIRST);
         }},
        {"COMMUNICATION_MODE_SUPPORTED INTERLEAVED 0x10", [](const A2lXcpProtocolLayer& p) {
             EXPECT_TRUE(p.commMode.valid);
             EXPECT_EQ(p.commMode.mode, sa::XCM_INTERLEAVED);
             EXPECT_EQ(p.commMode.interleaved.queueSize, 16);
         }},
        {"COMMUNICATION_MODE_SUPPORTED", [](const A2lXcpProtocolLayer& p) { EXPECT_FALSE(p.commMode.valid); }},
        {"COMMUNICATION_MODE_SUPPORTED BYTE_ORDER_MSB_FIRST", [](const A2lXcpProtocolLayer& p) {
             EXPECT_TRUE(p.commMode.valid);
             // A mode word other than BLOCK ends up as interleaved. The byte order keyword stands
             // in that place, so it is used up and the order keeps its start value.
             EXPECT_EQ(p.commMode.mode, sa::XCM_INTERLEAVED);
             EXPECT_EQ(p.byteOrder, sa::BO_MSB_LAST);  // taken as the mode word
         }},
        {"SEED_AND_KEY_EXTERNAL_FUNCTION \"seed.dll\"", [](const A2lXcpProtocolLayer& p) {
             // The value is stored without its quotes.
             EXPECT_EQ(p.seedAndKeyExternalFunction, "seed.dll");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        Messages messages;
        const A2lModule m = IfData("XCP", Protocol(c.rest), &messages);
        // Unknown words, swallowed keywords and missing trailing values in these rows are not
        // reported; only the positional part can raise a message.
        EXPECT_TRUE(messages.empty());
        c.check(m.asap1bXCP.xcp.common.protocol);
    }
}

// A PROTOCOL_LAYER with too few values ends the reading of the XCP content, so that later blocks
// are not taken over after a broken start.
TEST(A2lXcpCommon, ShortProtocolLayerStopsTheBlock) {
    Messages messages;
    // Nine values instead of ten; the DAQ behind it is complete and would be valid on its own.
    const A2lModule m =
        IfData("XCP", "/begin PROTOCOL_LAYER 1 2 3 4 5 6 7 8 9 /end PROTOCOL_LAYER\n" + Daq(kDaq), &messages);
    const A2lXcpCommonParam& c = m.asap1bXCP.xcp.common;
    // The entry stays valid because the interface name matched; the flags of the inner blocks tell
    // whether their data can be used.
    EXPECT_TRUE(m.asap1bXCP.xcp.valid);
    EXPECT_FALSE(c.protocol.valid);
    // The text says 1, so the zero shows that a short block stores none of its values.
    EXPECT_EQ(c.protocol.version, 0);
    EXPECT_FALSE(c.daq.valid);  // the DAQ after it is not read
    EXPECT_EQ(messages, (Messages{"[Line 5] Parse PROTOCOL_LAYER error!"}));

    // The same messages object is passed again and must afterwards hold only the new line, so
    // ParseModule has to replace its content, not append to it.
    const A2lModule d = IfData("XCP", "/begin DAQ STATIC 1 2 /end DAQ", &messages);
    EXPECT_FALSE(d.asap1bXCP.xcp.common.daq.valid);
    EXPECT_EQ(messages, (Messages{"[Line 5] Parse DAQ error!"}));
}

// The ten positional parameters come first, then the optional keywords, then the nested blocks.
// The expectations also fix the start values that remain when a word is unknown or a nested block
// is too short.
TEST(A2lXcpCommon, Daq) {
    struct Case {
        std::string params;
        std::string inner;
        std::function<void(const A2lXcpDaq&)> check;
    };
    const Case cases[] = {
        {"DYNAMIC 0 2 0 OPTIMISATION_TYPE_DEFAULT ADDRESS_EXTENSION_DAQ IDENTIFICATION_FIELD_TYPE_ABSOLUTE "
         "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 NO_OVERLOAD_INDICATION PRESCALER_SUPPORTED",
         "",
         [](const A2lXcpDaq& d) {
             EXPECT_TRUE(d.valid);
             EXPECT_TRUE(d.isDynamic);
             EXPECT_EQ(d.maxEventChannel, 2);
             // The stored number follows its own scale: ADDRESS_EXTENSION_DAQ gives 3,
             // ADDRESS_EXTENSION_ODT gives 1 in the next case, and an unknown word leaves 0.
             EXPECT_EQ(d.addrExt, 3u);  // not DaqAddressExtension's 2
             EXPECT_EQ(d.granularityOdtEntrySizeDaq, 1);
             EXPECT_EQ(d.maxOdtEntrySizeDaq, 7);
             EXPECT_TRUE(d.prescalerSupported);
             EXPECT_FALSE(d.resumeSupported);
         }},
        {"STATIC 0x10003 2 0x101 OPTIMISATION_TYPE_ODT_TYPE_ALIGNMENT ADDRESS_EXTENSION_ODT "
         "IDENTIFICATION_FIELD_TYPE_RELATIVE_WORD_ALIGNED GRANULARITY_ODT_ENTRY_SIZE_DAQ_DLONG 7 "
         "OVERLOAD_INDICATION_EVENT RESUME_SUPPORTED STORE_DAQ_SUPPORTED PID_OFF_SUPPORTED "
         "DAQ_ALTERNATING_SUPPORTED 0x12 DAQ_ALTERNATING_SUPPORTED",
         "",
         [](const A2lXcpDaq& d) {
             EXPECT_FALSE(d.isDynamic);
             // 0x10003 loses its upper half and becomes 3; 0x101 is cut to one byte and becomes 1.
             EXPECT_EQ(d.maxDaq, 3);   // low 16 bits
             EXPECT_EQ(d.minDaq, 1);   // low 8 bits
             EXPECT_EQ(d.optiType, sa::DOT_ODT_TYPE_ALIGNMENT);
             EXPECT_EQ(d.addrExt, 1u);
             EXPECT_EQ(d.idFieldType, sa::DIFT_RELATIVE_WORD_ALIGNED);
             // DLONG stands for entries of 8 bytes; the field holds the size in bytes and not an
             // enum value.
             EXPECT_EQ(d.granularityOdtEntrySizeDaq, 8);
             EXPECT_EQ(d.overloadIndication, sa::DOI_EVENT);
             EXPECT_TRUE(d.resumeSupported);
             EXPECT_TRUE(d.storeDaqSupported);
             EXPECT_TRUE(d.pidOffSupported);
             // The keyword appears a second time as the last word, without a value, and must not
             // reset the 0x12 read before.
             EXPECT_EQ(d.daqAlternatingSupported, 0x12);
         }},
        // Words outside the tables leave the start values.
        {"STATIC 0 2 0 X Y Z BYTE 7 W", "", [](const A2lXcpDaq& d) {
             // There are still ten words, so the count is right and only the lookups fail. BYTE
             // alone is not the full granularity keyword; the 1 seen here is the start value.
             EXPECT_EQ(d.granularityOdtEntrySizeDaq, 1);
             EXPECT_EQ(d.addrExt, 0u);
             EXPECT_EQ(d.overloadIndication, sa::DOI_NO);
         }},
        {kDaq,
         "/begin STIM GRANULARITY_ODT_ENTRY_SIZE_STIM_WORD 0x20 BIT_STIM_SUPPORTED MIN_ST_STIM 5 /end STIM\n"
         "/begin TIMESTAMP_SUPPORTED 0x01 SIZE_DWORD UNIT_1US TIMESTAMP_FIXED /end TIMESTAMP_SUPPORTED",
         [](const A2lXcpDaq& d) {
             // Both required values are present, so the optional keywords behind them are read as
             // well; WORD gives 2 bytes.
             EXPECT_TRUE(d.stim.valid);
             EXPECT_EQ(d.stim.granularityOdtEntrySize, 2);
             EXPECT_EQ(d.stim.maxOdtEntrySize, 0x20);
             EXPECT_TRUE(d.stim.bitStimSupported);
             EXPECT_EQ(d.stim.minStStim, 5);
             EXPECT_TRUE(d.timestamp.valid);
             EXPECT_EQ(d.timestamp.ticks, 1);
             // SIZE_DWORD is stored as 4 bytes.
             EXPECT_EQ(d.timestamp.size, 4);
             EXPECT_EQ(d.timestamp.unit, sa::TU_US_1);
             EXPECT_TRUE(d.timestamp.fixed);
         }},
        {kDaq,
         "/begin STIM GRANULARITY_ODT_ENTRY_SIZE_STIM_WORD /end STIM\n"
         "/begin TIMESTAMP_SUPPORTED 0x01 SIZE_DWORD /end TIMESTAMP_SUPPORTED",
         [](const A2lXcpDaq& d) {
             // STIM lacks its second value and TIMESTAMP_SUPPORTED its third, so both are refused
             // whole: the granularity stays 1 although WORD was named, and the size stays 0
             // despite SIZE_DWORD.
             EXPECT_FALSE(d.stim.valid);
             EXPECT_EQ(d.stim.granularityOdtEntrySize, 1);
             EXPECT_FALSE(d.timestamp.valid);
             EXPECT_EQ(d.timestamp.size, 0);
         }},
        {kDaq,
         "/begin DAQ_LIST 0x0001 DAQ_LIST_TYPE DAQ MAX_ODT 0x05 MAX_ODT_ENTRIES 0x07 FIRST_PID 0x00 "
         "EVENT_FIXED 0x0002 /end DAQ_LIST\n"
         "/begin DAQ_LIST 2 DAQ_LIST_TYPE STIM MAX_ODT EVENT_FIXED /end DAQ_LIST\n"
         "/begin DAQ_LIST /end DAQ_LIST\n"
         "/begin DAQ_LIST 3 DAQ_LIST_TYPE ODD MAX_ODT\n"
         "  /begin PREDEFINED\n"
         "    /begin ODT 0 ODT_ENTRY 0 0x12345 0 4 0xFF ODT_ENTRY 1 2 3 4 /end ODT\n"
         "    /begin ODT 3 /end ODT\n"
         "  /end PREDEFINED\n"
         "/end DAQ_LIST",
         [](const A2lXcpDaq& d) {
             // Four blocks are given. The number is the only parameter a DAQ_LIST must have, so
             // lists 2 and 3 are kept even though their keywords are incomplete.
             ASSERT_EQ(d.daqLists.size(), 3u);  // the one without parameters is not added
             const A2lXcpDaqList& a = d.daqLists[0];
             EXPECT_EQ(a.daqListNumber, 1);
             EXPECT_EQ(a.daqListType, sa::DT_DAQ);
             EXPECT_EQ(a.maxOdt, 5);
             EXPECT_EQ(a.maxOdtEntries, 7);
             EXPECT_EQ(a.firstPid, 0);
             EXPECT_TRUE(a.isEventFixed);
             EXPECT_EQ(a.eventFixed, 2);
             const A2lXcpDaqList& b = d.daqLists[1];
             EXPECT_EQ(b.daqListType, sa::DT_STIM);
             EXPECT_EQ(b.maxOdt, 0);  // MAX_ODT took EVENT_FIXED as its value
             // The keyword was used up as the value of MAX_ODT, which converts to 0, so it cannot
             // also set this flag.
             EXPECT_FALSE(b.isEventFixed);
             const A2lXcpDaqList& c = d.daqLists[2];
             // ODD is not a known list type and leaves the start value DT_DAQ.
             EXPECT_EQ(c.daqListType, sa::DT_DAQ);
             ASSERT_EQ(c.predefinedOdts.size(), 2u);
             EXPECT_EQ(c.predefinedOdts[0].number, 0);
             // An ODT_ENTRY takes five values. The second has only four and is dropped, while the
             // complete one before it stays.
             ASSERT_EQ(c.predefinedOdts[0].entries.size(), 1u);
             const A2lXcpOdtEntry& e = c.predefinedOdts[0].entries[0];
             EXPECT_EQ(e.number, 0);
             // 0x12345 is 74565.
             EXPECT_EQ(e.address, 74565u);
             EXPECT_EQ(e.addrEx, 0);
             EXPECT_EQ(e.size, 4);
             EXPECT_EQ(e.bitOffset, 255);
             EXPECT_EQ(c.predefinedOdts[1].number, 3);
             // An ODT without entries is kept with its number, so the positions in the vector
             // still match the blocks in the text.
             EXPECT_TRUE(c.predefinedOdts[1].entries.empty());
         }},
        {kDaq, "/begin DAQ_LIST 4 EVENT_FIXED /end DAQ_LIST", [](const A2lXcpDaq& d) {
             ASSERT_EQ(d.daqLists.size(), 1u);
             // As the last word EVENT_FIXED still sets the flag, but the event number stays 0. The
             // flag alone therefore does not prove that a number was given.
             EXPECT_TRUE(d.daqLists[0].isEventFixed);
             EXPECT_EQ(d.daqLists[0].eventFixed, 0);
         }},
        {kDaq,
         "/begin EVENT \"10ms\" \"10ms\" 1 DAQ 0xFF 10 6 0 CONSISTENCY EVENT /end EVENT\n"
         "/begin EVENT \"s\" \"s\" 2 STIM 1 2 3 4 COMPLEMENTARY_BYPASS_EVENT_CHANNEL_NUMBER 9 CONSISTENCY /end EVENT\n"
         "/begin EVENT \"x\" \"x\" 3 ODD 1 2 3 4 CONSISTENCY ODD /end EVENT",
         [](const A2lXcpDaq& d) {
             // Eight positional values per event: two names, channel, type, maximum lists, cycle,
             // unit and priority. The optional keywords follow.
             ASSERT_EQ(d.daqEvents.size(), 3u);
             const A2lXcpDaqEvent& e = d.daqEvents[0];
             EXPECT_EQ(e.name, "10ms");
             EXPECT_EQ(e.shortName, "10ms");
             EXPECT_EQ(e.channelNumber, 1);
             EXPECT_EQ(e.type, sa::DT_DAQ);
             EXPECT_EQ(e.maxDaqList, 255);
             EXPECT_EQ(e.timeCycle, 10);
             EXPECT_EQ(e.timeUnit, 6);
             EXPECT_EQ(e.priority, 0);
             EXPECT_EQ(e.consistency, sa::EC_EVENT);
             EXPECT_EQ(d.daqEvents[1].type, sa::DT_STIM);
             EXPECT_EQ(d.daqEvents[1].complementaryBypassEventChannelNum, 9);
             // CONSISTENCY is the last word here and has no value, so the start value EC_DAQ
             // remains.
             EXPECT_EQ(d.daqEvents[1].consistency, sa::EC_DAQ);
             EXPECT_EQ(d.daqEvents[2].type, sa::DT_DAQ);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params + " | " + c.inner);
        Messages messages;
        const A2lModule m = IfData("XCP", Daq(c.params, c.inner), &messages);
        // Incomplete nested blocks such as STIM, TIMESTAMP_SUPPORTED or ODT_ENTRY disappear
        // without a message. A short EVENT is different and has its own test below.
        EXPECT_TRUE(messages.empty());
        c.check(m.asap1bXCP.xcp.common.daq);
    }
}

// An event with seven of its eight values is named in the log and left out. The empty one on the
// next line is dropped without a message, having no name to report.
TEST(A2lXcpCommon, ShortEventIsLoggedAndDropped) {
    Messages messages;
    const A2lModule m =
        IfData("XCP", Daq(kDaq, "/begin EVENT \"ev7\" a 1 DAQ 1 2 3 /end EVENT\n/begin EVENT /end EVENT"), &messages);
    EXPECT_TRUE(m.asap1bXCP.xcp.common.daq.daqEvents.empty());
    EXPECT_EQ(messages, (Messages{"[Line 6] Parse ev7 error, loss params!"}));
}

// ---- XCP entry and CAN transport ----------------------------------------------------

TEST(A2lXcpOnCan, TransportParameters) {
    // The first word of an XCP_ON_CAN block is the version and the only one required. The others
    // are keywords in free order, each taking its value from the next word if it needs one.
    struct Case {
        std::string block;
        std::function<void(const A2lXcpOnCAN&)> check;
    };
    const Case cases[] = {
        {"0x0100 CAN_ID_BROADCAST 0x100 CAN_ID_MASTER 0x200 CAN_ID_SLAVE 0x201 BAUDRATE 500000 SAMPLE_POINT 0x50 "
         "SAMPLE_RATE SINGLE BTL_CYCLES 0x08 SJW 0x02 SYNC_EDGE SINGLE",
         [](const A2lXcpOnCAN& x) {
             EXPECT_TRUE(x.valid);
             EXPECT_EQ(x.can.version, 256);
             EXPECT_EQ(x.can.canIdBroadcast, 256u);
             EXPECT_EQ(x.can.canIdMaster, 512u);
             EXPECT_EQ(x.can.canIdSlave, 513u);
             EXPECT_EQ(x.can.baudrate, 500000u);
             // Hexadecimal values are accepted for percentages too: 0x50 is 80.
             EXPECT_EQ(x.can.samplePoint, 80);
             EXPECT_EQ(x.can.sampleRate, sa::SR_SINGLE);
             EXPECT_EQ(x.can.btlCycles, 8);
             EXPECT_EQ(x.can.sjw, 2);
             EXPECT_EQ(x.can.syncEdge, sa::SE_SINGLE);
             EXPECT_FALSE(x.can.canIdMasterIncremental);
         }},
        {"1 CAN_ID_MASTER 0x80000123 CAN_ID_MASTER_INCREMENTAL MAX_DLC_REQUIRED MAX_BUS_LOAD 70 SYNC_EDGE DUAL",
         [](const A2lXcpOnCAN& x) {
             // The identifier is kept with its full 32 bits, top bit included. It is neither
             // masked nor split into a number and a flag.
             EXPECT_EQ(x.can.canIdMaster, 0x80000123u);
             EXPECT_TRUE(x.can.canIdMasterIncremental);
             // CAN_ID_MASTER_INCREMENTAL takes no value, so the word right after it is still seen
             // as a keyword.
             EXPECT_TRUE(x.can.maxDlcRequired);
             EXPECT_EQ(x.can.maxBusLoad, 70u);
             EXPECT_EQ(x.can.syncEdge, sa::SE_DUAL);
         }},
        {"1 SAMPLE_RATE TRIPLE", [](const A2lXcpOnCAN& x) { EXPECT_EQ(x.can.sampleRate, sa::SR_TRIPLE); }},
        // An unknown word is still taken as the value, so it is not scanned as a keyword.
        {"1 SAMPLE_RATE BAUDRATE 5", [](const A2lXcpOnCAN& x) {
             // BAUDRATE was consumed as the rate word, and the 5 left over means nothing by
             // itself, so both fields keep their start values.
             EXPECT_EQ(x.can.sampleRate, sa::SR_SINGLE);
             EXPECT_EQ(x.can.baudrate, 0u);
         }},
        {"1", [](const A2lXcpOnCAN& x) {
             // A version alone makes the transport valid; an empty block, two cases below, does
             // not.
             EXPECT_TRUE(x.valid);
             EXPECT_EQ(x.can.sampleRate, sa::SR_SINGLE);
             EXPECT_EQ(x.can.syncEdge, sa::SE_SINGLE);
             EXPECT_EQ(x.can.canfd.syncEdge, sa::SE_SINGLE);
             EXPECT_FALSE(x.can.canfd.valid);
         }},
        {"", [](const A2lXcpOnCAN& x) { EXPECT_FALSE(x.valid); }},
        {"1 BAUDRATE", [](const A2lXcpOnCAN& x) { EXPECT_EQ(x.can.baudrate, 0u); }},
        // Words the transport does not know, the instance name included, are passed one by one.
        {"1 TRANSPORT_LAYER_INSTANCE \"BAUDRATE\" 7", [](const A2lXcpOnCAN& x) { EXPECT_EQ(x.can.baudrate, 7u); }},
        {"1 /begin DAQ_LIST_CAN_ID 0x0000 FIXED 0x310 /end DAQ_LIST_CAN_ID\n"
         "/begin DAQ_LIST_CAN_ID 0x0001 VARIABLE /end DAQ_LIST_CAN_ID\n"
         "/begin DAQ_LIST_CAN_ID /end DAQ_LIST_CAN_ID\n"
         "/begin EVENT_CAN_ID_LIST 0x0002 FIXED 0x311 FIXED 0x312 FIXED /end EVENT_CAN_ID_LIST",
         [](const A2lXcpOnCAN& x) {
             // Unlike an empty DAQ_LIST, an empty DAQ_LIST_CAN_ID still adds an entry, with number
             // 0. Callers cannot tell it from a real entry for list 0 by the number.
             ASSERT_EQ(x.can.daqListCanIds.size(), 3u);
             EXPECT_EQ(x.can.daqListCanIds[0].daqListNumber, 0);
             EXPECT_FALSE(x.can.daqListCanIds[0].variable);
             EXPECT_EQ(x.can.daqListCanIds[0].fixed, 784u);
             EXPECT_EQ(x.can.daqListCanIds[1].daqListNumber, 1);
             EXPECT_TRUE(x.can.daqListCanIds[1].variable);
             // VARIABLE brings no identifier, so fixed stays 0 and has a meaning only when
             // variable is false.
             EXPECT_EQ(x.can.daqListCanIds[1].fixed, 0u);
             EXPECT_EQ(x.can.daqListCanIds[2].daqListNumber, 0);
             ASSERT_EQ(x.can.eventCanIdList.size(), 1u);
             EXPECT_EQ(x.can.eventCanIdList[0].eventNumber, 2);
             // An event may list several identifiers: 0x311 = 785 and 0x312 = 786. The last FIXED
             // has no value and adds none.
             EXPECT_EQ(x.can.eventCanIdList[0].fixed, (std::vector<std::uint32_t>{785, 786}));
         }},
        {"1 /begin CAN_FD MAX_DLC 64 SAMPLE_POINT 70 SECONDARY_SAMPLE_POINT 70 TRANSCEIVER_DELAY_COMPENSATION ON "
         "CAN_FD_DATA_TRANSFER_BAUDRATE 2000000 BTL_CYCLES 9 SJW 3 SYNC_EDGE DUAL MAX_DLC_REQUIRED /end CAN_FD",
         [](const A2lXcpOnCAN& x) {
             const A2lCanfdParam& fd = x.can.canfd;
             // The CAN_FD block has fields of its own for names that also exist in the outer
             // block, such as SAMPLE_POINT and SJW.
             EXPECT_TRUE(fd.valid);
             EXPECT_EQ(fd.maxDlc, 64);
             EXPECT_EQ(fd.samplePoint, 70);
             EXPECT_EQ(fd.secondarySamplePoint, 70);
             EXPECT_EQ(fd.transeiverDelayComp, sa::TDC_ON);
             EXPECT_EQ(fd.canfdDataTransferBaudrate, 2000000u);
             EXPECT_EQ(fd.btlCycles, 9);
             EXPECT_EQ(fd.sjw, 3);
             EXPECT_EQ(fd.syncEdge, sa::SE_DUAL);
             EXPECT_TRUE(fd.maxDlcRequired);
             EXPECT_EQ(x.can.samplePoint, 0);  // the arbitration phase is apart
         }},
        {"1 /begin CAN_FD /end CAN_FD", [](const A2lXcpOnCAN& x) {
             // CAN_FD has no required parameter, so its mere presence makes it valid, with zeros
             // and start values inside.
             EXPECT_TRUE(x.can.canfd.valid);
             EXPECT_EQ(x.can.canfd.maxDlc, 0);
             EXPECT_EQ(x.can.canfd.syncEdge, sa::SE_SINGLE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        Messages messages;
        const A2lModule m = IfData("XCP", "/begin XCP_ON_CAN " + c.block + " /end XCP_ON_CAN", &messages);
        EXPECT_TRUE(messages.empty());
        // Holds for the row with the empty transport too: the XCP entry and its transport have
        // separate valid flags.
        EXPECT_TRUE(m.asap1bXCP.xcp.valid);
        c.check(m.asap1bXCP.xcp.can);
    }
}

TEST(A2lXcpEntry, OtherInterfacesAreLeftAlone) {
    // The content is well-formed XCP in each round, so only the name can keep it out. XCPPLUS in
    // capitals is not accepted as XCPplus.
    for (const char* name : {"ASAP1B_CCP", "xcp", "XCPPLUS"}) {
        const A2lModule m = IfData(name, Protocol("") + "\n/begin XCP_ON_CAN 1 BAUDRATE 9 /end XCP_ON_CAN");
        EXPECT_FALSE(m.asap1bXCP.xcp.valid) << name;
        EXPECT_FALSE(m.asap1bXCP.xcpPlus.valid) << name;
        EXPECT_FALSE(m.asap1bXCP.xcp.common.protocol.valid) << name;
        EXPECT_FALSE(m.asap1bXCP.xcp.can.valid) << name;
    }
}

// An XCP block has a single CAN transport structure. Each XCP_ON_CAN first copies the XCP-level
// protocol and DAQ data into it and then applies its own blocks, while the CAN fields are written
// over what is already there.
TEST(A2lXcpEntry, TransportStartsFromTheXcpLevelParameters) {
    const A2lModule m = IfData("XCP",
                               Protocol("BYTE_ORDER_MSB_FIRST") + "\n" +
                                   Daq(kDaq, "/begin DAQ_LIST 0 /end DAQ_LIST /begin DAQ_LIST 1 /end DAQ_LIST") +
                                   "\n/begin XCP_ON_CAN 1 BAUDRATE 500000 SJW 2\n" +
                                   "/begin PROTOCOL_LAYER 2 0 0 0 0 0 0 0 8 8 /end PROTOCOL_LAYER\n" +
                                   Daq(kDaq, "/begin DAQ_LIST 2 /end DAQ_LIST") + "\n/end XCP_ON_CAN\n" +
                                   "/begin XCP_ON_CAN 2 BAUDRATE 250000 /end XCP_ON_CAN");
    const A2lXcp& x = m.asap1bXCP.xcp;
    // Still two: the DAQ list inside the first transport was added to the copy and must not reach
    // the XCP level.
    EXPECT_EQ(x.common.daq.daqLists.size(), 2u);
    EXPECT_EQ(x.common.protocol.version, 256);
    // The second XCP_ON_CAN starts again from the XCP-level common parameters...
    EXPECT_EQ(x.can.common.protocol.version, 256);
    EXPECT_EQ(x.can.common.protocol.byteOrder, sa::BO_MSB_FIRST);
    // Two and not three, so list 2 of the first transport went away when the common part was
    // copied anew.
    EXPECT_EQ(x.can.common.daq.daqLists.size(), 2u);
    // ...while the CAN fields it does not mention keep the values of the first.
    EXPECT_EQ(x.can.can.version, 2);
    EXPECT_EQ(x.can.can.baudrate, 250000u);
    // Only the first block names SJW. Clearing the CAN fields between blocks would give 0 here.
    EXPECT_EQ(x.can.can.sjw, 2);

    // With one transport only: its own PROTOCOL_LAYER replaces the copied one, its DAQ lists
    // follow the copied ones.
    const A2lModule one = IfData("XCP", Protocol("BYTE_ORDER_MSB_FIRST") + "\n" +
                                            Daq(kDaq, "/begin DAQ_LIST 0 /end DAQ_LIST /begin DAQ_LIST 1 /end DAQ_LIST") +
                                            "\n/begin XCP_ON_CAN 1\n" +
                                            "/begin PROTOCOL_LAYER 2 0 0 0 0 0 0 0 8 8 /end PROTOCOL_LAYER\n" +
                                            Daq(kDaq, "/begin DAQ_LIST 2 /end DAQ_LIST") + "\n/end XCP_ON_CAN");
    const A2lXcpCommonParam& c = one.asap1bXCP.xcp.can.common;
    EXPECT_EQ(c.protocol.version, 2);
    EXPECT_EQ(c.protocol.byteOrder, sa::BO_MSB_FIRST);  // not named again: kept from the copy
    // Two copied lists plus one of its own. A nested DAQ appends to the lists, while single values
    // are overwritten.
    ASSERT_EQ(c.daq.daqLists.size(), 3u);
    EXPECT_EQ(c.daq.daqLists[0].daqListNumber, 0);
    EXPECT_EQ(c.daq.daqLists[2].daqListNumber, 2);
    // The transport's third list stays out of the XCP level here as well.
    EXPECT_EQ(one.asap1bXCP.xcp.common.daq.daqLists.size(), 2u);
}

// XCPplus keeps a named entry for each XCP_ON_CAN, in text order. Each entry starts from the
// common parameters of the XCPplus level and from untouched CAN fields, so instances do not
// influence each other as repeated transports of plain XCP do.
TEST(A2lXcpEntry, XcpPlusInstancesStartFresh) {
    const A2lModule m = IfData("XCPplus 0x0103",
                               Protocol("") + "\n" + Daq(kDaq, "/begin DAQ_LIST 0 /end DAQ_LIST") +
                                   "\n/begin XCP_ON_CAN 1 TRANSPORT_LAYER_INSTANCE \"CAN1\" BAUDRATE 500000 SJW 3 "
                                   "SAMPLE_RATE TRIPLE\n" +
                                   Daq(kDaq, "/begin DAQ_LIST 1 /end DAQ_LIST") + "\n/end XCP_ON_CAN\n" +
                                   "/begin XCP_ON_CAN 1 TRANSPORT_LAYER_INSTANCE \"CAN2\" BAUDRATE 250000 /end XCP_ON_CAN\n"
                                   "/begin XCP_ON_CAN 1 TRANSPORT_LAYER_INSTANCE /end XCP_ON_CAN\n"
                                   "/begin XCP_ON_CAN /end XCP_ON_CAN");
    const A2lXcpPlus& x = m.asap1bXCP.xcpPlus;
    EXPECT_TRUE(x.valid);
    // The two entries exclude each other here: a block named XCPplus does not fill the plain XCP
    // structure.
    EXPECT_FALSE(m.asap1bXCP.xcp.valid);
    EXPECT_EQ(x.version, 0x103);
    // Four blocks, four entries: the one with no instance name and the empty one count as well, so
    // positions match the text.
    ASSERT_EQ(x.cans.size(), 4u);
    EXPECT_EQ(x.cans[0].name, "CAN1");
    EXPECT_EQ(x.cans[1].name, "CAN2");
    // The keyword is there but its value is missing, which leaves the name empty and does not drop
    // the entry.
    EXPECT_EQ(x.cans[2].name, "");
    EXPECT_EQ(x.cans[0].can.can.baudrate, 500000u);
    // One list copied from the XCPplus level, followed by the one CAN1 declares itself.
    ASSERT_EQ(x.cans[0].can.common.daq.daqLists.size(), 2u);
    EXPECT_EQ(x.cans[0].can.common.daq.daqLists[1].daqListNumber, 1);
    EXPECT_EQ(x.cans[1].can.can.baudrate, 250000u);
    EXPECT_EQ(x.cans[1].can.can.sjw, 0);  // nothing leaks from CAN1
    EXPECT_EQ(x.cans[1].can.can.sampleRate, sa::SR_SINGLE);
    // Only the copied list; the one CAN1 added is not carried into CAN2.
    EXPECT_EQ(x.cans[1].can.common.daq.daqLists.size(), 1u);
    EXPECT_TRUE(x.cans[1].can.common.protocol.valid);
    // A block without parameters still gives a pair with the copied common parameters.
    EXPECT_FALSE(x.cans[3].can.valid);
    // The copy of the common parameters happens even when the CAN part has no version, so common
    // can be valid while the transport is not.
    EXPECT_TRUE(x.cans[3].can.common.daq.valid);
    EXPECT_TRUE(x.tcps.empty());
}

TEST(A2lXcpEntry, SampleFileXcp) {
    A2lAsap2 model;
    {
        // Captures the log only while the file is parsed; the model is declared outside this scope
        // because the checks below still need it.
        a2ltest::LogCapture capture;
        ASSERT_EQ(ParseA2lFile(testkit::TestDataDir() + "/a2l/ASAP2_Demo_V161.a2l", model), A2lResultCode::OK);
    }
    // at() throws if the file gave no module, which fails the test instead of reading past the
    // vector.
    const A2lXcp& x = model.project.modules.at(0).asap1bXCP.xcp;
    EXPECT_TRUE(x.valid);
    const A2lXcpProtocolLayer& p = x.common.protocol;
    EXPECT_EQ(p.version, 0x100);
    EXPECT_EQ(p.optionalCmds.size(), 46u);  // one per OPTIONAL_CMD line, the repeated one included
    // First and last together confirm that the commands keep the order of the file.
    EXPECT_EQ(p.optionalCmds.front(), sa::SET_REQUEST);
    EXPECT_EQ(p.optionalCmds.back(), sa::DOWNLOAD_MAX);
    EXPECT_EQ(p.commMode.mode, sa::XCM_BLOCK);
    EXPECT_TRUE(p.commMode.block.isSlave);
    EXPECT_EQ(p.commMode.block.masterMaxBs, 0x14);
    EXPECT_EQ(p.commMode.block.masterMinSt, 5);
    // The same scale as in the DAQ table above: 3 is what ADDRESS_EXTENSION_DAQ gives.
    EXPECT_EQ(x.common.daq.addrExt, 3u);
    EXPECT_EQ(x.common.daq.daqLists.size(), 3u);
    EXPECT_EQ(x.common.daq.daqEvents.size(), 2u);
    EXPECT_EQ(x.common.daq.overloadIndication, sa::DOI_EVENT);
    EXPECT_EQ(x.can.can.canIdMaster, 0x51u);
    EXPECT_EQ(x.can.can.baudrate, 500000u);
    // The same count as at the XCP level, as expected for a transport that starts from a copy and
    // adds no lists.
    EXPECT_EQ(x.can.common.daq.daqLists.size(), 3u);
}
