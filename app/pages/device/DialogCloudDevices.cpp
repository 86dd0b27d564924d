#include "app/pages/device/DialogCloudDevices.h"

#include "app/kit/CtrlTexts.h"
#include "app/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/comm/NetAddressHelpers.h"
#include "app/comm/NimbraDevMgr.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/CheckedReportList.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/kit/UiSeams.h"
#include "app/kit/WaitCursor.h"
#include "app/pages/device/DialogCloudDeviceData.h"
#include "app/pages/device/DialogCloudDevicesIds.h"
#include "app/pages/logic/CloudRules.h"
#include "app/ResourceText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>

using namespace cloud_devices;

namespace {


// The template's link text "<a>...</a>" as a label's link.
QString LinkHtml(const std::wstring& text) {
    QString html = Q(text);
    html.replace(QStringLiteral("<a>"), QStringLiteral("<a href=\"#\">"));
    return html;
}

// The web platform of the REST host: https and the host alone; empty when the
// setting names no valid host.
QUrl WebPlatformUrl(const std::wstring& host) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(Q(host), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url;
}

}  // namespace

CDialogCloudDevices::CDialogCloudDevices(CNimbraDevMgr* cloud, QWidget* parent)
    : CBaseDlg(kTemplate, parent),
      m_cloud(cloud ? cloud : CNimbraDevMgr::GetInstance()),
      m_account(std::make_unique<NVX_UserData>()) {
    std::memset(m_account.get(), 0, sizeof(NVX_UserData));
    if (const CGenGlobal* settings = CGenGlobal::Instance()) {
        m_restHost = settings->HTTPServer;
        m_restPort = settings->HTTPPort;
        m_authHost = settings->AUTHServer;
        m_authPort = settings->AUTHPort;
    }
}

CDialogCloudDevices::~CDialogCloudDevices() {
    GetTimerHost().KillTimer(this, kStateTimer);
    GetTimerHost().KillTimer(this, kFirstRefreshTimer);
}

void CDialogCloudDevices::BuildDialog() {
    auto* account = new QGridLayout;
    account->addWidget(AddCtrl<QLabel>(IDC_USER_LABEL), 0, 0);
    account->addWidget(AddCtrl<QLineEdit>(IDC_USER), 0, 1);
    account->addWidget(AddCtrl<QLabel>(IDC_PASSWORD_LABEL), 0, 2);
    auto* password = AddCtrl<QLineEdit>(IDC_PASSWORD);
    password->setEchoMode(QLineEdit::Password);
    account->addWidget(password, 0, 3);
    account->addWidget(AddCtrl<QPushButton>(IDC_CONNECT), 0, 4);
    account->addWidget(AddCtrl<QPushButton>(IDC_DISCONNECT), 0, 5);
    account->addWidget(AddCtrl<QLabel>(IDC_STATE_LABEL), 1, 0);
    auto* state = AddCtrl<QLineEdit>(IDC_STATE);
    state->setReadOnly(true);
    account->addWidget(state, 1, 1);
    auto* link = AddCtrl<QLabel>(IDC_LINK);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    account->addWidget(link, 1, 3, 1, 3, Qt::AlignRight);
    account->setColumnStretch(1, 1);
    account->setColumnStretch(3, 1);

    auto* list = AddCheckedReportList(*this, IDC_LIST, kColumns, 240);

    auto* add = new QHBoxLayout;
    add->addWidget(AddCtrl<QLabel>(IDC_CLOUD_ID_LABEL));
    add->addWidget(AddCtrl<QLineEdit>(IDC_CLOUD_ID), 1);
    add->addWidget(AddCtrl<QPushButton>(IDC_ADD));
    add->addWidget(AddCtrl<QPushButton>(IDC_REFRESH));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(account);
    layout->addWidget(list, 1);
    layout->addLayout(add);
    layout->addLayout(AddButtonRow(*this, {IDC_DOWNLOAD}, {IDOK, IDCANCEL}));
    for (int id : {IDC_USER_LABEL, IDC_PASSWORD_LABEL, IDC_STATE_LABEL, IDC_CLOUD_ID_LABEL, IDC_CONNECT,
                   IDC_DISCONNECT, IDC_ADD, IDC_REFRESH})
        BindTemplateText(id);
    BindRetext(link, [link] { link->setText(LinkHtml(LoadResText(kTemplate, IDC_LINK))); });
    for (int id : {IDC_DOWNLOAD, IDC_CONNECT, IDC_DISCONNECT, IDC_ADD, IDC_REFRESH, IDCANCEL})
        Ctrl<QPushButton>(id)->setAutoDefault(false);

    connect(list, &CReportList::RowCheckChanged, this, [this, list](int row, bool checked) {
        if (batchMode) return;
        const int other = m_check.OnCheckChanged(row, checked);
        if (other >= 0) list->SetChecked(other, false);
    });
    connect(Ctrl<QPushButton>(IDC_CONNECT), &QPushButton::clicked, this, &CDialogCloudDevices::OnConnectServer);
    connect(Ctrl<QPushButton>(IDC_DISCONNECT), &QPushButton::clicked, this, &CDialogCloudDevices::OnDisconnect);
    connect(Ctrl<QPushButton>(IDC_REFRESH), &QPushButton::clicked, this, &CDialogCloudDevices::RefreshDeviceList);
    connect(Ctrl<QPushButton>(IDC_ADD), &QPushButton::clicked, this, &CDialogCloudDevices::OnAddDevice);
    connect(Ctrl<QPushButton>(IDC_DOWNLOAD), &QPushButton::clicked, this, &CDialogCloudDevices::OnDownloadData);
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogCloudDevices::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogCloudDevices::reject);
    connect(link, &QLabel::linkActivated, this, [this] { OnWebPlatform(); });
}

