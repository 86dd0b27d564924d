/*
 * Shows and edits the network transfer channels of a logger and the access point name beside them.
 * Static field tables tie the controls to record fields, number rules and labels; the constructor
 * creates the controls first and then lets the tables prepare them. LoadConfig copies the current
 * configuration into records and the tables put those on the controls; SaveConfig goes the
 * opposite way. m_apnKept is set during a load and decides from then on whether the APN can be
 * edited, is listed among the bound fields and is written back.
 */
#include "app/pages/network/NetworkConfig.h"

#include "foundation/Utility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/network/ClassicNetEdits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The first number is the value held in Type, the second the string id of its text.
constexpr ComboItem kNetworkProtocols[] = {{0, IDS_NET_TCP_SERVER}, {1, IDS_NET_TCP_CLIENT}};

// A local port may be 0, while a remote port starts at 1.
constexpr NumberRule kLocalPort{.min = 0, .max = 65535};
constexpr NumberRule kRemotePort{.min = 1, .max = 65535};

}  // namespace

// Builds the tables of the channels on the first call and hands out references into a static
// vector that does not change afterwards, so a caller may keep the reference. The tables differ
// just in the section name and the control ids.
const CFieldTable<NetTransChannelCfg>& CNetworkConfig::ChannelFields(int ch) {
    using R = NetTransChannelCfg;
    static const auto tables = [] {
        std::vector<CFieldTable<R>> t;
        for (int c = 0; c < kNetChannels; ++c)
            t.push_back(CFieldTable<R>(NetTransChannelDesc(), NetChannelSection(c))
                            .Check(IDC_NET_ENABLE[c], &R::Enable)
                            .Combo(IDC_NET_PROTOCOL[c], &R::Type, kNetworkProtocols).Label(IDC_NET_LABELS[c][0])
                            .Number(IDC_NET_LPORT[c], &R::LPort, kLocalPort).Label(IDC_NET_LABELS[c][1])
                            .Text(IDC_NET_RADDR[c], &R::RAddr, kHostNameMaxChars).Chars(kHostNameChars)
                            .Label(IDC_NET_LABELS[c][2])
                            .Number(IDC_NET_RPORT[c], &R::RPort, kRemotePort).Label(IDC_NET_LABELS[c][3])
                            .EnableWith(IDC_NET_ENABLE[c],
                                        {IDC_NET_PROTOCOL[c], IDC_NET_LPORT[c], IDC_NET_RADDR[c], IDC_NET_RPORT[c]}));
        return t;
    }();
    // There is no range check: ch must be 0 to kNetChannels - 1, as the loops below keep it. A
    // negative number would become a huge index through the cast.
    return tables[static_cast<size_t>(ch)];
}

// Unlike the channel tables this one has no EnableWith: the state of the APN edit also depends on
// the model and the configuration, so ApplyApnVisibility and ApplyApnEditable set it.
const CFieldTable<ApnCfg>& CNetworkConfig::ApnFields() {
    static const auto table = CFieldTable<ApnCfg>(ApnDesc())
                                  .Check(IDC_NET_APN_CUSTOM, &ApnCfg::bAPN)
                                  .Text(IDC_NET_APN, &ApnCfg::APN, kHostNameMaxChars).Chars(kHostNameChars)
                                  .Label(IDC_NET_APN_LABEL);
    return table;
}

CNetworkConfig::CNetworkConfig(QWidget* parent)
    : CFormPage(IDD_NETWORK_CONFIG_PAGE, IDD_NETWORK_CONFIG_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int ch = 0; ch < kNetChannels; ++ch) {
        // A channel takes three grid rows: channel 1 has its enable box in row 3 and its four
        // fields in rows 4 and 5.
        const int top = ch * 3;
        grid->addWidget(AddCtrl<QCheckBox>(IDC_NET_ENABLE[ch]), top, 0, 1, 4);
        // Created here and fetched by id below, where they are placed: index 0 is the protocol, 1
        // the local port, 2 the remote address, 3 the remote port.
        for (int k = 0; k < 4; ++k) AddCtrl<QLabel>(IDC_NET_LABELS[ch][k]);
        auto* protocol = AddCtrl<QComboBox>(IDC_NET_PROTOCOL[ch]);
        auto* lport = AddCtrl<CRangeNumber>(IDC_NET_LPORT[ch]);
        auto* rport = AddCtrl<CRangeNumber>(IDC_NET_RPORT[ch]);
        auto* raddr = AddCtrl<CCustomEdit>(IDC_NET_RADDR[ch]);
        AttachRemoteAddressRules(raddr);
        grid->addWidget(Ctrl<QLabel>(IDC_NET_LABELS[ch][0]), top + 1, 0);
        grid->addWidget(protocol, top + 1, 1);
        grid->addWidget(Ctrl<QLabel>(IDC_NET_LABELS[ch][1]), top + 1, 2);
        grid->addWidget(lport, top + 1, 3);
        grid->addWidget(Ctrl<QLabel>(IDC_NET_LABELS[ch][2]), top + 2, 0);
        grid->addWidget(raddr, top + 2, 1);
        grid->addWidget(Ctrl<QLabel>(IDC_NET_LABELS[ch][3]), top + 2, 2);
        grid->addWidget(rport, top + 2, 3);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    auto* apnGroup = AddCtrl<QGroupBox>(IDC_NET_APN_GROUP);
    auto* apnRow = new QHBoxLayout(apnGroup);
    apnRow->addWidget(AddCtrl<QLabel>(IDC_NET_APN_LABEL, apnGroup));
    auto* apn = AddCtrl<CCustomEdit>(IDC_NET_APN, apnGroup);
    AttachRemoteAddressRules(apn);
    apnRow->addWidget(apn, 1);
    auto* custom = AddCtrl<QCheckBox>(IDC_NET_APN_CUSTOM, apnGroup);
    apnRow->addWidget(custom);
    // The clicked signal comes from the user and not from setChecked, so LoadConfig has to call
    // ApplyApnEditable itself.
    connect(custom, &QCheckBox::clicked, this, [this] { ApplyApnEditable(); });
    layout->addWidget(apnGroup);
    layout->addStretch(1);

    // The tables find the controls by id, so this waits until the last one has been added.
    for (int ch = 0; ch < kNetChannels; ++ch) ChannelFields(ch).Prepare(*this);
    ApnFields().Prepare(*this);
    // The order must follow the second index of IDC_NET_LABELS, or the labels would stand beside
    // the wrong fields.
    const UINT labelTexts[4] = {IDS_NET_PROTOCOL, IDS_NET_LOCAL_PORT, IDS_NET_REMOTE_ADDR, IDS_NET_REMOTE_PORT};
    for (int ch = 0; ch < kNetChannels; ++ch) {
        BindText(IDC_NET_ENABLE[ch], IDS_NET_TRANSFER);
        for (int k = 0; k < 4; ++k) BindText(IDC_NET_LABELS[ch][k], labelTexts[k]);
    }
    BindText(IDC_NET_APN_LABEL, IDS_NET_APN);
    BindText(IDC_NET_APN_CUSTOM, IDS_NET_APN_CUSTOM);
}

