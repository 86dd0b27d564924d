#include "app/shell/frame/MainFrame.h"

#include "app/shell/start/AboutDlg.h"
#include "app/kit/BaseDlg.h"
#include "app/shell/navigation/ConfigTree.h"
#include "app/shell/bars/DialogCustomize.h"
#include "app/shell/bars/DevListBtn.h"
#include "app/device/DeviceHolds.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/update/DialogCheckUpdate.h"
#include "app/kit/FileProblem.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LogFile.h"
#include "app/shell/frame/MainFrameAutoUpdateThread.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ScrollHost.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/shell/settings/ResourceText.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/shell/ids/ShellIds.h"
#include "app/shell/frame/StatusLine.h"
#include "foundation/Utility.h"
#include "app/kit/UiSeams.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/UnreadLinesText.h"
#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "platform/DisplayKeyboard.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"
#include "platform/QtFileNames.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

struct ToolbarRow {
    UINT command;
    const char* iconFile;
    UINT captionId;
    UINT tooltipId;
    QStyle::StandardPixmap stock;  // shown when the icon file is missing
};

constexpr ToolbarRow kToolbar[] = {
    {ID_LOAD_PROJECT_CONFIG, "toolbar_load.ico", 414, 415, QStyle::SP_DialogOpenButton},
    {ID_SAVE_PROJECT_CONFIG, "toolbar_save.ico", 416, 417, QStyle::SP_DialogSaveButton},
    {ID_SET_REALTIME_CLOCK, "toolbar_time.ico", 420, 421, QStyle::SP_BrowserReload},
    {ID_GET_DEVICE_CONFIG, "toolbar_getcfg.ico", 422, 423, QStyle::SP_ArrowUp},
    {ID_DOWNLOAD_CONFIG, "toolbar_setcfg.ico", 424, 425, QStyle::SP_ArrowDown},
    {ID_BATCH_CONFIG, "toolbar_setcfg.ico", 134, 135, QStyle::SP_FileDialogListView},
    {ID_PAUSE_RECORD, "toolbar_pause.ico", 426, 426, QStyle::SP_MediaPause},
    {ID_RESUME_RECORD, "toolbar_continue.ico", 427, 428, QStyle::SP_MediaPlay},
    {ID_CLEAR_STORAGE, "toolbar_clrstore.ico", 429, 430, QStyle::SP_TrashIcon},
    {ID_DEVICE_INFO, "toolbar_devinfo.ico", 431, 432, QStyle::SP_MessageBoxInformation},
    {ID_APP_ABOUT, "toolbar_about.ico", 433, 434, QStyle::SP_DialogHelpButton},
};
// The tool bar's tip of a command; empty for a command the tool bar lacks.
QString ToolbarTip(UINT command) {
    for (const ToolbarRow& row : kToolbar)
        if (row.command == command) return QString::fromStdWString(LoadLangString(row.tooltipId));
    return {};
}

// The tips of a command greyed for want of a device say so; the hint the action shows is kept on it.
constexpr char kShownHint[] = "deviceHint";

void ShowDeviceHint(QAction* action, const QString& tip, const QString& hint) {
    const QVariant shown = action->property(kShownHint);
    if (shown.isValid() && shown.toString() == hint) return;
    action->setProperty(kShownHint, hint);
    action->setToolTip(hint.isEmpty() ? tip : tip.isEmpty() ? hint : tip + QLatin1Char('\n') + hint);
    action->setStatusTip(hint);
}

// The icon with the picture a greyed command shows: grey and faint, whatever
// colours (or greys) the picture has, so that a greyed button never looks live.
QIcon WithGreyedState(const QIcon& icon) {
    QIcon out;
    for (int side : {16, 24, 32}) {
        const QPixmap normal = icon.pixmap(side, side);
        if (normal.isNull()) continue;
        out.addPixmap(normal, QIcon::Normal);
        QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Lighter grey, at a third of its cover.
                const int grey = 128 + qGray(line[x]) / 2;
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 3);
            }
        }
        out.addPixmap(QPixmap::fromImage(image), QIcon::Disabled);
    }
    return out;
}

// Separators stand after these buttons.
bool SeparatorAfter(UINT command) {
    return command == ID_SAVE_PROJECT_CONFIG || command == ID_BATCH_CONFIG || command == ID_DEVICE_INFO;
}

struct MenuRow {
    int popup;
    UINT command;  // 0: separator
};
constexpr MenuRow kMenu[] = {
    {IDM_POPUP_FILE, ID_LOAD_PROJECT_CONFIG}, {IDM_POPUP_FILE, ID_SAVE_DEFAULT_CONFIG},
    {IDM_POPUP_FILE, ID_SAVE_PROJECT_CONFIG}, {IDM_POPUP_FILE, ID_EXPORT_CONFIG},
    {IDM_POPUP_FILE, ID_RESTORE_FACTORY_CONFIG}, {IDM_POPUP_FILE, 0},
    {IDM_POPUP_FILE, ID_APP_EXIT},           {IDM_POPUP_VIEW, ID_VIEW_TOOLBAR},
    {IDM_POPUP_VIEW, ID_VIEW_STATUS_BAR},    {IDM_POPUP_DEVICE, ID_SET_REALTIME_CLOCK},
    {IDM_POPUP_DEVICE, ID_GET_DEVICE_CONFIG}, {IDM_POPUP_DEVICE, ID_DOWNLOAD_CONFIG},
    {IDM_POPUP_DEVICE, ID_CLEAR_STORAGE},    {IDM_POPUP_DEVICE, ID_PAUSE_RECORD},
    {IDM_POPUP_DEVICE, ID_RESUME_RECORD},    {IDM_POPUP_DEVICE, ID_DEVICE_INFO},
    {IDM_POPUP_DEVICE, ID_DEVICE_LOG},       {IDM_POPUP_DEVICE, ID_RESTART_DEVICE},
    {IDM_POPUP_DEVICE, ID_PASSWORD_MANAGER}, {IDM_POPUP_DEVICE, ID_DBC_FILE_MANAGER},
    {IDM_POPUP_HELP, ID_CHECK_UPDATE},       {IDM_POPUP_HELP, ID_APP_ABOUT},
};

// Every command the frame handles (menus, tool bars and those without either).
constexpr UINT kCommands[] = {
    ID_LOAD_PROJECT_CONFIG, ID_SAVE_DEFAULT_CONFIG, ID_SAVE_PROJECT_CONFIG, ID_EXPORT_CONFIG,
    ID_RESTORE_FACTORY_CONFIG, ID_APP_EXIT, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR,
    ID_SET_REALTIME_CLOCK, ID_DOWNLOAD_CONFIG, ID_GET_DEVICE_CONFIG, ID_OPEN_DEVICE,
    ID_CLOSE_DEVICE, ID_START_REALTIME, ID_STOP_REALTIME, ID_DEVICE_INFO,
    ID_PAUSE_RECORD, ID_RESUME_RECORD, ID_CLEAR_STORAGE, ID_DEVICE_LOG,
    ID_PASSWORD_MANAGER, ID_CHECK_UPDATE, ID_DBC_FILE_MANAGER, ID_RESTART_DEVICE,
    ID_BATCH_CONFIG, ID_APP_ABOUT, ID_CUSTOMIZE,
};

// The accelerator table: reached from anywhere in the frame and shown in the menus.
// It holds Ctrl+N (new file) and Ctrl+O (open file) for the framework's document
// commands. This frame keeps no documents: the one file it opens is a
// configuration, so Ctrl+O opens that (a picker whose file then went nowhere
// would be a command that fails without a word), and Ctrl+N, with nothing to
// make, is left free. More keys can be given in the customise sheet.
struct AcceleratorRow {
    UINT command;
    QKeySequence::StandardKey key;
};
constexpr AcceleratorRow kAccelerators[] = {
    {ID_LOAD_PROJECT_CONFIG, QKeySequence::Open},
};

