#include "app/pages/channel/CANSettingsNet.h"

#include "app/GenGlobal.h"
#include "app/Utility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/FileTransferCfg.h"
#include "app/kit/KitMessages.h"
#include "app/kit/TabHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/channel/CANSettingsNetIds.h"
#include "app/pages/channel/ChannelControls.h"
#include "app/pages/channel/DialogCANSettingsNet.h"
#include "app/pages/logic/ClassicChannelRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {
IDeviceCfg* Cfg() { return CDeviceCfgMgr::GetInstance()->GetCurCfg(); }
}  // namespace

CCANSettingsNet::CCANSettingsNet(QWidget* parent) : CFormPage(IDD_CAN_NET_PAGE, IDD_CAN_NET_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<CTabHost>(IDC_NET_TABS);
    for (int ch = 0; ch < kNetChannelTabs; ++ch)
        m_tabs->AddChild(new CDialogCANSettingsNet(ch, m_tabs), [](int i) { return QStringLiteral("CAN%1").arg(i); });
    layout->addWidget(m_tabs);
    layout->addWidget(BuildGeneral());
    layout->addWidget(BuildFileName());
    layout->addStretch(1);

    connect(Ctrl<QCheckBox>(IDC_NET_FILE_NAME), &QCheckBox::clicked, this, [this](bool on) {
        if (on) ShowNoticeMessageById(this, IDS_NET_NAME_FOLDER_NOTE);
    });
}

QWidget* CCANSettingsNet::BuildGeneral() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* general = AddCtrl<QGroupBox>(IDC_NET_GENERAL, box);
    auto* generalLayout = new QVBoxLayout(general);
    for (int id : {IDC_NET_RC_ERR, IDC_NET_MERGE, IDC_NET_BUZZER}) generalLayout->addWidget(AddCtrl<QCheckBox>(id, general));
    row->addWidget(general, 1);

    auto* nameGroup = AddCtrl<QGroupBox>(IDC_NET_NAME_GROUP, box);
    auto* nameLayout = new QGridLayout(nameGroup);
    nameLayout->addWidget(AddCtrl<QLabel>(IDC_NET_NAME_LABEL, nameGroup), 0, 0);
    auto* name = AddCtrl<CASCIIEdit>(IDC_NET_NAME, nameGroup);
    name->ExcludeIniChars();
    name->setMaxLength(static_cast<int>(kMaxDeviceName));
    FilterEditText(name, CleanDeviceName);
    nameLayout->addWidget(name, 0, 1);
    auto* note = AddCtrl<QLabel>(IDC_NET_NAME_NOTE, nameGroup);
    note->setWordWrap(true);
    nameLayout->addWidget(note, 1, 0, 1, 2);
    nameLayout->setColumnStretch(1, 1);
    row->addWidget(nameGroup, 1);

    const std::pair<int, UINT> texts[] = {
        {IDC_NET_RC_ERR, IDS_NET_RC_ERR},         {IDC_NET_MERGE, IDS_NET_MERGE},
        {IDC_NET_BUZZER, IDS_NET_BUZZER},         {IDC_NET_NAME_GROUP, IDS_NET_NAME_GROUP},
        {IDC_NET_NAME_LABEL, IDS_NET_NAME_LABEL}, {IDC_NET_NAME_NOTE, IDS_NET_NAME_NOTE},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    return box;
}

