// Model generation: one small fixture per generator, with the shared scan rules (a keyword
// too close to the end, unlisted keywords, repeated keywords) and the error lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "app/a2l/A2LParser.h"

using a2ltest::ExpectFields;
using a2ltest::LogCapture;
using a2ltest::ParseModule;
using Messages = std::vector<std::string>;

// ---- model root and driver ------------------------------------------------------------

TEST(A2lGenerate, ProjectsHeadersAndModules) {
    // Both projects feed one model. The second PROJECT replaces name and long identifier, while
    // modules add up across the two: A comes from the first, B from the second. The block written
    // as lower-case module yields no module and no failure, and the surplus word extra after B's
    // two parameters is ignored.
    const std::string text =
        "/begin PROJECT First \"one\"\n"
        "  /begin HEADER VERSION PROJECT_NO P1 VERSION \"V1\" PROJECT_NO /end HEADER\n"
        "  /begin MODULE A \"a\" /end MODULE\n"
        "/end PROJECT\n"
        "/begin PROJECT Second \"two\"\n"
        "  /begin HEADER \"comment\" VERSION /end HEADER\n"
        "  /begin MODULE B \"b\" extra /end MODULE\n"
        "  /begin module C \"c\" /end module\n"
        "/end PROJECT\n";
    A2lAsap2 model;
    ASSERT_EQ(ParseA2lText(text, model), A2lResultCode::OK);
    const A2lProject& p = model.project;
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.name, "Second");
    EXPECT_EQ(p.longIdentifier, "two");
    // The first parameter of a HEADER is its comment, whatever the word. So the first HEADER reads
    // as comment VERSION, then PROJECT_NO P1, then VERSION "V1", and its closing PROJECT_NO has no
    // value behind it and leaves P1 alone. The second HEADER gives no project number, so P1 is
    // still there at the end.
    EXPECT_TRUE(p.header.valid);
    EXPECT_EQ(p.header.comment, "comment");  // a second HEADER writes over field by field
    EXPECT_EQ(p.header.projectNo, "P1");
    EXPECT_EQ(p.header.version, "V1");      // VERSION as the last parameter changes nothing
    // The size is asserted, not just expected, because ASSERT_EQ leaves the test at once; the
    // element accesses below would otherwise read past the end of a short vector. The other tests
    // put ASSERT_EQ on a size before indexing for the same reason.
    ASSERT_EQ(p.modules.size(), 2u);
    EXPECT_EQ(p.modules[0].name, "A");
    EXPECT_EQ(p.modules[1].name, "B");
    EXPECT_EQ(p.modules[1].longIdentifier, "b");
}

// The comment is taken by position before the keyword scan starts. With the parameters VERSION and
// v2, VERSION becomes the comment and is not seen again as a keyword; v2 is then an unlisted word,
// so the version stays unset.
TEST(A2lGenerate, HeaderCommentMayBeAKeyword) {
    A2lAsap2 model;
    ASSERT_EQ(ParseA2lText("/begin PROJECT P \"\" /begin HEADER VERSION v2 /end HEADER /end PROJECT", model),
              A2lResultCode::OK);
    EXPECT_EQ(model.project.header.comment, "VERSION");
    EXPECT_EQ(model.project.header.version, "");
}

// PROJECT and MODULE each need a name and a long identifier. One parameter gives a message that
// uses the name, as in "Parse P error"; with no parameter there is no name to report and the log
// stays empty. Either way the whole parse ends with GENERATE_BLOCK, unlike a short CHARACTERISTIC
// or MEASUREMENT, which is merely left out of its module.
TEST(A2lGenerate, ProjectAndModuleCountChecks) {
    struct Case {
        std::string text;
        Messages messages;
    };
    const Case cases[] = {
        {"/begin PROJECT P /end PROJECT", {"[Line 1] Parse P error, loss params!"}},
        {"/begin PROJECT /end PROJECT", {}},
        {"/begin PROJECT P \"\"\n/begin MODULE M /end MODULE /end PROJECT", {"[Line 2] Parse M error, loss params!"}},
        {"/begin PROJECT P \"\" /begin MODULE /end MODULE /end PROJECT", {}},
    };
    for (const Case& c : cases) {
        // A new capture and a new model for each case keep messages and records of one case out of
        // the next. The case text is streamed into the expectations because several cases share
        // the same result code.
        LogCapture capture;
        A2lAsap2 model;
        EXPECT_EQ(ParseA2lText(c.text, model), A2lResultCode::GENERATE_BLOCK) << c.text;
        EXPECT_EQ(capture.messages(), c.messages) << c.text;
    }
    // The return value is not checked here, as the loop above has covered this kind of failure;
    // this part looks at where the message says it came from.
    LogCapture capture;
    A2lAsap2 model;
    ParseA2lText("/begin PROJECT P \"\" /begin MODULE M /end MODULE /end PROJECT", model);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].origin, "A2LParser::GenerateModule");
    // Origin and source line are compared with literals, so a change in the reported line number
    // fails here even when the message text stays the same.
    EXPECT_EQ(capture.lines()[0].sourceLine, 670);
}

TEST(A2lGenerate, MessagesOfAModuleFollowItsOwnCheck) {
    // The sub-blocks of a failing module are not reported; the failure of a later module
    // comes after the messages of the earlier one, as generation runs in file order.
    const std::string text =
        "/begin PROJECT P \"\"\n"
        "/begin MODULE Good \"\" /begin GROUP G /end GROUP /end MODULE\n"
        "/begin MODULE Bad /begin GROUP H /end GROUP /end MODULE\n"
        "/end PROJECT";
    // Good passes its own check, so its sub-blocks are read and the short GROUP G is reported. Bad
    // lacks the long identifier and fails before its sub-blocks are looked at, which is why GROUP
    // H, just as short as G, leaves no message.
    LogCapture capture;
    A2lAsap2 model;
    EXPECT_EQ(ParseA2lText(text, model), A2lResultCode::GENERATE_BLOCK);
    EXPECT_EQ(capture.messages(),
              (Messages{"[Line 2] Parse G error, loss params!", "[Line 3] Parse Bad error, loss params!"}));
    ASSERT_EQ(model.project.modules.size(), 1u);  // what was built before the failure stays
    EXPECT_EQ(model.project.modules[0].name, "Good");

    // A syntax error later in the file: nothing of the generation is reported.
    LogCapture capture2;
    EXPECT_EQ(ParseA2lText(text + " /begin", model), A2lResultCode::A2L_SYNTAX);
    EXPECT_EQ(capture2.messages(), (Messages{"[Line 4] get block begin id failed!"}));
    EXPECT_TRUE(model.project.modules.empty());
}

