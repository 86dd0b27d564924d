/*
 * Keeps one shared registry of databases, listed by type and searched by name. Changes go through
 * RunOnUiThread, while lookups read the map directly on the calling thread.
 */
#include "app/signals/DatabaseManger.h"

#include "app/signals/UiThread.h"

#include <algorithm>

CDatabaseManger& CDatabaseManger::instance() {
    static CDatabaseManger registry;
    return registry;
}

VxDatabasePtr CDatabaseManger::findDatabasePtr(const QString& name) const {
    // The map iterates by ascending type, so among equal names the lowest type wins, then the
    // earliest registered.
    for (auto it = m_databases.cbegin(); it != m_databases.cend(); ++it)
        for (const VxDatabasePtr& db : it.value())
            if (db->name() == name) return db;
    return {};
}

VxDatabase* CDatabaseManger::findDatabase(const QString& name) const { return findDatabasePtr(name).get(); }

void CDatabaseManger::registerDatabase(const VxDatabasePtr& database) {
    if (!database) return;
    RunOnUiThread([&] { m_databases[database->type()].append(database); });
}

void CDatabaseManger::removeDatabase(const QString& name) {
    RunOnUiThread([&] {
        // Removes every database of that name, whatever its type; an emptied list keeps its key.
        for (auto it = m_databases.begin(); it != m_databases.end(); ++it)
            it.value().erase(std::remove_if(it.value().begin(), it.value().end(),
                                            [&](const VxDatabasePtr& db) { return db->name() == name; }),
                             it.value().end());
    });
}

void CDatabaseManger::clear() {
    RunOnUiThread([&] { m_databases.clear(); });
}
