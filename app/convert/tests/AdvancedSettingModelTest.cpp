// The advanced panel's rules: limits of each output type, the frame count's
// correction and the trigger inputs.
#include "app/convert/AdvancedSettingModel.h"

#include <gtest/gtest.h>

namespace {

// One output type and what ApplyTypeLimits must give for it: the row limit, the label, and which
// of three choices stay open.
struct TypeCase {
    int type;
    std::int32_t maxRows;
    const wchar_t* label;
    bool sizeAllowed;
    bool timeStampChoice;
    bool triggerChoice;
};

class TypeLimits : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeLimits, FollowTheOutputType) {
    const TypeCase& c = GetParam();
    CAdvancedSettingModel m;
    // The choices start at 1 so that a reset to 0 can be seen, and the frame count starts above
    // the largest limit in the table, 20000000, so that every type has to cut it.
    m.splitMode = 1;
    m.triggerKind = 1;
    m.timeStampChoice = 1;
    m.frameCount = 30000000;
    const auto controls = m.ApplyTypeLimits(c.type);
    // An assertion that ends the test, because `controls` is dereferenced below.
    ASSERT_TRUE(controls);
    EXPECT_EQ(m.maxRows, c.maxRows);
    EXPECT_EQ(m.frameCount, c.maxRows);  // cut to the maximum
    EXPECT_EQ(controls->frameLabel, c.label);
    EXPECT_EQ(controls->sizeAllowed, c.sizeAllowed);
    // A choice the type does not offer must also be reset in the model, not just disabled in the
    // controls.
    EXPECT_EQ(m.splitMode, c.sizeAllowed ? 1 : 0);
    EXPECT_EQ(controls->timeStampChoice, c.timeStampChoice);
    EXPECT_EQ(m.timeStampChoice, c.type == 5 ? 0 : 1);  // ASC is always relative
    EXPECT_EQ(controls->triggerChoice, c.triggerChoice);
    EXPECT_EQ(m.triggerKind, c.triggerChoice ? 1 : 0);
}

// The rows cover types 0 to 11 without a gap; the label repeats the row limit, so the two change
// together.
INSTANTIATE_TEST_SUITE_P(
    Types, TypeLimits,
    ::testing::Values(TypeCase{0, 2000000, L"帧数据(最多2000000行)", true, false, false},
                      TypeCase{1, 2000000, L"帧数据(最多2000000行)", true, false, false},
                      TypeCase{2, 1000000, L"行(最多1000000行)", false, true, false},
                      TypeCase{3, 1000000, L"行(最多1000000行)", false, true, false},
                      TypeCase{4, 10000000, L"行(最多10000000行)", false, true, true},
                      TypeCase{5, 10000000, L"行(最多10000000行)", false, false, false},
                      TypeCase{6, 2000000, L"帧数据(最多2000000行)", true, false, false},
                      TypeCase{7, 1000000, L"行(最多1000000行)", false, true, true},
                      TypeCase{8, 2000000, L"行(最多2000000行)", false, false, false},
                      TypeCase{9, 2000000, L"行(最多2000000行)", false, false, false},
                      TypeCase{10, 20000000, L"帧数据生成一个目标文件(最大20000000)", false, true, false},
                      TypeCase{11, 2000000, L"帧数据(最多2000000行)", true, false, false}));

// The parameterized suite is registered under the Types prefix, so this plain test can use the
// same suite name.
TEST(TypeLimits, OutsideTheTypesNothingChanges) {
    CAdvancedSettingModel m;
    m.maxRows = 5;
    // 12 and -1 lie just outside the table; the 5 is no type's limit, so any write to maxRows
    // would show.
    EXPECT_FALSE(m.ApplyTypeLimits(12));
    EXPECT_FALSE(m.ApplyTypeLimits(-1));
    EXPECT_EQ(m.maxRows, 5);
}

