// Records, indexes and lookups: nodes, messages by identifier and parameter group,
// signals by name and the order of a message's signals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbc/sigbase/SigBase.h"
#include "dbc/sigbase/tests/DbcFixture.h"

namespace {

// Table rows OR this onto a 29-bit identifier. The same number without it names a standard frame,
// which wildcard matching leaves alone.
constexpr uint32_t kExt = 0x80000000u;

// Extended identifiers are written with bit 31 set: 0x98FEF1FE = 2566844926.
const char* kJ1939Dbc =
    "BU_: ECU\n"
    "BO_ 2566844926 Pdu2AnySource: 8 ECU\n"       // PF 0xFE, GE 0xF1, SA 0xFE
    " SG_ A : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
    "BO_ 2565864978 Pdu1AnyDest: 8 ECU\n"         // 0x98EFFE12: PF 0xEF, DA 0xFE, SA 0x12
    " SG_ B : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
    "BO_ 2565537534 Pdu1AnyBoth: 8 ECU\n"         // 0x98EAFEFE
    " SG_ C : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
    "BO_ 2364539904 ExactOnly: 8 ECU\n"           // 0x8CF00400, no VFrameFormat value
    " SG_ D : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
    "BO_ 2566845182 NotJ1939Pg: 8 ECU\n"          // 0x98FEF2FE, VFrameFormat another frame kind
    " SG_ E : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
    "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"J1939PG\";\n"
    "BA_DEF_DEF_ \"VFrameFormat\" \"J1939PG\";\n"
    "BA_ \"VFrameFormat\" BO_ 2566844926 2;\n"
    "BA_ \"VFrameFormat\" BO_ 2565864978 2;\n"
    "BA_ \"VFrameFormat\" BO_ 2565537534 \"J1939PG\";\n"
    "BA_ \"VFrameFormat\" BO_ 2566845182 1;\n";

// Appends the definition before the value that uses it. Calling it with different protocol names,
// or leaving it out, gives databases that differ only in ProtocolType, so a changed lookup result
// can have no other cause.
std::string WithProtocol(const char* protocol) {
    return std::string(kJ1939Dbc) + "BA_DEF_ \"ProtocolType\" STRING ;\nBA_ \"ProtocolType\" \"" + protocol + "\";\n";
}

// Returns the record's own name rather than a copy, so read the result before the next load of the
// same fixture. Null means that no message was found.
const char* NameOf(const DbcFixture& db, uint32_t id) {
    const SIGBASE_Message* m = db.Message(id);
    return m ? m->name : nullptr;
}

}  // namespace