QString Text(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

// One entry of a picker filter: the text in the current language and its patterns.
std::wstring FilterEntry(UINT textId, const wchar_t* patterns) { return LoadLangString(textId) + L"|" + patterns + L"|"; }

const wchar_t kIniConfigPatterns[] = L"*.dtu";
const wchar_t kJsonConfigPatterns[] = L"*.json";

// The TERVIX family keeps INI text (.dtu), the TERVIXFD family JSON documents.
bool IsJsonModel(int model) {
    const int family = GetModelFamily(model);
    return family == FamilyFdNetJson || family == FamilyFdUsbJson;
}

// Every configuration a model reads first, then each kind, then every file.
std::wstring OpenConfigFilter() {
    return FilterEntry(IDS_FILTER_ALL_CONFIGS, L"*.dtu;*.json") + FilterEntry(IDS_FILTER_INI_CONFIGS, kIniConfigPatterns) +
           FilterEntry(IDS_FILTER_JSON_CONFIGS, kJsonConfigPatterns) + FilterEntry(IDS_FILTER_ALL_FILES, L"*.*") + L"|";
}

// The current model's own kind first, so that a new name gets its extension.
std::wstring SaveConfigFilter(bool json) {
    const std::wstring ini = FilterEntry(IDS_FILTER_INI_CONFIGS, kIniConfigPatterns);
    const std::wstring js = FilterEntry(IDS_FILTER_JSON_CONFIGS, kJsonConfigPatterns);
    return (json ? js + ini : ini + js) + FilterEntry(IDS_FILTER_ALL_FILES, L"*.*") + L"|";
}

std::wstring ExportFilter() {
    return FilterEntry(IDS_FILTER_PRECONFIG, L"*.ccfg") + FilterEntry(IDS_FILTER_INI, L"*.ini") +
           FilterEntry(IDS_FILTER_ALL_FILES, L"*.*") + L"|";
}

// Why a file cannot be read; empty when it can.
std::wstring ReadProblem(const std::wstring& path) {
    const int fd = ::open(PathToNative(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe must not hold the window
    if (fd < 0) return FileProblemText(path, errno, FileAccess::Read);
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    const int error = errno;
    ::close(fd);
    return n < 0 ? FileProblemText(path, error, FileAccess::Read) : std::wstring();
}

// A text of the language with its "%s" filled (a path named in another page readably).
QString TextWith(UINT id, const std::wstring& value) {
    std::wstring text = LoadLangString(id);
    if (const size_t at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, plat::PathShown(value));
    return QString::fromStdWString(text);
}

// Names the lines of a configuration file that its load could not read.
void ShowUnreadLines(QWidget* parent, const std::wstring& text) {
    if (!text.empty()) ShowMessageBox(parent, plat::PathShown(text), MSG_KIND_WARNING, 0);
}

QString LayoutFile() { return plat::QtFromNative(plat::GetDataDir() + "layout.ini"); }

// The status bar's lock indicators and their texts: Caps, Num and Scroll Lock.
constexpr UINT kLockPaneIds[3] = {59137, 59138, 59139};

// The lock keys of the keyboard the user types on. Under X11 that is the
// display's own keyboard state: the kernel's lamps belong to this machine's
// keyboards, which under remote X, VNC or in a container are not the user's.
// Other desktops light the lamps of the keyboards they read; a platform
// without a keyboard (offscreen) lights nothing.
std::function<plat::KeyboardLocks()> DisplayLockReader() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        auto keyboard = std::make_shared<plat::CDisplayKeyboard>();
        return [keyboard] { return keyboard->Read(); };
    }
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return [] { return plat::KeyboardLocks{}; };
    return [] { return plat::ReadKeyboardLocks(); };
}

// Default configurations of a newer build that lie beside one the user saved
// ("defconfigkd3.shipped.dtu" beside "defconfigkd3.dtu"), and differ from it.
std::vector<std::filesystem::path> ShippedDefaultsBeside(const std::wstring& configDir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(PathToNative(configDir), ec), end;
    for (int seen = 0; !ec && it != end && seen < 1024; it.increment(ec), ++seen) {
        const fs::path shipped = it->path();
        const std::string stem = shipped.stem().string();
        if (!stem.ends_with(".shipped")) continue;
        const fs::path saved = shipped.parent_path() / (stem.substr(0, stem.size() - 8) + shipped.extension().string());
        std::string a, b;
        if (!plat::ReadFileBytes(saved.string(), a) || !plat::ReadFileBytes(shipped.string(), b) || a == b) continue;
        found.push_back(shipped);
    }
    std::sort(found.begin(), found.end());
    return found;
}
const QString kLastFolderKey = QStringLiteral("Files/LastFolder");

}  // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent), m_cfgMgr(CDeviceCfgMgr::GetInstance()) {
    setObjectName(QStringLiteral("MainFrame"));
    m_selectedDevice = UsbDevice(0);
    m_poller = std::make_unique<CMainFrameAutoUpdateThread>(this);
    m_autoUpdate = std::make_unique<CUpdateCheckJob>(DefaultCloudFetch(), UpdateServerSetting());

    for (int i = 0; i < kDeviceModelCount; ++i) {
        IDeviceCfg* cfg = m_cfgMgr->GetCfg(i);
        if (!cfg) continue;
        const std::wstring path = GetDefaultConfigReadPath(i);
        const bool loaded = cfg->LoadDefault() != 0;
        std::error_code ec;
        const bool refused = !loaded && std::filesystem::is_regular_file(PathToNative(path), ec);
        if (refused || !cfg->UnreadLines().empty()) m_unreadDefaults.push_back({i, path, cfg->UnreadLines(), refused, cfg->DocumentForm().reading});
    }

    ReadDeviceState(false);
    UpdateTitle(0, FALSE);
    CEventBus::GetInstance().Subscribe(EVT_DEVICE_BUSY, this);
}

CMainFrame::~CMainFrame() {
    CEventBus::GetInstance().Unsubscribe(EVT_DEVICE_BUSY, this);
    UnregisterDeviceNotify(this);
    if (m_poller) m_poller->Stop();
    if (m_autoUpdate) m_autoUpdate->Stop(kUpdateStopWaitMs);
    // The pages die with the tabs; the registry must not keep them.
    CPageManager::GetInstance().Clear();
}

IDeviceMgr* CMainFrame::DeviceMgr() const { return GetDeviceMgr(); }

void CMainFrame::ReadDeviceState(bool fromWindow) {
    struct State {
        int count = 0;
        DevConnectInfo detected;
    };
    auto read = [](IDeviceMgr& devices) { return State{devices.GetDeviceCount(), devices.DetectUsbDeviceModel()}; };
    State state;
    if (!fromWindow) {
        state = read(*DeviceMgr());
    } else if (auto answer = WaitForDevice(this, read)) {
        state = answer->value;
    } else {
        // Not waited for: as when no device answers.
        state.count = 0;
        state.detected = DeviceMgr()->GetCurDevice();
        state.detected.Model = -1;
    }
    m_nConnectDeviceCnt = state.count;
    m_curConnectedDevType = state.detected;
    m_detectedModel = m_curConnectedDevType.Model;
}

// Window ---------------------------------------------------------------------------------------

