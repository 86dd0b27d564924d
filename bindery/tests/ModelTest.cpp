// Models: installed properties by run-time type name, change detection, blocking
// and the one reused event object.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <typeinfo>

#include "bindery/vm/Model.h"
#include "Listeners.h"
#include "LogCapture.h"

using base::Value;
using binderytest::Recorder;

namespace {

// Stands in for a caller's model class: the fields have different types so that each can be
// installed by its type name. The starting values show up wrong conversions: 200 and 60000 do not
// fit the signed type of their size, 4000000000 is above the int maximum, and x and l need more
// than 32 bits. Installed properties point straight at these members.
struct Fields : vm::Model {
    signed char a = -1;
    bool b = true;
    unsigned char h = 200;
    short s = -300;
    unsigned short t = 60000;
    int i = -5;
    unsigned int j = 4000000000u;
    long long x = -(1LL << 40);
    unsigned long long y = ~0ull;
    long l = 1LL << 33;  // 8 bytes here
    float f = 1.5f;
    double d = 2.25;
    std::string z = "text";
    int computed = 7;

    // Returns twice the field, so a read of 14 from a field holding 7 can only have come through
    // this getter and not from the raw memory.
    bool GetComputed(Value& out) const {
        out.Int(computed * 2);
        return true;
    }
};

// Puts the type tag in front of the text, so a comparison fails on a wrong tag as well as on a
// wrong number: 200 held as an int shows as "1:200". A null text is replaced because std::string
// cannot be built from a null pointer.
std::string Show(const Value& v) {
    char buf[64];
    const char* t = v.ToStr(buf, sizeof buf);
    return std::to_string(v.Type()) + ":" + (t ? t : "<null>");
}

}  // namespace

TEST(ModelTest, InstallByRuntimeTypeNames) {
    auto* m = new Fields();
    // What callers pass: typeid(field).name() of g++.
    EXPECT_TRUE(m->InstallField("a", &m->a));
    EXPECT_TRUE(m->InstallField("b", &m->b));
    EXPECT_TRUE(m->InstallField("h", &m->h));
    EXPECT_TRUE(m->InstallField("s", &m->s));
    EXPECT_TRUE(m->InstallField("t", &m->t));
    EXPECT_TRUE(m->InstallField("i", &m->i));
    EXPECT_TRUE(m->InstallField("j", &m->j));
    EXPECT_TRUE(m->InstallField("x", &m->x));
    EXPECT_TRUE(m->InstallField("y", &m->y));
    EXPECT_TRUE(m->InstallField("l", &m->l));
    EXPECT_TRUE(m->InstallField("f", &m->f));
    EXPECT_TRUE(m->InstallField("d", &m->d));
    EXPECT_TRUE(m->InstallField("z", &m->z));
    // This is the mangled name that libstdc++ gives std::string under its newer ABI. Another
    // standard library or ABI setting yields a different name, and this line then shows why
    // installing a string field behaves differently.
    EXPECT_EQ(std::string(typeid(std::string).name()), "NSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");

    const struct {
        const char* name;
        std::string shown;
    } reads[] = {
        {"a", "1:-1"}, {"b", "1:1"}, {"h", "1:200"}, {"s", "1:-300"}, {"t", "1:60000"},
        {"i", "1:-5"}, {"j", "1:4000000000"}, {"x", "2:-1099511627776"}, {"y", "2:-1"},
        {"l", "2:8589934592"}, {"f", "3:1.500000"}, {"d", "3:2.250000"}, {"z", "4:text"},
    };
    // Integers of up to 32 bits, bool included, read with tag 1, 64-bit ones with 2, floating
    // point with 3 and text with 4. Unsigned 32-bit values keep their magnitude under tag 1, but
    // an unsigned 64-bit field with all bits set reads as -1.
    for (const auto& r : reads) {
        Value v;
        ASSERT_TRUE(m->GetPropW(r.name, v)) << r.name;
        EXPECT_EQ(Show(v), r.shown) << r.name;
    }

    // Writes convert through the value's getters.
    EXPECT_TRUE(m->SetPropW("a", Value(300)));
    // Only the low byte is stored: 300 is 256 + 44. Nothing is clamped, and the write still
    // reports success.
    EXPECT_EQ(m->a, 44);
    EXPECT_TRUE(m->SetPropW("j", Value(-1)));
    EXPECT_EQ(m->j, 0xFFFFFFFFu);
    Value big;
    // Bit 50 lies outside the low 32 bits, so a write that went through a 32-bit getter would
    // store 0 here.
    big.Int64(1LL << 50);
    EXPECT_TRUE(m->SetPropW("x", big));
    EXPECT_EQ(m->x, 1LL << 50);
    EXPECT_TRUE(m->SetPropW("f", Value("0.25")));
    EXPECT_EQ(m->f, 0.25f);
    EXPECT_TRUE(m->SetPropW("z", Value(12)));  // not a string: empty text
    EXPECT_EQ(m->z, "");
    EXPECT_TRUE(m->SetPropW("z", Value("abc")));
    EXPECT_EQ(m->z, "abc");
    m->Unref();
}

