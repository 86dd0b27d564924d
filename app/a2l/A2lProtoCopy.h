#pragma once
// The copy of the A2L export: a record's listed fields into the message fields of the same
// name, each by its kind, through the message's reflection. Flags, numbers and enumerations
// are copied as their values (narrower numbers widened), texts as A2lProtoExporter::Utf8Text
// gives them, lists element by element in model order, and a sub-record (or each record of a
// list) by the builder given with it, into a sub-message that is always created.
//
// A table is checked against its message when it is made, on its first use: a name the
// message lacks, or a field of another kind than its member, stops the program at once with
// the name, so that a wrong table cannot get past the first export that reaches it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "app/a2l/A2lProtoExporter.h"

namespace a2lproto {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

template <class T>
concept Text = std::is_same_v<T, A2lText> || std::is_same_v<T, std::string>;
template <class T>
concept Scalar = Text<T> || std::is_arithmetic_v<T> || std::is_enum_v<T>;
template <class T>
concept List = !Text<T> && requires(const T& list) { std::begin(list); };

template <class Member>
struct ElementOf {
    using type = Member;
};
template <List Member>
struct ElementOf<Member> {
    using type = std::remove_cvref_t<decltype(*std::begin(std::declval<const Member&>()))>;
};

// One model field: its name, the member, and for a sub-record (or a list of records) the
// builder of its message.
template <class Record, class Member, class Build = std::nullptr_t>
struct Field {
    const char* name;
    Member Record::*member;
    Build build;
};

template <class Record, class Member>
constexpr Field<Record, Member> Value(const char* name, Member Record::*member) {
    static_assert(Scalar<typename ElementOf<Member>::type>, "a record is copied by its builder: A2L_PART");
    return {name, member, nullptr};
}

template <class Record, class Member, class Sub, class SubMessage>
constexpr Field<Record, Member, void (*)(const Sub&, SubMessage&)> Part(const char* name, Member Record::*member,
                                                                       void (*build)(const Sub&, SubMessage&)) {
    static_assert(std::is_same_v<typename ElementOf<Member>::type, Sub>, "the builder takes another record");
    return {name, member, build};
}

// A record without content: its message is present and empty.
template <class Sub>
void Present(const Sub&, Message&) {}

// A2L_FIELD(member), A2L_PART(member, builder) and A2L_PRESENT(member), in a builder that
// names its record type R.
#define A2L_FIELD(member) ::a2lproto::Value(#member, &R::member)
#define A2L_PART(member, build) ::a2lproto::Part(#member, &R::member, build)
#define A2L_PRESENT(member) \
    ::a2lproto::Part(#member, &R::member, &::a2lproto::Present<::a2lproto::ElementOf<decltype(R::member)>::type>)

[[noreturn]] inline void TableFault(const google::protobuf::Descriptor* message, const char* name, const char* what) {
    std::fprintf(stderr, "A2L export table of %s: field %s %s\n", message->full_name().c_str(), name, what);
    std::abort();
}

template <class T>
bool FitsKind(const FieldDescriptor* f) {
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING: return Text<T>;
    case FieldDescriptor::CPPTYPE_BOOL: return std::is_same_v<T, bool>;
    case FieldDescriptor::CPPTYPE_DOUBLE: return std::is_same_v<T, double>;
    case FieldDescriptor::CPPTYPE_FLOAT: return std::is_same_v<T, float>;
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64:
    case FieldDescriptor::CPPTYPE_ENUM: return std::is_enum_v<T> || (std::is_integral_v<T> && !std::is_same_v<T, bool>);
    default: return false;
    }
}

// The message type a builder fills.
template <class Build>
struct BuiltMessage;
template <class Sub, class SubMessage>
struct BuiltMessage<void (*)(const Sub&, SubMessage&)> {
    using type = SubMessage;
};

template <class Target, class Record, class Member, class Build>
const FieldDescriptor* Lookup(const Field<Record, Member, Build>& field) {
    const google::protobuf::Descriptor* message = Target::descriptor();
    const FieldDescriptor* f = message->FindFieldByName(field.name);
    if (!f) TableFault(message, field.name, "is not in the message");
    if (f->is_repeated() != List<Member>) TableFault(message, field.name, "differs in being a list");
    if constexpr (std::is_same_v<Build, std::nullptr_t>) {
        if (!FitsKind<typename ElementOf<Member>::type>(f)) TableFault(message, field.name, "is of another kind");
    } else {
        using SubMessage = typename BuiltMessage<Build>::type;
        const google::protobuf::Descriptor* sub = f->message_type();
        if constexpr (std::is_same_v<SubMessage, Message>) {
            if (!sub || sub->field_count() != 0) TableFault(message, field.name, "is not a message without fields");
        } else {
            if (sub != SubMessage::descriptor())
                TableFault(message, field.name, "is another message than its builder fills");
        }
    }
    return f;
}

// One value into a singular field (`Add` false) or appended to a list (`Add` true).
template <bool Add, class T>
void PutValue(const Reflection& re, Message& m, const FieldDescriptor* f, const T& v) {
    if constexpr (Text<T>) {
        Add ? re.AddString(&m, f, A2lProtoExporter::Utf8Text(v)) : re.SetString(&m, f, A2lProtoExporter::Utf8Text(v));
    } else if constexpr (std::is_same_v<T, bool>) {
        Add ? re.AddBool(&m, f, v) : re.SetBool(&m, f, v);
    } else if constexpr (std::is_same_v<T, double>) {
        Add ? re.AddDouble(&m, f, v) : re.SetDouble(&m, f, v);
    } else if constexpr (std::is_same_v<T, float>) {
        Add ? re.AddFloat(&m, f, v) : re.SetFloat(&m, f, v);
    } else {
        // Integers and enumerations go by the kind of the message field.
        switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_ENUM: {
            const int n = static_cast<int>(v);
            Add ? re.AddEnumValue(&m, f, n) : re.SetEnumValue(&m, f, n);
            break;
        }
        case FieldDescriptor::CPPTYPE_INT32: {
            const auto n = static_cast<std::int32_t>(v);
            Add ? re.AddInt32(&m, f, n) : re.SetInt32(&m, f, n);
            break;
        }
        case FieldDescriptor::CPPTYPE_UINT32: {
            const auto n = static_cast<std::uint32_t>(v);
            Add ? re.AddUInt32(&m, f, n) : re.SetUInt32(&m, f, n);
            break;
        }
        default: {
            const auto n = static_cast<std::uint64_t>(v);
            Add ? re.AddUInt64(&m, f, n) : re.SetUInt64(&m, f, n);
            break;
        }
        }
    }
}