// Block names are compared with case: a2ml and If_Data are passed over silently, like
// UNKNOWN_BLOCK. A listed block without any parameter, such as the bare IF_DATA, CHARACTERISTIC
// and MOD_PAR here, is also dropped without a message, while one that has a name but too few
// parameters is dropped with one.
TEST(A2lGenerate, ModuleHandsSubBlocksByExactName) {
    Messages log;
    A2lModule m = ParseModule(
        "/begin a2ml x /end a2ml\n"
        "/begin If_Data XCP /end If_Data\n"
        "/begin IF_DATA XCP a /end IF_DATA\n"
        "/begin IF_DATA /end IF_DATA\n"
        "/begin CHARACTERISTIC Short \"\" VALUE 0 RL 0 CM 0 /end CHARACTERISTIC\n"
        "/begin CHARACTERISTIC /end CHARACTERISTIC\n"
        "/begin CHARACTERISTIC Kept \"\" VALUE 0 RL 0 CM 0 1 /end CHARACTERISTIC\n"
        "/begin MOD_PAR \"first\" ADDR_EPK 1 /end MOD_PAR\n"
        "/begin MOD_PAR \"second\" ADDR_EPK 2 /end MOD_PAR\n"
        "/begin MOD_PAR /end MOD_PAR\n"
        "/begin UNKNOWN_BLOCK x /end UNKNOWN_BLOCK",
        &log);
    ASSERT_EQ(m.ifDatas.size(), 1u);
    EXPECT_EQ(m.ifDatas[0].name, "XCP");
    ASSERT_EQ(m.characteristics.size(), 1u);
    EXPECT_EQ(m.characteristics[0].name, "Kept");
    // MOD_PAR is one record per module, not a list. A later block overwrites the comment but
    // appends to addrEpks, giving 1 and 2 from the two blocks. The third MOD_PAR has no parameters
    // and leaves "second" standing.
    EXPECT_EQ(m.modPar.comment, "second");  // records filled in place
    EXPECT_EQ(m.modPar.addrEpks, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(log, (Messages{"[Line 8] Parse Short error, loss params!"}));
}

// After generation, a record without a PHYS_UNIT of its own gets the unit of the COMPU_METHOD that
// its conversion names. Of two methods called CM the first counts, so M1 gets km/h and not mph.
// The fixtures also cover an own unit, the reserved name, a name that differs in case and a method
// without a unit.
TEST(A2lGenerate, CompletionTakesTheUnitOfTheFirstMethod) {
    A2lModule m = ParseModule(
        "/begin COMPU_METHOD CM \"\" LINEAR \"%6.2\" \"km/h\" /end COMPU_METHOD\n"
        "/begin COMPU_METHOD CM \"\" LINEAR \"%6.2\" \"mph\" /end COMPU_METHOD\n"
        "/begin COMPU_METHOD NoUnit \"\" IDENTICAL \"%6.2\" \"\" /end COMPU_METHOD\n"
        "/begin COMPU_METHOD NO_COMPU_METHOD \"\" IDENTICAL \"%6.2\" \"never\" /end COMPU_METHOD\n"
        "/begin MEASUREMENT M1 \"\" UBYTE CM 0 0 0 1 /end MEASUREMENT\n"
        "/begin MEASUREMENT M2 \"\" UBYTE CM 0 0 0 1 PHYS_UNIT \"own\" /end MEASUREMENT\n"
        "/begin MEASUREMENT M3 \"\" UBYTE NO_COMPU_METHOD 0 0 0 1 /end MEASUREMENT\n"
        "/begin MEASUREMENT M4 \"\" UBYTE cm 0 0 0 1 /end MEASUREMENT\n"
        "/begin MEASUREMENT M5 \"\" UBYTE NoUnit 0 0 0 1 /end MEASUREMENT\n"
        "/begin CHARACTERISTIC C \"\" CURVE 0 RL 0 CM 0 1\n"
        "  /begin AXIS_DESCR STD_AXIS M1 CM 8 0 1 /end AXIS_DESCR\n"
        "/end CHARACTERISTIC\n"
        "/begin AXIS_PTS A \"\" 0 M1 RL 0 CM 8 0 1 /end AXIS_PTS");
    ASSERT_EQ(m.measurements.size(), 5u);
    EXPECT_EQ(m.measurements[0].physUnit, "km/h");
    // M2 brings its own PHYS_UNIT, which completion must not overwrite although CM would supply
    // km/h.
    EXPECT_EQ(m.measurements[1].physUnit, "own");
    // NO_COMPU_METHOD means no conversion even when the file defines a method of that name, so the
    // unit "never" must not turn up in M3.
    EXPECT_EQ(m.measurements[2].physUnit, "");
    // M4 names cm in lower case. The lookup is case-sensitive, finds nothing and leaves the unit
    // as read.
    EXPECT_EQ(m.measurements[3].physUnit, "");
    EXPECT_EQ(m.measurements[4].physUnit, "");
    ASSERT_EQ(m.characteristics.size(), 1u);
    EXPECT_EQ(m.characteristics[0].physUnit, "km/h");
    ASSERT_EQ(m.characteristics[0].axisDescrs.size(), 1u);
    // An axis is completed through its own conversion, separately from the characteristic that
    // holds it. Both name CM here, so this line shows that axes are reached, not that they can
    // differ; the large-module test below uses different methods for the two.
    EXPECT_EQ(m.characteristics[0].axisDescrs[0].physUnit, "km/h");
    ASSERT_EQ(m.axisPtses.size(), 1u);
    EXPECT_EQ(m.axisPtses[0].physUnit, "km/h");
    // The lookup itself returns the first of the two CM records, in line with the units filled in
    // above. It yields a pointer that is null when nothing matches.
    EXPECT_EQ(FindCompuMethod(m, "CM")->unit, "km/h");
    EXPECT_EQ(FindCompuMethod(m, "NO_COMPU_METHOD"), nullptr);
    // C is the start of CM and also the name of a characteristic, but it is not the full name of a
    // method, so the result must be null.
    EXPECT_EQ(FindCompuMethod(m, "C"), nullptr);
}

TEST(A2lGenerate, CompletionInALargeModuleAndAfterAFailedGeneration) {
    // Enough records for the module's records to be made beside the reading; methods before,
    // after and among them. A model whose generation fails keeps its units as read.
    std::string body = "/begin COMPU_METHOD Early \"\" LINEAR \"%6.2\" \"early unit\" /end COMPU_METHOD\n";
    // The remainder of i by 3 spreads the records evenly, 400 each: M0 uses Early, M1 uses Late,
    // M2 uses Unknown, M3 uses Early again. Late is defined after all of them and Unknown nowhere.
    for (int i = 0; i < 1200; ++i) {
        const char* conversion = i % 3 == 0 ? "Early" : i % 3 == 1 ? "Late" : "Unknown";
        body += "/begin MEASUREMENT M" + std::to_string(i) + " \"\" UBYTE " + conversion +
                " 0 0 0 1 /end MEASUREMENT\n";
        // A second Early arrives in the middle of the list. Records before and after it must still
        // get "early unit", because the first definition wins wherever the using record stands.
        if (i == 600) body += "/begin COMPU_METHOD Early \"\" LINEAR \"%6.2\" \"second\" /end COMPU_METHOD\n";
    }
    // The characteristic names Late and its axis names Early, so a mix-up between the conversion
    // of the block and that of its axis would show in the unit.
    body += "/begin CHARACTERISTIC C \"\" CURVE 0 RL 0 Late 0 1\n"
            "  /begin AXIS_DESCR STD_AXIS M1 Early 8 0 1 /end AXIS_DESCR\n"
            "/end CHARACTERISTIC\n"
            "/begin AXIS_PTS A \"\" 0 M1 RL 0 Late 8 0 1 /end AXIS_PTS\n"
            "/begin COMPU_METHOD Late \"\" LINEAR \"%6.2\" \"a late unit of more than fourteen\" /end COMPU_METHOD";
    const std::string text = a2ltest::WrapModule(body);
    // The failing text is the same file with a second module put in before the closing /end
    // PROJECT. That module has a name but no long identifier, so generation fails only after the
    // first module has been built completely.
    const std::string failing = text.substr(0, text.rfind("/end PROJECT")) + "/begin MODULE Short /end MODULE\n/end PROJECT\n";
    // Both passes share the checks below. The module list and its records must be the same in
    // each; what differs is the result code and whether units were filled in. That shows
    // completion waits for the generation of the whole model to succeed and does not run module by
    // module.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed generation" : "whole model");
        LogCapture capture;
        A2lAsap2 model;
        ASSERT_EQ(ParseA2lText(fails ? failing : text, model),
                  fails ? A2lResultCode::GENERATE_BLOCK : A2lResultCode::OK);
        ASSERT_EQ(model.project.modules.size(), 1u);
        const A2lModule& m = model.project.modules[0];
        ASSERT_EQ(m.measurements.size(), 1200u);
        const std::string early = fails ? "" : "early unit", late = fails ? "" : "a late unit of more than fourteen";
        // Each record is checked by its index, so the order of the records is pinned together with
        // the units: position i must still hold the record that was written as number i. The index
        // is streamed to tell which one failed.
        for (std::size_t i = 0; i < m.measurements.size(); ++i)
            ASSERT_EQ(m.measurements[i].physUnit, i % 3 == 0 ? early : i % 3 == 1 ? late : "") << i;
        ASSERT_EQ(m.characteristics.size(), 1u);
        EXPECT_EQ(m.characteristics[0].physUnit, late);
        ASSERT_EQ(m.characteristics[0].axisDescrs.size(), 1u);
        EXPECT_EQ(m.characteristics[0].axisDescrs[0].physUnit, early);
        ASSERT_EQ(m.axisPtses.size(), 1u);
        EXPECT_EQ(m.axisPtses[0].physUnit, late);
    }
}

// ---- CHARACTERISTIC and MEASUREMENT ---------------------------------------------------

