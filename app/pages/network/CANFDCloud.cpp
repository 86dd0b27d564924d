#include "app/pages/network/CANFDCloud.h"

#include "app/GenGlobal.h"
#include "app/Utility.h"
#include "app/comm/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/network/CANFDCloudIds.h"
#include "app/pages/network/DialogChnlSelect.h"
#include "app/pages/network/NetFormRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr ComboItem kUploadModes[] = {{0, 917}, {1, 918}};
constexpr int kSavingMode = 1;  // compressed upload
constexpr const char* kEth = "eth0";
constexpr const char* kMobile = "eth2";
constexpr const char* kWifi = "eth1";

}  // namespace

CCANFDCloud::CCANFDCloud(QWidget* parent) : CFormPage(IDD_CANFD_CLOUD_PAGE, IDD_CANFD_CLOUD_TEMPLATE, parent) {
    m_cfg.SetDefaults();
    auto label = [this](int id, UINT text, QWidget* parent) { return AddRowLabel(*this, id, text, parent); };
    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_CLOUD_ENABLE);
    BindText(enable, 771);
    layout->addWidget(enable);

    auto* server = AddCtrl<QGroupBox>(IDC_CLOUD_SERVER_GROUP);
    BindText(server, 1026);
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(label(IDC_CLOUD_URL_LABEL, 1027, server), AddCtrl<QLineEdit>(IDC_CLOUD_URL, server));
    auto* port = AddCtrl<CRangeNumber>(IDC_CLOUD_PORT, server);
    port->SetRule({.min = 1, .max = 65535});
    serverForm->addRow(label(IDC_CLOUD_PORT_LABEL, 877, server), port);
    auto* nics = new QHBoxLayout;
    for (auto [id, text] : {std::pair{IDC_CLOUD_ETH, 1077u}, std::pair{IDC_CLOUD_4G, 0u}, std::pair{IDC_CLOUD_WIFI, 0u}}) {
        auto* box = AddCtrl<QCheckBox>(id, server);
        if (text) BindText(box, text);
        else BindTemplateText(id);
        nics->addWidget(box);
    }
    nics->addStretch(1);
    serverForm->addRow(label(IDC_CLOUD_NIC_LABEL, 1152, server), nics);
    layout->addWidget(server);

    auto channelGroup = [&](int groupId, UINT title, int labelId, UINT labelText, int textId, int buttonId,
                            bool upload) {
        auto* group = AddCtrl<QGroupBox>(groupId);
        BindText(group, title);
        auto* form = new QFormLayout(group);
        auto* text = AddCtrl<QLineEdit>(textId, group);
        text->setReadOnly(true);
        auto* button = AddCtrl<QPushButton>(buttonId, group);
        BindText(button, 1030);
        connect(button, &QPushButton::clicked, this, [this, upload] { PickChannels(upload); });
        form->addRow(label(labelId, labelText, group), FieldWithTail(text, button));
        layout->addWidget(group);
        return form;
    };
    channelGroup(IDC_CLOUD_DOWN_GROUP, 1028, IDC_CLOUD_DOWN_LABEL, 1029, IDC_CLOUD_DOWN, IDC_CLOUD_PICK_DOWN, false);
    QFormLayout* up =
        channelGroup(IDC_CLOUD_UP_GROUP, 1031, IDC_CLOUD_UP_LABEL, 1033, IDC_CLOUD_UP, IDC_CLOUD_PICK_UP, true);
    QWidget* upGroup = GetDlgItem(IDC_CLOUD_UP_GROUP);
    auto* mode = AddCtrl<QComboBox>(IDC_CLOUD_MODE, upGroup);
    BindCombo(mode, kUploadModes, kSavingMode);
    up->insertRow(0, label(IDC_CLOUD_MODE_LABEL, 1032, upGroup), mode);
    auto* size = AddCtrl<CRangeNumber>(IDC_CLOUD_SIZE, upGroup);
    size->SetRule({.min = 1, .max = 65});
    up->addRow(label(IDC_CLOUD_SIZE_LABEL, 1034, upGroup), FieldWithTail(size, label(IDC_CLOUD_SIZE_HINT, 1035, upGroup)));
    auto* timeout = AddCtrl<CRangeNumber>(IDC_CLOUD_TIMEOUT, upGroup);
    timeout->SetRule({.min = 500, .max = 60000});
    up->addRow(label(IDC_CLOUD_TIMEOUT_LABEL, 1036, upGroup),
               FieldWithTail(timeout, label(IDC_CLOUD_TIMEOUT_HINT, 1037, upGroup)));

    auto* gps = AddCtrl<QCheckBox>(IDC_CLOUD_GPS);
    BindText(gps, 685);
    layout->addWidget(gps);
    layout->addStretch(1);
    setMaximumWidth(fontMetrics().averageCharWidth() * 100);

    connect(mode, qOverload<int>(&QComboBox::activated), this, [this] { UpdateCompressEnable(); });
}

void CCANFDCloud::ApplyModelState() {
    m_cloudLink = GetDeviceMgr()->GetConnKind() != DevConnCloud ? 1 : 0;
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    if (const DeviceModelRow* row = ModelRowOf(type)) {
        m_channels = row->CanCount;
        m_mobile = row->HasMobile;
        m_wifi = row->HasWifi;
        m_gps = row->GnssMask & kGnssGps;
    }
    GetDlgItem(IDC_CLOUD_4G)->setEnabled(m_mobile && m_cloudLink);
    GetDlgItem(IDC_CLOUD_WIFI)->setEnabled(m_wifi && m_cloudLink);
    GetDlgItem(IDC_CLOUD_ETH)->setEnabled((m_mobile || m_wifi) && m_cloudLink);
    GetDlgItem(IDC_CLOUD_GPS)->setVisible(m_gps != 0);
    // The USB models reach the cloud one way only.
    const bool nicRow = type < 22 || type > 24;
    for (int id : {IDC_CLOUD_NIC_LABEL, IDC_CLOUD_ETH, IDC_CLOUD_4G, IDC_CLOUD_WIFI}) GetDlgItem(id)->setVisible(nicRow);
}

