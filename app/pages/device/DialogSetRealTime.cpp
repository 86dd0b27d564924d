/*
 * Sets a device's clock from picked values or from the computer's clock, and shows both clocks.
 * OnDialogInit holds the device, then starts the timer; OnTick refreshes the texts and may start a
 * background read. OnSet and OnSetNow meet in SendTime, which asks for the password, sends the
 * time and reads the clock back when the outcome is unknown. Times read from the device pass
 * through ShowDeviceTime into m_deviceShown, from which ShowClocks writes the label. CDatePicker
 * remembers the cells it painted so that its event filter can refuse clicks on blank days.
 */
#include "app/pages/device/DialogSetRealTime.h"

#include "app/device/CommandEnd.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DialogSetRealTimeIds.h"
#include "foundation/ResourceText.h"
#include "platform/NumText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {
constexpr UINT kStrSetRealTimeSetFailed = 470;
constexpr UINT kStrReadFailed = 471;
constexpr UINT kStrMayStillSetClock = 5386;  // of a set the user stopped waiting for
constexpr UINT kStrToday = 472;
constexpr UINT kStrPcTime = 474;
constexpr UINT kStrDeviceTime = 475;
constexpr UINT kStrTimeSet = 4121;

// Both ends can be picked. Code that selects today clamps to this range first: a computer clock in
// 2040 selects 2037/12/31.
const QDate kFirstDate(2000, 1, 1);
const QDate kLastDate(2037, 12, 31);