TEST(A2lGenerate, Characteristic) {
    Messages log;
    // Nine fixed parameters come first, from the name to the upper limit, and optional keywords
    // follow in any order. UNLISTED_KEYWORD and its 5 are stepped over without disturbing
    // MAX_REFRESH behind them. The lower-case read_only is no keyword either; readOnly comes from
    // the upper-case word two lines earlier.
    A2lModule m = ParseModule(
        "/begin CHARACTERISTIC Map1 \"a map\" MAP 0x1000 RL_MAP 0.5 CM -10 1e2\n"
        "  BIT_MASK 0xFFFFFFFFFFFFFFFF BYTE_ORDER MSB_FIRST CALIBRATION_ACCESS CALIBRATION\n"
        "  COMPARISON_QUANTITY Q DISCRETE DISPLAY_IDENTIFIER disp ECU_ADDRESS_EXTENSION -2\n"
        "  ENCODING UTF-8 FORMAT \"%4.2\" FORMAT \"%8.3\" GUARD_RAILS MATRIX_DIM 2 3 4 READ_ONLY\n"
        "  UNLISTED_KEYWORD 5 MAX_REFRESH 3 -1 MODEL_LINK \"m/l\" NUMBER 7 PHYS_UNIT \"bar\"\n"
        "  REF_MEMORY_SEGMENT Seg STEP_SIZE 0.25 SYMBOL_LINK \"sym\" -4 read_only\n"
        "  /begin ANNOTATION ANNOTATION_LABEL \"l\" ANNOTATION_ORIGIN \"o\"\n"
        "    /begin ANNOTATION_TEXT \"a\" \"b\" /end ANNOTATION_TEXT /begin ANNOTATION_TEXT \"c\" /end ANNOTATION_TEXT\n"
        "  /end ANNOTATION\n"
        "  /begin ANNOTATION ANNOTATION_LABEL /end ANNOTATION\n"
        "  /begin AXIS_DESCR STD_AXIS In CM 8 0 /end AXIS_DESCR\n"
        "  /begin AXIS_DESCR COM_AXIS In CM 8 0 1 /end AXIS_DESCR\n"
        "  /begin DEPENDENT_CHARACTERISTIC \"X1+X2\" A /end DEPENDENT_CHARACTERISTIC\n"
        "  /begin DEPENDENT_CHARACTERISTIC \"X1*2\" B /end DEPENDENT_CHARACTERISTIC\n"
        "  /begin VIRTUAL_CHARACTERISTIC /end VIRTUAL_CHARACTERISTIC\n"
        "  /begin FUNCTION_LIST F1 F2 /end FUNCTION_LIST\n"
        "  /begin MAP_LIST L1 /end MAP_LIST\n"
        "  /begin IF_DATA /end IF_DATA\n"
        "  /begin IF_DATA ETK KP_BLOB 0x1 /end IF_DATA\n"
        "  EXTENDED_LIMITS 1\n"
        "/end CHARACTERISTIC",
        &log);
    ASSERT_EQ(m.characteristics.size(), 1u);
    const A2lCharacteristic& c = m.characteristics[0];
    // Two annotations, but one axis and one IF_DATA. An ANNOTATION is kept even when its label is
    // missing; the STD_AXIS block has five of the six parameters it needs and is dropped with a
    // message; the IF_DATA without a name is dropped silently.
    ASSERT_EQ(c.annotations.size(), 2u);
    ASSERT_EQ(c.axisDescrs.size(), 1u);
    ASSERT_EQ(c.ifDatas.size(), 1u);
    // Some values differ from the text. Address 0x1000 is 4096 and 1e2 is 100. The refresh rate -1
    // is held unsigned and becomes 0xFFFFFFFF. UTF-8 is not a word the encoding lookup knows, so
    // the type is ET_UNKNOWN. The texts "a", "b" and "c" from two ANNOTATION_TEXT blocks are
    // joined without separators to "abc". The second DEPENDENT_CHARACTERISTIC replaces the formula
    // but appends B behind A, and an empty VIRTUAL_CHARACTERISTIC still sets valid.
    ExpectFields("Map1", {
        FIELD(c, name, "Map1"),                       FIELD(c, longIdentifier, "a map"),
        FIELD(c, type, SerializeA2l::CT_MAP),         FIELD(c, address, 4096u),
        FIELD(c, deposit, "RL_MAP"),                  FIELD(c, maxDiff, 0.5),
        FIELD(c, conversion, "CM"),                   FIELD(c, lowerLimit, -10.0),
        FIELD(c, upperLimit, 100.0),                  FIELD(c, bitMaskValid, true),
        FIELD(c, bitMask, 0xFFFFFFFFFFFFFFFFull),     FIELD(c, byteOrder, SerializeA2l::BO_MSB_FIRST),
        FIELD(c, calibAccessType, SerializeA2l::CAT_CALIBRATION),
        FIELD(c, comparisonQuatity, "Q"),             FIELD(c, discrete, true),
        FIELD(c, displayIdentifier, "disp"),          FIELD(c, ecuAddressExtensionValid, true),
        FIELD(c, ecuAddressExtension, -2),            FIELD(c, encoding, SerializeA2l::ET_UNKNOWN),
        FIELD(c, format, "%8.3"),  // repeated keyword: the later value
        FIELD(c, guardRails, true),                   FIELD(c, matrixDim, std::vector<std::uint32_t>{2, 3, 4}),
        FIELD(c, readOnly, true),                     FIELD(c, maxRefresh.valid, true),
        FIELD(c, maxRefresh.scalingUnit, 3u),         FIELD(c, maxRefresh.rate, 0xFFFFFFFFu),
        FIELD(c, modelLink, "m/l"),                   FIELD(c, number, 7u),
        FIELD(c, physUnit, "bar"),                    FIELD(c, refMemorySegment, "Seg"),
        FIELD(c, stepSizeValid, true),                FIELD(c, stepSize, 0.25),
        FIELD(c, symbolLink.valid, true),             FIELD(c, symbolLink.symbolName, "sym"),
        FIELD(c, symbolLink.offset, -4),              FIELD(c, extendedLimits.valid, false),
        FIELD(c, annotations[0].label, "l"),          FIELD(c, annotations[0].origin, "o"),
        FIELD(c, annotations[0].text, "abc"),         FIELD(c, annotations[1].label, ""),
        FIELD(c, axisDescrs[0].attribute, SerializeA2l::COM_AXIS),
        FIELD(c, dependentChara.valid, true),         FIELD(c, dependentChara.formula, "X1*2"),
        FIELD(c, dependentChara.characteristics, std::vector<std::string>{"A", "B"}),
        FIELD(c, virtualChara.valid, true),           FIELD(c, virtualChara.formula, ""),
        FIELD(c, functionList, std::vector<std::string>{"F1", "F2"}),
        FIELD(c, mapList, std::vector<std::string>{"L1"}),
        FIELD(c, ifDatas[0].name, "ETK"),             FIELD(c, ifDatas[0].params, std::vector<std::string>{"KP_BLOB", "0x1"}),
    });
    // The block's own keywords are read before its sub-blocks.
    EXPECT_EQ(log, (Messages{"[Line 4] Parse EXTENDED_LIMITS error!", "[Line 13] Parse ANNOTATION_LABEL error!",
                             "[Line 14] Parse STD_AXIS error, loss params!"}));
}

// Nine parameters are required and Eight has eight, the upper limit being absent. Such a block
// costs just itself: it is missing from the module, while the module is still returned. The
// nameless block leaves no message, so the log holds one entry for two dropped blocks.
TEST(A2lGenerate, CharacteristicCountCheck) {
    Messages log;
    A2lModule m = ParseModule(
        "/begin CHARACTERISTIC Eight \"\" VALUE 0 RL 0 CM 0 /end CHARACTERISTIC\n"
        "/begin CHARACTERISTIC /end CHARACTERISTIC",
        &log);
    EXPECT_TRUE(m.characteristics.empty());
    EXPECT_EQ(log, (Messages{"[Line 4] Parse Eight error, loss params!"}));
}

// MATRIX_DIM has no count, so it takes values until a word fails the number test. That word is not
// used up: it goes back to the keyword scan, which is how READ_ONLY is still found after 2 3 4.
TEST(A2lGenerate, MatrixDimStopsAtTheFirstNonNumber) {
    struct Case {
        std::string values;
        std::vector<std::uint32_t> dims;
        bool readOnly;
    };
    // The number test knows decimal digits and a point but not the hex prefix, so 0x2 ends the
    // list before it has begun, and READ_ONLY behind it is still recognised. 2.5 passes the test
    // and is then cut to the whole number 2.
    const Case cases[] = {
        {"2 3 4 READ_ONLY", {2, 3, 4}, true},
        {"0x2 READ_ONLY", {}, true},
        {"2.5", {2}, false},
        {"", {}, false},
        {"1 \"\" 2", {1, 0, 2}, false},  // an empty text passes the number test
    };
    for (const Case& c : cases) {
        A2lModule m = ParseModule("/begin CHARACTERISTIC C \"\" VALUE 0 RL 0 CM 0 1 MATRIX_DIM " + c.values +
                                  " /end CHARACTERISTIC");
        // The block is kept in all five cases; a MATRIX_DIM without a usable value does not cost
        // the characteristic.
        ASSERT_EQ(m.characteristics.size(), 1u);
        EXPECT_EQ(m.characteristics[0].matrixDim, c.dims) << c.values;
        EXPECT_EQ(m.characteristics[0].readOnly, c.readOnly) << c.values;
    }
}

// Inside a string a doubled quote stands for one quote character, so the whole text is one
// parameter. If it were split at the inner quotes, the extra pieces would push the data type and
// limits out of place. The second record makes sure that a plain pair of quotes is still read as
// an empty string and not as an escaped quote.
TEST(A2lGenerate, DoubledQuotesInsideAStringKeepTheParametersInPlace) {
    Messages log;
    A2lModule m = ParseModule(
        "/begin MEASUREMENT Cyl \"the \"\"v_cyl_tot\"\" counters\" UWORD CM 1 0 -5 250 /end MEASUREMENT\n"
        "/begin MEASUREMENT Empty \"\" UBYTE CM 1 0 0 7 /end MEASUREMENT",
        &log);
    ASSERT_EQ(m.measurements.size(), 2u);
    // The fields behind the string are the real check. UWORD, CM, -5 and 250 land in their members
    // only if the string before them counted as exactly one parameter.
    ExpectFields("Cyl", {
        FIELD(m, measurements[0].longIdentifier, "the \"v_cyl_tot\" counters"),
        FIELD(m, measurements[0].dataType, SerializeA2l::DT_UWORD),
        FIELD(m, measurements[0].conversion, "CM"),
        FIELD(m, measurements[0].lowerLimit, -5.0),
        FIELD(m, measurements[0].upperLimit, 250.0),
        FIELD(m, measurements[1].longIdentifier, ""),
        FIELD(m, measurements[1].upperLimit, 7.0),
    });
    EXPECT_TRUE(log.empty());
}