BOOL CDialogCloudDevices::OnDialogInit() {
    if (const CGenGlobal* settings = CGenGlobal::Instance()) {
        Ctrl<QLineEdit>(IDC_USER)->setText(Q(settings->User));
        Ctrl<QLineEdit>(IDC_PASSWORD)->setText(Q(settings->Pass));
    }
    UpdateConnectionState();
    GetTimerHost().SetTimer(this, kStateTimer, kStateTimerMs, [this] { UpdateConnectionState(); });
    GetTimerHost().SetTimer(this, kFirstRefreshTimer, kFirstRefreshMs, [this] {
        GetTimerHost().KillTimer(this, kFirstRefreshTimer);
        RefreshDeviceList();
    });
    return TRUE;
}

BOOL CDialogCloudDevices::OnDialogDestroy() {
    // The account stays logged in: the next opening lists it again.
    GetTimerHost().KillTimer(this, kStateTimer);
    GetTimerHost().KillTimer(this, kFirstRefreshTimer);
    return TRUE;
}

void CDialogCloudDevices::EnableAccountControls() {
    const bool on = m_connected != 0;
    Ctrl<QPushButton>(IDC_CONNECT)->setEnabled(!on);
    for (int id : {IDC_REFRESH, IDC_DISCONNECT, IDC_ADD, IDC_DOWNLOAD, IDOK}) Ctrl<QPushButton>(id)->setEnabled(on);
    Ctrl<QLineEdit>(IDC_CLOUD_ID)->setEnabled(on);
}

void CDialogCloudDevices::UpdateConnectionState() {
    m_connected = m_cloud->Api().IsServerConnected() ? 1 : 0;
    EnableAccountControls();
    UINT text = IDS_NOT_LOGGED_IN;
    if (m_connected) {
        int online = 0;
        if (m_cloud->Api().ExecCmd(m_cloud->GetHandle(), NVX_CMD_IS_ONLINE, nullptr, &online) != 0) online = 0;
        text = online ? IDS_MQTT_CONNECTED : IDS_MQTT_NOT_CONNECTED;
    }
    Ctrl<QLineEdit>(IDC_STATE)->setText(Q(LoadLangString(text)));
}

void CDialogCloudDevices::OnConnectServer() {
    if (m_connected) return;
    Login();
}

bool CDialogCloudDevices::Login() {
    const std::wstring user = Ctrl<QLineEdit>(IDC_USER)->text().toStdWString();
    const std::wstring password = Ctrl<QLineEdit>(IDC_PASSWORD)->text().toStdWString();
    {
        CWaitCursor wait;
        m_cloud->SetServerInfo(m_restHost, static_cast<std::uint16_t>(m_restPort), m_authHost,
                               static_cast<std::uint16_t>(m_authPort));
        if (!m_cloud->ConnectServer(user, password)) {
            ShowPlainMessageById(this, IDS_LOGIN_FAILED);
            return false;
        }
    }
    // Kept for the next run; the password goes to the secret store, never to the file.
    if (CGenGlobal* settings = CGenGlobal::Instance()) {
        settings->User = user;
        settings->Pass = password;
    }
    RefreshDeviceList();
    return true;
}

void CDialogCloudDevices::OnDisconnect() {
    {
        CWaitCursor wait;
        m_cloud->Api().DisconnectServer();
    }
    RefreshDeviceList();
}

