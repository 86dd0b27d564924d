// The signal list of a loaded A2L file: signals, component naming and order, discarded
// signals with their log lines, lookups by name and module, loading and clearing.
#include <gtest/gtest.h>

#include "A2lDatabaseTestSupport.h"
#include "testkit/TestUtil.h"

using a2ldbtest::Characteristic;
using a2ldbtest::ComponentNames;
using a2ldbtest::Load;
using a2ldbtest::LoadModule;
using a2ldbtest::Measurement;
using Names = std::vector<std::string>;

// The layouts give each object a different set of entries, so the names show which entry each
// component came from.
TEST(A2lDatabase, SignalsAndComponentsInOrder) {
    A2lDatabase db;
    Load(db,
         "/begin RECORD_LAYOUT MapL AXIS_PTS_X 1 UBYTE INDEX_INCR DIRECT AXIS_PTS_Y 2 UBYTE INDEX_INCR DIRECT\n"
         "  FNC_VALUES 3 UWORD ROW_DIR DIRECT /end RECORD_LAYOUT\n"
         "/begin RECORD_LAYOUT ValL FNC_VALUES 1 UBYTE ROW_DIR DIRECT /end RECORD_LAYOUT\n"
         "/begin RECORD_LAYOUT AxL AXIS_PTS_X 1 SWORD INDEX_INCR DIRECT /end RECORD_LAYOUT\n" +
             Measurement("Meas", "UBYTE") +
             Characteristic("M", "MAP", "0x1000", "MapL",
                            "/begin AXIS_DESCR STD_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD 3 0 10 /end AXIS_DESCR "
                            "/begin AXIS_DESCR STD_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD 2 0 10 /end AXIS_DESCR") +
             Characteristic("V", "VALUE", "0x2000", "ValL") +
             "/begin AXIS_PTS Ax \"\" 0x3000 NO_INPUT_QUANTITY AxL 0 NO_COMPU_METHOD 4 0 10 /end AXIS_PTS\n");
    // Meas stands first in the text and yet comes third here: signals are grouped by kind, and
    // text order counts within a kind, as M before V shows.
    Names order;
    for (const auto& s : db.signals()) order.push_back(s->name);
    EXPECT_EQ(order, (Names{"M", "V", "Meas", "Ax"}));  // characteristics, measurements, axis points

    const A2lSignalNode* m = db.findSignal("M");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, A2lSignalKind::Characteristic);
    // This is the module that `LoadModule` wraps around the body; that the signal is called M as
    // well is chance.
    EXPECT_EQ(m->module, "M");
    // Components follow the positions of the record layout: 1 is the X axis, 2 the Y axis, 3 the
    // values.
    EXPECT_EQ(ComponentNames(m), (Names{"M_X_AXIS", "M_Y_AXIS", "M_FNC_VALUES"}));
    for (const auto& c : m->components) {
        // A component is found by its own full name, and the lookup returns the very node its
        // parent holds, not a copy.
        EXPECT_EQ(db.findSignal(c->name), c.get());
        EXPECT_EQ(c->kind, A2lSignalKind::Component);
        EXPECT_EQ(c->component()->parentSignal, m);
    }
    // Index 1 is the entry at position 2, AXIS_PTS_Y.
    EXPECT_EQ(m->components[1]->component()->axis, SerializeA2l::AXIS_Y);
    EXPECT_EQ(ComponentNames(db.findSignal("V")), (Names{"V_FNC_VALUES"}));
    // A measurement names no record layout, so it has nothing to split into components.
    EXPECT_TRUE(db.findSignal("Meas")->components.empty());
    EXPECT_EQ(ComponentNames(db.findSignal("Ax")), (Names{"Ax_X_AXIS"}));
    EXPECT_EQ(db.findSignal("Nope"), nullptr);
}