// Eight fixed parameters, then keywords, then sub-blocks. ARRAY_SIZE comes twice: first with 8,
// later as the last parameter with nothing behind it.
TEST(A2lGenerate, Measurement) {
    Messages log;
    A2lModule m = ParseModule(
        "/begin MEASUREMENT Speed \"vehicle speed\" SWORD CM 1 0.5 -100 100\n"
        "  ADDRESS_TYPE PLONG ARRAY_SIZE 8 BIT_MASK 0xFF BYTE_ORDER LITTLE_ENDIAN DISCRETE\n"
        "  DISPLAY_IDENTIFIER sp ECU_ADDRESS 0xD0001234 ECU_ADDRESS_EXTENSION 1 ERROR_MASK 0x8000\n"
        "  FORMAT \"%6.1\" LAYOUT COLUMN_DIR MATRIX_DIM 4 MAX_REFRESH 1 10 MODEL_LINK ml PHYS_UNIT \"km/h\"\n"
        "  READ_WRITE REF_MEMORY_SEGMENT Ram SYMBOL_LINK s 8\n"
        "  /begin ANNOTATION /end ANNOTATION\n"
        "  /begin BIT_OPERATION LEFT_SHIFT 2 /end BIT_OPERATION\n"
        "  /begin BIT_OPERATION RIGHT_SHIFT 3 SIGN_EXTEND /end BIT_OPERATION\n"
        "  /begin FUNCTION_LIST F /end FUNCTION_LIST\n"
        "  /begin IF_DATA CANAPE_EXT 100 /end IF_DATA\n"
        "  /begin VIRTUAL A B /end VIRTUAL\n"
        "  ARRAY_SIZE\n"
        "/end MEASUREMENT\n"
        "/begin MEASUREMENT Seven \"\" UBYTE CM 1 0 0 /end MEASUREMENT\n"
        "/begin MEASUREMENT Plain \"\" UBYTE CM 1 0 0 1 /begin BIT_OPERATION /end BIT_OPERATION /end MEASUREMENT",
        &log);
    // Speed and Plain remain. Seven has seven of the eight fixed parameters and is left out, so
    // Plain moves up to index 1.
    ASSERT_EQ(m.measurements.size(), 2u);
    const A2lMeasurement& s = m.measurements[0];
    ASSERT_EQ(s.ifDatas.size(), 1u);
    // arraySize is still 8 and still valid, as the second ARRAY_SIZE has no value and changes
    // nothing but the log. The two BIT_OPERATION blocks add up: one sets the left shift 2, the
    // other the right shift 3 and the sign extension, and neither clears what the other set.
    ExpectFields("Speed", {
        FIELD(s, name, "Speed"),                      FIELD(s, longIdentifier, "vehicle speed"),
        FIELD(s, dataType, SerializeA2l::DT_SWORD),   FIELD(s, conversion, "CM"),
        FIELD(s, resolution, 1u),                     FIELD(s, accuracy, 0.5),                      FIELD(s, lowerLimit, -100.0),
        FIELD(s, upperLimit, 100.0),                  FIELD(s, addrType, SerializeA2l::AT_PLONG),
        FIELD(s, arraySizeValid, true),               FIELD(s, arraySize, 8u),
        FIELD(s, bitMaskValid, true),                 FIELD(s, bitMask, 0xFFu),
        FIELD(s, byteOrder, SerializeA2l::BO_LITTLE_ENDIAN),
        FIELD(s, discrete, true),                     FIELD(s, displayIdentifier, "sp"),
        FIELD(s, ecuAddressValid, true),              FIELD(s, ecuAddress, 0xD0001234u),
        FIELD(s, ecuAddressExtensionValid, true),     FIELD(s, ecuAddressExtension, 1),
        FIELD(s, errorMaskValid, true),               FIELD(s, errorMask, 0x8000u),
        FIELD(s, format, "%6.1"),                     FIELD(s, layout, SerializeA2l::LT_COLUMN_DIR),
        FIELD(s, matrixDim, std::vector<std::uint32_t>{4}),
        FIELD(s, maxRefresh.rate, 10u),               FIELD(s, modelLink, "ml"),
        FIELD(s, physUnit, "km/h"),                   FIELD(s, readWrite, true),
        FIELD(s, refMemorySegment, "Ram"),            FIELD(s, symbolLink.symbolName, "s"),
        FIELD(s, symbolLink.offset, 8),               FIELD(s, annotations.size(), 1u),
        // Both BIT_OPERATION blocks fill the same record.
        FIELD(s, bitOperation.valid, true),
        FIELD(s, bitOperation.leftShitValid, true),   FIELD(s, bitOperation.leftShit, 2u),
        FIELD(s, bitOperation.rightShitValid, true),  FIELD(s, bitOperation.rightShit, 3u),
        FIELD(s, bitOperation.signExtend, true),      FIELD(s, functionList, std::vector<std::string>{"F"}),
        FIELD(s, virtualMeasuring, std::vector<std::string>{"A", "B"}),
    });
    // An empty BIT_OPERATION marks the record as valid without setting a shift. The remaining
    // fields show the state of a record whose keywords are absent.
    const A2lMeasurement& plain = m.measurements[1];
    ExpectFields("Plain", {
        FIELD(plain, bitOperation.valid, true),       FIELD(plain, bitOperation.leftShitValid, false),
        FIELD(plain, arraySizeValid, false),          FIELD(plain, layout, SerializeA2l::LT_UNKNOWN),
    });

    EXPECT_EQ(log, (Messages{"[Line 4] Parse ARRAY_SIZE error!", "[Line 17] Parse Seven error, loss params!"}));
}

// ---- axes ---------------------------------------------------------------------------

TEST(A2lGenerate, AxisDescr) {
    // Three axes in one characteristic: one with nearly all keywords, one whose MAX_GRAD has no
    // number, and one where the same keyword is complete. None of these keyword errors drops an
    // axis.
    Messages log;
    A2lModule m = ParseModule(
        "/begin CHARACTERISTIC C \"\" CURVE 0 RL 0 CM 0 1\n"
        "  /begin AXIS_DESCR FIX_AXIS NO_INPUT_QUANTITY CMA 8 0 7\n"
        "    AXIS_PTS_REF Ref BYTE_ORDER MSB_LAST CURVE_AXIS_REF Curve DEPOSIT DIFFERENCE\n"
        "    EXTENDED_LIMITS -1 8 FIX_AXIS_PAR_DIST 0 1 8 FORMAT \"%3.0\" MONOTONY MON_INCREASE\n"
        "    PHYS_UNIT u READ_ONLY STEP_SIZE 1 FIX_AXIS_PAR 1 2\n"
        "    /begin ANNOTATION ANNOTATION_ORIGIN x /end ANNOTATION\n"
        "    /begin FIX_AXIS_PAR_LIST 1 2.5 /end FIX_AXIS_PAR_LIST\n"
        "    /begin FIX_AXIS_PAR_LIST -3 /end FIX_AXIS_PAR_LIST\n"
        "  /end AXIS_DESCR\n"
        "  /begin AXIS_DESCR STD_AXIS In CM 4 0 1 DEPOSIT absolute MAX_GRAD\n"
        "    /begin FIX_AXIS_PAR_LIST /end FIX_AXIS_PAR_LIST\n"
        "  /end AXIS_DESCR\n"
        "  /begin AXIS_DESCR RES_AXIS In CM 4 0 1 DEPOSIT ABSOLUTE MAX_GRAD 2 /end AXIS_DESCR\n"
        "/end CHARACTERISTIC",
        &log);
    ASSERT_EQ(m.characteristics.size(), 1u);
    const auto& axes = m.characteristics[0].axisDescrs;
    ASSERT_EQ(axes.size(), 3u);
    const A2lAxisDescr& a = axes[0];
    ASSERT_EQ(a.annotations.size(), 1u);
    // FIX_AXIS_PAR needs three numbers and has two before the block's parameters end, so it stays
    // invalid and is logged, while FIX_AXIS_PAR_DIST with 0 1 8 is filled. The two
    // FIX_AXIS_PAR_LIST blocks run into one list, 1 and 2.5 from the first and -3 from the second.
    ExpectFields("FIX_AXIS", {
        FIELD(a, attribute, SerializeA2l::FIX_AXIS),  FIELD(a, inputQuantity, "NO_INPUT_QUANTITY"),
        FIELD(a, conversion, "CMA"),                  FIELD(a, maxAxisPoints, 8u),
        FIELD(a, upperLimit, 7.0),                    FIELD(a, axisPtsRef, "Ref"),
        FIELD(a, byteOrder, SerializeA2l::BO_MSB_LAST),
        FIELD(a, curveAxisRef, "Curve"),              FIELD(a, deposit, SerializeA2l::DT_Difference),
        FIELD(a, extendedLimits.valid, true),         FIELD(a, extendedLimits.lowerLimit, -1.0),
        FIELD(a, fixAxisParDist.valid, true),         FIELD(a, fixAxisParDist.offset, 0.0),
        FIELD(a, fixAxisParDist.distance, 1.0),       FIELD(a, fixAxisParDist.numberapo, 8u),
        FIELD(a, fixAxisPar.valid, false),  // two numbers before the end
        FIELD(a, format, "%3.0"),                     FIELD(a, monotony, SerializeA2l::MT_MON_INCREASE),
        FIELD(a, physUnit, "u"),                      FIELD(a, readOnly, true),
        FIELD(a, stepSizeValid, true),                FIELD(a, annotations[0].origin, "x"),
        FIELD(a, fixAxisParList.valid, true),
        FIELD(a, fixAxisParList.axisPtsValue, std::vector<double>{1.0, 2.5, -3.0}),
    });
    // The value of DEPOSIT is matched with case, so absolute gives DT_Unknown and, unlike the
    // unfinished MAX_GRAD, no message. An empty FIX_AXIS_PAR_LIST is valid with no values, which
    // sets it apart from a list that is not there.
    ExpectFields("STD_AXIS", {
        FIELD(axes[1], deposit, SerializeA2l::DT_Unknown),
        FIELD(axes[1], maxGradientValid, false),
        FIELD(axes[1], fixAxisParList.valid, true),
        FIELD(axes[1], fixAxisParList.axisPtsValue, std::vector<double>{}),
    });
    ExpectFields("RES_AXIS", {
        FIELD(axes[2], deposit, SerializeA2l::DT_Absolute),
        FIELD(axes[2], maxGradientValid, true),
        FIELD(axes[2], maxGradient, 2.0),
    });
    EXPECT_EQ(log, (Messages{"[Line 5] Parse FIX_AXIS_PAR error!", "[Line 13] Parse MAX_GRAD error!"}));
}

