#include "app/pages/network/DialogCANFDForwarder.h"

#include "app/GenGlobal.h"
#include "app/Utility.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/logic/NetRules.h"
#include "app/pages/network/CANFDForwarderIds.h"
#include "app/pages/network/DialogChnlSelect.h"
#include "app/pages/network/NetFormRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kModeRadios[] = {IDC_FWD_TCP_SERVER, IDC_FWD_TCP_CLIENT, IDC_FWD_UDP};
// What the protocol choice switches: error channels and compression.
constexpr int kProtocolGoverned[] = {IDC_FWD_ERR_LABEL, IDC_FWD_ERR_CHANNELS, IDC_FWD_PICK_ERR_CHANNELS,
                                     IDC_FWD_COMPRESS, IDC_FWD_COMPRESS_SIZE_LABEL, IDC_FWD_COMPRESS_TIMEOUT_LABEL,
                                     IDC_FWD_COMPRESS_SIZE_HINT, IDC_FWD_COMPRESS_TIMEOUT_HINT, IDC_FWD_COMPRESS_SIZE,
                                     IDC_FWD_COMPRESS_TIMEOUT};
constexpr int kCompressCtrls[] = {IDC_FWD_COMPRESS, IDC_FWD_COMPRESS_SIZE_LABEL, IDC_FWD_COMPRESS_TIMEOUT_LABEL,
                                  IDC_FWD_COMPRESS_SIZE_HINT, IDC_FWD_COMPRESS_TIMEOUT_HINT, IDC_FWD_COMPRESS_SIZE,
                                  IDC_FWD_COMPRESS_TIMEOUT};

bool UsbModel(int type) { return type >= 22 && type <= 24; }
// The USB models with a modem forward as TCP client only.
bool ClientOnlyModel(int type) { return type == 22 || type == 23; }

}  // namespace

CDialogCANFDForwarder::CDialogCANFDForwarder(int channelCount, int deviceType, const CANFDForwarderCfg& rule,
                                             std::vector<ComboItem> interfaces, QWidget* parent)
    : CBaseDlg(IDD_CANFD_FORWARDER_DLG, parent),
      m_channels(channelCount),
      m_type(deviceType),
      m_rule(rule),
      m_interfaces(std::move(interfaces)) {}

CANFDForwarderCfg CDialogCANFDForwarder::NewRule() {
    CANFDForwarderCfg rule;
    rule.SetDefaults();
    rule.Protocol = 0;
    return rule;
}

