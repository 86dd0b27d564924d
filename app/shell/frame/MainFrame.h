#pragma once
// logstudio's main window: menus, the device-list and standard tool bars, the
// status bar, the navigation tree in a dock and the configuration pages as
// tabs. It holds the selected device model and the connected device, switches
// models, follows USB arrivals and removals, and carries the commands that
// load, save, export, download and upload configurations and act on the device.
#include "app/shell/bars/CommandBarLayout.h"
#include "app/device/DeviceCommandRules.h"
#include "app/device/DeviceNotify.h"
#include "app/device/DevicePresence.h"
#include "app/device/DeviceRequest.h"
#include "foundation/EventBus.h"
#include "app/shell/navigation/PageManager.h"
#include "app/shell/ids/ShellIds.h"
#include "app/update/UpdateCheckJob.h"
#include "app/config/DevConnectInfo.h"
#include "app/config/IniDocument.h"
#include "platform/KeyboardLocks.h"
#include "platform/TextForm.h"
#include "platform/WinTypes.h"

#include <QMainWindow>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CConfigTree;
class CDeviceCfgMgr;
class CDevListBtn;
class CMainFrameAutoUpdateThread;
class CStatusLine;
enum class DeviceCommandKind;
struct DeviceStateSeen;
class IDeviceMgr;
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;

class CMainFrame : public QMainWindow, public IEventListener, public IPageHost, public IDeviceNotifyReceiver {
    Q_OBJECT
public:
    // Poll interval of the status poller.
    static constexpr int kStatusPollMs = 10000;
    // How long the close waits for the automatic update check to end.
    static constexpr int kUpdateStopWaitMs = 3000;
    // The first width of the navigation pane, in pixels.
    static constexpr int kNavigationWidth = 236;

    // Loads every model's default configuration, counts and detects the
    // device and subscribes to the busy event. The window comes with Create.
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds the window: status bar, menus, tool bars, navigation pane, page
    // tabs; registers for device changes, polls once and starts the poller
    // and (when the setting asks for it) the automatic update check.
    bool Create();
    // Creates the pages (first use of the page registry) and shows the start
    // page of the detected or selected model.
    void OpenStartPage();

    // Commands -----------------------------------------------------------------------------
    QAction* Action(UINT command) const;
    // Runs the command's handler when the command is enabled.
    void ExecuteCommand(UINT command);
    // Sets every command's enabled and checked state (the idle update).
    void UpdateCommandUI();
    DeviceCommandState CommandState() const;
    // Enabled by the rules and, for a command that only opens a dialog, with that dialog installed.
    static bool IsCommandOffered(UINT command, const DeviceCommandState& s);

    // Device selection ----------------------------------------------------------------------
    void SwitchDeviceType(const DevConnectInfo& dev, BOOL uploadAfter);
    void OnDeviceModelChosen(int currentModel, int currentKind, int chosenModel);
    // The transfer dialog for the current configuration; 1 when the configuration travelled.
    int RunConfigTransfer(int direction, BOOL closeWhenDone);
    // The pages hold a configuration that was to be read from the connected
    // device and was not (the read after choosing it failed or was stopped):
    // the title says so and a Write asks first.
    bool IsConfigNotFromDevice() const { return m_configNotFromDevice; }
    void UpdateTitle(int model, BOOL refresh);
    QString TitleText() const { return m_title; }

    // Status poll and update check ------------------------------------------------------------
    // One poll on the calling thread (the poller's).
    void PollDeviceStatus();
    // The same poll from the window: the device is asked off its thread and
    // the answer is taken in later.
    void RequestStatusPoll();
    bool IsStatusPollPending() const { return m_statusRead.Busy(); }
    // A network device that stopped answering is shown gone until it answers
    // again (the poller keeps asking) or another device is chosen.
    bool IsConnectionLost() const { return m_connectionLost.load(); }
    // Called after a device request, on the thread that made it: requests
    // that go unanswered mark the connection lost (CDevicePresence), an
    // answer clears it.
    void NoteDeviceReply();
    // The same with the reply of a request made on another thread.
    void NoteDeviceReply(DeviceReply reply, const DeviceReplyDetail& detail = {});
    int StatusPollLoop(CMainFrameAutoUpdateThread& thread);
    void OnUpdateCheckResult(int wParam, int lParam);

