// Memory layout of structured signals (index modes, stored axis counts, alignment, index
// order), addresses, dimensions, DAQ capability, cycles and caps on counts from the file.
#include <gtest/gtest.h>

#include "A2lDatabaseTestSupport.h"

using a2ldbtest::Characteristic;
using a2ldbtest::Load;
using a2ldbtest::Measurement;
using R = A2lResultCode;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::vector<std::uint32_t>>;

namespace {

// An axis whose n points are computed from FIX_AXIS_PAR (0, 1, 2 and so on) and not stored in the
// record. It adds to the number of function values but takes no bytes itself: Fix(3) + Fix(2) with
// UWORD values gives 6 * 2 = 12 bytes.
std::string Fix(int n) {
    const std::string s = std::to_string(n);
    return "/begin AXIS_DESCR FIX_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD " + s + " 0 10 FIX_AXIS_PAR 0 1 " + s +
           " /end AXIS_DESCR ";
}

// An axis whose points lie in the record itself, where the layout's AXIS_PTS_X or AXIS_PTS_Y entry
// puts them. Here n is the largest number of points; a layout with NO_AXIS_PTS_X may store a
// smaller one.
std::string Std(int n, const std::string& conversion = "NO_COMPU_METHOD") {
    return "/begin AXIS_DESCR STD_AXIS NO_INPUT_QUANTITY " + conversion + " " + std::to_string(n) +
           " 0 10 /end AXIS_DESCR ";
}

// Reduces the structure to addresses, nested as component, row, cell. A component without rows
// stays in the result as an empty entry, so component positions still match the layout; the
// RESERVED case below relies on that.
std::vector<Rows> Addresses(const A2lStructureData& data) {
    std::vector<Rows> out;
    for (const auto& component : data.components) {
        Rows rows;
        for (const auto& row : component) {
            auto& r = rows.emplace_back();
            for (const A2lDataCell& cell : row) r.push_back(cell.address);
        }
        out.push_back(rows);
    }
    return out;
}

// Takes the cells' values as doubles, after conversion: a raw 10 under Twice comes out as 20.
std::vector<std::vector<double>> Values(const std::vector<std::vector<A2lDataCell>>& rows) {
    std::vector<std::vector<double>> out;
    for (const auto& row : rows) {
        auto& r = out.emplace_back();
        for (const A2lDataCell& cell : row) r.push_back(cell.asDouble());
    }
    return out;
}

// Shared head of the test modules. MSB_LAST means little-endian data, and no alignment is given,
// so the default alignments apply unless a record layout overrides them. Twice maps a raw value v
// to 2 * v + 0.
const std::string kCommon = "/begin MOD_COMMON \"\" BYTE_ORDER MSB_LAST /end MOD_COMMON\n"
                            "/begin COMPU_METHOD Twice \"\" LINEAR \"%4.1\" \"\" COEFFS_LINEAR 2 0 /end COMPU_METHOD\n";

}  // namespace

