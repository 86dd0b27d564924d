/*
 * Logs in to a cloud account, lists its devices and opens the ticked one, or several in batch
 * mode, for the caller or for the download of its record files. Requests to the account go through
 * CallCloud: the call runs on the account's lane with copies of what it needs, and its answer
 * comes back to the window, where it may start the next call. A timer keeps m_connected and the
 * message link's state current between calls, since the link can drop or be taken over without any
 * action here. m_account is the record behind the rows, so row numbers index its devices;
 * m_statusKnown says whether their status column can still be believed.
 */
#include "app/pages/device/DialogCloudDevices.h"

#include "app/kit/CtrlTexts.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/NetAddressHelpers.h"
#include "app/device/CloudAccount.h"
#include "app/device/DeviceUtility.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/CheckedReportList.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/kit/UiSeams.h"
#include "app/pages/device/DialogCloudDeviceData.h"
#include "app/pages/device/DialogCloudDevicesIds.h"
#include "foundation/LangResource.h"
#include "app/pages/logic/CloudRules.h"
#include "app/pages/logic/DeviceTexts.h"
#include "app/shell/settings/ResourceText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>
#include <set>
#include <utility>


namespace {


// The template's link text "<a>...</a>" as a label's link.
QString LinkHtml(const std::wstring& text) {
    // The template's anchor has no target, and a rich text label reports only anchors with one as
    // links. The "#" put in serves just to raise linkActivated; the handler ignores it and builds
    // the real address from the REST host.
    QString html = Q(text);
    html.replace(QStringLiteral("<a>"), QStringLiteral("<a href=\"#\">"));
    return html;
}

// The web platform of the REST host: https and the host alone; empty when the
// setting names no valid host.
QUrl WebPlatformUrl(const std::wstring& host) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Strict mode rejects a host with characters a host name cannot have instead of repairing it.
    // The port setting is not carried over, so the browser uses the https default.
    url.setHost(Q(host), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    return url;
}

}  // namespace

CDialogCloudDevices::CDialogCloudDevices(ICloudAccount* cloud, QWidget* parent)
    : CBaseDlg(cloud_devices::kTemplate, parent),
      m_cloud(cloud ? cloud : GetCloudAccount()),
      m_account(std::make_unique<NVX_UserData>()) {
    // The record starts with a deviceCount of zero, so the list has no rows to draw until a fetch
    // has been copied in.
    std::memset(m_account.get(), 0, sizeof(NVX_UserData));
    if (const CGenGlobal* settings = CGenGlobal::Instance()) {
        m_restHost = settings->HTTPServer;
        m_restPort = settings->HTTPPort;
        m_authHost = settings->AUTHServer;
        m_authPort = settings->AUTHPort;
    }
}

CDialogCloudDevices::~CDialogCloudDevices() {
    // The timer callbacks hold this dialog's pointer, so they must be gone before it is, also when
    // the window is destroyed without having passed through OnDialogDestroy.
    GetTimerHost().KillTimer(this, cloud_devices::kStateTimer);
    GetTimerHost().KillTimer(this, cloud_devices::kFirstRefreshTimer);
}