TEST(ModelTest, TypeNameRules) {
    auto* m = new Fields();
    binderytest::LogCapture log;
    // The properties installed below keep the addresses of these locals, so they have to stay
    // alive for as long as the model reads or writes them.
    int32_t i32 = 0;
    int64_t i64 = 0;
    uint32_t u32 = 0;
    char c = 'q';
    // "l" and "m" follow the size; the spelled-out names of another compiler work too.
    EXPECT_TRUE(m->InstallProp("l4", "l", &i32, 4));
    EXPECT_TRUE(m->InstallProp("l8", "l", &i64, 8));
    EXPECT_TRUE(m->InstallProp("m4", "m", &u32, 4));
    EXPECT_TRUE(m->InstallProp("int", "int", &i32, 4));
    EXPECT_TRUE(m->InstallProp("unknown8", "SomeStruct", &i64, 8));  // by size: signed 64-bit
    EXPECT_TRUE(m->InstallProp("c", "c", &c, 1));                    // a code of its own: no-op
    EXPECT_TRUE(m->SetPropW("l8", Value(-1)));
    EXPECT_EQ(i64, -1);
    Value v;
    ASSERT_TRUE(m->GetPropW("l8", v));
    EXPECT_EQ(v.Type(), Value::TYPE_INT64);
    ASSERT_TRUE(m->GetPropW("m4", v));
    EXPECT_EQ(v.Type(), Value::TYPE_INT);
    // A marker value: the read of "c" returns true yet leaves the output alone, so a true result
    // alone does not prove that a value was delivered.
    v = Value("untouched");
    EXPECT_TRUE(m->GetPropW("c", v));
    EXPECT_STREQ(v.Str(), "untouched");
    EXPECT_TRUE(m->SetPropW("c", Value(1)));
    EXPECT_EQ(c, 'q');
    // Throws away whatever the installs above logged, so that the text checked below comes from
    // the two refused installs alone.
    log.Take();

    EXPECT_FALSE(m->InstallProp("e", "", &i32, 4));
    // An unknown type name is accepted only if its size can stand for an integer. Eight bytes
    // worked above; three do not, and no property is left behind under that name.
    EXPECT_FALSE(m->InstallProp("odd", "Struct3", &i32, 3));
    EXPECT_FALSE(m->HasProp("odd"));
    std::string lines = log.Take();
    EXPECT_NE(lines.find("InstallProp:"), std::string::npos);
    EXPECT_NE(lines.find(" ctype != '\\0'\n"), std::string::npos) << lines;

    // A field whose size does not fit its code is refused instead of overrun.
    EXPECT_TRUE(m->InstallProp("bad", "d", &i32, 4));
    // The install itself succeeded; the size is checked on access. Without that check, a double
    // write would put 8 bytes into the 4-byte i32.
    EXPECT_FALSE(m->GetPropW("bad", v));
    EXPECT_FALSE(m->SetPropW("bad", Value(1.0)));
    EXPECT_NE(log.Take().find("this->size == sizeof(double)"), std::string::npos);

    // A second install replaces the first.
    EXPECT_TRUE(m->InstallProp("l4", "d", &m->d, 8));
    ASSERT_TRUE(m->GetPropW("l4", v));
    EXPECT_EQ(v.Type(), Value::TYPE_DOUBLE);
    EXPECT_TRUE(m->UninstallProp("l4"));
    EXPECT_FALSE(m->UninstallProp("l4"));
    EXPECT_FALSE(m->GetPropW("l4", v));
    m->UninstallAllProps();
    EXPECT_FALSE(m->HasProp("int"));
    m->Unref();
}