// An address byte of 0xFE in a database identifier stands for any address. With PF 0xF0 or above,
// PS is a group extension and has to match, so only the source can vary: 0x0CFEF100 finds
// 0x98FEF1FE. With a lower PF, PS is a destination: 0x18EF3412 finds 0x98EFFE12, because 0x34
// meets the wildcard and source 0x12 is equal. Priority bits play no part in either case.
TEST(Lookup, J1939IdentifiersWithWildcardAddresses) {
    DbcFixture db(WithProtocol("J1939"));
    ASSERT_TRUE(db.reports.empty());
    struct Row { uint32_t id; const char* expected; };
    // A null name means that the lookup must miss. Each group of hits has a near miss beside it
    // that differs in one field, such as source 0x13 against 0x12.
    const Row rows[] = {
        {kExt | 0x18FEF1FE, "Pdu2AnySource"},
        {kExt | 0x0CFEF100, "Pdu2AnySource"},   // other priority and source
        {kExt | 0x1CFEF1FF, "Pdu2AnySource"},
        {0x18FEF100, nullptr},                   // bit 31 clear: exact identifiers only
        {kExt | 0x18FEF200, nullptr},            // other group extension
        {kExt | 0x18EF3412, "Pdu1AnyDest"},      // any destination, same source
        {kExt | 0x0CEF0012, "Pdu1AnyDest"},
        {kExt | 0x18EF3413, nullptr},            // other source
        {kExt | 0x18EA1122, "Pdu1AnyBoth"},
        {kExt | 0x0CF00400, "ExactOnly"},
        {kExt | 0x0CF00401, nullptr},            // never registered by parameter group
        {kExt | 0x18FEF2FE, "NotJ1939Pg"},
        {kExt | 0x18FEF201, nullptr},
    };
    for (const Row& r : rows) {
        const char* name = NameOf(db, r.id);
        if (r.expected) {
            // Has to be an assertion that ends the test, so that a miss is reported with its
            // identifier before the names are compared.
            ASSERT_NE(name, nullptr) << std::hex << r.id;
            EXPECT_STREQ(name, r.expected) << std::hex << r.id;
        } else {
            // The streamed text is evaluated only when the check fails, and name is not null then.
            EXPECT_EQ(name, nullptr) << std::hex << r.id << " gave " << name;
        }
    }

    struct PgnRow { uint32_t pgn; uint32_t count; const char* first; };
    // For a low PF the group number has a zero low byte, as the destination is no part of it:
    // 0x98EFFE12 is filed under 0xEF00. 0xF004 has no entry although the VFrameFormat default is
    // J1939PG, so a message needs a value of its own to be registered. 0xFEF2 has none because its
    // value is 1, not 2.
    const PgnRow pgns[] = {{0xFEF1, 1, "Pdu2AnySource"}, {0xEF00, 1, "Pdu1AnyDest"}, {0xEA00, 1, "Pdu1AnyBoth"},
                           {0xF004, 0, nullptr},          {0xFEF2, 0, nullptr}};
    for (const PgnRow& r : pgns) {
        // Starts at a value no row expects, so a count of 0 proves that the call wrote it even
        // when it returned SIGBASE_NOT_FOUND.
        uint32_t count = 99;
        EXPECT_EQ(SIGBASE_GetMessageCountByPGN(db.handle, r.pgn, &count), r.count ? SIGBASE_OK : SIGBASE_NOT_FOUND);
        EXPECT_EQ(count, r.count) << std::hex << r.pgn;
        // As a caller sizes it: as long as the count said, one more to show nothing beyond.
        const SIGBASE_Message* out[2] = {nullptr, nullptr};
        EXPECT_EQ(SIGBASE_GetMessageByPGN(db.handle, r.pgn, out), r.count ? SIGBASE_OK : SIGBASE_NOT_FOUND);
        if (r.first) {
            EXPECT_STREQ(out[0]->name, r.first);
        }
        // Holds for hits and misses alike: with a count of 1 only the first slot may be written,
        // and with a count of 0 this one stays null too.
        EXPECT_EQ(out[1], nullptr);
    }
}

// The exported call takes the array alone; a null array is refused without a write.
TEST(Lookup, MessagesByPgnIntoTheCallersArray) {
    // Shows the order of calls a caller needs: the array call takes no capacity, so the count has
    // to be fetched first and the array sized from it.
    DbcFixture db(WithProtocol("J1939"));
    uint32_t count = 0;
    ASSERT_EQ(SIGBASE_GetMessageCountByPGN(db.handle, 0xFEF1, &count), SIGBASE_OK);
    std::vector<const SIGBASE_Message*> out(count);
    ASSERT_EQ(SIGBASE_GetMessageByPGN(db.handle, 0xFEF1, out.data()), SIGBASE_OK);
    EXPECT_STREQ(out[0]->name, "Pdu2AnySource");
    EXPECT_EQ(SIGBASE_GetMessageByPGN(db.handle, 0xFEF1, nullptr), SIGBASE_FAILED);
    // An unknown group gives SIGBASE_NOT_FOUND even with a null array, while a known one gives
    // SIGBASE_FAILED above. The group is therefore looked up before the array pointer decides the
    // result.
    EXPECT_EQ(SIGBASE_GetMessageByPGN(db.handle, 0xF004, nullptr), SIGBASE_NOT_FOUND);
}