// Ten fixed parameters are required. Bare has exactly those, Full adds the keywords and
// sub-blocks, and Nine stops before the upper limit and is dropped.
TEST(A2lGenerate, AxisPts) {
    Messages log;
    A2lModule m = ParseModule(
        "/begin AXIS_PTS Bare \"\" 0x10 In RL 0.5 CM 010 -1 1 /end AXIS_PTS\n"
        "/begin AXIS_PTS Full \"long\" 0 In RL 0 CM 8 0 1\n"
        "  BYTE_ORDER MSB_FIRST CALIBRATION_ACCESS NO_CALIBRATION DEPOSIT ABSOLUTE DISPLAY_IDENTIFIER d\n"
        "  ECU_ADDRESS_EXTENSION 3 EXTENDED_LIMITS 0 2 FORMAT f GUARD_RAILS MAX_REFRESH 0 1 MODEL_LINK x\n"
        "  MONOTONY STRICT_INCREASE PHYS_UNIT p READ_ONLY REF_MEMORY_SEGMENT r STEP_SIZE 2 SYMBOL_LINK s 1\n"
        "  /begin ANNOTATION /end ANNOTATION /begin FUNCTION_LIST F /end FUNCTION_LIST\n"
        "  /begin IF_DATA X /end IF_DATA /begin OTHER /end OTHER\n"
        "/end AXIS_PTS\n"
        "/begin AXIS_PTS Nine \"\" 0 In RL 0 CM 8 0 /end AXIS_PTS",
        &log);
    ASSERT_EQ(m.axisPtses.size(), 2u);
    const A2lAxisPts& b = m.axisPtses[0];
    // The point count is written 010 and read as 8: a leading zero means octal here, just as 0x
    // means hex in the address 0x10, which gives 16. The last fields show what a record holds when
    // no keyword follows.
    ExpectFields("Bare", {
        FIELD(b, name, "Bare"),                       FIELD(b, address, 16u),
        FIELD(b, inputQuantity, "In"),                FIELD(b, depositOfRecordLayout, "RL"),
        FIELD(b, maxDiff, 0.5),                       FIELD(b, maxAxisPoints, 8u),
        FIELD(b, lowerLimit, -1.0),                   FIELD(b, byteOrder, SerializeA2l::BO_UNKNOWN),
        FIELD(b, extendedLimits.valid, false),        FIELD(b, maxRefresh.valid, false),
        FIELD(b, symbolLink.valid, false),            FIELD(b, annotations.size(), 0u),
    });
    const A2lAxisPts& f = m.axisPtses[1];
    // Full carries a sub-block named OTHER that no generator handles. It is skipped without a
    // message, and the lists beside it still get one entry each.
    ExpectFields("Full", {
        FIELD(f, calibAccessType, SerializeA2l::CAT_NO_CALIBRATION),
        FIELD(f, deposit, SerializeA2l::DT_Absolute), FIELD(f, ecuAddressExtension, 3),
        FIELD(f, extendedLimits.valid, true),         FIELD(f, guardRails, true),
        FIELD(f, monotony, SerializeA2l::MT_STRICT_INCREASE),
        FIELD(f, readOnly, true),                     FIELD(f, symbolLink.offset, 1),
        FIELD(f, annotations.size(), 1u),             FIELD(f, functionList.size(), 1u),
        FIELD(f, ifDatas.size(), 1u),
    });
    EXPECT_EQ(log, (Messages{"[Line 12] Parse Nine error, loss params!"}));
}

// ---- conversions --------------------------------------------------------------------

TEST(A2lGenerate, CompuMethodAndFormula) {
    // A COMPU_METHOD needs five parameters, and Four lacks the unit. The others differ in what
    // follows: a full and a short set of coefficients, a linear pair, and three forms of the
    // FORMULA block.
    Messages log;
    A2lModule m = ParseModule(
        "/begin COMPU_METHOD Rat \"\" RAT_FUNC \"%8.3\" \"rpm\" COEFFS 0 1 2 3 4 5 COMPU_TAB_REF T\n"
        "  REF_UNIT U STATUS_STRING_REF S /end COMPU_METHOD\n"
        "/begin COMPU_METHOD Short \"\" RAT_FUNC \"%8.3\" \"\" COEFFS 0 1 2 3 4 /end COMPU_METHOD\n"
        "/begin COMPU_METHOD Lin \"\" LINEAR \"%8.3\" \"\" COEFFS_LINEAR 2 -1 /end COMPU_METHOD\n"
        "/begin COMPU_METHOD Form \"\" FORM \"%8.3\" \"\"\n"
        "  /begin FORMULA \"X1*2\" FORMULA_INV \"X1/2\" /end FORMULA /end COMPU_METHOD\n"
        "/begin COMPU_METHOD NoInv \"\" FORM \"%8.3\" \"\" /begin FORMULA \"X1\" FORMULA_INV /end FORMULA /end COMPU_METHOD\n"
        "/begin COMPU_METHOD Empty \"\" FORM \"%8.3\" \"\" /begin FORMULA /end FORMULA /end COMPU_METHOD\n"
        "/begin COMPU_METHOD Four \"\" FORM \"%8.3\" /end COMPU_METHOD",
        &log);
    ASSERT_EQ(m.compuMethods.size(), 6u);
    const A2lCompuMethod& rat = m.compuMethods[0];
    // COEFFS takes six numbers and COEFFS_LINEAR two, with a separate valid flag for each. Rat
    // sets the first, so the linear pair keeps its zeros and its flag stays false.
    ExpectFields("Rat", {
        FIELD(rat, convType, SerializeA2l::CVT_RAT_FUNC),
        FIELD(rat, format, "%8.3"),                   FIELD(rat, unit, "rpm"),
        FIELD(rat, coeffsValid, true),                FIELD(rat, coeffs, std::array<double, 6>{0, 1, 2, 3, 4, 5}),
        FIELD(rat, coeffsLinearValid, false),         FIELD(rat, coeffsLinear, std::array<double, 2>{0, 0}),
        FIELD(rat, compuTabRef, "T"),                 FIELD(rat, refUnit, "U"),
        FIELD(rat, statusStringRef, "S"),
    });
    // Short has five of the six COEFFS numbers. None of them is stored: the array stays all zero
    // instead of being half filled. An unfinished FORMULA_INV costs only the inverse, whereas a
    // FORMULA block without any parameter is not valid at all. That last case is silent, so the
    // log has three entries.
    ExpectFields("the others", {
        FIELD(m, compuMethods[1].coeffsValid, false),
        FIELD(m, compuMethods[1].coeffs, std::array<double, 6>{}),
        FIELD(m, compuMethods[2].coeffsLinearValid, true),
        FIELD(m, compuMethods[2].coeffsLinear, std::array<double, 2>{2, -1}),
        FIELD(m, compuMethods[3].formula.valid, true),
        FIELD(m, compuMethods[3].formula.fx, "X1*2"),
        FIELD(m, compuMethods[3].formula.formulaInvValid, true),
        FIELD(m, compuMethods[3].formula.formulaInv, "X1/2"),
        FIELD(m, compuMethods[4].formula.valid, true),
        FIELD(m, compuMethods[4].formula.formulaInvValid, false),
        FIELD(m, compuMethods[5].formula.valid, false),
    });
    EXPECT_EQ(log, (Messages{"[Line 6] Parse COEFFS error!", "[Line 10] Parse FORMULA_INV error!",
                             "[Line 12] Parse Four error, loss params!"}));
}

