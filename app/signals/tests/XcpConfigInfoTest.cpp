// The XCP recording configuration: filled from A2L files, written as JSON and read back.
#include "SignalTestSupport.h"

#include "app/a2l/A2lDatabase.h"
#include "app/signals/XcpConfigInfo.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Releases a whole cJSON tree: cJSON_Delete frees an item together with its children. So a Json
// may own only a root; an item already attached to a parent would be freed twice.
struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// cJSON_Print returns a buffer of its own that the caller has to release, so the text is copied
// into the string before cJSON_free gives it back.
std::string Print(const cJSON* item) {
    char* text = cJSON_Print(item);
    std::string out = text;
    cJSON_free(text);
    return out;
}

// Puts the given blocks in front of one measurement, "S", wraps both into a module, loads it and
// fills the record from it. The record comes in by value, so a test can hand in a prepared one,
// compare it with the result and see which members the filling keeps. A load error is reported but
// does not stop the filling.
XcpConfigInfo FillFrom(const std::string& moduleBody, XcpConfigInfo info = {}) {
    A2lDatabase db;
    EXPECT_EQ(db.loadText(sigtest::WrapA2lModule(moduleBody + sigtest::A2lMeasurement("S"))), A2lResultCode::OK);
    FillXcpConfigFromA2l(info, db);
    return info;
}

// The protocol layer with only the two packet sizes left open. The version 0x0103 and
// BYTE_ORDER_MSB_FIRST are fixed, and the transport cases check them as XcpVersion 0x0103 and
// ByteFormat 1.
std::string Protocol(int maxCto, int maxDto) {
    return "/begin PROTOCOL_LAYER 0x0103 1 2 3 4 5 6 7 " + std::to_string(maxCto) + " " + std::to_string(maxDto) +
           " BYTE_ORDER_MSB_FIRST ADDRESS_GRANULARITY_BYTE /end PROTOCOL_LAYER\n";
}

// The events go in just before the end of the block and bring their own line ends; an empty string
// gives a DAQ block without events.
std::string Daq(const std::string& events) {
    return "/begin DAQ STATIC 0 2 0 OPTIMISATION_TYPE_DEFAULT ADDRESS_EXTENSION_FREE IDENTIFICATION_FIELD_TYPE_ABSOLUTE "
           "GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 NO_OVERLOAD_INDICATION\n" +
           events + "/end DAQ\n";
}

// One name fills both name places of the block. Event("a", 1, 5, 7) gives: /begin EVENT "a" "a" 1
// DAQ 1 5 7 0 /end EVENT, that is channel 1 and 5 cycles of A2L time unit 7.
std::string Event(const std::string& name, int channel, int cycle, int unit) {
    return "/begin EVENT \"" + name + "\" \"" + name + "\" " + std::to_string(channel) + " DAQ 1 " +
           std::to_string(cycle) + " " + std::to_string(unit) + " 0 /end EVENT\n";
}

// The protocol and DAQ blocks stand in the common part, ahead of the CAN transport; the last
// argument is the transport's own content, such as the CAN IDs or a nested CAN_FD block.
std::string XcpPlusOnCan(const std::string& protocol, const std::string& daq, const std::string& can) {
    return "/begin IF_DATA XCPplus 0x0103\n" + protocol + daq + "/begin XCP_ON_CAN 0x0100 " + can +
           " /end XCP_ON_CAN\n/end IF_DATA\n";
}

