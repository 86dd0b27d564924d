#pragma once
// The device clock dialog (template 141, "时钟设置"): sets the logger's clock
// to a date and time the user picks or to the computer's time, and shows the
// computer's clock and, on request, the device's clock. Every 800 ms the
// texts are refreshed and, when "自动获取设备时间" is checked, the device
// clock is read once (off the window's thread; a tick while the last read
// still runs asks nothing). The dialog holds the device current when it
// opened: every read and set goes to it, and the caption names it.
#include "app/device/DeviceRequest.h"
#include "app/kit/BaseDlg.h"
#include "platform/SystemTime.h"

#include <QCalendarWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>

// The date picker: one date at a time, days of the neighbouring months left
// blank and not selectable, today framed.
class CDatePicker : public QCalendarWidget {
    Q_OBJECT
public:
    explicit CDatePicker(QWidget* parent = nullptr);
    // Month and day names in the user-interface language (when one is chosen).
    void FollowUiLanguage();

protected:
    void paintCell(QPainter* painter, const QRect& rect, const QDate& date) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool InShownMonth(const QDate& date) const;
    // Where each day was painted last (by the cell's top-left corner), for the mouse.
    mutable std::map<std::pair<int, int>, std::pair<QRect, QDate>> m_cells;
};

class CDialogSetRealTime : public CBaseDlg {
    Q_OBJECT
public:
    using LocalClock = std::function<SYSTEMTIME()>;

    explicit CDialogSetRealTime(QWidget* parent = nullptr);
    ~CDialogSetRealTime() override;

    // The computer's clock (tests set their own).
    void SetLocalClock(LocalClock clock) { m_clock = std::move(clock); }
    void UpdateLanguage() override;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;

private:
    void OnTick();
    void ShowTimeToSet();
    void OnSet();
    void OnSetNow();
    void OnRead();
    // Asks the password where the device wants one, then sends the time.
    void SendTime(const SYSTEMTIME& time);
    void ShowDeviceTime(const SYSTEMTIME& time);
    // The two clocks' lines from what they showed last (the device's: none yet).
    void ShowClocks();

    LocalClock m_clock;
    HeldDevice m_held;
    SYSTEMTIME m_pcShown{};
    std::optional<SYSTEMTIME> m_deviceShown;
    CDeviceRequest m_autoRead{this};
};
