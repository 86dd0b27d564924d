#pragma once
// The page groups of app/pages/: each group's register file hands its pages'
// factories to the page registry (RegisterPageFactory). A new page adds one
// line to its group's Register<Group>Pages.
void RegisterDevicePages();
void RegisterChannelPages();
void RegisterFilterPages();
void RegisterSendPages();
void RegisterTriggerPages();
void RegisterRecordPages();
void RegisterStoragePages();
void RegisterIoPages();
void RegisterNetworkPages();

// Every group, once, at start-up (RegisterPageModules) and in the page tests.
void RegisterAllPages();