    // Language ------------------------------------------------------------------------------
    void OnLanguageChanged(LANGID langId);

    // Command bars ------------------------------------------------------------------------------
    // What the customise sheet edits, as it is now and as the program ships it.
    const CCommandBarLayout& CommandBars() const { return m_bars; }
    CCommandBarLayout DefaultCommandBars() const;
    // Lays the standard tool bar out, gives the commands their keys and sets the bars' options.
    void ApplyCommandBars(const CCommandBarLayout& bars);
    // The main menu's popups as categories of commands, in menu order.
    struct CommandCategory {
        QString title;
        std::vector<UINT> commands;
    };
    std::vector<CommandCategory> MenuCategories() const;
    // Every command that has a name, in the order of the menus, then the others.
    std::vector<UINT> AllCommands() const;
    // Popup 1 (File) to 4 (Help) of the main menu; null outside.
    QMenu* Popup(int popup) const;
    QToolBar* StandardBar() const { return m_standardBar; }
    // The bars' context menu, with the customise command at its end.
    QMenu* createPopupMenu() override;
    void OnCustomize();

    // The window inside the available screen area, moved and shrunk as needed
    // (a size saved on a larger screen, a smaller screen than the first size).
    void FitToScreen();

    // Close: may be refused by a page; false then.
    bool CloseSequence();
    // Called by the close sequence when the single-instance mark goes away.
    void SetRemoveInstanceMark(std::function<void()> remove) { m_removeInstanceMark = std::move(remove); }

    // IEventListener: topic 2 (a hold taken or let go) sets the busy flag and
    // the command flag from the holds still taken; while one is, the device
    // drop-down is grey and says what holds the device.
    void OnEvent(int topic, int a, int b) override;
    // IPageHost
    void AddPageFrame(int pageId, QWidget* page, const QString& title) override;
    void SetPageTitle(QWidget* page, const QString& title) override;
    BOOL ShowPageFrame(QWidget* page) override;
    // IDeviceNotifyReceiver
    void OnDeviceChange(UINT event, int deviceType, const std::wstring& name) override;

    // State ---------------------------------------------------------------------------------------
    int GetSelectedModel() const { return m_selectedModel.load(); }
    DevConnectInfo GetSelectedDevice() const { return m_selectedDevice; }
    int GetDetectedModel() const { return m_detectedModel; }
    int GetConnectDeviceCount() const { return m_nConnectDeviceCnt.load(); }
    int GetRecordingState() const { return m_recording.load(); }
    void SetRecordingState(int state) { m_recording = state; }
    int GetCommandFlag() const { return m_commandFlag.load(); }
    void SetCommandFlag(int flag) { m_commandFlag = flag; }
    int GetBusyFlag() const { return m_busyFlag.load(); }
    int GetPasswordVerified() const { return m_passwordVerified; }
    bool IsStatusPollerRunning() const;
    bool IsUpdateCheckRunning() const;
    CConfigTree* Tree() const { return m_tree; }
    QTabWidget* Tabs() const { return m_tabs; }
    CDevListBtn* DeviceButton() const { return m_devListBtn; }
    // The page shown (pages sit in scroll hosts inside the tabs), and the tab of a page (-1: none).
    QWidget* CurrentPage() const;
    int PageTabIndex(const QWidget* page) const;
    // The status bar's first pane: the whole text, also when the pane shows it cut.
    QString StatusText() const;
    CStatusLine* StatusLine() const { return m_statusText; }
    // A text of the first pane that stays as it is in every language.
    void ShowStatus(const QString& text);
    // A text made again in the new language after each switch.
    void ShowStatus(std::function<QString()> make);
    // The lock keys' panes (Caps, Num, Scroll Lock) follow what this reads.
    void SetLockKeyReader(std::function<plat::KeyboardLocks()> read);
    void UpdateLockPanes();

