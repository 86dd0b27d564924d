/*
 * Edits the network interfaces of the device in up to five tabs, with the DNS servers beneath
 * them. LoadConfig takes from the model's traits which tabs apply, copies the configuration into
 * member records and fills the tabs; SaveConfig reads the tabs back into those records and stores
 * them. The m_show flags set by a load steer the save, the bound fields and the tab bar, so a load
 * has to come first. The Wi-Fi settings also reach the Wi-Fi address tab through an event.
 */
#include "app/pages/network/CANFDNet.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/NetAddressHelpers.h"
#include "app/config/IDeviceCfg.h"
#include "app/config/CANFDJson.h"
#include "app/config/DeviceModelInfo.h"
#include "app/kit/IpAddressEdit.h"
#include "app/pages/network/CANFDNetIds.h"
#include "app/pages/network/DialogNicInfo.h"
#include "app/pages/network/DialogNicMobileConfig.h"
#include "app/pages/network/DialogNicWifiConfig.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The rows of an interface tab, keyed in the interface's place in the document.
std::vector<FieldInfo> NicRows(const CDialogNicInfo* tab, const RecordDesc<CANFDNicCfg>& nic) {
    std::vector<FieldInfo> rows = fieldkit::RowsWithin(CDialogNicInfo::Fields().Fields(), tab, 0);
    // The interface tabs share one field table whose keys hold "%s" where the interface's own
    // place belongs. The 2 is the length of that placeholder, and one occurrence per key is
    // replaced: with a home of "a", "%s.b" becomes "a.b".
    for (FieldInfo& f : rows)
        if (const size_t at = f.key.find("%s"); at != std::string::npos) f.key.replace(at, 2, nic.Home());
    return rows;
}

}  // namespace

const CFieldTable<CANFDDnsCfg>& CCANFDNet::Fields() {
    // Built once at the first call and shared by the pages of this class; it holds no page data,
    // which is why Load and Save are passed the page and the record.
    static const auto table = CFieldTable<CANFDDnsCfg>(DnsDesc())
                                  .Ip(IDC_NET_DNS0, &CANFDDnsCfg::DNS0).BlankIsZero().Label(IDC_NET_DNS0_LABEL)
                                  .Ip(IDC_NET_DNS1, &CANFDDnsCfg::DNS1).BlankIsZero().Label(IDC_NET_DNS1_LABEL);
    return table;
}

CCANFDNet::CCANFDNet(QWidget* parent) : CFormPage(IDD_CANFD_NET_PAGE, IDD_CANFD_NET_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<QTabWidget>(IDC_NET_TABS);
    m_general = new CDialogNicInfo(m_tabs);
    m_automotive = new CDialogNicInfo(m_tabs);
    m_automotive->SetAutomotive(true);
    m_wifi = new CDialogNicWifiConfig(m_tabs);
    m_wifiAddress = new CDialogNicInfo(m_tabs);
    m_mobile = new CDialogNicMobileConfig(m_tabs);
    // All five tabs exist on every model as children of m_tabs, but none is a tab page until
    // RebuildTabs adds it. Unhidden, they would be drawn over the tab widget as loose children.
    for (QWidget* tab : {static_cast<QWidget*>(m_general), static_cast<QWidget*>(m_automotive),
                         static_cast<QWidget*>(m_wifi), static_cast<QWidget*>(m_wifiAddress),
                         static_cast<QWidget*>(m_mobile)})
        tab->hide();
    layout->addWidget(m_tabs);

    auto* dns = AddCtrl<QGroupBox>(IDC_NET_DNS_GROUP);
    dns->setTitle(QStringLiteral("DNS"));
    auto* form = new QFormLayout(dns);
    for (auto [edit, label] : {std::pair{IDC_NET_DNS0, IDC_NET_DNS0_LABEL}, std::pair{IDC_NET_DNS1, IDC_NET_DNS1_LABEL}})
        form->addRow(AddCtrl<QLabel>(label, dns), AddCtrl<CIpAddressEdit>(edit, dns));
    layout->addWidget(dns);
    layout->addStretch(1);
    // The limit follows the font: at an average character width of 7 pixels the page grows to 770
    // at most.
    setMaximumWidth(fontMetrics().averageCharWidth() * 110);
    // The table finds its controls by id, so this has to come after the DNS edits and labels are
    // created.
    Fields().Prepare(*this);
    BindText(IDC_NET_DNS0_LABEL, 984);
    BindText(IDC_NET_DNS1_LABEL, 985);

    // Subscribed last, because OnEvent uses m_wifiAddress, which must exist by then.
    CEventBus::GetInstance().Subscribe(EVT_NIC_OPTION, this);
}