void CDialogCloudDevices::BuildDialog() {
    auto* account = new QGridLayout;
    account->addWidget(AddCtrl<QLabel>(cloud_devices::IDC_USER_LABEL), 0, 0);
    account->addWidget(AddCtrl<QLineEdit>(cloud_devices::IDC_USER), 0, 1);
    account->addWidget(AddCtrl<QLabel>(cloud_devices::IDC_PASSWORD_LABEL), 0, 2);
    auto* password = AddCtrl<QLineEdit>(cloud_devices::IDC_PASSWORD);
    password->setEchoMode(QLineEdit::Password);
    account->addWidget(password, 0, 3);
    account->addWidget(AddCtrl<QPushButton>(cloud_devices::IDC_CONNECT), 0, 4);
    account->addWidget(AddCtrl<QPushButton>(cloud_devices::IDC_DISCONNECT), 0, 5);
    account->addWidget(AddCtrl<QLabel>(cloud_devices::IDC_STATE_LABEL), 1, 0);
    auto* state = AddCtrl<QLineEdit>(cloud_devices::IDC_STATE);
    state->setReadOnly(true);
    account->addWidget(state, 1, 1);
    account->addWidget(AddCtrl<QPushButton>(cloud_devices::IDC_STOP), 1, 2);
    auto* link = AddCtrl<QLabel>(cloud_devices::IDC_LINK);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    account->addWidget(link, 1, 3, 1, 3, Qt::AlignRight);
    account->setColumnStretch(1, 1);
    account->setColumnStretch(3, 1);

    auto* list = AddCheckedReportList(*this, cloud_devices::IDC_LIST, cloud_devices::kColumns, 240);

    auto* add = new QHBoxLayout;
    add->addWidget(AddCtrl<QLabel>(cloud_devices::IDC_CLOUD_ID_LABEL));
    add->addWidget(AddCtrl<QLineEdit>(cloud_devices::IDC_CLOUD_ID), 1);
    add->addWidget(AddCtrl<QPushButton>(cloud_devices::IDC_ADD));
    add->addWidget(AddCtrl<QPushButton>(cloud_devices::IDC_REFRESH));

    // The account's record holds its first devices: a longer list is said, not cut silently.
    auto* cut = AddCtrl<QLabel>(cloud_devices::IDC_LIST_CUT);
    cut->setWordWrap(true);
    cut->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(account);
    layout->addWidget(list, 1);
    layout->addWidget(cut);
    layout->addLayout(add);
    layout->addLayout(AddButtonRow(*this, {cloud_devices::IDC_DOWNLOAD}, {IDOK, IDCANCEL}));
    for (int id : {cloud_devices::IDC_USER_LABEL, cloud_devices::IDC_PASSWORD_LABEL, cloud_devices::IDC_STATE_LABEL, cloud_devices::IDC_CLOUD_ID_LABEL, cloud_devices::IDC_CONNECT,
                   cloud_devices::IDC_DISCONNECT, cloud_devices::IDC_ADD, cloud_devices::IDC_REFRESH, cloud_devices::IDC_STOP})
        BindTemplateText(id);
    // The link and the cut notice need more than their plain template text, an anchor target and a
    // number, so each gets its own function that builds the text again for the current language.
    BindRetext(link, [link] { link->setText(LinkHtml(LoadResText(cloud_devices::kTemplate, cloud_devices::IDC_LINK))); });
    BindRetext(cut, [this] { ShowListCut(); });
    // Enter in one of the edit fields must not press any of these. IDOK is left out of the row on
    // purpose: it is the one button here that keeps its default behaviour.
    for (int id : {cloud_devices::IDC_DOWNLOAD, cloud_devices::IDC_CONNECT, cloud_devices::IDC_DISCONNECT, cloud_devices::IDC_ADD, cloud_devices::IDC_REFRESH, cloud_devices::IDC_STOP, IDCANCEL})
        Ctrl<QPushButton>(id)->setAutoDefault(false);

    // Outside a batch one row at most stays ticked: m_check remembers the ticked row and answers
    // the one to untick, or a negative number for none. With row 1 ticked, ticking row 3 gives 1,
    // which is then cleared. Clearing it comes back through this handler as an untick. A batch may
    // tick several rows, so the rule is skipped there.
    connect(list, &CReportList::RowCheckChanged, this, [this, list](int row, bool checked) {
        if (batchMode) return;
        const int other = m_check.OnCheckChanged(row, checked);
        if (other >= 0) list->SetChecked(other, false);
    });
    connect(Ctrl<QPushButton>(cloud_devices::IDC_CONNECT), &QPushButton::clicked, this, &CDialogCloudDevices::OnConnectServer);
    connect(Ctrl<QPushButton>(cloud_devices::IDC_DISCONNECT), &QPushButton::clicked, this, &CDialogCloudDevices::OnDisconnect);
    connect(Ctrl<QPushButton>(cloud_devices::IDC_REFRESH), &QPushButton::clicked, this, &CDialogCloudDevices::OnRefresh);
    connect(Ctrl<QPushButton>(cloud_devices::IDC_STOP), &QPushButton::clicked, this, &CDialogCloudDevices::OnStop);
    connect(Ctrl<QPushButton>(cloud_devices::IDC_ADD), &QPushButton::clicked, this, &CDialogCloudDevices::OnAddDevice);
    connect(Ctrl<QPushButton>(cloud_devices::IDC_DOWNLOAD), &QPushButton::clicked, this, &CDialogCloudDevices::OnDownloadData);
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogCloudDevices::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogCloudDevices::reject);
    connect(link, &QLabel::linkActivated, this, [this] { OnWebPlatform(); });
}

