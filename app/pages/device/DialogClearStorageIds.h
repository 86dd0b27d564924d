#pragma once
// Ids of the clear storage dialog (template 147), shared with its tests.
#include "platform/WinTypes.h"

namespace clear_storage {
constexpr int kTemplate = 147;
constexpr int IDC_STATUS = 1088;
constexpr int kTimerPoll = 1;
constexpr int kTimerClose = 2;
constexpr int kPollMs = 1000;
constexpr int kCloseDelayMs = 50;
constexpr int kMaxTicks = 300;
constexpr UINT IDS_CLEAR_STORAGE_CLEARING = 467;
constexpr UINT IDS_CLEAR_STORAGE_CLEARED = 468;
// The wait ended without its answer: the device went away, or no end came
// within the limit ("%s": its seconds).
constexpr UINT IDS_CLEAR_STORAGE_DEVICE_GONE = 5100;
constexpr UINT IDS_CLEAR_STORAGE_NO_END = 5101;
// The device's status tells no storage-clean state (the CAN FD loggers): the
// end of the erase cannot be seen at all.
constexpr UINT IDS_CLEAR_STORAGE_NOT_TOLD = 5370;
}  // namespace clear_storage
