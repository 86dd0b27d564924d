#pragma once
// Base implementation of a signal: stored names, value text, state word, value table
// and the keyed subscriber list.
#include "app/signals/IVxSignal.h"

#include <QMap>
#include <QMutex>

class VxSignal : public IVxSignal {
public:
    VxSignal(const QString& databaseName, const QString& name, const QString& fullName);

    int databaseType() const override { return 0; }
    // Under one key the last callback given counts; each subscription needs its own
    // unsubscription before the callback goes.
    void subscribe(const QString& key, VxSignalCallback callback) override;
    void unsubscribe(const QString& key) override;
    bool isValid() const override { return m_valid; }
    void invalidate() override;
    QString fullName() const override { return m_fullName; }
    QString databaseName() const override { return m_databaseName; }
    QString name() const override { return m_name; }
    QStringList namePath() const override { return {m_name}; }
    QString value() const override { return m_value; }
    void setValue(const QString& value) override;
    QString comment() const override { return {}; }
    bool isReadOnly() const override { return true; }
    QString unit() const override { return {}; }
    int state() const override { return m_state; }
    QVariant maximum() const override { return {}; }
    QVariant minimum() const override { return {}; }
    bool isScalar() const override { return true; }
    QList<int> dimensions() const override { return {}; }
    QString valueText(const QVariant&) const override { return {}; }
    const QList<ValueDescription>& valueDescriptions() const override { return m_valueDescriptions; }
    void setState(int state) override;

protected:
    // Calls every non-empty callback, in ascending key order, under the lock.
    void notify(VxSignalStates flags);

    QString m_databaseName;
    bool m_valid = true;
    QString m_fullName;
    QString m_name;
    QString m_value;
    int m_state = 0;
    QMap<QString, VxSignalCallback> m_subscribers;
    QMap<QString, quint32> m_subscriberCounts;
    QMutex m_lock;
    QList<ValueDescription> m_valueDescriptions;
};

// Base implementation of a group: name, full name and the two lists.
class VxSignalGroup : public IVxSignalGroup {
public:
    explicit VxSignalGroup(const QString& name) : m_name(name) {}

    bool isValid() const override { return m_valid; }
    void invalidate() override { m_valid = false; }
    QString name() const override { return m_name; }
    QString fullName() const override { return m_fullName; }
    QString comment() const override { return {}; }
    QList<IVxSignalPtr>& signalList() override { return m_signals; }
    void setSignalList(const QList<IVxSignalPtr>& list) override { m_signals = list; }
    void addSignal(const IVxSignalPtr& signal) override { m_signals.append(signal); }
    QList<IVxSignalGroupPtr>& groupList() override { return m_groups; }
    void setGroupList(const QList<IVxSignalGroupPtr>& list) override { m_groups = list; }

protected:
    bool m_valid = true;
    QString m_name;
    QString m_fullName;
    QList<IVxSignalPtr> m_signals;
    QList<IVxSignalGroupPtr> m_groups;
};
