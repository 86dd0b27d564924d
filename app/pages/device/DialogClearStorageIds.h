#pragma once
// Ids of the clear storage dialog (template 147), shared with its tests.
namespace clear_storage {
constexpr int kTemplate = 147;
constexpr int IDC_STATUS = 1088;
constexpr int kTimerPoll = 1;
constexpr int kTimerClose = 2;
constexpr int kPollMs = 1000;
constexpr int kCloseDelayMs = 50;
constexpr int kMaxTicks = 300;
}  // namespace clear_storage
