// A full A2L model, every message type and field filled, read back by the outside decoder:
// `protoc --decode=SerializeA2l.ASAP2` on the schema file must print exactly the model we built.
#include "SerializeA2l.pb.h"

#include "testkit/TestUtil.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::OneofDescriptor;

namespace {

// Sets every field to a value that is not its default, lists to two elements, and rotates the
// members of each oneof so that all of them occur somewhere in the tree.
class ModelFiller {
public:
    // Walks the descriptor through reflection, plain fields first and oneofs second, so the schema
    // can grow without edits here. ifBlockDepth counts only the IfBlock levels above m; other
    // messages pass it on unchanged.
    void Fill(Message* m, int ifBlockDepth = 0) {
        const Descriptor* d = m->GetDescriptor();
        const auto* r = m->GetReflection();
        for (int i = 0; i < d->field_count(); ++i) {
            const FieldDescriptor* f = d->field(i);
            // Setting one oneof member clears its siblings, so members are left to the loop at the
            // end, which picks exactly one.
            if (f->real_containing_oneof())
                continue;
            if (!f->is_repeated()) {
                SetOne(m, f, ifBlockDepth);
                continue;
            }
            // message_type() is null for scalar and enum fields, so nested is false for them.
            const bool nested = f->message_type() == SerializeA2l::IfBlock::descriptor();
            // Elements filled from depth 0 get depth 1, theirs 2, then 3; at 3 the list stays
            // empty and the recursion ends.
            if (nested && ifBlockDepth >= 3)
                continue;  // recursive blocks: three levels are enough
            for (int k = 0; k < 2; ++k) {
                if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
                    Fill(r->AddMessage(m, f), ifBlockDepth + (nested ? 1 : 0));
                else
                    AddOne(m, f);
            }
        }
        // The real oneofs come before the synthetic ones in index order, so counting only the real
        // ones still gives valid oneof_decl indexes.
        for (int i = 0; i < d->real_oneof_decl_count(); ++i) {
            const OneofDescriptor* o = d->oneof_decl(i);
            // The position starts at 0 and is kept per oneof across the whole tree: with three
            // members, successive messages get members 0, 1, 2, 0. A oneof shows all its members
            // only if its message is filled at least that often.
            SetOne(m, o->field(next_[o]++ % o->field_count()), ifBlockDepth);
        }
    }

private:
    // The counter grows before use, so n starts at 1 and neighbouring fields differ; a swapped
    // pair of fields would show in the output.
    void SetOne(Message* m, const FieldDescriptor* f, int depth) {
        const auto* r = m->GetReflection();
        const int n = ++counter_;
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(m, f, -n); break;
        case FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(m, f, n); break;
        // The factor copies n into both 32-bit halves: 5 becomes 0x0000000500000005, so a value
        // cut to 32 bits would be noticed.
        case FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(m, f, n * 0x100000001ull); break;
        // Quarters are exact in binary and print without rounding; odd n gives a negative value, 3
        // becoming -3.25 and 4 becoming 4.25.
        case FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(m, f, (n % 2 ? -1 : 1) * (n + 0.25)); break;
        case FieldDescriptor::CPPTYPE_FLOAT: r->SetFloat(m, f, n + 0.5f); break;
        case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(m, f, true); break;
        case FieldDescriptor::CPPTYPE_STRING: r->SetString(m, f, "s" + std::to_string(n)); break;
        case FieldDescriptor::CPPTYPE_ENUM: r->SetEnum(m, f, EnumValue(f, n)); break;
        // There is no depth limit on this path, so a message that held itself through a singular
        // field would recurse without end.
        case FieldDescriptor::CPPTYPE_MESSAGE: Fill(r->MutableMessage(m, f), depth); break;
        default: ADD_FAILURE() << f->full_name();
        }
    }
    // Handles just the element types listed; a repeated field of another scalar type ends in the
    // default branch and fails the test until a case is added.
    void AddOne(Message* m, const FieldDescriptor* f) {
        const auto* r = m->GetReflection();
        const int n = ++counter_;
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: r->AddInt32(m, f, -n); break;
        case FieldDescriptor::CPPTYPE_UINT32: r->AddUInt32(m, f, n); break;
        case FieldDescriptor::CPPTYPE_DOUBLE: r->AddDouble(m, f, n + 0.75); break;
        case FieldDescriptor::CPPTYPE_STRING: r->AddString(m, f, "r" + std::to_string(n)); break;
        case FieldDescriptor::CPPTYPE_ENUM: r->AddEnum(m, f, EnumValue(f, n)); break;
        default: ADD_FAILURE() << f->full_name();
        }
    }
    static const google::protobuf::EnumValueDescriptor* EnumValue(const FieldDescriptor* f, int n) {
        const auto* e = f->enum_type();
        // Picks by index, not by number: with four values, n = 5 gives 1 + 5 % 3 = 3, the last
        // one. The enum needs at least two values, or the modulo divides by zero.
        return e->value(1 + n % (e->value_count() - 1));  // never the zero value
    }

    int counter_ = 0;
    std::map<const OneofDescriptor*, int> next_;
};

