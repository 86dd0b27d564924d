// Properties of signals: data type, byte order, access, virtual flag, texts, limits,
// verbal tables, the XCP checksum and the calibration pages.
#include <gtest/gtest.h>

#include "A2lDatabaseTestSupport.h"

using a2ldbtest::Characteristic;
using a2ldbtest::Load;
using a2ldbtest::Measurement;
using R = A2lResultCode;

namespace {

// The record layouts use a different data type for each component (SWORD axis, ULONG function
// values, BYTE reserved, FLOAT32 and UWORD in the other two), so a type taken from the wrong
// component shows as a wrong result. MSB_LAST is the order a signal falls back to when it states
// none. VNone refers to a table, Nothing, that is not defined in this text; VerbalTables relies on
// that gap.
const std::string kLayouts =
    "/begin MOD_COMMON \"\" BYTE_ORDER MSB_LAST /end MOD_COMMON\n"
    "/begin RECORD_LAYOUT MapL AXIS_PTS_X 1 SWORD INDEX_INCR DIRECT FNC_VALUES 2 ULONG ROW_DIR DIRECT\n"
    "  RESERVED 3 BYTE /end RECORD_LAYOUT\n"
    "/begin RECORD_LAYOUT ValL FNC_VALUES 1 FLOAT32_IEEE ROW_DIR DIRECT /end RECORD_LAYOUT\n"
    "/begin RECORD_LAYOUT AxL AXIS_PTS_X 1 UWORD INDEX_INCR DIRECT /end RECORD_LAYOUT\n"
    "/begin COMPU_METHOD AxConv \"\" IDENTICAL \"%4.1\" \"rpm\" /end COMPU_METHOD\n"
    "/begin COMPU_METHOD VRange \"\" TAB_VERB \"%4.1\" \"\" COMPU_TAB_REF Ranges /end COMPU_METHOD\n"
    "/begin COMPU_METHOD VTab \"\" TAB_VERB \"%4.1\" \"\" COMPU_TAB_REF Texts /end COMPU_METHOD\n"
    "/begin COMPU_METHOD VNone \"\" TAB_VERB \"%4.1\" \"\" COMPU_TAB_REF Nothing /end COMPU_METHOD\n"
    "/begin COMPU_METHOD Lin \"\" LINEAR \"%4.1\" \"\" COEFFS_LINEAR 1 0 /end COMPU_METHOD\n"
    "/begin COMPU_VTAB Texts \"\" TAB_VERB 1 0 \"off\" /end COMPU_VTAB\n"
    "/begin COMPU_VTAB_RANGE Ranges \"\" 1 0 1 \"low\" /end COMPU_VTAB_RANGE\n";

// The curve and its axis both state MSB_FIRST, against the module's MSB_LAST, so a stated order
// can be told from an inherited one. In the same way the axis has the unit "deg" while its
// conversion AxConv carries "rpm".
const std::string kMap = Characteristic(
    "Map", "CURVE", "0x100", "MapL",
    "BYTE_ORDER MSB_FIRST /begin AXIS_DESCR STD_AXIS NO_INPUT_QUANTITY AxConv 4 -5 5 BYTE_ORDER MSB_FIRST "
    "PHYS_UNIT \"deg\" /end AXIS_DESCR");

}  // namespace

