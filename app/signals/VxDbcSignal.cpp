/*
 * Presents sigbase message and signal records through the signal and group interfaces. Names and
 * the value table are copied at construction and outlive invalidation; comment, unit and limits
 * are read from the record at each call and come back empty once the object is invalid.
 */
#include "app/signals/VxDbcSignal.h"

#include "app/signals/VxDbcDatabase.h"

namespace {

QString Text(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

}  // namespace

// Message and signal must not be null. The full name joins both names, so Speed in Engine becomes
// "Engine.Speed".
VxDbcSignal::VxDbcSignal(const VxDbcDatabase& database, const SIGBASE_Message* message, const SIGBASE_Signal* signal)
    : VxSignal(database.name(), Text(signal->name), QStringLiteral("%1.%2").arg(Text(message->name), Text(signal->name))),
      m_handle(database.handle()),
      m_message(message),
      m_signal(signal) {
    // The table ends with a null pointer, and a null table leaves the list empty.
    if (signal->valueDescriptions)
        for (const SIGBASE_ValDesc* const* d = signal->valueDescriptions; *d; ++d)
            m_valueDescriptions.append({QVariant(static_cast<qint64>((*d)->value)), Text((*d)->text)});
    setState(4);
}

QStringList VxDbcSignal::namePath() const {
    if (!isValid()) return {};
    return {Text(m_message->name), Text(m_signal->name)};
}

QString VxDbcSignal::comment() const { return isValid() ? Text(m_signal->comment) : QString(); }

QString VxDbcSignal::unit() const { return isValid() ? Text(m_signal->unit) : QString(); }

QVariant VxDbcSignal::maximum() const { return isValid() ? QVariant(m_signal->maximum) : QVariant(); }

QVariant VxDbcSignal::minimum() const { return isValid() ? QVariant(m_signal->minimum) : QVariant(); }

QString VxDbcSignal::valueText(const QVariant& raw) const {
    // With duplicate values the first entry wins.
    for (const ValueDescription& d : m_valueDescriptions)
        if (d.value == raw) return d.text;
    return {};
}

VxDbcSignalGroup::VxDbcSignalGroup(SIGBASE_Handle handle, const SIGBASE_Message* message)
    : VxSignalGroup(Text(message->name)), m_handle(handle), m_message(message) {}

QString VxDbcSignalGroup::comment() const { return isValid() ? Text(m_message->comment) : QString(); }