bool CMainFrame::Create() {
    if (m_created) return true;
    m_created = true;
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    resize(960, 680);
    setWindowIcon(GetAppIcon());

    auto* status = new QStatusBar(this);
    status->setObjectName(QString::number(ID_VIEW_STATUS_BAR));
    m_statusText = new CStatusLine(status);
    status->addWidget(m_statusText, 1);
    // The lock keys' indicators; each keeps the room of its text when its key is off.
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QLabel(status);
        pane->setObjectName(QString::number(kLockPaneIds[i]));
        pane->setAlignment(Qt::AlignCenter);
        status->addPermanentWidget(pane);
        m_lockPanes[i] = pane;
    }
    setStatusBar(status);
    if (!m_readLocks) m_readLocks = DisplayLockReader();

    for (UINT cmd : kCommands) MakeAction(cmd);
    BuildMenus();
    BuildToolbars();

    m_pane = new QDockWidget(this);
    m_pane->setObjectName(QString::number(IDP_NAVIGATION_PANE));
    m_pane->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_pane->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_tree = new CConfigTree(m_pane);
    m_tree->InitImageList();
    m_tree->Workspace().SetDeviceType(0);
    m_tree->setMinimumWidth(200);
    m_pane->setWidget(m_tree);
    addDockWidget(Qt::LeftDockWidgetArea, m_pane);
    // As narrow as the tree's names allow: what is left is the pages' room.
    resizeDocks({m_pane}, {kNavigationWidth}, Qt::Horizontal);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setUsesScrollButtons(true);
    setCentralWidget(m_tabs);

    RetextCommands();
    RestoreLayout();
    RegisterDeviceNotify(this);
    UpdateTitle(m_selectedModel, TRUE);

    // The idle update of the command states.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    idle->start(250);
    UpdateCommandUI();

    RequestStatusPoll();
    if (m_poller->GetState() == CSafeThread::STATE_IDLE) m_poller->Start();
    CGenGlobal* global = CGenGlobal::Instance();
    // Without an update server there is nobody to ask: no check, and nothing to
    // report at every start. The update dialog says so when the user asks.
    if (global && global->UpdateAutoCheck && m_autoUpdate->Checker().HasServer() && !m_autoUpdate->IsRunning())
        m_autoUpdate->Start(this, 30, [this](int result) { OnUpdateCheckResult(1, result); });
    return true;
}

QAction* CMainFrame::MakeAction(UINT command) {
    auto* a = new QAction(this);
    a->setObjectName(QString::number(command));
    connect(a, &QAction::triggered, this, [this, command] { ExecuteCommand(command); });
    m_actions[command] = a;
    return a;
}

QAction* CMainFrame::Action(UINT command) const {
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QString::number(IDR_MAINFRAME));
    for (int p = 0; p < 4; ++p) {
        m_popups[p] = bar->addMenu(QString());
        m_popups[p]->setObjectName(QStringLiteral("Popup%1").arg(p + 1));
    }
    for (const MenuRow& row : kMenu) {
        QMenu* m = m_popups[row.popup - 1];
        if (row.command == 0) m->addSeparator();
        else m->addAction(Action(row.command));
    }
    // Its entries greyed for want of a device tell why.
    m_popups[IDM_POPUP_DEVICE - 1]->setToolTipsVisible(true);
    Action(ID_VIEW_TOOLBAR)->setCheckable(true);
    Action(ID_VIEW_STATUS_BAR)->setCheckable(true);
}

void CMainFrame::BuildToolbars() {
    m_devListBar = addToolBar(QStringLiteral("DevList"));
    m_devListBar->setObjectName(QStringLiteral("DevList"));
    m_devListBtn = new CDevListBtn(m_devListBar);
    m_devListBtn->CreateButton(Text(static_cast<UINT>(GetModelNameStringId(0))));
    m_devListBtn->SetCurrentDevice(m_selectedDevice.Model, m_selectedDevice.ConnKind);
    m_devListBtn->SetChoiceOffered(&IsDeviceChoiceDialogInstalled);
    m_devListBtn->SetChosenHandler(
        [this](int model, int kind, int chosen) { OnDeviceModelChosen(model, kind, chosen); });
    m_devListBar->addWidget(m_devListBtn);
    // The model picker is the only way to choose a model: it stays on its own
    // bar, which neither View > Toolbar nor the bars' context menu hides.
    m_devListBar->toggleViewAction()->setVisible(false);

    m_standardBar = addToolBar(QStringLiteral("Standard"));
    m_standardBar->setObjectName(QStringLiteral("Standard"));
    m_standardBar->setIconSize(QSize(32, 32));
    m_standardBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const QString folder = plat::QtFromNative(plat::GetProgramDir() + "ico/");
    for (const ToolbarRow& row : kToolbar) {
        QAction* a = Action(row.command);
        QIcon icon;
        const QString file = folder + QString::fromLatin1(row.iconFile);
        if (QFileInfo(file).isFile()) icon = QIcon(file);
        if (icon.isNull() || icon.availableSizes().isEmpty()) icon = style()->standardIcon(row.stock);
        a->setIcon(WithGreyedState(icon));
    }
    // Its buttons come from the layout (ApplyCommandBars), which the user may change.
}

CCommandBarLayout CMainFrame::DefaultCommandBars() const {
    CCommandBarLayout bars;
    for (const ToolbarRow& row : kToolbar) {
        bars.standard.push_back(ToolbarItem::Command(row.command));
        if (SeparatorAfter(row.command)) bars.standard.push_back(ToolbarItem::Separator());
    }
    for (const AcceleratorRow& row : kAccelerators) bars.keys[row.command] = QKeySequence::keyBindings(row.key).mid(0, 1);
    return bars;
}

void CMainFrame::ApplyCommandBars(const CCommandBarLayout& bars) {
    m_bars = bars;
    if (!m_standardBar) return;
    m_standardBar->clear();
    for (QMenu* menu : m_userMenus) delete menu;
    m_userMenus.clear();
    auto addMenu = [this](QMenu* menu) {
        m_standardBar->addAction(menu->menuAction());
        if (auto* button = qobject_cast<QToolButton*>(m_standardBar->widgetForAction(menu->menuAction())))
            button->setPopupMode(QToolButton::InstantPopup);
    };
    for (const ToolbarItem& item : bars.standard) {
        switch (item.kind) {
        case ToolbarItem::Kind::Command:
            if (QAction* a = Action(item.command)) m_standardBar->addAction(a);
            break;
        case ToolbarItem::Kind::Separator: m_standardBar->addSeparator(); break;
        case ToolbarItem::Kind::BuiltInMenu:
            if (QMenu* popup = Popup(item.popup)) addMenu(popup);
            break;
        case ToolbarItem::Kind::NewMenu: {
            auto* menu = new QMenu(item.name, this);
            menu->setObjectName(QStringLiteral("UserMenu"));
            for (UINT c : item.commands)
                if (QAction* a = Action(c)) menu->addAction(a);
            m_userMenus.push_back(menu);
            addMenu(menu);
            break;
        }
        }
    }
    for (auto& [cmd, action] : m_actions) {
        const auto keys = bars.keys.find(cmd);
        action->setShortcuts(keys == bars.keys.end() ? QList<QKeySequence>() : keys->second);
        // Every tip is made again with the options of now.
        action->setProperty(kShownHint, QVariant());
    }
    const int side = bars.options.largeIcons ? 32 : 16;
    m_standardBar->setIconSize(QSize(side, side));
    m_standardBar->setToolButtonStyle(bars.options.captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    for (QToolButton* button : m_standardBar->findChildren<QToolButton*>()) {
        button->removeEventFilter(this);
        button->installEventFilter(this);
    }
    UpdateCommandUI();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && !m_bars.options.screenTips && qobject_cast<QToolButton*>(watched))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

QString CMainFrame::CommandTip(UINT command) const {
    QString tip = ToolbarTip(command);
    const QAction* a = Action(command);
    if (!m_bars.options.keysInTips || !a || a->shortcut().isEmpty()) return tip;
    if (tip.isEmpty()) tip = a->text().remove(QLatin1Char('&'));
    return tip + QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')');
}

std::vector<CMainFrame::CommandCategory> CMainFrame::MenuCategories() const {
    std::vector<CommandCategory> categories(4);
    for (int p = 0; p < 4; ++p) categories[static_cast<size_t>(p)].title = m_popups[p] ? m_popups[p]->title() : QString();
    for (const MenuRow& row : kMenu)
        if (row.command != 0) categories[static_cast<size_t>(row.popup - 1)].commands.push_back(row.command);
    return categories;
}