    // File commands.
    void OnLoadProjectConfig();
    void OnSaveDefaultConfig();
    void OnSaveProjectConfig();
    void OnExportConfig();
    void OnDownloadConfig();
    void OnGetDeviceConfig();
    // Device commands.
    void OnSetRealTimeClock();
    void OnOpenDevice();
    void OnCloseDevice();
    void OnStartRealtime();
    void OnStopRealtime();
    void OnDeviceInfo();
    void OnPauseRecord();
    void OnResumeRecord();
    void OnClearStorage();
    void OnRestoreFactoryConfig();
    void OnDeviceLog();
    void OnPasswordManager();
    void OnDbcFileManager();
    void OnRestartDevice();
    void OnBatchConfig();
    void OnCheckUpdate();
    void OnAppAbout();

signals:
    // A language entry was chosen from the menu (40000 + index).
    void languageCommand(int command);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first show tells of the default files that could not be read whole.
    void showEvent(QShowEvent* event) override;
    // Holds back the tips of the tool bars' buttons when the options say so.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbars();
    void RetextCommands();
    // The tip of a command: its tool bar text, with its keys when the options ask for them.
    QString CommandTip(UINT command) const;
    QAction* MakeAction(UINT command);
    void Dispatch(UINT command);
    // The device count and the model of the USB device that answers. From the
    // window the device is asked off its thread; before there is a window, in place.
    void ReadDeviceState(bool fromWindow = true);
    void RecordingCommand(int start);
    // A command that went out and got no answer in time: reads the device's
    // status where `seen` tells something of it, says that the device may
    // have done it and what the status tells, and listens for the late
    // answer. The status read, when it came.
    std::optional<DevStatusBytes> TellUnknownEnd(DeviceCommandKind kind, const DeviceReplyDetail& detail,
                                                 DeviceStateSeen (*seen)(const DevStatusBytes&));
    // A late answer to a command given up on (its number): the status line
    // says it, and a recording switch the device took is followed.
    void OnLateAnswer(int number);
    // Saves the pages and every model's default file; the models that failed.
    std::vector<int> SaveDefaults();
    // SaveDefaults, and a box for the first file that failed; true when every one was written.
    bool SaveDefaultsOrSay();
    // Writes the program settings; a failure is said in a box (the file and
    // why, or the password the secret store refused).
    void SaveSettingsOrSay();
    // A default configuration of a newer build laid beside one the user saved is told once.
    void TellShippedDefaults();
    // Names the default files the start could not read whole (one notice).
    void TellUnreadDefaults();
    void SetConfigNotFromDevice(bool notRead);
    // The cloud device shown is no longer open: it is let go (the model stays,
    // its id goes) and the status line says why until the next device is
    // chosen. Every way the account is left comes here, by the notice the
    // cloud account posts (DEVICE_CLOUD_ACCOUNT_LEFT); so does a device the
    // cloud devices dialog closed in favour of one that did not open.
    void LetGoOfCloudDevice(UINT why = IDS_CLOUD_DEVICE_LET_GO);
    // The text of a greyed command's reason; empty when there is nothing to say.
    QString GreyReasonText(UINT command, const DeviceCommandState& s) const;
    // What holds the device, as the grey device drop-down says it.
    QString DeviceHeldText() const;
    // The same on the status line, until the hold ends or another text is shown.
    void ShowDeviceHeld();
    // The device drop-down: grey while an operation holds the device.
    void ShowDeviceChoice();
    // Asks the device for the password where the model guards its commands; false, with
    // the reason shown, when the command must not go on.
    bool PassDevicePasswordGate();
    // Whether the poll may ask the device now (model, command flag, a device counted).
    bool StatusPollAllowed() const;
    void RunUpdateDialog(bool autoStart, bool askBeforeDownload, QWidget* parent);
    QWidget* PageOfTab(int index) const;
    void SaveLayout();
    void RestoreLayout();
    // File pickers start in the folder last used, else the user's documents.
    std::wstring FileStartFolder() const;
    void RememberFileFolder(const std::wstring& path);
    bool PickFile(bool save, const std::wstring& defaultExt, const std::wstring& filter, std::wstring& path);
    // The failure text, then the file and the system's reason, each on a line of its own.
    void ShowFileError(UINT textId, const std::wstring& path, const std::wstring& reason);