// Shows the account's state at once and then on every tick of the state timer. The first listing
// is put on a timer of its own instead of being started here; that timer ends itself on its first
// tick, before the refresh, so the list is fetched once.
BOOL CDialogCloudDevices::OnDialogInit() {
    if (const CGenGlobal* settings = CGenGlobal::Instance()) {
        Ctrl<QLineEdit>(cloud_devices::IDC_USER)->setText(Q(settings->User));
        Ctrl<QLineEdit>(cloud_devices::IDC_PASSWORD)->setText(Q(settings->Pass));
    }
    UpdateConnectionState();
    GetTimerHost().SetTimer(this, cloud_devices::kStateTimer, cloud_devices::kStateTimerMs, [this] { UpdateConnectionState(); });
    GetTimerHost().SetTimer(this, cloud_devices::kFirstRefreshTimer, cloud_devices::kFirstRefreshMs, [this] {
        GetTimerHost().KillTimer(this, cloud_devices::kFirstRefreshTimer);
        RefreshDeviceList();
    });
    return TRUE;
}

BOOL CDialogCloudDevices::OnDialogDestroy() {
    // The account stays logged in: the next opening lists it again. A call
    // still under way ends on the lane; its answer is not for this run.
    GetTimerHost().KillTimer(this, cloud_devices::kStateTimer);
    GetTimerHost().KillTimer(this, cloud_devices::kFirstRefreshTimer);
    // Resetting the relay first drops the answer still awaited, so that ShowBusy then finds
    // nothing pending and gives back the normal cursor and buttons.
    m_relay.Reset();
    m_waiting = Waiting::None;
    ShowBusy();
    return TRUE;
}

// Runs call on the account's lane and hands its result to done, which may touch the widgets; call
// must not, and so captures copies. waiting names what the state field shows meanwhile, and
// whether Stop is offered.
template <class Call, class Done>
void CDialogCloudDevices::CallCloud(Call call, Done done, Waiting waiting) {
    m_waiting = waiting;
    m_relay.Run(m_cloud->Lane(), std::move(call), [this, done = std::move(done)](auto&&... answer) mutable {
        // Cleared before done runs, because done may start the next call, which sets its own
        // value. After a log-in, done calls RefreshDeviceList, which sets Waiting::List; clearing
        // afterwards would wipe that, and the two updates below would show neither the listing
        // text nor an enabled Stop button.
        m_waiting = Waiting::None;
        done(std::forward<decltype(answer)>(answer)...);
        ShowBusy();
        ShowState();
    });
    ShowBusy();
    ShowState();
}

void CDialogCloudDevices::ShowBusy() {
    if (IsBusy()) setCursor(Qt::BusyCursor);
    else unsetCursor();
    EnableAccountControls();
}

