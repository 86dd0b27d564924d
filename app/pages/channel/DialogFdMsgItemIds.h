#pragma once
// The CAN FD message editors (templates 2043 periodic message, 2058 message
// with a channel): their ids, shared with their tests and the trigger editor.
#include "platform/WinTypes.h"

constexpr int IDD_PERIOD_SEND_ITEM = 2043;
constexpr int IDD_CANFD_SEND_ITEM = 2058;

// Both.
constexpr int IDC_FDMSG_CONTROLLER = 1220;  // 0 "CAN", 1 "CANFD"
constexpr int IDC_FDMSG_BRS = 1224;         // 0 "不加速", 1 "加速"
constexpr int IDC_FDMSG_FORMAT = 1221;      // 0 standard, 1 extended
constexpr int IDC_FDMSG_FRAME = 1222;       // 0 data, 1 remote
constexpr int IDC_FDMSG_SEND_TYPE = 1225;   // 0 normal
constexpr int IDC_FDMSG_LENGTH = 1223;      // item data = the length
constexpr int IDC_FDMSG_ID = 21038;         // hexadecimal
constexpr int IDC_FDMSG_DATA = 1428;        // at most 64 bytes
constexpr int IDC_FDMSG_OK = 1;
constexpr int IDC_FDMSG_CANCEL = 2;
constexpr int IDC_FDMSG_CONTROLLER_LABEL = 9001;  // "控制器类型:"
constexpr int IDC_FDMSG_BRS_LABEL = 9002;         // "CANFD加速:"
constexpr int IDC_FDMSG_FORMAT_LABEL = 9003;      // "标准帧/扩展帧:"
constexpr int IDC_FDMSG_FRAME_LABEL = 9004;       // "数据帧/远程帧:"
constexpr int IDC_FDMSG_SEND_TYPE_LABEL = 9005;   // "发送类型:"
constexpr int IDC_FDMSG_LENGTH_LABEL = 9006;      // "长度:"
constexpr int IDC_FDMSG_ID_LABEL = 9007;          // "ID:0x"
constexpr int IDC_FDMSG_DATA_LABEL = 9008;        // "数据:"

// Message with a channel.
constexpr int IDC_FDMSG_CHANNEL = 21026;          // "%d" per CAN channel of the model
constexpr int IDC_FDMSG_CHANNEL_LABEL = 9009;     // "通道:"

// Periodic message.
constexpr int IDC_FDMSG_ENABLE = 1192;            // "使能"
constexpr int IDC_FDMSG_PERIOD = 1422;            // ms, 10..60000 (0 stays)
constexpr int IDC_FDMSG_COUNT = 1423;             // 0..65535, 0 = for ever
constexpr int IDC_FDMSG_PERIOD_LABEL = 9010;      // "发送周期:"
constexpr int IDC_FDMSG_PERIOD_UNIT = 9011;       // "ms,范围10-60000ms"
constexpr int IDC_FDMSG_COUNT_LABEL = 9012;       // "发送次数:"
constexpr int IDC_FDMSG_COUNT_UNIT = 9013;        // "范围0-65535,0表示一直发送"

constexpr UINT IDS_FDMSG_STD_ID_RANGE = 465;
constexpr UINT IDS_FDMSG_EXT_ID_RANGE = 466;
