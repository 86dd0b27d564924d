#pragma once
// A process-wide object that a lower library reaches through its interface and
// a higher one installs (the device manager, the cloud account, the devices'
// DBC files): until one is installed, and again after it is removed, callers
// get the fallback, a stand-in that answers as if nothing were there.
#include <atomic>

template <class Interface, class Fallback>
class CInstalledSeam {
public:
    // The installed object, else the fallback. Never null; callers may keep the
    // pointer only while nothing else is installed.
    static Interface* Get() {
        if (Interface* installed = Slot().load()) return installed;
        static Fallback none;
        return &none;
    }
    // Installs an object (null: back to the fallback) and returns the one
    // installed before. The installed object must outlive its installation.
    static Interface* Install(Interface* object) { return Slot().exchange(object); }

private:
    static std::atomic<Interface*>& Slot() {
        static std::atomic<Interface*> slot{nullptr};
        return slot;
    }
};
