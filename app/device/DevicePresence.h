#pragma once
// What the program says of the current device after the replies it gets: the
// device is lost only when two requests in a row got nothing at all back. One
// silent request may still be answered after its wait (the device then shows
// as slow at the next request, not as gone); a device that sends what cannot
// be read, that answers late, or whose answers another program takes is there
// and is said to be so, with what was found; so is another device that
// answers in its place, and a computer with no route to it. Any thread.
#include "app/config/IDeviceMgr.h"

#include <mutex>
#include <string>

class CDevicePresence {
public:
    struct View {
        bool lost = false;
        std::wstring text;  // for the status line; empty: nothing to say
        bool operator==(const View&) const = default;
    };

    // Takes the reply of a request to the device; true when the view changed.
    bool Note(DeviceReply reply, const DeviceReplyDetail& detail, const DevConnectInfo& device);
    View Current() const;
    // The text of the current view made again, in the language of now.
    std::wstring Text() const;
    // Another device: nothing known of it yet.
    void Reset();

private:
    static std::wstring MakeText(bool lost, DeviceReply reply, const DeviceReplyDetail& detail,
                                 const DevConnectInfo& device);

    mutable std::mutex m_lock;
    View m_view;
    // What the view's text is made of.
    DeviceReply m_reply = DeviceReply::Unknown;
    DeviceReplyDetail m_detail;
    DevConnectInfo m_device;
    int m_silent = 0;  // requests in a row that got nothing back
};