// All three kinds of table announce how many entries follow, and that count is checked against the
// parameters really present. A table whose count asks for more is dropped whole; keywords are
// looked for behind the entries.
TEST(A2lGenerate, ConversionTables) {
    Messages log;
    A2lModule m = ParseModule(
        "/begin COMPU_TAB T \"t\" TAB_INTP 2 1 10 2 20 DEFAULT_VALUE \"none\" DEFAULT_VALUE_NUMERIC 0.1 /end COMPU_TAB\n"
        "/begin COMPU_TAB Odd \"\" SOMETHING 0 /end COMPU_TAB\n"
        "/begin COMPU_TAB Big \"\" TAB_NOINTP 4294967295 1 2 /end COMPU_TAB\n"
        "/begin COMPU_VTAB V \"\" TAB_VERB 2 0 \"off\" 1 \"on\" DEFAULT_VALUE /end COMPU_VTAB\n"
        "/begin COMPU_VTAB Few \"\" TAB_VERB 3 0 \"a\" 1 \"b\" /end COMPU_VTAB\n"
        "/begin COMPU_VTAB None \"\" TAB_VERB 0 /end COMPU_VTAB\n"
        "/begin COMPU_VTAB_RANGE R \"\" 2 0 10 \"low\" 10 20 \"high\" DEFAULT_VALUE \"other\" /end COMPU_VTAB_RANGE\n"
        "/begin COMPU_VTAB_RANGE Short \"\" 1 0 10 /end COMPU_VTAB_RANGE\n"
        "/begin COMPU_VTAB_RANGE Two \"\" /end COMPU_VTAB_RANGE",
        &log);
    // T and Odd remain. Big announces 4294967295 pairs, the largest 32-bit count, and has two
    // values. Twice that count does not fit in 32 bits, so the check must not be fooled by a
    // wrapped product; the table has to be refused.
    ASSERT_EQ(m.compuTables.size(), 2u);
    const A2lCompuTab& t = m.compuTables[0];
    ASSERT_EQ(t.values.size(), 2u);
    // The entries 1 10 2 20 are taken in twos, so the second pair is 2 and 20. The expected
    // default is the float literal 0.1f, which is not the same number as 0.1 held as a double.
    ExpectFields("T", {
        FIELD(t, type, SerializeA2l::CTT_INTP),       FIELD(t, numberValuePairs, 2u),
        FIELD(t, values[1].val1, 2.0),                FIELD(t, values[1].val2, 20.0),
        FIELD(t, defaultValue, "none"),               FIELD(t, defaultValueNumValid, true),
        FIELD(t, defaultValueNum, 0.1f),
    });
    // An unknown type word does not drop the table, and a count of 0 with no values is accepted.
    EXPECT_EQ(m.compuTables[1].type, SerializeA2l::CTT_UNKNOWN);

    // V and None remain. Few announces three pairs, which takes six values, but only four follow.
    // V stays although its DEFAULT_VALUE has no text behind it; that error leaves the default
    // unset and adds a message.
    ASSERT_EQ(m.compuVTables.size(), 2u);
    const A2lCompuVTab& v = m.compuVTables[0];
    ASSERT_EQ(v.values.size(), 2u);
    ExpectFields("V", {
        FIELD(v, values[0].val2, "off"),              FIELD(v, values[1].val1, 1.0),
        FIELD(v, defaultValue, ""),
    });
    ExpectFields("None", {FIELD(m, compuVTables[1].name, "None"), FIELD(m, compuVTables[1].values.size(), 0u)});

    // Here entries are taken in threes: 0 10 "low", then 10 20 "high". Short announces one triple
    // and has two values, so it is dropped with the ValueTriples message. Two lacks the count
    // itself and already fails the check on the three fixed parameters.
    ASSERT_EQ(m.compuVTabRanges.size(), 1u);
    const A2lCompuVTabRange& r = m.compuVTabRanges[0];
    ASSERT_EQ(r.values.size(), 2u);
    ExpectFields("R", {
        FIELD(r, numberValueTriples, 2u),             FIELD(r, values[1].val1, 10.0),
        FIELD(r, values[1].val2, 20.0),               FIELD(r, values[1].val3, "high"),
        FIELD(r, defaultValue, "other"),
    });

    EXPECT_EQ(log, (Messages{"[Line 6] Parse ValuePairs error!", "[Line 7] Parse DEFAULT_VALUE error!",
                             "[Line 8] Parse ValuePairs error!", "[Line 11] Parse ValueTriples error!",
                             "[Line 12] Parse Two error, loss params!"}));
}

// ---- groups and interface data --------------------------------------------------------

TEST(A2lGenerate, Group) {
    // A GROUP needs just a name and a long identifier. Its reference lists may be spread over
    // several blocks of the same name.
    Messages log;
    A2lModule m = ParseModule(
        "/begin GROUP Root \"top\" ROOT\n"
        "  /begin ANNOTATION /end ANNOTATION\n"
        "  /begin REF_CHARACTERISTIC C1 C2 /end REF_CHARACTERISTIC\n"
        "  /begin REF_CHARACTERISTIC C3 /end REF_CHARACTERISTIC\n"
        "  /begin REF_MEASUREMENT M1 /end REF_MEASUREMENT\n"
        "  /begin SUB_GROUP G2 /end SUB_GROUP\n"
        "  /begin FUNCTION_LIST F /end FUNCTION_LIST\n"
        "  /begin IF_DATA X 1 /end IF_DATA\n"
        "/end GROUP\n"
        "/begin GROUP G2 \"\" root /end GROUP\n"
        "/begin GROUP Lonely /end GROUP",
        &log);
    ASSERT_EQ(m.groups.size(), 2u);
    const A2lGroup& g = m.groups[0];
    // C1 and C2 come from the first REF_CHARACTERISTIC block and C3 from the second; they are
    // appended in file order.
    ExpectFields("Root", {
        FIELD(g, longIdentifier, "top"),              FIELD(g, root, true),
        FIELD(g, annotations.size(), 1u),
        FIELD(g, refCharacteristics, std::vector<std::string>{"C1", "C2", "C3"}),
        FIELD(g, refMeasurement, std::vector<std::string>{"M1"}),
        FIELD(g, subGroups, std::vector<std::string>{"G2"}),
        FIELD(g, functionList, std::vector<std::string>{"F"}),
        FIELD(g, ifDatas.size(), 1u),
    });
    // G2 writes root in lower case, which is not the keyword, so the flag keeps its default.
    EXPECT_FALSE(m.groups[1].root);
    EXPECT_EQ(log, (Messages{"[Line 14] Parse Lonely error, loss params!"}));
}

// IF_DATA is kept as a general tree without interpreting its content: the first parameter is the
// name, the other words are stored as text, and nested blocks become blocks and subBlocks to any
// depth shown here.
TEST(A2lGenerate, IfDataKeepsItsTree) {
    A2lModule m = ParseModule(
        "/begin IF_DATA XCP\n"
        "  /begin PROTOCOL_LAYER 0x0100 2000 BYTE_ORDER_MSB_LAST /end PROTOCOL_LAYER\n"
        "  /begin DAQ STATIC /begin DAQ_LIST 0 /end DAQ_LIST /end DAQ\n"
        "/end IF_DATA\n"
        "/begin IF_DATA ASAP1B_CCP a \"b c\" 3 /end IF_DATA");
    ASSERT_EQ(m.ifDatas.size(), 2u);
    const A2lIfData& x = m.ifDatas[0];
    ASSERT_EQ(x.blocks.size(), 2u);
    ASSERT_EQ(x.blocks[1].subBlocks.size(), 1u);
    // Numbers stay as they were written. The parameter 0x0100 is kept as that text and is not
    // turned into 256, so whoever reads the tree has to convert it.
    ExpectFields("XCP", {
        FIELD(x, name, "XCP"),                        FIELD(x, params.size(), 0u),
        FIELD(x, blocks[0].name, "PROTOCOL_LAYER"),
        FIELD(x, blocks[0].params, std::vector<std::string>{"0x0100", "2000", "BYTE_ORDER_MSB_LAST"}),
        FIELD(x, blocks[1].name, "DAQ"),
        FIELD(x, blocks[1].subBlocks[0].name, "DAQ_LIST"),
        FIELD(x, blocks[1].subBlocks[0].params, std::vector<std::string>{"0"}),
    });
    // The quoted text b c remains one parameter and loses its quotes, so the list has three
    // entries and not four.
    ExpectFields("ASAP1B_CCP", {
        FIELD(m, ifDatas[1].params, std::vector<std::string>{"a", "b c", "3"}),
        FIELD(m, ifDatas[1].blocks.size(), 0u),
    });
}

// ---- module parameters and memory -----------------------------------------------------

