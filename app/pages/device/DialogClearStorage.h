#pragma once
// The clear storage dialog (template 147, "清空设备存储"): once the device
// took the request to clear its record storage, it asks the device once a
// second whether the clearing has finished and closes itself when it has.
// When the device is gone, or 300 seconds pass without the end, it stops
// asking and says that the end was not seen, until the user closes it; a
// device whose status tells no clean state is said to give no end to wait for. The
// user may close it at any time; the device goes on clearing. The device is
// asked off the window's thread; a tick while the last question is still out
// asks nothing.
#include "app/device/DeviceRequest.h"
#include "app/kit/BaseDlg.h"

#include <optional>

class CDialogClearStorage : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogClearStorage(QWidget* parent = nullptr);
    ~CDialogClearStorage() override;

    int Ticks() const { return m_ticks; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;

private:
    void OnPoll();
    // What the device said: gone (nothing), or its status when it could be read.
    void OnPolled(bool present, const std::optional<DevStatusBytes>& status);
    void PostClose();
    // The wait ended without the device's answer: why, in the status line.
    void EndUnseen(UINT textId);
    void KillTimers();
    // The status line says the text, now and after a language switch.
    void ShowStatus(UINT textId);
    // The status line is as tall as its longest text in the language shown.
    void ReserveStatusRoom();

    int m_ticks = 0;
    UINT m_statusId = 0;
    CDeviceRequest m_poll{this};
};
