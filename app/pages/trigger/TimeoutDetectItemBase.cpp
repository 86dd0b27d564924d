/*
 * Runs the dialog that edits one watched message. BuildDialog creates the controls and prepares
 * the field table on them, OnDialogInit fills them from m_watched, and OnOk writes them back
 * before closing, so cancelling leaves m_watched as it was passed in. The channel is copied by
 * hand beside the table, and the identifier's range follows the chosen frame format.
 */
#include "app/pages/trigger/TimeoutDetectItemBase.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/logic/CANFDFilterRules.h"
#include "app/pages/logic/DetectRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/record/ComboValues.h"
#include "app/pages/trigger/DetectConfigIds.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Without the protocol row nothing in the table touches fd, so it keeps the value the dialog was
// opened with.
CFieldTable<CTimeoutDetectItemBase::Watched> WatchedRows(bool withProtocol) {
    using W = CTimeoutDetectItemBase::Watched;
    CFieldTable<W> t;
    if (withProtocol) t.Combo(IDC_TOI_PROTOCOL, &W::fd, RuleProtocolTable()).OrFirst().Label(IDC_TOI_PROTOCOL_LABEL);
    // The identifier's maximum follows the frame format (ApplyIdRange).
    t.Combo(IDC_TOI_FORMAT_LIST, &W::ext, FrameFormatOptions()).OrFirst().Label(IDC_TOI_FORMAT_LABEL)
        .Number(IDC_TOI_ID, &W::id, {.min = 0, .max = ClampDetectId(0xFFFFFFFF, false), .hex = true})
        .Label(IDC_TOI_ID_LABEL)
        .Number(IDC_TOI_PERIOD, &W::period, {.min = kDetectMinPeriod, .max = kDetectMaxPeriod})
        .Label(IDC_TOI_PERIOD_LABEL);
    return t;
}

}  // namespace

// Both tables are built on the first call and live until the program ends, so the returned
// reference stays valid.
const CFieldTable<CTimeoutDetectItemBase::Watched>& CTimeoutDetectItemBase::Fields(bool withProtocol) {
    static const auto classic = WatchedRows(false);
    static const auto fd = WatchedRows(true);
    return withProtocol ? fd : classic;
}

CTimeoutDetectItemBase::CTimeoutDetectItemBase(int templateId, bool withProtocol, const Watched& watched, QWidget* parent)
    : CBaseDlg(templateId, parent), m_withProtocol(withProtocol), m_watched(watched) {}

bool CTimeoutDetectItemBase::Extended() const { return SelectedComboValue(m_format) == 1; }

void CTimeoutDetectItemBase::ApplyIdRange() {
    // The identifier is kept to its frame format.
    m_id->SetRange(0, ClampDetectId(0xFFFFFFFF, Extended()));
    // Handles the number already in the edit at once, as changing the format does not make this
    // edit lose the focus.
    m_id->OnEnKillFocus();
}

void CTimeoutDetectItemBase::BuildDialog() {
    auto* grid = new QGridLayout;
    int row = 0;
    // Does not advance the row: the control placed beside the label does that, or the unit label
    // in the period row.
    const auto label = [&](int id, int r, int c = 0) {
        grid->addWidget(AddCtrl<QLabel>(id), r, c);
        BindTemplateText(id);
    };
    label(IDC_TOI_CHANNEL_LABEL, row);
    m_channel = AddCtrl<QComboBox>(IDC_TOI_CHANNEL_LIST);
    grid->addWidget(m_channel, row++, 1);
    if (m_withProtocol) {
        label(IDC_TOI_PROTOCOL_LABEL, row);
        m_protocol = AddCtrl<QComboBox>(IDC_TOI_PROTOCOL);
        grid->addWidget(m_protocol, row++, 1);
    }
    label(IDC_TOI_FORMAT_LABEL, row);
    m_format = AddCtrl<QComboBox>(IDC_TOI_FORMAT_LIST);
    grid->addWidget(m_format, row++, 1);
    label(IDC_TOI_ID_LABEL, row);
    m_id = AddCtrl<CRangeNumber>(IDC_TOI_ID);
    m_id->setMaxLength(8);
    grid->addWidget(m_id, row++, 1);
    label(IDC_TOI_PERIOD_LABEL, row);
    m_period = AddCtrl<CRangeNumber>(IDC_TOI_PERIOD);
    grid->addWidget(m_period, row, 1);
    label(IDC_TOI_PERIOD_UNIT, row++, 2);
    auto* range = AddCtrl<QLabel>(IDC_TOI_PERIOD_RANGE);
    BindTemplateText(IDC_TOI_PERIOD_RANGE);
    grid->addWidget(range, row++, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addStretch();
    top->addLayout(AddOkCancelRow(*this, [this] { OnOk(); }));

    Fields(m_withProtocol).Prepare(*this);
    // activated fires for a choice made by the user, not for one set by code, so OnDialogInit has
    // to call ApplyIdRange itself.
    connect(m_format, qOverload<int>(&QComboBox::activated), this, [this] { ApplyIdRange(); });
}

BOOL CTimeoutDetectItemBase::OnDialogInit() {
    FillModelChannels(m_channel);
    SelectComboOrFirst(m_channel, m_watched.chn);
    // At this point the identifier edit still has the table's range for non-extended frames, so an
    // extended identifier cannot be relied on until it is set again below.
    Fields(m_withProtocol).Load(*this, m_watched);
    // The identifier again, within the loaded frame format's range.
    ApplyIdRange();
    m_id->SetValue(m_watched.id);
    return TRUE;
}

void CTimeoutDetectItemBase::OnOk() {
    m_watched.chn = SelectedComboValue(m_channel);
    Fields(m_withProtocol).Save(*this, m_watched);
    accept();
}
