// The one INI and one JSON reader and writer that walk record descriptions:
// each stored form as the INI document and the CAN FD document define it,
// what a missing key or object leaves, the rules a key may carry, the factory
// values and the key paths the page rows get.
#include "app/config/CANFDJson.h"
#include "app/config/CANFDJsonValue.h"
#include "app/config/IniDocument.h"
#include "app/config/RecordDesc.h"
#include "foundation/Utility.h"
#include "ConfigTestSupport.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

DocContext DeviceForm() {
    DocContext c;
    c.fileForm = false;
    return c;
}

struct Inner {
    std::int32_t A = 0;
    std::int32_t B = 0;
};

struct Sample {
    std::int32_t Num = 0;
    std::uint8_t Byte = 0;
    std::uint32_t Mask = 0;
    std::uint64_t Big = 0;
    std::int32_t On = 0;
    std::wstring Name;
    std::string Legacy;
    std::wstring Secret;
    std::int32_t Port = 0;
    std::int32_t FileOnly = 0;
    std::int32_t Deep = 0;
    Inner One;
    std::array<Inner, 3> Many{};
    std::int32_t Band = 0;  // 0 "2.4G", 1 "5G"
};

const RecordDesc<Inner>& InnerDesc() {
    static const auto d = RecordDesc<Inner>().Member("A", &Inner::A).Default(7).Member("B", &Inner::B);
    return d;
}

const RecordDesc<Sample>& SampleDesc() {
    using R = Sample;
    static const auto d =
        RecordDesc<R>("S")
            .Member("Num", &R::Num).Default(-5)
            .Member("Byte", &R::Byte)
            .Member("Mask", &R::Mask)
            .Member("Big", &R::Big)
            .Member("On", &R::On).Flag()
            .Member("Name", &R::Name).Default(L"none")
            .Member("Legacy", &R::Legacy)
            .Member("Secret", &R::Secret).Encoded()
            .Member("Port", &R::Port).Missing(8080).Factory(1).OnRead(ZeroReadsAsDefault)
            .Member("FileOnly", &R::FileOnly).Only([](const DocContext& c) { return c.fileForm; })
            .Member("Sub/Deep", &R::Deep).WrittenIf([](const R& r, const DocContext&) { return r.Deep != 0; })
            .Record("One", &R::One, InnerDesc())
            .Records("List/Item%d", &R::Many, InnerDesc())
            .JsonRule(
                "Band", &R::Band,
                [](cJSON* obj, const std::string& key, const R& r, const DocContext&) {
                    JsonAddText(obj, key.c_str(), r.Band ? "5G" : "2.4G");
                },
                [](const cJSON* obj, const std::string& key, R& r, const DocContext&) {
                    r.Band = JsonReadText(obj, key.c_str()) == "2.4G" ? 0 : 1;
                });
    return d;
}

Sample Filled() {
    Sample s;
    s.Num = -12;
    s.Byte = 200;
    s.Mask = 0xFFFFFFFFu;
    s.Big = 18446744073709551615ull;
    s.On = 1;
    s.Name = L"名字 a";
    s.Legacy = WideToAnsi(L"中文");
    s.Secret = L"k=v==";
    s.Port = 23;
    s.FileOnly = 4;
    s.Deep = 9;
    s.One = {1, 2};
    s.Many = {Inner{3, 4}, Inner{5, 6}, Inner{7, 8}};
    s.Band = 1;
    return s;
}

std::string Printed(const cJSON* obj) {
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(obj), cJSON_free);
    return text ? text.get() : "";
}

struct JsonDoc {
    explicit JsonDoc(const char* text) : root(cJSON_Parse(text)) {}
    ~JsonDoc() { cJSON_Delete(root); }
    cJSON* root;
};