void CDialogCloudDevices::RefreshDeviceList() {
    m_connected = m_cloud->Api().IsServerConnected() ? 1 : 0;
    EnableAccountControls();
    if (m_connected) {
        CWaitCursor wait;
        // The library's record is copied whole at once; a failed fetch keeps the list.
        if (const NVX_UserData* data = m_cloud->Api().GetUserData()) std::memcpy(m_account.get(), data, sizeof(NVX_UserData));
    } else {
        m_account->deviceCount = 0;
    }
    FillDeviceList();
}

void CDialogCloudDevices::FillDeviceList() {
    auto* list = Ctrl<CReportList>(IDC_LIST);
    {
        const QSignalBlocker block(list);
        list->ClearRows();
    }
    m_check.Reset();
    const int count = CloudDeviceCount(*m_account);
    for (int row = 0; row < count; ++row) {
        const NVX_DeviceInfo& device = m_account->devices[row];
        QStringList texts;
        for (const std::wstring& cell : CloudDeviceRowTexts(row, device)) texts << Q(cell);
        list->AddRow(texts, static_cast<qulonglong>(row));
        // Ticked by code like by the user, so the one-ticked-row rule knows it.
        const std::wstring id = AnsiToWide(FixedText(device.devid));
        if (!id.empty() && id == m_selected.CloudId) list->SetChecked(row, true);
    }
    FitReportColumns(list);
}

void CDialogCloudDevices::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    auto* list = qobject_cast<CReportList*>(GetDlgItem(IDC_LIST));
    if (!list) return;  // not built yet
    UpdateConnectionState();
    for (int row = 0; row < list->RowCount() && row < CloudDeviceCount(*m_account); ++row)
        list->topLevelItem(row)->setText(kStatusColumn, Q(CloudDeviceRowTexts(row, m_account->devices[row])[kStatusColumn]));
}

void CDialogCloudDevices::OnAddDevice() {
    const std::wstring id = Ctrl<QLineEdit>(IDC_CLOUD_ID)->text().trimmed().toStdWString();
    int result = 0;
    {
        CWaitCursor wait;
        result = m_cloud->AddDevice(id, GetCloudGroupBySerial(id));
    }
    const UINT message = CloudAddDeviceMessageId(result);
    if (result != 0) {
        ShowPlainMessageById(this, message);
        return;
    }
    if (ShowPlainMessageById(this, message, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    if (CloudDeviceCount(*m_account) > 0) {
        RefreshDeviceList();
        return;
    }
    // An account that listed no device lists the new one only after a new login.
    {
        CWaitCursor wait;
        m_cloud->Api().DisconnectServer();
    }
    m_connected = 0;
    Login();
}

BOOL CDialogCloudDevices::OpenDeviceForUse(int row) {
    if (const UINT refusal = CloudOpenRefusal(row, *m_account)) {
        ShowPlainMessageById(this, refusal);
        return FALSE;
    }
    const NVX_DeviceInfo& device = m_account->devices[row];
    const int model = CloudModelIndex(FixedText(device.model));
    int opened = 0;
    {
        CWaitCursor wait;
        IDeviceMgr* mgr = GetDeviceMgr();
        opened = batchMode ? mgr->OpenCloudBatchDevice(row) : mgr->OpenCloudDevice(row, model);
    }
    if (!opened) {
        ShowPlainMessageById(this, IDS_OPEN_FAILED);
        return FALSE;
    }
    m_selected.Model = model;
    m_selected.ConnKind = DevConnCloud;
    m_selected.CloudId = AnsiToWide(FixedText(device.devid));
    return TRUE;
}

void CDialogCloudDevices::accept() {
    if (!batchMode) {
        if (!OpenDeviceForUse(FirstCheckedRow(Ctrl<CReportList>(IDC_LIST)))) return;
        CBaseDlg::accept();
        return;
    }
    const auto* list = Ctrl<CReportList>(IDC_LIST);
    for (int row = 0; row < list->RowCount(); ++row) {
        if (!list->IsChecked(row)) continue;
        // A device that does not open has said why and is left out.
        if (OpenDeviceForUse(row)) batchDevices[row] = m_selected;
    }
    CBaseDlg::accept();
}

void CDialogCloudDevices::OnDownloadData() {
    const int row = FirstCheckedRow(Ctrl<CReportList>(IDC_LIST));
    if (!OpenDeviceForUse(row)) return;
    if (!CloudDataDownloadAllowed(m_selected.Model, FixedText(m_account->devices[row].FwVer))) {
        ShowPlainMessageById(this, IDS_NOT_SUPPORTED);
        return;
    }
    CDialogCloudDeviceData data(m_cloud, this);
    data.DoModal();
}

void CDialogCloudDevices::OnWebPlatform() {
    const QUrl url = WebPlatformUrl(m_restHost);
    if (url.isEmpty()) return;
    GetDesktopOpener().OpenUrl(url.toString().toStdWString());
}
