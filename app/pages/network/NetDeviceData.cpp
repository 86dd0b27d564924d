#include "app/pages/network/NetDeviceData.h"

#include "app/device/DeviceHolds.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LogFile.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/NetAddressHelpers.h"
#include "app/config/FileTransferCfg.h"
#include "app/config/IDeviceCfg.h"
#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IniNetSections.h"
#include "app/kit/UiSeams.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/logic/NetRules.h"
#include "app/pages/network/NetDeviceDataIds.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

// The FTP account the devices leave the factory with, from the file of what
// the devices share ([Ftp] User and Password of config/device.ini), not from
// the code: a password built into the program could be changed by nobody and
// read by anyone. A missing file or key gives the empty text.
std::string FactoryFtpText(const wchar_t* key) {
    const auto value = plat::ReadProfileString(plat::LocateProgramFile("config/device.ini"), L"Ftp", key);
    return value ? WideToAnsi(*value) : std::string();
}


}  // namespace

namespace {

// A document holds the account only once it was edited (its set flags).
CFieldTable<FtpAccountCfg> AccountRows(const RecordDesc<FtpAccountCfg>& desc) {
    return CFieldTable<FtpAccountCfg>(desc)
        .Text(IDC_NDD_USER, &FtpAccountCfg::User).Label(IDC_NDD_USER_LABEL)
        .Text(IDC_NDD_PASSWORD, &FtpAccountCfg::Pw).Label(IDC_NDD_PASSWORD_LABEL);
}

}  // namespace

const CFieldTable<FtpAccountCfg>& CNetDeviceData::Fields(bool canFd) {
    // The same rows in the two families' documents: [Ftp] of the INI file, "Recorder" of the JSON one.
    static const auto ini = AccountRows(FtpAccountDesc());
    static const auto json = AccountRows(CanFdFtpAccountDesc());
    return canFd ? json : ini;
}

const CFieldTable<FtpAccountCfg>& CNetDeviceData::CurrentFields() {
    return Fields(IsCanFdModel(CDeviceCfgMgr::GetInstance()->GetCurrent()));
}

CNetDeviceData::CNetDeviceData(QWidget* parent)
    : CFormPage(IDD_NET_DEVICE_DATA_PAGE, IDD_NET_DEVICE_DATA_TEMPLATE, parent),
      m_user(FactoryFtpText(L"User")),
      m_password(FactoryFtpText(L"Password")) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(AddCtrl<QLabel>(IDC_NDD_DEVICE_LABEL), 0, 0);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_NDD_DEVICE), 0, 1);
    grid->addWidget(AddCtrl<QPushButton>(IDC_NDD_VIEW), 0, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_NDD_LOCAL_LABEL), 1, 0);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_NDD_LOCAL), 1, 1, 1, 2);
    auto* note = AddCtrl<QLabel>(IDC_NDD_NOTE);
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 3);
    grid->addWidget(AddCtrl<QLabel>(IDC_NDD_USER_LABEL), 3, 0);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_NDD_USER), 3, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_NDD_USER_HINT), 3, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_NDD_PASSWORD_LABEL), 4, 0);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_NDD_PASSWORD), 4, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_NDD_PASSWORD_HINT), 4, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    Ctrl<QLineEdit>(IDC_NDD_DEVICE)->setReadOnly(true);
    Ctrl<QLineEdit>(IDC_NDD_LOCAL)->setReadOnly(true);

    Fields(false).Prepare(*this);  // the same controls in both families
    BindText(IDC_NDD_VIEW, IDS_NDD_VIEW);
    BindText(IDC_NDD_LOCAL_LABEL, IDS_NDD_LOCAL_IP);
    for (int id : {IDC_NDD_USER_HINT, IDC_NDD_PASSWORD_HINT}) BindTemplateText(id);
    // The device label and the note depend on the connection.
    BindRetext(note, [this] { RefreshConnection(); });

    connect(Ctrl<QLineEdit>(IDC_NDD_USER), &QLineEdit::textChanged, this, [this] { m_userEdited = true; });
    connect(Ctrl<QLineEdit>(IDC_NDD_PASSWORD), &QLineEdit::textChanged, this, [this] { m_passwordEdited = true; });
    connect(Ctrl<QPushButton>(IDC_NDD_VIEW), &QPushButton::clicked, this, [this] {
        try {
            ViewDeviceData();
        } catch (const std::exception& e) {
            LOG_LINE("CNetDeviceData::OnViewDeviceData", "the device data dialog failed: %s", e.what());
        } catch (...) {
            LOG_LINE("CNetDeviceData::OnViewDeviceData", "the device data dialog failed");
        }
    });
}