TEST(Lookup, WildcardsNeedAJ1939Database) {
    // Three ways not to be J1939: no ProtocolType at all, the right word in lower case, and
    // another protocol. The comparison is thus case-sensitive.
    for (const std::string& text : {std::string(kJ1939Dbc), WithProtocol("j1939"), WithProtocol("CAN")}) {
        DbcFixture db(text);
        EXPECT_EQ(NameOf(db, kExt | 0x0CFEF100), nullptr);
        // The full identifier as written in the file still matches, so only the wildcard path is
        // switched off.
        EXPECT_STREQ(NameOf(db, kExt | 0x18FEF1FE), "Pdu2AnySource");
        // Nonzero at first, so the check for 0 below shows that the miss wrote to it.
        uint32_t count = 9;
        EXPECT_EQ(SIGBASE_GetMessageCountByPGN(db.handle, 0xFEF1, &count), SIGBASE_NOT_FOUND);
        EXPECT_EQ(count, 0u);
    }
    // A reload without ProtocolType is no J1939 database, whatever the earlier load was.
    DbcFixture db(WithProtocol("J1939"));
    // Proves that the wildcard path worked before the reload. Without this, the miss at the end
    // could also come from a database that never had it.
    ASSERT_STREQ(NameOf(db, kExt | 0x0CFEF100), "Pdu2AnySource");
    ASSERT_EQ(db.Reload(kJ1939Dbc), SIGBASE_OK);
    EXPECT_EQ(NameOf(db, kExt | 0x0CFEF100), nullptr);
}

// Only the names listed under BU_ are counted and reachable by index, in file order. Vector__XXX
// can still be found by name, and messages can have it as transmitter.
TEST(Lookup, Nodes) {
    DbcFixture db(
        "BU_: A B\n"
        "BO_ 1 FromXxx: 8 Vector__XXX\n"
        "BO_ 2 FromA: 8 A\n"
        "BO_ 3 FromNobody: 8 Nobody\n");
    uint32_t count = 0;
    ASSERT_EQ(SIGBASE_GetNetworkNodeCount(db.handle, &count), SIGBASE_OK);
    EXPECT_EQ(count, 2u);
    const SIGBASE_NetworkNode* n = nullptr;
    ASSERT_EQ(SIGBASE_GetNetworkNodeByIndex(db.handle, 0, &n), SIGBASE_OK);
    EXPECT_STREQ(n->name, "A");
    ASSERT_EQ(SIGBASE_GetNetworkNodeByIndex(db.handle, 1, &n), SIGBASE_OK);
    EXPECT_STREQ(n->name, "B");
    // Keeps the pointer to B so that the failing call with index 2, one past the end, can be shown
    // to leave the output as it was.
    const SIGBASE_NetworkNode* untouched = n;
    EXPECT_EQ(SIGBASE_GetNetworkNodeByIndex(db.handle, 2, &n), SIGBASE_NOT_FOUND);
    EXPECT_EQ(n, untouched);

    const SIGBASE_NetworkNode* xxx = nullptr;
    ASSERT_EQ(SIGBASE_GetNetworkNodeByName(db.handle, "Vector__XXX", &xxx), SIGBASE_OK);
    EXPECT_STREQ(xxx->name, "Vector__XXX");
    EXPECT_EQ(SIGBASE_GetNetworkNodeByName(db.handle, "a", &n), SIGBASE_NOT_FOUND);
    // Compares pointers, not names: the transmitter is the very record that the lookup by name
    // returns.
    EXPECT_EQ(db.Message(1)->transmitter, xxx);
    ASSERT_NE(db.Message(2)->transmitter, nullptr);
    EXPECT_STREQ(db.Message(2)->transmitter->name, "A");
    // A sender missing from BU_ does not keep its message from loading. The transmitter is null,
    // so callers have to check it before use.
    EXPECT_EQ(db.Message(3)->transmitter, nullptr);
}