    CDeviceCfgMgr* m_cfgMgr;
    IDeviceMgr* DeviceMgr() const;

    CStatusLine* m_statusText = nullptr;
    // The pane speaks of the device shown (what its replies showed, or that it
    // was let go): it goes when another device is chosen.
    bool m_statusOfDevice = false;
    // The pane says what holds the device: it goes when the hold ends.
    bool m_statusOfHold = false;
    // The pane names the file the configuration shown was saved or exported
    // to: it goes when a file is opened, as the window then holds another.
    bool m_statusOfFile = false;
    QLabel* m_lockPanes[3] = {};
    std::function<plat::KeyboardLocks()> m_readLocks;
    bool m_configNotFromDevice = false;
    // Default files read at start that lost lines, or were refused whole.
    struct UnreadDefault {
        int model = 0;
        std::wstring path;
        std::vector<IniUnreadLine> lines;
        bool refused = false;
        plat::TextReading reading = plat::TextReading::Legacy;  // of the file's texts
    };
    std::vector<UnreadDefault> m_unreadDefaults;
    QDockWidget* m_pane = nullptr;
    CConfigTree* m_tree = nullptr;
    QTabWidget* m_tabs = nullptr;
    QToolBar* m_devListBar = nullptr;
    QToolBar* m_standardBar = nullptr;
    CDevListBtn* m_devListBtn = nullptr;
    QMenu* m_popups[4] = {};
    std::map<UINT, QAction*> m_actions;
    std::map<QWidget*, int> m_pageIds;
    CCommandBarLayout m_bars;
    std::vector<QMenu*> m_userMenus;  // the menus of the user's own on the standard bar

    // Read by the worker threads without the UI thread's help.
    std::atomic<int> m_nConnectDeviceCnt{1};
    std::atomic<int> m_selectedModel{0};
    std::atomic<int> m_recording{0};
    std::atomic<bool> m_connectionLost{false};
    CDevicePresence m_presence;
    std::atomic<int> m_busyFlag{0};
    std::atomic<int> m_commandFlag{0};
    std::atomic<int> m_updateDialogOpen{0};
    int m_detectedModel = -1;
    DevConnectInfo m_curConnectedDevType;
    DevConnectInfo m_selectedDevice;
    int m_passwordVerified = 0;
    QString m_title;

    CDeviceRequest m_statusRead{this};
    std::unique_ptr<CMainFrameAutoUpdateThread> m_poller;
    std::unique_ptr<CUpdateCheckJob> m_autoUpdate;
    std::function<void()> m_removeInstanceMark;
    bool m_created = false;
    bool m_closed = false;

    friend class CMainFrameBusyGuard;
};

// Holds the frame's command flag for the length of a device command, also
// when the command ends by an exception; puts back what was there before.
class CMainFrameBusyGuard {
public:
    explicit CMainFrameBusyGuard(CMainFrame* frame) : m_frame(frame), m_previous(frame->m_commandFlag.exchange(1)) {}
    ~CMainFrameBusyGuard() { m_frame->m_commandFlag = m_previous; }
    CMainFrameBusyGuard(const CMainFrameBusyGuard&) = delete;
    CMainFrameBusyGuard& operator=(const CMainFrameBusyGuard&) = delete;

private:
    CMainFrame* m_frame;
    int m_previous;
};