void CDialogCANFDForwarder::BuildDialog() {
    auto label = [this](int id) { return AddRowLabel(*this, id); };
    auto number = [this](int id, NumberRule rule) {
        auto* e = AddCtrl<CRangeNumber>(id);
        e->SetRule(rule);
        return e;
    };

    auto* form = new QFormLayout;
    form->addRow(label(IDC_FWD_PROTOCOL_LABEL), AddCtrl<QComboBox>(IDC_FWD_PROTOCOL));
    auto* enable = AddCtrl<QCheckBox>(IDC_FWD_ENABLE);
    BindTemplateText(IDC_FWD_ENABLE);
    form->addRow(QString(), enable);

    auto* modes = AddRadioRow(*this, this, {IDC_FWD_TCP_SERVER, IDC_FWD_TCP_CLIENT, IDC_FWD_UDP});
    for (int id : kModeRadios) {
        BindTemplateText(id);
        connect(Ctrl<QRadioButton>(id), &QRadioButton::clicked, this, [this] {
            UpdateModeEnable();
            ClampLocalPort();
        });
    }
    form->addRow(label(IDC_FWD_MODE_LABEL), modes);
    form->addRow(label(IDC_FWD_NIC_LABEL), AddCtrl<QComboBox>(IDC_FWD_NIC));

    auto* localPort = number(IDC_FWD_LOCAL_PORT, {.min = 0, .max = 65535});
    form->addRow(label(IDC_FWD_LOCAL_PORT_LABEL), FieldWithTail(localPort, label(IDC_FWD_LOCAL_PORT_HINT)));
    form->addRow(label(IDC_FWD_REMOTE_IP_LABEL), AddCtrl<QLineEdit>(IDC_FWD_REMOTE_IP));
    auto* remotePort = number(IDC_FWD_REMOTE_PORT, {.min = 1, .max = 65535});
    form->addRow(label(IDC_FWD_REMOTE_PORT_LABEL), FieldWithTail(remotePort, label(IDC_FWD_REMOTE_PORT_HINT)));
    // 0 disables the time-out.
    auto* timeout = number(IDC_FWD_TIMEOUT, {.min = 100, .max = 65535, .zeroIsOff = true});
    form->addRow(label(IDC_FWD_TIMEOUT_LABEL), FieldWithTail(timeout, AddCtrl<QLabel>(IDC_FWD_TIMEOUT_HINT)));

    auto channelRow = [&](int labelId, int textId, int buttonId, bool errors) {
        auto* text = AddCtrl<QLineEdit>(textId);
        text->setReadOnly(true);
        auto* button = AddCtrl<QPushButton>(buttonId);
        BindTemplateText(buttonId);
        connect(button, &QPushButton::clicked, this, [this, errors] { PickChannels(errors); });
        form->addRow(label(labelId), FieldWithTail(text, button));
    };
    channelRow(IDC_FWD_CHANNELS_LABEL, IDC_FWD_CHANNELS, IDC_FWD_PICK_CHANNELS, false);
    channelRow(IDC_FWD_ERR_LABEL, IDC_FWD_ERR_CHANNELS, IDC_FWD_PICK_ERR_CHANNELS, true);
    form->addRow(label(IDC_FWD_BUFFER_LABEL), AddCtrl<QComboBox>(IDC_FWD_BUFFER));

    auto* multicast = AddCtrl<QCheckBox>(IDC_FWD_MULTICAST);
    BindTemplateText(IDC_FWD_MULTICAST);
    form->addRow(QString(), multicast);
    form->addRow(label(IDC_FWD_MULTICAST_LABEL), AddCtrl<QLineEdit>(IDC_FWD_MULTICAST_ADDR));
    auto* compress = AddCtrl<QCheckBox>(IDC_FWD_COMPRESS);
    BindTemplateText(IDC_FWD_COMPRESS);
    form->addRow(QString(), compress);
    auto* size = number(IDC_FWD_COMPRESS_SIZE, {.min = 10, .max = 600});
    form->addRow(label(IDC_FWD_COMPRESS_SIZE_LABEL), FieldWithTail(size, label(IDC_FWD_COMPRESS_SIZE_HINT)));
    auto* ctimeout = number(IDC_FWD_COMPRESS_TIMEOUT, {.min = 500, .max = 60000});
    form->addRow(label(IDC_FWD_COMPRESS_TIMEOUT_LABEL), FieldWithTail(ctimeout, label(IDC_FWD_COMPRESS_TIMEOUT_HINT)));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(AddOkCancelRow(*this, [this] { OnOK(); }));

    connect(timeout, &QLineEdit::textChanged, this, [this] { UpdateTimeoutHint(); });
    connect(Ctrl<QComboBox>(IDC_FWD_PROTOCOL), qOverload<int>(&QComboBox::activated), this,
            [this] { UpdateProtocolEnable(); });
    connect(multicast, &QCheckBox::clicked, this, [this] { UpdateMulticastEnable(); });
    connect(compress, &QCheckBox::clicked, this, [this] { UpdateCompressEnable(); });
}

void CDialogCANFDForwarder::FillProtocols() {
    auto* combo = Ctrl<QComboBox>(IDC_FWD_PROTOCOL);
    const DWORD selected = combo->currentIndex() >= 0 ? GetComboSelData(combo) : 0;
    combo->clear();
    for (const ComboItem& item : m_protocols)
        AddComboItem(combo, item.value, QString::fromStdWString(LoadLangString(item.stringId)));
    SelectComboByData(combo, selected);
}

BOOL CDialogCANFDForwarder::OnDialogInit() {
    auto* nic = Ctrl<QComboBox>(IDC_FWD_NIC);
    nic->clear();
    for (const ComboItem& item : m_interfaces)
        AddComboItem(nic, item.value, QString::fromStdWString(LoadLangString(item.stringId)));
    FillComboFromTable(Ctrl<QComboBox>(IDC_FWD_BUFFER), ForwarderBufferOptions(), 0);
    m_protocols = ForwarderProtocols(m_type);
    Ctrl<QComboBox>(IDC_FWD_PROTOCOL)->clear();
    FillProtocols();
    UpdateProtocolEnable();
    SetForwarderCfg();
    if (UsbModel(m_type))
        for (int id : kCompressCtrls) GetDlgItem(id)->setEnabled(false);
    if (ClientOnlyModel(m_type)) {
        for (int id : kModeRadios) GetDlgItem(id)->setEnabled(false);
        Ctrl<QRadioButton>(IDC_FWD_TCP_CLIENT)->setChecked(true);
        UpdateModeEnable();
    }
    return TRUE;
}