// One layout holds twelve entries at positions 1 to 12. FIX_NO_AXIS_PTS_Y also stands in it, but
// its 3 is a fixed number of points and not a position, so it adds no component.
TEST(A2lDatabase, EveryComponentKindIsNamedAfterItsEntry) {
    A2lDatabase db;
    Load(db,
         "/begin RECORD_LAYOUT All FNC_VALUES 1 UBYTE ROW_DIR DIRECT NO_AXIS_PTS_X 2 UBYTE\n"
         "  AXIS_PTS_Y 3 UBYTE INDEX_INCR DIRECT AXIS_RESCALE_X 4 UBYTE 2 INDEX_INCR DIRECT NO_RESCALE_X 5 UBYTE\n"
         "  IDENTIFICATION 6 UWORD DIST_OP_Z 7 UBYTE OFFSET_4 8 UBYTE SHIFT_OP_5 9 UBYTE SRC_ADDR_X 10 ULONG\n"
         "  RIP_ADDR_W 11 ULONG RESERVED 12 BYTE FIX_NO_AXIS_PTS_Y 3 /end RECORD_LAYOUT\n" +
             Characteristic("C", "CURVE", "0", "All"));
    // Most names are the signal's name and the keyword, but some differ: AXIS_PTS_Y gives Y_AXIS,
    // IDENTIFICATION gives ID, and OFFSET_4 and SHIFT_OP_5 get a Z before their number.
    EXPECT_EQ(ComponentNames(db.findSignal("C")),
              (Names{"C_FNC_VALUES", "C_NO_AXIS_PTS_X", "C_Y_AXIS", "C_AXIS_RESCALE_X", "C_NO_RESCALE_X", "C_ID",
                     "C_DIST_OP_Z", "C_OFFSET_Z4", "C_SHIFT_OP_Z5", "C_SRC_ADDR_X", "C_RIP_ADDR_W", "C_RESERVED"}));
    // The kind leaves out the axis: NO_AXIS_PTS_X is NoAxisPts and DIST_OP_Z is DistOp. The letter
    // or number shows in the name instead.
    std::vector<A2lComponentKind> kinds;
    for (const auto& c : db.findSignal("C")->components) kinds.push_back(c->component()->kind);
    using K = A2lComponentKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::FncValues, K::NoAxisPts, K::AxisPts, K::AxisRescaleX, K::NoRescaleX,
                                     K::Identification, K::DistOp, K::Offset, K::ShiftOp, K::SrcAddr, K::RipAddr,
                                     K::Reserved}));
}

// Two entries claim position 1. The load still succeeds, but the FNC_VALUES entry is lost and V is
// left with the reserved one alone.
TEST(A2lDatabase, SamePositionKeepsTheLaterEntry) {
    A2lDatabase db;
    Load(db, "/begin RECORD_LAYOUT L FNC_VALUES 1 UBYTE ROW_DIR DIRECT RESERVED 1 BYTE /end RECORD_LAYOUT\n" +
                 Characteristic("V", "VALUE", "0", "L"));
    EXPECT_EQ(ComponentNames(db.findSignal("V")), (Names{"V_RESERVED"}));
}

// A discarded signal is logged and named in the load's result, with its record layout and why.
TEST(A2lDatabase, DiscardedSignalsAndTheirLogLines) {
    using Reason = A2lReadNote::Reason;
    // `position` is the missing position for PositionMissing and 0 for the other reasons.
    struct Case {
        std::string layouts;
        std::vector<std::string> messages;
        Reason reason;
        std::uint64_t position;
    };
    // The first layout has positions 1, 2 and 4, so the gap is at 3. The second exists but has
    // only a fixed point count, which takes no position and makes no component. In the third the
    // layout L is not defined at all.
    const Case cases[] = {
        {"/begin RECORD_LAYOUT L FNC_VALUES 1 UBYTE ROW_DIR DIRECT AXIS_PTS_X 2 UBYTE INDEX_INCR DIRECT\n"
         "  RESERVED 4 BYTE /end RECORD_LAYOUT\n",
         {"Can not found position 3 in record layout L!", "Parse signal C failed, discard it!"},
         Reason::PositionMissing, 3},
        {"/begin RECORD_LAYOUT L FIX_NO_AXIS_PTS_X 3 /end RECORD_LAYOUT\n",
         {"No component in record layout L!", "Parse signal C failed, discard it!"}, Reason::EmptyRecordLayout, 0},
        {"", {"Can not found record layout L!", "Parse signal C failed, discard it!"}, Reason::NoRecordLayout, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layouts);
        A2lDatabase db;
        std::vector<a2ltest::LoggedLine> log;
        // Kept needs no record layout, so it must survive in all three cases and shows that only
        // the one signal is dropped.
        ASSERT_EQ(LoadModule(db, c.layouts + Characteristic("C", "VALUE", "0", "L") + Measurement("Kept", "UBYTE"),
                             &log),
                  A2lResultCode::OK);  // a discarded signal does not fail the load
        EXPECT_EQ(db.findSignal("C"), nullptr);
        EXPECT_NE(db.findSignal("Kept"), nullptr);
        // Exactly two lines in a fixed order: the cause from the function that builds the
        // components, then the discard from its caller's loop over the objects.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].origin, "A2lDatabase::createSignalStructrue");
        EXPECT_EQ(log[0].message, c.messages[0]);
        EXPECT_EQ(log[1].origin, "A2lDatabase::createSignals");
        EXPECT_EQ(log[1].message, c.messages[1]);
        // The note is compared as a whole, so fields not set here must have kept their defaults in
        // the load's note too.
        A2lReadNote note;
        note.kind = A2lReadNote::Kind::SignalLeftOut;
        note.name = "CHARACTERISTIC";
        note.other = "C";
        note.layout = "L";
        note.reason = c.reason;
        note.count = c.position;
        EXPECT_EQ(db.readNotes().listed, std::vector<A2lReadNote>{note});
    }
}