// Connect needs a logged-out account and the other account buttons a logged-in one; while a call
// is pending both groups are off. Stop works the other way round: it is on only during a call that
// was given a waiting kind.
void CDialogCloudDevices::EnableAccountControls() {
    // One call at a time: the buttons that start one wait for the answer.
    const bool idle = !IsBusy();
    const bool on = m_connected != 0 && idle;
    Ctrl<QPushButton>(cloud_devices::IDC_CONNECT)->setEnabled(!m_connected && idle);
    for (int id : {cloud_devices::IDC_REFRESH, cloud_devices::IDC_DISCONNECT, cloud_devices::IDC_ADD, cloud_devices::IDC_DOWNLOAD, IDOK}) Ctrl<QPushButton>(id)->setEnabled(on);
    Ctrl<QLineEdit>(cloud_devices::IDC_CLOUD_ID)->setEnabled(on);
    Ctrl<QPushButton>(cloud_devices::IDC_STOP)->setEnabled(!idle && m_waiting != Waiting::None);
}

void CDialogCloudDevices::UpdateConnectionState() {
    // Answered from the library's flags, without waiting.
    m_connected = m_cloud->IsServerConnected() ? 1 : 0;
    EnableAccountControls();
    ShowState();
    FollowMessageLink();
}

// A query that fails counts as a link that is down, whatever it left in online.
bool CDialogCloudDevices::MessageLinkUp() {
    int online = 0;
    if (m_cloud->ExecCmd(m_cloud->GetHandle(), NVX_CMD_IS_ONLINE, nullptr, &online) != 0) online = 0;
    return online != 0;
}

// Compares the link with its state at the previous tick. When it drops while the account stays
// logged in, the statuses shown are marked as unknown; a log-out is not such a drop, as the list
// is emptied then anyway.
void CDialogCloudDevices::FollowMessageLink() {
    const bool up = m_connected && MessageLinkUp();
    if (m_linkWasUp && !up && m_connected) {
        m_statusKnown = false;
        m_relisted = false;
        ShowStatuses();
    }
    // Back: what the server knows of the devices now.
    if (up && !m_statusKnown && !m_relisted && !IsBusy()) {
        m_relisted = true;
        RefreshDeviceList();
    }
    m_linkWasUp = up;
}

void CDialogCloudDevices::ShowStatuses() {
    auto* list = qobject_cast<CReportList*>(GetDlgItem(cloud_devices::IDC_LIST));
    if (!list) return;  // not built yet
    // Rewrites the status cells in place, so ticks and selection stay. Both bounds are needed
    // because the tree and m_account can differ in length for a while, and each is indexed by row.
    for (int row = 0; row < list->RowCount() && row < CloudDeviceCount(*m_account); ++row)
        list->topLevelItem(row)->setText(
            cloud_devices::kStatusColumn,
            Q(CloudDeviceRowTexts(row, m_account->devices[row], m_statusKnown)[cloud_devices::kStatusColumn]));
    FitReportColumns(list);
}

// The order of the tests decides: a log-in or listing under way goes before the account's state,
// and for a logged-in account a link that is up goes before one taken over. Other calls, such as
// opening a device, have no text of their own and leave the account's state showing. The tooltip
// is cleared for every text but the taken-over one, so that an old explanation does not linger.
void CDialogCloudDevices::ShowState() {
    // A log-in or list under way says so: the account's state is what it waits for.
    UINT text = cloud_devices::IDS_NOT_LOGGED_IN;
    if (IsBusy() && m_waiting == Waiting::LogIn) {
        text = cloud_devices::IDS_LOGGING_IN;
    } else if (IsBusy() && m_waiting == Waiting::List) {
        text = cloud_devices::IDS_LISTING;
    } else if (m_connected) {
        text = MessageLinkUp()                   ? cloud_devices::IDS_MQTT_CONNECTED
               : m_cloud->MessageLinkTakenOver() ? cloud_devices::IDS_MQTT_TAKEN_OVER
                                                 : cloud_devices::IDS_MQTT_NOT_CONNECTED;
    }
    auto* state = Ctrl<QLineEdit>(cloud_devices::IDC_STATE);
    state->setText(Q(LoadLangString(text)));
    state->setToolTip(text == cloud_devices::IDS_MQTT_TAKEN_OVER
                          ? Q(LoadLangString(cloud_devices::IDS_MQTT_TAKEN_OVER_WHY))
                          : QString());
}

