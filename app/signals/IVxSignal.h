#pragma once
// The signal model shared by DBC and A2L databases: one interface for a signal and one
// for a group of signals. Databases create both and own them through shared pointers;
// selections and dialogs keep further references, which stay safe to use after the
// database unloads because the database invalidates them first.
#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

enum class VxSignalState : int {
    Invalidated = 1,  // the signal was invalidated
    Changed = 2,      // value text or state word changed
};
Q_DECLARE_FLAGS(VxSignalStates, VxSignalState)
Q_DECLARE_OPERATORS_FOR_FLAGS(VxSignalStates)

class IVxSignal;
class IVxSignalGroup;
using IVxSignalPtr = std::shared_ptr<IVxSignal>;
using IVxSignalGroupPtr = std::shared_ptr<IVxSignalGroup>;

// Subscribers are called with the signal's own lock held: they must not subscribe,
// unsubscribe, invalidate or change the same signal.
using VxSignalCallback = std::function<void(IVxSignal*, VxSignalStates)>;

// One entry of a value table: a double (A2L COMPU_VTAB), a list of two doubles [lower,
// upper] (A2L COMPU_VTAB_RANGE) or a signed 64-bit integer (DBC value description).
struct ValueDescription {
    QVariant value;
    QString text;
};

class IVxSignal {
public:
    virtual ~IVxSignal() = default;
    // 0 plain, 1 A2L, 2 DBC.
    virtual int databaseType() const = 0;
    virtual void subscribe(const QString& key, VxSignalCallback callback) = 0;
    virtual void unsubscribe(const QString& key) = 0;
    virtual bool isValid() const = 0;
    virtual void invalidate() = 0;
    virtual QString fullName() const = 0;
    virtual QString databaseName() const = 0;
    virtual QString name() const = 0;
    virtual QStringList namePath() const = 0;
    virtual QString value() const = 0;
    virtual void setValue(const QString& value) = 0;
    virtual QString comment() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual QString unit() const = 0;
    virtual int state() const = 0;
    virtual QVariant maximum() const = 0;
    virtual QVariant minimum() const = 0;
    virtual bool isScalar() const = 0;
    virtual QList<int> dimensions() const = 0;
    virtual QString valueText(const QVariant& raw) const = 0;
    virtual const QList<ValueDescription>& valueDescriptions() const = 0;
    virtual void setState(int state) = 0;
};

class IVxSignalGroup {
public:
    virtual ~IVxSignalGroup() = default;
    virtual bool isValid() const = 0;
    // Marks the group only; its signals are invalidated by their database.
    virtual void invalidate() = 0;
    virtual QString name() const = 0;
    virtual QString fullName() const = 0;
    virtual QString comment() const = 0;
    virtual QList<IVxSignalPtr>& signalList() = 0;
    virtual void setSignalList(const QList<IVxSignalPtr>& list) = 0;
    virtual void addSignal(const IVxSignalPtr& signal) = 0;
    virtual QList<IVxSignalGroupPtr>& groupList() = 0;
    virtual void setGroupList(const QList<IVxSignalGroupPtr>& list) = 0;
};

Q_DECLARE_METATYPE(IVxSignalPtr)
Q_DECLARE_METATYPE(IVxSignalGroupPtr)