TEST(FrameCount, IsCorrectedIntoItsRange) {
    CAdvancedSettingModel m;
    // Type 0 sets the maximum to 2000000, the upper bound used below.
    m.ApplyTypeLimits(0);
    m.frameCount = 9999;
    EXPECT_EQ(m.ValidateFrameCount(), L"行数不能小于10000");
    EXPECT_EQ(m.frameCount, 10000);
    // Taking the correction clears it, so the second call finds none.
    EXPECT_TRUE(m.TakeCorrection());
    EXPECT_FALSE(m.TakeCorrection());

    m.frameCount = 3000000;
    EXPECT_EQ(m.ValidateFrameCount(), L"超过最大的行数限制");
    EXPECT_EQ(m.frameCount, 2000000);
    EXPECT_TRUE(m.TakeCorrection());

    // The minimum itself is accepted. The earlier correction was already taken, so a true here
    // could only come from this call.
    m.frameCount = 10000;
    EXPECT_EQ(m.ValidateFrameCount(), L"");
    EXPECT_FALSE(m.TakeCorrection());
}

TEST(TriggerInput, IdentifierAndTextChecks) {
    // Empty text passes, digits may be in either case, and 1FFFFFFF is the largest 29-bit
    // identifier.
    for (const wchar_t* ok : {L"", L"0", L"1FFFFFFF", L"1fffffff", L"abc"})
        EXPECT_TRUE(CAdvancedSettingModel::IsValidTriggerIdText(ok)) << ok;
    // 20000000 is one above that largest value; the last two fail for a leading space and a
    // full-width digit.
    for (const wchar_t* bad : {L"G", L"12G", L"100000000", L"20000000", L"FFFFFFFF", L" 1", L"１"})
        EXPECT_FALSE(CAdvancedSettingModel::IsValidTriggerIdText(bad)) << bad;
    // The limit counts characters, not bytes: 100 Chinese characters pass, 101 Latin letters do
    // not.
    EXPECT_TRUE(CAdvancedSettingModel::IsValidTriggerText(std::wstring(100, L'字')));
    EXPECT_FALSE(CAdvancedSettingModel::IsValidTriggerText(std::wstring(101, L'a')));
    // Parsing stops at the first character that is not a hexadecimal digit.
    EXPECT_EQ(CAdvancedSettingModel::ParseTriggerId(L"1FZ"), 0x1Fu);
}

TEST(Snapshot, DefaultsAndRoundTrip) {
    CAdvancedSettingModel m;
    AdvancedSettingInfo info = m.GetSettingInfo();
    EXPECT_EQ(info.triggerId, 256u);  // "100" read as hexadecimal
    EXPECT_EQ(info.triggerText, L"Trigger");
    EXPECT_EQ(info.frameCount, 2000000);
    EXPECT_EQ(info.sizeKB, 100000);
    EXPECT_EQ(info.relativeTime, 0);
    EXPECT_EQ(info.failAbort, 1);
    EXPECT_EQ(info.extractMinutes, 2);

    // Each value set here differs from its default or from what the model would return untouched,
    // so a field that was not carried over shows.
    info.splitMode = 2;
    info.relativeTime = 1;
    info.triggerId = 0x1ABC;
    info.failAbort = 0;
    info.triggerMode = 1;
    info.extractMinutes = 9;  // not part of what is applied
    m.ApplySettingInfo(info);
    EXPECT_EQ(m.triggerIdText, L"1ABC");
    // The two run opposite ways: relativeTime 1 is timeStampChoice 0.
    EXPECT_EQ(m.timeStampChoice, 0);
    EXPECT_FALSE(m.abort);
    AdvancedSettingInfo back = m.GetSettingInfo();
    EXPECT_EQ(back.splitMode, 2);
    EXPECT_EQ(back.triggerId, 0x1ABCu);
    EXPECT_EQ(back.triggerMode, 1);
    EXPECT_EQ(back.relativeTime, 1);
    // Still the default 2 and not the 9 set above, which shows that applying leaves this field
    // alone.
    EXPECT_EQ(back.extractMinutes, 2);
}

}  // namespace