void CDialogCloudDevices::OnStop() {
    // The library ends the request at once; its answer comes back as cancelled.
    if (IsBusy() && m_waiting != Waiting::None) m_cloud->CancelAccountRequest();
}

void CDialogCloudDevices::OnConnectServer() {
    if (m_connected || IsBusy()) return;
    Login();
}

// Reads the fields and server settings into locals first, since the call runs on the lane and must
// not reach into the window. The callers do not need to clear anything: a successful log-in goes
// straight on to the listing.
void CDialogCloudDevices::Login() {
    const std::wstring user = Ctrl<QLineEdit>(cloud_devices::IDC_USER)->text().toStdWString();
    const std::wstring password = Ctrl<QLineEdit>(cloud_devices::IDC_PASSWORD)->text().toStdWString();
    ICloudAccount* cloud = m_cloud;
    const std::wstring restHost = m_restHost, authHost = m_authHost;
    const auto restPort = static_cast<std::uint16_t>(m_restPort), authPort = static_cast<std::uint16_t>(m_authPort);
    struct LoginAnswer {
        int loggedIn = 0;
        ICloudAccount::LoginFailure why;
    };
    CallCloud(
        [=] {
            // The servers are set in the same lane call as the log-in and before it, so no other
            // request on the lane can come between the two.
            cloud->SetServerInfo(restHost, restPort, authHost, authPort);
            LoginAnswer answer;
            answer.loggedIn = cloud->ConnectServer(user, password, &answer.why);
            return answer;
        },
        [this, user, password](const LoginAnswer& answer) {
            // A failed log-in returns before the settings are written, so a mistyped password does
            // not replace the one stored from an earlier success.
            if (!answer.loggedIn) {
                m_connected = m_cloud->IsServerConnected() ? 1 : 0;
                // Stopped by the user: nothing to say.
                const std::wstring text =
                    CloudLoginFailureText(answer.why.result, answer.why.error, answer.why.httpStatus);
                if (!text.empty()) ShowPlainMessage(this, text);
                return;
            }
            // Kept for the next run; the password goes to the secret store, never to the file.
            if (CGenGlobal* settings = CGenGlobal::Instance()) {
                settings->User = user;
                settings->Pass = password;
            }
            RefreshDeviceList();
        },
        Waiting::LogIn);
}

void CDialogCloudDevices::OnDisconnect() {
    ICloudAccount* cloud = m_cloud;
    // The result is not looked at: RefreshDeviceList asks the account again whether it is
    // connected and empties the list if it is not.
    CallCloud([cloud] { return cloud->DisconnectServer(); }, [this](int) { RefreshDeviceList(); });
}

