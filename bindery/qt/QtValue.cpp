#include "bindery/qt/QtValue.h"

#include <QDateTime>

namespace vm {

QVariant ValueToVariant(const base::Value& value) {
    switch (value.Type()) {
    case base::Value::TYPE_INT: return QVariant(value.I32());
    case base::Value::TYPE_INT64: return QVariant(static_cast<qlonglong>(value.Int64()));
    case base::Value::TYPE_DOUBLE: return QVariant(value.F64());
    case base::Value::TYPE_STRING: {
        const char* text = value.Str();
        return QVariant(QString::fromUtf8(text ? text : ""));
    }
    case base::Value::TYPE_POINTER: return QVariant::fromValue(value.Pointer());
    default: return QVariant();
    }
}

namespace {

long long Seconds(const QDateTime& dt) {
    // Truncated toward zero, as integer division does.
    return dt.toMSecsSinceEpoch() / 1000;
}

}  // namespace

bool VariantToValue(const QVariant& v, base::Value& out) {
    switch (static_cast<QMetaType::Type>(v.type())) {
    case QMetaType::Bool: out.Bool(v.toBool()); return true;
    case QMetaType::Int: out.I32(v.toInt()); return true;
    case QMetaType::LongLong: out.Int64(v.toLongLong()); return true;
    // Single precision on purpose: spin boxes hand over what they show.
    case QMetaType::Double: out.Float(static_cast<double>(v.toFloat())); return true;
    case QMetaType::QString: {
        QByteArray utf8 = v.toString().toUtf8();
        out.Str(utf8.constData(), static_cast<unsigned>(utf8.size()));
        return true;
    }
    case QMetaType::QDate: {
        QDateTime dt;
        dt.setDate(v.toDate());
        out.Int64(Seconds(dt));
        return true;
    }
    case QMetaType::QTime: {
        // A time alone counts from the first day of the epoch in local time,
        // so that writing the seconds back gives the same time of day.
        QDateTime dt(QDate(1970, 1, 1), v.toTime());
        out.Int64(Seconds(dt));
        return true;
    }
    case QMetaType::QDateTime: out.Int64(Seconds(v.toDateTime())); return true;
    default: return false;
    }
}

std::string ValueText(const base::Value& value) {
    const char* text = value.Type() == base::Value::TYPE_STRING ? value.Str() : nullptr;
    return text ? text : "";
}

std::string ParamText(events::Event* event, const char* name) { return event ? ValueText(event->GetParam(name)) : ""; }

}  // namespace vm