TEST(FillXcpConfigFromA2l, DemoFile) {
    A2lDatabase db;
    // ASSERT rather than EXPECT: without the demo file the checks below would only report the
    // defaults of an empty record.
    ASSERT_EQ(db.load(testkit::TestDataDir() + "/a2l/ASAP2_Demo_V161.a2l"), A2lResultCode::OK);
    XcpConfigInfo info;
    FillXcpConfigFromA2l(info, db);
    EXPECT_EQ(info.XcpVersion, 0x100);
    EXPECT_EQ(info.MasterAddr, 0x51u);
    EXPECT_FALSE(info.MasterFrameType);
    EXPECT_EQ(info.SlaveAddr, 0x50u);
    EXPECT_EQ(info.ByteFormat, 0);
    EXPECT_EQ(info.MaxCTOByte, 8);
    EXPECT_EQ(info.MaxDTOByte, 8);
    EXPECT_FALSE(info.CanFd);
    EXPECT_EQ(info.MaxDLC, 8);
    EXPECT_TRUE(info.SlaveBlockMode);
    EXPECT_FALSE(info.MasterBlockMode);
    EXPECT_EQ(info.MaximumEventNum, 2);
    EXPECT_EQ(info.AddrExtend, 3);
    EXPECT_EQ(info.ODTMaxNum, 4);
    EXPECT_TRUE(info.IsSupportPrescaler);
    EXPECT_TRUE(info.TimeStampIsSupport);
    EXPECT_EQ(info.Factor, 1);
    EXPECT_EQ(info.ByteCount, 4);
    EXPECT_FALSE(info.EnableTimestamp);  // not TIMESTAMP_FIXED
    // Has to be an ASSERT, because the lines below index both entries.
    ASSERT_EQ(info.DaqEvent.size(), 2);
    // "5ms": cycle 5 of 1 ms; "extEvent": cycle 1 of 1 s.
    EXPECT_EQ(info.DaqEvent[0].Name, "5ms");
    EXPECT_EQ(info.DaqEvent[0].SampleRate, 5);
    // Unit holds the record's own code, where 5 is ms and 6 is s; the A2L file counts its units
    // differently, as the "time units" case below shows.
    EXPECT_EQ(info.DaqEvent[0].Unit, 5);
    EXPECT_EQ(info.DaqEvent[0].Priority, 0xFF);
    EXPECT_EQ(info.DaqEvent[0].Type, 1);
    EXPECT_EQ(info.DaqEvent[1].EventChannel, 1);
    EXPECT_EQ(info.DaqEvent[1].SampleRate, 1);
    EXPECT_EQ(info.DaqEvent[1].Unit, 6);
}

