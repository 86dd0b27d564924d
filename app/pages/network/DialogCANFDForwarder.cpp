/*
 * Edits one forwarding rule in m_rule, a copy that the caller reads back after OK. The field table
 * moves most values between the rule and the controls; the two channel masks bypass it and are
 * written into m_rule as soon as they are picked. Opening fills the lists that depend on the model
 * first, then loads the rule, then sets which controls are enabled. Later clicks rerun only the
 * enable step they affect, and OK settles the number edits, saves and checks the rule before the
 * dialog closes.
 */
#include "app/pages/network/DialogCANFDForwarder.h"

#include "app/config/CANFDJson.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/DeviceModelInfo.h"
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

constexpr int kCANFDForwarderModeRadios[] = {IDC_FWD_TCP_SERVER, IDC_FWD_TCP_CLIENT, IDC_FWD_UDP};
// What the protocol choice switches: error channels and compression.
constexpr int kProtocolGoverned[] = {IDC_FWD_ERR_LABEL, IDC_FWD_ERR_CHANNELS, IDC_FWD_PICK_ERR_CHANNELS,
                                     IDC_FWD_COMPRESS, IDC_FWD_COMPRESS_SIZE_LABEL, IDC_FWD_COMPRESS_TIMEOUT_LABEL,
                                     IDC_FWD_COMPRESS_SIZE_HINT, IDC_FWD_COMPRESS_TIMEOUT_HINT, IDC_FWD_COMPRESS_SIZE,
                                     IDC_FWD_COMPRESS_TIMEOUT};
// The part of kProtocolGoverned that deals with compression, kept apart because USB models have it
// disabled whatever the rule's protocol is when the dialog opens.
constexpr int kCompressCtrls[] = {IDC_FWD_COMPRESS, IDC_FWD_COMPRESS_SIZE_LABEL, IDC_FWD_COMPRESS_TIMEOUT_LABEL,
                                  IDC_FWD_COMPRESS_SIZE_HINT, IDC_FWD_COMPRESS_TIMEOUT_HINT, IDC_FWD_COMPRESS_SIZE,
                                  IDC_FWD_COMPRESS_TIMEOUT};

// Pairs each radio with the mode value stored in the rule. The field table and Mode() both use it,
// so what is saved and what drives the enabled states can't drift apart.
constexpr RadioItem kModes[] = {{IDC_FWD_TCP_SERVER, ForwardTcpServer}, {IDC_FWD_TCP_CLIENT, ForwardTcpClient},
                                {IDC_FWD_UDP, ForwardUdp}};
// The table needs one fixed range, so it takes the widest, with 0 included. ClampLocalPort raises
// the lower end to suit the mode chosen.
constexpr NumberRule kLocalPortRule{.min = 0, .max = 65535};  // the lowest follows the mode
constexpr NumberRule kRemotePortRule{.min = 1, .max = 65535};
// In 10 ms units the lowest real time-out, 100, is 1 second and the highest, 65535, is about 655
// seconds. zeroIsOff admits 0 although it lies below the minimum.
constexpr NumberRule kCANFDForwarderTimeoutRule{.min = 100, .max = 65535, .zeroIsOff = true};  // 10 ms units; 0: none
constexpr NumberRule kCompressSizeRule{.min = 10, .max = 600};                   // frames
constexpr NumberRule kCompressTimeoutRule{.min = 500, .max = 60000};             // ms

bool UsbModel(int type) { return IsCanFdUsbModel(type); }
bool ClientOnlyModel(int type) { return GetModelTraits(type).ForwardsAsClientOnly; }

}  // namespace

CDialogCANFDForwarder::CDialogCANFDForwarder(int channelCount, int deviceType, const CANFDForwarderCfg& rule,
                                             std::vector<ComboItem> interfaces, QWidget* parent)
    : CBaseDlg(IDD_CANFD_FORWARDER_DLG, parent),
      m_channels(channelCount),
      m_type(deviceType),
      m_rule(rule),
      m_interfaces(std::move(interfaces)) {}

