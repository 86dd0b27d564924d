/*
 * Lets the user edit one time-period filter: a condition, a channel, and a start and end time of
 * day. BuildDialog creates the controls, OnDialogInit fills them from m_filter, and OnOK reads
 * them into a copy that replaces m_filter only when the period passes the check. The condition
 * goes through the field table; the channel and the times are handled by hand.
 */
#include "app/pages/network/TimePeriondConfigDlg.h"

#include "app/config/DeviceCfgClassic.h"
#include "app/config/IniTriggerSections.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/network/TimePeriondConfigDlgIds.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Counts seconds from midnight in whole minutes: 08:30 gives 8 * 3600 + 30 * 60 = 30600. The
// latest time, 23:59, gives 86340.
int SecondsOf(const QTimeEdit* picker) {
    const QTime t = picker->time();
    return t.hour() * 3600 + t.minute() * 60;
}

void ShowSeconds(QTimeEdit* picker, std::int32_t seconds) {
    const HourMinute hm = TimeOfDay(seconds);
    picker->setTime(QTime(hm.hour, hm.minute, 0));
}

// The filter as the network filter list keeps it: a time-period rule holds
// {condition, start, end, channel} in the words of a rule section.
const RecordDesc<TimePeriodFilter>& TimePeriodRuleDesc() {
    using C = CanIdCondition;
    using F = TimePeriodFilter;
    static const auto d = [] {
        // The key names come from the rule section's own description, so both use the same words:
        // the key of Op holds the condition, that of IdS the start and that of IdL the end.
        const auto& rule = NetFltRuleDesc();
        return RecordDesc<F>()
            .Member(rule.KeyOf(&C::Op), &F::Cond)
            .Member(rule.KeyOf(&C::IdS), &F::StartSec)
            .Member(rule.KeyOf(&C::IdL), &F::EndSec)
            .Member(rule.KeyOf(&C::Chnl), &F::Chn);
    }();
    return d;
}

}  // namespace

const CFieldTable<TimePeriodFilter>& CTimePeriondConfigDlg::Fields() {
    static const std::wstring place = std::wstring(kNetFltSection) + L"%d";
    static const auto table = CFieldTable<TimePeriodFilter>(TimePeriodRuleDesc(), place)
                                  .Combo(IDC_TP_CONDITION, &TimePeriodFilter::Cond, TimePeriodConditions())
                                  .Label(IDC_TP_CONDITION_LABEL);
    return table;
}

CTimePeriondConfigDlg::CTimePeriondConfigDlg(const std::wstring& title, int channelCount, QWidget* parent)
    : CTimePeriondConfigDlg(TimePeriodFilter{}, title, channelCount, parent) {}

CTimePeriondConfigDlg::CTimePeriondConfigDlg(const TimePeriodFilter& filter, const std::wstring& title,
                                             int channelCount, QWidget* parent)
    : CBaseDlg(IDD_TIME_PERIOD, parent), m_filter(filter), m_title(title), m_count(channelCount) {}

void CTimePeriondConfigDlg::BuildDialog() {
    auto* grid = new QGridLayout;
    const std::pair<int, int> rows[] = {{IDC_TP_CONDITION_LABEL, IDC_TP_CONDITION},
                                        {IDC_TP_CHANNEL_LABEL, IDC_TP_CHANNEL},
                                        {IDC_TP_START_LABEL, IDC_TP_START},
                                        {IDC_TP_END_LABEL, IDC_TP_END}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto [labelId, ctrlId] = rows[i];
        grid->addWidget(AddCtrl<QLabel>(labelId), static_cast<int>(i), 0);
        BindTemplateText(labelId);
        // The two branches give different pointer types, so one is cast to QWidget* and the other
        // converts to match.
        QWidget* ctrl = ctrlId == IDC_TP_START || ctrlId == IDC_TP_END ? static_cast<QWidget*>(AddCtrl<QTimeEdit>(ctrlId))
                                                                       : AddCtrl<QComboBox>(ctrlId);
        ctrl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(ctrl, static_cast<int>(i), 1);
    }
    grid->setColumnStretch(1, 1);
    // Seconds are hidden, in step with SecondsOf, which leaves them out.
    for (int id : {IDC_TP_START, IDC_TP_END}) Ctrl<QTimeEdit>(id)->setDisplayFormat(QStringLiteral("HH:mm"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancelRow(*this, [this] { OnOK(); }));
    setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    // Both condition texts sort the same way in every language this ships.
    Fields().Prepare(*this);
    UpdateLanguage();
}

void CTimePeriondConfigDlg::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    // Comes after the base call so that a title given to the constructor has the last word; an
    // empty one leaves the window title as the base call left it.
    if (!m_title.empty()) setWindowTitle(QString::fromStdWString(m_title));
}

BOOL CTimePeriondConfigDlg::OnDialogInit() {
    Fields().Load(*this, m_filter);
    auto* channel = Ctrl<QComboBox>(IDC_TP_CHANNEL);
    channel->clear();
    for (const ChannelItem& item : SortedChannelItems(m_count))
        AddComboItem(channel, static_cast<DWORD>(item.value), QString::fromStdWString(item.text));
    // Selects by item data, since the items are sorted and a row number need not equal the
    // channel.
    SelectComboByData(channel, static_cast<DWORD>(m_filter.Chn));
    ShowSeconds(Ctrl<QTimeEdit>(IDC_TP_START), m_filter.StartSec);
    ShowSeconds(Ctrl<QTimeEdit>(IDC_TP_END), m_filter.EndSec);
    return TRUE;
}

void CTimePeriondConfigDlg::OnOK() {
    TimePeriodFilter f = m_filter;
    Fields().Save(*this, f);
    const DWORD chn = GetComboSelData(Ctrl<QComboBox>(IDC_TP_CHANNEL));
    // With nothing selected, the channel stays as it was in m_filter.
    if (chn != static_cast<DWORD>(CB_ERR)) f.Chn = static_cast<std::int32_t>(chn);
    f.StartSec = SecondsOf(Ctrl<QTimeEdit>(IDC_TP_START));
    f.EndSec = SecondsOf(Ctrl<QTimeEdit>(IDC_TP_END));
    // Zero means the period is accepted; another value is the id of the message to show. After a
    // refusal the dialog stays open with the user's entries, and m_filter is unchanged.
    if (const UINT refused = CheckTimePeriod(f.StartSec, f.EndSec)) {
        ShowNoticeMessageById(this, refused);
        return;
    }
    m_filter = f;
    accept();
}
