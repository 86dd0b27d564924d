/*
 * Checks the password rules: filtering what is typed, deriving the manager page from connection
 * kind and state word, and validating the entry, change, unlock and reset steps. The validators
 * return 0 when the step may go on, otherwise the number of the string to show. Where several
 * faults can occur together, the cases fix which one is reported first.
 */
#include "app/pages/logic/PasswordRules.h"

#include "app/config/DevConnectInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PasswordRulesTest, EditKeepsSixteenAsciiCharacters) {
    struct Case {
        std::wstring typed;
        std::wstring kept;
    };
    // Filtering comes before counting. In the row with 16 dropped characters, cutting to 16 first
    // would leave nothing of xyz.
    const Case cases[] = {
        {L"abcdefghijklmnop", L"abcdefghijklmnop"},
        {L"abcdefghijklmnopq", L"abcdefghijklmnop"},       // the 17th typed character
        {L"ABCDEFGHIJKLMNOPQRST", L"ABCDEFGHIJKLMNOP"},    // a pasted 20-character text
        {L"pa\u00e9ss\u5bc6\u7801", L"pass"},              // non-ASCII never reaches the device
        {std::wstring(16, L'\u00ff') + L"xyz", L"xyz"},    // dropped characters do not count
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(KeepPasswordText(c.typed), c.kept);
}

TEST(PasswordRulesTest, ManagerStates) {
    struct Case {
        const char* what;
        int kind;
        int state;
        PasswordMgrView view;
    };
    // Bit 0x0001 of the state word means password support and 0x0100 means switched on. Strings
    // 796 and 797 tell supported from unsupported, 798 and 799 on from off. The TERVIXFD network
    // rows give the same view for 0x0101 and 0, so the word plays no part there.
    const Case cases[] = {
        {"USB, no password support", DevConnUsb, 0x0000, {797, 799, false, false, false, false}},
        {"USB, off", DevConnUsb, 0x0001, {796, 799, true, false, false, false}},
        {"USB, on", DevConnUsb, 0x0101, {796, 798, false, true, true, true}},
        {"USB, on bit without support", DevConnUsb, 0x0100, {797, 798, false, false, false, false}},
        {"TERVIXFD network", DevConnTervixFdNet, 0x0101, {796, 798, false, false, true, false}},
        {"TERVIXFD network, word untouched", DevConnTervixFdNet, 0, {796, 798, false, false, true, false}},
        {"TERVIX network", DevConnTervixNet, 0x0101, {797, 799, false, false, false, false}},
        {"cloud", DevConnCloud, 0x0101, {797, 799, false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPasswordMgrView(GetConnectionKind(c.kind).Password, c.state), c.view) << c.what;
}

TEST(PasswordRulesTest, EntryAndChangeChecksInOrder) {
    // The comparison is case-sensitive. With the first argument false there is no confirmation,
    // and the third text is ignored.
    EXPECT_EQ(CheckPasswordEntry(true, L"abc", L"abC"), 816u);
    EXPECT_EQ(CheckPasswordEntry(true, L"", L"x"), 816u);  // mismatch before empty
    EXPECT_EQ(CheckPasswordEntry(true, L"", L""), 819u);
    EXPECT_EQ(CheckPasswordEntry(false, L"", L"ignored"), 819u);
    EXPECT_EQ(CheckPasswordEntry(false, L"abc", L"ignored"), 0u);
    EXPECT_EQ(CheckPasswordEntry(true, L"abc", L"abc"), 0u);

    struct Change {
        const wchar_t *oldPw, *newPw, *confirm;
        UINT id;
    };
    // The order is confirmation mismatch, then an empty password, then a new one equal to the old.
    // Each row would change its number if an earlier test moved back.
    const Change changes[] = {
        {L"", L"new", L"other", 816},  // mismatch reported although the old password is empty
        {L"", L"new", L"new", 819},
        {L"old", L"", L"", 819},
        {L"same", L"same", L"same", 820},
        {L"old", L"new", L"new", 0},
    };
    for (const Change& c : changes)
        EXPECT_EQ(CheckPasswordChange(c.oldPw, c.newPw, c.confirm), c.id) << c.oldPw << "/" << c.newPw;
}

TEST(PasswordRulesTest, UnlockTextAndResetNotice) {
    const std::wstring code(128, L'K');
    struct Case {
        std::wstring typed;
        UINT id;
    };
    // Exactly 128 characters must remain after trimming. The padded row is 130 characters long but
    // holds only 127 of the code, while the accepted one is 134 long and holds all 128.
    const Case cases[] = {
        {std::wstring(127, L'K'), 812},
        {std::wstring(129, L'K'), 812},
        {L"  " + std::wstring(127, L'K') + L"\t", 812},
        {L" \r\n" + code + L"  \n", 0},
        {L"", 812},
    };
    for (const Case& c : cases) {
        std::wstring trimmed;
        EXPECT_EQ(CheckUnlockText(c.typed, &trimmed), c.id) << c.typed.size();
        if (c.id == 0) {
            EXPECT_EQ(trimmed, code);
        }
    }
    // Both bits are set here, so 808 comes from the first argument alone. After that, a missing
    // support bit gives 811 and a missing on bit 809.
    EXPECT_EQ(ResetDataNotice(false, 0x0101), 808u);
    EXPECT_EQ(ResetDataNotice(true, 0x0100), 811u);
    EXPECT_EQ(ResetDataNotice(true, 0x0001), 809u);
    EXPECT_EQ(ResetDataNotice(true, 0x0101), 0u);
}

}  // namespace
