/*
 * Carries device events from the calling thread to the application's thread. PostDeviceChange
 * queues a call that later goes through the receiver list. Registering and unregistering change
 * that list without a lock, so they belong on the same thread.
 */
#include "app/device/DeviceNotify.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <vector>

namespace {
// Touched on the UI thread only.
std::vector<IDeviceNotifyReceiver*>& Receivers() {
    static std::vector<IDeviceNotifyReceiver*> receivers;
    return receivers;
}
}  // namespace

void RegisterDeviceNotify(IDeviceNotifyReceiver* receiver) {
    auto& r = Receivers();
    // A second registration is ignored, so a receiver hears each event once.
    if (receiver && std::find(r.begin(), r.end(), receiver) == r.end()) r.push_back(receiver);
}

void UnregisterDeviceNotify(IDeviceNotifyReceiver* receiver) {
    auto& r = Receivers();
    r.erase(std::remove(r.begin(), r.end(), receiver), r.end());
}

void PostDeviceChange(UINT event, int deviceType, const std::wstring& name) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no event loop to deliver on, and the event is dropped.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [event, deviceType, name] {
            // A receiver may unregister while it handles the event.
            const std::vector<IDeviceNotifyReceiver*> copy = Receivers();
            // Each receiver is looked up again in the live list: one removed by an earlier
            // receiver may be gone already. One added meanwhile waits for the next event.
            for (IDeviceNotifyReceiver* r : copy)
                if (std::find(Receivers().begin(), Receivers().end(), r) != Receivers().end())
                    r->OnDeviceChange(event, deviceType, name);
        },
        Qt::QueuedConnection);
}