std::vector<UINT> CMainFrame::AllCommands() const {
    std::vector<UINT> all;
    for (const CommandCategory& c : MenuCategories()) all.insert(all.end(), c.commands.begin(), c.commands.end());
    for (UINT cmd : kCommands) {
        const QAction* a = Action(cmd);
        if (a && !a->text().isEmpty() && std::find(all.begin(), all.end(), cmd) == all.end()) all.push_back(cmd);
    }
    return all;
}

QMenu* CMainFrame::Popup(int popup) const { return popup >= 1 && popup <= 4 ? m_popups[popup - 1] : nullptr; }

QMenu* CMainFrame::createPopupMenu() {
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu) menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(Action(ID_CUSTOMIZE));
    return menu;
}

void CMainFrame::OnCustomize() {
    CDialogCustomize sheet(*this);
    sheet.DoModal();
    // Kept at once, not only at the next close.
    SaveLayout();
}

void CMainFrame::RetextCommands() {
    static const UINT popupIds[4] = {IDM_POPUP_FILE, IDM_POPUP_VIEW, IDM_POPUP_DEVICE, IDM_POPUP_HELP};
    for (int p = 0; p < 4; ++p)
        if (m_popups[p]) m_popups[p]->setTitle(QString::fromStdWString(LoadResText(IDR_MAINFRAME, popupIds[p])));
    for (auto& [cmd, action] : m_actions) {
        const std::wstring text = LoadResText(IDR_MAINFRAME, static_cast<int>(cmd));
        action->setText(QString::fromStdWString(text));
    }
    for (const ToolbarRow& row : kToolbar) {
        QAction* a = Action(row.command);
        a->setIconText(Text(row.captionId));
        a->setToolTip(Text(row.tooltipId));
        // A command only the tool bar carries takes its caption as menu text too.
        if (a->text().isEmpty()) a->setText(Text(row.captionId));
    }
    // The tips take the language's hint at the next update.
    for (auto& [cmd, action] : m_actions) action->setProperty(kShownHint, QVariant());
    if (m_pane) m_pane->setWindowTitle(Text(IDP_NAVIGATION_PANE));
    if (m_devListBar) m_devListBar->setWindowTitle(Text(IDS_TOOLBAR_DEVLIST));
    if (m_standardBar) m_standardBar->setWindowTitle(Text(IDS_TOOLBAR_STANDARD));
    if (m_devListBtn) m_devListBtn->setText(Text(static_cast<UINT>(GetModelNameStringId(m_selectedModel))));
    ShowDeviceChoice();
}

void CMainFrame::SaveLayout() {
    QSettings s(LayoutFile(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("NormalLayout"));
    s.setValue(QStringLiteral("State"), saveState());
    s.setValue(QStringLiteral("Geometry"), saveGeometry());
    m_bars.Save(s);
    s.endGroup();
}

void CMainFrame::RestoreLayout() {
    QSettings s(LayoutFile(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("NormalLayout"));
    const QByteArray geometry = s.value(QStringLiteral("Geometry")).toByteArray();
    const QByteArray state = s.value(QStringLiteral("State")).toByteArray();
    // The command bars as the user left them; what was never customised stays as shipped.
    CCommandBarLayout bars = DefaultCommandBars();
    bars.Load(s, [this](UINT command) { return Action(command) != nullptr; });
    s.endGroup();
    ApplyCommandBars(bars);
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    if (!state.isEmpty()) restoreState(state);
    // A size saved on a larger screen comes back only as large as this one allows.
    FitToScreen();
}

void CMainFrame::FitToScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QSize most = CScrollHost::ScreenRoom(this);
    if (isMaximized() || isFullScreen()) return;
    resize(size().boundedTo(most));
    QRect frame = frameGeometry();
    if (!room.contains(frame)) {
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
        move(frame.topLeft());
    }
}

QString CMainFrame::StatusText() const { return m_statusText ? m_statusText->FullText() : QString(); }

void CMainFrame::ShowStatus(const QString& text) {
    m_statusOfDevice = false;
    m_statusOfHold = false;
    m_statusOfFile = false;
    if (m_statusText) m_statusText->ShowFixed(text);
}

void CMainFrame::ShowStatus(std::function<QString()> make) {
    m_statusOfDevice = false;
    m_statusOfHold = false;
    m_statusOfFile = false;
    if (m_statusText) m_statusText->Show(std::move(make));
}

void CMainFrame::SetLockKeyReader(std::function<plat::KeyboardLocks()> read) {
    m_readLocks = std::move(read);
    UpdateLockPanes();
}

void CMainFrame::UpdateLockPanes() {
    if (!m_readLocks || !m_lockPanes[0]) return;
    const plat::KeyboardLocks locks = m_readLocks();
    const bool on[3] = {locks.caps, locks.num, locks.scroll};
    for (int i = 0; i < 3; ++i) {
        QLabel* pane = m_lockPanes[i];
        const QString text = Text(kLockPaneIds[i]);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 8);
        const QString shown = on[i] ? text : QString();
        if (pane->text() != shown) pane->setText(shown);
    }
}

// Commands -----------------------------------------------------------------------------------

DeviceCommandState CMainFrame::CommandState() const {
    DeviceCommandState s;
    s.selectedModel = m_selectedModel;
    s.selectedConnKind = m_selectedDevice.ConnKind;
    s.deviceCount = m_connectionLost ? 0 : m_nConnectDeviceCnt.load();
    s.detectedModel = m_detectedModel;
    s.detectedConnKind = m_curConnectedDevType.ConnKind;
    s.recording = m_recording;
    s.busy = m_busyFlag;
    return s;
}

bool CMainFrame::IsCommandOffered(UINT command, const DeviceCommandState& s) {
    return IsCommandEnabled(command, s) && IsCommandDialogInstalled(command);
}

QString CMainFrame::GreyReasonText(UINT command, const DeviceCommandState& s) const {
    if (!IsCommandDialogInstalled(command)) return {};
    const CommandGreyReason why = WhyCommandGreyed(command, s);
    if (why.textId == 0) return {};
    // A device that is there but does not answer is not "no device".
    if (why.textId == kGreyNoDevice && m_connectionLost) return QString::fromStdWString(m_presence.Text());
    QString text = Text(why.textId);
    if (why.model >= 0) text.replace(QStringLiteral("%s"), Text(static_cast<UINT>(GetModelNameStringId(why.model))));
    return text;
}

void CMainFrame::UpdateCommandUI() {
    const DeviceCommandState s = CommandState();
    for (auto& [cmd, action] : m_actions) {
        const bool offered = IsCommandOffered(cmd, s);
        action->setEnabled(offered);
        // Where the user points, a greyed command says why.
        ShowDeviceHint(action, CommandTip(cmd), offered ? QString() : GreyReasonText(cmd, s));
    }
    UpdateLockPanes();
    ShowDeviceChoice();
    if (QAction* a = Action(ID_VIEW_TOOLBAR); a && m_standardBar) a->setChecked(m_standardBar->isVisible() || !isVisible());
    if (QAction* a = Action(ID_VIEW_STATUS_BAR); a && statusBar()) a->setChecked(statusBar()->isVisible() || !isVisible());
}

QString CMainFrame::DeviceHeldText() const {
    return QString::fromStdWString(CDeviceHold::HeldText(IDS_DEVLIST_HELD, IDS_DEVLIST_BUSY));
}

void CMainFrame::ShowDeviceHeld() {
    ShowStatus([this] { return DeviceHeldText(); });
    // The line speaks of the hold: it goes when the hold ends.
    m_statusOfHold = true;
}

void CMainFrame::ShowDeviceChoice() {
    if (!m_devListBtn) return;
    // An operation holds the device: no other is chosen until it ends, and the button says why.
    const bool held = m_busyFlag.load() != 0;
    m_devListBtn->setEnabled(!held);
    const QString name = Text(static_cast<UINT>(GetModelNameStringId(m_selectedModel)));
    m_devListBtn->setToolTip(held ? name + QLatin1Char('\n') + DeviceHeldText() : name);
}

void CMainFrame::ExecuteCommand(UINT command) {
    if (!IsCommandOffered(command, CommandState())) return;
    Dispatch(command);
    UpdateCommandUI();
}