TEST(FillXcpConfigFromA2l, TransportCases) {
    const std::string protocol = Protocol(8, 8);
    const std::string daq = Daq("");
    // Each case is a module body and the checks on the record filled from it. FillFrom starts from
    // a default record every time, so no case sees members set by an earlier one.
    const struct Case {
        const char* what;
        std::string body;
        std::function<void(const XcpConfigInfo&)> check;
    } cases[] = {
        {"XCPplus before XCP, CAN ID bit 31",
         "/begin IF_DATA XCP\n" + protocol + daq + "/begin XCP_ON_CAN 0x0100 CAN_ID_MASTER 0x111 /end XCP_ON_CAN\n" +
             "/end IF_DATA\n" + XcpPlusOnCan(protocol, daq, "CAN_ID_MASTER 0x80000701 CAN_ID_SLAVE 0x702"),
         [](const XcpConfigInfo& i) {
             // The XCP block comes first in the text with ID 0x111, yet the XCPplus block wins. In
             // 0x80000701 bit 31 marks an extended frame and is taken off the address, which
             // leaves 0x701; 0x702 lacks the bit and stays a standard frame.
             EXPECT_EQ(i.MasterAddr, 0x701u);
             EXPECT_TRUE(i.MasterFrameType);
             EXPECT_EQ(i.SlaveAddr, 0x702u);
             EXPECT_FALSE(i.SlaveFrameType);
             EXPECT_EQ(i.ByteFormat, 1);  // BYTE_ORDER_MSB_FIRST
             EXPECT_EQ(i.XcpVersion, 0x0103);
         }},
        {"MAX_CTO 64 without CAN_FD", XcpPlusOnCan(Protocol(64, 8), daq, "CAN_ID_MASTER 1"),
         [](const XcpConfigInfo& i) {
             // A command packet of 64 bytes does not fit the 8 bytes of a classic CAN frame, so it
             // switches CAN FD on without a CAN_FD block. With no data rate given, bit rate
             // switching stays off.
             EXPECT_TRUE(i.CanFd);
             EXPECT_FALSE(i.CanFdBrs);
             EXPECT_EQ(i.MaxDLC, 64);
         }},
        {"CAN_FD with data rate",
         XcpPlusOnCan(protocol, daq,
                      "CAN_ID_MASTER 1 /begin CAN_FD MAX_DLC 32 CAN_FD_DATA_TRANSFER_BAUDRATE 2000000 "
                      "MAX_DLC_REQUIRED /end CAN_FD"),
         [](const XcpConfigInfo& i) {
             // Both packet sizes are 8 here, so CAN FD comes from the block alone. The data rate
             // turns on bit rate switching, MAX_DLC sets the 32, and MAX_DLC_REQUIRED turns on the
             // filling of short frames.
             EXPECT_TRUE(i.CanFd);
             EXPECT_TRUE(i.CanFdBrs);
             EXPECT_EQ(i.MaxDLC, 32);
             EXPECT_TRUE(i.MaxDLCFillIsEnable);
         }},
        {"time units",
         XcpPlusOnCan(protocol, Daq(Event("a", 1, 5, 7) + Event("b", 2, 2, 10) + Event("c", 3, 4, 13)), ""),
         [](const XcpConfigInfo& i) {
             // Leaves only this check function when it fails; the loop then goes on with the next
             // case.
             ASSERT_EQ(i.DaqEvent.size(), 3);
             EXPECT_EQ(i.DaqEvent[0].Unit, 5);  // 10 ms
             // The record has no 10 ms unit, so the factor moves into the cycle: 5 cycles of 10 ms
             // become 50 of 1 ms.
             EXPECT_EQ(i.DaqEvent[0].SampleRate, 50);
             EXPECT_EQ(i.DaqEvent[1].Unit, 2);  // 1 ps
             EXPECT_EQ(i.DaqEvent[1].SampleRate, 2);
             EXPECT_EQ(i.DaqEvent[2].Unit, 0);  // no such unit
             // A2L unit 13 has no counterpart, so unit and cycle both become 0 and the cycle of 4
             // is dropped. The event itself stays in the list, which keeps its size of 3.
             EXPECT_EQ(i.DaqEvent[2].SampleRate, 0);
             EXPECT_EQ(XcpTimeUnitName(i.DaqEvent[0].Unit), "ms");
         }},
    };
    for (const Case& c : cases) {
        // Adds the case's name to the failures reported inside the check function, whose own lines
        // do not tell which run they belong to.
        SCOPED_TRACE(c.what);
        c.check(FillFrom(c.body));
    }
}

// A module without an XCP block empties the event list but leaves the other settings alone: the
// address 7 set beforehand has to survive.
TEST(FillXcpConfigFromA2l, WithoutXcpOnlyTheEventsGo) {
    XcpConfigInfo before;
    before.MasterAddr = 7;
    before.DaqEvent.append(DaqEventInfo{});
    const XcpConfigInfo after = FillFrom("", before);
    EXPECT_TRUE(after.DaqEvent.isEmpty());
    EXPECT_EQ(after.MasterAddr, 7u);
}

