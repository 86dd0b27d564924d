#pragma once
// The process-wide registry of loaded signal databases, grouped by database type (1 A2L
// before 16 DBC) in registration order. It shares the ownership of every database in it.
//
// Changes run on the UI thread (a worker's change is handed over and waited for);
// background jobs may look databases up while nothing changes the registry.
#include "app/signals/VxDatabase.h"

#include <QList>
#include <QMap>

class CDatabaseManger {
public:
    CDatabaseManger() = default;
    virtual ~CDatabaseManger() = default;
    CDatabaseManger(const CDatabaseManger&) = delete;
    CDatabaseManger& operator=(const CDatabaseManger&) = delete;

    static CDatabaseManger& instance();

    // The database of that name, or null; usable while it stays registered.
    VxDatabase* findDatabase(const QString& name) const;
    VxDatabasePtr findDatabasePtr(const QString& name) const;

    // Appends a loaded database to the list of its type.
    void registerDatabase(const VxDatabasePtr& database);
    // Drops the database of that name (a channel clearing its own databases).
    void removeDatabase(const QString& name);
    // Drops every database of every type.
    void clear();
    QMap<int, QList<VxDatabasePtr>> databases() const { return m_databases; }

private:
    QMap<int, QList<VxDatabasePtr>> m_databases;
};