void CMainFrame::Dispatch(UINT command) {
    switch (command) {
    case ID_LOAD_PROJECT_CONFIG: OnLoadProjectConfig(); break;
    case ID_SAVE_DEFAULT_CONFIG: OnSaveDefaultConfig(); break;
    case ID_SAVE_PROJECT_CONFIG: OnSaveProjectConfig(); break;
    case ID_EXPORT_CONFIG: OnExportConfig(); break;
    case ID_RESTORE_FACTORY_CONFIG: OnRestoreFactoryConfig(); break;
    case ID_APP_EXIT: close(); break;
    case ID_VIEW_TOOLBAR: m_standardBar->setVisible(!m_standardBar->isVisible()); break;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(!statusBar()->isVisible()); break;
    case ID_SET_REALTIME_CLOCK: OnSetRealTimeClock(); break;
    case ID_DOWNLOAD_CONFIG: OnDownloadConfig(); break;
    case ID_GET_DEVICE_CONFIG: OnGetDeviceConfig(); break;
    case ID_OPEN_DEVICE: OnOpenDevice(); break;
    case ID_CLOSE_DEVICE: OnCloseDevice(); break;
    case ID_START_REALTIME: OnStartRealtime(); break;
    case ID_STOP_REALTIME: OnStopRealtime(); break;
    case ID_DEVICE_INFO: OnDeviceInfo(); break;
    case ID_PAUSE_RECORD: OnPauseRecord(); break;
    case ID_RESUME_RECORD: OnResumeRecord(); break;
    case ID_CLEAR_STORAGE: OnClearStorage(); break;
    case ID_DEVICE_LOG: OnDeviceLog(); break;
    case ID_PASSWORD_MANAGER: OnPasswordManager(); break;
    case ID_CHECK_UPDATE: OnCheckUpdate(); break;
    case ID_DBC_FILE_MANAGER: OnDbcFileManager(); break;
    case ID_RESTART_DEVICE: OnRestartDevice(); break;
    case ID_BATCH_CONFIG: OnBatchConfig(); break;
    case ID_APP_ABOUT: OnAppAbout(); break;
    case ID_CUSTOMIZE: OnCustomize(); break;
    default: break;
    }
}

// Pages ----------------------------------------------------------------------------------------

void CMainFrame::AddPageFrame(int pageId, QWidget* page, const QString& title) {
    if (!m_tabs) return;
    // A page larger than the window scrolls inside its tab; it never makes the window grow.
    auto* host = new CScrollHost(page);
    const int index = m_tabs->addTab(host, title);
    m_tabs->setTabVisible(index, false);
    m_pageIds[page] = pageId;
}

QWidget* CMainFrame::PageOfTab(int index) const {
    auto* host = m_tabs ? qobject_cast<CScrollHost*>(m_tabs->widget(index)) : nullptr;
    return host ? host->Body() : nullptr;
}

int CMainFrame::PageTabIndex(const QWidget* page) const {
    if (!m_tabs) return -1;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (page && PageOfTab(i) == page) return i;
    return -1;
}

void CMainFrame::SetPageTitle(QWidget* page, const QString& title) {
    const int index = PageTabIndex(page);
    if (index >= 0) m_tabs->setTabText(index, title);
}

BOOL CMainFrame::ShowPageFrame(QWidget* page) {
    if (!m_tabs) return FALSE;
    const CPageManager& pages = CPageManager::GetInstance();
    for (int i = 0; i < m_tabs->count(); ++i) {
        QWidget* w = PageOfTab(i);
        if (!w || !pages.IsSamePageGroup(w, page)) continue;
        m_tabs->setTabVisible(i, w == page);
    }
    const int index = PageTabIndex(page);
    if (index >= 0) m_tabs->setCurrentIndex(index);
    auto it = m_pageIds.find(page);
    if (it != m_pageIds.end() && m_tree) m_tree->SelectModule(it->second);
    return TRUE;
}

QWidget* CMainFrame::CurrentPage() const { return m_tabs ? PageOfTab(m_tabs->currentIndex()) : nullptr; }

void CMainFrame::OpenStartPage() {
    CPageManager& pages = CPageManager::GetInstance();
    const bool fresh = !pages.HasPages();
    pages.RegisterAllPages(this);
    if (m_detectedModel != -1) {
        SwitchDeviceType(m_curConnectedDevType, FALSE);
    } else if (fresh) {
        // Nothing switched: the pages still show the selected model's configuration.
        pages.LoadPages(m_cfgMgr->GetCurrent());
    }
    if (m_tree) {
        const int model = m_cfgMgr->GetCurrent();
        pages.ShowPage(model < kDeviceModelCount ? m_tree->Workspace().GetLastModule(model) : kFirstPageId);
    }
    TellShippedDefaults();
}

// Device selection -----------------------------------------------------------------------------

void CMainFrame::SwitchDeviceType(const DevConnectInfo& dev, BOOL uploadAfter) {
    m_connectionLost = false;
    m_presence.Reset();
    // What was said of the last device (its replies, that it was let go) is not said of this one.
    if (m_statusOfDevice) ShowStatus(QString());
    SetConfigNotFromDevice(false);
    m_selectedModel = dev.Model;
    m_selectedDevice = dev;
    const QString name = Text(static_cast<UINT>(GetModelNameStringId(dev.Model)));
    if (m_devListBtn) {
        m_devListBtn->setText(name);
        m_devListBtn->SetCurrentDevice(dev.Model, dev.ConnKind);
    }
    ShowDeviceChoice();
    CPageManager& pages = CPageManager::GetInstance();
    if (m_tree) {
        m_tree->Workspace().SetDeviceType(dev.Model);
        pages.ShowPage(dev.Model < kDeviceModelCount ? m_tree->Workspace().GetLastModule(dev.Model) : kFirstPageId);
    }
    IDeviceMgr* mgr = DeviceMgr();
    // Closing tells the device to stop its transfers: it may take its time.
    if (dev.Model != mgr->GetCurDevice().Model)
        WaitForDevice(this, [](IDeviceMgr& devices) { return devices.CloseDevice(0); });
    mgr->SetCurDevice(dev);
    ReadDeviceState();
    UpdateTitle(dev.Model, TRUE);
    CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, m_selectedModel, m_nConnectDeviceCnt);
    if (dev.Model >= 0 && dev.Model < kDeviceModelCount) {
        m_cfgMgr->SetCurrent(dev.Model);
        m_cfgMgr->SetFamily(GetModelFamily(dev.Model));
        pages.LoadPages(dev.Model);
    }
    // A device chosen at its address or in the cloud holds the configuration the user now works on.
    if (uploadAfter && GetConnectionKind(dev.ConnKind).ConfigFromDevice) {
        QMetaObject::invokeMethod(this, [this] { OnUpdateCheckResult(2, 1); }, Qt::QueuedConnection);
    }
    UpdateCommandUI();
}