TEST(RecordDesc, IniFormsAsTheDocumentDefinesThem) {
    IniDocument doc;
    IniWrite(doc, SampleDesc(), Filled());
    const IniDocument::KeyMap& keys = doc.Sections().at(L"S");
    EXPECT_EQ(keys.at(L"Num"), L"-12");
    EXPECT_EQ(keys.at(L"Mask"), L"4294967295");            // unsigned
    EXPECT_EQ(keys.at(L"Big"), L"18446744073709551615");   // unsigned 64
    EXPECT_EQ(keys.at(L"Name"), L"名字 a");
    EXPECT_EQ(keys.at(L"Legacy"), L"中文");                 // the legacy bytes widened
    EXPECT_EQ(keys.at(L"Secret").find(L'='), std::wstring::npos);
    EXPECT_EQ(keys.count(L"Band"), 0u);                     // a JSON rule only
    // A nested record is a section of its own; entries of an array one each.
    EXPECT_EQ(doc.GetValue(L"One", L"B", L""), L"2");
    EXPECT_EQ(doc.GetValue(L"List/Item2", L"A", L""), L"7");

    Sample back;
    IniRead(doc, SampleDesc(), back);
    const Sample want = Filled();
    EXPECT_EQ(back.Num, want.Num);
    EXPECT_EQ(back.Byte, want.Byte);
    EXPECT_EQ(back.Mask, want.Mask);
    EXPECT_EQ(back.Big, want.Big);
    EXPECT_EQ(back.Name, want.Name);
    EXPECT_EQ(back.Legacy, want.Legacy);
    EXPECT_EQ(back.Secret, want.Secret);
    EXPECT_EQ(back.Many[1].B, 6);
}

TEST(RecordDesc, IniReadsMissingAndOddValuesByTheirRules) {
    Sample s = Filled();
    IniRead(Doc(L"[S]\r\nByte=300\r\nOn=7\r\nPort=0\r\nName=\r\n"), SampleDesc(), s, DeviceForm());
    EXPECT_EQ(s.Num, -5);         // missing: its default
    EXPECT_EQ(s.Byte, 44);        // the low 8 bits of 300
    EXPECT_EQ(s.On, 1);           // a flag: 1 when above 0
    EXPECT_EQ(s.Port, 8080);      // 0 reads as the missing value
    EXPECT_EQ(s.Name, L"");       // present and empty stays empty
    EXPECT_EQ(s.FileOnly, 4);     // not read in the device form
    EXPECT_EQ(s.One.A, 7);        // a missing section: the defaults of its keys
    IniRead(Doc(L"[S]\r\nOn=-1\r\n"), SampleDesc(), s);
    EXPECT_EQ(s.On, 0);
    EXPECT_EQ(s.FileOnly, 0);
}

// A kind read first picks the keys that follow it, in both directions; a
// key may hold another member under another kind; a narrower or unsigned
// member may keep another number form.
TEST(RecordDesc, KeysHeldByKindAndNamedForms) {
    struct K {
        std::int32_t Kind = 0;
        std::int32_t Chan = 0;
        std::int32_t Op = 0;
        std::uint32_t Id = 0;
        std::uint32_t Period = 0;
    };
    const auto d = RecordDesc<K>("K")
                       .Member("Kind", &K::Kind)
                       .Member("Chnl", &K::Chan).HeldIf([](const K& k, const DocContext&) { return k.Kind == 0; })
                       .Member("Chnl", &K::Op).HeldIf([](const K& k, const DocContext&) { return k.Kind == 1; })
                       .Member("Id", &K::Id).Signed()
                       .Member("Period", &K::Period).Unsigned64();
    IniDocument doc;
    IniWrite(doc, d, K{1, 5, 6, 0x80000000u, 0xFFFFFFFFu});
    EXPECT_EQ(doc.GetValue(L"K", L"Chnl", L""), L"6");
    EXPECT_EQ(doc.GetValue(L"K", L"Id", L""), L"-2147483648");
    EXPECT_EQ(doc.GetValue(L"K", L"Period", L""), L"4294967295");

    struct Row {
        const wchar_t* text;
        std::int32_t chan, op;
    } rows[] = {{L"[K]\r\nKind=0\r\nChnl=3\r\n", 3, 9}, {L"[K]\r\nKind=1\r\nChnl=3\r\n", 9, 3},
                {L"[K]\r\nKind=2\r\nChnl=3\r\n", 9, 9}};
    for (const Row& r : rows) {
        K k{0, 9, 9, 0, 0};
        IniRead(Doc(r.text), d, k);
        EXPECT_EQ(k.Chan, r.chan);
        EXPECT_EQ(k.Op, r.op);
    }
    K back;
    IniRead(Doc(L"[K]\r\nId=-1\r\nPeriod=4294967295\r\n"), d, back);
    EXPECT_EQ(back.Id, 0xFFFFFFFFu);
    EXPECT_EQ(back.Period, 0xFFFFFFFFu);
}