std::wstring CNetDeviceData::FtpAddress(const std::string& user, const std::string& password, const std::wstring& ip) {
    // The account's texts come from the file and the device's address from
    // the network: put into the address as they stand, a ':', '@' or '/' in
    // them would name another host or path to the file manager. So the
    // account is percent-encoded and only a dotted IPv4 address is a host.
    if (ParseDottedIpv4(ip) == 0xFFFFFFFF) return {};
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(QString::fromStdWString(ip));
    url.setUserName(QString::fromStdWString(AnsiToWide(user)), QUrl::DecodedMode);
    url.setPassword(QString::fromStdWString(AnsiToWide(password)), QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded).toStdWString();
}

void CNetDeviceData::RefreshConnection() {
    SetObjectText(Ctrl<QLabel>(IDC_NDD_DEVICE_LABEL), QString::fromStdWString(LoadLangString(IDS_NDD_DEVICE_IP)));
    SetObjectText(Ctrl<QLabel>(IDC_NDD_NOTE), QString::fromStdWString(LoadLangString(IDS_NDD_NOTE)));
    m_device = GetDeviceMgr()->GetCurDevice();
    switch (GetConnectionKind(m_device.ConnKind).Address) {
    case DeviceAddress::Ip: Ctrl<QLineEdit>(IDC_NDD_DEVICE)->setText(QString::fromStdWString(m_device.Ip)); break;
    case DeviceAddress::CloudId:
        SetObjectText(Ctrl<QLabel>(IDC_NDD_DEVICE_LABEL), QString::fromStdWString(LoadLangString(IDS_NDD_DEVICE_ID)));
        SetObjectText(Ctrl<QLabel>(IDC_NDD_NOTE), QString());
        Ctrl<QLineEdit>(IDC_NDD_DEVICE)->setText(QString::fromStdWString(m_device.CloudId));
        break;
    case DeviceAddress::None: break;
    }
    std::wstring local = GetLocalHostIp();
    const std::wstring host = local;
    std::vector<NetAdapterInfo> adapters;
    if (GetLocalAdapters(adapters)) {
        for (const NetAdapterInfo& a : adapters)
            if (!a.Ip.empty() && a.Ip != host) local += L"; " + a.Ip;
    }
    Ctrl<QLineEdit>(IDC_NDD_LOCAL)->setText(QString::fromStdWString(local));
}

void CNetDeviceData::ApplyFirmwareRule() {
    auto* view = Ctrl<QPushButton>(IDC_NDD_VIEW);
    view->setEnabled(true);
    // Older firmware of this cloud model serves no record data to the account.
    const char* last = GetModelTraits(m_device.Model).LastFirmwareWithoutCloudData;
    if (!GetConnectionKind(m_device.ConnKind).CloudAccount || !last) return;
    NetDevInfo info;
    if (!GetDeviceMgr()->GetNetDevInfo(&info)) return;
    if (CompareVersion(WideToAnsi(info.FwVersion).c_str(), last) <= 0) view->setEnabled(false);
}

std::vector<FieldInfo> CNetDeviceData::BoundFields() const { return CurrentFields().Rows(); }

void CNetDeviceData::LoadConfig() {
    RefreshConnection();
    ApplyFirmwareRule();
    FtpAccountCfg account;
    CurCfg()->GetFtpAccount(&account);
    // The ftp address uses the account as loaded, not the edits.
    m_user = account.User;
    m_password = account.Pw;
    CurrentFields().Load(*this, account);
    m_userEdited = false;
    m_passwordEdited = false;
}

void CNetDeviceData::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    FtpAccountCfg account;
    cfg->GetFtpAccount(&account);
    // A text the configuration holds as set stays set; an edit sets it.
    if (m_userEdited) account.UserSet = 1;
    if (m_passwordEdited) account.PwSet = 1;
    CurrentFields().Save(*this, account);
    cfg->SetFtpAccount(&account);
}

void CNetDeviceData::ViewDeviceData() {
    // A device reached at its IP serves its record data by FTP there; one of
    // the cloud account through the account.
    const ConnectionKindRow& reached = GetConnectionKind(m_device.ConnKind);
    if (reached.Address == DeviceAddress::Ip) {
        const std::wstring address = FtpAddress(m_user, m_password, m_device.Ip);
        if (!address.empty()) GetDesktopOpener().OpenUrl(address);
    } else if (reached.CloudAccount) {
        // The window's own hold, let go however it ends; another operation's stays.
        const CDeviceHold busy = CDeviceHold::Take(0);
        if (const auto& dialog = GetPageDialogs().cloudDeviceData) dialog(this);
    }
}