void CMainFrame::OnDeviceModelChosen(int currentModel, int currentKind, int chosenModel) {
    // The device is held by an operation under way: the choice waits for its end.
    if (m_busyFlag.load() != 0) {
        ShowDeviceHeld();
        return;
    }
    CMainFrameBusyGuard busy(this);
    if (currentModel >= 0 && currentModel < kDeviceModelCount) {
        m_cfgMgr->SetCurrent(currentModel);
        CPageManager::GetInstance().SavePages(currentModel);
    }
    DevConnectInfo copy = m_selectedDevice;
    CShellDialogs& dialogs = GetShellDialogs();
    if (chosenModel == kChoiceNetworkDevice) {
        if (!dialogs.searchNetDevices || !dialogs.searchNetDevices(this, copy)) return;
    } else if (chosenModel == kChoiceCloudDevice) {
        if (!dialogs.cloudDevices || !dialogs.cloudDevices(this, copy)) {
            // The dialog may have opened a device (its data download opens the
            // one it reads from); closed, it leaves the window's device as it was.
            if (!GetConnectionKind(currentKind).CloudAccount) {
                DeviceMgr()->CloseCloudDevice();
                return;
            }
            // A cloud device shown is the account's one open device, which the
            // download took in its place: the window shows the device its
            // commands now go to, or none where the download's could not open.
            // An account left in the dialog has posted its own notice, which
            // lets go first and says why.
            if (DeviceMgr()->GetCloudHandle() == 0) {
                QMetaObject::invokeMethod(this, [this] { LetGoOfCloudDevice(IDS_CLOUD_DEVICE_CLOSED); },
                                          Qt::QueuedConnection);
                return;
            }
            if (copy.CloudId == m_selectedDevice.CloudId) return;
        }
    } else {
        // Choosing again the model of a device chosen by its model changes nothing.
        if (chosenModel == currentModel && GetConnectionKind(currentKind).ChosenByModel()) return;
        copy = UsbDevice(chosenModel);
    }
    IDeviceMgr* mgr = DeviceMgr();
    const ConnectionKindRow& chosen = GetConnectionKind(copy.ConnKind);
    mgr->ListenFor(copy.ConnKind);
    if (!chosen.CloudAccount && mgr->GetCloudHandle() != 0) {
        mgr->CloseCloudDevice();
        mgr->SetCloudHandle(0);
    }
    SwitchDeviceType(copy, TRUE);
}

void CMainFrame::UpdateTitle(int model, BOOL refresh) {
    DevConnectInfo shown = m_selectedDevice;
    shown.Model = model;
    shown.ConnKind = DeviceMgr()->GetConnKind();
    m_title = QString::fromStdWString(DeviceTitleText(shown));
    const QString notRead = m_configNotFromDevice ? Text(IDS_TITLE_CONFIG_NOT_READ) : QString();
    if (refresh || m_created)
        setWindowTitle(Text(IDS_APP_TITLE) + QStringLiteral(" [") + m_title + QStringLiteral("]") + notRead);
}

int CMainFrame::RunConfigTransfer(int direction, BOOL closeWhenDone) {
    ConfigTransferJob job;
    job.direction = direction;
    job.closeWhenDone = closeWhenDone != FALSE;
    const DeviceModelInfo* info = FindDeviceModel(m_cfgMgr->GetCurrent());
    job.canCount = info ? info->Row().CanCount : 0;
    CShellDialogs& dialogs = GetShellDialogs();
    const int travelled = dialogs.configTransfer ? dialogs.configTransfer(this, job) : RunPlainConfigTransfer(this, job);
    // Read from the device, or written to it: the pages and the device hold the same.
    if (travelled == 1) SetConfigNotFromDevice(false);
    return travelled == 1 ? 1 : 0;
}

void CMainFrame::LetGoOfCloudDevice(UINT why) {
    // Only a device of the account, shown with its id, is the account's.
    if (!GetConnectionKind(m_selectedDevice.ConnKind).CloudAccount || m_selectedDevice.CloudId.empty()) return;
    DevConnectInfo gone = m_selectedDevice;
    gone.CloudId.clear();
    SwitchDeviceType(gone, FALSE);
    ShowStatus([why] { return Text(why); });
    m_statusOfDevice = true;
}

void CMainFrame::SetConfigNotFromDevice(bool notRead) {
    if (m_configNotFromDevice == notRead) return;
    m_configNotFromDevice = notRead;
    UpdateTitle(m_selectedModel, TRUE);
    if (notRead) ShowStatus([] { return Text(IDS_CONFIG_NOT_READ); });
    // The line goes with the mark; another text shown since stays.
    else if (StatusText() == Text(IDS_CONFIG_NOT_READ)) ShowStatus(QString());
}

// Device changes and events ----------------------------------------------------------------------

void CMainFrame::OnDeviceChange(UINT event, int deviceType, const std::wstring& name) {
    if (event == DEVICE_CLOUD_ACCOUNT_LEFT) return LetGoOfCloudDevice();
    if (event == DEVICE_LATE_ANSWER) return OnLateAnswer(deviceType);
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    const bool arrival = event == DBT_DEVICEARRIVAL;
    plat::OutputDebugString(plat::Format("%cDevice type : %d\r\n", arrival ? '+' : '-', deviceType).c_str());
    if (deviceType == DBT_DEVTYP_DEVICEINTERFACE)
        plat::OutputDebugString(
            plat::Format("%cDevice Name : %s\r\n", arrival ? '+' : '-', plat::WideToUtf8(name).c_str()).c_str());
    ReadDeviceState();
    IDeviceMgr* mgr = DeviceMgr();
    if (!arrival) {
        const int found = mgr->GetFoundInterfaceCount();
        for (int i = 0; i < found; ++i) mgr->CloseDevice(i);
    }
    const UINT said = arrival ? IDS_DEVICE_ARRIVED : IDS_DEVICE_REMOVED;
    ShowStatus([said] { return Text(said); });
    m_passwordVerified = 0;
    CEventBus::GetInstance().Publish(EVT_DEVICE_SELECTED, m_selectedModel, m_nConnectDeviceCnt);
    if (arrival)
        LOG_LINE("CMainFrame::OnDeviceChange",
                 "%s (DBT_DEVICEARRIVAL)nEventType = %d, m_nConnectDeviceCnt = %d, m_stCurConnectedDevType = %d\n",
                 "CMainFrame::OnDeviceChange", static_cast<int>(event), m_nConnectDeviceCnt.load(),
                 m_curConnectedDevType.Model);
    else
        LOG_LINE("CMainFrame::OnDeviceChange",
                 "%s (DBT_DEVICEREMOVECOMPLETE)nEventType = %d, m_nConnectDeviceCnt = %d, "
                 "m_stCurConnectedDevType = %d\n",
                 "CMainFrame::OnDeviceChange", static_cast<int>(event), m_nConnectDeviceCnt.load(),
                 m_curConnectedDevType.Model);
    UpdateCommandUI();
}

void CMainFrame::OnEvent(int topic, int, int) {
    if (topic != EVT_DEVICE_BUSY) return;
    // Every operation holds the device for itself: it is free once the last hold has gone.
    const int held = CDeviceHold::Held() ? 1 : 0;
    m_busyFlag = held;
    m_commandFlag = held;
    if (m_statusOfHold) {
        if (held) ShowDeviceHeld();
        else ShowStatus(QString());
    }
    UpdateCommandUI();
}

// Status poll and update check ---------------------------------------------------------------------

bool CMainFrame::StatusPollAllowed() const {
    return GetModelFlag(m_selectedModel, kModelFlagStatusPoll) && m_commandFlag == 0 && m_nConnectDeviceCnt > 0;
}

void CMainFrame::PollDeviceStatus() {
    if (!StatusPollAllowed()) return;
    DevStatusBytes status;
    if (DeviceMgr()->GetDeviceStatus(&status)) m_recording = static_cast<signed char>(status.Bytes[0]);
    NoteDeviceReply();
}

void CMainFrame::RequestStatusPoll() {
    if (!StatusPollAllowed()) return;
    m_statusRead.Start(
        [](IDeviceMgr& devices) {
            DevStatusBytes status;
            return devices.GetDeviceStatus(&status) ? std::optional(status) : std::nullopt;
        },
        [this](const DeviceAnswer<std::optional<DevStatusBytes>>& read) {
            if (read.value) m_recording = static_cast<signed char>(read.value->Bytes[0]);
            NoteDeviceReply(read.reply, read.detail);
        });
}

void CMainFrame::NoteDeviceReply() { NoteDeviceReply(DeviceMgr()->LastReply(), DeviceMgr()->LastReplyDetail()); }

void CMainFrame::NoteDeviceReply(DeviceReply reply, const DeviceReplyDetail& detail) {
    if (!m_presence.Note(reply, detail, DeviceMgr()->GetCurDevice())) return;
    const CDevicePresence::View view = m_presence.Current();
    m_connectionLost = view.lost;
    // The window learns it on its own thread; the poller asks on another.
    QMetaObject::invokeMethod(
        this,
        [this] {
            ShowStatus([this] { return QString::fromStdWString(m_presence.Text()); });
            m_statusOfDevice = true;
            UpdateCommandUI();
        },
        Qt::QueuedConnection);
}