void CCANFDCloud::LoadConfig() {
    ApplyModelState();
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->GetCloud(&m_cfg);
    Ctrl<QCheckBox>(IDC_CLOUD_ENABLE)->setChecked(m_cfg.Enable != 0);
    Ctrl<QLineEdit>(IDC_CLOUD_URL)->setText(QString::fromStdWString(AnsiToWide(m_cfg.CloudURL)));
    Ctrl<CRangeNumber>(IDC_CLOUD_PORT)->setText(QString::number(m_cfg.CloudPort));
    for (int id : {IDC_CLOUD_ETH, IDC_CLOUD_4G, IDC_CLOUD_WIFI}) Ctrl<QCheckBox>(id)->setChecked(false);
    for (const std::string& name : m_cfg.EthName) {
        if (name == kEth) Ctrl<QCheckBox>(IDC_CLOUD_ETH)->setChecked(true);
        else if (name == kMobile) Ctrl<QCheckBox>(IDC_CLOUD_4G)->setChecked(true);
        else if (name == kWifi) Ctrl<QCheckBox>(IDC_CLOUD_WIFI)->setChecked(true);
    }
    ShowMasks();
    SelectComboByData(Ctrl<QComboBox>(IDC_CLOUD_MODE), static_cast<DWORD>(m_cfg.UpMode));
    Ctrl<CRangeNumber>(IDC_CLOUD_SIZE)->setText(QString::number(m_cfg.CompressSize / 1024));
    Ctrl<CRangeNumber>(IDC_CLOUD_TIMEOUT)->setText(QString::number(m_cfg.CompressTimeout));
    for (int id : {IDC_CLOUD_SIZE, IDC_CLOUD_TIMEOUT}) GetDlgItem(id)->setEnabled(m_cfg.UpMode == kSavingMode);
    Ctrl<QCheckBox>(IDC_CLOUD_GPS)->setChecked(m_cfg.GpsUpEnable != 0);
    for (int id : {IDC_CLOUD_ENABLE, IDC_CLOUD_URL, IDC_CLOUD_PORT}) GetDlgItem(id)->setEnabled(m_cloudLink != 0);
}

void CCANFDCloud::SaveConfig() {
    for (int id : {IDC_CLOUD_SIZE, IDC_CLOUD_TIMEOUT, IDC_CLOUD_PORT}) Ctrl<CRangeNumber>(id)->OnEnKillFocus();
    m_cfg.Enable = Ctrl<QCheckBox>(IDC_CLOUD_ENABLE)->isChecked() ? 1 : 0;
    m_cfg.EthName.clear();
    if (Ctrl<QCheckBox>(IDC_CLOUD_ETH)->isChecked()) m_cfg.EthName.emplace_back(kEth);
    if (m_mobile && Ctrl<QCheckBox>(IDC_CLOUD_4G)->isChecked()) m_cfg.EthName.emplace_back(kMobile);
    if (m_wifi && Ctrl<QCheckBox>(IDC_CLOUD_WIFI)->isChecked()) m_cfg.EthName.emplace_back(kWifi);
    if (m_cfg.EthName.empty()) {
        m_cfg.EthName.emplace_back(kEth);
        Ctrl<QCheckBox>(IDC_CLOUD_ETH)->setChecked(true);
    }
    m_cfg.CloudURL = WideToAnsi(Ctrl<QLineEdit>(IDC_CLOUD_URL)->text().toStdWString());
    m_cfg.CloudPort = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_CLOUD_PORT)->Value());
    m_cfg.UpMode = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_CLOUD_MODE)));
    m_cfg.CompressSize = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_CLOUD_SIZE)->Value() << 10);
    m_cfg.CompressTimeout = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_CLOUD_TIMEOUT)->Value());
    m_cfg.GpsUpEnable = m_gps && Ctrl<QCheckBox>(IDC_CLOUD_GPS)->isChecked() ? 1 : 0;
    CDeviceCfgMgr::GetInstance()->GetCurCfg()->SetCloud(&m_cfg);
}

void CCANFDCloud::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    ShowMasks();
}

void CCANFDCloud::ShowMasks() {
    Ctrl<QLineEdit>(IDC_CLOUD_DOWN)
        ->setText(QString::fromStdWString(ChannelMaskToText(m_channels, static_cast<UINT>(m_cfg.DownEnable))));
    Ctrl<QLineEdit>(IDC_CLOUD_UP)->setText(QString::fromStdWString(ChannelMaskToText(m_channels, m_cfg.UpEnable)));
}

void CCANFDCloud::PickChannels(bool upload) {
    const UINT mask = upload ? m_cfg.UpEnable : static_cast<UINT>(m_cfg.DownEnable);
    CDialogChnlSelect dlg(m_channels, mask, this);
    if (dlg.DoModal() != IDOK) return;
    if (upload) m_cfg.UpEnable = dlg.GetMask();
    else m_cfg.DownEnable = static_cast<std::int32_t>(dlg.GetMask());
    ShowMasks();
}

void CCANFDCloud::UpdateCompressEnable() {
    const bool saving = GetComboSelData(Ctrl<QComboBox>(IDC_CLOUD_MODE)) == kSavingMode;
    for (int id : {IDC_CLOUD_SIZE, IDC_CLOUD_TIMEOUT}) GetDlgItem(id)->setEnabled(saving);
}