TEST(RecordDesc, JsonObjectsInTheOrderDescribed) {
    Sample s = Filled();
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> obj(JsonWrite(SampleDesc(), s, DeviceForm()),
                                                        cJSON_Delete);
    const std::string text = Printed(obj.get());
    EXPECT_EQ(text.find("FileOnly"), std::string::npos);
    EXPECT_NE(text.find(R"("Mask":4294967295)"), std::string::npos);
    EXPECT_NE(text.find(R"("Sub":{"Deep":9},"One":{"A":1,"B":2},"List":{"Item0":{"A":3,"B":4},"Item1")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("Band":"5G")"), std::string::npos);
    s.Deep = 0;
    obj.reset(JsonWrite(SampleDesc(), s));
    EXPECT_EQ(Printed(obj.get()).find("Sub"), std::string::npos);  // written only while not 0
}

TEST(RecordDesc, JsonRecordsSharingOneObject) {
    // A second record's members follow the first's in the same object, and
    // each reads back only its own.
    const Sample s = Filled();
    const Inner extra{11, 12};
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> obj(JsonWrite(InnerDesc(), Inner{1, 2}), cJSON_Delete);
    const RecordDesc<Inner> other = RecordDesc<Inner>().Member("C", &Inner::A).Member("D", &Inner::B);
    JsonWriteInto(obj.get(), other, extra);
    EXPECT_EQ(Printed(obj.get()), R"({"A":1,"B":2,"C":11,"D":12})");
    Inner back;
    JsonRead(obj.get(), other, back);
    EXPECT_EQ(back.A, 11);
    EXPECT_EQ(back.B, 12);
    JsonWriteInto(nullptr, SampleDesc(), s);  // nothing to write into: nothing happens
}

TEST(RecordDesc, JsonMissingObjectsLeaveTheirMembers) {
    Sample s = Filled();
    JsonDoc doc(R"({"Num": 3, "Mask": -1, "Name": 5, "List": {"Item1": {"B": 9}}, "Band": "2.4G"})");
    JsonRead(doc.root, SampleDesc(), s);
    EXPECT_EQ(s.Num, 3);
    EXPECT_EQ(s.Mask, 0xFFFFFFFFu);  // modulo 2^32
    EXPECT_EQ(s.Name, L"");          // present, not a string
    EXPECT_EQ(s.Byte, 0);            // missing member: its missing value
    EXPECT_EQ(s.Deep, 9);            // object "Sub" missing: kept
    EXPECT_EQ(s.One.A, 1);           // object "One" missing: kept
    EXPECT_EQ(s.Many[0].A, 3);       // entry missing: kept
    EXPECT_EQ(s.Many[1].A, 7);       // entry present, member missing: its missing value
    EXPECT_EQ(s.Many[1].B, 9);
    EXPECT_EQ(s.Band, 0);
    Sample before = Filled();
    JsonRead(nullptr, SampleDesc(), before);
    EXPECT_EQ(before.Num, -12);
}

