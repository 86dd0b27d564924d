#pragma once
// Dialogs that a page of one group opens and another group builds. The group
// that builds a dialog fills its slot when its pages register; until then the
// slot is empty and the page's button does nothing (a dialog that edits a
// value counts as cancelled). Slots run modally on the UI thread.
#include "app/config/IniTriggerSections.h"

#include <array>
#include <functional>
#include <string>

class QWidget;

// What the frame-ID condition dialog (CDialogTriggerID) is opened with.
struct TriggerIdRequest {
    CanIdCondition condition;  // shown; after OK the edited condition
    std::wstring title;
    int channelCount = 0;
    // Comparisons offered, in the order "==", "!=", "<", "<=", ">", ">=", "在范围内", "在范围外".
    std::array<bool, 8> offers{true, true, true, true, true, true, true, true};
    bool channelChoice = true;  // false disables the channel list
};

struct CPageDialogs {
    // CDialogTriggerID run modally: true after OK, with request.condition edited.
    std::function<bool(QWidget* parent, TriggerIdRequest& request)> triggerId;
    // CDialogCloudDeviceData run modally on the cloud device the cloud manager has open.
    std::function<void(QWidget* parent)> cloudDeviceData;
};

// The process-wide slots.
CPageDialogs& GetPageDialogs();