// A time as the dialog shows it.
std::wstring TimeValue(const SYSTEMTIME& t) {
    return plat::WFormat(L"%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// The clock texts 474 and 475: the language text with its date and time put
// in where "%04d/%02d/%02d %02d:%02d:%02d" stands (the text is never used as a format).
std::wstring ClockText(UINT id, const SYSTEMTIME& t) {
    // Has to match the placeholder in the language text character for character; a text without it
    // gets the time appended at its end instead.
    static const std::wstring spec = L"%04d/%02d/%02d %02d:%02d:%02d";
    const std::wstring value = TimeValue(t);
    std::wstring text = LoadLangString(id);
    const size_t at = text.find(spec);
    if (at == std::wstring::npos) return text + value;
    return text.replace(at, spec.size(), value);
}

// The text 475 before any device time was read: its words without the time.
std::wstring ClockCaption(UINT id) {
    const std::wstring text = LoadLangString(id);
    // Cuts before the first percent sign. Without one, find gives npos and substr returns the
    // whole text.
    return text.substr(0, text.find(L'%'));
}

// A failure's message, then what the device's reply tells of it (its address and why).
template <class Answer>
std::wstring FailureText(UINT id, const Answer& answer, const DevConnectInfo& device) {
    std::wstring text = LoadLangString(id);
    if (const std::wstring why = DeviceReplyText(answer.reply, device, answer.detail); !why.empty())
        text += L"\n" + why;
    return text;
}

// The confirmation of a time the device took.
std::wstring TimeSetText(const SYSTEMTIME& t) {
    const std::wstring value = TimeValue(t);
    std::wstring text = LoadLangString(kStrTimeSet);
    // Replaces the two characters of "%s" with the time; a text that lacks them gets a space and
    // the time at its end.
    if (const size_t at = text.find(L"%s"); at != std::wstring::npos) return text.replace(at, 2, value);
    return text + L" " + value;
}
}  // namespace

// Date picker ------------------------------------------------------------------------------------------

CDatePicker::CDatePicker(QWidget* parent) : QCalendarWidget(parent) {
    setSelectionMode(QCalendarWidget::SingleSelection);
    // The week starts on Sunday, as the device's calendar counts.
    setFirstDayOfWeek(Qt::Sunday);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    setDateRange(kFirstDate, kLastDate);
    // Mouse events on the days go to the viewport of Qt's inner table view, not to the calendar
    // widget, so the filter has to sit there. The view is found by the object name Qt gives it; if
    // none is found, blank days are not filtered.
    if (auto* view = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")))
        view->viewport()->installEventFilter(this);
}

void CDatePicker::FollowUiLanguage() {
    const LANGID language = GetCurLangId();
    if (language == 0) return;  // none chosen: the desktop's own
    constexpr LANGID kPrimaryChinese = 0x04;
    // The low ten bits of a LANGID are the primary language: 0x0804 & 0x3FF is 0x04, so Chinese,
    // while 0x0409 gives 0x09 and so English. Any other language gets English too.
    setLocale((language & 0x3FF) == kPrimaryChinese ? QLocale(QLocale::Chinese, QLocale::China)
                                                     : QLocale(QLocale::English, QLocale::UnitedStates));
    // A change of locale makes the calendar take that locale's own first weekday, so Sunday is set
    // again after it.
    setFirstDayOfWeek(Qt::Sunday);
}

bool CDatePicker::InShownMonth(const QDate& date) const {
    return date.year() == yearShown() && date.month() == monthShown();
}

void CDatePicker::paintCell(QPainter* painter, const QRect& rect, const QDate& date) const {
    // Recorded before the early return below, because the blank cells are the ones eventFilter has
    // to recognise. The corner is the key, so when another month is painted in the same grid each
    // new date replaces the old one. The map is mutable as this method is const.
    m_cells[{rect.x(), rect.y()}] = {rect, date};
    if (!InShownMonth(date)) {
        painter->fillRect(rect, palette().brush(QPalette::Base));
        return;
    }
    QCalendarWidget::paintCell(painter, rect, date);
    if (date == QDate::currentDate()) {
        painter->save();
        painter->setPen(QPen(palette().color(QPalette::Highlight), 1));
        // Keeps the frame one pixel inside the cell. In a cell 40 pixels wide the rectangle starts
        // at 1 and is 37 wide, and drawRect puts its right line at 38, leaving pixels 0 and 39
        // free.
        painter->drawRect(rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
}

bool CDatePicker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // A new size moves the cell corners, so old entries would stay beside the new ones and could
    // match a click with the wrong date. The next paint fills the map again.
    case QEvent::Resize: m_cells.clear(); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // A blank day of a neighbouring month takes no click.
        const QPoint at = static_cast<QMouseEvent*>(event)->pos();
        for (const auto& [corner, cell] : m_cells)
            if (cell.first.contains(at)) {
                // Returning true ends the event here, before the table view sees it. Moves are
                // held back like clicks, so dragging over a blank day does not select it. Points
                // outside the recorded cells go on to the base class.
                if (!InShownMonth(cell.second)) return true;
                break;
            }
        break;
    }
    default: break;
    }
    return QCalendarWidget::eventFilter(watched, event);
}

// Dialog -------------------------------------------------------------------------------------------------

CDialogSetRealTime::CDialogSetRealTime(QWidget* parent) : CBaseDlg(set_real_time::kTemplate, parent) {
    m_clock = [] {
        SYSTEMTIME now;
        plat::GetLocalTime(&now);
        return now;
    };
}

// The timer's callback captures this, so it must not outlive the dialog, even when OnDialogDestroy
// has not run.
CDialogSetRealTime::~CDialogSetRealTime() { GetTimerHost().KillTimer(this, set_real_time::kTimerClock); }

void CDialogSetRealTime::BuildDialog() {
    // Set by hand: the date, the time of day and what will be sent.
    auto* manual = AddCtrl<QGroupBox>(set_real_time::IDC_GROUP_MANUAL);
    auto* manualGrid = new QGridLayout(manual);
    auto* picker = AddCtrl<CDatePicker>(set_real_time::IDC_CALENDAR, manual);
    picker->FollowUiLanguage();
    manualGrid->addWidget(picker, 0, 0, 1, 4);
    manualGrid->addWidget(AddCtrl<QPushButton>(set_real_time::IDC_TODAY, manual), 1, 0);
    auto* time = AddCtrl<QTimeEdit>(set_real_time::IDC_TIME, manual);
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    manualGrid->addWidget(time, 1, 1, 1, 3);
    manualGrid->addWidget(AddCtrl<QLabel>(set_real_time::IDC_TO_SET_LABEL, manual), 2, 0);
    manualGrid->addWidget(AddCtrl<QLabel>(set_real_time::IDC_DATE_TEXT, manual), 2, 1);
    manualGrid->addWidget(AddCtrl<QLabel>(set_real_time::IDC_TIME_TEXT, manual), 2, 2);
    manualGrid->setColumnStretch(3, 1);
    manualGrid->addWidget(AddCtrl<QPushButton>(set_real_time::IDC_SET, manual), 3, 0, 1, 4, Qt::AlignRight);

    // The computer's clock.
    auto* pc = AddCtrl<QGroupBox>(set_real_time::IDC_GROUP_PC);
    auto* pcRow = new QHBoxLayout(pc);
    pcRow->addWidget(AddCtrl<QLabel>(set_real_time::IDC_PC_TIME, pc), 1);
    pcRow->addWidget(AddCtrl<QPushButton>(set_real_time::IDC_SET_NOW, pc));

    // The device's clock.
    auto* device = AddCtrl<QGroupBox>(set_real_time::IDC_GROUP_DEVICE);
    auto* deviceGrid = new QGridLayout(device);
    deviceGrid->addWidget(AddCtrl<QLabel>(set_real_time::IDC_DEVICE_TIME, device), 0, 0, 1, 2);
    deviceGrid->addWidget(AddCtrl<QCheckBox>(set_real_time::IDC_AUTO_READ, device), 1, 0);
    deviceGrid->addWidget(AddCtrl<QPushButton>(set_real_time::IDC_READ, device), 1, 1, Qt::AlignRight);
    deviceGrid->setColumnStretch(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(manual);
    layout->addWidget(pc);
    layout->addWidget(device);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK, IDCANCEL}));

    for (int id : {set_real_time::IDC_GROUP_MANUAL, set_real_time::IDC_GROUP_PC, set_real_time::IDC_GROUP_DEVICE,
                   set_real_time::IDC_TO_SET_LABEL, set_real_time::IDC_SET, set_real_time::IDC_SET_NOW,
                   set_real_time::IDC_READ, set_real_time::IDC_AUTO_READ})
        BindTemplateText(id);
    BindText(set_real_time::IDC_TODAY, kStrToday);
    // The clock lines are put together from a language text and a time, so a change of language
    // has to compose them again through ShowClocks.
    BindRetext(device, [this] { ShowClocks(); });
    // m_held is empty until OnDialogInit, and the caption then names no device.
    BindRetext(this, [this] {
        setWindowTitle(QString::fromStdWString(CaptionNamingDevice(
            LoadResText(set_real_time::kTemplate, 0), m_held ? DeviceTitleText(m_held->device) : std::wstring())));
    });

    connect(picker, &QCalendarWidget::selectionChanged, this, &CDialogSetRealTime::ShowTimeToSet);
    connect(time, &QTimeEdit::timeChanged, this, &CDialogSetRealTime::ShowTimeToSet);
    connect(Ctrl<QPushButton>(set_real_time::IDC_TODAY), &QPushButton::clicked, this, [picker] {
        const QDate today = std::clamp(QDate::currentDate(), kFirstDate, kLastDate);
        picker->setSelectedDate(today);
        // Turns the page back to today's month even if today was already selected and the user had
        // paged away.
        picker->setCurrentPage(today.year(), today.month());
    });
    connect(Ctrl<QPushButton>(set_real_time::IDC_SET), &QPushButton::clicked, this, &CDialogSetRealTime::OnSet);
    connect(Ctrl<QPushButton>(set_real_time::IDC_SET_NOW), &QPushButton::clicked, this, &CDialogSetRealTime::OnSetNow);
    connect(Ctrl<QPushButton>(set_real_time::IDC_READ), &QPushButton::clicked, this, &CDialogSetRealTime::OnRead);
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogSetRealTime::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogSetRealTime::reject);
}