template <class Record, class Member, class Build>
void CopyField(const Reflection& re, Message& m, const FieldDescriptor* f, const Record& r,
               const Field<Record, Member, Build>& field) {
    const Member& value = r.*field.member;
    if constexpr (std::is_same_v<Build, std::nullptr_t>) {
        if constexpr (List<Member>) {
            for (const auto& v : value) PutValue<true>(re, m, f, v);
        } else {
            PutValue<false>(re, m, f, value);
        }
    } else {
        using SubMessage = typename BuiltMessage<Build>::type;
        if constexpr (List<Member>) {
            for (const auto& v : value) field.build(v, static_cast<SubMessage&>(*re.AddMessage(&m, f)));
        } else {
            field.build(value, static_cast<SubMessage&>(*re.MutableMessage(&m, f)));
        }
    }
}

// The table of one record and its message.
template <class Target, class Record, class... Fields>
class RecordCopy {
public:
    explicit RecordCopy(Fields... fields) : fields_(fields...) {
        std::apply([this](const auto&... f) { descriptors_ = {Lookup<Target>(f)...}; }, fields_);
        // A field listed twice would fill a list twice.
        for (std::size_t i = 0; i < descriptors_.size(); ++i)
            for (std::size_t j = i + 1; j < descriptors_.size(); ++j)
                if (descriptors_[i] == descriptors_[j])
                    TableFault(Target::descriptor(), descriptors_[i]->name().c_str(), "is listed twice");
    }

    void operator()(const Record& r, Target& m) const {
        const Reflection& re = *m.GetReflection();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (CopyField(re, m, descriptors_[I], r, std::get<I>(fields_)), ...);
        }(std::index_sequence_for<Fields...>{});
    }

private:
    std::tuple<Fields...> fields_;
    std::array<const FieldDescriptor*, sizeof...(Fields)> descriptors_{};
};

template <class Record, class Member, class Build>
constexpr std::tuple<Field<Record, Member, Build>> AsFields(const Field<Record, Member, Build>& field) {
    return std::tuple(field);
}
template <class... Fields>
constexpr std::tuple<Fields...> AsFields(const std::tuple<Fields...>& fields) {
    return fields;
}

template <class Record, class Member, class Build>
Record RecordOf(const Field<Record, Member, Build>&);

// The table of a builder: Copy<Message>(A2L_FIELD(a), A2L_PART(b, ExportB), ...), where a
// std::tuple of fields stands for a set that several records share.
template <class Target, class... Parts>
auto Copy(const Parts&... parts) {
    return std::apply(
        [](const auto& first, const auto&... rest) {
            using Record = decltype(RecordOf(first));
            return RecordCopy<Target, Record, std::remove_cvref_t<decltype(first)>,
                              std::remove_cvref_t<decltype(rest)>...>(first, rest...);
        },
        std::tuple_cat(AsFields(parts)...));
}

// Defines the builder `name` (record, message) that copies the listed fields and nothing else.
#define A2L_COPY_BUILDER(name, Record, Target, ...)                          \
    void name(const Record& r, Target& m) {                                  \
        using R = Record;                                                    \
        static const auto copy = ::a2lproto::Copy<Target>(__VA_ARGS__);     \
        copy(r, m);                                                          \
    }

}  // namespace a2lproto