// Two messages share the name Alpha and two signals share the name S, so lookups by name have to
// settle on one record while lookups by identifier keep them apart.
TEST(Lookup, MessagesAndSignals) {
    DbcFixture db(
        "BO_ 10 Alpha: 8 Vector__XXX\n"
        " SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
        "BO_ 20 Beta: 4 Vector__XXX\n"
        " SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
        "BO_ 30 Alpha: 2 Vector__XXX\n"
        " SG_ T : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n");
    const SIGBASE_Message* m = nullptr;
    ASSERT_EQ(SIGBASE_GetMessageByIndex(db.handle, 1, &m), SIGBASE_OK);
    EXPECT_STREQ(m->name, "Beta");
    // Index 3 is one past the three messages. The next check shows that m still points to Beta.
    EXPECT_EQ(SIGBASE_GetMessageByIndex(db.handle, 3, &m), SIGBASE_NOT_FOUND);
    EXPECT_STREQ(m->name, "Beta");
    EXPECT_EQ(SIGBASE_GetMessageById(db.handle, 40, &m), SIGBASE_NOT_FOUND);
    // Bit 31 is part of the identifier here, so an extended 10 is not the standard 10 from the
    // file.
    EXPECT_EQ(SIGBASE_GetMessageById(db.handle, 10 | kExt, &m), SIGBASE_NOT_FOUND);

    const SIGBASE_Signal* s = nullptr;
    ASSERT_EQ(SIGBASE_GetSignalByMessageName(db.handle, "Alpha", "S", &s), SIGBASE_OK);  // the first Alpha
    EXPECT_EQ(s, db.Signal(10, "S"));
    // T exists only in the second Alpha, identifier 30. The search stops at the first message of
    // that name and does not go on to the next, so T can be reached only by identifier.
    EXPECT_EQ(SIGBASE_GetSignalByMessageName(db.handle, "Alpha", "T", &s), SIGBASE_NOT_FOUND);
    EXPECT_EQ(SIGBASE_GetSignalByMessageName(db.handle, "alpha", "S", &s), SIGBASE_NOT_FOUND);
    EXPECT_EQ(SIGBASE_GetSignalByMessageId(db.handle, 20, "s", &s), SIGBASE_NOT_FOUND);
    EXPECT_NE(db.Signal(20, "S"), db.Signal(10, "S"));
}

// The file declares b, A, a, so file order and name order give different lists. The fixture's
// second argument chooses name order for its first load.
TEST(Lookup, SignalOrder) {
    const char* text =
        "BO_ 1 M: 8 Vector__XXX\n"
        " SG_ b : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
        " SG_ A : 8|8@1+ (1,0) [0|255] \"\" Vector__XXX\n"
        " SG_ a : 16|8@1+ (1,0) [0|255] \"\" Vector__XXX\n";
    DbcFixture byName(text, true);
    EXPECT_EQ(DbcFixture::SignalNames(byName.Message(1)), (std::vector<std::string>{"A", "a", "b"}));
    DbcFixture byFile(text, false);
    EXPECT_EQ(DbcFixture::SignalNames(byFile.Message(1)), (std::vector<std::string>{"b", "A", "a"}));

    // The flag takes effect at the next load; records already built keep their order.
    ASSERT_EQ(SIGBASE_SetSignalOrder(byFile.handle, 1), SIGBASE_OK);
    EXPECT_EQ(DbcFixture::SignalNames(byFile.Message(1)), (std::vector<std::string>{"b", "A", "a"}));
    // The text is the same as before, so the flag alone accounts for the new order.
    byFile.Reload(text);
    EXPECT_EQ(DbcFixture::SignalNames(byFile.Message(1)), (std::vector<std::string>{"A", "a", "b"}));
}

