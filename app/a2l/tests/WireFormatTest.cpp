// The bytes the SerializeA2l messages put on the wire, case by case: presence of zero values
// (-0.0 written, +0.0 not), created-but-empty sub-messages, packed lists, zigzag numbers,
// two-byte keys, oneof switching and the Base64 form of the root.
#include "SerializeA2l.pb.h"

#include "foundation/Base64.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace sa = SerializeA2l;
using google::protobuf::Message;

namespace {

// Writes upper-case pairs with one space between them, the form used in the case table, so a
// failed comparison prints readable bytes.
std::string HexOf(const std::string& bytes) {
    std::string out;
    char buf[4];
    // The unsigned type matters: a negative char would be widened to int with its sign, and %02X
    // would print FFFFFFB2 instead of B2.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

// Reverses HexOf. For "08 01" it reads the pair at 0, skips the space at 2 and reads the pair at
// 3. The loop needs two characters left, so a lone last digit is ignored; a pair that does not
// start with a hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// What the signal recording does with the root: size it, then write into a buffer of that size.
std::string SerializeRoot(const Message& m) {
    // SerializeToArray fails if the buffer is smaller than the message, so the size must be taken
    // after the last change to it. An empty message gives an empty buffer and still succeeds.
    std::string buf(m.ByteSizeLong(), '\0');
    EXPECT_TRUE(m.SerializeToArray(buf.data(), static_cast<int>(buf.size())));
    return buf;
}

using Builder = std::function<std::unique_ptr<Message>()>;
// Wraps a typed fill function so that cases of different message types fit in one table. Nothing
// is built until the test calls the builder, and each call starts from a new message; checks
// inside a fill function therefore run during the test, under the trace of their case.
template <class T, class F>
Builder Build(F fill) {
    return [fill] {
        auto m = std::make_unique<T>();
        fill(*m);
        return std::unique_ptr<Message>(std::move(m));
    };
}

// One row of the table. The hex text serves twice: as the bytes that must be written and as input
// that must parse back to the same content. A null alsoParses or base64 skips that check.
struct WireCase {
    const char* name;
    Builder build;
    const char* hex;
    const char* alsoParses = nullptr;  // another encoding of the same content a reader accepts
    const char* base64 = nullptr;      // for root messages: the text that travels
};

// Compares equal to 0.0 in C++ but has the sign bit set. Protobuf decides by the bits whether a
// double is at its default, so this value is written while 0.0 is left out.
const double kNegZero = -0.0;

// Built once, on the first call, and shared from then on. The rows hold builders, not messages, so
// using one case leaves no state behind for another.
const std::vector<WireCase>& Cases() {
    static const std::vector<WireCase> cases = {
        // Root, project and module.
        {"empty root writes nothing", Build<sa::ASAP2>([](auto&) {}), "", nullptr, ""},
        {"root with version, valid project and empty header", Build<sa::ASAP2>([](auto& m) {
             m.set_asap2version("1.6.1");
             m.mutable_project()->set_valid(true);
             // Calling the mutable accessor is enough to make the header present: it adds 22 00,
             // key and zero length. The 13 bytes in all leave one over after four groups of three,
             // hence the "==" in the Base64 text.
             m.mutable_project()->mutable_header();
         }),
         "0A 05 31 2E 36 2E 31 1A 04 08 01 22 00", nullptr, "CgUxLjYuMRoECAEiAA=="},
        {"root of three bytes has no padding", Build<sa::ASAP2>([](auto& m) { m.set_asap2version("1"); }),
         "0A 01 31", nullptr, "CgEx"},
        {"root of four bytes pads with ==", Build<sa::ASAP2>([](auto& m) { m.set_asap2version("12"); }),
         "0A 02 31 32", nullptr, "CgIxMg=="},
        {"root of five bytes pads with =", Build<sa::ASAP2>([](auto& m) { m.set_asap2version("123"); }),
         "0A 03 31 32 33", nullptr, "CgMxMjM="},
        {"two modules in list order", Build<sa::Project>([](auto& m) {
             // Fields at field 5 repeat their key 2A for each element, and each module takes three
             // bytes: 0A 01 and its letter.
             m.set_valid(true);
             m.add_modules()->set_name("A");
             m.add_modules()->set_name("B");
         }),
         "08 01 2A 03 0A 01 41 2A 03 0A 01 42"},
        {"module with its always-present parts empty", Build<sa::Module>([](auto& m) {
             // Six sub-messages are created and left empty, so each costs its key and a zero
             // length. Fields 3, 4 and 5 have one-byte keys; 19, 20 and 30 need two.
             m.mutable_a2ml();
             m.mutable_asap1bccp();
             m.mutable_asap1bxcp();
             m.mutable_modcommon();
             m.mutable_modpar();
             m.mutable_variantcoding();
         }),
         "1A 00 22 00 2A 00 9A 01 00 A2 01 00 F2 01 00"},
        {"field-less list elements are key and zero length", Build<sa::Module>([](auto& m) {
             // Empty elements still count: dropping their two bytes would make the list shorter
             // for the reader.
             m.add_frames();
             m.add_frames();
             m.add_typedefaxes();
         }),
         "6A 00 6A 00 BA 01 00"},
        {"created but invalid CCP block", Build<sa::Module>([](auto& m) { m.mutable_asap1bccp()->set_valid(false); }),
         "22 00"},

        // Attribute blocks.
        {"annotation text only", Build<sa::Annotation>([](auto& m) { m.set_text("abc"); }), "1A 03 61 62 63"},
        {"extended limits -0.0 written, +0.0 not", Build<sa::ExtendedLimits>([](auto& m) {
             m.set_valid(true);
             // Doubles travel low byte first, so the sign bit of -0.0 is in the last byte, 80. The
             // upper limit is left out and reads back as 0.0.
             m.set_lowerlimit(kNegZero);
             m.set_upperlimit(0.0);
         }),
         "08 01 11 00 00 00 00 00 00 00 80"},
        {"symbol link offset -1 zigzag", Build<sa::SymbolLink>([](auto& m) {
             m.set_valid(true);
             // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so -1 takes a single byte, 01. As a plain
             // int32 it would take ten.
             m.set_offset(-1);
         }),
         "08 01 18 01"},
        {"max refresh", Build<sa::MaxRefresh>([](auto& m) {
             m.set_valid(true);
             m.set_scalingunit(3);
             // An unsigned 10 is written unchanged as 0A; zigzag would have made it 14.
             m.set_rate(10);
         }),
         "08 01 10 03 18 0A"},
        {"bit operation right shift only", Build<sa::BitOperation>([](auto& m) {
             m.set_valid(true);
             // The fields for the left shift stay at their defaults and leave no trace, so the
             // keys go from field 1 straight to 4 and 5.
             m.set_rightshitvalid(true);
             m.set_rightshit(4);
         }),
         "08 01 20 01 28 04"},

        // Characteristics and axes.
        {"VALUE characteristic with its five created blocks", Build<sa::Characteristic>([](auto& m) {
             // CT_VALUE has the number 8, hence 18 08. The five blocks that follow are present but
             // empty, with two-byte keys from field 17 up to field 39.
             m.set_type(sa::CT_VALUE);
             m.mutable_dependentchara();
             m.mutable_extendedlimits();
             m.mutable_maxrefresh();
             m.mutable_symbollink();
             m.mutable_virtualchara();
         }),
         "18 08 8A 01 00 BA 01 00 F2 01 00 B2 02 00 BA 02 00"},
        {"axis description with empty extended limits", Build<sa::AxisDescr>([](auto& m) { m.mutable_extendedlimits(); }),
         "62 00"},
        {"characteristic matrix dim packed", Build<sa::Characteristic>([](auto& m) {
             // Packed form has one key and one byte count: EA 01 is field 29 with wire type 2,
             // then length 3 and the values. In the second encoding each value has its own key E8
             // 01, wire type 0; parsers must accept both.
             m.add_matrixdim(2);
             m.add_matrixdim(3);
             m.add_matrixdim(4);
         }),
         "EA 01 03 02 03 04", "E8 01 02 E8 01 03 E8 01 04"},
        {"characteristic 64-bit mask", Build<sa::Characteristic>([](auto& m) {
             m.set_bitmaskvalid(true);
             // A varint carries seven bits per byte, so 64 set bits need ten: nine bytes of FF
             // hold 63 bits and the final 01 holds the last one.
             m.set_bitmask(std::numeric_limits<uint64_t>::max());
         }),
         "60 01 68 FF FF FF FF FF FF FF FF FF 01"},
        {"field 16 takes a two-byte key", Build<sa::Characteristic>([](auto& m) { m.set_comparisonquatity("M"); }),
         "82 01 01 4D"},
        {"empty list string written, empty singular string not", Build<sa::Characteristic>([](auto& m) {
             // An empty string is the default of a singular field and is not written, whereas a
             // list element is written whatever its value: CA 01 00 is field 25 with length 0.
             m.set_format("");
             m.add_functionlist("");
         }),
         "CA 01 00"},
        {"fixed axis list writes 0.0 inside the packed values", Build<sa::FixAxisParList>([](auto& m) {
             m.set_valid(true);
             // Zero is dropped only for singular fields. Inside the packed list it takes its full
             // eight bytes, so the length is 10 hex, 16 bytes for two doubles.
             m.add_axisptsvalue(0.0);
             m.add_axisptsvalue(1.0);
         }),
         "08 01 12 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 3F"},
        {"dependent characteristic without names", Build<sa::DependentCharacteristic>([](auto&) {}), ""},
        {"dependent characteristic with an empty name", Build<sa::DependentCharacteristic>([](auto& m) {
             // One empty name gives 1A 00, which keeps a list of one empty name apart from an
             // empty list.
             m.add_characteristics("");
         }),
         "1A 00"},

        // Axis points, blobs, groups.
        {"blob name", Build<sa::Blob>([](auto& m) { m.set_name("B1"); }), "0A 02 42 31"},
        {"group root", Build<sa::Group>([](auto& m) { m.set_root(true); }), "40 01"},
        {"group sub-groups in order", Build<sa::Group>([](auto& m) {
             // Strings cannot be packed, so each element repeats the key 4A and its own length.
             m.add_subgroups("G1");
             m.add_subgroups("G2");
         }),
         "4A 02 47 31 4A 02 47 32"},
        {"axis points deposit is not the record layout", Build<sa::AxisPts>([](auto& m) {
             // Two separate fields: the layout name is text in field 5, the deposit mode an enum
             // number in field 14. The bytes show that neither lands in the other.
             m.set_depositofrecordlayout("RL");
             m.set_deposit(sa::DT_Difference);
         }),
         "2A 02 52 4C 70 02"},
        {"axis points address extension -2", Build<sa::AxisPts>([](auto& m) {
             m.set_ecuaddressextensionvalid(true);
             // Zigzag turns -2 into 3. Field 16 is the first whose key takes two bytes, so both
             // keys here are two bytes long.
             m.set_ecuaddressextension(-2);
         }),
         "80 01 01 88 01 03"},

        // Conversion methods and tables.
        {"table row with InVal 0.0", Build<sa::CompuTabValue>([](auto& m) { m.set_val2(1.0); }),
         "11 00 00 00 00 00 00 F0 3F"},
        {"table holding that row", Build<sa::CompuTab>([](auto& m) { m.add_values()->set_val2(1.0); }),
         "2A 09 11 00 00 00 00 00 00 F0 3F"},
        {"verbal table row", Build<sa::CompuVTabValue>([](auto& m) {
             // The number takes eight bytes whatever its value, and the text follows with its
             // length: 12 02 and the codes of "on".
             m.set_val1(2.0);
             m.set_val2("on");
         }),
         "09 00 00 00 00 00 00 00 40 12 02 6F 6E"},
        {"verbal range row", Build<sa::CompuVTabRangeValue>([](auto& m) {
             // Key 1A belongs to field 3, so the two limits, in fields 1 and 2, come before the
             // text.
             m.set_val1(1.0);
             m.set_val2(3.0);
             m.set_val3("x");
         }),
         "09 00 00 00 00 00 00 F0 3F 11 00 00 00 00 00 00 08 40 1A 01 78"},
        {"numeric default -0.0 is written as a float", Build<sa::CompuTab>([](auto& m) {
             // A float takes four bytes with wire type 5: key 45 is field 8, and the sign bit of
             // -0.0 again ends up in the last byte.
             m.set_defaultvaluenum(static_cast<float>(kNegZero));
         }),
         "45 00 00 00 80"},
        {"numeric default 0.0 is not written", Build<sa::CompuTab>([](auto& m) {
             // The value itself is not written when it is 0.0, so the flag is what tells a default
             // of zero from no default at all.
             m.set_defaultvaluenumvalid(true);
             m.set_defaultvaluenum(0.0f);
         }),
         "38 01"},
        {"one coefficient", Build<sa::CompuMethod>([](auto& m) { m.add_coeffs(1.0); }),
         "3A 08 00 00 00 00 00 00 F0 3F"},
        {"six coefficients, zeros included", Build<sa::CompuMethod>([](auto& m) {
             m.set_coeffsvalid(true);
             // All six values are written, zeros included: 30 hex is 48 bytes, six times eight.
             // The position in the list is the meaning of a coefficient, so none may be dropped.
             for (double v : {0.0, 0.0, 1.0, 0.0, 0.0, 0.0})
                 m.add_coeffs(v);
         }),
         "30 01 3A 30 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 3F "
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"linear coefficients", Build<sa::CompuMethod>([](auto& m) {
             // Key 4A is field 9, separate from the coefficients in field 7; length 10 hex covers
             // two doubles.
             m.add_coeffslinear(1.0);
             m.add_coeffslinear(2.0);
         }),
         "4A 10 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40"},
        {"range table writes name before values", Build<sa::CompuVTabRange>([](auto& m) {
             // The order of the calls does not matter: fields are written by ascending number, so
             // the name in field 1 comes before the row in field 4.
             m.add_values();
             m.set_name("T");
         }),
         "0A 01 54 22 00"},

        // CCP and field-less messages.
        {"invalid CCP block alone writes nothing", Build<sa::Asap1bCCP>([](auto&) {}), ""},
        {"CCP optional commands packed", Build<sa::Asap1bCCP>([](auto& m) {
             // The length counts bytes, not values: 1 takes one byte, and 300 = 2 * 128 + 44 takes
             // two, AC 02, which makes 3.
             m.add_availableoptcmds(1);
             m.add_availableoptcmds(300);
         }),
         "6A 03 01 AC 02", "68 01 68 AC 02"},
        {"raster rate -1", Build<sa::DaqEvent>([](auto& m) { m.set_samperate(-1); }), "20 01"},
        {"raster rate 1", Build<sa::DaqEvent>([](auto& m) { m.set_samperate(1); }), "20 02"},
        {"raster period outside the enum", Build<sa::DaqEvent>([](auto& m) {
             // Proto3 enums are open, so a number without a name is stored, written and read back
             // unchanged instead of becoming the zero value.
             m.set_period(static_cast<sa::CodeForScalingUnit>(11));
         }),
         "28 0B"},
        {"field-less message keeps fields met while parsing", Build<sa::Frame>([](auto& m) {
             // The message declares no fields, so what it parses goes into its unknown fields, and
             // serializing writes them out again.
             EXPECT_TRUE(m.ParseFromString(FromHex("08 01")));
         }),
         "08 01"},

        // XCP protocol layer.
        {"XCP optional commands packed", Build<sa::XcpProtocolLayer>([](auto& m) {
             // The numbers 248 and 247 are above 127 and take two bytes each, so two commands give
             // length 4. The order in which they were added is kept.
             m.add_optionalcmds(sa::GET_SEED);
             m.add_optionalcmds(sa::UNLOCK);
         }),
         "72 04 F8 01 F7 01", "70 F8 01 70 F7 01"},
        {"interleaved mode with queue size 0", Build<sa::XcpCommunicationModeSupport>([](auto& m) {
             // Neither call leaves bytes of its own, since both values are zero. The empty
             // sub-message is still written because choosing a oneof member is itself recorded.
             m.set_mode(sa::XCM_INTERLEAVED);
             m.mutable_interleaved()->set_queuesize(0);
         }),
         "22 00"},
        {"interleaved after block leaves only interleaved", Build<sa::XcpCommunicationModeSupport>([](auto& m) {
             m.mutable_block()->set_isslave(true);
             // Touching the second member discards the first with its contents, so the slave flag
             // set just before is not in the output.
             m.mutable_interleaved();
             EXPECT_EQ(m.oneofField_case(), sa::XcpCommunicationModeSupport::kInterleaved);
         }),
         "22 00"},
        {"protocol byte order outside the enum", Build<sa::XcpProtocolLayer>([](auto& m) {
             // The cast takes a number outside the named values; it goes out as 09 in field 12.
             m.set_byteorder(static_cast<sa::ByteOrder>(9));
         }),
         "60 09"},

        // XCP DAQ.
        {"DAQ with PID_OFF only", Build<sa::XcpDaq>([](auto& m) { m.set_pidoffsupported(true); }), "A0 01 01"},
        {"time stamp at zero values writes nothing", Build<sa::XcpTimestamp>([](auto& m) {
             // Both setters store the zero value, which is the same as never calling them. Only
             // the valid flag, as in the next case, can show that a time stamp was given.
             m.set_size(0);
             m.set_unit(sa::TU_NS_1);
         }),
         ""},
        {"valid time stamp at zero values", Build<sa::XcpTimestamp>([](auto& m) { m.set_valid(true); }), "08 01"},
        {"DAQ list number 0 left out", Build<sa::XcpDaqList>([](auto& m) {
             // List number 0 is a real number that cannot be seen on the wire; the reader gets 0
             // as the default, and just the type in field 2 is written.
             m.set_daqlistnumber(0);
             m.set_daqlisttype(sa::DT_DAQ);
         }),
         "10 01"},
        {"DAQ-wide address extension carried as 3", Build<sa::XcpDaq>([](auto& m) {
             // The number 3 travels in field 7 as it stands, without a check against the enum.
             m.set_addrext(static_cast<sa::DaqAddressExtension>(3));
         }),
         "38 03"},
        {"overload indication outside the enum", Build<sa::XcpDaq>([](auto& m) {
             m.set_overloadindication(static_cast<sa::DaqOverloadIndication>(7));
         }),
         "58 07"},

        // XCP segments and common parameters.
        {"common parameters with three empty parts", Build<sa::XcpCommonParam>([](auto& m) {
             // Three created parts give three empty entries, fields 1 to 3, so the reader sees all
             // of them as present.
             m.mutable_protocol();
             m.mutable_daq();
             m.mutable_segment();
         }),
         "0A 00 12 00 1A 00"},
        {"page 0 with no access", Build<sa::XcpPage>([](auto& m) { m.set_valid(true); }), "08 01"},
        {"user-defined checksum", Build<sa::XcpChecksum>([](auto& m) { m.set_type(sa::XCT_USER_DEFINED); }),
         "10 FF 01"},

        // XCP interface and CAN transport.
        {"XCP block with its five parts empty", Build<sa::Xcp>([](auto& m) {
             // The keys 12 to 32 are fields 2 to 6. Field 1 was not set and is left out.
             m.mutable_common();
             m.mutable_can();
             m.mutable_tcp();
             m.mutable_udp();
             m.mutable_flx();
         }),
         "12 00 1A 00 22 00 2A 00 32 00"},
        {"event CAN ids packed", Build<sa::EventCanIdList>([](auto& m) {
             m.set_eventnumber(2);
             // 0x100 is 256 = 2 * 128 + 0, written 80 02; 0x101 becomes 81 02. Two ids of two
             // bytes give length 4.
             m.add_fixed(0x100);
             m.add_fixed(0x101);
         }),
         "08 02 12 04 80 02 81 02", "08 02 10 80 02 10 81 02"},
        {"transceiver delay compensation off", Build<sa::CanfdParam>([](auto& m) {
             // TDC_OFF is the zero value, so switching it off explicitly looks the same as not
             // setting it; TDC_ON below writes 01 in field 10.
             m.set_transeiverdelaycomp(sa::TDC_OFF);
         }),
         ""},
        {"transceiver delay compensation on", Build<sa::CanfdParam>([](auto& m) {
             m.set_transeiverdelaycomp(sa::TDC_ON);
         }),
         "50 01"},
        {"CAN pair without instance name", Build<sa::PairCan>([](auto& m) { m.mutable_can(); }), "12 00"},

        // Measurement.
        {"measurement name only", Build<sa::Measurement>([](auto& m) { m.set_name("x"); }), "0A 01 78"},
        {"measurement matrix dim packed", Build<sa::Measurement>([](auto& m) {
             // With one-byte values the length equals the number of elements, here 2.
             m.add_matrixdim(2);
             m.add_matrixdim(3);
         }),
         "EA 01 02 02 03", "E8 01 02 E8 01 03"},
        {"measurement address extension -1", Build<sa::Measurement>([](auto& m) { m.set_ecuaddressextension(-1); }),
         "B0 01 01"},
        {"measurement address extension 1", Build<sa::Measurement>([](auto& m) { m.set_ecuaddressextension(1); }),
         "B0 01 02"},
        {"measurement 64-bit mask", Build<sa::Measurement>([](auto& m) {
             m.set_bitmask(std::numeric_limits<uint64_t>::max());
         }),
         "70 FF FF FF FF FF FF FF FF FF 01"},
        {"measurement accuracy -0.0", Build<sa::Measurement>([](auto& m) { m.set_accuracy(kNegZero); }),
         "31 00 00 00 00 00 00 00 80"},
        {"measurement accuracy 0.0", Build<sa::Measurement>([](auto& m) { m.set_accuracy(0.0); }), ""},
        {"ECU address 0 told by its flag", Build<sa::Measurement>([](auto& m) {
             // Address 0 is dropped like any other zero, so the flag in field 19 alone tells the
             // reader that the address was given.
             m.set_ecuaddressvalid(true);
             m.set_ecuaddress(0);
         }),
         "98 01 01"},
        {"empty bit operation still written", Build<sa::Measurement>([](auto& m) { m.mutable_bitoperation(); }),
         "7A 00"},

        // Record layouts.
        {"RIP_ADDR_W pair", Build<sa::PairXYZ45Value>([](auto& m) {
             // The key AXIS_W is 6 and DT_ULONG is 5. The member sits in field 5 and takes six
             // bytes: three pairs of key and value for flag, position and data type.
             m.set_key(sa::AXIS_W);
             auto* r = m.mutable_ripaddr();
             r->set_valid(true);
             r->set_position(3);
             r->set_datatype(sa::DT_ULONG);
         }),
         "08 06 2A 06 08 01 10 03 18 05"},
        {"distOp replaces axisPts", Build<sa::PairXYZ45Value>([](auto& m) {
             m.set_key(sa::AXIS_X);
             m.mutable_axispts()->set_valid(true);
             // Creating the second member clears the first together with its valid flag, so only
             // field 3, key 1A, follows the axis key.
             m.mutable_distop()->set_valid(true);
             EXPECT_EQ(m.ValueType_case(), sa::PairXYZ45Value::kDistOp);
         }),
         "08 01 1A 02 08 01"},
        {"pair without key or member", Build<sa::PairXYZ45Value>([](auto&) {}), ""},
        {"empty identification in a record layout", Build<sa::RecordLayout>([](auto& m) { m.mutable_id(); }),
         "A2 01 00"},
        {"record layout with its four items empty", Build<sa::RecordLayout>([](auto& m) {
             m.set_name("RL");
             m.set_alignmentbytevalid(true);
             m.set_alignmentbyte(1);
             // The created items follow as empty entries in fields 14, 18, 19 and 20, after the
             // name and the alignment in fields 1 to 3.
             m.mutable_fncvalues();
             m.mutable_axisrescalex();
             m.mutable_norescalex();
             m.mutable_id();
         }),
         "0A 02 52 4C 10 01 18 01 72 00 92 01 00 9A 01 00 A2 01 00"},
        {"word alignment 0 told by its flag", Build<sa::RecordLayout>([](auto& m) {
             // The flag in field 12 is written, the alignment of 0 is not, so a reader must check
             // the flag before using the value.
             m.set_alignmentwordvalid(true);
             m.set_alignmentword(0);
         }),
         "60 01"},

        // Units, calibration, memory and module parameters.
        {"memory segment offsets -1", Build<sa::MemorySegment>([](auto& m) {
             // Five elements of -1 become five bytes of 01 by zigzag under one key, so the length
             // is 5.
             for (int i = 0; i < 5; ++i)
                 m.add_offset(-1);
         }),
         "42 05 01 01 01 01 01"},
        {"memory layout offsets -1", Build<sa::MemoryLayout>([](auto& m) {
             // The same five values in another message: only the key differs, 22 for field 4 in
             // place of 42 for field 8.
             for (int i = 0; i < 5; ++i)
                 m.add_offset(-1);
         }),
         "22 05 01 01 01 01 01"},
        {"calibration handles zigzag packed", Build<sa::CalibrationHandle>([](auto& m) {
             // Zigzag applies to each element: -1 becomes 01 and 1 becomes 02. The second encoding
             // repeats key 10 before each value.
             m.add_handles(-1);
             m.add_handles(1);
         }),
         "12 02 01 02", "10 01 10 02"},
        {"EPK address 2^31", Build<sa::ModPar>([](auto& m) { m.add_addrepks(0x80000000u); }),
         "12 05 80 80 80 80 08"},
        {"calibration offset 0 told by its flag", Build<sa::ModPar>([](auto& m) {
             // Zero is a valid offset that leaves no bytes, so the flag in field 8 carries the
             // information.
             m.set_ecucalibrationoffsetvalid(true);
             m.set_ecucalibrationoffset(0);
         }),
         "40 01"},
        {"calibration offset -2", Build<sa::ModPar>([](auto& m) { m.set_ecucalibrationoffset(-2); }), "48 03"},
        {"SI exponents", Build<sa::SiExponents>([](auto& m) {
             m.set_valid(true);
             // Signed exponents use zigzag: 1 becomes 02 and -2 becomes 03. The jump from key 10
             // to key 20 shows that the unset field 3 is skipped.
             m.set_length(1);
             m.set_time(-2);
         }),
         "08 01 10 02 20 03"},
        {"calibration method with empty handle", Build<sa::CalibrationMethod>([](auto& m) {
             m.set_method("M");
             // The version is written as plain 01, not in zigzag form, and the created handle ends
             // the message as 1A 00.
             m.set_version(1);
             m.mutable_handle();
         }),
         "0A 01 4D 10 01 1A 00"},
        {"unit conversion offset -0.0", Build<sa::UnitConversion>([](auto& m) { m.set_offset(kNegZero); }),
         "19 00 00 00 00 00 00 00 80"},
        {"unit conversion offset 0.0", Build<sa::UnitConversion>([](auto& m) { m.set_offset(0.0); }), ""},

        // IF_DATA.
        {"IF_DATA name only", Build<sa::IfData>([](auto& m) { m.set_name("XCP"); }), "0A 03 58 43 50"},
        {"IF_DATA with one nested block", Build<sa::IfData>([](auto& m) {
             m.set_name("XCP");
             // The block length 0C is 12: nine bytes for the name "SEGMENT" with its key and
             // length, and three for the parameter. The parameter is text, so "0" is the character
             // 30 and is not dropped as a zero.
             auto* b = m.add_blocks();
             b->set_name("SEGMENT");
             b->add_params("0");
         }),
         "0A 03 58 43 50 1A 0C 0A 07 53 45 47 4D 45 4E 54 12 01 30"},
        {"IF_DATA empty value still written", Build<sa::IfData>([](auto& m) { m.add_params(""); }), "12 00"},
    };
    return cases;
}

// Checks each row in both directions. Comparing bytes is stricter than comparing messages, because
// it also catches a changed field order or a different encoding of equal content.
TEST(WireFormat, EachCaseWritesItsBytesAndReadsBack) {
    for (const WireCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Message> built = c.build();
        const std::string bytes = SerializeRoot(*built);
        EXPECT_EQ(HexOf(bytes), c.hex);
        EXPECT_EQ(SerializeRoot(*built), bytes);  // a second pass gives the same bytes

        // New() on the built message gives an empty one of the same type, so the loop needs no
        // knowledge of the type. The input comes from the table and not from bytes, so reading is
        // checked even when writing fails.
        std::unique_ptr<Message> parsed(built->New());
        EXPECT_TRUE(parsed->ParseFromString(FromHex(c.hex)));
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*parsed, *built));
        if (c.alsoParses) {
            // A fresh message, because parsing this into the one above could be mistaken for its
            // earlier content.
            std::unique_ptr<Message> alt(built->New());
            EXPECT_TRUE(alt->ParseFromString(FromHex(c.alsoParses)));
            EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*alt, *built));
        }
        if (c.base64) {
            // Encodes the bytes just written, so the text is checked against real output rather
            // than the hex column.
            EXPECT_EQ(Base64Encode(bytes), c.base64);
        }
    }
}

