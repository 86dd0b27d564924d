// The varied documents the generic page tests load: a combo that shows some
// bits of a key and a box that holds another bit of it vary their own bits
// and keep the others.
#include "testkit/pages/VariedDocument.h"

#include <gtest/gtest.h>

namespace {

constexpr ComboItem kWork[] = {{0x80, 449}, {0x00, 450}};

TEST(VariedDocument, MaskedComboAndBitShareTheirKey) {
    FieldInfo work;
    work.kind = FieldKind::Combo;
    work.ctrlId = 1;
    work.options = kWork;
    work.mask = 0x80;
    work.key = "CAN0/Mode";
    FieldInfo bit6;
    bit6.kind = FieldKind::Check;
    bit6.ctrlId = 2;
    bit6.bit = 6;
    bit6.key = "CAN0/Mode";
    const FieldInfo rows[] = {work, bit6};
    const std::string defaults = "[CAN0]\r\nMode=133\r\n";  // 0x85: bit 7 set, bit 6 clear
    const testkit::VariedDocument v = testkit::VaryDocument(defaults, rows, 0);
    EXPECT_TRUE(v.problems.empty());
    // Bit 7 goes to the other item (0x00), bit 6 on in variant 0, bits 0-5 kept.
    EXPECT_EQ(v.bytes, "[CAN0]\r\nMode=69\r\n");
    const testkit::VariedDocument inverted = testkit::VaryDocument(defaults, rows, 0, true);
    EXPECT_EQ(inverted.bytes, "[CAN0]\r\nMode=5\r\n");
}

}  // namespace
