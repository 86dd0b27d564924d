// The generic layout and text checks find what they are there to find.
#include "app/kit/FormPage.h"
#include "testkit/QtTestApp.h"
#include "testkit/pages/PageChecks.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(PageChecks, FindClippedTextsOverlapsAndEmptyTexts) {
    // A QWidget can't be constructed before the application object exists, so this comes first.
    testkit::EnsureQtApp();
    QWidget bad;
    bad.resize(400, 300);
    auto* label = new QLabel("a label much wider than its place", &bad);
    label->setGeometry(0, 0, 30, 20);
    auto* button = new QPushButton("Apply all changes", &bad);
    button->setGeometry(0, 30, 20, 25);
    auto* combo = new QComboBox(&bad);
    // The current item "short" fits; only the unselected second item is too wide, so the combo
    // counts as clipped only if the check looks at its whole list.
    combo->addItems({"short", "an item far too long for the combo"});
    combo->setGeometry(0, 60, 110, 22);
    auto* group = new QGroupBox("A long group title", &bad);
    group->setGeometry(200, 0, 40, 40);
    auto* a = new QLineEdit(&bad);
    a->setGeometry(0, 100, 100, 20);
    auto* b = new QLineEdit(&bad);
    // Shares x 50 to 99 and y 110 to 119 with the edit above, the one overlapping pair; both edits
    // are empty and so add no clipped text.
    b->setGeometry(50, 110, 100, 20);
    bad.show();
    const auto clipped = testkit::ClippedTexts(&bad);
    // One each for the label, button, combo and group title.
    EXPECT_EQ(clipped.size(), 4u) << ::testing::PrintToString(clipped);
    EXPECT_EQ(testkit::OverlappingControls(&bad).size(), 1u);

    CFormPage good(49, 209);
    auto* layout = new QVBoxLayout(&good);
    layout->addWidget(good.AddCtrl<QLabel>(1));
    layout->addWidget(good.AddCtrl<QPushButton>(2));
    good.BindText(1, 449);
    good.BindText(2, 999999);  // no such text
    // Showing the page activates the layout, which places the controls by their size hints;
    // checked earlier, they would not yet have their final geometry.
    good.show();
    EXPECT_TRUE(testkit::ClippedTexts(&good).empty());
    EXPECT_TRUE(testkit::OverlappingControls(&good).empty());
    EXPECT_EQ(testkit::EmptyBoundTexts(good), (std::vector<std::string>{"text 999999 of 2"}));
}

}  // namespace