BOOL CDialogSetRealTime::OnDialogInit() {
    // The device whose clock the dialog shows and sets, until it closes.
    m_held = GetDeviceMgr()->HoldCurrentDevice();
    // Has to follow the hold above, since the caption takes the device's name from m_held.
    ApplyTexts();
    auto* picker = Ctrl<CDatePicker>(set_real_time::IDC_CALENDAR);
    const SYSTEMTIME now = m_clock();
    const QDate today = std::clamp(QDate(now.wYear, now.wMonth, now.wDay), kFirstDate, kLastDate);
    picker->setSelectedDate(today);
    picker->setCurrentPage(today.year(), today.month());
    Ctrl<QTimeEdit>(set_real_time::IDC_TIME)->setTime(QTime(now.wHour, now.wMinute, now.wSecond));
    GetTimerHost().SetTimer(this, set_real_time::kTimerClock, set_real_time::kClockPeriodMs, [this] { OnTick(); });
    m_pcShown = now;
    m_deviceShown.reset();
    ShowClocks();
    // Called directly because setting a date and time equal to the present ones emits no change
    // signal.
    ShowTimeToSet();
    return TRUE;
}

void CDialogSetRealTime::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    Ctrl<CDatePicker>(set_real_time::IDC_CALENDAR)->FollowUiLanguage();
}

