/*
 * Turns the replies to device requests into a view, a lost flag with its text, and reports when
 * that view changes. Note counts silent requests and keeps the reply behind the current view, from
 * which Text can make the words again after a change of language. One mutex guards all of it,
 * since any thread may call.
 */
#include "app/device/DevicePresence.h"

#include "app/device/DeviceUtility.h"

namespace {
constexpr UINT kStrConnectionLost = 3983;
// Silent requests in a row that make a device lost.
constexpr int kSilentToLost = 2;
}  // namespace

std::wstring CDevicePresence::MakeText(bool lost, DeviceReply reply, const DeviceReplyDetail& detail,
                                       const DevConnectInfo& device) {
    // Being lost outranks the kind of reply; the replies not listed below give an empty text, so
    // the status line has nothing to say.
    if (lost) return TextWithDeviceAddress(kStrConnectionLost, device);
    switch (reply) {
    case DeviceReply::Garbled:
    case DeviceReply::Late:
    case DeviceReply::PortInUse:
    case DeviceReply::OtherDevice:
    case DeviceReply::NoRoute:
    case DeviceReply::CloudFailed: return DeviceReplyText(reply, device, detail);
    default: return {};
    }
}

bool CDevicePresence::Note(DeviceReply reply, const DeviceReplyDetail& detail, const DevConnectInfo& device) {
    std::lock_guard lock(m_lock);
    bool lost = false;
    switch (reply) {
    case DeviceReply::Unknown: return false;
    case DeviceReply::NoAnswer:
        // The first silence leaves the view as it was; the second in a row makes the device lost.
        if (++m_silent < kSilentToLost) return false;
        lost = true;
        break;
    default:  // answered, refused, or answered with what could not be read: it is there
        // Silence, an answer, then silence again counts 1, not 2, so the device is not lost.
        m_silent = 0;
        break;
    }
    const View next{lost, MakeText(lost, reply, detail, device)};
    // Compared by flag and text: a further silence from the same device gives the same view and is
    // not reported as a change.
    if (next == m_view) return false;
    m_view = next;
    // Stored together with the view, so that Text speaks of the reply that is shown.
    m_reply = reply;
    m_detail = detail;
    m_device = device;
    return true;
}

std::wstring CDevicePresence::Text() const {
    std::lock_guard lock(m_lock);
    return MakeText(m_view.lost, m_reply, m_detail, m_device);
}

CDevicePresence::View CDevicePresence::Current() const {
    std::lock_guard lock(m_lock);
    return m_view;
}

void CDevicePresence::Reset() {
    std::lock_guard lock(m_lock);
    m_view = {};
    m_silent = 0;
    m_reply = DeviceReply::Unknown;
    m_detail = {};
    m_device = {};
}