int CMainFrame::StatusPollLoop(CMainFrameAutoUpdateThread& thread) {
    while (!thread.WaitForStop(kStatusPollMs)) PollDeviceStatus();
    return 1;
}

bool CMainFrame::IsStatusPollerRunning() const { return m_poller && m_poller->GetState() != CSafeThread::STATE_IDLE; }

bool CMainFrame::IsUpdateCheckRunning() const { return m_autoUpdate && m_autoUpdate->IsRunning(); }

void CMainFrame::OnUpdateCheckResult(int wParam, int lParam) {
    if (wParam == 1) {
        m_autoUpdate->Reap();
        if (lParam && !m_updateDialogOpen) {
            const int answer = GetMessageBoxHost().Show(this, LoadLangString(IDS_NEW_VERSION_FOUND),
                                                        LoadLangString(IDS_ASK_DOWNLOAD_UPDATE), MB_YESNO | MB_ICONQUESTION);
            if (answer == IDYES) RunUpdateDialog(true, false, nullptr);
        }
    } else if (wParam == 2 && lParam == 1) {
        // The pages were to show the device's configuration: when it did not
        // come, they say so rather than pass for it.
        if (!RunConfigTransfer(kTransferUpload, TRUE)) SetConfigNotFromDevice(true);
    }
}

void CMainFrame::RunUpdateDialog(bool autoStart, bool askBeforeDownload, QWidget* parent) {
    CDialogCheckUpdate dlg(autoStart, askBeforeDownload, parent);
    dlg.DoModal();
}

void CMainFrame::OnCheckUpdate() {
    m_updateDialogOpen = 1;
    RunUpdateDialog(false, true, this);
    m_updateDialogOpen = 0;
}

void CMainFrame::OnAppAbout() {
    CAboutDlg dlg(this);
    dlg.DoModal();
}

// Language -------------------------------------------------------------------------------------------

void CMainFrame::OnLanguageChanged(LANGID) {
    if (CGenGlobal* global = CGenGlobal::Instance()) {
        QMenu* languages = global->BuildLanguageMenu(menuBar());
        languages->setObjectName(QStringLiteral("LanguageMenu"));
        for (QAction* a : languages->actions())
            connect(a, &QAction::triggered, this, [this, a] { emit languageCommand(a->data().toInt()); });
    }
    RetextCommands();
    if (m_statusText) m_statusText->Retext();
    CPageManager::GetInstance().UpdatePagesLanguage();
    if (m_tree) m_tree->Workspace().RefreshItemTexts();
    UpdateTitle(m_selectedModel, TRUE);
    UpdateCommandUI();
    update();
}

// Close ---------------------------------------------------------------------------------------------