void CDialogCANFDForwarder::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    auto* nic = Ctrl<QComboBox>(IDC_FWD_NIC);
    for (int i = 0; i < nic->count() && i < static_cast<int>(m_interfaces.size()); ++i)
        nic->setItemText(i, QString::fromStdWString(LoadLangString(m_interfaces[static_cast<size_t>(i)].stringId)));
    RetextComboFromTable(Ctrl<QComboBox>(IDC_FWD_BUFFER), ForwarderBufferOptions());
    FillProtocols();
    UpdateTimeoutHint();
}

int CDialogCANFDForwarder::Mode() const {
    for (int i = 0; i < 3; ++i)
        if (Ctrl<QRadioButton>(kModeRadios[i])->isChecked()) return i;
    return ForwardTcpClient;
}

void CDialogCANFDForwarder::SetForwarderCfg() {
    Ctrl<QCheckBox>(IDC_FWD_ENABLE)->setChecked(m_rule.Enable != 0);
    const int mode = (m_rule.Mode >= 0 && m_rule.Mode <= 2) ? m_rule.Mode : ForwardTcpClient;
    Ctrl<QRadioButton>(kModeRadios[mode])->setChecked(true);
    SelectComboByData(Ctrl<QComboBox>(IDC_FWD_PROTOCOL), static_cast<DWORD>(m_rule.Protocol));
    UpdateProtocolEnable();
    SelectComboByData(Ctrl<QComboBox>(IDC_FWD_NIC), static_cast<DWORD>(m_rule.NICSel));
    Ctrl<CRangeNumber>(IDC_FWD_LOCAL_PORT)->setText(QString::number(m_rule.LocalPort));
    Ctrl<CRangeNumber>(IDC_FWD_REMOTE_PORT)->setText(QString::number(m_rule.RemotePort));
    Ctrl<CRangeNumber>(IDC_FWD_TIMEOUT)->setText(QString::number(m_rule.DCTimeout));
    Ctrl<QLineEdit>(IDC_FWD_REMOTE_IP)->setText(QString::fromStdWString(AnsiToWide(m_rule.RemoteIP)));
    Ctrl<QLineEdit>(IDC_FWD_MULTICAST_ADDR)->setText(QString::fromStdWString(AnsiToWide(m_rule.MutiAddr)));
    Ctrl<QLineEdit>(IDC_FWD_CHANNELS)->setText(QString::fromStdWString(ChannelMaskToText(m_channels, m_rule.ChnFlag)));
    Ctrl<QLineEdit>(IDC_FWD_ERR_CHANNELS)
        ->setText(QString::fromStdWString(ChannelMaskToText(m_channels, m_rule.ErrFlag)));
    SelectComboByData(Ctrl<QComboBox>(IDC_FWD_BUFFER), static_cast<DWORD>(m_rule.RcvBufMode));
    Ctrl<QCheckBox>(IDC_FWD_MULTICAST)->setChecked(m_rule.MutiEn != 0);
    Ctrl<QCheckBox>(IDC_FWD_COMPRESS)->setChecked(m_rule.CompressEn != 0);
    Ctrl<CRangeNumber>(IDC_FWD_COMPRESS_SIZE)->setText(QString::number(m_rule.CompressSize));
    Ctrl<CRangeNumber>(IDC_FWD_COMPRESS_TIMEOUT)->setText(QString::number(m_rule.CompressTimeout));
    UpdateModeEnable();
    UpdateCompressEnable();
    UpdateTimeoutHint();
}

