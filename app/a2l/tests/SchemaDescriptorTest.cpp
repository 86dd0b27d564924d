// The compiled SerializeA2l descriptors against the contract table in SerializeA2lSchema.txt:
// every message, field (name, number, label, type, packing, key, oneof) and enum value.
#include "SerializeA2l.pb.h"
#include "testkit/TestUtil.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/wire_format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

namespace {

// One "field" row of the table, with the columns in the order LoadContract reads them.
struct ExpectedField {
    std::string name;
    int number = 0;
    std::string label;  // singular | repeated
    std::string type;   // scalar name, enum:<full name> or message:<full name>
    bool packed = false;
    std::string key;    // hex of the encoded key, "-" when not given
    std::string oneof;  // "-" when none
};
// The fields keep their table order, because the field test pairs them with the descriptor's
// fields by index.
struct ExpectedMessage {
    std::string fullName;
    std::vector<ExpectedField> fields;
};
struct ExpectedEnum {
    std::string fullName;
    std::vector<std::pair<std::string, int>> values;
};
// Both lists keep the order of the file, which the tests compare along with the names.
struct Contract {
    std::vector<ExpectedMessage> messages;
    std::vector<ExpectedEnum> enums;
};

// Reads the table row by row. A "field" or "value" row carries no owner name: it belongs to the
// latest "message" or "enum" row above it, so moving rows changes their meaning.
Contract LoadContract() {
    Contract c;
    std::ifstream in(testkit::SourceDir() + "/app/a2l/tests/SerializeA2lSchema.txt");
    // A non-fatal check, since the fatal gtest macros cannot be used in a function that returns a
    // value. An unreadable file gives an empty contract, which the fixed totals in the tests then
    // reject.
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Columns are split at white space, so their number and order matter but their alignment
        // does not.
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "message") {
            c.messages.emplace_back();
            s >> c.messages.back().fullName;
        } else if (kind == "field") {
            ExpectedField f;
            std::string packed;
            s >> f.name >> f.number >> f.label >> f.type >> packed >> f.key >> f.oneof;
            // Any other word in this column means not packed.
            f.packed = packed == "packed";
            // Needs an earlier "message" row, because back() on an empty vector is undefined. The
            // same holds for "value" rows and enums.
            c.messages.back().fields.push_back(f);
        } else if (kind == "enum") {
            c.enums.emplace_back();
            s >> c.enums.back().fullName;
        } else if (kind == "value") {
            std::pair<std::string, int> v;
            s >> v.first >> v.second;
            c.enums.back().values.push_back(v);
        } else {
            // The test fails, but reading goes on, so one run names every unknown row.
            ADD_FAILURE() << "unknown line: " << line;
        }
    }
    return c;
}

const FileDescriptor* SchemaFile() { return SerializeA2l::ASAP2::descriptor()->file(); }

// Messages in declaration order, each followed by the ones nested in it.
void CollectMessages(const Descriptor* d, std::vector<const Descriptor*>& out) {
    // The parent goes in before its children, which gives the order the contract lists the
    // messages in.
    out.push_back(d);
    for (int i = 0; i < d->nested_type_count(); ++i)
        CollectMessages(d->nested_type(i), out);
}
std::vector<const Descriptor*> AllMessages() {
    std::vector<const Descriptor*> out;
    for (int i = 0; i < SchemaFile()->message_type_count(); ++i)
        CollectMessages(SchemaFile()->message_type(i), out);
    return out;
}

// type_name() says just "enum" or "message" for those two kinds, so the full name is added to tell
// them apart. For scalars it keeps sint32 and int32 distinct, although both have the same C++
// type.
std::string TypeOf(const FieldDescriptor* f) {
    if (f->type() == FieldDescriptor::TYPE_ENUM)
        return "enum:" + f->enum_type()->full_name();
    if (f->type() == FieldDescriptor::TYPE_MESSAGE)
        return "message:" + f->message_type()->full_name();
    return f->type_name();
}