TEST(A2lGenerate, ModPar) {
    // This fixture mixes keywords that overwrite, such as VERSION, with keywords that collect,
    // such as ADDR_EPK and SYSTEM_CONSTANT. A second MOD_PAR then shows that the same record is
    // filled further.
    Messages log;
    A2lModule m = ParseModule(
        "/begin MOD_PAR \"comment\"\n"
        "  ADDR_EPK 0x1000 ADDR_EPK 0x2000 CPU_TYPE cpu CUSTOMER cu CUSTOMER_NO 42 ECU e\n"
        "  ECU_CALIBRATION_OFFSET -4 EPK \"epk\" NO_OF_INTERFACES 2 PHONE_NO ph SUPPLIER s USER u\n"
        "  VERSION v1 VERSION v2 SYSTEM_CONSTANT \"C\" \"1\" SYSTEM_CONSTANT \"C\" \"2\"\n"
        "  /begin CALIBRATION_METHOD InCircuit 2\n"
        "    /begin CALIBRATION_HANDLE 0x10000 0x200 0x4 CALIBRATION_HANDLE_TEXT \"12345\" 99 /end CALIBRATION_HANDLE\n"
        "    /begin CALIBRATION_HANDLE 7 CALIBRATION_HANDLE_TEXT /end CALIBRATION_HANDLE\n"
        "  /end CALIBRATION_METHOD\n"
        "  /begin CALIBRATION_METHOD OnlyName /end CALIBRATION_METHOD\n"
        "  /begin MEMORY_LAYOUT PRG_DATA 0x0 0x100 -1 -1 -1 -1 -1 /begin IF_DATA X /end IF_DATA /end MEMORY_LAYOUT\n"
        "  /begin MEMORY_LAYOUT PRG_CODE 0 1 2 3 4 5 /end MEMORY_LAYOUT\n"
        "  SYSTEM_CONSTANT \"Last\"\n"
        "/end MOD_PAR\n"
        "/begin MOD_PAR \"again\" ADDR_EPK 3 /end MOD_PAR",
        &log);
    const A2lModPar& p = m.modPar;
    // Two constants with the same name C are both kept; nothing merges them. The third
    // SYSTEM_CONSTANT has a name but no value and is refused. OnlyName lacks its version, and
    // PRG_CODE has seven of the eight parameters a MEMORY_LAYOUT needs, so one entry of each kind
    // remains.
    ASSERT_EQ(p.systemConstants.size(), 2u);
    ASSERT_EQ(p.calibrationMethods.size(), 1u);
    ASSERT_EQ(p.memoryLayouts.size(), 1u);
    // The second block changes the comment to "again" and adds address 3 behind 4096 and 8192.
    // Everything it does not mention, from cpuType to version, keeps the value of the first block.
    ExpectFields("MOD_PAR", {
        FIELD(p, comment, "again"),                   FIELD(p, addrEpks, std::vector<std::uint32_t>{4096, 8192, 3}),
        FIELD(p, cpuType, "cpu"),                     FIELD(p, customer, "cu"),
        FIELD(p, customerNo, "42"),                   FIELD(p, ecu, "e"),
        FIELD(p, ecuCalibrationOffsetValid, true),    FIELD(p, ecuCalibrationOffset, -4),
        FIELD(p, epk, "epk"),                         FIELD(p, noOfInterfacesValid, true),
        FIELD(p, noOfInterfaces, 2u),                 FIELD(p, phoneNo, "ph"),
        FIELD(p, supplier, "s"),                      FIELD(p, user, "u"),
        FIELD(p, version, "v2"),
        FIELD(p, systemConstants[0].value, "1"),      FIELD(p, systemConstants[1].value, "2"),
    });
    const A2lCalibrationMethod& c = p.calibrationMethods[0];
    // Both CALIBRATION_HANDLE blocks fill one handle record. The numbers before
    // CALIBRATION_HANDLE_TEXT are collected, 65536, 512 and 4 from the first block and 7 from the
    // second. The 99 behind the text is not collected, and the second block's keyword without a
    // text leaves "12345" in place, without a message.
    ExpectFields("InCircuit", {
        FIELD(c, method, "InCircuit"),                FIELD(c, version, 2u),
        FIELD(c, handle.valid, true),                 FIELD(c, handle.handles, std::vector<std::int32_t>{65536, 512, 4, 7}),
        FIELD(c, handle.calibrationHandleText, "12345"),
    });
    const A2lMemoryLayout& l = p.memoryLayouts[0];
    ExpectFields("PRG_DATA", {
        FIELD(l, prgType, SerializeA2l::MLPT_PRG_DATA),
        FIELD(l, size, 256u),                         FIELD(l, offset, std::array<std::int32_t, 5>{-1, -1, -1, -1, -1}),
        FIELD(l, ifDatas.size(), 1u),
    });
    EXPECT_EQ(log, (Messages{"[Line 4] Parse SYSTEM_CONSTANT error!", "[Line 12] Parse OnlyName error, loss params!",
                             "[Line 14] Parse PRG_CODE error, loss params!"}));
}

// The XCP SEGMENT inside a memory segment's IF_DATA is read a second time into the typed record
// ifCfg, besides being kept as a plain tree in ifDatas. Several SEGMENT blocks in one IF_DATA all
// write to that same record.
TEST(A2lGenerate, MemorySegmentWithXcpSegment) {
    Messages log;
    A2lModule m = ParseModule(
        "/begin MOD_PAR \"\"\n"
        "  /begin MEMORY_SEGMENT Cal \"cal\" DATA RAM INTERN 0x4000 0x1000 -1 -1 -1 -1 -1\n"
        "    /begin IF_DATA XCP\n"
        "      /begin SEGMENT 0 2 0 0 0 PGM_VERIFY 0x55\n"
        "        /begin CHECKSUM XCP_ADD_44 MAX_BLOCK_SIZE 0xFFFF EXTERNAL_FUNCTION \"\" /end CHECKSUM\n"
        "        /begin PAGE 0 ECU_ACCESS_DONT_CARE XCP_READ_ACCESS_DONT_CARE XCP_WRITE_ACCESS_NOT_ALLOWED /end PAGE\n"
        "        /begin PAGE 1 ECU_ACCESS_WITH_XCP_ONLY XCP_READ_ACCESS_WITH_ECU_ONLY XCP_WRITE_ACCESS_WITH_ECU_ONLY\n"
        "          INIT_SEGMENT 0 /end PAGE\n"
        "        /begin PAGE 2 ECU_ACCESS_DONT_CARE XCP_READ_ACCESS_DONT_CARE /end PAGE\n"
        "        /begin ADDRESS_MAPPING 0x4000 0x8000 0x1000 /end ADDRESS_MAPPING\n"
        "        /begin ADDRESS_MAPPING 1 2 /end ADDRESS_MAPPING\n"
        "      /end SEGMENT\n"
        "      /begin SEGMENT 256 1 0 0 0 PGM_VERIFY /begin CHECKSUM WHATEVER /end CHECKSUM /end SEGMENT\n"
        "      /begin SEGMENT 1 2 3 4 /end SEGMENT\n"
        "    /end IF_DATA\n"
        "  /end MEMORY_SEGMENT\n"
        "  /begin MEMORY_SEGMENT Other \"\" CODE FLASH intern 0 0 0 0 0 0 0\n"
        "    /begin IF_DATA xcp /begin SEGMENT 0 1 0 0 0 /end SEGMENT /end IF_DATA\n"
        "  /end MEMORY_SEGMENT\n"
        "  /begin MEMORY_SEGMENT Eleven \"\" CODE FLASH INTERN 0 0 0 0 0 0 /end MEMORY_SEGMENT\n"
        "/end MOD_PAR",
        &log);
    // Cal and Other remain; Eleven has one parameter less than the twelve required. Of the pages,
    // PAGE 2 has three of its four parameters and is dropped, and so is the ADDRESS_MAPPING with
    // two of three. Neither leaves a message, unlike the short SEGMENT, which is reported under
    // its first parameter, 1.
    ASSERT_EQ(m.modPar.memorySegments.size(), 2u);
    const A2lMemorySegment& s = m.modPar.memorySegments[0];
    ASSERT_EQ(s.ifCfg.pages.size(), 2u);
    ASSERT_EQ(s.ifCfg.addrMappings.size(), 1u);
    // The segment number is held in eight bits, so 256 becomes 0. That equals the number of the
    // first SEGMENT, and it is the page total, 1 instead of 2, that proves the second block was
    // read. Pages, mappings and the verify value 0x55 of the first block survive, as the second
    // brings no usable ones. The access words become small codes: 0 for not allowed, 2 for the
    // restricted words on page 1, 3 for don't care.
    ExpectFields("Cal", {
        FIELD(s, name, "Cal"),                        FIELD(s, prgType, SerializeA2l::MSPT_DATA),
        FIELD(s, memoryType, SerializeA2l::MEMT_RAM), FIELD(s, attribute, SerializeA2l::MSAT_INTERN),
        FIELD(s, address, 0x4000u),                   FIELD(s, size, 0x1000u),
        FIELD(s, ifDatas.size(), 1u),                 FIELD(s, ifCfg.valid, true),
        FIELD(s, ifCfg.segNumber, 0),  // the second SEGMENT (256) replaced the numbers
        FIELD(s, ifCfg.totalNumberOfPages, 1),
        FIELD(s, ifCfg.pgmVerifyValid, true),         FIELD(s, ifCfg.pgmVerify, 0x55u),
        FIELD(s, ifCfg.checksum.valid, true),
        FIELD(s, ifCfg.checksum.type, SerializeA2l::XCT_ADD_44),  // an unknown word leaves the type
        FIELD(s, ifCfg.checksum.maxBlockSizeValid, true),
        FIELD(s, ifCfg.checksum.maxBlockSize, 65535u),
        FIELD(s, ifCfg.checksum.externalFunction, ""),
        FIELD(s, ifCfg.pages[0].ecuAccess, 3),        FIELD(s, ifCfg.pages[0].xcpWriteAccess, 0),
        FIELD(s, ifCfg.pages[0].initSegmentValid, false),
        FIELD(s, ifCfg.pages[1].valid, true),         FIELD(s, ifCfg.pages[1].pageNumber, 1),
        FIELD(s, ifCfg.pages[1].ecuAccess, 2),        FIELD(s, ifCfg.pages[1].xcpReadAccess, 2),
        FIELD(s, ifCfg.pages[1].xcpWriteAccess, 2),   FIELD(s, ifCfg.pages[1].initSegmentValid, true),
        FIELD(s, ifCfg.pages[1].initSegment, 0),
        FIELD(s, ifCfg.addrMappings[0].destAddr, 0x8000u),
    });
    const A2lMemorySegment& o = m.modPar.memorySegments[1];
    // Other writes its IF_DATA name as xcp. The typed reading looks for XCP with exact case, so
    // ifCfg is not valid although a complete SEGMENT is there, and the checksum type shows its
    // default. The lower-case intern gives an unknown attribute but does not drop the segment.
    ExpectFields("Other", {
        FIELD(o, attribute, SerializeA2l::MSAT_UNKNOWN),
        FIELD(o, ifCfg.valid, false),
        FIELD(o, ifCfg.checksum.type, SerializeA2l::XCT_USER_DEFINED),
    });

    EXPECT_EQ(log, (Messages{"[Line 16] Parse PGM_VERIFY error!", "[Line 17] Parse 1 error, loss params!",
                             "[Line 23] Parse Eleven error, loss params!"}));
}

