#pragma once
// Command ids of the device menu, beside the rules that enable them; the shell's
// ids (app/shell/ids/ShellIds.h) include them.
#include "platform/WinTypes.h"

// Device commands.
constexpr UINT ID_SET_REALTIME_CLOCK = 32780;
constexpr UINT ID_DOWNLOAD_CONFIG = 32781;
constexpr UINT ID_GET_DEVICE_CONFIG = 32782;
constexpr UINT ID_OPEN_DEVICE = 32783;
constexpr UINT ID_CLOSE_DEVICE = 32784;
constexpr UINT ID_START_REALTIME = 32785;
constexpr UINT ID_STOP_REALTIME = 32786;
constexpr UINT ID_DEVICE_INFO = 32787;
constexpr UINT ID_DEVICE_COMMANDS_LAST = 32792;
constexpr UINT ID_PAUSE_RECORD = 32793;
constexpr UINT ID_RESUME_RECORD = 32794;
constexpr UINT ID_CLEAR_STORAGE = 32795;
constexpr UINT ID_DEVICE_LIST = 32800;
constexpr UINT ID_DEVICE_LOG = 32820;
constexpr UINT ID_PASSWORD_MANAGER = 32822;
constexpr UINT ID_CHECK_UPDATE = 32826;
constexpr UINT ID_DBC_FILE_MANAGER = 32830;
constexpr UINT ID_RESTART_DEVICE = 32832;
constexpr UINT ID_BATCH_CONFIG = 32835;