CCANFDNet::~CCANFDNet() {
    // A later publish must never reach a page that is gone.
    CEventBus::GetInstance().Unsubscribe(EVT_NIC_OPTION, this);
}

// Lists the rows of what the last load showed: a tab the model lacks adds no rows, and the Wi-Fi
// flag brings those of both Wi-Fi tabs.
std::vector<FieldInfo> CCANFDNet::BoundFields() const {
    std::vector<FieldInfo> rows;
    auto add = [&rows](const std::vector<FieldInfo>& more) { rows.insert(rows.end(), more.begin(), more.end()); };
    if (m_showGeneral) add(NicRows(m_general, GenNicDesc()));
    if (m_showAutomotive) add(NicRows(m_automotive, CarNicDesc()));
    if (m_showWifi) {
        add(m_wifi->Rows());
        add(NicRows(m_wifiAddress, WifiNicDesc()));
    }
    if (m_showMobile) add(fieldkit::RowsWithin(CDialogNicMobileConfig::Fields().Fields(), m_mobile, 0));
    if (m_showDns) add(Fields().Rows());
    return rows;
}

void CCANFDNet::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    IDeviceMgr* devices = GetDeviceMgr();
    // Settings that carry the connection itself are shown, not changed.
    const bool readOnly = devices->Connection().LinkSettingsReadOnly;
    const int model = devices->GetCurDevice().Model;
    for (int id : {IDC_NET_DNS0, IDC_NET_DNS1}) GetDlgItem(id)->setEnabled(!readOnly);

    const ModelTraits& nic = GetModelTraits(model);
    m_showDns = nic.NicDns;
    m_showGeneral = nic.NicGeneral;
    m_showAutomotive = nic.NicAutomotive;
    m_showWifi = nic.NicWifi;
    m_showMobile = nic.NicMobile;

    // The general record is read and written back on every model.
    cfg->GetNic(NicPlain, &m_generalCfg);
    m_general->SetReadOnly(readOnly);
    m_general->SetNicCfg(m_generalCfg);
    if (m_showAutomotive) {
        cfg->GetNic(NicBridge, &m_automotiveCfg);
        m_automotive->SetReadOnly(readOnly);
        m_automotive->SetNicCfg(m_automotiveCfg);
    }
    if (m_showWifi) {
        cfg->GetParam(IDeviceCfg::ParamWiFiModule, &m_wifiCfg, static_cast<int>(sizeof m_wifiCfg));
        m_wifi->SetReadOnly(readOnly);
        m_wifi->SetWifiCfg(m_wifiCfg);
        cfg->GetNic(3, &m_wifiAddressCfg);
        m_wifiAddress->SetReadOnly(readOnly);
        m_wifiAddress->SetNicCfg(m_wifiAddressCfg);
        // WlanMode 0 lets DHCP govern the address fields, any other mode does not. OnEvent applies
        // the same test to a mode changed on the page, so the two must stay alike.
        m_wifiAddress->SetDhcpGovernsAddress(m_wifiCfg.WlanMode == 0);
        m_wifiAddress->UpdateAddressEnable();
    }
    if (m_showMobile) {
        // Starts from the present value and is taken over only if the read succeeds, so a failed
        // read keeps the earlier setting.
        int on = m_mobileEnable;
        if (cfg->GetParam(IDeviceCfg::ParamMobileEnable, &on, static_cast<int>(sizeof on))) m_mobileEnable = on;
        m_mobile->SetReadOnly(readOnly);
        m_mobile->SetMobileEnable(m_mobileEnable);
        m_mobile->RefreshControls();
    }
    GetDlgItem(IDC_NET_DNS_GROUP)->setVisible(m_showDns);
    if (m_showDns) {
        cfg->GetDns(&m_dns);
        Fields().Load(*this, m_dns);
    }
    // Comes last, since it builds the tab bar from the flags set above.
    RebuildTabs();
}