TEST(ModelTest, ChangeDetection) {
    auto* m = new Fields();
    m->InstallField("i", &m->i);
    m->InstallField("d", &m->d);
    m->InstallField("x", &m->x);
    m->InstallAccessors<Fields>("computed", &Fields::GetComputed, nullptr);
    m->InstallProp("nogetter", nullptr, nullptr);
    auto* r = new Recorder("R", nullptr);
    ASSERT_TRUE(m->On("prop-changed", r));
    EXPECT_EQ(r->RefCount(), 2);

    // The field starts at -5. A true result therefore means that the write was accepted, not that
    // something changed.
    EXPECT_TRUE(m->SetPropW("i", Value(-5)));  // unchanged: no event
    EXPECT_TRUE(r->events.empty());
    EXPECT_TRUE(m->SetPropW("i", Value(3)));
    ASSERT_EQ(r->events.size(), 1u);
    EXPECT_EQ(r->events[0], "prop-changed:kind=PropChange name=i old=-5 value=3 ");

    // Different tags always count as a change, even for equal numbers.
    EXPECT_TRUE(m->SetPropW("i", Value(3.0)));
    EXPECT_EQ(m->i, 3);
    EXPECT_EQ(r->events.size(), 2u);
    // Assigning the member directly bypasses SetPropW, so it raises no event. The int 4 written
    // next differs from the double by tag and counts as a change; the double 4.0 after it matches
    // in tag and value and does not.
    m->d = 4;
    EXPECT_TRUE(m->SetPropW("d", Value(4)));
    EXPECT_EQ(r->events.size(), 3u);
    EXPECT_TRUE(m->SetPropW("d", Value(4.0)));
    EXPECT_EQ(r->events.size(), 3u);

    // 64-bit fields compare on all their bits.
    m->x = 0;
    Value big;
    // The low 32 bits of this value are all zero, so a comparison of just the lower half would see
    // 0 against 0 and miss the change.
    big.Int64(1LL << 32);
    EXPECT_TRUE(m->SetPropW("x", big));
    EXPECT_EQ(m->x, 1LL << 32);
    EXPECT_EQ(r->events.size(), 4u);
    EXPECT_TRUE(m->SetPropW("x", big));
    EXPECT_EQ(r->events.size(), 4u);

    // Getter-only properties read but refuse writes; a null getter reads as success.
    Value v;
    EXPECT_TRUE(m->GetPropW("computed", v));
    EXPECT_EQ(v.Int(), 14);
    EXPECT_FALSE(m->SetPropW("computed", Value(1)));
    v = Value("mine");
    EXPECT_TRUE(m->GetPropW("nogetter", v));
    EXPECT_STREQ(v.Str(), "mine");
    EXPECT_EQ(r->events.size(), 4u);

    binderytest::LogCapture log;
    // Writing an unknown name is logged, while reading one fails silently, so callers can probe
    // for a property without filling the log.
    EXPECT_FALSE(m->SetPropW("missing", Value(1)));
    EXPECT_NE(log.Take().find("SetPropW:"), std::string::npos);
    EXPECT_FALSE(m->GetPropW("missing", v));
    EXPECT_EQ(log.Take(), "");

    EXPECT_TRUE(m->Off("prop-changed", r));
    // The emitter held one reference of its own since On, which made the count 2. Off gives it
    // back, leaving the one from new.
    EXPECT_EQ(r->RefCount(), 1);
    m->Unref();
    r->Unref();
}