TEST(A2lSignalProperties, DataTypeAndByteOrder) {
    A2lDatabase db;
    // Plain has the same layout as Map but states no byte order, neither on the curve nor on its
    // axis; Meas and Dflt form the same pair for measurements. Changing the order of only one of a
    // pair takes away the contrast the table checks.
    Load(db, kLayouts + kMap +
                 Characteristic("Plain", "CURVE", "0", "MapL",
                                "/begin AXIS_DESCR STD_AXIS NO_INPUT_QUANTITY AxConv 4 0 1 /end AXIS_DESCR") +
                 Characteristic("Val", "VALUE", "0", "ValL") + Characteristic("Text", "ASCII", "0", "ValL", "NUMBER 8") +
                 Measurement("Meas", "SWORD", "BYTE_ORDER MSB_FIRST") + Measurement("Dflt", "UBYTE") +
                 "/begin AXIS_PTS Ax \"\" 0 NO_INPUT_QUANTITY AxL 0 AxConv 4 0 10 /end AXIS_PTS\n");
    using namespace SerializeA2l;
    // Names such as Map_X_AXIS are nodes for the components of a record layout, found by the same
    // lookup as the signals themselves. Only the type has a result code column: Map_RESERVED has
    // no supported type, yet its byte order is still answered with OK.
    const struct {
        const char* name;
        R typeRc;
        DataType type;
        ByteOrder order;
    } cases[] = {
        {"Map", R::OK, DT_ULONG, BO_MSB_FIRST},
        {"Map_X_AXIS", R::OK, DT_SWORD, BO_MSB_FIRST},      // from the first AXIS_DESCR
        {"Plain_X_AXIS", R::OK, DT_SWORD, BO_MSB_LAST},     // the module's byte order
        {"Map_FNC_VALUES", R::OK, DT_ULONG, BO_MSB_LAST},   // no axis: the module's byte order
        {"Map_RESERVED", R::NOT_SUPPORT, DT_UNKNOWN, BO_MSB_LAST},
        {"Val", R::OK, DT_FLOAT32, BO_MSB_LAST},
        {"Text", R::OK, DT_STRING, BO_MSB_LAST},
        {"Meas", R::OK, DT_SWORD, BO_MSB_FIRST},
        {"Dflt", R::OK, DT_UBYTE, BO_MSB_LAST},
        {"Ax", R::OK, DT_UWORD, BO_MSB_LAST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const A2lSignalNode* node = db.findSignal(c.name);
        // ASSERT leaves the whole test, not just this row, so one name that is not found also
        // hides the rows after it.
        ASSERT_NE(node, nullptr);
        DataType type = DT_UNKNOWN;
        EXPECT_EQ(db.getSignalDataType(node, type), c.typeRc);
        EXPECT_EQ(type, c.type);
        // No row expects BO_UNKNOWN, so a call that returned OK without writing the order would
        // fail the next comparison.
        ByteOrder order = BO_UNKNOWN;
        EXPECT_EQ(db.getSignalByteOrder(node, order), R::OK);
        EXPECT_EQ(order, c.order);
    }
    DataType type = DT_UNKNOWN;
    EXPECT_EQ(db.getSignalDataType(nullptr, type), R::PARAM_IN);
}

TEST(A2lSignalProperties, WritableAndVirtual) {
    A2lDatabase db;
    // The signals differ in their access keywords, so each verdict can be traced to one of them.
    // CalRo has both READ_ONLY and CALIBRATION, to show which of the two wins. VirtM is READ_WRITE
    // like Rw, and differs from it by its VIRTUAL block.
    Load(db, kLayouts + Characteristic("NoCal", "VALUE", "0", "ValL", "CALIBRATION_ACCESS NO_CALIBRATION") +
                 Characteristic("ReadOnly", "VALUE", "0", "ValL", "READ_ONLY") +
                 Characteristic("CalRo", "VALUE", "0", "ValL", "READ_ONLY CALIBRATION_ACCESS CALIBRATION") +
                 Characteristic("Free", "VALUE", "0", "ValL") +
                 Characteristic("VirtC", "VALUE", "0", "ValL",
                                "/begin VIRTUAL_CHARACTERISTIC \"sin(X1)\" Free /end VIRTUAL_CHARACTERISTIC") +
                 Measurement("Ro", "UBYTE") + Measurement("Rw", "UBYTE", "READ_WRITE") +
                 Measurement("VirtM", "UBYTE", "READ_WRITE /begin VIRTUAL Ro Rw /end VIRTUAL") +
                 "/begin AXIS_PTS AxRo \"\" 0 NO_INPUT_QUANTITY AxL 0 AxConv 4 0 10 READ_ONLY /end AXIS_PTS\n");
    // CALIBRATION_ACCESS CALIBRATION outweighs READ_ONLY, hence CalRo is writable. A measurement
    // needs READ_WRITE, so Ro is not, while a characteristic without access keywords, such as
    // Free, is. Being virtual rules out writing even with READ_WRITE. The component nodes answer
    // as their parents do: Free_FNC_VALUES is writable, AxRo_X_AXIS is not.
    const struct {
        const char* name;
        bool writable;
        bool isVirtual;
    } cases[] = {
        {"NoCal", false, false},          {"ReadOnly", false, false}, {"CalRo", true, false},
        {"Free", true, false},            {"Free_FNC_VALUES", true, false}, {"VirtC", false, true},
        {"Ro", false, false},             {"Rw", true, false},        {"VirtM", false, true},
        {"AxRo", false, false},           {"AxRo_X_AXIS", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const A2lSignalNode* node = db.findSignal(c.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(db.isSignalWritable(node), c.writable);
        EXPECT_EQ(db.isVirtualSignal(node), c.isVirtual);
    }
    // Both measurements are READ_WRITE bytes, so the different answers come from the VIRTUAL
    // block: VirtM is derived from Ro and Rw instead of being read from memory.
    EXPECT_FALSE(db.isSignalDaqCapable(db.findSignal("VirtM")));
    EXPECT_TRUE(db.isSignalDaqCapable(db.findSignal("Rw")));
}

TEST(A2lSignalProperties, TextsLimitsAndConversions) {
    A2lDatabase db;
    // Com's axis names the conversion Lin but also refers to Ax, whose conversion is AxConv; the
    // two must stay different for the COM_AXIS check further down to mean anything.
    Load(db, kLayouts + kMap + Measurement("Meas", "UBYTE", "PHYS_UNIT \"V\"", "Lin") +
                 "/begin AXIS_PTS Ax \"axis\" 0 NO_INPUT_QUANTITY AxL 0 AxConv 4 0 10 /end AXIS_PTS\n" +
                 Characteristic("Com", "CURVE", "0", "ValL",
                                "/begin AXIS_DESCR COM_AXIS NO_INPUT_QUANTITY Lin 4 0 1 AXIS_PTS_REF Ax "
                                "/end AXIS_DESCR"));
    // A unit stated on the signal comes before the one of its conversion: Map_X_AXIS gives "deg"
    // although AxConv says "rpm". Ax_X_AXIS still reports "rpm" while its conversion text is
    // empty. The limits of Map_X_AXIS come from its AXIS_DESCR, and component nodes without limits
    // of their own answer NOT_SUPPORT.
    const struct {
        const char* name;
        const char* longId;
        const char* unit;
        const char* conversion;
        R limitsRc;
        double lower, upper;
    } cases[] = {
        {"Map", "Map text", "", "NO_COMPU_METHOD", R::OK, 0, 255},
        {"Map_X_AXIS", "", "deg", "AxConv", R::OK, -5, 5},
        {"Map_FNC_VALUES", "", "", "", R::NOT_SUPPORT, 0, 0},
        {"Meas", "Meas text", "V", "Lin", R::OK, -100, 100},
        {"Ax", "axis", "rpm", "AxConv", R::OK, 0, 10},  // the unit comes from the conversion
        {"Ax_X_AXIS", "", "rpm", "", R::NOT_SUPPORT, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const A2lSignalNode* node = db.findSignal(c.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(db.getSignalName(node), c.name);
        EXPECT_EQ(db.getSignalLongIdentifier(node), c.longId);
        EXPECT_EQ(db.getSignalPhysUnit(node), c.unit);
        EXPECT_EQ(db.getNodeConversion(node), c.conversion);
        // Rows with NOT_SUPPORT expect 0 and 0, which are also the starting values, so these rows
        // do not tell a zero that was written from one left alone. The exact comparison works
        // because the limits are small whole numbers, which a double holds exactly.
        double lower = 0, upper = 0;
        EXPECT_EQ(db.getSignalLimits(node, lower, upper), c.limitsRc);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
    }
    // A COM_AXIS takes the conversion of the AXIS_PTS it refers to.
    EXPECT_EQ(db.getSignalConversion(db.findSignal("Com"), 1), "AxConv");
    // The axis number counts from 1. Map is a curve with a single axis, so asking for axis 2 gives
    // an empty text instead of an error.
    EXPECT_EQ(db.getSignalConversion(db.findSignal("Map"), 1), "AxConv");
    EXPECT_EQ(db.getSignalConversion(db.findSignal("Map"), 2), "");
    // The comparison is by address: the signal must lead to the database's own object for Lin, not
    // to a copy. Map has NO_COMPU_METHOD, for which there is no object, hence null.
    EXPECT_EQ(db.getSignalCompuMethod(db.findSignal("Meas")), db.findCompuMethod("Lin", "M"));
    EXPECT_EQ(db.getSignalCompuMethod(db.findSignal("Map")), nullptr);
}

TEST(A2lSignalProperties, VerbalTables) {
    A2lDatabase db;
    Load(db, kLayouts + Measurement("Range", "UBYTE", "", "VRange") + Measurement("Tab", "UBYTE", "", "VTab") +
                 Measurement("None", "UBYTE", "", "VNone") + Measurement("Linear", "UBYTE", "", "Lin"));
    // The kind tells which table was found: 2 for a COMPU_VTAB_RANGE, 1 for a COMPU_VTAB, 0 for
    // none. A verbal conversion whose table is missing is a FAIL, whereas a conversion that is not
    // verbal at all is NOT_SUPPORT.
    const struct {
        const char* name;
        R rc;
        int kind;
    } cases[] = {{"Range", R::OK, 2}, {"Tab", R::OK, 1}, {"None", R::FAIL, 0}, {"Linear", R::NOT_SUPPORT, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each row, since the failing rows expect kind 0 and would otherwise see
        // the kind of the row before.
        A2lVerbalTable table;
        EXPECT_EQ(db.getSignalVerbalTable(db.findSignal(c.name), table), c.rc);
        EXPECT_EQ(table.kind, c.kind);
    }
    A2lVerbalTable table;
    db.getSignalVerbalTable(db.findSignal("Range"), table);
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(table.vtabRange(), nullptr);
    EXPECT_EQ(table.vtabRange()->name, "Ranges");
}

TEST(A2lSignalProperties, ChecksumAndCalibrationPages) {
    // Puts the checksum block before the pages inside the XCP SEGMENT, although the parameters
    // come the other way round. Either text may be empty.
    auto segment = [](const std::string& pages, const std::string& checksum) {
        return "/begin MEMORY_SEGMENT Cal \"\" DATA RAM INTERN 0x4000 0x1000 -1 -1 -1 -1 -1\n"
               "  /begin IF_DATA XCP /begin SEGMENT 0 2 0 0 0 " +
               checksum + pages + " /end SEGMENT /end IF_DATA\n/end MEMORY_SEGMENT\n";
    };
    // The pages differ in number and in XCP write access: page 0 must not be written, page 1 may
    // be. The one without write access is expected as the reference page, the other as the working
    // page.
    const std::string ref = "/begin PAGE 0 ECU_ACCESS_DONT_CARE XCP_READ_ACCESS_DONT_CARE "
                            "XCP_WRITE_ACCESS_NOT_ALLOWED /end PAGE\n";
    const std::string work = "/begin PAGE 1 ECU_ACCESS_DONT_CARE XCP_READ_ACCESS_DONT_CARE "
                             "XCP_WRITE_ACCESS_WITH_ECU_ONLY /end PAGE\n";
    const std::string sum = "/begin CHECKSUM XCP_ADD_44 MAX_BLOCK_SIZE 0x100 /end CHECKSUM\n";
    // The two result codes are plain integers, 0 for success and 1 for failure. Swapping the page
    // blocks gives the same answer, so their place in the text does not matter. With two working
    // pages the call fails but has already stored working = 1, while reference keeps its 7;
    // callers must not use the outputs after a failure.
    const struct {
        std::string segments;
        int pagesRc;
        int working, reference;
        int checksumRc;
    } cases[] = {
        {segment(ref + work, sum), 0, 1, 0, 0},
        {segment(work + ref, ""), 0, 1, 0, 1},
        {segment(work + work, ""), 1, 1, 7, 1},  // one kind only
        {segment(ref, ""), 1, 9, 7, 1},          // a single page is not looked at
        {"", 1, 9, 7, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        // A new database for each row, so that no segment of an earlier row can answer for a later
        // one.
        A2lDatabase db;
        Load(db, "/begin MOD_PAR \"\"\n" + c.segments + "/end MOD_PAR\n");
        // No page has the number 9 or 7, so an output that was left alone can be recognised.
        std::uint8_t working = 9, reference = 7;
        EXPECT_EQ(db.getCalibrationPages(working, reference), c.pagesRc);
        EXPECT_EQ(working, c.working);
        EXPECT_EQ(reference, c.reference);
        // Another module name finds nothing, even in rows with good pages. The call reuses the two
        // output variables, so it has to come after the checks on them.
        EXPECT_EQ(db.getCalibrationPages(working, reference, "Other"), 1);
        A2lXcpChecksum checksum;
        EXPECT_EQ(db.getXcpChecksum(checksum), c.checksumRc);
        if (c.checksumRc == 0) {
            EXPECT_EQ(checksum.type, SerializeA2l::XCT_ADD_44);
            EXPECT_EQ(checksum.maxBlockSize, 0x100u);
        }
    }
}

// For CCP the pages do not come from PAGE blocks: the text has none, and the answer is working
// page 0 and reference page 1. That is the reverse of the numbers in the XCP rows above, so the
// two cases cannot share expectations.
TEST(A2lSignalProperties, CcpFileHasFixedCalibrationPages) {
    A2lDatabase db;
    Load(db, "/begin IF_DATA ASAP1B_CCP /begin TP_BLOB 0x201 0x202 0x100 0x200 0x1 1 /end TP_BLOB /end IF_DATA\n");
    std::uint8_t working = 9, reference = 7;
    EXPECT_EQ(db.getCalibrationPages(working, reference, "Other"), 0);  // the module name does not matter here
    EXPECT_EQ(working, 0);
    EXPECT_EQ(reference, 1);
}
