#pragma once
// Signals and groups of a DBC database, over the records sigbase owns. The records are
// used only while the signal or group is valid; the database invalidates both before it
// releases its sigbase handle.
#include "app/signals/VxSignal.h"

#include "dbc/sigbase/SigBase.h"

class VxDbcDatabase;

class VxDbcSignal : public VxSignal {
public:
    VxDbcSignal(const VxDbcDatabase& database, const SIGBASE_Message* message, const SIGBASE_Signal* signal);

    int databaseType() const override { return 2; }
    QStringList namePath() const override;
    QString comment() const override;
    QString unit() const override;
    QVariant maximum() const override;
    QVariant minimum() const override;
    // Answers from the stored value table, valid or not.
    QString valueText(const QVariant& raw) const override;

    const SIGBASE_Message* dbcMessage() const { return isValid() ? m_message : nullptr; }
    const SIGBASE_Signal* dbcSignal() const { return isValid() ? m_signal : nullptr; }
    SIGBASE_Handle handle() const { return m_handle; }

private:
    SIGBASE_Handle m_handle;
    const SIGBASE_Message* m_message;
    const SIGBASE_Signal* m_signal;
};

class VxDbcSignalGroup : public VxSignalGroup {
public:
    VxDbcSignalGroup(SIGBASE_Handle handle, const SIGBASE_Message* message);

    QString comment() const override;
    const SIGBASE_Message* dbcMessage() const { return isValid() ? m_message : nullptr; }

private:
    SIGBASE_Handle m_handle;
    const SIGBASE_Message* m_message;
};