BOOL CDialogSetRealTime::OnDialogDestroy() {
    // The timer stops first, so that no tick can start another read after the running one is
    // dropped; the device is released last.
    GetTimerHost().KillTimer(this, set_real_time::kTimerClock);
    m_autoRead.Drop();
    m_held.reset();
    return TRUE;
}

namespace {
// The device clock, when the device gives it.
std::optional<SYSTEMTIME> ReadDeviceTime(IDeviceMgr& devices) {
    // Holds a usable time only after GetDeviceTime succeeded. The function works on the device
    // manager alone and touches no widget, because OnTick has it run off the window's thread.
    SYSTEMTIME time;
    if (!devices.GetDeviceTime(&time)) return std::nullopt;
    return time;
}
}  // namespace

void CDialogSetRealTime::OnTick() {
    // The computer's clock and the time to set are refreshed on each tick, whether or not
    // automatic reading is checked.
    m_pcShown = m_clock();
    ShowClocks();
    ShowTimeToSet();
    if (!Ctrl<QCheckBox>(set_real_time::IDC_AUTO_READ)->isChecked()) return;
    // One device read per tick; a failure keeps the last time shown and says nothing.
    m_autoRead.Start(
        &ReadDeviceTime,
        [this](const DeviceAnswer<std::optional<SYSTEMTIME>>& read) {
            if (read.value) ShowDeviceTime(*read.value);
        },
        m_held);
}

void CDialogSetRealTime::ShowTimeToSet() {
    const QDate date = Ctrl<CDatePicker>(set_real_time::IDC_CALENDAR)->selectedDate();
    const QTime time = Ctrl<QTimeEdit>(set_real_time::IDC_TIME)->time();
    Ctrl<QLabel>(set_real_time::IDC_DATE_TEXT)->setText(
        QString::fromStdWString(plat::WFormat(L"%04d/%02d/%02d", date.year(), date.month(), date.day())));
    Ctrl<QLabel>(set_real_time::IDC_TIME_TEXT)->setText(
        QString::fromStdWString(plat::WFormat(L"%02d:%02d:%02d", time.hour(), time.minute(), time.second())));
}

