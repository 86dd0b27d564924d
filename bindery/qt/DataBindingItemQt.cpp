/*
 * Moves values between the view model's form and a widget's property. SetWidgetProp converts the
 * value, skips it if the property already holds it, and otherwise sets it with care for visibility
 * and text cursors; GetWidgetProp reads the other way. The combo box item adds rules for its text,
 * index and option list and leaves other widgets to the base class.
 */
#include "bindery/qt/DataBindingItemQt.h"

#include <QComboBox>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QWidget>

#include "bindery/base/Log.h"
#include "bindery/qt/QtValue.h"

namespace vm {

DataBindingItemQt::~DataBindingItemQt() {}

QVariant DataBindingItemQt::ToPropVariant(const base::Value& value) const {
    // Whole numbers count as seconds since the epoch for these three properties: 3600 for "time"
    // gives 01:00 where local time is UTC.
    if (value.Type() == base::Value::TYPE_INT64 && (prop == "date" || prop == "time" || prop == "dateTime")) {
        QDateTime dt = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(value.U64()));
        if (prop == "date") return QVariant(dt.date());
        if (prop == "time") return QVariant(dt.time());
        return QVariant(dt);
    }
    return ValueToVariant(value);
}

bool DataBindingItemQt::SetWidgetProp(const base::Value& value) {
    if (!widget) return false;
    QVariant v = ToPropVariant(value);
    if (prop == "visible") {
        QWidget* w = qobject_cast<QWidget*>(widget);
        if (!w) return widget->setProperty("visible", v);
        bool wanted = v.toBool();
        // isHidden tells the widget's own state; the "visible" property would also be false when
        // merely a parent is not shown.
        if (wanted != !w->isHidden()) w->setVisible(wanted);
        return true;
    }
    QPlainTextEdit* edit = qobject_cast<QPlainTextEdit*>(widget);
    int cursorPos = edit ? edit->textCursor().position() : 0;
    QVariant current = widget->property(prop.c_str());
    if (current == v) return true;
    bool ok = widget->setProperty(prop.c_str(), v);
    if (edit && edit->hasFocus()) {
        // Someone typing keeps the cursor where it was when the value comes back.
        int oldLength = current.toString().length();
        int newLength = v.toString().length();
        QTextCursor cursor = edit->textCursor();
        // Text that grew moves the cursor by the added length: from 10 to 12 characters, position
        // 5 becomes 7. The limit is characterCount() - 1, as Qt counts the closing paragraph mark
        // too. Otherwise the cursor goes to the end.
        if (oldLength < newLength)
            cursor.setPosition(qMin(cursorPos + newLength - oldLength, edit->document()->characterCount() - 1));
        else
            cursor.movePosition(QTextCursor::End);
        edit->setTextCursor(cursor);
    }
    return ok;
}

// On false, for a missing widget or an unknown property, out is left unchanged.
bool DataBindingItemQt::GetWidgetProp(base::Value& out) const {
    if (!widget) return false;
    QVariant v = widget->property(prop.c_str());
    if (!v.isValid()) return false;
    VariantToValue(v, out);
    return true;
}

DataBindingItemComboBox::~DataBindingItemComboBox() {}

bool DataBindingItemComboBox::SetWidgetProp(const base::Value& value) {
    int tag = value.Type();
    BINDERY_CHECK_TEXT(tag != base::Value::TYPE_EMPTY && tag != base::Value::TYPE_OBJECT,
                       "QVariantFromValue(qv, value, prop)", false);
    QComboBox* box = qobject_cast<QComboBox*>(widget);
    if (!box) return DataBindingItemQt::SetWidgetProp(value);
    QVariant v = ToPropVariant(value);
    if (box->property(prop.c_str()) == v) return true;
    if (prop == "currentText") {
        QString text = v.toString();
        if (box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
            box->setCurrentText(text);
        } else {
            // Not a choice: the box keeps its item and says so, and the binding
            // writes that choice back.
            emit box->currentTextChanged(box->currentText());
        }
        return true;
    }
    if (prop == "currentIndex") {
        box->setCurrentIndex(v.toInt());
        return true;
    }
    if (prop == "options") {
        QString options = QString::fromUtf8(ValueText(value).c_str());
        // Refilling changes the current item, which listeners must not take for a user's choice.
        // The raw text is stored as a property so that the comparison above can skip an identical
        // list next time.
        bool blocked = box->blockSignals(true);
        box->setProperty("options", options);
        box->clear();
        box->addItems(options.split('\n'));
        box->blockSignals(blocked);
        return true;
    }
    return box->setProperty(prop.c_str(), v);
}

}  // namespace vm
