#include "EventBus.h"

#include <algorithm>

CEventBus& CEventBus::GetInstance() {
    static CEventBus bus;
    return bus;
}

BOOL CEventBus::Subscribe(int topic, IEventListener* listener) {
    listeners_[topic].push_back(listener);
    return TRUE;
}

BOOL CEventBus::Unsubscribe(int topic, IEventListener* listener) {
    auto it = listeners_.find(topic);
    if (it != listeners_.end()) std::erase(it->second, listener);
    return TRUE;
}

BOOL CEventBus::Publish(int topic, int a, int b) {
    auto it = listeners_.find(topic);
    if (it == listeners_.end()) return TRUE;
    // A listener may unsubscribe itself from another topic while we run; walk a
    // copy so that the list in use never changes under the loop.
    const std::vector<IEventListener*> targets = it->second;
    for (IEventListener* l : targets) l->OnEvent(topic, a, b);
    return TRUE;
}