// Encodes the key as a varint, low seven bits first. Field 16 with wire type 2 is 16 * 8 + 2 =
// 130: the first byte is 02 plus the continuation bit, 82, the second is 01, giving "8201".
std::string KeyHex(const FieldDescriptor* f) {
    // MakeTag takes packing into account: a packed list gets wire type 2 instead of that of its
    // elements.
    uint32_t tag = google::protobuf::internal::WireFormat::MakeTag(f);
    std::string out;
    char buf[3];
    do {
        uint8_t b = tag & 0x7F;
        tag >>= 7;
        // Tested after the shift, so the continuation bit is set only when more bits remain.
        if (tag)
            b |= 0x80;
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    } while (tag);
    return out;
}

TEST(SchemaDescriptor, FileIsPlainProto3WithoutImportsOrOptions) {
    const FileDescriptor* file = SchemaFile();
    EXPECT_EQ(file->name(), "SerializeA2l.proto");
    EXPECT_EQ(file->package(), "SerializeA2l");
    EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(file->dependency_count(), 0);
    EXPECT_EQ(file->service_count(), 0);
    EXPECT_EQ(file->extension_count(), 0);
    // Options that are not set take no bytes, so size zero proves that none is given, whatever its
    // name.
    EXPECT_EQ(file->options().ByteSizeLong(), 0u);
    for (const Descriptor* d : AllMessages()) {
        SCOPED_TRACE(d->full_name());
        // Map fields are ruled out here too, as their generated entry messages carry the map_entry
        // option.
        EXPECT_EQ(d->options().ByteSizeLong(), 0u);
        EXPECT_EQ(d->extension_range_count(), 0);
        EXPECT_EQ(d->reserved_range_count(), 0);
        EXPECT_EQ(d->reserved_name_count(), 0);
        EXPECT_EQ(d->extension_count(), 0);
        // An explicit packed setting would count as an option, so the packing of the lists comes
        // from the proto3 default.
        for (int i = 0; i < d->field_count(); ++i)
            EXPECT_EQ(d->field(i)->options().ByteSizeLong(), 0u) << d->field(i)->name();
    }
}

TEST(SchemaDescriptor, MessagesAreThoseOfTheContractInDeclarationOrder) {
    const Contract c = LoadContract();
    std::vector<std::string> expected, actual;
    for (const auto& m : c.messages)
        expected.push_back(m.fullName);
    for (const Descriptor* d : AllMessages())
        actual.push_back(d->full_name());
    // A fixed total, so that a message dropped from both the schema and the table is still
    // noticed.
    EXPECT_EQ(expected.size(), 102u);
    EXPECT_EQ(actual, expected);
}

TEST(SchemaDescriptor, EveryFieldMatchesTheContract) {
    const Contract c = LoadContract();
    int packed = 0;
    for (const ExpectedMessage& m : c.messages) {
        SCOPED_TRACE(m.fullName);
        // The generated pool holds the descriptors compiled into the program, so the lookup by
        // name needs no schema file at run time.
        const Descriptor* d = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(m.fullName);
        ASSERT_NE(d, nullptr);
        // Fatal on purpose: the loop indexes m.fields with the descriptor's count, and a shorter
        // table would be read past its end.
        ASSERT_EQ(d->field_count(), static_cast<int>(m.fields.size()));
        for (int i = 0; i < d->field_count(); ++i) {
            const FieldDescriptor* f = d->field(i);
            const ExpectedField& e = m.fields[i];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(f->name(), e.name);
            EXPECT_EQ(f->number(), e.number);
            EXPECT_EQ(f->is_repeated() ? "repeated" : "singular", e.label);
            // Singular fields have implicit presence: nothing is declared optional.
            EXPECT_FALSE(f->has_optional_keyword());
            EXPECT_EQ(TypeOf(f), e.type);
            EXPECT_EQ(f->is_packed(), e.packed);
            // Rows with "-" give no key and leave the encoding unchecked; the number and type are
            // still compared.
            if (e.key != "-") {
                EXPECT_EQ(KeyHex(f), e.key);
            }
            // Ignores the synthetic oneof that proto3 creates for an optional field, so "-" means
            // no declared oneof.
            const auto* oneof = f->real_containing_oneof();
            EXPECT_EQ(oneof ? oneof->name() : std::string("-"), e.oneof);
            // The bool adds 1 for each packed field, giving a total over all messages.
            packed += f->is_packed();
        }
    }
    EXPECT_EQ(packed, 12);
}

