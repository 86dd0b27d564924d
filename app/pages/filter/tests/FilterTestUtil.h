#pragma once
// Shared by the filter dialog tests: controls of a dialog found by id, and a
// user's choice in a combo or click on a box inside a modal run.
#include "app/kit/CtrlTexts.h"

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>

template <class T>
T* In(QWidget& d, int id) {
    T* ctrl = FindCtrlAs<T>(&d, id);
    EXPECT_NE(ctrl, nullptr) << "control " << id;
    return ctrl;
}

inline void ChooseIn(QWidget& d, int id, int value) {
    auto* combo = In<QComboBox>(d, id);
    const int index = combo->findData(static_cast<uint>(value));
    ASSERT_GE(index, 0) << "combo " << id << " lacks " << value;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

inline void TickIn(QWidget& d, int id, bool on) {
    auto* b = In<QAbstractButton>(d, id);
    if (b->isChecked() != on) b->click();
}