// ListFields returns only fields that are set, so a type counts as reached when the tree really
// holds a message of it.
void CollectTypes(const Message& m, std::set<std::string>& types) {
    types.insert(m.GetDescriptor()->full_name());
    std::vector<const FieldDescriptor*> fields;
    m.GetReflection()->ListFields(m, &fields);
    for (const FieldDescriptor* f : fields) {
        if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
            continue;
        if (f->is_repeated()) {
            // Every element is visited, because the oneof rotation can give two elements of one
            // list different members.
            for (int i = 0; i < m.GetReflection()->FieldSize(m, f); ++i)
                CollectTypes(m.GetReflection()->GetRepeatedMessage(m, f, i), types);
        } else {
            CollectTypes(m.GetReflection()->GetMessage(m, f), types);
        }
    }
}

// Looks one nesting level deep, so a message nested deeper would be absent from this set.
std::set<std::string> AllSchemaTypes() {
    std::set<std::string> out;
    const auto* file = SerializeA2l::ASAP2::descriptor()->file();
    for (int i = 0; i < file->message_type_count(); ++i) {
        out.insert(file->message_type(i)->full_name());
        for (int k = 0; k < file->message_type(i)->nested_type_count(); ++k)
            out.insert(file->message_type(i)->nested_type(k)->full_name());
    }
    return out;
}

TEST(ProtocDecode, FullModelPrintsAsBuilt) {
    SerializeA2l::ASAP2 root;
    ModelFiller().Fill(&root);

    std::set<std::string> reached;
    CollectTypes(root, reached);
    // Equality works both ways: a type the filler never reached and a reached type absent from the
    // schema list both fail.
    EXPECT_EQ(reached, AllSchemaTypes());

    std::string bytes(root.ByteSizeLong(), '\0');
    ASSERT_TRUE(root.SerializeToArray(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(root.SerializeAsString(), bytes);

    SerializeA2l::ASAP2 back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(back, root));

    testkit::TempDir dir;
    ASSERT_TRUE(testkit::WriteFile(dir.file("model.bin"), bytes));
    // The input redirect needs a shell, hence the quoting of both paths. The proto path lets
    // protoc find the schema by its bare name.
    const auto result = testkit::RunCommand(
        "protoc --decode=SerializeA2l.ASAP2 --proto_path=" + testkit::ShellQuote(testkit::SourceDir() + "/app/a2l") +
        " SerializeA2l.proto < " + testkit::ShellQuote(dir.file("model.bin")));
    ASSERT_EQ(result.exitCode, 0);

    std::string expected;
    ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(root, &expected));
    // protoc prints decoded messages in protobuf text format, so the two strings can be compared
    // character for character.
    EXPECT_EQ(result.out, expected);
    // The misspelled names are what an outside reader sees.
    for (const char* name : {"sampeRate: ", "leftShit: ", "comparisonQuatity: ", "numberapo: ", "uints {",
                             "axisPtses {", "transeiverDelayComp: ", "typedefChara {"})
        EXPECT_NE(result.out.find(name), std::string::npos) << name;
}

}  // namespace