bool CMainFrame::CloseSequence() {
    if (m_closed) return true;
    CPageManager& pages = CPageManager::GetInstance();
    if (!pages.CanCloseAllPages()) return false;
    SaveLayout();
    if (m_poller->GetState() != CSafeThread::STATE_IDLE) m_poller->Stop();
    // The check cannot hold the close for long: it is cut short and waited
    // for a bounded time.
    m_autoUpdate->Stop(kUpdateStopWaitMs);
    // Said while the window is still there: after it nobody would see it.
    SaveDefaultsOrSay();
    SaveSettingsOrSay();
    if (m_removeInstanceMark) m_removeInstanceMark();
    UnregisterDeviceNotify(this);
    IDeviceMgr* mgr = DeviceMgr();
    const int found = mgr->GetFoundInterfaceCount();
    for (int i = 0; i < found; ++i) mgr->CloseDevice(i);
    pages.ReleasePages();
    if (m_tree) m_tree->Workspace().DeleteAllNodes();
    m_closed = true;
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!CloseSequence()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// File commands ----------------------------------------------------------------------------------------

std::wstring CMainFrame::FileStartFolder() const {
    QSettings s(LayoutFile(), QSettings::IniFormat);
    // By its bytes: a folder named in another page is where the user was too.
    const std::wstring last = plat::WideFromQt(s.value(kLastFolderKey).toString());
    std::error_code error;
    if (!last.empty() && std::filesystem::is_directory(PathToNative(last), error)) return last;
    // Never the program's own folder, where the shipped defaults live.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return plat::WideFromQt(documents);
    return plat::WideFromQt(QDir::homePath());
}

void CMainFrame::RememberFileFolder(const std::wstring& path) {
    QSettings s(LayoutFile(), QSettings::IniFormat);
    s.setValue(kLastFolderKey, QFileInfo(QString::fromStdWString(path)).absolutePath());
}

void CMainFrame::ShowFileError(UINT textId, const std::wstring& path, const std::wstring& reason) {
    std::wstring text = LoadLangString(textId) + L"\n" + path;
    if (!reason.empty()) text += L"\n" + reason;
    ShowMessageBox(this, plat::PathShown(text), MSG_KIND_ERROR, 0);
}

bool CMainFrame::PickFile(bool save, const std::wstring& defaultExt, const std::wstring& filter, std::wstring& path) {
    path = FileStartFolder();
    IFilePicker& picker = GetFilePicker();
    if (!(save ? picker.SaveFile(this, defaultExt, filter, path) : picker.OpenFile(this, defaultExt, filter, path)))
        return false;
    RememberFileFolder(path);
    return true;
}

void CMainFrame::OnLoadProjectConfig() {
    std::wstring path;
    if (!PickFile(false, L"dtu", OpenConfigFilter(), path)) return;
    const int model = DetectConfigFileType(path);
    // A file of another model changes the window's device model, which waits
    // while an operation holds the device: the file is not opened, and the
    // box says why and what to do.
    if (model >= 0 && model < kDeviceModelCount && model != m_selectedModel && CDeviceHold::Held()) {
        ShowFileError(IDS_OPEN_NOT_OPENED, path,
                      CDeviceHold::HeldText(IDS_OPEN_HELD, IDS_OPEN_BUSY,
                                            {LoadLangString(static_cast<UINT>(GetModelNameStringId(model)))}));
        return;
    }
    // The file fills its own model's configuration; nothing the user sees
    // changes until it has loaded.
    IDeviceCfg* cfg = model >= 0 && model < kDeviceModelCount ? m_cfgMgr->GetCfg(model) : nullptr;
    if (!cfg || !cfg->LoadFromFile(path)) {
        std::wstring reason = ReadProblem(path);
        // A file cut short is no other kind of file: the user can copy it again.
        if (reason.empty())
            reason = LoadLangString(!cfg && ConfigFileEndsEarly(path) ? IDS_CONFIG_CUT_SHORT : IDS_NOT_A_CONFIGURATION);
        ShowFileError(IDS_LOAD_FAILED, path, reason);
        return;
    }
    // What the load could not read as written, and a doubt of how its texts read.
    if (const auto lines = cfg->UnreadLines(); !lines.empty() || cfg->DocumentForm().doubt != plat::TextDoubt::None)
        ShowUnreadLines(this, UnreadFileText(path, lines, cfg->DocumentForm()));
    // The file saved or exported last is no longer what the window holds.
    if (m_statusOfFile) ShowStatus(QString());
    if (model == m_selectedModel) {
        // The shown model: its pages take the file, the device stays connected.
        // The user chose what the pages now hold.
        SetConfigNotFromDevice(false);
        m_cfgMgr->SetCurrent(model);
        m_cfgMgr->SetFamily(GetModelFamily(model));
        CPageManager::GetInstance().LoadPages(model);
        return;
    }
    // Another model: the whole window follows the file, as when the model is
    // chosen from the model menu, which first keeps the edits of the shown
    // model's pages in that model's configuration. Reloading only the pages
    // of a network model would leave the tree, the title and the device on
    // the old model beside pages of the new one, and drop the unsaved edits
    // of the pages shown.
    OnDeviceModelChosen(m_selectedModel, m_selectedDevice.ConnKind, model);
}

std::vector<int> CMainFrame::SaveDefaults() {
    CPageManager::GetInstance().SavePages(m_cfgMgr->GetCurrent());
    std::vector<int> failed;
    for (int i = 0; i < kDeviceModelCount; ++i)
        // The entries without a configuration (network and cloud device) keep no file.
        if (IDeviceCfg* cfg = m_cfgMgr->GetCfg(i); cfg && !cfg->SaveDefault() && GetDeviceCfgClass(i) != DeviceCfgClass::Null)
            failed.push_back(i);
    return failed;
}

bool CMainFrame::SaveDefaultsOrSay() {
    errno = 0;
    const std::vector<int> failed = SaveDefaults();
    const int error = errno;
    if (failed.empty()) return true;
    std::wstring folder;
    GetConfigDirectory(folder);
    const std::wstring file = folder + GetModelDefaultConfigFile(failed.front());
    ShowFileError(IDS_SAVE_FAILED, file, FileProblemText(file, error, FileAccess::Write));
    return false;
}

void CMainFrame::SaveSettingsOrSay() {
    CGenGlobal* global = CGenGlobal::Instance();
    if (!global || global->SaveSettings()) return;
    const CGenGlobal::SaveProblem& problem = global->LastSaveProblem();
    if (problem.file) {
        const std::wstring file = PathFromNative(CGenGlobal::SettingsPath());
        ShowFileError(IDS_SETTINGS_NOT_SAVED, file, FileProblemText(file, problem.error, FileAccess::Write));
    }
    if (problem.password) ShowMessageBox(this, LoadLangString(IDS_PASSWORD_NOT_KEPT), MSG_KIND_ERROR, 0);
}

void CMainFrame::OnSaveDefaultConfig() {
    if (!SaveDefaultsOrSay()) {
        ShowStatus(QString());
        return;
    }
    std::wstring folder;
    GetConfigDirectory(folder);
    ShowStatus([folder] { return TextWith(IDS_DEFAULTS_SAVED, folder); });
    m_statusOfFile = true;
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Told once the window is up, over it, in the language the user chose: at
    // start-up the defaults are read before the language is applied and while
    // the splash covers the screen.
    if (!m_unreadDefaults.empty())
        QMetaObject::invokeMethod(this, [this] { TellUnreadDefaults(); }, Qt::QueuedConnection);
}

void CMainFrame::TellUnreadDefaults() {
    const std::vector<UnreadDefault> unread = std::move(m_unreadDefaults);
    m_unreadDefaults.clear();
    std::wstring text;
    for (const UnreadDefault& d : unread) {
        if (!text.empty()) text += L"\n\n";
        text += d.refused ? LoadLangString(IDS_DEFAULT_NOT_READ) + L"\n" + d.path : UnreadFileText(d.path, d.lines, d.reading);
        // Only the written default file is saved over, and kept beside first.
        if (d.path == GetDefaultConfigPath(d.model))
            text += L"\n" + FillPlaceholders(LoadLangString(IDS_DEFAULT_KEPT_ASIDE), {DefaultKeptAsidePath(d.model)});
    }
    ShowUnreadLines(this, text);
}

void CMainFrame::TellShippedDefaults() {
    std::wstring folder;
    if (!GetConfigDirectory(folder)) return;
    // Each file is told once: again only when a later build lays it anew.
    QSettings told(LayoutFile(), QSettings::IniFormat);
    std::wstring names;
    for (const std::filesystem::path& shipped : ShippedDefaultsBeside(folder)) {
        std::error_code ec;
        const auto when = std::filesystem::last_write_time(shipped, ec);
        const QString key = QStringLiteral("ShippedDefaultsTold/") + QString::fromStdString(shipped.filename().string());
        const qlonglong stamp = ec ? 0 : static_cast<qlonglong>(when.time_since_epoch().count());
        if (told.value(key).toLongLong() == stamp) continue;
        told.setValue(key, stamp);
        if (!names.empty()) names += L", ";
        names += PathFromNative(shipped.string());
    }
    if (!names.empty()) ShowStatus([names] { return TextWith(IDS_SHIPPED_DEFAULT_BESIDE, names); });
}

void CMainFrame::OnSaveProjectConfig() {
    const bool json = IsJsonModel(m_cfgMgr->GetCurrent());
    std::wstring path;
    if (!PickFile(true, json ? L"json" : L"dtu", SaveConfigFilter(json), path)) return;
    CPageManager::GetInstance().SavePages(m_cfgMgr->GetCurrent());
    errno = 0;
    if (!m_cfgMgr->GetCurCfg()->SaveToFile(path)) {
        const int error = errno;
        ShowStatus(QString());
        ShowFileError(IDS_SAVE_FAILED, path, FileProblemText(path, error, FileAccess::Write));
        return;
    }
    ShowStatus([path] { return TextWith(IDS_SAVED_TO, path); });
    m_statusOfFile = true;
}

void CMainFrame::OnExportConfig() {
    std::wstring path;
    if (!PickFile(true, L"ccfg", ExportFilter(), path)) return;
    CPageManager::GetInstance().SavePages(m_cfgMgr->GetCurrent());
    errno = 0;
    if (!m_cfgMgr->GetCurCfg()->ExportDeviceFile(path)) {
        const int error = errno;
        ShowStatus(QString());
        ShowFileError(IDS_EXPORT_FAILED, path, FileProblemText(path, error, FileAccess::Write));
        return;
    }
    ShowStatus([path] { return TextWith(IDS_EXPORTED_TO, path); });
    m_statusOfFile = true;
}

bool CMainFrame::PassDevicePasswordGate() {
    std::wstring message;
    BOOL failed = FALSE;
    DeviceReply reply = DeviceReply::Unknown;
    if (VerifyDevicePassword(message, &failed, &reply)) return true;
    // The gate asked the device: one that did not answer is shown gone.
    if (failed) NoteDeviceReply(reply);
    if (failed && !message.empty()) ShowMessageBox(this, message, MSG_KIND_ERROR, 0);
    return false;
}

void CMainFrame::OnDownloadConfig() {
    // A configuration never read from this device would replace the one it
    // holds: the user says so first.
    if (m_configNotFromDevice &&
        ShowMessageBox(this, LoadLangString(IDS_ASK_WRITE_NOT_READ), MSG_KIND_WARNING,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    CPageManager::GetInstance().SavePages(m_cfgMgr->GetCurrent());
    CMainFrameBusyGuard busy(this);
    IDeviceMgr* mgr = DeviceMgr();
    if (mgr->Connection().Password == DevicePasswordGate::EachCommand) {
        if (!PassDevicePasswordGate()) return;
    } else {
        const auto read = WaitForDevice(this, [](IDeviceMgr& devices) {
            int state = 0;
            return devices.GetPasswordState(&state) ? state : 0;
        });
        if (!read) return;  // the user stopped waiting
        const int state = read->value;
        const bool asks = (state & 0xFF) != 0 && ((state >> 8) & 0xFF) != 0;
        const bool remembered = ((state >> 16) & 0xFF) != 0 && m_passwordVerified;
        if (asks && !remembered) {
            std::wstring password;
            if (!AskDevicePassword(password)) {
                m_passwordVerified = 0;
                ShowErrorMessageById(this, IDS_PASSWORD_REQUIRED);
                return;
            }
            const auto verified = WaitForDevice(this, [password](IDeviceMgr& devices) {
                return devices.VerifyPassword(password.empty() ? nullptr : password.c_str());
            });
            if (!verified) return;  // the user stopped waiting
            if (!verified->value) {
                m_passwordVerified = 0;
                ShowErrorMessageById(this, IDS_PASSWORD_REFUSED);
                return;
            }
            m_passwordVerified = 1;
        }
    }
    RunConfigTransfer(kTransferDownload, FALSE);
}

void CMainFrame::OnGetDeviceConfig() { RunConfigTransfer(kTransferUpload, FALSE); }