TEST(RecordDesc, FactoryValuesAndKeyPaths) {
    Sample s = Filled();
    SampleDesc().SetFactory(s);
    EXPECT_EQ(s.Num, -5);
    EXPECT_EQ(s.Port, 1);  // the factory value, not the missing one
    EXPECT_EQ(s.Name, L"none");
    EXPECT_EQ(s.Many[2].A, 7);
    EXPECT_EQ(s.Band, 1);  // a rule's member keeps its value

    EXPECT_EQ(SampleDesc().KeyOf(&Sample::Port), "Port");
    EXPECT_EQ(SampleDesc().KeyOf(&Sample::Deep), "Sub/Deep");
    EXPECT_EQ(SampleDesc().KeyOf([](auto& r) -> auto& { return r.One.B; }), "One/B");
    EXPECT_EQ(SampleDesc().KeyOf([](auto& r) -> auto& { return r.Many[2].B; }), "List/Item2/B");
    EXPECT_EQ(SampleDesc().KeyOf(&Sample::Band), "Band");
    // The cascade as the CAN FD document names its members.
    EXPECT_EQ(CascadeDesc().KeyOf([](auto& r) -> auto& { return r.Slaves[3].Forwarder; }),
              "SlaveAssign/Slave3/Forwarder/CAN");
}

}  // namespace

namespace {

struct Holder {
    std::int32_t Enable = 0;
    std::vector<Inner> Items;
};

const RecordDesc<Holder>& HolderDesc(ListRead read) {
    static const auto until = RecordDesc<Holder>("H")
                                  .Member("Enable", &Holder::Enable)
                                  .List("Items/Item%d", &Holder::Items, InnerDesc(), 3, ListRead::UntilGap);
    static const auto skip = RecordDesc<Holder>("H")
                                 .Member("Enable", &Holder::Enable)
                                 .List("Items/Item%d", &Holder::Items, InnerDesc(), 3, ListRead::SkipGaps);
    return read == ListRead::UntilGap ? until : skip;
}

TEST(RecordDesc, JsonListsOfNumberedObjects) {
    Holder h;
    h.Items = {Inner{1, 2}, Inner{3, 4}, Inner{5, 6}, Inner{7, 8}};
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> obj(JsonWrite(HolderDesc(ListRead::UntilGap), h), cJSON_Delete);
    EXPECT_EQ(Printed(obj.get()), R"({"Enable":0,"Items":{"Item0":{"A":1,"B":2},"Item1":{"A":3,"B":4},)"
                                  R"("Item2":{"A":5,"B":6}}})");  // at most the cap
    h.Items.clear();
    obj.reset(JsonWrite(HolderDesc(ListRead::UntilGap), h));
    EXPECT_EQ(Printed(obj.get()), R"({"Enable":0,"Items":{}})");  // the holder also when empty

    JsonDoc gap(R"({"Items": {"Item0": {"B": 1}, "Item2": {"A": 9}}})");
    Holder until, skip;
    JsonRead(gap.root, HolderDesc(ListRead::UntilGap), until);
    ASSERT_EQ(until.Items.size(), 1u);
    EXPECT_EQ(until.Items[0].A, 7);  // a missing member: its missing value
    JsonRead(gap.root, HolderDesc(ListRead::SkipGaps), skip);
    ASSERT_EQ(skip.Items.size(), 2u);
    EXPECT_EQ(skip.Items[1].A, 9);
    JsonDoc none(R"({"Enable": 1})");
    JsonRead(none.root, HolderDesc(ListRead::SkipGaps), skip);
    EXPECT_EQ(skip.Items.size(), 2u);  // no holder object: the list stays
    HolderDesc(ListRead::SkipGaps).SetFactory(skip);
    EXPECT_TRUE(skip.Items.empty());
    EXPECT_EQ(HolderDesc(ListRead::SkipGaps).PlaceOf(&Holder::Items), "H/Items/Item%d");
}

}  // namespace

