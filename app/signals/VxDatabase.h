#pragma once
// One DBC or A2L file as a tree of signal groups and signals. The database is the
// owner of the tree; unloading (and reloading, and destruction) invalidates every signal
// and group first, so references kept elsewhere stop reaching into freed records.
//
// Databases are created, loaded and unloaded on the UI thread; a fresh database that no
// registry knows yet may be loaded on a worker. No locks.
#include "app/signals/IVxSignal.h"

#include <QLoggingCategory>
#include <QObject>

Q_DECLARE_LOGGING_CATEGORY(VxDatabaseLog)

class VxDatabase : public QObject {
public:
    enum Action : int { Load = 0, Unload = 1 };

    static constexpr int kTypeA2l = 1;
    static constexpr int kTypeDbc = 16;

    VxDatabase(const QString& name, int type);
    ~VxDatabase() override;

    // Stores the path unchanged and the part after its last separator ('/' or '\') as
    // the file name.
    virtual bool loadFromFile(const QString& path);
    virtual void unload();
    virtual QString name() const { return m_name; }
    virtual QString fileName() const { return m_fileName; }
    virtual QString path() const { return m_path; }
    // The first signal of that full name: top-level signals first, then the groups depth
    // first (a group's own signals before its child groups).
    virtual IVxSignalPtr findSignal(const QString& fullName) const;
    virtual IVxSignalPtr findSignalById(quint32 id) const;
    virtual IVxSignalGroupPtr findGroup(const QString& fullName) const;
    virtual QList<IVxSignalGroupPtr>& groupList() { return m_groups; }
    virtual QList<IVxSignalPtr>& signalList() { return m_signals; }
    // The very object (by address) anywhere in the tree.
    virtual bool containsSignal(const IVxSignal* signal) const;
    virtual bool containsGroup(const IVxSignalGroup* group) const;

    int type() const { return m_type; }
    int channel() const { return m_channel; }
    void setChannel(int channel) { m_channel = channel; }

protected:
    // Invalidates and drops the tree; path and file name become empty.
    void unloadTree();

    int m_channel = 0;
    QString m_name;
    QString m_fileName;
    QString m_path;
    QList<IVxSignalPtr> m_signals;
    QList<IVxSignalGroupPtr> m_groups;
    int m_type;
};

using VxDatabasePtr = std::shared_ptr<VxDatabase>;

// Name of an A2L result code, translated; "UNKNOWN" for codes outside the list.
QString A2lResultText(unsigned code);
// Text of a sigbase result code (its low 8 bits); not translated.
QString DbcResultText(unsigned code);

Q_DECLARE_METATYPE(VxDatabase::Action)
