// Signals over DBC and A2L records: names, properties, value tables and subscriptions.
#include "SignalTestSupport.h"

#include "app/signals/VxA2lDatabase.h"
#include "app/signals/VxA2lSignal.h"
#include "app/signals/VxDbcDatabase.h"
#include "app/signals/VxDbcSignal.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

namespace {

using sigtest::A2lMeasurement;

// Signals built from the small DBC text, kept loaded for the test.
struct DbcFixture {
    // Declared before db and so destroyed after it: the file is there as long as the fixture holds
    // the database.
    testkit::TempDir dir;
    std::shared_ptr<VxDbcDatabase> db = std::make_shared<VxDbcDatabase>();
    DbcFixture() {
        testkit::WriteFile(dir.file("small.dbc"), sigtest::kSmallDbc);
        // EXPECT_TRUE, since ASSERT_TRUE does not compile in a constructor; a failed load shows up
        // again when a test looks up its signal.
        EXPECT_TRUE(db->loadFromFile(QString::fromStdString(dir.file("small.dbc"))));
    }
    IVxSignalPtr signal(const QString& fullName) const { return db->findSignal(fullName); }
};

struct A2lFixture {
    testkit::TempDir dir;
    std::shared_ptr<VxA2lDatabase> db = std::make_shared<VxA2lDatabase>();
    explicit A2lFixture(const std::string& body) {
        testkit::WriteFile(dir.file("m.a2l"), sigtest::WrapA2lModule(body));
        EXPECT_TRUE(db->loadFromFile(QString::fromStdString(dir.file("m.a2l"))));
    }
    // A2L names are looked up bare, while a DBC signal needs its message in front.
    IVxSignalPtr signal(const QString& name) const { return db->findSignal(name); }
};

// Two verbal tables with different edges: VT maps 1 and 0 and has a DEFAULT_VALUE, VR has the
// ranges 0 to 10 and 10 to 20 and no default. Switch reaches VT through CMV, Range reaches VR
// through CMR. Curve and Matrix are there for the signals that are not scalar.
const std::string kA2lBody =
    "/begin RECORD_LAYOUT RL FNC_VALUES 1 UWORD COLUMN_DIR DIRECT /end RECORD_LAYOUT\n"
    "/begin RECORD_LAYOUT RLC NO_AXIS_PTS_X 1 UBYTE AXIS_PTS_X 2 UWORD INDEX_INCR DIRECT "
    "FNC_VALUES 3 UWORD COLUMN_DIR DIRECT /end RECORD_LAYOUT\n"
    "/begin COMPU_VTAB VT \"\" TAB_VERB 2 1 \"on\" 0 \"off\" DEFAULT_VALUE \"other\" /end COMPU_VTAB\n"
    "/begin COMPU_METHOD CMV \"\" TAB_VERB \"%d\" \"\" COMPU_TAB_REF VT /end COMPU_METHOD\n"
    "/begin COMPU_VTAB_RANGE VR \"\" 2 0 10 \"low\" 10 20 \"high\" /end COMPU_VTAB_RANGE\n"
    "/begin COMPU_METHOD CMR \"\" TAB_VERB \"%d\" \"rpm\" COMPU_TAB_REF VR /end COMPU_METHOD\n"
    "/begin CHARACTERISTIC Value \"a value\" VALUE 0x100 RL 0 NO_COMPU_METHOD 0 255 /end CHARACTERISTIC\n"
    "/begin CHARACTERISTIC Curve \"\" CURVE 0x200 RLC 0 NO_COMPU_METHOD 0 255 "
    "/begin AXIS_DESCR STD_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD 4 0 10 /end AXIS_DESCR /end CHARACTERISTIC\n" +
    A2lMeasurement("Plain") + A2lMeasurement("Matrix", "MATRIX_DIM 2 3") + A2lMeasurement("Switch", "", "CMV") +
    A2lMeasurement("Range", "", "CMR");

TEST(VxSignalSubscriptions, CountsPerKeyAndKeyOrder) {
    VxSignal s("db", "n", "m.n");
    std::vector<std::string> calls;
    auto recorder = [&calls](const char* tag) {
        return [&calls, tag](IVxSignal*, VxSignalStates) { calls.push_back(tag); };
    };
    // One key holds one callback and a count. b is subscribed twice here, so the second callback
    // replaces the first and the count is 2; "b-first" must not show up in the calls. The expected
    // order a, b is that of the keys, not of subscribing. The key "empty" has no callback and is
    // passed over.
    s.subscribe("b", recorder("b-first"));
    s.subscribe("b", recorder("b"));  // replaces the callback, counts twice
    s.subscribe("a", recorder("a"));
    s.subscribe("empty", VxSignalCallback());
    s.unsubscribe("never");  // nothing to do
    s.setValue("1");
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));

    calls.clear();
    // Takes the count of b from 2 to 1: the callback stays and setState still reaches it. The
    // second unsubscribe below brings it to 0, and then only a is told.
    s.unsubscribe("b");
    s.setState(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));

    calls.clear();
    s.unsubscribe("b");
    s.setValue("2");
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    EXPECT_EQ(s.value(), "2");
    EXPECT_EQ(s.state(), 3);
}

TEST(VxSignalSubscriptions, InvalidationIsToldOnceWithItsFlag) {
    VxSignal s("db", "n", "n");
    std::vector<VxSignalStates> flags;
    s.subscribe("k", [&](IVxSignal* who, VxSignalStates f) {
        EXPECT_EQ(who, &s);
        flags.push_back(f);
    });
    // The callback runs before invalidate returns, so the flags can be checked right after it. It
    // gets the signal itself and just the Invalidated flag.
    s.invalidate();
    EXPECT_FALSE(s.isValid());
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0], VxSignalStates(VxSignalState::Invalidated));
}