// The record behind the golden text and the round trip. Changing a value here means changing the
// golden text too. Members the document does not carry, such as InterleavedMode, are left at their
// defaults.
XcpConfigInfo Sample() {
    XcpConfigInfo i;
    i.XcpVersion = 0x0103;
    i.MasterAddr = 0x701;
    i.MasterFrameType = true;
    // The highest 29-bit CAN ID, which needs an extended frame; the golden text shows it as
    // 536870911.
    i.SlaveAddr = 0x1FFFFFFF;
    i.SlaveFrameType = true;
    i.ByteFormat = 1;
    i.seedKeyEnable = true;
    i.RespondTimeout = 1500;
    i.CmdRetryTimes = 3;
    i.CanFd = true;
    i.CanFdBrs = true;
    i.MaxCTOByte = 64;
    // More than one byte holds, so a reader or writer that narrowed this size to a byte would turn
    // 300 into 44 and fail.
    i.MaxDTOByte = 300;
    i.MaxDLCFillIsEnable = true;
    i.MaxDLC = 48;
    i.FillByte = 0xAA;
    i.SlaveBlockMode = true;
    i.MasterBlockMode = true;
    i.MasterMaxBlockSize = 9;
    i.MasterMinTimeInterval = 11;
    // The order is channel, name, cycle, unit, priority, type. The second name is not ASCII, which
    // checks that text gets through the JSON as UTF-8, and its type differs from the first, so a
    // fixed type would show.
    i.DaqEvent = {DaqEventInfo{1, "10ms", 10, 5, 2, 1}, DaqEventInfo{200, "事件", 0, 0, 0, 3}};
    i.MaximumEventNum = 12;
    i.MinimumDAQNum = 2;
    i.OptimizationType = 3;
    i.AddrExtend = 1;
    i.IdentityFieldType = 2;
    i.ODTByteNum = 4;
    i.ODTMaxNum = 7;
    i.OverLoadFlag = 1;
    i.IsSupportPrescaler = true;
    i.IsSupportRecover = true;
    i.IsSupportClosePid = true;
    i.TimeStampIsSupport = true;
    i.Factor = 10;
    i.ByteCount = 4;
    i.TimeStampUnit = 6;
    i.SlaveModeFixed = true;
    i.EnableTimestamp = true;
    i.AutoGetConfigFromECU = false;
    return i;
}

// The keys are out of order on purpose of the check: a std::map runs by key, so "Rpm" (2) comes
// before "Speed" (5) in the "DAQs" array, although it is inserted later.
std::map<int, SignalRecordRow> SampleRows() {
    std::map<int, SignalRecordRow> rows;
    rows[5] = {"Speed", CyclicPoll, 0, 100, 1, "Speed", "db"};
    // The channel 0x101 is wider than a byte; the document holds its low byte, 1.
    rows[2] = {"Rpm", DaqTriggered, 0x101, 10, 1, "Rpm", "db"};
    rows[3] = {"Msg.Dbc", 0, 0, 0, 2, "Msg.Dbc", "dbc"};  // DBC rows travel elsewhere
    return rows;
}

// Compares the whole printed text, so key names, their order, tabs and number formats all count.
// Some values change form on the way: version 0x0103 becomes "1.3", and CanFd with CanFdBrs
// becomes "CanType" 2. The DBC row is missing from "DAQs".
TEST(BuildXcpConfigJson, GoldenText) {
    const Json json(BuildXcpConfigJson(Sample(), SampleRows()));
    const char* golden = R"({
	"Base":	{
		"XcpVersion":	"1.3",
		"MasterAddr":	1793,
		"MasterFrameType":	1,
		"SlaveAddr":	536870911,
		"SlaveFrameType":	1,
		"CanType":	2,
		"ByteFormat":	1,
		"MaxCTOByte":	64,
		"MaxDTOByte":	300,
		"MaxDLCFill":	{
			"IsEnable":	true,
			"FillByte":	170,
			"MaxDLC":	48
		}
	},
	"AutoGetConfigFromECU":	false,
	"TimeStamp":	{
		"IsSupport":	true,
		"SlaveModeFixed":	true,
		"ByteCount":	4,
		"Unit":	6,
		"Factor":	10
	},
	"DAQConfig":	{
		"MinimumDAQNum":	2,
		"MaximumEventNum":	12,
		"IdentityFieldType":	2,
		"OverLoadFlag":	1,
		"OptimizationType":	3,
		"AddrExtend":	1,
		"ODTByteNum":	4,
		"ODTMaxNum":	7,
		"IsSupportPrescaler":	true,
		"IsSupportRecover":	true,
		"IsSupportClosePid":	true,
		"EnableTimestamp":	true
	},
	"ProtocolConfig":	{
		"RespondTimeout":	1500,
		"CmdRetryTimes":	3,
		"MasterMaxBlockSize":	9,
		"MasterMinTimeInterval":	11,
		"SlaveBlockMode":	true,
		"MasterBlockMode":	true,
		"seedKeyEnable":	true
	},
	"DaqEvent":	[{
			"EventChannel":	1,
			"SampleRate":	10,
			"Unit":	5,
			"Priority":	2,
			"Name":	"10ms",
			"Type":	1
		}, {
			"EventChannel":	200,
			"SampleRate":	0,
			"Unit":	0,
			"Priority":	0,
			"Name":	"事件",
			"Type":	3
		}],
	"DAQs":	[{
			"AcquisitionMode":	2,
			"AcquisitionFrequency":	10,
			"EventChannel":	1,
			"Name":	"Rpm"
		}, {
			"AcquisitionMode":	3,
			"AcquisitionFrequency":	100,
			"EventChannel":	0,
			"Name":	"Speed"
		}]
})";
    EXPECT_EQ(Print(json.get()), golden);
}