namespace {

// A list whose every entry is written while only the first numbers are read
// (the diagnostic targets), and a record that fills an object holding others.
TEST(RecordDesc, JsonListsReadBelowTheirCapAndRecordsWrittenIntoAnObject) {
    static const auto desc = RecordDesc<Holder>("H").Member("Enable", &Holder::Enable).List(
        "Items/Item%d", &Holder::Items, InnerDesc(), 2, ListRead::SkipGaps, SIZE_MAX);
    Holder h;
    h.Enable = 1;
    h.Items = {Inner{1, 2}, Inner{3, 4}, Inner{5, 6}};
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> obj(cJSON_CreateObject(), cJSON_Delete);
    JsonAddI32(obj.get(), "Before", 5);
    JsonWriteInto(obj.get(), desc, h);
    EXPECT_EQ(Printed(obj.get()), R"({"Before":5,"Enable":1,"Items":{"Item0":{"A":1,"B":2},"Item1":{"A":3,"B":4},)"
                                  R"("Item2":{"A":5,"B":6}}})");
    Holder back;
    JsonRead(obj.get(), desc, back);
    ASSERT_EQ(back.Items.size(), 2u);
    EXPECT_EQ(back.Items[1].A, 3);
    JsonWriteInto(nullptr, desc, h);  // no object: nothing written, nothing lost
}

}  // namespace

namespace {

// A part kept in a struct of its own whose members stand in its holder's object.
struct Part {
    std::int32_t Mode = 0;  // written the other way round
    std::int32_t Level = 0;
};

struct Whole {
    std::int32_t First = 0;
    Part Inner;
    std::int32_t Last = 0;
};

const RecordDesc<Part>& PartDesc() {
    static const auto d = RecordDesc<Part>()
                              .JsonRule(
                                  "Mode", &Part::Mode,
                                  [](cJSON* obj, const std::string& key, const Part& p, const DocContext&) {
                                      JsonAddI32(obj, key.c_str(), p.Mode == 1 ? 0 : 1);
                                  },
                                  [](const cJSON* obj, const std::string& key, Part& p, const DocContext&) {
                                      p.Mode = JsonReadI32(obj, key.c_str()) == 0 ? 1 : 0;
                                  })
                              .Factory(1)
                              .Member("Level", &Part::Level).Factory(4);
    return d;
}

const RecordDesc<Whole>& WholeDesc() {
    static const auto d = RecordDesc<Whole>("W")
                              .Member("First", &Whole::First)
                              .Inline(&Whole::Inner, PartDesc())
                              .Member("Last", &Whole::Last);
    return d;
}

TEST(RecordDesc, InlineRecordsStandInTheirHoldersObject) {
    const Whole w{5, Part{1, 2}, 6};
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> obj(JsonWrite(WholeDesc(), w), cJSON_Delete);
    EXPECT_EQ(Printed(obj.get()), R"({"First":5,"Mode":0,"Level":2,"Last":6})");
    Whole back;
    JsonRead(obj.get(), WholeDesc(), back);
    EXPECT_EQ(back.Inner.Mode, 1);
    EXPECT_EQ(back.Inner.Level, 2);
    EXPECT_EQ(back.Last, 6);
    // The part's keys are the holder's own; an INI section gets none of them.
    EXPECT_EQ(WholeDesc().KeyOf([](auto& r) -> auto& { return r.Inner.Mode; }), "Mode");
    EXPECT_EQ(WholeDesc().KeyOf([](auto& r) -> auto& { return r.Inner.Level; }), "Level");
    IniDocument doc;
    IniWrite(doc, WholeDesc(), w);
    EXPECT_EQ(doc.GetValue(L"W", L"Mode", L"-"), L"-");
    EXPECT_EQ(doc.GetValue(L"W", L"Last", L"-"), L"6");
}

TEST(RecordDesc, ARulesMemberTakesItsNamedFactoryValue) {
    Whole w{5, Part{0, 0}, 6};
    WholeDesc().SetFactory(w);
    EXPECT_EQ(w.Inner.Mode, 1);  // named for the rule's member
    EXPECT_EQ(w.Inner.Level, 4);
    EXPECT_EQ(w.First, 0);
}

}  // namespace
