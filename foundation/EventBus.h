#pragma once
// Process-wide publish/subscribe between the main frame and pages that do not
// know each other. Everything runs on the user-interface thread.
#include "platform/WinTypes.h"

#include <map>
#include <vector>

// Topics and how they pack their two arguments.
enum EventTopic : int {
    EVT_SOURCE_ENABLE = 0,    // a = kind << 16 | index (kinds below), b = 1 on / 0 off
    EVT_DEVICE_SELECTED = 1,  // a = model index now selected, b = devices of that model found
    EVT_DEVICE_BUSY = 2,      // a = 1 busy / 0 free, b = the text id of what holds it (0: not said)
    EVT_NIC_OPTION = 3,       // a = 0, b = new state of a network-interface option
};

enum SourceKind : int {
    SOURCE_CAN = 0,
    SOURCE_LIN = 1,
    SOURCE_LIN_FD = 2,
    SOURCE_DI = 3,
    SOURCE_GPS = 4,
};

inline int MakeSourceArg(int kind, int index) { return (kind << 16) | (index & 0xFFFF); }

class IEventListener {
public:
    virtual ~IEventListener() = default;
    virtual void OnEvent(int topic, int a, int b) = 0;
};

class CEventBus {
public:
    static CEventBus& GetInstance();

    BOOL Subscribe(int topic, IEventListener* listener);
    BOOL Unsubscribe(int topic, IEventListener* listener);
    BOOL Publish(int topic, int a, int b);

    CEventBus() = default;
    CEventBus(const CEventBus&) = delete;
    CEventBus& operator=(const CEventBus&) = delete;

private:
    std::map<int, std::vector<IEventListener*>> listeners_;
};
