// Where the texts and lists of a parsed module live: records copied out of a module, copies
// of a whole model and modules moved out of their model keep every text after the original
// is gone; texts and lists hold what strings and vectors would (built into the sanitizer run
// too, which catches a text left pointing into freed memory).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

namespace {

// Texts of the lengths where the stored form changes (in the object up to 7 bytes, one or
// five length bytes in front of a longer one), with and without NUL bytes, read into a
// store and onto the heap.
TEST(A2lModelStorage, TextsOfEveryLengthKeepTheirBytes) {
    A2lTextStore store;
    for (const bool inStore : {false, true}) {
        const A2lTextStore::Scope scope(inStore ? &store : nullptr);
        for (std::size_t n : {0, 1, 6, 7, 8, 14, 15, 254, 255, 256, 70000}) {
            for (std::size_t nulAt : {std::string::npos, std::size_t{0}, n / 2, n - 1}) {
                if (n == 0 && nulAt != std::string::npos) continue;
                std::string bytes(n, 'x');
                for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
                if (nulAt != std::string::npos) bytes[nulAt] = '\0';
                SCOPED_TRACE(testing::Message() << "length " << n << ", NUL at " << nulAt << ", store " << inStore);
                const A2lText text(bytes);
                EXPECT_EQ(text.size(), n);
                EXPECT_EQ(text.empty(), n == 0);
                EXPECT_EQ(text.view(), bytes);
                EXPECT_EQ(text.c_str()[n], '\0');
                A2lText copy = text;
                EXPECT_EQ(copy.view(), bytes);
                A2lText moved = std::move(copy);
                EXPECT_EQ(moved.view(), bytes);
                EXPECT_TRUE(copy.empty());
                A2lText assigned("before");
                assigned = moved;
                EXPECT_EQ(assigned, text);
            }
        }
    }
}

// A list against std::vector under a seeded run of the changes the model makes and a few more,
// its memory from a store and from the heap.
TEST(A2lModelStorage, ListsChangeAsVectorsDo) {
    for (const bool inStore : {false, true}) {
        A2lTextStore store;
        const A2lTextStore::Scope scope(inStore ? &store : nullptr);
        A2lList<A2lText> list;
        std::vector<std::string> expected;
        std::uint32_t seed = 12345;
        auto next = [&seed](std::uint32_t below) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % below;
        };
        for (int step = 0; step < 2000; ++step) {
            const std::string value = "value_" + std::to_string(step) + std::string(next(20), '_');
            switch (next(7)) {
            case 0:
            case 1:
                list.push_back(value);
                expected.push_back(value);
                break;
            case 2:
                list.emplace_back(value);
                expected.emplace_back(value);
                break;
            case 3: {
                const std::vector<std::string> more(next(4), value);
                const std::size_t at = next(static_cast<std::uint32_t>(expected.size() + 1));
                list.insert(list.begin() + at, more.begin(), more.end());
                expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
                break;
            }
            case 4:
                if (!expected.empty()) {
                    const std::size_t at = next(static_cast<std::uint32_t>(expected.size()));
                    list.erase(list.begin() + at);
                    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
            case 5: {
                A2lList<A2lText> copy = list;
                list = std::move(copy);
                break;
            }
            default:
                if (next(10) == 0) {
                    const std::size_t n = next(static_cast<std::uint32_t>(expected.size() + 3));
                    list.resize(n);
                    expected.resize(n);
                }
            }
            ASSERT_EQ(list, expected) << "step " << step;
        }
        const A2lList<A2lText> copied(list);
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(copied, expected);
    }
}

}  // namespace
