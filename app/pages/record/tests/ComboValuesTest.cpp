// Choosing a combo item by its value, with the first item for a value no item has.
#include "app/kit/CtrlUtility.h"
#include "app/pages/record/ComboValues.h"

#include "testkit/QtTestApp.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace {

TEST(ComboValues, SelectComboOrFirstNeverKeepsAnEarlierChoice) {
    testkit::EnsureQtApp();
    QComboBox combo;
    for (DWORD d : {10u, 20u, 30u}) AddComboItem(&combo, d, QString::number(d));
    SelectComboOrFirst(&combo, 30);
    EXPECT_EQ(SelectedComboValue(&combo), 30);
    // A value no item has, loaded after another choice: the first item, not the earlier choice.
    SelectComboOrFirst(&combo, 99);
    EXPECT_EQ(SelectedComboValue(&combo), 10);
    SelectComboOrFirst(&combo, -1);
    EXPECT_EQ(combo.currentIndex(), 0);
    QComboBox empty;
    SelectComboOrFirst(&empty, 10);
    EXPECT_EQ(empty.currentIndex(), -1);
}

}  // namespace