// Answers true without a question when there is nothing to take back. Taking the link back ends
// the other copy's connection, so it needs the user's yes.
bool CDialogCloudDevices::MayTakeLinkBack() {
    if (!m_cloud->MessageLinkTakenOver()) return true;
    return ShowPlainMessageById(this, cloud_devices::IDS_TAKE_BACK_ASK, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CDialogCloudDevices::OnRefresh() {
    if (IsBusy()) return;
    // Read before the question, so that the choice below rests on the state the user was asked
    // about. Taken over and refused gives a plain listing; taken over and agreed retries the link,
    // then lists. Not taken over, the link is retried only if the account is logged in and the
    // link is down.
    const bool takenOver = m_cloud->MessageLinkTakenOver();
    // Not taken back: the list comes from the account server, and the other
    // copy keeps its connection.
    if (!MayTakeLinkBack()) {
        RefreshDeviceList();
        return;
    }
    if (!takenOver && (!m_connected || MessageLinkUp())) {
        RefreshDeviceList();
        return;
    }
    ICloudAccount* cloud = m_cloud;
    CallCloud([cloud] { return cloud->RetryMessageLink(); }, [this](int) { RefreshDeviceList(); });
}

namespace {

// The answer to a device-list fetch.
struct AccountAnswer {
    // The lane fills a record of its own, never m_account, which the window may be drawing from
    // meanwhile. Being shared, the record is not copied as the answer travels back.
    std::shared_ptr<NVX_UserData> account = std::make_shared<NVX_UserData>();
    bool read = false;
    int error = 0;
    std::uint32_t status = 0;
    std::uint32_t listed = 0;  // devices the list named
};

}  // namespace

void CDialogCloudDevices::RefreshDeviceList() {
    m_connected = m_cloud->IsServerConnected() ? 1 : 0;
    EnableAccountControls();
    if (!m_connected) {
        // Logged out, there is nothing to fetch: the list is emptied here, without a call.
        // m_linkWasUp is cleared too, so that the next log-in does not begin with what looks like
        // a dropped link.
        m_account->deviceCount = 0;
        m_listed = 0;
        m_statusKnown = true;
        m_linkWasUp = false;
        FillDeviceList();
        return;
    }
    ICloudAccount* cloud = m_cloud;
    CallCloud(
        [cloud] {
            AccountAnswer answer;
            answer.read = cloud->FetchAccount(answer.account.get(), &answer.error, &answer.status);
            if (answer.read) answer.listed = cloud->ListedDeviceCount();
            return answer;
        },
        [this](const AccountAnswer& answer) {
            // A failed fetch keeps the list as it was, and says why (unless the user stopped it).
            if (answer.read) {
                // Only a fetch that succeeded replaces the record, its count and the status flag,
                // and all three together, as ShowListCut and the rows are worked out from them.
                std::memcpy(m_account.get(), answer.account.get(), sizeof(NVX_UserData));
                m_listed = answer.listed;
                m_statusKnown = true;
            }
            FillDeviceList();
            if (!answer.read && answer.error != NVX_REQ_CANCELLED)
                ShowPlainMessage(this, CloudListFailureText(answer.error, answer.status));
        },
        Waiting::List);
}
void CDialogCloudDevices::ShowListCut() {
    auto* cut = qobject_cast<QLabel*>(GetDlgItem(cloud_devices::IDC_LIST_CUT));
    if (!cut) return;  // not built yet
    // Compares what the server named with what the record holds. If it named 40 devices and the
    // record kept 32, the notice appears with the number 40; with 32 and 32 it is hidden.
    const bool shown = m_listed > static_cast<std::uint32_t>(CloudDeviceCount(*m_account));
    cut->setText(shown ? Q(FillPlaceholders(LoadLangString(cloud_devices::IDS_LIST_CUT), {std::to_wstring(m_listed)}))
                       : QString());
    cut->setVisible(shown);
}

void CDialogCloudDevices::FillDeviceList() {
    ShowListCut();
    auto* list = Ctrl<CReportList>(cloud_devices::IDC_LIST);
    // A list filled again keeps the rows the user ticked; a list filled anew
    // ticks the device chosen before.
    const bool refill = list->RowCount() > 0;
    // Ticks are remembered by cloud id and not by row, since the new list may be in another order.
    // A device ticked in row 2 that comes back in row 0 is ticked in row 0; one no longer listed
    // loses its tick. After a log-out the list is empty, so the next fill counts as new and goes
    // by m_selected.
    std::set<std::wstring> ticked;
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->IsChecked(row)) ticked.insert(list->topLevelItem(row)->text(cloud_devices::kCloudIdColumn).toStdWString());
    {
        // Signals are held back only while the old rows go, so that their removal does not reach
        // the tick rule. They must be on again before rows are added, because SetChecked below
        // relies on them. m_check is reset in between, as the row it remembers no longer exists.
        const QSignalBlocker block(list);
        list->ClearRows();
    }
    m_check.Reset();
    const int count = CloudDeviceCount(*m_account);
    for (int row = 0; row < count; ++row) {
        const NVX_DeviceInfo& device = m_account->devices[row];
        QStringList texts;
        for (const std::wstring& cell : CloudDeviceRowTexts(row, device, m_statusKnown)) texts << Q(cell);
        list->AddRow(texts, static_cast<qulonglong>(row));
        // Ticked by code like by the user, so the one-ticked-row rule knows it.
        const std::wstring id = AnsiToWide(FixedText(device.devid));
        if (!id.empty() && (refill ? ticked.count(id) > 0 : id == m_selected.CloudId)) list->SetChecked(row, true);
    }
    FitReportColumns(list);
}

void CDialogCloudDevices::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    auto* list = qobject_cast<CReportList*>(GetDlgItem(cloud_devices::IDC_LIST));
    if (!list) return;  // not built yet
    UpdateConnectionState();
    ShowStatuses();
}

