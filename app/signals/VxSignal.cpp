/*
 * Keeps a signal's value, state and validity and reports each change to the subscribers through
 * notify.
 */
#include "app/signals/VxSignal.h"

#include <QMutexLocker>

VxSignal::VxSignal(const QString& databaseName, const QString& name, const QString& fullName)
    : m_databaseName(databaseName), m_fullName(fullName), m_name(name) {}

void VxSignal::subscribe(const QString& key, VxSignalCallback callback) {
    QMutexLocker lock(&m_lock);
    m_subscribers[key] = std::move(callback);
    ++m_subscriberCounts[key];
}

void VxSignal::unsubscribe(const QString& key) {
    QMutexLocker lock(&m_lock);
    // After two subscriptions under one key the first call only lowers the count to 1; the second
    // removes the callback.
    quint32& count = m_subscriberCounts[key];
    if (count > 0) --count;
    if (count == 0) m_subscribers.remove(key);
}

void VxSignal::invalidate() {
    // Cleared before notifying, so callbacks already see an invalid signal.
    m_valid = false;
    notify(VxSignalState::Invalidated);
}

void VxSignal::setValue(const QString& value) {
    m_value = value;
    notify(VxSignalState::Changed);
}

void VxSignal::setState(int state) {
    m_state = state;
    notify(VxSignalState::Changed);
}

void VxSignal::notify(VxSignalStates flags) {
    // The mutex is not recursive, so a callback must not subscribe, unsubscribe or set values on
    // this same signal.
    QMutexLocker lock(&m_lock);
    for (auto it = m_subscribers.cbegin(); it != m_subscribers.cend(); ++it)
        if (it.value()) it.value()(this, flags);
}