// The list follows the last load. Before the first one m_apnKept is true, so the APN rows are
// included.
std::vector<FieldInfo> CNetworkConfig::BoundFields() const {
    std::vector<FieldInfo> rows;
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const auto more = ChannelFields(ch).Fields();
        rows.insert(rows.end(), more.begin(), more.end());
    }
    // A configuration without an APN has no keys for it.
    if (m_apnKept) {
        const auto apn = ApnFields().Fields();
        rows.insert(rows.end(), apn.begin(), apn.end());
    }
    return rows;
}

// Visibility and enabling answer separate questions: the model row says whether there is a mobile
// network to show, the model traits and m_apnKept whether the values may be changed. A type
// without a model row hides the group.
void CNetworkConfig::ApplyApnVisibility() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    const bool shown = row && row->HasMobile != 0;
    for (int id : {IDC_NET_APN_GROUP, IDC_NET_APN_LABEL, IDC_NET_APN, IDC_NET_APN_CUSTOM})
        Ctrl<QWidget>(id)->setVisible(shown);
    // A configuration that keeps no APN would drop what is typed there.
    const bool editable = !GetModelTraits(type).ApnReadOnly && m_apnKept;
    for (int id : {IDC_NET_APN_LABEL, IDC_NET_APN, IDC_NET_APN_CUSTOM}) Ctrl<QWidget>(id)->setEnabled(editable);
}

// Works beside the enabling done in ApplyApnVisibility: typing an APN needs the edit enabled and
// the custom box ticked. Read-only leaves the text selectable.
void CNetworkConfig::ApplyApnEditable() {
    Ctrl<QLineEdit>(IDC_NET_APN)->setReadOnly(!Ctrl<QCheckBox>(IDC_NET_APN_CUSTOM)->isChecked());
}

void CNetworkConfig::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const unsigned i = static_cast<unsigned>(ch);
        NetTransChannelCfg c;
        c.Enable = cfg->GetNetEnable(i);
        c.Type = cfg->GetNetType(i);
        c.LPort = cfg->GetNetLPort(i);
        c.RPort = cfg->GetNetRPort(i);
        // Shown as it stands: an address that is no host name is kept unless
        // the user types another (the row says it keeps it).
        c.RAddr = cfg->GetNetRAddr(i);
        ChannelFields(ch).Load(*this, c);
    }
    ApnCfg apn;
    // Must be known before ApplyApnVisibility below, which reads it. ApplyApnEditable in turn
    // needs the box that the table's Load has set.
    m_apnKept = cfg->GetApn(&apn) != 0;
    ApnFields().Load(*this, apn);
    ApplyApnVisibility();
    ApplyApnEditable();
}

void CNetworkConfig::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const unsigned i = static_cast<unsigned>(ch);
        NetTransChannelCfg c;
        ChannelFields(ch).Save(*this, c);
        cfg->SetNetEnable(i, c.Enable);
        cfg->SetNetType(i, c.Type);
        cfg->SetNetLPort(i, c.LPort);
        cfg->SetNetRPort(i, c.RPort);
        // Read before the setter replaces it. An address equal to the stored one goes back as it
        // was, even where SanitizeHostName would alter it; one that differs is cleaned first.
        const std::wstring stored = cfg->GetNetRAddr(i);
        cfg->SetNetRAddr(i, c.RAddr == stored ? stored : SanitizeHostName(c.RAddr));
    }
    // A configuration that gave no APN on loading is not given one by a save.
    if (m_apnKept) {
        ApnCfg apn;
        ApnFields().Save(*this, apn);
        cfg->SetApn(&apn);
    }
}