QWidget* CCANSettingsNet::BuildFileName() {
    auto* group = AddCtrl<QGroupBox>(IDC_NET_FILE_GROUP);
    auto* grid = new QGridLayout(group);
    auto* checks = new QHBoxLayout;
    for (int id : {IDC_NET_FILE_NAME, IDC_NET_FILE_SN, IDC_NET_FILE_CSN}) checks->addWidget(AddCtrl<QCheckBox>(id, group));
    checks->addStretch(1);
    grid->addLayout(checks, 0, 0, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_NET_FILE_LABEL, group), 1, 0);
    auto* text = AddCtrl<QLineEdit>(IDC_NET_FILE_TEXT, group);
    // The text goes into an INI line: a pasted line break must not split it.
    FilterEditText(text, CleanFileNameText);
    grid->addWidget(text, 1, 1);
    auto* note = AddCtrl<QLabel>(IDC_NET_FILE_NOTE, group);
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    BindText(IDC_NET_FILE_NAME, IDS_NET_FILE_NAME);
    BindText(IDC_NET_FILE_SN, IDS_NET_FILE_SN);
    BindText(IDC_NET_FILE_CSN, IDS_NET_FILE_CSN);
    for (int id : {IDC_NET_FILE_GROUP, IDC_NET_FILE_LABEL, IDC_NET_FILE_NOTE}) BindTemplateText(id);
    return group;
}

CDialogCANSettingsNet* CCANSettingsNet::Channel(int ch) const { return m_tabs->Child<CDialogCANSettingsNet>(ch); }

void CCANSettingsNet::LoadConfig() {
    IDeviceCfg* cfg = Cfg();
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    m_count = std::clamp(row ? row->CanCount : 0, 0, kNetChannelTabs);
    m_tabs->SetShownCount(m_count);
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->LoadChannel();

    Ctrl<QCheckBox>(IDC_NET_RC_ERR)->setChecked(cfg->GetRcErr() != 0);
    Ctrl<QCheckBox>(IDC_NET_MERGE)->setChecked(cfg->GetCanMer() != 0);
    std::wstring name = cfg->GetDevName();
    if (name.empty() && row) name = LoadLangString(static_cast<UINT>(row->NameStringId));
    Ctrl<QLineEdit>(IDC_NET_NAME)->setText(QString::fromStdWString(name));
    Ctrl<QCheckBox>(IDC_NET_BUZZER)->setChecked(cfg->GetBuzzer() != 0);
    Ctrl<QCheckBox>(IDC_NET_FILE_NAME)->setChecked(cfg->GetRecCFname() != 0);

    RecFileNameCfg rec;
    cfg->GetParam(IDeviceCfg::ParamRecCFname, &rec, sizeof(rec));
    Ctrl<QCheckBox>(IDC_NET_FILE_SN)->setChecked(rec.UseSn != 0);
    Ctrl<QCheckBox>(IDC_NET_FILE_CSN)->setChecked(rec.UseCsn != 0);
    Ctrl<QLineEdit>(IDC_NET_FILE_TEXT)->setText(QString::fromStdWString(AnsiToWide(rec.Keyword)));
}

void CCANSettingsNet::SaveConfig() {
    IDeviceCfg* cfg = Cfg();
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->SaveChannel();
    auto ticked = [this](int id) { return Ctrl<QCheckBox>(id)->isChecked() ? 1 : 0; };
    cfg->SetRcErr(static_cast<BYTE>(ticked(IDC_NET_RC_ERR)));
    cfg->SetCanMer(ticked(IDC_NET_MERGE));
    cfg->SetDevName(CleanDeviceName(Ctrl<QLineEdit>(IDC_NET_NAME)->text().toStdWString()));
    cfg->SetBuzzer(ticked(IDC_NET_BUZZER));
    cfg->SetRecCFname(ticked(IDC_NET_FILE_NAME));

    RecFileNameCfg rec;
    rec.UseSn = ticked(IDC_NET_FILE_SN);
    rec.UseCsn = ticked(IDC_NET_FILE_CSN);
    rec.Keyword = WideToAnsi(CleanFileNameText(Ctrl<QLineEdit>(IDC_NET_FILE_TEXT)->text().toStdWString()));
    cfg->SetParam(IDeviceCfg::ParamRecCFname, &rec, sizeof(rec));
}

void CCANSettingsNet::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->UpdateLanguage();
    m_tabs->Retext();
}
