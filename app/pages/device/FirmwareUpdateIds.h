#pragma once
// Page 22, the firmware update: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_FIRMWARE_PAGE = 22;
constexpr int IDD_FIRMWARE_TEMPLATE = 164;

constexpr int IDC_FW_PATH_LABEL = 1132;
constexpr int IDC_FW_PATH = 21002;
constexpr int IDC_FW_BROWSE = 1077;
constexpr int IDC_FW_UPDATE = 1133;
constexpr int IDC_FW_PROGRESS = 1158;
constexpr int IDC_FW_STATUS = 1159;
constexpr int IDC_FW_CANCEL = 1134;   // cloud devices only
constexpr int IDC_FW_DEVICE = 1160;   // the device an update goes to

// Timers of the page (ITimerHost ids), 500 ms each.
constexpr int kFwProgressTimer = 1;
constexpr int kFwVerifyTimer = 2;
constexpr int kFwTimerMs = 500;

constexpr UINT IDS_FW_PATH_LABEL = 580;
constexpr UINT IDS_FW_BROWSE = 581;
constexpr UINT IDS_FW_UPDATE = 582;
constexpr UINT IDS_FW_OPEN_FAILED = 597;
constexpr UINT IDS_FW_INVALID = 598;
constexpr UINT IDS_FW_SEND_FAILED = 599;
constexpr UINT IDS_FW_SENT = 600;
constexpr UINT IDS_FW_VERIFIED = 601;
constexpr UINT IDS_FW_CHECKING = 602;
constexpr UINT IDS_FW_CHECK_FAILED = 603;
constexpr UINT IDS_FW_NO_FILE = 604;
constexpr UINT IDS_FW_PROGRESS = 605;      // "%d%%"
constexpr UINT IDS_FW_STARTING = 607;
constexpr UINT IDS_FW_BUSY = 608;
constexpr UINT IDS_FW_BUSY_CLOSE = 609;
constexpr UINT IDS_FW_IDLE = 610;
constexpr UINT IDS_FW_NO_DEVICE = 611;
constexpr UINT IDS_FW_CANCEL = 1068;
constexpr UINT IDS_FW_CANCELLED = 1072;
constexpr UINT IDS_FW_SENT_UNCHECKED = 4943;  // sent; the device reports no check
// How a wait on the device ended when the device did not end it: the check
// still under way at its limit ("%d" minutes), cancelled, or no longer
// answered; the progress of a transfer that tells nothing but its figure
// standing still, or no longer answered.
constexpr UINT IDS_FW_CHECK_TIMED_OUT = 4972;
constexpr UINT IDS_FW_CHECK_CANCELLED = 4973;
constexpr UINT IDS_FW_STALLED = 4974;
constexpr UINT IDS_FW_NO_ANSWER_SENDING = 4975;
constexpr UINT IDS_FW_CHECK_NO_ANSWER = 4976;
// "%s": the device the page's words are about.
constexpr UINT IDS_FW_DEVICE = 5300;
// "%s (error code %s)": why the cloud library ended the transfer.
constexpr UINT IDS_FW_CLOUD_SEND_FAILED = 5302;
// "%s": the device that still takes an image sent before, which nobody cancelled.
constexpr UINT IDS_FW_EARLIER_RUNNING = 5336;
// The transfer ended with every piece sent, the last one unanswered: whether
// the device holds the image is not known; the device refused a piece.
constexpr UINT IDS_FW_UNCONFIRMED = 5380;
constexpr UINT IDS_FW_REFUSED = 5381;
// The update as the device drop-down names it while it holds the device.
constexpr UINT IDS_FW_JOB = 5304;

// The file picker's filter and default extension.
inline constexpr const wchar_t* kFirmwareFilter = L"TERVIX Firmware Files(*.bin)|*.bin|All Files(*.*)|*.*||";
inline constexpr const wchar_t* kFirmwareExt = L"bin";