TEST(Lookup, AttributeLookups) {
    DbcFixture db(
        "BU_: N\n"
        "BO_ 1 M: 8 N\n"
        " SG_ S : 0|8@1+ (1,0) [0|255] \"\" N\n"
        "BO_ 2 Bare: 8 N\n"
        "BA_DEF_ BO_ \"Given\" INT 0 10;\n"
        "BA_DEF_ BO_ \"DefaultOnly\" INT 0 10;\n"
        "BA_DEF_DEF_ \"DefaultOnly\" 4;\n"
        "BA_DEF_ \"Net\" INT 0 10;\n"
        "BA_DEF_DEF_ \"Net\" 6;\n"
        "BA_ \"Given\" BO_ 1 3;\n");
    // A local record whose address no lookup can return. It tells the three outcomes apart: output
    // untouched, output set to null, output set to a real record.
    const SIGBASE_Attribute sentinel{};
    const SIGBASE_Attribute* a = &sentinel;
    ASSERT_EQ(SIGBASE_GetMessageAttribute(db.handle, 1, "Given", &a), SIGBASE_OK);
    EXPECT_EQ(a->value.intValue, 3);

    // Missing attribute of an existing object: null and 7; missing object: 7, output kept.
    struct Row { const char* what; SIGBASE_Status status; bool cleared; };
    // Puts the sentinel back before each call, so one case cannot pass on what another left in a.
    // The calls have to write to this same variable, which is why the lambdas capture it by
    // reference.
    auto check = [&](const Row& r, auto call) {
        a = &sentinel;
        EXPECT_EQ(call(), r.status) << r.what;
        EXPECT_EQ(a == nullptr, r.cleared) << r.what;
        // Rules out the third outcome: a miss must not hand out a record.
        EXPECT_TRUE(a == nullptr || a == &sentinel) << r.what;
    };
    // Message 1 exists and DefaultOnly has a default of 4, yet the lookup misses: for messages
    // only values given by a BA_ line count. Network attributes behave differently, as the end of
    // this test shows.
    check({"default-only message attribute", SIGBASE_NOT_FOUND, true},
          [&] { return SIGBASE_GetMessageAttribute(db.handle, 1, "DefaultOnly", &a); });
    check({"message without values", SIGBASE_NOT_FOUND, true},
          [&] { return SIGBASE_GetMessageAttribute(db.handle, 2, "Given", &a); });
    check({"unknown message", SIGBASE_NOT_FOUND, false},
          [&] { return SIGBASE_GetMessageAttribute(db.handle, 3, "Given", &a); });
    check({"signal without values", SIGBASE_NOT_FOUND, true},
          [&] { return SIGBASE_GetSignalAttribute(db.handle, 1, "S", "Given", &a); });
    check({"unknown signal", SIGBASE_NOT_FOUND, false},
          [&] { return SIGBASE_GetSignalAttribute(db.handle, 1, "X", "Given", &a); });
    check({"node without values", SIGBASE_NOT_FOUND, true},
          [&] { return SIGBASE_GetNodeAttribute(db.handle, "N", "Given", &a); });
    check({"unknown node", SIGBASE_NOT_FOUND, false},
          [&] { return SIGBASE_GetNodeAttribute(db.handle, "Q", "Given", &a); });
    // Given is defined for messages, so it is no network attribute. There is no object that could
    // be missing its value here, and the output is kept, not cleared.
    check({"unknown network attribute", SIGBASE_NOT_FOUND, false},
          [&] { return SIGBASE_GetNetworkAttribute(db.handle, "Given", &a); });

    // A network attribute with only a default is there, valued at its default.
    ASSERT_EQ(SIGBASE_GetNetworkAttribute(db.handle, "Net", &a), SIGBASE_OK);
    EXPECT_EQ(a->value.intValue, 6);
    uint32_t count = 0;
    ASSERT_EQ(SIGBASE_GetNetworkAttributeCount(db.handle, &count), SIGBASE_OK);
    // Of the three definitions only Net has no object type, so it alone is counted.
    ASSERT_EQ(count, 1u);
    const SIGBASE_Attribute* byIndex = nullptr;
    ASSERT_EQ(SIGBASE_GetNetworkAttributeByIndex(db.handle, 0, &byIndex), SIGBASE_OK);
    // Lookup by name and by index lead to the same record, not to two equal ones.
    EXPECT_EQ(byIndex, a);
    EXPECT_EQ(SIGBASE_GetNetworkAttributeByIndex(db.handle, 1, &byIndex), SIGBASE_NOT_FOUND);
}
