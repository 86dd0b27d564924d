#pragma once
// The process-wide selection of signals to record, per database key (the database's
// name as UTF-8): at most 300 per key, no two of the same full name. Every addition and
// removal is told to the listeners, so that all recording dialogs stay in step.
//
// Changes and listener calls run on the UI thread; a worker's call is handed over and
// waited for.
#include "app/signals/IVxSignal.h"

#include <QList>
#include <QMap>

#include <functional>
#include <string>
#include <vector>

class SelectSignalsManger {
public:
    static constexpr int kMaxSignalsPerDatabase = 300;

    using RemovalListener = std::function<void(const std::string& key, const std::string& fullName)>;
    using AdditionListener = std::function<void(const std::string& key, const IVxSignalPtr& signal, bool duplicate)>;

    SelectSignalsManger() = default;
    virtual ~SelectSignalsManger() = default;
    SelectSignalsManger(const SelectSignalsManger&) = delete;
    SelectSignalsManger& operator=(const SelectSignalsManger&) = delete;

    static SelectSignalsManger& instance();

    // True when appended. At the limit a warning box and false, no listener called; a
    // duplicate gives false after the listeners heard of it with the flag set.
    bool addSignal(const std::string& key, const IVxSignalPtr& signal);
    // Removes the first signal of that full name under the key and tells the listeners.
    void removeSignal(const std::string& key, const std::string& fullName);
    // Tells the listeners of every signal of the key, in order, then drops the key.
    void clearSignals(const std::string& key);
    // A copy of the key's selection. Only reads, so the payload builders may call it on
    // their own threads while the UI thread waits for them.
    QList<IVxSignalPtr> signalList(const std::string& key) const;

    // Listeners are kept for the life of the registry.
    void addAdditionListener(AdditionListener listener);
    void addRemovalListener(RemovalListener listener);
    // Empties every key at once without telling anyone (clearing all databases).
    void clearSelections();

private:
    bool addSignalHere(const std::string& key, const IVxSignalPtr& signal);

    QMap<std::string, QList<IVxSignalPtr>> m_selections;
    std::vector<RemovalListener> m_removalListeners;
    std::vector<AdditionListener> m_additionListeners;
};