// The table is static and shared by all instances, so it holds nothing about one device. That is
// why the protocol and interface combos get an empty item list here: their entries depend on the
// model or the caller and are filled in by the dialog.
const CFieldTable<CANFDForwarderCfg>& CDialogCANFDForwarder::Fields() {
    // The channel masks are picked in their own dialog.
    using R = CANFDForwarderCfg;
    static const auto table =
        CFieldTable<R>(ForwarderDesc(), ForwarderListDesc().PlaceOf(TheList))
            .Combo(IDC_FWD_PROTOCOL, &R::Protocol, {}).PageItems().Label(IDC_FWD_PROTOCOL_LABEL)
            .Check(IDC_FWD_ENABLE, &R::Enable)
            .Radio(kModes, &R::Mode).Label(IDC_FWD_MODE_LABEL)
            .Combo(IDC_FWD_NIC, &R::NICSel, {}).PageItems().Label(IDC_FWD_NIC_LABEL)
            .Number(IDC_FWD_LOCAL_PORT, &R::LocalPort, kLocalPortRule).Label(IDC_FWD_LOCAL_PORT_LABEL)
            .Text(IDC_FWD_REMOTE_IP, &R::RemoteIP).Label(IDC_FWD_REMOTE_IP_LABEL)
            .Number(IDC_FWD_REMOTE_PORT, &R::RemotePort, kRemotePortRule).Label(IDC_FWD_REMOTE_PORT_LABEL)
            .Number(IDC_FWD_TIMEOUT, &R::DCTimeout, kCANFDForwarderTimeoutRule).Label(IDC_FWD_TIMEOUT_LABEL)
            .Combo(IDC_FWD_BUFFER, &R::RcvBufMode, ForwarderBufferOptions()).Label(IDC_FWD_BUFFER_LABEL)
            .Check(IDC_FWD_MULTICAST, &R::MutiEn)
            .Text(IDC_FWD_MULTICAST_ADDR, &R::MutiAddr).Label(IDC_FWD_MULTICAST_LABEL)
            .Check(IDC_FWD_COMPRESS, &R::CompressEn)
            .Number(IDC_FWD_COMPRESS_SIZE, &R::CompressSize, kCompressSizeRule).Label(IDC_FWD_COMPRESS_SIZE_LABEL)
            .Number(IDC_FWD_COMPRESS_TIMEOUT, &R::CompressTimeout, kCompressTimeoutRule)
            .Label(IDC_FWD_COMPRESS_TIMEOUT_LABEL);
    return table;
}

// Protocol is set after SetDefaults so that it wins over whatever default was put there. With
// protocol 0 the error channels and compression are available.
CANFDForwarderCfg CDialogCANFDForwarder::NewRule() {
    CANFDForwarderCfg rule;
    rule.SetDefaults();
    rule.Protocol = 0;
    return rule;
}

