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

constexpr ComboItem kProtocols[] = {{0, IDS_NET_TCP_SERVER}, {1, IDS_NET_TCP_CLIENT}};

constexpr NumberRule kLocalPort{.min = 0, .max = 65535};
constexpr NumberRule kRemotePort{.min = 1, .max = 65535};

constexpr int kApnRows[] = {IDC_NET_APN_CUSTOM, IDC_NET_APN};

std::string ChannelKey(int ch, const char* key) {
    const std::wstring section = NetChannelSection(ch);
    return std::string(section.begin(), section.end()) + "/" + key;
}

}  // namespace

const CFieldTable<NetworkRows>& CNetworkConfig::Fields() {
    static const auto table = [] {
        CFieldTable<NetworkRows> t;
        for (int ch = 0; ch < kNetChannels; ++ch) {
            t.Check(IDC_NET_ENABLE[ch], [ch](auto& r) -> auto& { return r.channel[ch].Enable; })
                .Key(ChannelKey(ch, "Enable"))
                .Combo(IDC_NET_PROTOCOL[ch], [ch](auto& r) -> auto& { return r.channel[ch].Type; }, kProtocols)
                .Key(ChannelKey(ch, "Type")).Label(IDC_NET_LABELS[ch][0])
                .Number(IDC_NET_LPORT[ch], [ch](auto& r) -> auto& { return r.channel[ch].LPort; }, kLocalPort)
                .Key(ChannelKey(ch, "LPort")).Label(IDC_NET_LABELS[ch][1])
                .Text(IDC_NET_RADDR[ch], [ch](auto& r) -> auto& { return r.channel[ch].RAddr; }, kHostNameMaxChars)
                .Chars(kHostNameChars).Key(ChannelKey(ch, "RAddr")).Label(IDC_NET_LABELS[ch][2])
                .Number(IDC_NET_RPORT[ch], [ch](auto& r) -> auto& { return r.channel[ch].RPort; }, kRemotePort)
                .Key(ChannelKey(ch, "RPort")).Label(IDC_NET_LABELS[ch][3])
                .EnableWith(IDC_NET_ENABLE[ch],
                            {IDC_NET_PROTOCOL[ch], IDC_NET_LPORT[ch], IDC_NET_RADDR[ch], IDC_NET_RPORT[ch]});
        }
        t.Check(IDC_NET_APN_CUSTOM, [](auto& r) -> auto& { return r.apn.bAPN; }).Key("GEN/bAPN")
            .Text(IDC_NET_APN, [](auto& r) -> auto& { return r.apn.APN; }, kHostNameMaxChars)
            .Chars(kHostNameChars).Key("GEN/APN").Label(IDC_NET_APN_LABEL);
        return t;
    }();
    return table;
}

CNetworkConfig::CNetworkConfig(QWidget* parent)
    : CFormPage(IDD_NETWORK_CONFIG_PAGE, IDD_NETWORK_CONFIG_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const int top = ch * 3;
        grid->addWidget(AddCtrl<QCheckBox>(IDC_NET_ENABLE[ch]), top, 0, 1, 4);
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
    connect(custom, &QCheckBox::clicked, this, [this] { ApplyApnEditable(); });
    layout->addWidget(apnGroup);
    layout->addStretch(1);

    Fields().Prepare(*this);
    const UINT labelTexts[4] = {IDS_NET_PROTOCOL, IDS_NET_LOCAL_PORT, IDS_NET_REMOTE_ADDR, IDS_NET_REMOTE_PORT};
    for (int ch = 0; ch < kNetChannels; ++ch) {
        BindText(IDC_NET_ENABLE[ch], IDS_NET_TRANSFER);
        for (int k = 0; k < 4; ++k) BindText(IDC_NET_LABELS[ch][k], labelTexts[k]);
    }
    BindText(IDC_NET_APN_LABEL, IDS_NET_APN);
    BindText(IDC_NET_APN_CUSTOM, IDS_NET_APN_CUSTOM);
}

std::vector<FieldInfo> CNetworkConfig::BoundFields() const {
    std::vector<FieldInfo> rows = Fields().Rows();
    // A configuration without an APN has no keys for it.
    if (!m_apnKept)
        std::erase_if(rows, [](const FieldInfo& f) { return std::ranges::find(kApnRows, f.ctrlId) != std::end(kApnRows); });
    return rows;
}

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

void CNetworkConfig::ApplyApnEditable() {
    Ctrl<QLineEdit>(IDC_NET_APN)->setReadOnly(!Ctrl<QCheckBox>(IDC_NET_APN_CUSTOM)->isChecked());
}

void CNetworkConfig::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    NetworkRows rows;
    m_sanitized.clear();
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const unsigned i = static_cast<unsigned>(ch);
        NetTransChannelCfg& c = rows.channel[ch];
        c.Enable = cfg->GetNetEnable(i);
        c.Type = cfg->GetNetType(i);
        c.LPort = cfg->GetNetLPort(i);
        c.RPort = cfg->GetNetRPort(i);
        const std::wstring stored = cfg->GetNetRAddr(i);
        c.RAddr = SanitizeHostName(stored);
        if (c.RAddr != stored) m_sanitized.push_back(ChannelKey(ch, "RAddr"));
    }
    m_apnKept = cfg->GetApn(&rows.apn) != 0;
    Fields().Load(*this, rows);
    ApplyApnVisibility();
    ApplyApnEditable();
}

void CNetworkConfig::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    NetworkRows rows;
    Fields().Save(*this, rows);
    for (int ch = 0; ch < kNetChannels; ++ch) {
        const unsigned i = static_cast<unsigned>(ch);
        const NetTransChannelCfg& c = rows.channel[ch];
        cfg->SetNetEnable(i, c.Enable);
        cfg->SetNetType(i, c.Type);
        cfg->SetNetLPort(i, c.LPort);
        cfg->SetNetRPort(i, c.RPort);
        cfg->SetNetRAddr(i, SanitizeHostName(c.RAddr));
    }
    if (m_apnKept) cfg->SetApn(&rows.apn);
}