TEST(ModelTest, NestedBlocking) {
    auto* m = new Fields();
    m->InstallField("i", &m->i);
    auto* r = new Recorder("R", nullptr);
    m->On("prop-changed", r);
    EXPECT_TRUE(m->BlockEvents());
    EXPECT_TRUE(m->BlockEvents());
    EXPECT_TRUE(m->SetPropW("i", Value(1)));
    // Blocks are counted: two blocks less one unblock leave one, so the next write is still
    // silent.
    EXPECT_TRUE(m->UnblockEvents());
    EXPECT_TRUE(m->SetPropW("i", Value(2)));  // still blocked: lost, not queued
    EXPECT_EQ(m->i, 2);
    EXPECT_TRUE(r->events.empty());
    EXPECT_TRUE(m->UnblockEvents());
    binderytest::LogCapture log;
    // An unblock without a matching block is refused and must not push the counter below zero. The
    // write of 3 below proves it by raising its event normally.
    EXPECT_FALSE(m->UnblockEvents());
    EXPECT_NE(log.Take().find(" this->block_event_nr > 0\n"), std::string::npos);
    EXPECT_TRUE(m->SetPropW("i", Value(3)));
    EXPECT_EQ(r->events.size(), 1u);
    m->Unref();
    r->Unref();
}

TEST(ModelTest, OneReusedEventObject) {
    auto* m = new Fields();
    m->InstallField("i", &m->i);
    m->InstallField("d", &m->d);
    EXPECT_FALSE(m->EmitPropsChange());  // nobody listens yet
    auto* r = new Recorder("R", nullptr);
    m->On("prop-changed", r);
    m->SetPropW("i", Value(9));
    EXPECT_TRUE(m->EmitPropsChange());
    // The earlier emission's "old" and "value" are still on the object.
    EXPECT_EQ(r->events.back(), "prop-changed:kind=PropsChange name= old=-5 value=9 ");

    // A listener that causes a nested emission changes what later listeners see.
    auto* first = new Recorder("first", nullptr);
    auto* second = new Recorder("second", nullptr);
    auto* m2 = new Fields();
    m2->InstallField("i", &m2->i);
    m2->InstallField("d", &m2->d);
    m2->On("prop-changed", first);
    m2->On("prop-changed", second);
    // Reacts to the outer event for "i" only. The nested event for "d" passes through this
    // listener too and must not start another write.
    first->action = [&](events::Event* e) {
        if (std::string(e->GetParam("name").Str()) == "i") m2->SetPropW("d", Value(7.5));
    };
    m2->SetPropW("i", Value(1));
    // The write of "i" reaches first, which sets d from 2.25 to 7.5. That nested emission runs to
    // its end, so second records "d". The outer emission then goes on to second with the same
    // object, now overwritten, and "d" is recorded again. The change of "i" is lost to second.
    ASSERT_EQ(second->events.size(), 2u);
    EXPECT_EQ(second->events[0], "prop-changed:kind=PropChange name=d old=2.250000 value=7.500000 ");
    EXPECT_EQ(second->events[1], second->events[0]);
    m->Unref();
    m2->Unref();
    // Releasing the model also releases the references its emitter held, so listeners need no Off
    // before the model goes away.
    EXPECT_EQ(r->RefCount(), 1);
    EXPECT_EQ(first->RefCount(), 1);
    r->Unref();
    first->Unref();
    second->Unref();
}

TEST(ModelTest, NullListenerAndMissingEmitter) {
    auto* m = new Fields();
    binderytest::LogCapture log;
    auto* r = new Recorder("R", nullptr);
    EXPECT_FALSE(m->Off("t", r));  // no emitter yet
    EXPECT_FALSE(m->On("t", nullptr));
    // The captured text covers both the Off and the On call above, so a hit from either one
    // satisfies this search.
    EXPECT_NE(log.Take().find(" listener != NULL && this->emitter != NULL\n"), std::string::npos);
    EXPECT_FALSE(m->Emit(nullptr));
    m->Unref();
    r->Unref();
}
