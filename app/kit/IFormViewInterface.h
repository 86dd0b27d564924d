#pragma once
// What the page registry asks of every configuration page. The registry
// hands a page the configuration of the model it shows before it loads or
// saves; pages read and write that one, never the registry's.
#include "platform/WinTypes.h"

class IDeviceCfg;

class IFormViewInterface {
public:
    virtual ~IFormViewInterface() = default;
    // The configuration the next loads and saves go to.
    virtual void SetCfg(IDeviceCfg* cfg) { (void)cfg; }
    // Fill the controls from the page's configuration.
    virtual void LoadConfig() {}
    // Write the controls back into the page's configuration.
    virtual void SaveConfig() {}
    // Let go of what the page holds before the program closes.
    virtual void Release() {}
    // Set the page's texts again after a language change.
    virtual void UpdateLanguage() {}
    // May the program close now?
    virtual BOOL CanClose() { return TRUE; }
};