// Every member the document carries, compared field by field.
void ExpectWrittenEqual(const XcpConfigInfo& a, const XcpConfigInfo& b) {
// Streams the member's name into the failure message, since the line number is the same for
// several members. The macro is needed only here and is undefined again below.
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
    SAME(XcpVersion); SAME(MasterAddr); SAME(MasterFrameType); SAME(SlaveAddr); SAME(SlaveFrameType);
    SAME(ByteFormat); SAME(seedKeyEnable); SAME(RespondTimeout); SAME(CmdRetryTimes); SAME(CanFd);
    SAME(CanFdBrs); SAME(MaxCTOByte); SAME(MaxDTOByte); SAME(MaxDLCFillIsEnable); SAME(MaxDLC); SAME(FillByte);
    SAME(SlaveBlockMode); SAME(MasterBlockMode); SAME(MasterMaxBlockSize); SAME(MasterMinTimeInterval);
    SAME(MaximumEventNum); SAME(MinimumDAQNum); SAME(OptimizationType); SAME(AddrExtend); SAME(IdentityFieldType);
    SAME(ODTByteNum); SAME(ODTMaxNum); SAME(OverLoadFlag); SAME(IsSupportPrescaler); SAME(IsSupportRecover);
    SAME(IsSupportClosePid); SAME(TimeStampIsSupport); SAME(Factor); SAME(ByteCount); SAME(TimeStampUnit);
    SAME(SlaveModeFixed); SAME(EnableTimestamp); SAME(AutoGetConfigFromECU);
#undef SAME
    // Unequal sizes end the helper here, before the loop could index past the end of the shorter
    // list.
    ASSERT_EQ(a.DaqEvent.size(), b.DaqEvent.size());
    for (int k = 0; k < a.DaqEvent.size(); ++k) {
        EXPECT_EQ(a.DaqEvent[k].EventChannel, b.DaqEvent[k].EventChannel);
        EXPECT_EQ(a.DaqEvent[k].Name, b.DaqEvent[k].Name);
        EXPECT_EQ(a.DaqEvent[k].SampleRate, b.DaqEvent[k].SampleRate);
        EXPECT_EQ(a.DaqEvent[k].Unit, b.DaqEvent[k].Unit);
        EXPECT_EQ(a.DaqEvent[k].Priority, b.DaqEvent[k].Priority);
        EXPECT_EQ(a.DaqEvent[k].Type, b.DaqEvent[k].Type);
    }
}

