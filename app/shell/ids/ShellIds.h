#pragma once
// Command, control and resource ids of the shell. Every control and action
// carries its id as its object name so that language files and tests find it.
#include "app/device/DeviceCommandIds.h"
#include "platform/WinTypes.h"

// Resources whose item texts come from the language files (see ResTextId).
constexpr int IDR_MAINFRAME = 128;   // main menu, standard toolbar, application icon
constexpr int IDR_DEVLIST_MENU = 156;
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_SPLASH = 145;
constexpr int IDD_CHECK_UPDATE = 182;

// Popups of the main menu (pseudo items of menu 128).
constexpr int IDM_POPUP_FILE = 1;
constexpr int IDM_POPUP_VIEW = 2;
constexpr int IDM_POPUP_DEVICE = 3;
constexpr int IDM_POPUP_HELP = 4;

// File commands.
constexpr UINT ID_LOAD_PROJECT_CONFIG = 32771;
constexpr UINT ID_SAVE_DEFAULT_CONFIG = 32772;
constexpr UINT ID_SAVE_PROJECT_CONFIG = 32773;
constexpr UINT ID_EXPORT_CONFIG = 32796;
constexpr UINT ID_RESTORE_FACTORY_CONFIG = 32797;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;
// The customise sheet of the command bars, offered by the bars' context menu.
constexpr UINT ID_CUSTOMIZE = 35001;

// Docking pane of the navigation tree and its title text.
constexpr int IDP_NAVIGATION_PANE = 4000;

// String ids the shell shows.
constexpr UINT IDS_APP_TITLE = 301;
constexpr UINT IDS_LOAD_FAILED = 439;
constexpr UINT IDS_SAVE_FAILED = 440;
constexpr UINT IDS_DEVICE_ARRIVED = 441;
constexpr UINT IDS_DEVICE_REMOVED = 442;
constexpr UINT IDS_CONNECTION_LOST = 3983;
constexpr UINT IDS_EXPORT_FAILED = 443;
constexpr UINT IDS_NO_DEVICE_HINT = 4773;  // on the device commands greyed for want of a device
constexpr UINT IDS_SAVED_TO = 4774;        // "%s": the file saved
constexpr UINT IDS_EXPORTED_TO = 4775;     // "%s": the file exported
constexpr UINT IDS_DEFAULTS_SAVED = 4810;  // "%s": the folder of the default configurations
// "%s": default configurations of a newer build laid beside the ones the user saved.
constexpr UINT IDS_SHIPPED_DEFAULT_BESIDE = 4811;
// The configuration was to be read from the device and was not: the status
// line, the title's note and the question before a Write.
constexpr UINT IDS_CONFIG_NOT_READ = 4812;
constexpr UINT IDS_TITLE_CONFIG_NOT_READ = 4813;
constexpr UINT IDS_CLOUD_DEVICE_LET_GO = 4945;
// The cloud device shown was closed and no other opened in its place.
constexpr UINT IDS_CLOUD_DEVICE_CLOSED = 4977;
constexpr UINT IDS_ASK_WRITE_NOT_READ = 4814;
constexpr UINT IDS_DEVICE_INFO_FAILED = 444;
constexpr UINT IDS_CLEAR_STORAGE_FAILED = 445;
constexpr UINT IDS_OPERATION_FAILED = 446;
constexpr UINT IDS_REALTIME_ON_FAILED = 447;
constexpr UINT IDS_REALTIME_OFF_FAILED = 448;
constexpr UINT IDS_CONFIRM_CLEAR_STORAGE = 651;
constexpr UINT IDS_PASSWORD_REFUSED = 817;
constexpr UINT IDS_PASSWORD_REQUIRED = 818;
constexpr UINT IDS_NEW_VERSION_FOUND = 840;
constexpr UINT IDS_ASK_DOWNLOAD_UPDATE = 843;
constexpr UINT IDS_NO_UPDATE_SERVER = 4800;  // "%s": the settings file
// The settings could not be written at the window's close: the box's first
// line (the file and the reason follow), and the password the secret store refused.
constexpr UINT IDS_SETTINGS_NOT_SAVED = 4970;
// Why the device drop-down is grey: "%s" the operation that holds the device,
// or a window that uses it.
constexpr UINT IDS_DEVLIST_HELD = 5303;
constexpr UINT IDS_DEVLIST_BUSY = 5306;
// A file of another model opened while an operation holds the device: not
// opened. "%s": the file's model, then the operation.
constexpr UINT IDS_OPEN_NOT_OPENED = 5333;
constexpr UINT IDS_OPEN_HELD = 5334;
constexpr UINT IDS_OPEN_BUSY = 5335;
constexpr UINT IDS_PASSWORD_NOT_KEPT = 4971;
constexpr UINT IDS_FACTORY_FAILED = 912;
constexpr UINT IDS_FACTORY_DONE = 913;
constexpr UINT IDS_CLOUD_PAUSE_CONFIRM = 1089;
constexpr UINT IDS_CLOUD_RESUME_CONFIRM = 1090;
constexpr UINT IDS_NOTICE = 1285;
constexpr UINT IDS_RESTART_DONE = 1290;
constexpr UINT IDS_RESTART_FAILED = 1291;
constexpr UINT IDS_FACTORY_FETCH_HINT = 1312;
// What the device may still do of a command it had when the user stopped waiting.
constexpr UINT IDS_MAY_STILL_ERASE = 5384;
constexpr UINT IDS_MAY_STILL_RESTART = 5385;
constexpr UINT IDS_MAY_STILL_PAUSE = 5389;
constexpr UINT IDS_MAY_STILL_RESUME = 5390;
constexpr UINT IDS_MAY_STILL_RESTORE_FACTORY = 5391;
constexpr UINT IDS_FRAME_TITLE = 57344;
// The tool-bar names, the file-type texts of the file pickers and the reason
// for a file that no model reads.
constexpr UINT IDS_TOOLBAR_DEVLIST = 3904;
constexpr UINT IDS_TOOLBAR_STANDARD = 3905;
constexpr UINT IDS_FILTER_ALL_CONFIGS = 3910;
constexpr UINT IDS_FILTER_INI_CONFIGS = 3911;
constexpr UINT IDS_FILTER_JSON_CONFIGS = 3912;
constexpr UINT IDS_FILTER_ALL_FILES = 3913;
constexpr UINT IDS_FILTER_PRECONFIG = 3914;
constexpr UINT IDS_FILTER_INI = 3915;
constexpr UINT IDS_NOT_A_CONFIGURATION = 3920;
constexpr UINT IDS_CONFIG_CUT_SHORT = 4880;     // a file that ends before it tells its model
constexpr UINT IDS_DEFAULT_KEPT_ASIDE = 4798;  // "保存默认配置时，原文件将保留为 %s"
constexpr UINT IDS_DEFAULT_NOT_READ = 4855;    // a default file refused whole: the factory configuration is used
// Restoring the factory configuration: the question before it, and what was
// reset when the device part could not be done.
constexpr UINT IDS_FACTORY_CONFIRM = 3930;
constexpr UINT IDS_FACTORY_PAGES_RESET = 3931;
constexpr UINT IDS_FACTORY_NO_DEVICE = 3932;
// Why a file could not be read or written: IDS_FILE_*.
#include "app/kit/FileProblem.h"
