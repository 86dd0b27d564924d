#pragma once
// Records what the pages publish on the source on/off topic, as {a, b}.
#include "foundation/EventBus.h"

#include <utility>
#include <vector>

class SourceEvents : public IEventListener {
public:
    SourceEvents() { CEventBus::GetInstance().Subscribe(EVT_SOURCE_ENABLE, this); }
    ~SourceEvents() override { CEventBus::GetInstance().Unsubscribe(EVT_SOURCE_ENABLE, this); }
    SourceEvents(const SourceEvents&) = delete;
    SourceEvents& operator=(const SourceEvents&) = delete;
    void OnEvent(int, int a, int b) override { events.emplace_back(a, b); }
    std::vector<std::pair<int, int>> events;
};