void CDialogCANFDForwarder::BuildDialog() {
    auto label = [this](int id) { return AddCtrl<QLabel>(id); };

    auto* form = new QFormLayout;
    form->addRow(label(IDC_FWD_PROTOCOL_LABEL), AddCtrl<QComboBox>(IDC_FWD_PROTOCOL));
    auto* enable = AddCtrl<QCheckBox>(IDC_FWD_ENABLE);
    form->addRow(QString(), enable);

    auto* modes = AddRadioRow(*this, this, {IDC_FWD_TCP_SERVER, IDC_FWD_TCP_CLIENT, IDC_FWD_UDP});
    for (int id : kCANFDForwarderModeRadios) {
        // clicked is sent for user clicks only, not for setChecked. Loading a rule therefore
        // doesn't clamp the port, and code that checks a radio itself must call UpdateModeEnable
        // afterwards.
        connect(Ctrl<QRadioButton>(id), &QRadioButton::clicked, this, [this] {
            UpdateModeEnable();
            ClampLocalPort();
        });
    }
    form->addRow(label(IDC_FWD_MODE_LABEL), modes);
    form->addRow(label(IDC_FWD_NIC_LABEL), AddCtrl<QComboBox>(IDC_FWD_NIC));

    form->addRow(label(IDC_FWD_LOCAL_PORT_LABEL),
                 FieldWithTail(AddCtrl<CRangeNumber>(IDC_FWD_LOCAL_PORT), AddRowLabel(*this, IDC_FWD_LOCAL_PORT_HINT)));
    form->addRow(label(IDC_FWD_REMOTE_IP_LABEL), AddCtrl<QLineEdit>(IDC_FWD_REMOTE_IP));
    form->addRow(label(IDC_FWD_REMOTE_PORT_LABEL),
                 FieldWithTail(AddCtrl<CRangeNumber>(IDC_FWD_REMOTE_PORT), AddRowLabel(*this, IDC_FWD_REMOTE_PORT_HINT)));
    auto* timeout = AddCtrl<CRangeNumber>(IDC_FWD_TIMEOUT);
    form->addRow(label(IDC_FWD_TIMEOUT_LABEL), FieldWithTail(timeout, AddCtrl<QLabel>(IDC_FWD_TIMEOUT_HINT)));

    // One row for normal and error channels alike. The text is read-only because it is only a
    // rendering of the mask; the button is the way to change it. The click handler copies the
    // errors flag, since it outlives this local lambda.
    auto channelRow = [&](int labelId, int textId, int buttonId, bool errors) {
        auto* text = AddCtrl<QLineEdit>(textId);
        text->setReadOnly(true);
        auto* button = AddCtrl<QPushButton>(buttonId);
        BindTemplateText(buttonId);
        connect(button, &QPushButton::clicked, this, [this, errors] { PickChannels(errors); });
        form->addRow(AddRowLabel(*this, labelId), FieldWithTail(text, button));
    };
    channelRow(IDC_FWD_CHANNELS_LABEL, IDC_FWD_CHANNELS, IDC_FWD_PICK_CHANNELS, false);
    channelRow(IDC_FWD_ERR_LABEL, IDC_FWD_ERR_CHANNELS, IDC_FWD_PICK_ERR_CHANNELS, true);
    form->addRow(label(IDC_FWD_BUFFER_LABEL), AddCtrl<QComboBox>(IDC_FWD_BUFFER));

    auto* multicast = AddCtrl<QCheckBox>(IDC_FWD_MULTICAST);
    form->addRow(QString(), multicast);
    form->addRow(label(IDC_FWD_MULTICAST_LABEL), AddCtrl<QLineEdit>(IDC_FWD_MULTICAST_ADDR));
    auto* compress = AddCtrl<QCheckBox>(IDC_FWD_COMPRESS);
    form->addRow(QString(), compress);
    form->addRow(label(IDC_FWD_COMPRESS_SIZE_LABEL), FieldWithTail(AddCtrl<CRangeNumber>(IDC_FWD_COMPRESS_SIZE),
                                                                 AddRowLabel(*this, IDC_FWD_COMPRESS_SIZE_HINT)));
    form->addRow(label(IDC_FWD_COMPRESS_TIMEOUT_LABEL),
                 FieldWithTail(AddCtrl<CRangeNumber>(IDC_FWD_COMPRESS_TIMEOUT),
                               AddRowLabel(*this, IDC_FWD_COMPRESS_TIMEOUT_HINT)));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(AddOkCancelRow(*this, [this] { OnOK(); }));
    // Comes after all rows are built, because the table looks up its controls by id on this
    // dialog.
    Fields().Prepare(*this);

    // textChanged also fires when the program sets the text, so the hint follows typing and
    // corrected values alike.
    connect(timeout, &QLineEdit::textChanged, this, [this] { UpdateTimeoutHint(); });
    // activated is sent only when the user picks an entry, so clearing and refilling the list in
    // FillProtocols doesn't switch controls on or off.
    connect(Ctrl<QComboBox>(IDC_FWD_PROTOCOL), qOverload<int>(&QComboBox::activated), this,
            [this] { UpdateProtocolEnable(); });
    connect(multicast, &QCheckBox::clicked, this, [this] { UpdateMulticastEnable(); });
    connect(compress, &QCheckBox::clicked, this, [this] { UpdateCompressEnable(); });
}

// Rebuilds the list in the current language and restores the choice by its value, not its
// position. With nothing selected, value 0 is looked for.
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
    m_protocols = ForwarderProtocols(m_type);
    // Emptied first so that FillProtocols finds no current entry and starts from value 0; the
    // rule's own protocol is selected afterwards by SetForwarderCfg.
    Ctrl<QComboBox>(IDC_FWD_PROTOCOL)->clear();
    FillProtocols();
    UpdateProtocolEnable();
    // Both combos must be filled by now, since loading can only select an entry that exists.
    SetForwarderCfg();
    // Has to follow SetForwarderCfg, whose enable updates would switch these controls on again for
    // protocol 0.
    if (UsbModel(m_type))
        for (int id : kCompressCtrls) GetDlgItem(id)->setEnabled(false);
    if (ClientOnlyModel(m_type)) {
        for (int id : kCANFDForwarderModeRadios) GetDlgItem(id)->setEnabled(false);
        // Replaces the mode loaded from the rule, and OK then saves TCP client. No click is sent,
        // so the remote and multicast controls are updated by hand in the next line.
        Ctrl<QRadioButton>(IDC_FWD_TCP_CLIENT)->setChecked(true);
        UpdateModeEnable();
    }
    return TRUE;
}

