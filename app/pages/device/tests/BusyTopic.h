#pragma once
// Records what the device job pages publish on the device-busy topic.
#include "foundation/EventBus.h"

#include <vector>

class BusyTopic : public IEventListener {
public:
    BusyTopic() { CEventBus::GetInstance().Subscribe(EVT_DEVICE_BUSY, this); }
    ~BusyTopic() override { CEventBus::GetInstance().Unsubscribe(EVT_DEVICE_BUSY, this); }
    BusyTopic(const BusyTopic&) = delete;
    BusyTopic& operator=(const BusyTopic&) = delete;
    void OnEvent(int, int a, int) override { values.push_back(a); }
    std::vector<int> values;
};