void CDialogCANFDForwarder::GetForwarderCfg() {
    m_rule.Enable = Ctrl<QCheckBox>(IDC_FWD_ENABLE)->isChecked() ? 1 : 0;
    m_rule.Protocol = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_FWD_PROTOCOL)));
    m_rule.Mode = Mode();
    if (Ctrl<QComboBox>(IDC_FWD_NIC)->currentIndex() >= 0)
        m_rule.NICSel = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_FWD_NIC)));
    m_rule.LocalPort = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_FWD_LOCAL_PORT)->Value());
    m_rule.RemotePort = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_FWD_REMOTE_PORT)->Value());
    m_rule.DCTimeout = ClampForwardTimeout(Ctrl<CRangeNumber>(IDC_FWD_TIMEOUT)->Value());
    m_rule.CompressSize = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_FWD_COMPRESS_SIZE)->Value());
    m_rule.CompressTimeout = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_FWD_COMPRESS_TIMEOUT)->Value());
    m_rule.RemoteIP = WideToAnsi(Ctrl<QLineEdit>(IDC_FWD_REMOTE_IP)->text().toStdWString());
    m_rule.MutiAddr = WideToAnsi(Ctrl<QLineEdit>(IDC_FWD_MULTICAST_ADDR)->text().toStdWString());
    m_rule.RcvBufMode = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_FWD_BUFFER)));
    m_rule.MutiEn = Ctrl<QCheckBox>(IDC_FWD_MULTICAST)->isChecked() ? 1 : 0;
    m_rule.CompressEn = Ctrl<QCheckBox>(IDC_FWD_COMPRESS)->isChecked() ? 1 : 0;
}

void CDialogCANFDForwarder::UpdateProtocolEnable() {
    const DWORD protocol = GetComboSelData(Ctrl<QComboBox>(IDC_FWD_PROTOCOL));
    // Protocol 2 leaves the controls as they are.
    if (protocol != 0 && protocol != 1) return;
    for (int id : kProtocolGoverned) GetDlgItem(id)->setEnabled(protocol == 0);
    if (protocol == 0) UpdateCompressEnable();
}

void CDialogCANFDForwarder::UpdateModeEnable() {
    const int mode = Mode();
    for (int id : {IDC_FWD_REMOTE_IP, IDC_FWD_REMOTE_PORT}) GetDlgItem(id)->setEnabled(mode != ForwardTcpServer);
    GetDlgItem(IDC_FWD_MULTICAST)->setEnabled(mode == ForwardUdp);
    UpdateMulticastEnable();
}

void CDialogCANFDForwarder::UpdateMulticastEnable() {
    GetDlgItem(IDC_FWD_MULTICAST_ADDR)
        ->setEnabled(Mode() == ForwardUdp && Ctrl<QCheckBox>(IDC_FWD_MULTICAST)->isChecked());
}

void CDialogCANFDForwarder::UpdateCompressEnable() {
    const bool on = Ctrl<QCheckBox>(IDC_FWD_COMPRESS)->isChecked() && GetDlgItem(IDC_FWD_COMPRESS)->isEnabled();
    for (int id : {IDC_FWD_COMPRESS_SIZE, IDC_FWD_COMPRESS_TIMEOUT}) GetDlgItem(id)->setEnabled(on);
}

void CDialogCANFDForwarder::UpdateTimeoutHint() {
    const auto value = Ctrl<CRangeNumber>(IDC_FWD_TIMEOUT)->Value();
    Ctrl<QLabel>(IDC_FWD_TIMEOUT_HINT)->setText(QString::fromStdWString(ForwardTimeoutHint(static_cast<int>(value))));
}

void CDialogCANFDForwarder::PickChannels(bool errors) {
    std::uint32_t& mask = errors ? m_rule.ErrFlag : m_rule.ChnFlag;
    CDialogChnlSelect dlg(m_channels, mask, this);
    if (dlg.DoModal() != IDOK) return;
    mask = dlg.GetMask();
    Ctrl<QLineEdit>(errors ? IDC_FWD_ERR_CHANNELS : IDC_FWD_CHANNELS)
        ->setText(QString::fromStdWString(ChannelMaskToText(m_channels, mask)));
}

void CDialogCANFDForwarder::ClampLocalPort() {
    // Port 0 ("any port") is for a TCP client only: a server or UDP rule needs a real port.
    auto* port = Ctrl<CRangeNumber>(IDC_FWD_LOCAL_PORT);
    port->SetRange(ForwardLocalPortMin(Mode()), 65535);
    port->OnEnKillFocus();
}

void CDialogCANFDForwarder::OnOK() {
    ClampLocalPort();
    for (int id : {IDC_FWD_REMOTE_PORT, IDC_FWD_TIMEOUT}) Ctrl<CRangeNumber>(id)->OnEnKillFocus();
    GetForwarderCfg();
    if (const UINT message = CheckForwarder(m_rule)) {
        ShowNoticeMessageById(this, message);
        return;
    }
    accept();
}