// The interface entries are renamed in place, which keeps the selection. They were added in the
// order of m_interfaces, so the index matches in both; the loop stops at the shorter of the two.
void CDialogCANFDForwarder::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    auto* nic = Ctrl<QComboBox>(IDC_FWD_NIC);
    for (int i = 0; i < nic->count() && i < static_cast<int>(m_interfaces.size()); ++i)
        nic->setItemText(i, QString::fromStdWString(LoadLangString(m_interfaces[static_cast<size_t>(i)].stringId)));
    FillProtocols();
    UpdateTimeoutHint();
}

// Falls back to TCP client when no radio is checked, as with a stored mode that matches none of
// the three.
int CDialogCANFDForwarder::Mode() const {
    for (const RadioItem& r : kModes)
        if (Ctrl<QRadioButton>(r.ctrlId)->isChecked()) return r.value;
    return ForwardTcpClient;
}

// The order matters: the enable steps read the controls, so the table loads first. Compression
// comes after the protocol because it also looks at whether its check box is enabled. The two
// channel texts are set by hand because the table leaves the masks out.
void CDialogCANFDForwarder::SetForwarderCfg() {
    Fields().Load(*this, m_rule);
    UpdateProtocolEnable();
    Ctrl<QLineEdit>(IDC_FWD_CHANNELS)->setText(QString::fromStdWString(ChannelMaskToText(m_channels, m_rule.ChnFlag)));
    Ctrl<QLineEdit>(IDC_FWD_ERR_CHANNELS)
        ->setText(QString::fromStdWString(ChannelMaskToText(m_channels, m_rule.ErrFlag)));
    UpdateModeEnable();
    UpdateCompressEnable();
    UpdateTimeoutHint();
}

// Overwrites only the fields in the table. ChnFlag and ErrFlag are already current in m_rule,
// because PickChannels writes them directly.
void CDialogCANFDForwarder::GetForwarderCfg() { Fields().Save(*this, m_rule); }

void CDialogCANFDForwarder::UpdateProtocolEnable() {
    const DWORD protocol = GetComboSelData(Ctrl<QComboBox>(IDC_FWD_PROTOCOL));
    // Protocol 2 leaves the controls as they are.
    if (protocol != 0 && protocol != 1) return;
    // Protocol 0 enables the whole group, including the compression size and time-out even if
    // compression is unchecked. The next line takes those two back when needed; for protocol 1
    // everything is already off.
    for (int id : kProtocolGoverned) GetDlgItem(id)->setEnabled(protocol == 0);
    if (protocol == 0) UpdateCompressEnable();
}

// A TCP server waits for connections, so it has no remote address or port to enter; client and UDP
// do. The multicast address depends on both the mode and its check box, so its own update runs
// last.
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
    // A checked box that is itself disabled counts as off. With protocol 1 and compression
    // checked, the size and time-out therefore stay disabled.
    const bool on = Ctrl<QCheckBox>(IDC_FWD_COMPRESS)->isChecked() && GetDlgItem(IDC_FWD_COMPRESS)->isEnabled();
    for (int id : {IDC_FWD_COMPRESS_SIZE, IDC_FWD_COMPRESS_TIMEOUT}) GetDlgItem(id)->setEnabled(on);
}

void CDialogCANFDForwarder::UpdateTimeoutHint() {
    const auto value = Ctrl<CRangeNumber>(IDC_FWD_TIMEOUT)->Value();
    Ctrl<QLabel>(IDC_FWD_TIMEOUT_HINT)->setText(QString::fromStdWString(ForwardTimeoutHint(static_cast<int>(value))));
}

void CDialogCANFDForwarder::PickChannels(bool errors) {
    // A reference into m_rule, so the assignment after OK changes the rule at once. Cancelling the
    // picker leaves both mask and text alone; cancelling this dialog drops the picked mask too, as
    // the caller takes the rule only on OK.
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
    // The new range takes effect through the edit's own focus-loss handler, called here directly
    // because a click on a mode radio needn't come from the port edit. 65535 is the highest port
    // number TCP and UDP have.
    port->SetRange(ForwardLocalPortMin(Mode()), 65535);
    port->OnEnKillFocus();
}

// Enter can trigger OK while a number edit still has the focus, so its leave handling is run here
// before the values are read. CheckForwarder returns 0 for a good rule, otherwise the id of the
// message to show. After a refusal m_rule already holds the entered values, which does no harm:
// the dialog stays open and the next OK reads the controls again.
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