void CCANFDNet::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    // Done without asking m_showGeneral, as in LoadConfig: the general tab is filled and read even
    // where it is not shown. The other records are stored only if their tab was shown, so a model
    // without them gets nothing written.
    m_general->GetNicCfg(m_generalCfg, true);
    cfg->SetNic(NicPlain, &m_generalCfg);
    if (m_showAutomotive) {
        m_automotive->GetNicCfg(m_automotiveCfg, false);
        cfg->SetNic(NicBridge, &m_automotiveCfg);
    }
    if (m_showWifi) {
        m_wifiAddress->GetNicCfg(m_wifiAddressCfg, false);
        cfg->SetNic(3, &m_wifiAddressCfg);
        m_wifi->GetWifiCfg(m_wifiCfg);
        cfg->SetParam(IDeviceCfg::ParamWiFiModule, &m_wifiCfg, static_cast<int>(sizeof m_wifiCfg));
    }
    if (m_showMobile) {
        m_mobileEnable = m_mobile->MobileEnable();
        m_mobile->SetMobileEnable(m_mobileEnable);
        cfg->SetParam(IDeviceCfg::ParamMobileEnable, &m_mobileEnable, static_cast<int>(sizeof m_mobileEnable));
    }
    if (m_showDns) {
        Fields().Save(*this, m_dns);
        cfg->SetDns(&m_dns);
    }
}

void CCANFDNet::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    m_general->UpdateLanguage();
    m_automotive->UpdateLanguage();
    m_wifi->UpdateLanguage();
    m_wifiAddress->UpdateLanguage();
    m_mobile->UpdateLanguage();
    // Captions are set only when a tab is added, so a new language needs the tabs added again.
    RebuildTabs();
}

// Takes the pages out of the tab bar without deleting them; removeTab leaves them to their parent.
void CCANFDNet::Release() {
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
}

// The third argument carries the wireless mode. Only the enabling of the address fields changes
// here; m_wifiCfg gets the new mode at the save.
void CCANFDNet::OnEvent(int topic, int, int b) {
    if (topic != EVT_NIC_OPTION) return;
    m_wifiAddress->SetDhcpGovernsAddress(b == 0);
    m_wifiAddress->UpdateAddressEnable();
}

void CCANFDNet::RebuildTabs() {
    // Read before the tabs go, as emptying the bar resets it; it is -1 if there was no tab.
    const int selected = m_tabs->currentIndex();
    while (m_tabs->count() > 0) {
        // Page 0 is taken each time because the rest move down after a removal. It is hidden while
        // widget(0) still refers to it.
        m_tabs->widget(0)->hide();
        m_tabs->removeTab(0);
    }
    auto add = [this](bool shown, QWidget* tab, UINT caption) {
        if (shown) m_tabs->addTab(tab, QString::fromStdWString(LoadLangString(caption)));
    };
    add(m_showGeneral, m_general, IDS_NET_TAB_GENERAL);
    add(m_showAutomotive, m_automotive, IDS_NET_TAB_AUTOMOTIVE);
    add(m_showWifi, m_wifi, IDS_NET_TAB_WIFI_CFG);
    add(m_showWifi, m_wifiAddress, IDS_NET_TAB_WIFI_ADDR);
    add(m_showMobile, m_mobile, IDS_NET_TAB_MOBILE);
    // Keeps the position, not the tab itself. With position 4 of five tabs selected and a model
    // that shows two, 4 < 2 fails and the first tab stays current.
    if (selected >= 0 && selected < m_tabs->count()) m_tabs->setCurrentIndex(selected);
}
