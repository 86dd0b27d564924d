/*
 * Checks the cascade channel labels and slave counts per model. Counts builds a configuration from
 * four slave channel counts, and each table row compares the labels made from it for one model and
 * role.
 */
#include "app/pages/logic/CascadeRules.h"

#include <gtest/gtest.h>

namespace {

CANFDCascadeCfg Counts(int a, int b, int c, int d) {
    CANFDCascadeCfg cfg;
    const int counts[] = {a, b, c, d};
    for (size_t i = 0; i < 4; ++i) cfg.Slaves[i].CanNum = counts[i];
    return cfg;
}

TEST(CascadeRulesTest, RangeLabelsFollowTheModelAndTheRole) {
    using Labels = std::array<std::wstring, 4>;
    struct Case {
        int type;
        CANFDCascadeCfg cfg;
        bool master;
        Labels labels;
    };
    // Numbers run on without gaps: at type 19 they start at CAN8, so 8 channels end at CAN15, 4
    // more at CAN19, the empty slave uses none and the last gets CAN20.
    const Case cases[] = {
        {19, Counts(8, 4, 0, 1), true, {L"(CAN8-CAN15)", L"(CAN16-CAN19)", L"", L"(CAN20)"}},
        {19, Counts(8, 4, 0, 1), false, {}},
        {15, Counts(4, 8, 8, 8), true, {L"(CAN4-CAN7)", L"", L"", L""}},
        {17, Counts(1, 0, 0, 0), true, {L"(CAN6)", L"", L"", L""}},
        {15, Counts(0, 0, 0, 0), true, {}},
        {16, Counts(8, 8, 8, 8), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.master);
        EXPECT_EQ(CascadeRangeLabels(c.type, c.cfg, c.master), c.labels);
    }
    EXPECT_EQ(CascadeSlaveCount(19), 4);
    EXPECT_EQ(CascadeSlaveCount(17), 1);
    EXPECT_EQ(CascadeSlaveCount(20), 0);
}

}  // namespace