// Puts the block under the key the reader looks for. The root takes over the item passed in, so
// the caller must not free it or wrap it in a Json of its own.
Json Document(cJSON* xcp) {
    cJSON* root = cJSON_CreateObject();
    cJSON_AddItemToObject(root, "XcpConfigInfo", xcp);
    return Json(root);
}

TEST(ReadRecordConfigJson, RestoresEveryMemberWritten) {
    const XcpConfigInfo written = Sample();
    const Json doc = Document(BuildXcpConfigJson(written, SampleRows()));
    // BuildXcpConfigJson writes "seedKeyEnable" but no "seedKey", so the test adds the path by
    // hand to check that the reader picks it up.
    cJSON_AddStringToObject(cJSON_GetObjectItem(cJSON_GetObjectItem(doc.get(), "XcpConfigInfo"), "ProtocolConfig"),
                            "seedKey", "/opt/x.so");
    XcpConfigInfo read;
    read.BuildChecksumTimeout = 123;  // not in the document: kept
    read.InterleavedMode = true;
    std::vector<SignalDaqSetting> daqs;
    ASSERT_TRUE(ReadRecordConfigJson(doc.get(), read, {}, {}, &daqs));
    // Covers what the writer puts out; the members outside the document are checked one by one
    // below.
    ExpectWrittenEqual(written, read);
    EXPECT_EQ(read.seedKey, "/opt/x.so");
    EXPECT_EQ(read.BuildChecksumTimeout, 123u);
    EXPECT_TRUE(read.InterleavedMode);
    ASSERT_EQ(daqs.size(), 2u);
    EXPECT_EQ(daqs[0].Name, "Rpm");
    EXPECT_EQ(daqs[0].AcquisitionMode, DaqTriggered);
    EXPECT_EQ(daqs[0].AcquisitionFrequency, 10);
    // Written from 0x101, of which only the low byte went into the document, so 1 comes back.
    EXPECT_EQ(daqs[0].EventChannel, 1);
    EXPECT_EQ(daqs[1].AcquisitionMode, CyclicPoll);
}

TEST(ReadRecordConfigJson, MissingMembersResetAndBadShapesFail) {
    XcpConfigInfo info = Sample();
    // "CanType" 3 keeps the CAN FD flags; a missing "MaxCTOByte" reads as 0.
    Json doc = Document(cJSON_Parse(R"({"Base": {"CanType": 3}, "DaqEvent": [], "DAQs": []})"));
    // Missing groups are no error: the two arrays are there, and that is enough for success. The
    // record starts from Sample(), so a 0 read below was reset by the reader and is not a leftover
    // default.
    ASSERT_TRUE(ReadRecordConfigJson(doc.get(), info, {}, {}));
    EXPECT_EQ(info.MaxCTOByte, 0);
    EXPECT_TRUE(info.CanFd);
    EXPECT_TRUE(info.CanFdBrs);
    EXPECT_EQ(info.RespondTimeout, 0u);
    EXPECT_FALSE(info.AutoGetConfigFromECU);

    // One text for each refusal: no "XcpConfigInfo" block, "DaqEvent" as an object, "DAQs" as a
    // number, and an array as the root.
    const char* failing[] = {R"({"Other": 1})", R"({"XcpConfigInfo": {"DaqEvent": {}, "DAQs": []}})",
                             R"({"XcpConfigInfo": {"DaqEvent": [], "DAQs": 1}})", R"([1])"};
    for (const char* text : failing) {
        XcpConfigInfo target = Sample();
        const Json bad(cJSON_Parse(text));
        EXPECT_FALSE(ReadRecordConfigJson(bad.get(), target, {}, {})) << text;
    }
    // Without the block the reader must not reset anything, unlike the missing members above,
    // which become 0.
    XcpConfigInfo untouched = Sample();
    const Json none(cJSON_Parse(R"({"Other": 1})"));
    ReadRecordConfigJson(none.get(), untouched, {}, {});
    ExpectWrittenEqual(Sample(), untouched);
}

}  // namespace