// A global, because the log handler is a plain function pointer and cannot capture a local list.
std::vector<std::string> g_log;
void CollectLog(google::protobuf::LogLevel, const char*, int, const std::string& message) {
    g_log.push_back(message);
}

// Text in a local code page, as an A2L file may carry it ("测试" in GBK).
const std::string kNotUtf8 = "\xB2\xE2\xCA\xD4";

// Writing and reading treat such text differently: serializing a proto3 string only logs an error
// and keeps the bytes, while parsing refuses it. The fields are reached by name through
// reflection, so one loop covers several message types.
TEST(WireFormat, TextThatIsNotUtf8IsWrittenUnchangedAndNamedInTheLog) {
    // Full names, used both to look up the field and to search for it in the log text.
    const char* fields[] = {
        "SerializeA2l.Annotation.text",
        "SerializeA2l.DaqEvent.name",
        "SerializeA2l.DaqEvent.shortName",
        "SerializeA2l.XcpProtocolLayer.seedAndKeyExternalFunction",
        "SerializeA2l.XcpDaqEvent.name",
        "SerializeA2l.XcpChecksum.externalFunction",
        "SerializeA2l.PairCan.name",
        "SerializeA2l.Measurement.longIdentifier",
        "SerializeA2l.IfData.params",
        "SerializeA2l.IfBlock.params",
        "SerializeA2l.ASAP2.asap2Version",
    };
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    auto* factory = google::protobuf::MessageFactory::generated_factory();
    for (const char* name : fields) {
        SCOPED_TRACE(name);
        const auto* field = pool->FindFieldByName(name);
        ASSERT_NE(field, nullptr);
        // The prototype belongs to the factory and is shared, so a new message is made from it,
        // which the test then owns.
        std::unique_ptr<Message> m(factory->GetPrototype(field->containing_type())->New());
        // Reflection has separate calls for the two kinds; using the singular setter on a list is
        // a fatal error.
        if (field->is_repeated())
            m->GetReflection()->AddString(m.get(), field, kNotUtf8);
        else
            m->GetReflection()->SetString(m.get(), field, kNotUtf8);

        // The parse at the end of the previous round also logs into this list, so it must be
        // emptied before the count below means anything.
        g_log.clear();
        auto* previous = google::protobuf::SetLogHandler(&CollectLog);
        const std::string bytes = SerializeRoot(*m);
        // The handler applies to the whole process, so it is put back before the checks; a fatal
        // one that leaves the test cannot leave it installed.
        google::protobuf::SetLogHandler(previous);

        EXPECT_NE(bytes.find(kNotUtf8), std::string::npos);
        // Fatal because the next line reads element 0. It also demands a single message for the
        // single bad field.
        ASSERT_EQ(g_log.size(), 1u);
        // The quotes around the name make the match exact, so a longer name that contains this one
        // would not pass.
        EXPECT_NE(g_log[0].find(std::string("'") + name + "'"), std::string::npos) << g_log[0];

        // A reader with the same schema rejects it.
        std::unique_ptr<Message> back(m->New());
        // Collected again, so that the expected parse error does not clutter the test output.
        previous = google::protobuf::SetLogHandler(&CollectLog);
        EXPECT_FALSE(back->ParseFromString(bytes));
        google::protobuf::SetLogHandler(previous);
    }
}

}  // namespace
