#include "app/device/DevicePresence.h"

#include "app/device/DeviceUtility.h"

namespace {
constexpr UINT kStrConnectionLost = 3983;
// Silent requests in a row that make a device lost.
constexpr int kSilentToLost = 2;
}  // namespace

bool CDevicePresence::Note(DeviceReply reply, const DeviceReplyDetail& detail, const DevConnectInfo& device) {
    std::lock_guard lock(m_lock);
    View next = m_view;
    switch (reply) {
    case DeviceReply::Unknown: return false;
    case DeviceReply::NoAnswer:
        if (++m_silent < kSilentToLost) return false;
        next = {true, TextWithDeviceAddress(kStrConnectionLost, device)};
        break;
    case DeviceReply::Garbled:
    case DeviceReply::Late:
    case DeviceReply::PortInUse:
    case DeviceReply::OtherDevice:
    case DeviceReply::NoRoute:
    case DeviceReply::CloudFailed:
        m_silent = 0;
        next = {false, DeviceReplyText(reply, device, detail)};
        break;
    default:  // answered, refused, or answered with what could not be read: it is there
        m_silent = 0;
        next = {};
        break;
    }
    if (next == m_view) return false;
    m_view = next;
    return true;
}

CDevicePresence::View CDevicePresence::Current() const {
    std::lock_guard lock(m_lock);
    return m_view;
}

void CDevicePresence::Reset() {
    std::lock_guard lock(m_lock);
    m_view = {};
    m_silent = 0;
}
