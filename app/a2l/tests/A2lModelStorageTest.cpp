// Where the texts and lists of a parsed module live: records copied out of a module, copies
// of a whole model and modules moved out of their model keep every text after the original
// is gone (built into the sanitizer run too, which catches a text left pointing into freed
// memory).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "A2lTestSupport.h"
#include "app/a2l/A2LParser.h"

namespace {

const std::string kLongName = "Measurement_with_a_name_longer_than_a_short_text";

std::string Body() {
    return "/begin MEASUREMENT " + kLongName +
           " \"a long identifier that lives in the store\" UWORD CM_long_conversion_name 1 100 0 10\n"
           "  /begin IF_DATA ETK KP_BLOB_with_a_long_parameter 0x1234 /end IF_DATA\n"
           "  /begin FUNCTION_LIST Function_with_a_long_name_1 F2 /end FUNCTION_LIST\n"
           "/end MEASUREMENT\n"
           "/begin COMPU_METHOD CM_long_conversion_name \"\" IDENTICAL \"%6.2\" \"a unit longer than fourteen\""
           " /end COMPU_METHOD";
}

void ExpectWhole(const A2lMeasurement& m) {
    EXPECT_EQ(m.name, kLongName);
    EXPECT_EQ(m.longIdentifier, "a long identifier that lives in the store");
    EXPECT_EQ(m.physUnit, "a unit longer than fourteen");  // filled by the completion
    ASSERT_EQ(m.ifDatas.size(), 1u);
    EXPECT_EQ(m.ifDatas[0].params, (std::vector<std::string>{"KP_BLOB_with_a_long_parameter", "0x1234"}));
    EXPECT_EQ(m.functionList, (std::vector<std::string>{"Function_with_a_long_name_1", "F2"}));
}

}  // namespace

TEST(A2lModelStorage, TextsOutliveTheModelTheyWereReadInto) {
    auto model = std::make_unique<A2lAsap2>();
    {
        a2ltest::LogCapture capture;
        ASSERT_EQ(ParseA2lText(a2ltest::WrapModule(Body()), *model), A2lResultCode::OK);
    }
    ASSERT_EQ(model->project.modules.size(), 1u);
    ASSERT_EQ(model->project.modules[0].measurements.size(), 1u);
    ExpectWhole(model->project.modules[0].measurements[0]);

    const A2lMeasurement record = model->project.modules[0].measurements[0];
    const A2lAsap2 copy = *model;
    A2lModule moved = std::move(model->project.modules[0]);
    model.reset();

    ExpectWhole(record);
    ExpectWhole(copy.project.modules.at(0).measurements.at(0));
    ExpectWhole(moved.measurements.at(0));

    // A copied record can be changed without touching the module it came from.
    A2lMeasurement changed = moved.measurements[0];
    changed.ifDatas[0].params.push_back("added after the copy");
    changed.name = "renamed";
    ExpectWhole(moved.measurements[0]);
}
