// The export of a parsed A2L model into the SerializeA2l messages: the bytes of small roots,
// the always-present skeleton, the rules that shape lists and one-ofs, the UTF-8 repair of
// legacy text, and whole files read back by the outside decoder.
#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "foundation/Base64.h"
#include "foundation/Sha1.h"
#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lProtoExporter.h"
#include "testkit/TestUtil.h"

namespace sa = SerializeA2l;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;

namespace {

// Joins the bytes as two-digit uppercase pairs with one space between them and none at the ends,
// so n bytes give 3n - 1 characters. Tests that cut pieces out of the result count on this: 5
// bytes are 14 characters, 9 bytes are 26.
std::string Hex(const std::string& bytes) {
    std::string out;
    // The longest piece is a space, two digits and the closing NUL, which fills the four bytes
    // exactly.
    char buf[4];
    // Unsigned on purpose: a plain char above 0x7F may be negative and would print as more than
    // two digits.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

// What the signal recording does with a message: size it, then write a buffer of that size.
std::string Serialize(const google::protobuf::Message& m) {
    std::string buf(m.ByteSizeLong(), '\0');
    // A failed write is reported without stopping, so the caller still gets a buffer of the
    // computed size.
    EXPECT_TRUE(m.SerializeToArray(buf.data(), static_cast<int>(buf.size())));
    return buf;
}

// Parses and exports in one go. The model dies at the return, so the root handed back has to hold
// its own copies of the texts. A parse that fails marks the test as failed, but the export still
// runs on whatever the model holds by then.
sa::ASAP2 ExportText(const std::string& text) {
    a2ltest::LogCapture capture;
    A2lAsap2 model;
    EXPECT_EQ(ParseA2lText(text, model), A2lResultCode::OK) << text;
    sa::ASAP2 root;
    ExportA2lToProto(model, root);
    return root;
}

// The exported message of one module made from `body`.
sa::Module ExportModuleBody(const std::string& body) {
    sa::ASAP2 root = ExportText(a2ltest::WrapModule(body));
    // The ASSERT macros need a function returning void, so a wrong module count is reported by
    // hand and an empty message returned, which lets the caller's checks run without indexing into
    // a missing module.
    if (root.project().modules_size() != 1) {
        ADD_FAILURE() << "no module from: " << body;
        return {};
    }
    // Returned by value, because the root that owns the module ends with this function.
    return root.project().modules(0);
}

// One-line text form of a message. Fields holding zero are left out by the printer, so an expected
// text lists just the non-zero values and the sub-messages that are present, and a message of
// zeros gives an empty string.
std::string Short(const google::protobuf::Message& m) {
    google::protobuf::TextFormat::Printer printer;
    // Single-line mode puts a space after each item, the last one too; the loop below strips it so
    // expected texts can end cleanly.
    printer.SetSingleLineMode(true);
    std::string out;
    printer.PrintToString(m, &out);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Every field of every message type in the tree that holds something (a value other than its
// default, a present sub-message, a list element) in at least one message of its type.
void CollectSetFields(const Message& m, std::map<std::string, std::set<std::string>>& set) {
    // The reference stays good while the recursion adds other types, since inserting into a
    // std::map moves no existing element. The lookup also makes an entry for a type whose messages
    // hold nothing, so a missing entry means the type was not reached at all.
    std::set<std::string>& names = set[m.GetDescriptor()->full_name()];
    std::vector<const FieldDescriptor*> fields;
    m.GetReflection()->ListFields(m, &fields);
    for (const FieldDescriptor* f : fields) {
        // Noted before the look at the type, so a present but empty sub-message, or a list of
        // empty elements, counts as set.
        names.insert(f->name());
        if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
        // Reflection has separate accessors for single and repeated fields, and using the wrong
        // kind aborts the program.
        if (!f->is_repeated()) {
            CollectSetFields(m.GetReflection()->GetMessage(m, f), set);
            continue;
        }
        for (int i = 0; i < m.GetReflection()->FieldSize(m, f); ++i)
            CollectSetFields(m.GetReflection()->GetRepeatedMessage(m, f, i), set);
    }
}

// "Type.field" for every field of every message type of the schema.
std::set<std::string> AllSchemaFields() {
    std::set<std::string> out;
    // A std::function and not a plain lambda, because it calls itself for nested types and needs a
    // name it can capture by reference.
    std::function<void(const Descriptor*)> add = [&](const Descriptor* d) {
        for (int i = 0; i < d->field_count(); ++i) out.insert(d->full_name() + "." + d->field(i)->name());
        for (int i = 0; i < d->nested_type_count(); ++i) add(d->nested_type(i));
    };
    // Starts from the schema file and not from the fields of ASAP2, so a message type that no root
    // leads to is listed as well and shows up as unset in the test that compares against this.
    const auto* file = sa::ASAP2::descriptor()->file();
    for (int i = 0; i < file->message_type_count(); ++i) add(file->message_type(i));
    return out;
}

// Runs the protoc found on the path over the bytes. It reads the .proto from the source tree and
// not the classes linked into the test, so it is an independent reader. The message comes on its
// standard input, hence the detour over a temporary file, whose directory object has to live until
// the command has returned.
testkit::CommandResult ProtocDecode(const std::string& bytes) {
    testkit::TempDir dir;
    EXPECT_TRUE(testkit::WriteFile(dir.file("model.bin"), bytes));
    return testkit::RunCommand("protoc --decode=SerializeA2l.ASAP2 --proto_path=" +
                               testkit::ShellQuote(testkit::SourceDir() + "/app/a2l") + " SerializeA2l.proto < " +
                               testkit::ShellQuote(dir.file("model.bin")));
}

}  // namespace

// ---- roots and modules --------------------------------------------------------------

TEST(A2lProtoExport, GoldenRootFromParsedText) {
    const sa::ASAP2 root = ExportText("ASAP2_VERSION 1 61\n/begin PROJECT \"\" \"\"\n/end PROJECT\n");
    const std::string bytes = Serialize(root);
    // Reads by the wire format as key, length, content: 0A is field 1 with 5 bytes, the ASCII of
    // 1.6.1 made from the version numbers 1 and 61; 1A is field 3 with 4 bytes, the project. Its
    // last two bytes, 22 00, are a sub-message that is present but empty.
    EXPECT_EQ(Hex(bytes), "0A 05 31 2E 36 2E 31 1A 04 08 01 22 00");
    EXPECT_EQ(Base64Encode(bytes), "CgUxLjYuMRoECAEiAA==");
}

TEST(A2lProtoExport, EmptyModuleCarriesItsAlwaysPresentParts) {
    const sa::ASAP2 root =
        ExportText("ASAP2_VERSION 1 61\n/begin PROJECT \"\" \"\"\n/begin MODULE \"\" \"\"\n/end MODULE\n/end PROJECT\n");
    ASSERT_EQ(root.project().modules_size(), 1);
    // A copy, because the XCP part is emptied further down.
    sa::Module m = root.project().modules(0);
    const std::string bytes = Hex(Serialize(m));
    // Every part but the XCP skeleton holds only zeros, so it is written empty.
    EXPECT_EQ(bytes.substr(0, 14), "1A 00 22 00 2A");
    // The last 26 characters are 9 bytes, three empty parts of 3 bytes each. Field numbers above
    // 15 need a two-byte key: 9A 01 is the varint 154, that is 19 * 8 + 2, so field 19 with a
    // length in front.
    EXPECT_EQ(bytes.substr(bytes.size() - 26), "9A 01 00 A2 01 00 F2 01 00");
    // Emptying a sub-message through its mutable pointer leaves it present in the parent, so its
    // key 2A stays and is now followed by length 00. That makes the whole module short enough to
    // compare in one piece.
    m.mutable_asap1bxcp()->Clear();
    EXPECT_EQ(Hex(Serialize(m)), "1A 00 22 00 2A 00 9A 01 00 A2 01 00 F2 01 00");
}

TEST(A2lProtoExport, ModuleWithoutInterfacesHasTheDefaultSkeleton) {
    const sa::Module m = ExportModuleBody("");
    EXPECT_TRUE(m.has_a2ml());
    EXPECT_TRUE(m.has_variantcoding());
    EXPECT_TRUE(m.has_modcommon());
    EXPECT_TRUE(m.has_modpar());
    ASSERT_TRUE(m.has_asap1bccp());
    // Present, yet all zeros: has_ and the content are separate checks, as an empty text alone
    // would not show that the message is there.
    EXPECT_EQ(Short(m.asap1bccp()), "");

    // The same common part is expected three times: under xcp, under its CAN transport and under
    // xcpPlus. What is listed are the start values other than zero; the interleaved member appears
    // without a mode because that mode is the zero value of its enum.
    const std::string common =
        "protocol { byteOrder: BO_MSB_LAST addressGranularity: 1 commMode { interleaved { } } } "
        "daq { granularityOdtEntrySizeDaq: 1 stim { granularityOdtEntrySize: 1 } timestamp { } } "
        "segment { checksum { type: XCT_USER_DEFINED } }";
    EXPECT_EQ(Short(m.asap1bxcp()),
              "xcp { common { " + common +
                  " } can { can { sampleRate: SR_SINGLE syncEdge: SE_SINGLE canfd { syncEdge: SE_SINGLE } } common { " +
                  common + " } } tcp { } udp { } flx { } } xcpPlus { common { " + common + " } }");
}

TEST(A2lProtoExport, RootIsReplacedWholeOnEveryExport) {
    A2lAsap2 model;
    {
        a2ltest::LogCapture capture;
        ASSERT_EQ(ParseA2lText(a2ltest::WrapModule("/begin RECORD_LAYOUT R /end RECORD_LAYOUT"), model),
                  A2lResultCode::OK);
    }
    sa::ASAP2 once;
    ExportA2lToProto(model, once);
    // Filled with an old version and a stale module, then exported into twice. The first export
    // would reveal leftovers, the second a list that is appended to instead of rebuilt.
    sa::ASAP2 twice;
    twice.set_a2mlversion("old");
    twice.mutable_project()->add_modules()->set_name("stale");
    ExportA2lToProto(model, twice);
    ExportA2lToProto(model, twice);
    EXPECT_EQ(Serialize(twice), Serialize(once));
}

// Building the project apart and copying it in with Clear and MergeFrom gives the same bytes
// as building it in place, -0.0 and empty sub-messages included.
TEST(A2lProtoExport, BuildingApartAndMergingGivesTheSameBytes) {
    A2lAsap2 model;
    {
        a2ltest::LogCapture capture;
        ASSERT_EQ(ParseA2lFile(testkit::TestDataDir() + "/a2l/ASAP2_Demo_V161.a2l", model), A2lResultCode::OK);
    }
    A2lModule& first = model.project.modules.at(0);
    ASSERT_FALSE(first.characteristics.empty());
    // -0.0 equals 0.0 in a comparison, so a copy that skips values equal to zero would lose the
    // sign here. The list element below is the other case: list elements are written even when
    // zero, so there just the sign bit is at stake.
    first.characteristics[0].extendedLimits.lowerLimit = -0.0;
    first.compuMethods.at(0).coeffs[5] = -0.0;

    sa::ASAP2 direct;
    ExportA2lToProto(model, direct);

    sa::Project apart;
    A2lProtoExporter::ExportProject(model.project, apart);
    sa::ASAP2 merged;
    // Set by hand, as ExportProject fills the project alone. The a2mlversion of the root stays
    // empty here, so equal bytes also require that the demo file yields none.
    merged.set_asap2version(model.asap2Version);
    // Gives Clear something to remove. MergeFrom adds to lists and leaves fields that are unset in
    // its source alone, so without the Clear old content could survive next to the new.
    merged.mutable_project()->set_name("to be replaced");
    merged.mutable_project()->Clear();
    merged.mutable_project()->MergeFrom(apart);

    EXPECT_EQ(Serialize(merged), Serialize(direct));
    // Both sides of the byte comparison could have lost the sign together, so it is checked on its
    // own; signbit is needed since == cannot tell the two zeros apart.
    EXPECT_TRUE(std::signbit(direct.project().modules(0).characteristics(0).extendedlimits().lowerlimit()));
}

TEST(A2lProtoExport, NegativeZeroIsWrittenPositiveZeroIsNot) {
    A2lCharacteristic c;
    c.extendedLimits.lowerLimit = -0.0;
    sa::Characteristic out;
    A2lProtoExporter::ExportCharacteristic(c, out);
    // Key 11 is 2 * 8 + 1, field 2 as a 64-bit value. Doubles are written low byte first, so the
    // sign bit is the 80 at the end.
    EXPECT_EQ(Hex(Serialize(out.extendedlimits())), "11 00 00 00 00 00 00 00 80");
    c.extendedLimits.lowerLimit = 0.0;
    // Emptied so that nothing left from the first export can account for the second result.
    out.Clear();
    A2lProtoExporter::ExportCharacteristic(c, out);
    EXPECT_EQ(Hex(Serialize(out.extendedlimits())), "");
}

// ---- object records -----------------------------------------------------------------

TEST(A2lProtoExport, ObjectRecords) {
    // One module body and the checks on its exported message. Each body is parsed and exported
    // afresh, so cases share no state. An ASSERT inside a check leaves just that lambda, and the
    // remaining cases still run.
    struct Case {
        std::string body;
        std::function<void(const sa::Module&)> check;
    };
    const Case cases[] = {
        {"/begin COMPU_METHOD None \"\" RAT_FUNC \"%6.2\" \"\" /end COMPU_METHOD\n"
         "/begin COMPU_METHOD Lin \"\" LINEAR \"%6.2\" \"\" COEFFS_LINEAR 2 -1 /end COMPU_METHOD\n"
         "/begin COMPU_METHOD Form \"\" FORM \"%6.2\" \"\" /begin FORMULA \"X1*2\" /end FORMULA /end COMPU_METHOD",
         [](const sa::Module& m) {
             ASSERT_EQ(m.compumethods_size(), 3);
             const sa::CompuMethod& none = m.compumethods(0);
             // Without coefficients both lists still go out at full length, six and two zeros, so
             // a reader has to look at the valid flags and not at the sizes to learn whether
             // coefficients were given.
             EXPECT_FALSE(none.coeffsvalid());
             EXPECT_EQ(std::vector<double>(none.coeffs().begin(), none.coeffs().end()), std::vector<double>(6, 0.0));
             EXPECT_EQ(none.coeffslinear_size(), 2);
             const sa::CompuMethod& lin = m.compumethods(1);
             EXPECT_TRUE(lin.coeffslinearvalid());
             EXPECT_EQ(std::vector<double>(lin.coeffslinear().begin(), lin.coeffslinear().end()),
                       (std::vector<double>{2, -1}));
             EXPECT_EQ(lin.coeffs_size(), 6);
             // The conversion type says that a formula is used, but the FORMULA block read from
             // the text is not passed on.
             EXPECT_EQ(m.compumethods(2).convtype(), sa::CVT_FORM);
             EXPECT_FALSE(m.compumethods(2).has_formula());
         }},
        {"/begin RECORD_LAYOUT R AXIS_PTS_Z 3 UWORD INDEX_INCR DIRECT AXIS_PTS_Y 2 UWORD INDEX_INCR DIRECT\n"
         "  AXIS_PTS_X 1 UBYTE INDEX_DECR DIRECT FIX_NO_AXIS_PTS_X 8 RESERVED 4 WORD RESERVED 5 BYTE\n"
         "/end RECORD_LAYOUT",
         [](const sa::Module& m) {
             ASSERT_EQ(m.recordlayouts_size(), 1);
             const sa::RecordLayout& r = m.recordlayouts(0);
             ASSERT_EQ(r.axisptsmap_size(), 3);
             // The body names the axes as Z, Y, X, and the export lists them as X, Y, Z. The
             // positions were chosen to match, X 1, Y 2 and Z 3, so position i + 1 proves that
             // each entry moved together with its key.
             const sa::AXIS order[] = {sa::AXIS_X, sa::AXIS_Y, sa::AXIS_Z};
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(r.axisptsmap(i).key(), order[i]);
                 EXPECT_TRUE(r.axisptsmap(i).has_axispts());
                 EXPECT_EQ(r.axisptsmap(i).axispts().position(), static_cast<unsigned>(i + 1));
             }
             EXPECT_EQ(r.axisptsmap(0).axispts().indexorder(), sa::IO_INDEX_DECR);
             // One keyword, one entry: the fixed-count map holds no fillers for the axes that were
             // not given.
             ASSERT_EQ(r.fixnoaxisptsmap_size(), 1);
             EXPECT_EQ(r.fixnoaxisptsmap(0).fixnoaxispts().numberofaxispoints(), 8u);
             // Entries of a repeated keyword keep the order of the text: position 4 as WORD, then
             // position 5 as BYTE.
             ASSERT_EQ(r.reserved_size(), 2);
             EXPECT_EQ(r.reserved(0).position(), 4u);
             EXPECT_EQ(r.reserved(1).datasize(), sa::DS_BYTE);
             // No keyword in the body fills these parts; they are sent as present messages all the
             // same.
             EXPECT_TRUE(r.has_fncvalues());
             EXPECT_TRUE(r.has_axisrescalex());
             EXPECT_TRUE(r.has_norescalex());
             EXPECT_TRUE(r.has_id());
         }},
        {"/begin MOD_PAR \"\" ECU_CALIBRATION_OFFSET -16\n"
         "  /begin MEMORY_SEGMENT S \"\" DATA FLASH INTERN 0x100 0x10 1 -1 0 0 0 /end MEMORY_SEGMENT\n"
         "  /begin MEMORY_LAYOUT PRG_DATA 0 0 -1 -1 -1 -1 -1 /end MEMORY_LAYOUT\n"
         "/end MOD_PAR",
         [](const sa::Module& m) {
             // The offset is signed and has a flag of its own, which sets a given offset apart
             // from the zero of an absent one.
             EXPECT_TRUE(m.modpar().ecucalibrationoffsetvalid());
             EXPECT_EQ(m.modpar().ecucalibrationoffset(), -16);
             ASSERT_EQ(m.modpar().memorysegments_size(), 1);
             const sa::MemorySegment& s = m.modpar().memorysegments(0);
             EXPECT_EQ(std::vector<int>(s.offset().begin(), s.offset().end()), (std::vector<int>{1, -1, 0, 0, 0}));
             // The segment has no interface block of its own, so its configuration is present but
             // not valid, and holds one non-zero start value, the checksum type.
             ASSERT_TRUE(s.has_ifcfg());
             EXPECT_FALSE(s.ifcfg().valid());
             EXPECT_EQ(Short(s.ifcfg()), "checksum { type: XCT_USER_DEFINED }");
             EXPECT_EQ(m.modpar().memorylayouts(0).offset_size(), 5);
         }},
        {"/begin CHARACTERISTIC C \"\" VALUE 0x10 R 0 CM 0 1 BYTE_ORDER MSB_FIRST CALIBRATION_ACCESS NO_CALIBRATION\n"
         "  ECU_ADDRESS_EXTENSION 2 /end CHARACTERISTIC\n"
         "/begin CHARACTERISTIC C \"\" VALUE 0x10 R 0 CM 0 1 BYTE_ORDER MSB_FIRST CALIBRATION_ACCESS NO_CALIBRATION\n"
         "  ECU_ADDRESS_EXTENSION 2 /end CHARACTERISTIC",
         [](const sa::Module& m) {
             // Two records of the same name are both kept, neither merged nor dropped.
             ASSERT_EQ(m.characteristics_size(), 2);
             const sa::Characteristic& c = m.characteristics(0);
             EXPECT_EQ(c.byteorder(), sa::BO_MSB_FIRST);
             EXPECT_EQ(c.calibaccesstype(), sa::CAT_NO_CALIBRATION);
             EXPECT_TRUE(c.ecuaddressextensionvalid());
             EXPECT_EQ(c.ecuaddressextension(), 2);
             // None of these five parts is mentioned in the body, yet each has to be present.
             EXPECT_TRUE(c.has_dependentchara() && c.has_extendedlimits() && c.has_maxrefresh() &&
                         c.has_symbollink() && c.has_virtualchara());
             EXPECT_TRUE(MessageDifferencer::Equals(c, m.characteristics(1)));
         }},
        {"/begin IF_DATA ABC p1 p2 /begin B1 q1 /begin B2 r1 r2 /end B2 /end B1 /end IF_DATA",
         [](const sa::Module& m) {
             ASSERT_EQ(m.ifdatas_size(), 1);
             // Names, parameters and nesting survive for an interface the tests give no meaning
             // to. Blocks directly under the IF_DATA go into blocks, those one level deeper into
             // subBlocks.
             EXPECT_EQ(Short(m.ifdatas(0)),
                       "name: \"ABC\" params: \"p1\" params: \"p2\" blocks { name: \"B1\" params: \"q1\" "
                       "subBlocks { name: \"B2\" params: \"r1\" params: \"r2\" } }");
         }},
    };
    for (const Case& c : cases) {
        // Adds the body to each failure message, as the cases have no names.
        SCOPED_TRACE(c.body);
        c.check(ExportModuleBody(c.body));
    }
}

// Calls the module exporter on a record built by hand, to cover lists that no A2L text leads to.
TEST(A2lProtoExport, RecordsTheParserNeverFills) {
    A2lModule module;
    module.frames.resize(3);
    module.typedefAxes.resize(1);
    module.blobs = {"B"};
    module.instances = {"I"};
    A2lUnit unit;
    unit.name = "U";
    module.uints.push_back(unit);
    sa::Module m;
    A2lProtoExporter::ExportModule(module, m);
    EXPECT_EQ(m.frames_size(), 3);
    EXPECT_EQ(Hex(Serialize(m.frames(0))), "");
    EXPECT_EQ(m.typedefaxes_size(), 1);
    // A plain name in the model's list becomes a message with a name field.
    EXPECT_EQ(m.blobs(0).name(), "B");
    EXPECT_EQ(m.instances(0).name(), "I");
    // Sub-messages of a unit are present even though just its name was set.
    EXPECT_TRUE(m.uints(0).has_siexponents());
    EXPECT_TRUE(m.uints(0).has_unitconversion());
    // Empty elements still take their key and a zero length.
    EXPECT_NE(Hex(Serialize(m)).find("6A 00 6A 00 6A 00"), std::string::npos);
    // Here the key takes two bytes: BA 01 is the varint 186, which is 23 * 8 + 2, so field 23, and
    // 00 is its length.
    EXPECT_NE(Hex(Serialize(m)).find("BA 01 00"), std::string::npos);
}

// ---- CCP and XCP --------------------------------------------------------------------

TEST(A2lProtoExport, CommunicationModeMemberFollowsTheMode) {
    // A mode, the valid flag and the text expected for them. The last case uses a number outside
    // the named modes: neither member is sent, and the number itself goes through, since proto3
    // enums accept unknown values.
    struct Case {
        SerializeA2l::XcpCommMode mode;
        bool valid;
        std::string expected;
    };
    const Case cases[] = {
        {sa::XCM_BLOCK, true, "valid: true mode: XCM_BLOCK block { isSlave: true masterMaxBs: 8 masterMinSt: 2 }"},
        {sa::XCM_INTERLEAVED, true, "valid: true interleaved { queueSize: 4 }"},
        {sa::XCM_INTERLEAVED, false, "interleaved { queueSize: 4 }"},  // valid plays no part
        {static_cast<sa::XcpCommMode>(7), true, "valid: true mode: 7"},
    };
    for (const Case& c : cases) {
        A2lXcpCommunicationModeSupport r;
        r.valid = c.valid;
        r.mode = c.mode;
        // Both members are filled in each case, so the one that shows up in the result can have
        // been picked by the mode alone.
        r.block = {true, 8, 2};
        r.interleaved.queueSize = 4;
        sa::XcpCommunicationModeSupport m;
        A2lProtoExporter::ExportXcpCommModeSupport(r, m);
        EXPECT_EQ(Short(m), c.expected);
    }
}

TEST(A2lProtoExport, InterfaceRecords) {
    // The inside of one IF_DATA block and the checks on the module it yields; the loop at the end
    // puts the begin and end around it.
    struct Case {
        std::string ifData;
        std::function<void(const sa::Module&)> check;
    };
    const Case cases[] = {
        {"XCPplus 1\n/begin XCP_ON_CAN 1 TRANSPORT_LAYER_INSTANCE CAN1 BAUDRATE 500000 /end XCP_ON_CAN\n"
         "/begin XCP_ON_CAN 1 TRANSPORT_LAYER_INSTANCE CAN2 BAUDRATE 250000 /end XCP_ON_CAN",
         [](const sa::Module& m) {
             const sa::XcpPlus& x = m.asap1bxcp().xcpplus();
             ASSERT_EQ(x.cans_size(), 2);
             // Each XCP_ON_CAN block becomes an entry of its own, named after its
             // TRANSPORT_LAYER_INSTANCE, so the second block does not overwrite the first.
             EXPECT_EQ(x.cans(0).name(), "CAN1");
             EXPECT_EQ(x.cans(0).can().can().baudrate(), 500000u);
             EXPECT_EQ(x.cans(1).name(), "CAN2");
             EXPECT_TRUE(x.cans(1).can().has_common());
             EXPECT_EQ(x.tcps_size() + x.udps_size() + x.flxs_size() + x.usbs_size(), 0);
         }},
        {"XCP\n/begin DAQ STATIC 1 1 0 OPTIMISATION_TYPE_DEFAULT ADDRESS_EXTENSION_DAQ "
         "IDENTIFICATION_FIELD_TYPE_ABSOLUTE GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 OVERLOAD_INDICATION_EVENT\n"
         "  /begin DAQ_LIST 0 /begin PREDEFINED\n"
         "    /begin ODT 0 ODT_ENTRY 0 1 0 1 0 ODT_ENTRY 1 2 0 1 0 ODT_ENTRY 2 3 0 1 0 /end ODT\n"
         "    /begin ODT 1 ODT_ENTRY 0 4 0 1 0 ODT_ENTRY 1 5 0 1 0 ODT_ENTRY 2 6 0 1 0 /end ODT\n"
         "  /end PREDEFINED /end DAQ_LIST\n"
         "  /begin EVENT e e 0 ODD 1 2 3 4 /end EVENT\n"
         "/end DAQ\n"
         "/begin XCP_ON_CAN 1 SAMPLE_POINT 75 /begin CAN_FD SAMPLE_POINT 80 /end CAN_FD\n"
         "  /begin EVENT_CAN_ID_LIST 3 FIXED 1 FIXED 2 FIXED 3 /end EVENT_CAN_ID_LIST /end XCP_ON_CAN",
         [](const sa::Module& m) {
             const sa::Xcp& x = m.asap1bxcp().xcp();
             const sa::XcpDaq& d = x.common().daq();
             EXPECT_EQ(d.overloadindication(), sa::DOI_EVENT);
             // ADDRESS_EXTENSION_DAQ arrives as the number 3; the cast allows comparing it as a
             // plain number.
             EXPECT_EQ(static_cast<int>(d.addrext()), 3);
             ASSERT_EQ(d.daqlists_size(), 1);
             // The list gives no type, and the event below has the word ODD where its type stands;
             // both come out as DT_DAQ.
             EXPECT_EQ(d.daqlists(0).daqlisttype(), sa::DT_DAQ);
             ASSERT_EQ(d.daqlists(0).predefinedodts_size(), 2);
             ASSERT_EQ(d.daqlists(0).predefinedodts(1).entries_size(), 3);
             // The addresses run from 1 to 6 over both ODTs, so 6 in the last entry of the second
             // shows that no entry slipped into the wrong table.
             EXPECT_EQ(d.daqlists(0).predefinedodts(1).entries(2).address(), 6u);
             EXPECT_EQ(d.daqevents(0).type(), sa::DT_DAQ);
             const sa::CanParameter& can = x.can().can();
             // SAMPLE_POINT occurs at two levels: the 80 inside CAN_FD must not replace the 75 of
             // the block around it.
             EXPECT_EQ(can.samplepoint(), 75u);
             EXPECT_EQ(can.canfd().samplepoint(), 80u);
             // Three FIXED words belong to one event, so they give one list entry with three
             // identifiers and not three entries.
             ASSERT_EQ(can.eventcanidlist_size(), 1);
             EXPECT_EQ(std::vector<unsigned>(can.eventcanidlist(0).fixed().begin(), can.eventcanidlist(0).fixed().end()),
                       (std::vector<unsigned>{1, 2, 3}));
         }},
        {"ASAP1B_CCP /begin TP_BLOB 0x201 0x202 0x7E1 0x7E2 0x39 1 OPTIONAL_CMD 5 /end TP_BLOB\n"
         "/begin RASTER r s 1 3 10 /end RASTER",
         [](const sa::Module& m) {
             // The text has hexadecimal values, the printer decimal ones: 0x201 is 513, 0x7E1 is
             // 2017, 0x39 is 57. Of the raster's numbers 1 3 10, the 1 is the channel, the 3
             // becomes CSE_1MS and the 10 the rate.
             EXPECT_EQ(Short(m.asap1bccp()),
                       "valid: true ccpVersion: 513 blobVersion: 514 croID: 2017 dtoID: 2018 stationAddr: 57 "
                       "byteOrder: 1 daqEvents { name: \"r\" shortName: \"s\" channel: 1 sampeRate: 10 period: CSE_1MS "
                       "} availableOptCmds: 5");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifData);
        c.check(ExportModuleBody("/begin IF_DATA " + c.ifData + "\n/end IF_DATA"));
    }
}

TEST(A2lProtoExport, NamedTransportsOfXcpPlusGetPresentEmptyMessages) {
    A2lXcpPlus r;
    // The model keeps just names for these transports. The export still attaches the transport's
    // own message to each, so a reader finds it present though there are no values for it.
    r.tcps = {"T"};
    r.usbs = {"U1", "U2"};
    sa::XcpPlus m;
    A2lProtoExporter::ExportXcpPlus(r, m);
    ASSERT_EQ(m.tcps_size(), 1);
    EXPECT_EQ(m.tcps(0).name(), "T");
    EXPECT_TRUE(m.tcps(0).has_tcpip());
    ASSERT_EQ(m.usbs_size(), 2);
    EXPECT_TRUE(m.usbs(1).has_usb());
}

// ---- text ---------------------------------------------------------------------------

TEST(A2lProtoExport, LegacyTextBecomesUtf8) {
    const std::string legacy = "\xD6\xD0\xCE\xC4";  // "中文" in the legacy code page
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
    struct Case {
        std::string in;
        std::string out;
    };
    // Text that already is valid UTF-8 must come through unchanged, otherwise it would be
    // converted twice; ASCII and empty text stay as they are.
    for (const Case& c : {Case{legacy, utf8}, Case{utf8, utf8}, Case{"plain", "plain"}, Case{"", ""}})
        EXPECT_EQ(A2lProtoExporter::Utf8Text(c.in), c.out) << c.in;

    // The same legacy text is placed where it takes three routes to the message: a record's
    // description, the raw parameters of an IF_DATA block, and the CCP event read out of that same
    // block.
    const sa::ASAP2 root = ExportText(a2ltest::WrapModule(
        "/begin MEASUREMENT M \"" + legacy + "\" UBYTE CM 0 0 0 1 /end MEASUREMENT\n"
        "/begin IF_DATA ASAP1B_CCP /begin RASTER \"" + legacy + "\" s 1 3 10 /end RASTER /end IF_DATA"));
    const sa::Module& m = root.project().modules(0);
    EXPECT_EQ(m.measurements(0).longidentifier(), utf8);
    EXPECT_EQ(m.ifdatas(0).blocks(0).params(0), utf8);
    EXPECT_EQ(m.asap1bccp().daqevents(0).name(), utf8);
    // What the device does with the bytes: a strict proto3 parse, which one bad string fails.
    sa::ASAP2 back;
    EXPECT_TRUE(back.ParseFromString(Serialize(root)));
    sa::ASAP2 raw;
    raw.mutable_project()->set_name(legacy);
    // The counter-check: unrepaired bytes can still be written, but the strict parse refuses them,
    // so the success above does depend on the repair.
    EXPECT_FALSE(back.ParseFromString(Serialize(raw)));
}

// A European file with texts in Latin-1 and one in CP437, as files put together from several
// tools hold them: the device gets each text as the load's result says it was read, in the
// one code page the file was taken to be in, and the outside decoder reads the same texts.
TEST(A2lProtoExport, TextsOfAFileInTwoCodePagesGoOutAsTheLoadSaysTheyWereRead) {
    // The literals are split after an escape where the next letter is a hex digit, as in DF
    // followed by e; joined, the escape would swallow that letter. The last measurement holds the
    // CP437 bytes, the other texts are Latin-1.
    const std::string file = a2ltest::WrapModule(
        "/* ASAM e.V., 85635 H\xF6henkirchen; Gr\xF6\xDF" "e und Einheit */\n"
        "/begin COMPU_METHOD CM_T \"Gr\xF6\xDF" "e\" IDENTICAL \"%6.2\" \"\xB0" "C\" /end COMPU_METHOD\n"
        "/begin MEASUREMENT Temp \"Temperatur \xFC" "ber K\xFC" "hler\" UBYTE CM_T 0 0 0 100 /end MEASUREMENT\n"
        "/begin MEASUREMENT Oil \"\xD6" "ldruck\" UWORD NO_COMPU_METHOD 0 0 0 10 PHYS_UNIT \"\xB5" "s\" "
        "/end MEASUREMENT\n"
        "/begin MEASUREMENT Fan \"Drehzahl f\x81r L\x81" "fter\" UWORD NO_COMPU_METHOD 0 0 0 10 PHYS_UNIT \"\xF8" "C\" "
        "/end MEASUREMENT");
    a2ltest::LogCapture quiet;
    A2lAsap2 model;
    A2lReadNotes notes;
    ASSERT_EQ(ParseA2lText(file, model, &notes), A2lResultCode::OK);
    EXPECT_EQ(notes.codePage, A2lCodePage::Windows1252);
    // What the load's result says, line by line.
    std::vector<std::pair<int, std::string>> said;
    for (const A2lReadNote& n : notes.listed)
        if (n.kind == A2lReadNote::Kind::TextDecoded) said.emplace_back(n.line, n.name);
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<std::pair<int, std::string>> expected = {
        {5, "Gr\xC3\xB6\xC3\x9F" "e"},
        {5, "\xC2\xB0" "C"},
        {6, "Temperatur \xC3\xBC" "ber K\xC3\xBC" "hler"},
        {7, "\xC3\x96" "ldruck"},
        {7, "\xC2\xB5" "s"},
        {8, "Drehzahl f" + replacement + "r L" + replacement + "fter"},
        {8, "\xC3\xB8" "C"},
    };
    // Fatal on a mismatch, because the checks below index into this list and use it as the
    // expected texts.
    ASSERT_EQ(said, expected);

    sa::ASAP2 root;
    ExportA2lToProto(model, root);
    const std::string bytes = Serialize(root);
    sa::ASAP2 back;
    ASSERT_TRUE(back.ParseFromString(bytes));  // as strict as the device: every string is UTF-8
    // Read from the parsed-back message and not from the exported one, so these are the texts a
    // receiver gets.
    const sa::Module& m = back.project().modules(0);
    EXPECT_EQ(m.compumethods(0).longidentifier(), said[0].second);
    EXPECT_EQ(m.compumethods(0).unit(), said[1].second);
    EXPECT_EQ(m.measurements(0).longidentifier(), said[2].second);
    EXPECT_EQ(m.measurements(0).physunit(), said[1].second);  // from its conversion
    EXPECT_EQ(m.measurements(1).longidentifier(), said[3].second);
    EXPECT_EQ(m.measurements(1).physunit(), said[4].second);
    EXPECT_EQ(m.measurements(2).longidentifier(), said[5].second);
    EXPECT_EQ(m.measurements(2).physunit(), said[6].second);

    // protoc prints the bytes of a string above 0x7F as octal escapes.
    auto printed = [](const std::string& text) {
        // Builds the text as protoc prints it, quotes included, so a match covers the whole string
        // and not a part of a longer one. For example 0xC3 turns into a backslash and 303. Quotes
        // and control characters are not escaped here, so the texts passed in must have none.
        std::string out = "\"";
        char buf[8];
        for (unsigned char c : text) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                out += buf;
            }
        }
        return out + "\"";
    };
    const testkit::CommandResult decoded = ProtocDecode(bytes);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.out;
    for (const auto& [line, text] : said) EXPECT_NE(decoded.out.find(printed(text)), std::string::npos) << text;
}

// ---- whole files --------------------------------------------------------------------

TEST(A2lProtoExport, FixtureDecodesWithProtoc) {
    const sa::ASAP2 root = ExportText(
        "ASAP2_VERSION 1 61\n/begin PROJECT P \"fixture\"\n/begin HEADER \"h\" VERSION \"V1\" /end HEADER\n"
        "/begin MODULE M \"m\"\n"
        "/begin IF_DATA ASAP1B_CCP /begin TP_BLOB 0x201 0x202 0x7E1 0x7E2 0x39 1 /end TP_BLOB /end IF_DATA\n"
        "/begin IF_DATA XCP\n"
        "  /begin PROTOCOL_LAYER 0x100 1 2 3 4 5 6 7 8 8 OPTIONAL_CMD GET_ID COMMUNICATION_MODE_SUPPORTED BLOCK SLAVE\n"
        "  /end PROTOCOL_LAYER\n"
        "  /begin DAQ DYNAMIC 0 2 0 OPTIMISATION_TYPE_DEFAULT ADDRESS_EXTENSION_DAQ IDENTIFICATION_FIELD_TYPE_ABSOLUTE\n"
        "    GRANULARITY_ODT_ENTRY_SIZE_DAQ_BYTE 7 NO_OVERLOAD_INDICATION /end DAQ\n"
        "  /begin XCP_ON_CAN 0x100 CAN_ID_MASTER 0x80000200 CAN_ID_SLAVE 0x201 BAUDRATE 500000 /end XCP_ON_CAN\n"
        "/end IF_DATA\n"
        "/begin COMPU_METHOD CM \"\" LINEAR \"%6.2\" \"km/h\" COEFFS_LINEAR 0.5 -0.0 /end COMPU_METHOD\n"
        "/begin MEASUREMENT Speed \"\" UWORD CM 0 0 0 255 /end MEASUREMENT\n"
        "/end MODULE\n/end PROJECT\n");
    const std::string bytes = Serialize(root);
    const auto result = ProtocDecode(bytes);
    ASSERT_EQ(result.exitCode, 0);
    std::string expected;
    // Text printed by the linked classes against text from protoc reading the .proto: they agree
    // when both know the same field names, numbers and types.
    ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(root, &expected));
    EXPECT_EQ(result.out, expected);
    // The comparison above would also hold for a wrongly exported value, since both texts come
    // from the same root, so some values are pinned here. 0x80000200 has its top bit set and must
    // print as 2147484160, not as a negative number; the -0.0 of the text keeps its sign.
    for (const char* line : {"asap2Version: \"1.6.1\"", "croID: 2017", "addrExt: 3", "mode: XCM_BLOCK",
                             "isSlave: true", "canIdMaster: 2147484160", "optionalCmds: GET_ID", "coeffsLinear: -0",
                             "name: \"Speed\"", "type: XCT_USER_DEFINED"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line;
}

// A file that gives every keyword of every block kind a value other than its field's start
// value, plus the records no block fills set by hand: the export sets every field of the
// schema somewhere, and its bytes are pinned, so a change in the reader's keyword tables or in
// the copy cannot move a value unseen.
TEST(A2lProtoExport, EveryKeywordOfEveryBlockReachesItsField) {
    A2lAsap2 model;
    {
        a2ltest::LogCapture capture;
        ASSERT_EQ(ParseA2lFile(testkit::SourceDir() + "/app/a2l/tests/data/every_keyword.a2l", model),
                  A2lResultCode::OK);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{});  // every keyword found all its values
    }
    ASSERT_EQ(model.project.modules.size(), 1u);
    A2lModule& module = model.project.modules[0];
    A2lUnit unit;
    unit.name = "U";
    unit.longIdentifier = "unit";
    unit.display = "u";
    unit.type = sa::UT_DERIVED;
    unit.refUnit = "R";
    // All seven exponents differ, so two of them swapped in the copy would change the pinned hash
    // below.
    unit.siExponents = {true, 1, 2, 3, 4, 5, 6, 7};
    unit.unitConversion = {true, 2.5, -1.5};
    module.uints.push_back(unit);
    module.blobs = {"B"};
    module.instances = {"I"};
    // A default element is enough for the lists resized here: one element, even an empty one,
    // makes the list field count as set.
    module.frames.resize(1);
    module.functions.resize(1);
    module.transformers.resize(1);
    module.typedefAxes.resize(1);
    module.typedefBlobs.resize(1);
    module.typedefChara.resize(1);
    module.typedefMeas.resize(1);
    module.typedefStructures.resize(1);
    module.userRights.resize(1);
    A2lXcpPlus& plus = module.asap1bXCP.xcpPlus;
    plus.tcps = {"T"};
    plus.udps = {"U"};
    plus.flxs = {"F"};
    plus.usbs = {"S"};

    sa::ASAP2 root;
    ExportA2lToProto(model, root);
    std::map<std::string, std::set<std::string>> set;
    CollectSetFields(root, set);
    std::set<std::string> unset;
    for (const std::string& field : AllSchemaFields()) {
        // Split at the last dot, since the type name has one itself:
        // SerializeA2l.CompuMethod.formula gives the type SerializeA2l.CompuMethod and the field
        // formula.
        const std::size_t dot = field.rfind('.');
        const auto it = set.find(field.substr(0, dot));
        // Without an entry the type occurs nowhere in the exported tree, and all its fields count
        // as unset. That is how the fields of Formula get into the expected set below.
        if (it == set.end() || !it->second.count(field.substr(dot + 1))) unset.insert(field);
    }
    // The conversion formula is never sent.
    EXPECT_EQ(unset, (std::set<std::string>{"SerializeA2l.CompuMethod.formula", "SerializeA2l.Formula.formulaInv",
                                            "SerializeA2l.Formula.formulaInvValid", "SerializeA2l.Formula.fx",
                                            "SerializeA2l.Formula.valid"}));

    const std::string bytes = Serialize(root);
    // Compared before the hash because a changed size hints at what moved, while a changed hash
    // just says that something did. Both depend on the data file, the values set above and the
    // start values, so a wanted change to one of these needs new numbers here.
    EXPECT_EQ(bytes.size(), 5431u);
    EXPECT_EQ(CSha1::FromBuffer(bytes), "528744f73b9246f8554f700093b5842293fa94f1");
}

TEST(A2lProtoExport, SampleFilesExport) {
    const std::string dir = testkit::TestDataDir() + "/a2l/";
    std::string ccp;
    ASSERT_TRUE(ReadWholeFile(dir + "If_ccp4.a2l", ccp));
    // This sample is a fragment without a project around it, so it is wrapped like the inline
    // bodies; the demo further down is a complete file and is read as it is.
    const sa::ASAP2 fromCcp = ExportText(a2ltest::WrapModule(ccp));
    const sa::Asap1bCCP& c = fromCcp.project().modules(0).asap1bccp();
    EXPECT_TRUE(c.valid());
    EXPECT_EQ(c.croid(), 0x7E8u);
    EXPECT_EQ(c.daqevents_size(), 8);
    EXPECT_EQ(c.availableoptcmds_size(), 13);

    // Declared outside the block because it is still needed after the model it was exported from
    // is gone.
    sa::ASAP2 demo;
    {
        a2ltest::LogCapture capture;
        A2lAsap2 model;
        ASSERT_EQ(ParseA2lFile(dir + "ASAP2_Demo_V161.a2l", model), A2lResultCode::OK);
        ExportA2lToProto(model, demo);
    }
    const sa::Xcp& x = demo.project().modules(0).asap1bxcp().xcp();
    EXPECT_TRUE(x.valid());
    EXPECT_EQ(x.can().can().canidmaster(), 0x51u);
    EXPECT_EQ(x.common().protocol().commmode().block().mastermaxbs(), 0x14u);
    EXPECT_EQ(x.can().common().daq().daqlists_size(), 3);

    // Pointers, so that the two roots are not copied into the list.
    for (const sa::ASAP2* root : std::vector<const sa::ASAP2*>{&fromCcp, &demo}) {
        const std::string bytes = Serialize(*root);
        sa::ASAP2 back;
        ASSERT_TRUE(back.ParseFromString(bytes));
        // Field by field, so a difference in presence or value is found even where the parse
        // itself succeeds.
        EXPECT_TRUE(MessageDifferencer::Equals(back, *root));
        // Just that protoc accepts the bytes; its printed text is compared in the fixture test
        // above.
        EXPECT_EQ(ProtocDecode(bytes).exitCode, 0);
    }
}
