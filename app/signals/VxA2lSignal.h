#pragma once
// Signals and groups of an A2L database. The records they point to belong to the
// database's A2lDatabase and are used only while the signal or group is valid.
#include "app/signals/VxSignal.h"

class A2lDatabase;
struct A2lGroup;
struct A2lSignalNode;
class VxA2lDatabase;

class VxA2lSignal : public VxSignal {
public:
    // Any node may back a signal: a CHARACTERISTIC, MEASUREMENT, AXIS_PTS or a component.
    VxA2lSignal(const VxA2lDatabase& database, const A2lSignalNode* node);

    int databaseType() const override { return 1; }
    QString comment() const override;
    bool isReadOnly() const override;
    QString unit() const override;
    QVariant maximum() const override;
    QVariant minimum() const override;
    bool isScalar() const override;
    QList<int> dimensions() const override;
    QString valueText(const QVariant& raw) const override;

    const A2lSignalNode* signalNode() const { return isValid() ? m_node : nullptr; }

private:
    const A2lDatabase* m_a2l;
    const A2lSignalNode* m_node;
};

class VxA2lSignalGroup : public VxSignalGroup {
public:
    explicit VxA2lSignalGroup(const A2lGroup* group);

    QString comment() const override;
    const A2lGroup* a2lGroup() const { return isValid() ? m_group : nullptr; }

private:
    const A2lGroup* m_group;
};
