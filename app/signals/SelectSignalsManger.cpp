/*
 * Keeps the selected signals in a map from key to list and reports additions and removals to
 * registered callbacks. The changing methods hand RunOnUiThread a lambda that captures by
 * reference, which relies on that call returning only after the lambda has run. No lock guards the
 * map: changes stay on one thread, and signalList reads directly, so a reader on another thread
 * needs the UI thread to stand still meanwhile.
 */
#include "app/signals/SelectSignalsManger.h"

#include "app/kit/MessageBoxHost.h"
#include "app/signals/UiThread.h"

SelectSignalsManger& SelectSignalsManger::instance() {
    static SelectSignalsManger registry;
    return registry;
}

bool SelectSignalsManger::addSignal(const std::string& key, const IVxSignalPtr& signal) {
    bool added = false;
    RunOnUiThread([&] { added = addSignalHere(key, signal); });
    return added;
}

bool SelectSignalsManger::addSignalHere(const std::string& key, const IVxSignalPtr& signal) {
    if (!signal) return false;
    QList<IVxSignalPtr>& list = m_selections[key];
    // The limit is tested before the duplicate search, so with 300 signals stored even a name
    // already in the list gets the warning box.
    if (list.size() >= kMaxSignalsPerDatabase) {
        GetMessageBoxHost().Show(nullptr, L"警告", L"当前数据库选择的信号数量已经达到最大限制(300)",
                                 MB_OK | MB_ICONWARNING);
        return false;
    }
    const QString fullName = signal->fullName();
    bool duplicate = false;
    for (const IVxSignalPtr& s : list)
        if (s->fullName() == fullName) {
            duplicate = true;
            break;
        }
    if (!duplicate) list.append(signal);
    // Copied: a listener may add a listener.
    const std::vector<AdditionListener> listeners = m_additionListeners;
    for (const AdditionListener& l : listeners)
        if (l) l(key, signal, duplicate);
    return !duplicate;
}

void SelectSignalsManger::removeSignal(const std::string& key, const std::string& fullName) {
    RunOnUiThread([&] {
        QList<IVxSignalPtr>& list = m_selections[key];
        for (int i = 0; i < list.size(); ++i) {
            if (list[i]->fullName().toStdString() != fullName) continue;
            // Taken out before the listeners run, so signalList no longer shows it to them.
            list.removeAt(i);
            const std::vector<RemovalListener> listeners = m_removalListeners;
            for (const RemovalListener& l : listeners)
                if (l) l(key, fullName);
            // Leaving at once matters: the index is stale after the removal, and a listener may
            // have changed the list.
            return;
        }
    });
}

void SelectSignalsManger::clearSignals(const std::string& key) {
    RunOnUiThread([&] {
        auto it = m_selections.find(key);
        if (it == m_selections.end()) return;
        // Iterates a copy, because a listener may change the selection. The map entry stays until
        // the loop ends, so listeners still see the whole list through signalList.
        const QList<IVxSignalPtr> list = it.value();
        const std::vector<RemovalListener> listeners = m_removalListeners;
        for (const IVxSignalPtr& s : list) {
            // Listeners get the signal's own database name here, not the key argument.
            const std::string db = s->databaseName().toStdString();
            const std::string name = s->fullName().toStdString();
            for (const RemovalListener& l : listeners)
                if (l) l(db, name);
        }
        m_selections.remove(key);
    });
}

QList<IVxSignalPtr> SelectSignalsManger::signalList(const std::string& key) const { return m_selections.value(key); }

void SelectSignalsManger::addAdditionListener(AdditionListener listener) {
    RunOnUiThread([&] { m_additionListeners.push_back(std::move(listener)); });
}

void SelectSignalsManger::addRemovalListener(RemovalListener listener) {
    RunOnUiThread([&] { m_removalListeners.push_back(std::move(listener)); });
}

void SelectSignalsManger::clearSelections() {
    RunOnUiThread([&] { m_selections.clear(); });
}
