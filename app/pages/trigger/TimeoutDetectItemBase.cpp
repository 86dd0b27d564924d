#include "app/pages/trigger/TimeoutDetectItemBase.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/logic/DetectRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/record/ComboValues.h"
#include "app/pages/trigger/DetectConfigIds.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CTimeoutDetectItemBase::CTimeoutDetectItemBase(int templateId, bool withProtocol, const Fields& fields, QWidget* parent)
    : CBaseDlg(templateId, parent), m_withProtocol(withProtocol), m_fields(fields) {}

bool CTimeoutDetectItemBase::Extended() const { return SelectedComboValue(m_format) == 1; }

void CTimeoutDetectItemBase::ApplyIdRange() {
    // The identifier is kept to its frame format.
    m_id->SetRange(0, ClampDetectId(0xFFFFFFFF, Extended()));
    m_id->OnEnKillFocus();
}

void CTimeoutDetectItemBase::BuildDialog() {
    auto* grid = new QGridLayout;
    int row = 0;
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
        AddComboItem(m_protocol, 0, QStringLiteral("CAN"));
        AddComboItem(m_protocol, 1, QStringLiteral("CANFD"));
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

    BindCombo(m_format, FrameFormatOptions(), 0);
    // The identifier is kept to its frame format, the period to 10 ms .. 24 hours.
    m_id->SetRule({.min = 0, .max = ClampDetectId(0xFFFFFFFF, false), .hex = true});
    m_period->SetRule({.min = kDetectMinPeriod, .max = kDetectMaxPeriod});
    connect(m_format, qOverload<int>(&QComboBox::activated), this, [this] { ApplyIdRange(); });
}

BOOL CTimeoutDetectItemBase::OnDialogInit() {
    FillModelChannels(m_channel);
    SelectComboOrFirst(m_channel, m_fields.chn);
    SelectComboOrFirst(m_format, m_fields.ext ? 1 : 0);
    if (m_protocol) SelectComboOrFirst(m_protocol, m_fields.fd ? 1 : 0);
    ApplyIdRange();
    m_id->SetValue(m_fields.id);
    m_period->SetValue(m_fields.period);
    return TRUE;
}

void CTimeoutDetectItemBase::OnOk() {
    m_fields.chn = SelectedComboValue(m_channel);
    m_fields.ext = Extended();
    m_fields.fd = m_protocol && SelectedComboValue(m_protocol) == 1;
    m_fields.id = static_cast<std::uint32_t>(m_id->Commit());
    m_fields.period = static_cast<std::uint32_t>(m_period->Commit());
    accept();
}