TEST(VxDbcSignal, NamesPropertiesAndValueTable) {
    DbcFixture f;
    const IVxSignalPtr speed = f.signal("EngineData.Speed");
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->name(), "Speed");
    EXPECT_EQ(speed->fullName(), "EngineData.Speed");
    EXPECT_EQ(speed->namePath(), (QStringList{"EngineData", "Speed"}));
    // The number a DBC signal gives for its database's type is 2, not the 16 of
    // VxDbcDatabase::type(); for A2L both are 1.
    EXPECT_EQ(speed->databaseType(), 2);
    EXPECT_EQ(speed->databaseName(), f.db->name());
    EXPECT_EQ(speed->state(), 4);
    EXPECT_TRUE(speed->isReadOnly());
    EXPECT_TRUE(speed->isScalar());
    EXPECT_TRUE(speed->dimensions().isEmpty());
    EXPECT_EQ(speed->unit(), "km/h");
    EXPECT_EQ(speed->comment(), "Vehicle speed");
    EXPECT_EQ(speed->maximum(), QVariant(250.0));
    EXPECT_EQ(speed->minimum(), QVariant(0.0));

    const IVxSignalPtr mode = f.signal("Extended.Mode");
    ASSERT_TRUE(mode);
    ASSERT_EQ(mode->valueDescriptions().size(), 2);
    EXPECT_EQ(mode->valueDescriptions()[0].value, QVariant(qint64(0)));
    EXPECT_EQ(mode->valueText(QVariant(1.0)), "on");  // a double matches the integer entry
    // VAL_ lists 0 and 1 only; a value without an entry gives an empty text.
    EXPECT_EQ(mode->valueText(QVariant(qint64(2))), "");

    // Invalid: the records are gone, the stored table stays.
    f.db->unload();
    EXPECT_FALSE(mode->isValid());
    EXPECT_EQ(mode->unit(), "");
    // namePath needs the record and comes back empty, while fullName below is still answered.
    EXPECT_TRUE(mode->namePath().isEmpty());
    EXPECT_EQ(mode->valueText(QVariant(qint64(0))), "off");
    EXPECT_EQ(mode->fullName(), "Extended.Mode");
    EXPECT_EQ(static_cast<VxDbcSignal*>(mode.get())->dbcSignal(), nullptr);
}

TEST(VxA2lSignal, ScalarReadOnlyAndDimensions) {
    A2lFixture f(kA2lBody);
    struct Case {
        const char* name;
        bool scalar;
    } cases[] = {{"Value", true}, {"Curve", false}, {"Plain", true}, {"Matrix", false}};
    for (const Case& c : cases) {
        const IVxSignalPtr s = f.signal(c.name);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->isScalar(), c.scalar) << c.name;
        EXPECT_EQ(s->databaseType(), 1);
        EXPECT_EQ(s->fullName(), c.name);
        EXPECT_EQ(s->state(), 4) << c.name;
    }
    EXPECT_EQ(f.signal("Matrix")->dimensions(), (QList<int>{2, 3}));
    EXPECT_FALSE(f.signal("Value")->isReadOnly());
    EXPECT_EQ(f.signal("Value")->comment(), "a value");
    EXPECT_EQ(f.signal("Plain")->maximum(), QVariant(100.0));

    const IVxSignalPtr value = f.signal("Value");
    // value is held past the unload. Without its node it answers with defaults: read-only, though
    // it was writable above, an empty unit, and an invalid QVariant, not 0, as maximum.
    f.db->unload();
    EXPECT_TRUE(value->isScalar());
    EXPECT_TRUE(value->isReadOnly());
    EXPECT_EQ(value->unit(), "");
    EXPECT_FALSE(value->maximum().isValid());
    EXPECT_EQ(static_cast<VxA2lSignal*>(value.get())->signalNode(), nullptr);
}

TEST(VxA2lSignal, VerbalTables) {
    A2lFixture f(kA2lBody);
    const IVxSignalPtr sw = f.signal("Switch");
    // DEFAULT_VALUE is not listed as an entry; it only shows up in valueText.
    ASSERT_EQ(sw->valueDescriptions().size(), 2);
    EXPECT_EQ(sw->valueDescriptions()[0].value, QVariant(1.0));
    EXPECT_EQ(sw->valueDescriptions()[0].text, "on");
    EXPECT_EQ(sw->valueDescriptions()[1].value, QVariant(0.0));

    const IVxSignalPtr range = f.signal("Range");
    ASSERT_EQ(range->valueDescriptions().size(), 2);
    // A range entry carries both bounds as a list instead of a single number.
    EXPECT_EQ(range->valueDescriptions()[1].value, QVariant(QVariantList{10.0, 20.0}));
    EXPECT_EQ(range->unit(), "rpm");

    // A range includes its lower bound and excludes its upper one: 9.99 is low, 10 is already high
    // and 20 is in neither. DEFAULT_VALUE steps in for a number without an entry, such as 2, but
    // not for text that is no number: "abc" gives an empty string.
    struct Case {
        const IVxSignalPtr* signal;
        QVariant raw;
        const char* text;
    } cases[] = {
        {&sw, 1, "on"},          {&sw, 0.0, "off"},       {&sw, 2, "other"},  // DEFAULT_VALUE
        {&sw, "abc", ""},        {&range, 9.99, "low"},   {&range, 10, "high"},
        {&range, 20, ""},  // the upper bound is not in the range; no DEFAULT_VALUE
    };
    for (const Case& c : cases) EXPECT_EQ((*c.signal)->valueText(c.raw), c.text) << c.raw.toString().toStdString();
}

}  // namespace
