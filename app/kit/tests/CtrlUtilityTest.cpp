/*
 * Drives the combo, line edit and control position helpers against live Qt widgets and pins their
 * edge cases: null widgets, empty lists, unparsable text, inverted ranges and caret movement. The
 * fixture makes sure a Qt application exists before each test body creates a widget. Within a test
 * the steps often share one widget, so a check can depend on the selection, text or position the
 * previous call left behind.
 */
#include "app/kit/CtrlUtility.h"

#include "testkit/QtTestApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QWidget>

#include <memory>

namespace {

// Qt widgets can't be constructed without an application object, so SetUp asks for it before each
// test.
class CtrlUtility : public ::testing::Test {
protected:
    void SetUp() override { testkit::EnsureQtApp(); }
};

// A combo with the given item data and nothing selected.
std::unique_ptr<QComboBox> ComboWith(std::initializer_list<DWORD> data) {
    auto combo = std::make_unique<QComboBox>();
    for (DWORD d : data) AddComboItem(combo.get(), d, QString::number(d));
    // QComboBox selects the first item by itself when one is added to an empty list, so the
    // selection has to be cleared after filling.
    combo->setCurrentIndex(-1);
    return combo;
}

TEST_F(CtrlUtility, SelectComboByData) {
    auto empty = ComboWith({});
    EXPECT_EQ(SelectComboByData(empty.get(), 10), CB_ERR);
    EXPECT_EQ(SelectComboByData(nullptr, 10), CB_ERR);

    auto combo = ComboWith({10, 20, 20});
    // The order of these calls matters: 30 matches nothing, so it gives index 0 only while nothing
    // is selected, and index 1 once 20 has been chosen.
    EXPECT_EQ(SelectComboByData(combo.get(), 30), 0);  // no match, nothing selected: the first item
    EXPECT_EQ(SelectComboByData(combo.get(), 20), 1);  // the first match in list order
    EXPECT_EQ(SelectComboByData(combo.get(), 30), 1);  // no match keeps the earlier selection
    EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(CtrlUtility, ComboDataIsUnsigned32Bit) {
    auto combo = ComboWith({0xFFFFFFF0u, 7});
    // CB_ERR is -1, which as a DWORD is 0xFFFFFFFF; item data with that value would look the same
    // as no selection.
    EXPECT_EQ(GetComboSelData(combo.get()), static_cast<DWORD>(CB_ERR));
    EXPECT_EQ(GetComboSelData(nullptr), static_cast<DWORD>(CB_ERR));
    EXPECT_EQ(SelectComboByData(combo.get(), 0xFFFFFFF0u), 0);
    EXPECT_EQ(GetComboSelData(combo.get()), 0xFFFFFFF0u);
    combo->setCurrentIndex(1);
    EXPECT_EQ(GetComboSelData(combo.get()), 7u);
}

// A plain combo appends, while the "sorted" property makes the insert position follow the text
// regardless of case. By character code "CAN2" would come before "can1"; here "can1" stays ahead
// of it.
TEST_F(CtrlUtility, AddComboItemKeepsSortedListsInOrder) {
    QComboBox plain;
    AddComboItem(&plain, 3, QStringLiteral("c"));
    AddComboItem(&plain, 1, QStringLiteral("a"));
    EXPECT_EQ(plain.itemText(1), QStringLiteral("a"));
    EXPECT_EQ(plain.itemData(1).toUInt(), 1u);

    QComboBox sorted;
    sorted.setProperty("sorted", true);
    AddComboItem(&sorted, 3, QStringLiteral("CAN3"));
    AddComboItem(&sorted, 1, QStringLiteral("can1"));
    AddComboItem(&sorted, 2, QStringLiteral("CAN2"));
    AddComboItem(&sorted, 0, QStringLiteral("ALL"));
    ASSERT_EQ(sorted.count(), 4);
    const QStringList texts{"ALL", "can1", "CAN2", "CAN3"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sorted.itemText(i), texts[i]);
        EXPECT_EQ(sorted.itemData(i).toUInt(), static_cast<uint>(i));  // data on the inserted index
    }
}

struct ClampCase {
    const char* text;
    const char* want;
};

// Text without a leading number counts as 0 and so rises to the minimum 5, "8x" keeps its leading
// digits, and a number too big for 64 bits ends at the maximum 10. "007" is in range but still
// rewritten as "7", which moves the caret.
TEST_F(CtrlUtility, ClampEditInt64) {
    QLineEdit edit;
    const ClampCase cases[] = {
        {"12", "10"}, {"abc", "5"}, {"", "5"}, {"-3", "5"}, {"007", "7"}, {"8x", "8"},
        {"99999999999999999999", "10"}, {"10", "10"}, {"5", "5"}, {"7", "7"},
    };
    for (const ClampCase& c : cases) {
        edit.setText(QString::fromLatin1(c.text));
        edit.setCursorPosition(0);
        ClampEditInt64(&edit, 5, 10);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.want)) << c.text;
        // A rewrite puts the caret at the end; untouched text keeps it where it was.
        int caret = edit.text() == QString::fromLatin1(c.text) ? 0 : edit.text().size();
        EXPECT_EQ(edit.cursorPosition(), caret) << c.text;
    }

    // Min is applied last, so it wins over an inverted range.
    edit.setText("7");
    // 7 is first lowered to 5, then raised to 10.
    ClampEditInt64(&edit, 10, 5);
    EXPECT_EQ(edit.text(), "10");

    ClampEditInt64(nullptr, 0, 1);
}