// A file whose objects name record layouts it lacks (kept, say, in a file it does not include)
// loads with the signals it could make; the load's result counts those it left out by keyword
// and reason, with the first of each, however many there are.
TEST(A2lDatabase, ObjectsWithoutASignalAreCountedInTheLoadsResult) {
    // Of 81 objects, 54 characteristics and 2 axis point objects name layouts that are not
    // defined. One characteristic and 24 measurements can be made.
    std::string body = "/begin RECORD_LAYOUT Here FNC_VALUES 1 UBYTE ROW_DIR DIRECT /end RECORD_LAYOUT\n";
    for (int i = 0; i < 54; ++i) body += Characteristic("C" + std::to_string(i), "VALUE", "0", "Elsewhere");
    body += Characteristic("Kept", "VALUE", "0", "Here");
    for (int i = 0; i < 2; ++i)
        body += "/begin AXIS_PTS A" + std::to_string(i) + " \"\" 0x10 NO_INPUT_QUANTITY Axes 0 NO_COMPU_METHOD 4 0 10 "
                "/end AXIS_PTS\n";
    for (int i = 0; i < 24; ++i) body += Measurement("M" + std::to_string(i), "UBYTE");
    A2lDatabase db;
    ASSERT_EQ(LoadModule(db, body), A2lResultCode::OK);
    // Kept and the 24 measurements: 1 + 24.
    EXPECT_EQ(db.signals().size(), 25u);
    const A2lReadNotes& notes = db.readNotes();
    // The total over both groups: 54 + 2.
    EXPECT_EQ(notes.count(A2lReadNote::Kind::SignalLeftOut), 56u);
    // All the reasons are alike here, so the keyword alone splits the notes into two groups.
    ASSERT_EQ(notes.groups.size(), 2u);
    EXPECT_EQ(notes.groups[0].count, 54u);
    EXPECT_EQ(notes.groups[0].first.name, "CHARACTERISTIC");
    // Each group keeps its first object as the example, here the one numbered 0.
    EXPECT_EQ(notes.groups[0].first.other, "C0");
    EXPECT_EQ(notes.groups[0].first.layout, "Elsewhere");
    EXPECT_EQ(notes.groups[1].count, 2u);
    EXPECT_EQ(notes.groups[1].first.name, "AXIS_PTS");
    EXPECT_EQ(notes.groups[1].first.other, "A0");
    EXPECT_EQ(notes.groups[1].first.reason, A2lReadNote::Reason::NoRecordLayout);
}

// L is defined in M1 only, while characteristics in both modules name it. The measurement Same
// exists in both, so a lookup by name alone has two candidates.
TEST(A2lDatabase, RecordLayoutIsLookedUpInTheSignalsModuleOnly) {
    A2lDatabase db;
    a2ltest::LogCapture capture;
    ASSERT_EQ(db.loadText("/begin PROJECT P \"\"\n"
                          "/begin MODULE M1 \"\" /begin RECORD_LAYOUT L FNC_VALUES 1 UBYTE ROW_DIR DIRECT "
                          "/end RECORD_LAYOUT " +
                          Characteristic("Here", "VALUE", "0", "L") + Measurement("Same", "UBYTE") +
                          "/end MODULE\n"
                          "/begin MODULE M2 \"\" " +
                          Characteristic("There", "VALUE", "0", "L") + Measurement("Same", "UWORD") +
                          "/end MODULE\n/end PROJECT\n"),
              A2lResultCode::OK);
    EXPECT_NE(db.findSignal("Here"), nullptr);
    // There names L, but its own module M2 has none. The layout in M1 is not borrowed, and the
    // signal is left out while the load still returns OK.
    EXPECT_EQ(db.findSignal("There"), nullptr);
    EXPECT_EQ(db.findSignal("Same")->module, "M1");  // an empty module name finds any module
    EXPECT_EQ(db.findSignal("Same", "M2")->module, "M2");
    // A named module is binding: the lookup does not fall back to M1, where the signal is.
    EXPECT_EQ(db.findSignal("Here", "M2"), nullptr);
    // Compared by address, so the lookups must hand out the model's own objects.
    EXPECT_EQ(db.findModule("M2"), &db.model().project.modules[1]);
    EXPECT_EQ(db.findRecordLayout("L", "M2"), nullptr);
    // For record layouts too, an empty module name searches beyond a single module.
    EXPECT_EQ(db.findRecordLayout("L", ""), &db.model().project.modules[0].recordLayouts[0]);
}

