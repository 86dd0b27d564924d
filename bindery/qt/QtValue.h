#pragma once
// The one conversion between base::Value and QVariant that the item models,
// the header view and the binding items share.
#include <QVariant>

#include <string>

#include "bindery/base/Value.h"
#include "bindery/events/Event.h"

namespace vm {

// Integers (and booleans) become int, 64-bit integers qlonglong, doubles
// double, texts a QString from UTF-8, pointers a void*; empty values and owned
// objects give an invalid variant.
QVariant ValueToVariant(const base::Value& value);

// Bool, Int, LongLong, Double (through single precision), String, and Date,
// Time and DateTime as 64-bit seconds since the epoch; other types leave out
// untouched. False for those other types.
bool VariantToValue(const QVariant& variant, base::Value& out);

// The text of a string value; empty for every other kind.
std::string ValueText(const base::Value& value);
// The text of an event parameter (strings only).
std::string ParamText(events::Event* event, const char* name);

// Texts between Qt and the view models, which hold UTF-8.
inline std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
inline QString Utf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

}  // namespace vm
