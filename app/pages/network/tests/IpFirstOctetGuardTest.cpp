// The first-field guard of the address controls with each of its options.
#include "app/kit/IpAddressEdit.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/network/IpFirstOctetGuard.h"
#include "app/pages/network/tests/TypeAddressField.h"
#include "testkit/pages/PageHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Message = IpGuardOptions::Message;

TEST(IpFirstOctetGuardTest, Options) {
    testkit::PageHarness h(8);
    struct Case {
        const char* what;
        IpGuardOptions options;
        int field;
        const char* typed;
        const char* kept;
        Message box;  // the box shown (None: no message)
    };
    const Case cases[] = {
        {"plain box", {true, true, Message::Plain}, 0, "127", "1", Message::Plain},
        {"notice box", {true, true, Message::Notice}, 0, "0", "1", Message::Notice},
        {"no box", {true, true, Message::None}, 0, "230", "223", Message::None},
        {"loopback allowed", {false, true, Message::Notice}, 0, "127", "127", Message::None},
        {"loopback allowed, still above 223", {false, true, Message::Notice}, 0, "255", "223", Message::Notice},
        {"later field emptied", {true, true, Message::Plain}, 3, "", "1", Message::None},
        {"later field 0 stays", {true, true, Message::Plain}, 3, "0", "0", Message::None},
        {"later field emptied, not filled", {false, false, Message::None}, 3, "", "", Message::None},
    };
    for (const Case& c : cases) {
        CIpAddressEdit edit;
        edit.SetText("192.168.0.10");
        GuardIpAddress(&edit, c.options);
        h.boxes.shown.clear();
        TypeAddressField(edit, c.field, c.typed);
        EXPECT_EQ(edit.Field(c.field)->text(), c.kept) << c.what;
        ASSERT_EQ(h.boxes.shown.size(), c.box == Message::None ? 0u : 1u) << c.what;
        if (c.box != Message::None) {
            EXPECT_EQ(h.boxes.shown[0].text, L"IP地址有效值范围1-223，127开头的IP地址是回环保留地址，不能使用。") << c.what;
            // The notice box has the caption "提示", the plain one the application's.
            EXPECT_EQ(h.boxes.shown[0].caption == L"提示", c.box == Message::Notice) << c.what;
        }
    }
    // Text set by code is not checked.
    CIpAddressEdit edit;
    GuardIpAddress(&edit, {});
    h.boxes.shown.clear();
    edit.SetText("0.0.0.0");
    emit edit.Field(0)->editingFinished();
    EXPECT_EQ(edit.Text(), "0.0.0.0");
    EXPECT_TRUE(h.boxes.shown.empty());
}

}  // namespace
