#pragma once
// The device log dialog (template 176, "设备日志"): fetches the connected
// logger's log on a worker thread and shows it, saves the bytes as the device
// sent them to a text file and clears the log on the device.
#include "app/device/DeviceRequest.h"
#include "app/kit/BaseDlg.h"
#include "app/pages/device/DeviceLogFetch.h"

#include <atomic>
#include <memory>
#include <string>

class CDeviceLogDisplay;

class CDialogDeviceLog : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogDeviceLog(QWidget* parent = nullptr);
    ~CDialogDeviceLog() override;

    // The log bytes of the last fetch, as received.
    const std::string& LogBytes() const { return m_log; }
    bool IsFetching() const { return m_fetch.Busy(); }
    // True while a fetched log is still being put into the window, piece by piece.
    bool IsShowing() const { return m_display != nullptr; }

    // The close button, Esc and the close box: while a fetch runs the user is
    // asked first (1148); Yes abandons the fetch.
    void reject() override;

protected:
    void BuildDialog() override;

private:
    void OnFetch();
    void OnFetched(DeviceAnswer<DeviceLogFetched>& answer);
    // Appends the next piece of the log and comes back for the rest after the
    // window's other events.
    void ShowNextPiece();
    void OnSave();
    void OnClear();
    // True when the dialog may close now (asks while a fetch runs and abandons it on Yes).
    bool MayClose();
    void EnableButtons(bool on);

    std::string m_log;
    std::unique_ptr<CDeviceLogDisplay> m_display;  // over m_log while it is shown
    // Last: a fetch still running is let go of before anything else goes.
    CDeviceRequest m_fetch{this};
    // Set when the user lets the running fetch go: one that has not begun yet does not.
    std::shared_ptr<std::atomic<bool>> m_fetchDropped;
};