// A row of cells runs along X, and there is one row per Y point, whatever order memory uses. With
// 3 X points, 2 Y points and UWORD values, ROW_DIR puts (x, y) at 2 * (3 * y + x), so row 1 starts
// at 0x1006; COLUMN_DIR puts it at 2 * (2 * x + y), so x = 1 in row 0 is at 0x1004.
TEST(A2lSignalLayout, IndexModesAndIndexOrder) {
    const struct {
        // In an ALTERNATE_WITH mode each axis point is stored next to its own values, with no
        // padding between. With a UBYTE X point and two UWORD values the stride is 1 + 2 * 2 = 5,
        // hence X points at 0x1000, 0x1005 and 0x100A. Alternating with Y gives 1 + 3 * 2 = 7.
        const char* layout;
        std::string axes;
        // INDEX_DECR turns round the axis points and the values that belong to them. For X each
        // row runs backwards (0x1008, 0x1006, 0x1004); for Y the rows change places, so row 0 is
        // at 0x1008 and row 1 at 0x1002. Components follow the position numbers in the layout.
        std::vector<Rows> addresses;  // per component
        // Includes padding and reserved bytes. Three UBYTE points end at offset 3, the UWORD
        // values are aligned to 4, and 4 + 12 = 16. In the last case 12 bytes of values, 4
        // reserved and 6 of axis points make 22.
        std::uint32_t total;
    } cases[] = {
        {"FNC_VALUES 1 UWORD ROW_DIR DIRECT", Fix(3) + Fix(2),
         {{{0x1000, 0x1002, 0x1004}, {0x1006, 0x1008, 0x100A}}}, 12},
        {"FNC_VALUES 1 UWORD COLUMN_DIR DIRECT", Fix(3) + Fix(2),
         {{{0x1000, 0x1004, 0x1008}, {0x1002, 0x1006, 0x100A}}}, 12},
        {"AXIS_PTS_X 1 UBYTE INDEX_INCR DIRECT FNC_VALUES 2 UWORD ALTERNATE_WITH_X DIRECT", Std(3) + Fix(2),
         {{{0x1000, 0x1005, 0x100A}}, {{0x1001, 0x1006, 0x100B}, {0x1003, 0x1008, 0x100D}}}, 15},
        {"FNC_VALUES 1 UWORD ALTERNATE_WITH_X DIRECT AXIS_PTS_X 2 UBYTE INDEX_INCR DIRECT", Std(3) + Fix(2),
         {{{0x1000, 0x1005, 0x100A}, {0x1002, 0x1007, 0x100C}}, {{0x1004, 0x1009, 0x100E}}}, 15},
        {"AXIS_PTS_Y 1 UBYTE INDEX_INCR DIRECT FNC_VALUES 2 UWORD ALTERNATE_WITH_Y DIRECT", Fix(3) + Std(2),
         {{{0x1000, 0x1007}}, {{0x1001, 0x1003, 0x1005}, {0x1008, 0x100A, 0x100C}}}, 14},
        {"AXIS_PTS_X 1 UBYTE INDEX_DECR DIRECT FNC_VALUES 2 UWORD ROW_DIR DIRECT", Std(3) + Fix(2),
         {{{0x1002, 0x1001, 0x1000}}, {{0x1008, 0x1006, 0x1004}, {0x100E, 0x100C, 0x100A}}}, 16},
        {"AXIS_PTS_Y 1 UBYTE INDEX_DECR DIRECT FNC_VALUES 2 UWORD ROW_DIR DIRECT", Fix(3) + Std(2),
         {{{0x1001, 0x1000}}, {{0x1008, 0x100A, 0x100C}, {0x1002, 0x1004, 0x1006}}}, 14},
        {"FNC_VALUES 1 UWORD ROW_DIR DIRECT RESERVED 2 LONG AXIS_PTS_X 3 UWORD INDEX_INCR DIRECT", Std(3) + Fix(2),
         {{{0x1000, 0x1002, 0x1004}, {0x1006, 0x1008, 0x100A}}, {}, {{0x1010, 0x1012, 0x1014}}}, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // A new database for each case, as they all define the same names L and Map.
        A2lDatabase db;
        Load(db, kCommon + "/begin RECORD_LAYOUT L " + c.layout + " /end RECORD_LAYOUT\n" +
                     Characteristic("Map", "MAP", "0x1000", "L", c.axes));
        A2lStructureData data;
        // No memory image is passed: these layouts store no axis counts, so the addresses follow
        // from the description alone.
        ASSERT_EQ(db.getSignalStructureData(db.findSignal("Map"), nullptr, 0, data), R::OK);
        EXPECT_EQ(Addresses(data), c.addresses);
        EXPECT_EQ(data.startAddress, 0x1000u);
        EXPECT_EQ(data.totalSize, c.total);
        A2lSignalAddress address;
        EXPECT_EQ(db.getSignalAddress(db.findSignal("Map"), address), R::OK);
        // The address query must agree with the size found by building the structure.
        EXPECT_EQ(address.size, c.total);
    }
}

TEST(A2lSignalLayout, IndexModeFailures) {
    const struct {
        const char* type;
        const char* layout;
        R rc;
        // The expected log line, which starts with the signal's name; null means the log is not
        // checked for that case.
        const char* message;
    } cases[] = {
        {"VAL_BLK", "FNC_VALUES 1 UWORD ALTERNATE_WITH_X DIRECT", R::OK, nullptr},  // a block has no index mode
        {"CURVE", "FNC_VALUES 1 UWORD ALTERNATE_WITH_X DIRECT", R::FAIL,
         "C IndexMode = ALTERNATE_WITH_X, but axis X not in layout!"},
        {"CURVE", "AXIS_PTS_Y 1 UBYTE INDEX_INCR DIRECT FNC_VALUES 2 UWORD ALTERNATE_WITH_Y DIRECT", R::FAIL,
         "C IndexMode = ALTERNATE_WITH_Y, but signal type not support!"},
        {"CURVE", "FNC_VALUES 1 UWORD ALTERNATE_CURVES DIRECT", R::NOT_SUPPORT, "C index mode 1 not support!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        A2lDatabase db;
        // Every type gets two axis descriptions, so the ALTERNATE_WITH_Y curve is refused for its
        // signal type even though a Y axis is described and its points are in the layout.
        Load(db, kCommon + "/begin RECORD_LAYOUT L " + c.layout + " /end RECORD_LAYOUT\n" +
                     Characteristic("C", c.type, "0", "L", Fix(2) + Fix(2)));
        a2ltest::LogCapture capture;
        A2lStructureData data;
        EXPECT_EQ(db.getSignalStructureData(db.findSignal("C"), nullptr, 0, data), c.rc);
        if (c.message) {
            EXPECT_EQ(capture.messages(), std::vector<std::string>{c.message});
        }
    }
}

TEST(A2lSignalLayout, StoredAxisCountsAndValues) {
    // The same image is read under both layouts. Packed, the values follow the points actually
    // stored; static, each part keeps the room for the maximum of 5 points, so the offsets do not
    // depend on the stored count.
    for (bool isStatic : {false, true}) {
        SCOPED_TRACE(isStatic ? "static" : "packed");
        A2lDatabase db;
        Load(db, kCommon + "/begin RECORD_LAYOUT L NO_AXIS_PTS_X 1 UBYTE AXIS_PTS_X 2 UBYTE INDEX_INCR DIRECT\n"
                           "  FNC_VALUES 3 UBYTE ROW_DIR DIRECT " +
                     (isStatic ? "STATIC_RECORD_LAYOUT" : "") + " /end RECORD_LAYOUT\n" +
                     Characteristic("C", "CURVE", "0x2000", "L", Std(5, "Twice")));
        const A2lSignalNode* curve = db.findSignal("C");
        // The first byte is the stored count, 2, and the points 10 and 20 follow. The packed
        // values start at offset 1 + 2 = 3 (7, 8) and the static ones at 1 + 5 = 6 (10, 11).
        const Bytes image{2, 10, 20, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        A2lStructureData data;
        ASSERT_EQ(db.getSignalStructureData(curve, image.data(), image.size(), data), R::OK);
        // The stored count is a component of its own, ahead of the points and the values.
        ASSERT_EQ(data.components.size(), 3u);
        EXPECT_EQ(Values(data.components[0]), (std::vector<std::vector<double>>{{2}}));
        EXPECT_EQ(Values(data.components[1]), (std::vector<std::vector<double>>{{20, 40}}));  // converted
        if (!isStatic) {
            EXPECT_EQ(Addresses(data)[2], (Rows{{0x2003, 0x2004}}));  // right after the two points
            EXPECT_EQ(Values(data.components[2]), (std::vector<std::vector<double>>{{7, 8}}));
            // 1 count byte + 2 points + 2 values.
            EXPECT_EQ(data.totalSize, 5u);
        } else {
            EXPECT_EQ(Addresses(data)[2], (Rows{{0x2006, 0x2007}}));  // after room for five points
            EXPECT_EQ(Values(data.components[2]), (std::vector<std::vector<double>>{{10, 11}}));
            // 1 count byte + 5 points + 5 values, though just two of each are in use and shown as
            // cells.
            EXPECT_EQ(data.totalSize, 11u);
        }
        std::uint64_t count = 0;
        std::vector<std::uint32_t> sizes;
        // With the image, the dimension is the stored count, not the maximum of 5 in the axis
        // description.
        EXPECT_EQ(db.getSignalDimension(curve, &sizes, count, image.data(), image.size()), R::OK);
        EXPECT_EQ(sizes, std::vector<std::uint32_t>{2});
        EXPECT_EQ(db.getSignalDimension(curve, &sizes, count), R::OK);  // no image: the maximum
        EXPECT_EQ(count, 5u);

        // Without an image the stored count is unknown.
        EXPECT_EQ(db.getSignalStructureData(curve, nullptr, 0, data), R::PARAM_IN);
        // getSignalAddress takes no image, so it cannot tell the size of a record whose axis count
        // is stored in memory; it fails, and the signal does not count as DAQ capable.
        A2lSignalAddress address;
        EXPECT_EQ(db.getSignalAddress(curve, address), R::PARAM_IN);
        EXPECT_EQ(db.isSignalDaqCapable(curve), false);
        // An image that ends before a component.
        EXPECT_EQ(db.getSignalStructureData(curve, image.data(), 3, data), R::DATA_BUFFER_TOO_SMALL);
    }
}

// Shows which source wins when a signal has more than one address or extension, how alignment
// moves the parts of a record, and which signals can be measured by DAQ. Names such as
// Al_FNC_VALUES find a single component of a structured signal.
TEST(A2lSignalLayout, AddressesAndDaqCapability) {
    A2lDatabase db;
    Load(db, kCommon +
                 "/begin RECORD_LAYOUT Val FNC_VALUES 1 UBYTE ROW_DIR DIRECT /end RECORD_LAYOUT\n"
                 "/begin RECORD_LAYOUT Aligned IDENTIFICATION 1 UBYTE FNC_VALUES 2 ULONG ROW_DIR DIRECT "
                 "/end RECORD_LAYOUT\n"
                 "/begin RECORD_LAYOUT Packed IDENTIFICATION 1 UBYTE FNC_VALUES 2 ULONG ROW_DIR DIRECT "
                 "ALIGNMENT_LONG 2 /end RECORD_LAYOUT\n"
                 "/begin RECORD_LAYOUT Blk FNC_VALUES 1 UWORD ROW_DIR DIRECT /end RECORD_LAYOUT\n" +
                 Measurement("Kp", "UBYTE",
                             "ECU_ADDRESS 0x1000 ECU_ADDRESS_EXTENSION 1 "
                             "/begin IF_DATA ASAP1B_CCP KP_BLOB 0 0x2000 1 /end IF_DATA") +
                 Measurement("Canape", "UWORD",
                             "ECU_ADDRESS 0x1000 /begin IF_DATA CANAPE_EXT 100 LINK_MAP \"x\" 0x5000 3 0 0 1 1 0 "
                             "/end IF_DATA") +
                 Characteristic("Dp", "VALUE", "0x3000", "Val",
                                "/begin IF_DATA ASAP1B_CCP DP_BLOB 2 0x4000 4 /end IF_DATA") +
                 Characteristic("DpExt", "VALUE", "0x3000", "Val",
                                "ECU_ADDRESS_EXTENSION 5 /begin IF_DATA ASAP1B_CCP DP_BLOB 2 0x4000 4 /end IF_DATA") +
                 Measurement("Matrix", "ULONG", "ECU_ADDRESS 0x10 MATRIX_DIM 2 3") +
                 Measurement("One", "ULONG", "ECU_ADDRESS 0x10 ARRAY_SIZE 1") +
                 Measurement("F64", "FLOAT64_IEEE", "ECU_ADDRESS 0x10") +
                 Measurement("Three", "SWORD", "ECU_ADDRESS 0x10 ARRAY_SIZE 3") +
                 Measurement("Huge", "ULONG", "MATRIX_DIM 65536 65536") +
                 Characteristic("Al", "VALUE", "0x1000", "Aligned") +
                 Characteristic("Pk", "VALUE", "0x1000", "Packed") +
                 Characteristic("Blk", "VAL_BLK", "0x100", "Blk", "MATRIX_DIM 2 3 2"));
    const struct {
        const char* name;
        R rc;
        // For a measurement the address in the IF_DATA block replaces ECU_ADDRESS: Kp has 0x1000
        // but reports 0x2000, and Canape reports the LINK_MAP address 0x5000. For a characteristic
        // the DP_BLOB address is not used: Dp stays at 0x3000.
        std::uint32_t address;
        // Kp takes the blob's extension 0 over its own 1, together with the blob's address. A
        // characteristic works the other way round: Dp has no extension and gets 2 from the blob,
        // while DpExt keeps its own 5.
        std::int32_t extension;
        // Al has a UBYTE identification, then a ULONG aligned to offset 4, so 4 + 4 = 8 bytes.
        // ALIGNMENT_LONG 2 moves the value of Pk to offset 2, which makes 6. Huge would need 65536
        // * 65536 * 4 bytes and is capped at the largest 32-bit value instead of wrapping to 0.
        std::uint32_t size;
        // True in this table for single elements of 1, 2 or 4 bytes. An array of length 1 counts
        // as a single element (One); the 8-byte F64, the arrays and the whole records Al and Pk do
        // not qualify, though the value component of each record does.
        bool daq;
    } cases[] = {
        {"Kp", R::OK, 0x2000, 0, 1, true},
        {"Canape", R::OK, 0x5000, 3, 2, true},
        {"Dp", R::OK, 0x3000, 2, 1, true},
        {"DpExt", R::OK, 0x3000, 5, 1, true},
        {"Matrix", R::OK, 0x10, 0, 24, false},
        {"One", R::OK, 0x10, 0, 4, true},
        {"F64", R::OK, 0x10, 0, 8, false},
        {"Three", R::OK, 0x10, 0, 6, false},
        {"Huge", R::OK, 0, 0, 0xFFFFFFFFu, false},
        {"Al", R::OK, 0x1000, 0, 8, false},
        {"Al_FNC_VALUES", R::OK, 0x1004, 0, 4, true},
        {"Al_ID", R::OK, 0x1000, 0, 0, false},  // a component without cells
        {"Pk", R::OK, 0x1000, 0, 6, false},
        {"Pk_FNC_VALUES", R::OK, 0x1002, 0, 4, true},
        {"Blk", R::OK, 0x100, 0, 24, false},  // every element of the three dimensions
        {"Blk_FNC_VALUES", R::OK, 0x100, 0, 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const A2lSignalNode* node = db.findSignal(c.name);
        // Fatal, because a null node is itself a valid argument with its own result, checked after
        // the loop, and would blur the cause of a misspelt name.
        ASSERT_NE(node, nullptr);
        A2lSignalAddress address;
        EXPECT_EQ(db.getSignalAddress(node, address), c.rc);
        EXPECT_EQ(address.address, c.address);
        EXPECT_EQ(address.extension, c.extension);
        EXPECT_EQ(address.size, c.size);
        EXPECT_EQ(db.isSignalDaqCapable(node), c.daq);
    }
    A2lSignalAddress address;
    EXPECT_EQ(db.getSignalAddress(nullptr, address), R::PARAM_IN);
    EXPECT_FALSE(db.isSignalDaqCapable(nullptr));
}

// Dimensions come from the axes for curves and maps, from NUMBER or MATRIX_DIM for blocks and
// measurements, and are a single 1 for a plain value.
TEST(A2lSignalLayout, Dimensions) {
    A2lDatabase db;
    Load(db, kCommon +
                 "/begin RECORD_LAYOUT Val FNC_VALUES 1 UBYTE ROW_DIR DIRECT /end RECORD_LAYOUT\n"
                 "/begin RECORD_LAYOUT AxL AXIS_PTS_X 1 UBYTE INDEX_INCR DIRECT /end RECORD_LAYOUT\n"
                 "/begin RECORD_LAYOUT Fix FIX_NO_AXIS_PTS_X 3 AXIS_PTS_X 1 UBYTE INDEX_INCR DIRECT "
                 "/end RECORD_LAYOUT\n"
                 "/begin AXIS_PTS Ax4 \"\" 0 NO_INPUT_QUANTITY AxL 0 NO_COMPU_METHOD 4 0 10 /end AXIS_PTS\n"
                 "/begin AXIS_PTS Ax8 \"\" 0 NO_INPUT_QUANTITY AxL 0 NO_COMPU_METHOD 8 0 10 /end AXIS_PTS\n"
                 "/begin AXIS_PTS AxFix \"\" 0 NO_INPUT_QUANTITY Fix 0 NO_COMPU_METHOD 8 0 10 /end AXIS_PTS\n" +
                 Characteristic("Map", "MAP", "0", "Val",
                                Fix(5) +
                                    "/begin AXIS_DESCR COM_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD 4 0 1 "
                                    "AXIS_PTS_REF Ax4 /end AXIS_DESCR") +
                 Characteristic("Curve", "CURVE", "0", "Val",
                                "/begin AXIS_DESCR COM_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD 8 0 1 "
                                "AXIS_PTS_REF Ax8 /end AXIS_DESCR") +
                 Characteristic("Blk10", "VAL_BLK", "0", "Val", "NUMBER 10") +
                 Characteristic("Blk231", "VAL_BLK", "0", "Val", "MATRIX_DIM 2 3 1") +
                 Characteristic("Big", "MAP", "0", "Val", Fix(100000) + Fix(100000)) +
                 Characteristic("Value", "VALUE", "0", "Val") + Measurement("Meas", "UBYTE", "MATRIX_DIM 2 3"));
    using Sizes = std::vector<std::uint32_t>;
    // Sizes are listed X first: Map has 5 fixed points on X and 4 from the shared axis Ax4 on Y. A
    // trailing 1 is kept, as in Blk231. For AxFix the layout's FIX_NO_AXIS_PTS_X 3 wins over the 8
    // in the axis itself. A component node such as Map_FNC_VALUES has no dimension of its own.
    const struct {
        const char* name;
        R rc;
        Sizes sizes;
        // The product of the sizes, held to 32 bits: Big has 10^10 elements and reports
        // 0xFFFFFFFF, while its sizes stay exact.
        std::uint64_t count;
    } cases[] = {
        {"Map", R::OK, {5, 4}, 20},
        {"Curve", R::OK, {8}, 8},
        {"Blk10", R::OK, {10}, 10},
        {"Blk231", R::OK, {2, 3, 1}, 6},
        {"Value", R::OK, {1}, 1},
        {"Meas", R::OK, {2, 3}, 6},
        {"AxFix", R::OK, {3}, 3},
        {"Big", R::OK, {100000, 100000}, 0xFFFFFFFFu},  // capped, not wrapped
        {"Map_FNC_VALUES", R::PARAM_IN, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a stale entry to show that the call replaces the contents; on failure the
        // list must come back empty.
        std::vector<std::uint32_t> sizes{99};
        std::uint64_t count = 0;
        EXPECT_EQ(db.getSignalDimension(db.findSignal(c.name), &sizes, count), c.rc);
        EXPECT_EQ(sizes, c.sizes);
        if (c.rc == R::OK) {
            EXPECT_EQ(count, c.count);
        }
    }
    // A structure far too large for memory is refused, not built.
    a2ltest::LogCapture capture;
    A2lStructureData data;
    // The check on the element count comes before any cell is made, and the log names the signal.
    EXPECT_EQ(db.getSignalStructureData(db.findSignal("Big"), nullptr, 0, data), R::FAIL);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"Big has too many elements!"});
    EXPECT_FALSE(db.isSignalDaqCapable(db.findSignal("Big")));
}

// Self refers to itself, A and B to each other, and Map is outside the loop but runs into it
// through A. Each query has to end with an error instead of following the references for ever.
TEST(A2lSignalLayout, AxisReferencesThatLeadBackAreConversionErrors) {
    A2lDatabase db;
    // A CURVE_AXIS takes its points by way of another curve, named by ref; that curve can have
    // such an axis too, which is how a loop can arise.
    auto curveAxis = [](const std::string& ref) {
        return "/begin AXIS_DESCR CURVE_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD 4 0 1 CURVE_AXIS_REF " + ref +
               " /end AXIS_DESCR ";
    };
    Load(db, kCommon + "/begin RECORD_LAYOUT Val FNC_VALUES 1 UBYTE ROW_DIR DIRECT /end RECORD_LAYOUT\n" +
                 Characteristic("Self", "CURVE", "0", "Val", curveAxis("Self")) +
                 Characteristic("A", "CURVE", "0", "Val", curveAxis("B")) +
                 Characteristic("B", "CURVE", "0", "Val", curveAxis("A")) +
                 Characteristic("Map", "MAP", "0", "Val", curveAxis("A") + Fix(2)));
    for (const char* name : {"Self", "A", "Map"}) {
        SCOPED_TRACE(name);
        a2ltest::LogCapture capture;
        std::uint64_t count = 0;
        // The list of sizes is optional; null asks for the element count alone.
        EXPECT_EQ(db.getSignalDimension(db.findSignal(name), nullptr, count), R::CONVERSION_ERR);
        A2lStructureData data;
        EXPECT_EQ(db.getSignalStructureData(db.findSignal(name), nullptr, 0, data), R::CONVERSION_ERR);
        EXPECT_FALSE(db.isSignalDaqCapable(db.findSignal(name)));
    }
}

TEST(A2lSignalLayout, AsciiAndValueCells) {
    A2lDatabase db;
    // Num is written out in full so that it can name Twice as its conversion.
    Load(db, kCommon + "/begin RECORD_LAYOUT Val FNC_VALUES 1 UBYTE ROW_DIR DIRECT /end RECORD_LAYOUT\n" +
                 Characteristic("Text", "ASCII", "0x40", "Val", "NUMBER 4") +
                 "/begin CHARACTERISTIC Num \"\" VALUE 0x50 Val 0 Twice 0 255 /end CHARACTERISTIC\n");
    // The zero byte ends the string, so the x after it must not show up in the text.
    const Bytes text{'a', 'b', 0, 'x'};
    A2lStructureData data;
    ASSERT_EQ(db.getSignalStructureData(db.findSignal("Text"), text.data(), text.size(), data), R::OK);
    ASSERT_EQ(data.components.size(), 1u);
    // An ASCII signal is one cell holding the whole string, not one cell per character. The
    // reference points into data, which later calls fill again, so it must not be used after them.
    const A2lDataCell& cell = data.components[0].at(0).at(0);
    EXPECT_EQ(cell.valueKind, A2lDataCell::Text);
    EXPECT_EQ(cell.text, "ab");
    EXPECT_EQ(cell.address, 0x40u);
    // The cell covers all 4 bytes of the declared length, not just the 2 characters before the
    // zero.
    EXPECT_EQ(cell.size, 4u);
    // Three bytes would include the terminator, but the image must still cover the full declared
    // length.
    EXPECT_EQ(db.getSignalStructureData(db.findSignal("Text"), text.data(), 3, data), R::DATA_BUFFER_TOO_SMALL);

    // A raw 21 under Twice becomes 42.
    const Bytes number{21};
    ASSERT_EQ(db.getSignalStructureData(db.findSignal("Num"), number.data(), number.size(), data), R::OK);
    EXPECT_EQ(Values(data.components[0]), (std::vector<std::vector<double>>{{42}}));
}