// A layout counts as variable when it stores its number of points or rescale pairs as an entry of
// its own. Either STATIC keyword turns that off, and a fixed number never makes it variable.
TEST(A2lDatabase, VariableLayout) {
    const struct {
        const char* keywords;
        bool variable;
    } cases[] = {
        {"", false},
        {"NO_AXIS_PTS_X 1 UBYTE", true},
        {"NO_AXIS_PTS_X 1 UBYTE STATIC_RECORD_LAYOUT", false},
        {"NO_AXIS_PTS_X 1 UBYTE STATIC_ADDRESS_OFFSETS", false},
        {"NO_RESCALE_X 1 UBYTE", true},
        {"FIX_NO_AXIS_PTS_X 4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keywords);
        A2lDatabase db;
        // The axis entry takes the next free position. NO_AXIS_PTS_X 1 and NO_RESCALE_X 1 contain
        // "_X 1" and occupy position 1, so the axis goes to 2. The empty case and
        // FIX_NO_AXIS_PTS_X 4 occupy none, so it goes to 1. Otherwise the entries would collide at
        // 1, where the later replaces the earlier, or leave position 1 empty.
        const std::string position = std::string(c.keywords).find("_X 1") != std::string::npos ? "2" : "1";
        Load(db, "/begin RECORD_LAYOUT L " + std::string(c.keywords) + " AXIS_PTS_X " + position +
                     " UBYTE INDEX_INCR DIRECT /end RECORD_LAYOUT\n"
                     "/begin AXIS_PTS A \"\" 0 NO_INPUT_QUANTITY L 0 NO_COMPU_METHOD 4 0 10 /end AXIS_PTS\n");
        ASSERT_NE(db.findSignal("A"), nullptr);
        EXPECT_EQ(db.findSignal("A")->variableLayout, c.variable);
    }
}

// One database object goes through all the steps, so each one also shows what the step before left
// behind.
TEST(A2lDatabase, LoadFromFileAndClear) {
    testkit::TempDir dir;
    const std::string first = dir.path() + "/first.a2l";
    const std::string second = dir.path() + "/second.a2l";
    // The first file starts with the UTF-8 byte-order mark, which must not disturb the parsing;
    // the second has none.
    testkit::WriteFile(first, "\xEF\xBB\xBF" + a2ltest::WrapModule(Measurement("One", "UBYTE")));
    testkit::WriteFile(second, a2ltest::WrapModule(Measurement("Two", "UBYTE")));
    testkit::WriteFile(dir.path() + "/empty.a2l", "");

    A2lDatabase db;
    a2ltest::LogCapture capture;
    ASSERT_EQ(db.load(first), A2lResultCode::OK);
    EXPECT_EQ(db.path(), first);
    EXPECT_NE(db.findSignal("One"), nullptr);
    ASSERT_EQ(db.load(second), A2lResultCode::OK);
    EXPECT_EQ(db.findSignal("One"), nullptr);  // the first file's signals are gone
    EXPECT_NE(db.findSignal("Two"), nullptr);
    EXPECT_EQ(db.signals().size(), 1u);

    // A failed load does not keep the old content: the signals of the second file are gone
    // afterwards.
    EXPECT_EQ(db.load(dir.path() + "/missing.a2l"), A2lResultCode::FILE_ACCESS);
    EXPECT_TRUE(db.signals().empty());
    // A file that exists but is empty gives the same code as one that is missing.
    EXPECT_EQ(db.load(dir.path() + "/empty.a2l"), A2lResultCode::FILE_ACCESS);
    // The text breaks off inside the module header, which is a syntax error and not an access
    // error.
    EXPECT_EQ(db.loadText("/begin PROJECT P \"\" /begin MODULE"), A2lResultCode::A2L_SYNTAX);
    EXPECT_TRUE(db.signals().empty());

    // Loading works again after three failures, and it gives `clear` something to remove.
    ASSERT_EQ(db.load(second), A2lResultCode::OK);
    db.clear();
    EXPECT_TRUE(db.signals().empty());
    EXPECT_EQ(db.findSignal("Two"), nullptr);
    // Besides the signals, `clear` resets the path and the model.
    EXPECT_EQ(db.path(), "");
    EXPECT_TRUE(db.model().project.modules.empty());
}

// Runs the queries of the database over each node of a real file, components included, to show
// that they cope with whatever mix of objects it holds.
TEST(A2lDatabase, SampleFileSignalsAnswerEveryQuery) {
    A2lDatabase db;
    a2ltest::LogCapture capture;
    ASSERT_EQ(db.load(testkit::TestDataDir() + "/a2l/ASAP2_Demo_V161.a2l"), A2lResultCode::OK);
    const A2lModule& m = db.model().project.modules.at(0);
    // A discarded signal logs a line with the word discard, so none may appear.
    for (const std::string& line : capture.messages()) EXPECT_EQ(line.find("discard"), std::string::npos) << line;
    // Each characteristic, measurement and axis point object has become one signal; components are
    // not counted in `signals()`.
    EXPECT_EQ(db.signals().size(), m.characteristics.size() + m.measurements.size() + m.axisPtses.size());

    // Signals and their components in one flat list, as the queries take either.
    std::vector<const A2lSignalNode*> all;
    for (const auto& s : db.signals()) {
        all.push_back(s.get());
        for (const auto& c : s->components) all.push_back(c.get());
    }
    std::size_t withAddress = 0;
    for (const A2lSignalNode* node : all) {
        SCOPED_TRACE(node->name);
        // Holds only if no two nodes of a module share a name, components included.
        EXPECT_EQ(db.findSignal(node->name, node->module), node);
        EXPECT_EQ(db.getSignalName(node), node->name);
        SerializeA2l::ByteOrder order = SerializeA2l::BO_UNKNOWN;
        EXPECT_EQ(db.getSignalByteOrder(node, order), A2lResultCode::OK);
        SerializeA2l::DataType type = SerializeA2l::DT_UNKNOWN;
        const A2lResultCode typeRc = db.getSignalDataType(node, type);
        // A component may fail to give a type without further check; for a signal the failure must
        // have the reason below.
        if (node->kind != A2lSignalKind::Component && typeRc != A2lResultCode::OK) {
            // Only a layout without axis points and values (rescale pairs alone) has no type.
            const A2lRecordLayout* layout = db.recordLayoutOfSignal(node);
            ASSERT_NE(layout, nullptr);
            EXPECT_TRUE(layout->axisPtsMap.empty() && !layout->fncValues.valid);
            EXPECT_EQ(typeRc, A2lResultCode::RECORD_LAYOUT_ERR);
        }
        // The results of these queries are not checked, apart from counting the addresses found;
        // what counts is that they can be asked of each node.
        db.isSignalWritable(node);
        db.getSignalPhysUnit(node);
        db.getSignalLongIdentifier(node);
        double lower = 0, upper = 0;
        db.getSignalLimits(node, lower, upper);
        A2lVerbalTable table;
        db.getSignalVerbalTable(node, table);
        std::uint64_t count = 0;
        std::vector<std::uint32_t> sizes;
        db.getSignalDimension(node, &sizes, count);
        A2lSignalAddress address;
        if (db.getSignalAddress(node, address) == A2lResultCode::OK) ++withAddress;
        db.isSignalDaqCapable(node);
        // 4096 bytes of value 1 stand in for the memory the values are read from.
        const std::vector<std::uint8_t> image(4096, 1);
        double value = 0;
        // A single value is asked of components and of signals without any; a signal that has
        // components is read as a structure below.
        if (node->components.empty() || node->kind == A2lSignalKind::Component)
            db.calcSignalPhysicsValue(node, image.data(), image.size(), value);
        A2lStructureData data;
        if (!node->components.empty()) db.getSignalStructureData(node, image.data(), image.size(), data);
    }
    // More than half must have an address: of 11 nodes at least 6, as 11 / 2 is 5.
    EXPECT_GT(withAddress, all.size() / 2);
    // Asking a measurement for its address succeeds even where the file gives none, so the value
    // is compared only where the model marks it as valid.
    for (const A2lMeasurement& meas : m.measurements) {
        A2lSignalAddress address;
        EXPECT_EQ(db.getSignalAddress(db.findSignal(meas.name), address), A2lResultCode::OK);
        if (meas.ecuAddressValid) {
            EXPECT_EQ(address.address, meas.ecuAddress) << meas.name;
        }
    }
}