void CDialogSetRealTime::SendTime(const SYSTEMTIME& time) {
    std::wstring message;
    BOOL failed = FALSE;
    // A false result has two forms: with failed set there is a message to show, otherwise the
    // dialog returns without a word. In both cases no time is sent.
    if (!VerifyDevicePassword(message, &failed, nullptr, m_held)) {
        if (failed) ShowPlainMessage(this, message);
        return;
    }
    const auto set = WaitForDevice(
        this, DeviceCommand{kStrMayStillSetClock}, [time](IDeviceMgr& devices) { return devices.SetDeviceTime(time); },
        m_held);
    if (!set) return;  // the user stopped waiting (told what the device may still do)
    // A failure whose end is known skips this block and is reported below with its cause.
    if (!set->value && CommandEndUnknown(set->detail)) {
        // Nobody knows whether it took the time: its clock tells.
        const auto read = WaitForDevice(this, &ReadDeviceTime, m_held);
        // The clock just read also goes into the dialog's own line, so that line and the message
        // agree.
        if (read && read->value) ShowDeviceTime(*read->value);
        // Takes read as it is, even without a time in it. The clock seen and the time asked for
        // are both written by TimeValue, so the user can compare them, say 10:00:03 against
        // 10:00:00.
        const std::wstring state = StateReadText(read, m_held->device, [](const SYSTEMTIME& now) {
            return DeviceStateSeen{kStrSeenClock, TimeValue(now)};
        });
        ShowPlainMessage(this, UnknownEndText(DeviceCommandKind::SetClock, m_held->device, set->detail,
                                              TimeValue(time), state));
        ListenForLateAnswer(DeviceCommandKind::SetClock, m_held->device, set->detail);
        return;
    }
    // The device took it or not: either is said, a failure with its cause.
    ShowPlainMessage(this, set->value ? TimeSetText(time) : FailureText(kStrSetRealTimeSetFailed, *set, m_held->device));
}

void CDialogSetRealTime::OnSet() {
    // Exactly what the two texts show.
    ShowTimeToSet();
    const QDate date = Ctrl<CDatePicker>(set_real_time::IDC_CALENDAR)->selectedDate();
    const QTime time = Ctrl<QTimeEdit>(set_real_time::IDC_TIME)->time();
    SYSTEMTIME st = plat::MakeSystemTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                         time.second(), 0);
    // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME counts Sunday as 0. The remainder turns 7
    // into 0 and leaves 1 to 6 as they are.
    st.wDayOfWeek = static_cast<std::uint16_t>(date.dayOfWeek() % 7);
    SendTime(st);
}

// Reads the clock afresh, as m_pcShown may be a whole timer period old.
void CDialogSetRealTime::OnSetNow() { SendTime(m_clock()); }

void CDialogSetRealTime::OnRead() {
    // Unlike the automatic read, this one was asked for by the user, so a failure is told with its
    // cause.
    const auto read = WaitForDevice(this, &ReadDeviceTime, m_held);
    if (!read) return;  // the user stopped waiting
    if (read->value) ShowDeviceTime(*read->value);
    else ShowPlainMessage(this, FailureText(kStrReadFailed, *read, m_held->device));
}

void CDialogSetRealTime::ShowDeviceTime(const SYSTEMTIME& time) {
    // Kept so that later ticks and language changes can write the line again. It does not run on
    // by itself: the label shows the last time read until another read succeeds.
    m_deviceShown = time;
    ShowClocks();
}

void CDialogSetRealTime::ShowClocks() {
    Ctrl<QLabel>(set_real_time::IDC_PC_TIME)->setText(QString::fromStdWString(ClockText(kStrPcTime, m_pcShown)));
    Ctrl<QLabel>(set_real_time::IDC_DEVICE_TIME)
        ->setText(QString::fromStdWString(m_deviceShown ? ClockText(kStrDeviceTime, *m_deviceShown)
                                                        : ClockCaption(kStrDeviceTime)));
}
