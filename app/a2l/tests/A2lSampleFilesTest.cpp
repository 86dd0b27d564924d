// The public sample files parse, and the model holds as many objects as a line-level count
// of their "/begin" lines finds.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "A2lTestSupport.h"
#include "app/a2l/A2LParser.h"
#include "testkit/TestUtil.h"

namespace {

const std::string kSampleDir = testkit::TestDataDir() + "/a2l/";

// Lines that open a block of this keyword, as `grep -c '^\s*/begin\s+KEYWORD\b'` counts them.
std::size_t CountBeginLines(const std::string& text, const std::string& keyword) {
    // The keyword must be followed by a blank, a carriage return or the line end, so counting
    // COMPU_TAB does not pick up a longer keyword that begins with it. The carriage return matters
    // because getline strips just the newline from a CRLF file.
    const std::regex re("^[ \t]*/begin[ \t]+" + keyword + "([ \t\r]|$)");
    std::istringstream in(text);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, re)) ++n;
    return n;
}

// A missing file is a non-fatal failure, since gtest's ASSERT macros cannot be used in a function
// that returns a value; the caller carries on with whatever text holds.
std::string Read(const std::string& name) {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(kSampleDir + name, text)) << name;
    return text;
}

}  // namespace

TEST(A2lSampleFiles, WholeFilesParseWithTheirObjects) {
    for (const char* name : {"ASAP2_Demo_V161.a2l", "engine_ecu.a2l", "example-a2l-file.a2l"}) {
        SCOPED_TRACE(name);
        const std::string text = Read(name);
        a2ltest::LogCapture capture;
        A2lAsap2 model;
        ASSERT_EQ(ParseA2lText(text, model), A2lResultCode::OK);
        EXPECT_EQ(model.asap2Version, "1.6.1");
        // The object counts below run over the whole text but are compared with module 0 alone, so
        // a sample file fits here only if its objects all sit in one module.
        ASSERT_EQ(model.project.modules.size(), CountBeginLines(text, "MODULE"));
        const A2lModule& m = model.project.modules[0];
        EXPECT_EQ(m.characteristics.size(), CountBeginLines(text, "CHARACTERISTIC"));
        EXPECT_EQ(m.measurements.size(), CountBeginLines(text, "MEASUREMENT"));
        EXPECT_EQ(m.compuMethods.size(), CountBeginLines(text, "COMPU_METHOD"));
        EXPECT_EQ(m.recordLayouts.size(), CountBeginLines(text, "RECORD_LAYOUT"));
        EXPECT_EQ(m.axisPtses.size(), CountBeginLines(text, "AXIS_PTS"));
        EXPECT_EQ(m.compuTables.size(), CountBeginLines(text, "COMPU_TAB"));
        EXPECT_EQ(m.compuVTables.size(), CountBeginLines(text, "COMPU_VTAB"));
        EXPECT_EQ(m.groups.size(), CountBeginLines(text, "GROUP"));
        // Axis descriptions are nested in their characteristics, so they are summed over these
        // before being compared with the flat line count.
        std::size_t axes = 0;
        for (const A2lCharacteristic& c : m.characteristics) axes += c.axisDescrs.size();
        EXPECT_EQ(axes, CountBeginLines(text, "AXIS_DESCR"));
    }
}

TEST(A2lSampleFiles, HandCountedDetails) {
    A2lAsap2 model;
    {
        a2ltest::LogCapture capture;
        A2lReadNotes notes;
        ASSERT_EQ(ParseA2lText(Read("engine_ecu.a2l"), model, &notes), A2lResultCode::OK);
        // The /include line is reported and skipped, in the log and in the result; nothing else
        // in the file is an error.
        EXPECT_EQ(capture.messages(), (std::vector<std::string>{
                                          "[Line 7] /include supp1_if.aml is not supported, skipped!"}));
        // The note carries the line number and the bare file name, so a caller can report the
        // skipped include without taking the log message apart.
        EXPECT_EQ(notes.listed, (std::vector<A2lReadNote>{{A2lReadNote::Kind::IncludeNotRead, 7, "supp1_if.aml"}}));
    }
    // This reference points into model, which the second parse below fills again, so the checks
    // through it have to stay ahead of that call.
    const A2lModule& e = model.project.modules[0];
    EXPECT_EQ(e.name, "DIM");
    EXPECT_EQ(e.modPar.systemConstants.size(), 4u);
    EXPECT_EQ(e.modPar.addrEpks, (std::vector<std::uint32_t>{0x12345}));
    EXPECT_EQ(e.modCommon.byteOrder, SerializeA2l::BO_MSB_LAST);
    EXPECT_EQ(e.modCommon.dataSize, 16u);

    ASSERT_EQ(ParseA2lText(Read("ASAP2_Demo_V161.a2l"), model), A2lResultCode::OK);
    EXPECT_EQ(model.project.name, "ASAP2_Example");
    EXPECT_EQ(model.project.header.projectNo, "MCD_P12_08");
    EXPECT_EQ(model.project.header.version, "V1.61");
}

TEST(A2lSampleFiles, InterfaceFragmentsParseInsideAModule) {
    // Each pair is a file and the name its single IF_DATA block must carry.
    const std::pair<const char*, const char*> fragments[] = {{"If_ccp4.a2l", "ASAP1B_CCP"},
                                                             {"if_kwp6.a2l", "ASAP1B_KWP2000"}};
    for (const auto& [file, interface] : fragments) {
        SCOPED_TRACE(file);
        const std::string text = Read(file);
        A2lAsap2 model;
        EXPECT_EQ(ParseA2lText(text, model), A2lResultCode::GENERATE_BLOCK);  // no PROJECT of its own
        A2lModule m = a2ltest::ParseModule(text);
        // Fatal on a wrong count, because the next checks index the first entry.
        ASSERT_EQ(m.ifDatas.size(), 1u);
        EXPECT_EQ(m.ifDatas[0].name, interface);
        EXPECT_FALSE(m.ifDatas[0].blocks.empty());
    }
}
