#pragma once
// Typing into one field of an address control as the user does: the old
// text replaced key by key, then the field is left.
#include "app/kit/IpAddressEdit.h"
#include "app/kit/RangeNumber.h"

#include <QTest>

inline void TypeAddressField(CIpAddressEdit& edit, int field, const QString& text) {
    CRangeNumber* f = edit.Field(field);
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Backspace);
    QTest::keyClicks(f, text);
    emit f->editingFinished();  // left, as by Tab or a click elsewhere
}