// MOD_COMMON is a single record like MOD_PAR. The second block has no parameters, and the comment
// c read from the first must survive it.
TEST(A2lGenerate, ModCommon) {
    Messages log;
    A2lModule m = ParseModule(
        "/begin MOD_COMMON \"c\" ALIGNMENT_BYTE 1 ALIGNMENT_FLOAT32_IEEE 4 ALIGNMENT_FLOAT64_IEEE 8\n"
        "  ALIGNMENT_INT64 8 ALIGNMENT_LONG 4 BYTE_ORDER MSB_LAST DATA_SIZE 16 DEPOSIT absolute ALIGNMENT_WORD\n"
        "/end MOD_COMMON\n"
        "/begin MOD_COMMON /end MOD_COMMON",
        &log);
    const A2lModCommon& c = m.modCommon;
    // ALIGNMENT_WORD is the last parameter, so it has no number and its valid flag stays false,
    // with one message. The lower-case absolute is an unknown deposit and is not reported.
    ExpectFields("MOD_COMMON", {
        FIELD(c, comment, "c"),                       FIELD(c, alignmentByteValid, true),
        FIELD(c, alignmentFloat64Ieee, 8u),           FIELD(c, alignmentInt64Valid, true),
        FIELD(c, alignmentLong, 4u),                  FIELD(c, alignmentWordValid, false),
        FIELD(c, byteOrder, SerializeA2l::BO_MSB_LAST),
        FIELD(c, dataSizeValid, true),                FIELD(c, dataSize, 16u),
        FIELD(c, deposit, SerializeA2l::DT_Unknown),
    });
    EXPECT_EQ(log, (Messages{"[Line 4] Parse ALIGNMENT_WORD error!"}));
}

// ---- record layouts -----------------------------------------------------------------

TEST(A2lGenerate, RecordLayout) {
    // A RECORD_LAYOUT needs only a name. Each keyword takes a fixed number of values, and many
    // carry an axis suffix that selects the key in a map, so X, Y and Z entries of the same
    // keyword stand side by side.
    Messages log;
    A2lModule m = ParseModule(
        "/begin RECORD_LAYOUT Only /end RECORD_LAYOUT\n"
        "/begin RECORD_LAYOUT /end RECORD_LAYOUT\n"
        "/begin RECORD_LAYOUT Full FNC_VALUES 1 UBYTE COLUMN_DIR DIRECT\n"
        "  NO_AXIS_PTS_X 2 UWORD AXIS_PTS_Y 9 SWORD INDEX_INCR PBYTE AXIS_PTS_X 3 UBYTE INDEX_DECR DIRECT\n"
        "  AXIS_PTS_Z 4 UBYTE index_incr DIRECT AXIS_PTS_X 5 ULONG INDEX_INCR DIRECT\n"
        "  AXIS_RESCALE_X 6 UBYTE 5 INDEX_INCR DIRECT DIST_OP_4 7 UBYTE FIX_NO_AXIS_PTS_X 0x10\n"
        "  IDENTIFICATION 8 ULONG NO_RESCALE_X 9 UBYTE OFFSET_5 10 SBYTE RESERVED 11 WORD RESERVED 12 DWORD\n"
        "  RIP_ADDR_W 13 ULONG RIP_ADDR_X 14 ULONG SRC_ADDR_Y 15 UWORD SHIFT_OP_Z 16 UBYTE\n"
        "  ALIGNMENT_BYTE 1 ALIGNMENT_WORD 2 ALIGNMENT_LONG 4 ALIGNMENT_INT64 8 ALIGNMENT_FLOAT32_IEEE 4\n"
        "  ALIGNMENT_FLOAT64_IEEE 8 STATIC_RECORD_LAYOUT STATIC_ADDRESS_OFFSETS AXIS_RESCALE_Y 1\n"
        "/end RECORD_LAYOUT\n"
        "/begin RECORD_LAYOUT Cut FNC_VALUES 1 UBYTE COLUMN_DIR /end RECORD_LAYOUT",
        &log);
    // Only, Full and Cut remain; the nameless block is dropped silently. Cut is kept although its
    // FNC_VALUES has three of the four values, as a keyword error does not drop the layout.
    ASSERT_EQ(m.recordLayouts.size(), 3u);
    const A2lRecordLayout& only = m.recordLayouts[0];
    ExpectFields("Only", {
        FIELD(only, name, "Only"),                    FIELD(only, fncValues.valid, false),
        FIELD(only, axisPtsMap.size(), 0u),           FIELD(only, reserved.size(), 0u),
    });

    const A2lRecordLayout& r = m.recordLayouts[1];
    // NO_AXIS_PTS_X occurs once and RESERVED twice. RESERVED belongs to no axis and is a plain
    // list, so a second one is added instead of replacing the first.
    ASSERT_EQ(r.noAxisPtsMap.size(), 1u);
    ASSERT_EQ(r.reserved.size(), 2u);
    // The keys are gathered in the order the map yields them. The text names Y first, then X, Z
    // and X again, yet the result is 1, 2, 3, and the repeated X adds no fourth key.
    std::vector<int> axes;
    for (const auto& [axis, e] : r.axisPtsMap) axes.push_back(axis);
    EXPECT_EQ(axes, (std::vector<int>{1, 2, 3}));  // held in axis order
    using namespace SerializeA2l;
    // AXIS_PTS_X ends with position 5, ULONG and rising index; nothing of its earlier 3, UBYTE,
    // INDEX_DECR is left. Unknown words keep the entry and change only the field: index_incr gives
    // IO_UNKNOWN and DWORD gives DS_UNKNOWN, where WORD is known. FIX_NO_AXIS_PTS_X takes hex,
    // 0x10 being 16 points.
    ExpectFields("Full", {
        FIELD(r, fncValues.valid, true),              FIELD(r, fncValues.position, 1u),
        FIELD(r, fncValues.dataType, DT_UBYTE),       FIELD(r, fncValues.indexMode, RLIM_COLUMN_DIR),
        FIELD(r, fncValues.addressType, AT_DIRECT),   FIELD(r, noAxisPtsMap.at(AXIS_X).position, 2u),
        FIELD(r, axisPtsMap.at(AXIS_X).position, 5u),  // the second AXIS_PTS_X replaced the whole entry
        FIELD(r, axisPtsMap.at(AXIS_X).dataType, DT_ULONG),
        FIELD(r, axisPtsMap.at(AXIS_X).indexOrder, IO_INDEX_INCR),
        FIELD(r, axisPtsMap.at(AXIS_Z).indexOrder, IO_UNKNOWN),
        FIELD(r, axisRescaleX.valid, true),           FIELD(r, axisRescaleX.maxNumberOfRescalePairs, 5u),
        FIELD(r, distOpMap.count(AXIS_Z4), 1u),       FIELD(r, fixNoAxisPtsMap.at(AXIS_X).numberOfAxisPoints, 16u),
        FIELD(r, id.valid, true),                     FIELD(r, id.position, 8u),
        FIELD(r, noRescaleX.valid, true),             FIELD(r, offsetMap.at(AXIS_Z5).dataType, DT_SBYTE),
        FIELD(r, reserved[0].dataSize, DS_WORD),      FIELD(r, reserved[1].position, 12u),
        FIELD(r, reserved[1].dataSize, DS_UNKNOWN),   FIELD(r, ripAddrMap.at(AXIS_W).position, 13u),
        FIELD(r, ripAddrMap.at(AXIS_X).position, 14u), FIELD(r, srcAddrMap.at(AXIS_Y).dataType, DT_UWORD),
        FIELD(r, shiftMap.at(AXIS_Z).position, 16u),
        FIELD(r, alignmentByteValid, true),           FIELD(r, alignmentWordValid, true),
        FIELD(r, alignmentLongValid, true),           FIELD(r, alignmentInt64Valid, true),
        FIELD(r, alignmentFloat32IeeeValid, true),    FIELD(r, alignmentFloat64IeeeValid, true),
        FIELD(r, alignmentFloat64Ieee, 8u),
        FIELD(r, staticRecordLayout, true),           FIELD(r, staticAddressOffsets, true),
    });

    // With only position, type and index mode given, nothing of FNC_VALUES is marked valid.
    EXPECT_FALSE(m.recordLayouts[2].fncValues.valid);
    // One message for the whole fixture. AXIS_RESCALE_Y 1 at the end of Full produces none: a
    // keyword that is not listed is passed over, whereas a listed one with missing values is
    // reported.
    EXPECT_EQ(log, (Messages{"[Line 15] Parse FNC_VALUES error!"}));
}