TEST(SchemaDescriptor, OneofsAreTheTwoOfTheContract) {
    const Contract c = LoadContract();
    // Keyed by the oneof's full name, the message name plus "." plus the oneof name, which is also
    // what full_name() returns. The members stay in a vector, so their order is compared too.
    std::map<std::string, std::vector<std::string>> expected, actual;
    for (const ExpectedMessage& m : c.messages)
        for (const ExpectedField& f : m.fields)
            if (f.oneof != "-")
                expected[m.fullName + "." + f.oneof].push_back(f.name);
    // This count includes synthetic oneofs, so a field made optional would show up here as an
    // extra entry.
    for (const Descriptor* d : AllMessages())
        for (int i = 0; i < d->oneof_decl_count(); ++i) {
            const auto* o = d->oneof_decl(i);
            for (int k = 0; k < o->field_count(); ++k)
                actual[o->full_name()].push_back(o->field(k)->name());
        }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 2u);
}

TEST(SchemaDescriptor, EnumsAndTheirNumbersMatchTheContract) {
    const Contract c = LoadContract();
    std::vector<std::string> expected, actual;
    for (const auto& e : c.enums)
        expected.push_back(e.fullName);
    // Nested enums first (they sit in XcpPage), then the top-level ones in declaration order.
    for (const Descriptor* d : AllMessages())
        for (int i = 0; i < d->enum_type_count(); ++i)
            actual.push_back(d->enum_type(i)->full_name());
    // Top-level enums must come after the nested ones, because the comparison below depends on the
    // order and the contract lists them that way.
    for (int i = 0; i < SchemaFile()->enum_type_count(); ++i)
        actual.push_back(SchemaFile()->enum_type(i)->full_name());
    EXPECT_EQ(expected.size(), 38u);
    EXPECT_EQ(actual, expected);

    for (const ExpectedEnum& e : c.enums) {
        SCOPED_TRACE(e.fullName);
        const EnumDescriptor* d = google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(e.fullName);
        ASSERT_NE(d, nullptr);
        std::vector<std::pair<std::string, int>> values;
        for (int i = 0; i < d->value_count(); ++i)
            values.emplace_back(d->value(i)->name(), d->value(i)->number());
        // Compares names, numbers and declaration order at once.
        EXPECT_EQ(values, e.values);
        EXPECT_EQ(d->options().ByteSizeLong(), 0u);  // no aliases
    }
}

// Protobuf puts enum values in the scope that encloses the enum, so the path to a value does not
// contain the enum's name. DT_UNKNOWN and DT_Unknown differ only in case and must still lead to
// different enums.
TEST(SchemaDescriptor, LookAlikeEnumValuesStayDistinct) {
    // Three enums with a "DT_" prefix share the package scope; each name resolves to its own enum.
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    struct Case {
        const char* value;
        const char* owner;
        int number;
    } cases[] = {
        {"SerializeA2l.DT_UNKNOWN", "SerializeA2l.DataType", 0},
        {"SerializeA2l.DT_Unknown", "SerializeA2l.DepositType", 0},
        {"SerializeA2l.DT_NONE", "SerializeA2l.DaqListType", 0},
        {"SerializeA2l.DT_Difference", "SerializeA2l.DepositType", 2},
        {"SerializeA2l.DT_DAQ_STIM", "SerializeA2l.DaqListType", 3},
        {"SerializeA2l.DAE_DAQ", "SerializeA2l.DaqAddressExtension", 2},
        {"SerializeA2l.XcpPage.ECU_ACCESS_DONT_CARE", "SerializeA2l.XcpPage.EcuAccess", 3},
    };
    for (const Case& c : cases) {
        const auto* v = pool->FindEnumValueByName(c.value);
        // Fatal because v is dereferenced next; the message names the value that was not found.
        ASSERT_NE(v, nullptr) << c.value;
        EXPECT_EQ(v->type()->full_name(), c.owner) << c.value;
        EXPECT_EQ(v->number(), c.number) << c.value;
    }
}

}  // namespace