void CDialogCloudDevices::OnAddDevice() {
    const std::wstring id = Ctrl<QLineEdit>(cloud_devices::IDC_CLOUD_ID)->text().trimmed().toStdWString();
    const std::wstring group = GetCloudGroupBySerial(id);
    ICloudAccount* cloud = m_cloud;
    CallCloud([cloud, id, group] { return cloud->AddDevice(id, group); },
              [this](int result) {
                  const UINT message = CloudAddDeviceMessageId(result);
                  if (result != 0) {
                      ShowPlainMessageById(this, message);
                      return;
                  }
                  if (ShowPlainMessageById(this, message, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
                  // With devices already listed a new listing is enough. Otherwise the account is
                  // logged out and in again, with the name and password then in the fields, and
                  // the log-in fetches the list.
                  if (CloudDeviceCount(*m_account) > 0) {
                      RefreshDeviceList();
                      return;
                  }
                  // An account that listed no device lists the new one only after a new login.
                  ICloudAccount* cloud = m_cloud;
                  CallCloud([cloud] { return cloud->DisconnectServer(); },
                            [this](int) {
                                m_connected = 0;
                                Login();
                            });
              });
}

// Records the device as the one chosen. The row must be valid in m_account. The cloud id kept here
// is also what FillDeviceList uses to tick the device when the list is filled anew.
void CDialogCloudDevices::TakeOpened(int row) {
    const NVX_DeviceInfo& device = m_account->devices[row];
    m_selected.Model = CloudModelIndex(FixedText(device.model));
    m_selected.ConnKind = DevConnCloud;
    m_selected.CloudId = AnsiToWide(FixedText(device.devid));
}

// Opens one row's device and reports through then: false after a refusal, a declined question or a
// failed open, each time with nothing recorded in m_selected; true once it is. The result may come
// after this function has returned, so callers put all that depends on it into then.
void CDialogCloudDevices::OpenDeviceForUse(int row, std::function<void(bool)> then) {
    // Must come first: the row is used as an index into the devices further down, and only a row
    // that was not refused may be.
    if (const UINT refusal = CloudOpenRefusal(row, *m_account)) {
        ShowPlainMessageById(this, refusal);
        then(false);
        return;
    }
    // A device opens over the message connection: one given up to another
    // copy is taken back first, on the user's word; without it nothing opens.
    const bool takeBack = m_cloud->MessageLinkTakenOver();
    if (!MayTakeLinkBack()) {
        then(false);
        return;
    }
    const int model = CloudModelIndex(FixedText(m_account->devices[row].model));
    ICloudAccount* cloud = m_cloud;
    const bool batch = batchMode != 0;
    CallCloud(
        [cloud, row, model, batch, takeBack] {
            // Done in the same lane call and ahead of the opening, which needs the link. Its
            // result is not checked; whether the device opens decides.
            if (takeBack) cloud->RetryMessageLink();
            return batch ? cloud->OpenBatchDevice(row) : cloud->OpenCurrentDevice(row, model);
        },
        [this, row, then = std::move(then)](int opened) {
            if (!opened) {
                ShowPlainMessageById(this, cloud_devices::IDS_OPEN_FAILED);
                then(false);
                return;
            }
            TakeOpened(row);
            then(true);
        });
}

void CDialogCloudDevices::OpenBatch(const std::vector<int>& rows) {
    // The rows that may be opened go to the lane at once; the answers come
    // back in list order with the refusals between them.
    std::vector<int> openable;
    // Only the rows not refused are sent to the lane, so the answers are fewer than the rows
    // whenever one is refused.
    for (int row : rows)
        if (!CloudOpenRefusal(row, *m_account)) openable.push_back(row);
    const bool takeBack = !openable.empty() && m_cloud->MessageLinkTakenOver();
    if (takeBack && !MayTakeLinkBack()) return;
    ICloudAccount* cloud = m_cloud;
    CallCloud(
        [cloud, openable, takeBack] {
            if (takeBack) cloud->RetryMessageLink();
            std::vector<int> opened;
            for (int row : openable) opened.push_back(cloud->OpenBatchDevice(row));
            return opened;
        },
        [this, rows, openable](const std::vector<int>& opened) {
            // next walks the answers while the loop walks all ticked rows, and a refused row must
            // not advance it. With rows 0, 2 and 5 and row 2 refused, the lane opens 0 and 5: row
            // 0 takes the first answer, row 2 shows its refusal, row 5 takes the second. Skipping
            // the refusal test here would give row 2 the answer of row 5.
            std::size_t next = 0;
            for (int row : rows) {
                if (const UINT refusal = CloudOpenRefusal(row, *m_account)) {
                    ShowPlainMessageById(this, refusal);
                    continue;
                }
                // A device that does not open has said why and is left out.
                if (next >= opened.size() || !opened[next++]) {
                    ShowPlainMessageById(this, cloud_devices::IDS_OPEN_FAILED);
                    continue;
                }
                TakeOpened(row);
                // Keyed by the row, the same number the device was opened with, which
                // GetBatchHandle takes later.
                batchDevices[row] = m_selected;
            }
            CBaseDlg::accept();
        });
}

// Does not close the window itself: that happens in the answer, through the base class. A single
// device that fails to open leaves the dialog up for another choice, whereas a batch closes after
// all its rows have been gone through.
void CDialogCloudDevices::accept() {
    if (IsBusy()) return;
    if (!batchMode) {
        OpenDeviceForUse(FirstCheckedRow(Ctrl<CReportList>(cloud_devices::IDC_LIST)), [this](bool opened) {
            if (opened) CBaseDlg::accept();
        });
        return;
    }
    const auto* list = Ctrl<CReportList>(cloud_devices::IDC_LIST);
    std::vector<int> rows;
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->IsChecked(row)) rows.push_back(row);
    OpenBatch(rows);
}

// Works on the first ticked row, in a batch too. The device is opened before the check and the
// download, because both the model in m_selected and the handle are there only after that.
void CDialogCloudDevices::OnDownloadData() {
    if (IsBusy()) return;
    const int row = FirstCheckedRow(Ctrl<CReportList>(cloud_devices::IDC_LIST));
    OpenDeviceForUse(row, [this, row](bool opened) {
        if (!opened) return;
        if (!CloudDataDownloadAllowed(m_selected.Model, FixedText(m_account->devices[row].FwVer))) {
            ShowPlainMessageById(this, cloud_devices::IDS_NOT_SUPPORTED);
            return;
        }
        // The device ticked, also one opened for a batch: its files, under its name.
        CDialogCloudDeviceData data(m_cloud, this);
        // A batch device has a handle of its own, found by its row; otherwise the device just
        // opened is the account's current one. SetDevice has to come before DoModal, which returns
        // when the download window closes.
        data.SetDevice(batchMode ? m_cloud->GetBatchHandle(row) : m_cloud->GetHandle(), DeviceTitleText(m_selected));
        data.DoModal();
    });
}

void CDialogCloudDevices::OnWebPlatform() {
    const QUrl url = WebPlatformUrl(m_restHost);
    if (url.isEmpty()) return;
    GetDesktopOpener().OpenUrl(url.toString().toStdWString());
}
