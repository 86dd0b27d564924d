#pragma once
// What the page registry asks of every configuration page. Pages read and
// write the configuration through CDeviceCfgMgr themselves.
#include "platform/WinTypes.h"

class IFormViewInterface {
public:
    virtual ~IFormViewInterface() = default;
    // Fill the controls from the registry's current configuration.
    virtual void LoadConfig() {}
    // Write the controls back into the current configuration.
    virtual void SaveConfig() {}
    // Let go of what the page holds before the program closes.
    virtual void Release() {}
    // Set the page's texts again after a language change.
    virtual void UpdateLanguage() {}
    // May the program close now?
    virtual BOOL CanClose() { return TRUE; }
};
