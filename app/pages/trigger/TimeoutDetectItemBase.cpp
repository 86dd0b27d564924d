#include "app/pages/trigger/TimeoutDetectItemBase.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/HexEdit.h"
#include "app/pages/logic/DetectRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/record/ComboValues.h"
#include "app/pages/send/FieldRule.h"
#include "app/pages/trigger/DetectConfigIds.h"
#include "platform/NumText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CTimeoutDetectItemBase::CTimeoutDetectItemBase(int templateId, bool withProtocol, const Fields& fields, QWidget* parent)
    : CBaseDlg(templateId, parent), m_withProtocol(withProtocol), m_fields(fields) {}

bool CTimeoutDetectItemBase::Extended() const { return SelectedComboValue(m_format) == 1; }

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
    m_id = AddCtrl<CHexEdit>(IDC_TOI_ID);
    m_id->SetMaxChars();
    grid->addWidget(m_id, row++, 1);
    label(IDC_TOI_PERIOD_LABEL, row);
    m_period = AddCtrl<QLineEdit>(IDC_TOI_PERIOD);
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
    m_idRule = CFieldRule::Attach(m_id, [this](const std::wstring& text, bool) {
        return plat::WFormat(L"%X", ClampDetectId(ReadHex32(text), Extended()));
    });
    m_periodRule = CFieldRule::Attach(m_period, [](const std::wstring& text, bool leaving) {
        return std::to_wstring(ClampDetectPeriod(plat::ParseIntPrefix(text), leaving));
    });
    connect(m_format, qOverload<int>(&QComboBox::activated), this, [this] { m_idRule->Leave(); });
}

BOOL CTimeoutDetectItemBase::OnDialogInit() {
    FillModelChannels(m_channel);
    SelectComboOrFirst(m_channel, m_fields.chn);
    SelectComboOrFirst(m_format, m_fields.ext ? 1 : 0);
    if (m_protocol) SelectComboOrFirst(m_protocol, m_fields.fd ? 1 : 0);
    m_id->setText(QString::fromStdWString(plat::WFormat(L"%X", m_fields.id)));
    m_period->setText(QString::number(static_cast<int>(m_fields.period)));
    return TRUE;
}

void CTimeoutDetectItemBase::OnOk() {
    m_idRule->Leave();
    m_periodRule->Leave();
    m_fields.chn = SelectedComboValue(m_channel);
    m_fields.ext = Extended();
    m_fields.fd = m_protocol && SelectedComboValue(m_protocol) == 1;
    m_fields.id = ReadHex32(m_id->text().toStdWString());
    m_fields.period = ReadUnsigned32Sat(m_period->text().toStdWString());
    accept();
}