// With keepZero set, a value of 0 bypasses the minimum, and empty or unparsable text becomes "0";
// other values are clamped as usual, so 3 still becomes 5.
TEST_F(CtrlUtility, ClampEditInt64KeepZero) {
    QLineEdit edit;
    struct Case { BOOL keepZero; const char* text; const char* want; };
    const Case cases[] = {
        {TRUE, "0", "0"}, {TRUE, "", "0"}, {TRUE, "abc", "0"}, {TRUE, "12", "10"}, {TRUE, "3", "5"},
        {TRUE, "7", "7"}, {FALSE, "0", "5"}, {FALSE, "", "5"}, {FALSE, "-1", "5"}, {FALSE, "11", "10"},
    };
    for (const Case& c : cases) {
        edit.setText(QString::fromLatin1(c.text));
        edit.setCursorPosition(0);
        ClampEditInt64KeepZero(&edit, c.keepZero, 5, 10);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.want)) << c.keepZero << " " << c.text;
        EXPECT_EQ(edit.cursorPosition(), 0) << c.text;  // the caret is never moved
    }

    // The caret stays where it was inside a rewritten text.
    edit.setText("123");
    edit.setCursorPosition(1);
    // QLineEdit::setText moves the caret to the end, so position 1 survives the change from "123"
    // to "100" only if it is put back.
    ClampEditInt64KeepZero(&edit, FALSE, 5, 100);
    EXPECT_EQ(edit.text(), "100");
    EXPECT_EQ(edit.cursorPosition(), 1);

    // Max is applied last, so it wins over an inverted range.
    edit.setText("7");
    // 7 is first raised to 10, then lowered to 5, the opposite outcome to ClampEditInt64.
    ClampEditInt64KeepZero(&edit, FALSE, 10, 5);
    EXPECT_EQ(edit.text(), "5");
}

TEST_F(CtrlUtility, TruncateEditText) {
    QLineEdit edit;
    edit.setText("abcdef");
    edit.setCursorPosition(1);
    TruncateEditText(&edit, 3);
    EXPECT_EQ(edit.text(), "abc");
    EXPECT_EQ(edit.cursorPosition(), 3);

    edit.setText("ab");
    edit.setCursorPosition(1);
    TruncateEditText(&edit, 3);
    EXPECT_EQ(edit.text(), "ab");
    EXPECT_EQ(edit.cursorPosition(), 1);  // unchanged text is not written back

    // A cut inside a surrogate pair drops the whole character.
    edit.setText(QString::fromUtf8("a\xF0\x9F\x98\x80" "b"));
    // The text is four UTF-16 units: "a", two for the emoji, "b". Keeping two would leave half a
    // pair, so just one remains.
    TruncateEditText(&edit, 2);
    EXPECT_EQ(edit.text(), "a");

    TruncateEditText(&edit, 0);
    EXPECT_EQ(edit.text(), "");
    TruncateEditText(nullptr, 1);
}

// Controls are found by their numeric id held as the object name, also when nested in a group box.
// An unknown id or a null dialog gives the point 0,0.
TEST_F(CtrlUtility, CtrlPositions) {
    QWidget dialog;
    dialog.resize(400, 300);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("1356");
    edit->setGeometry(10, 20, 50, 15);
    auto* box = new QGroupBox(&dialog);
    box->setGeometry(5, 100, 200, 150);
    auto* inner = new QLineEdit(box);
    inner->setObjectName("1358");
    inner->setGeometry(3, 4, 40, 12);

    POINT p = GetCtrlTopLeft(&dialog, 1356);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    p = GetCtrlTopLeft(&dialog, 1358);  // in the dialog's coordinates, not the group box's
    // The box's offset is added to the edit's own: 5 + 3 = 8 and 100 + 4 = 104.
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 104);
    p = GetCtrlTopLeft(nullptr, 1356);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    p = GetCtrlTopLeft(&dialog, 9999);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);

    const POINT base = GetCtrlTopLeft(&dialog, 1356);
    // The new top is the base's y plus the offset, 20 + 30 = 50.
    MoveCtrlY(&dialog, 1356, &base, 30);
    EXPECT_EQ(edit->geometry(), QRect(10, 50, 50, 15));  // left edge and size stay

    const POINT innerBase = GetCtrlTopLeft(&dialog, 1358);
    // The target 104 + 46 = 150 is in dialog coordinates, so inside the box, whose top is 100, the
    // edit must land at 50.
    MoveCtrlY(&dialog, 1358, &innerBase, 46);
    p = GetCtrlTopLeft(&dialog, 1358);
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 150);
    EXPECT_EQ(inner->size(), QSize(40, 12));

    // A null dialog or a null base moves nothing, so the edit stays at the 50 set above.
    MoveCtrlY(nullptr, 1356, &base, 5);
    MoveCtrlY(&dialog, 1356, nullptr, 5);
    EXPECT_EQ(edit->geometry(), QRect(10, 50, 50, 15));
}

}  // namespace
