#pragma once
// Page 22: sends a firmware image to the current device over whatever
// connects it (USB, either network protocol, the cloud), then follows the
// transfer and the device's check of the image with two 500 ms timers. While
// an update runs the device is busy on the event bus and the program may not
// close. The page follows device changes (event-bus topic 1). The device is
// asked off the window's thread; a tick while the last question is still out
// asks nothing.
//
// An update holds the device it began with: every question of its timers goes
// to that device, and the page names it. Should another device become the
// program's all the same (even while the update starts), the transfer to the
// first goes on, and so does the page: it follows the update to its end and
// says that end of the first device; no answer of another device ends it.
#include "app/device/DeviceHolds.h"
#include "app/device/DeviceRequest.h"
#include "foundation/EventBus.h"
#include "app/kit/FormPage.h"
#include "app/pages/logic/DeviceJobRules.h"

#include <functional>
#include <optional>

class CFirmwareUpdate : public CFormPage, public IEventListener {
    Q_OBJECT
public:
    explicit CFirmwareUpdate(QWidget* parent = nullptr);
    ~CFirmwareUpdate() override;

    // The remembered firmware path into the edit (and back); the cancel button
    // for cloud devices; the update button by the device's presence.
    void LoadConfig() override;
    void SaveConfig() override;
    // Refused (with a message) while an update runs.
    BOOL CanClose() override;
    void OnEvent(int topic, int a, int b) override;

    bool IsUpdating() const { return m_updating; }

private:
    using Say = std::function<std::wstring()>;

    void RefreshUpdateButton();
    void OnBrowse();
    void OnUpdate();
    void OnCancel();
    // Tells the connection to stop the transfer to the held device, where it
    // can; what that achieved (IDeviceMgr::CancelFirmwareUpdate's answer).
    int CancelTransfer(const HeldDevice& held);
    // What a cancel that achieved that says: the status, and the bar back to
    // 0 where nothing whole reached the device.
    static UINT CancelledText(int achieved);
    void SayCancelled(int achieved);
    void OnProgressTick();
    void OnProgress(const DeviceAnswer<std::optional<int>>& read);
    void OnVerifyTick();
    void OnState(const DeviceAnswer<std::optional<int>>& read);
    // The status line: a string id, with the percent for the progress text.
    void SetStatus(UINT id, std::optional<int> percent = std::nullopt);
    // ... or a text of its own, said again after a language switch.
    void SetStatus(Say say);
    void ShowStatus();
    // Which device the page's words are about.
    void ShowDevice();
    // Cancel is there while it can end the wait under way (and always for a
    // connection that stops its transfers); it acts only on an update under way.
    void ShowCancel();
    void SetProgress(int value);
    void SetBusy(bool busy);
    // The update ends: both timers stop, the status shows id (its "%d" filled
    // with value), optionally in a box too.
    void End(UINT statusId, bool box, std::optional<int> value = std::nullopt);
    void End(Say say, bool box);

    CFirmwarePoll m_poll;
    bool m_updating = false;
    bool m_checking = false;  // the image is sent; the device's check is waited for
    Say m_status;
    // The device of the update under way, held from its start to its end.
    HeldDevice m_held;
    CDeviceHold m_hold;
    // The device the words are about: the one updated last, until the
    // program's device changes; else the current one.
    std::optional<DevConnectInfo> m_about;
    // The device the last update started went to, whatever device is chosen
    // since: the one a transfer the page no longer follows still goes to.
    std::optional<DevConnectInfo> m_lastSent;
    CDeviceRequest m_presence{this};
    CDeviceRequest m_tick{this};
};
