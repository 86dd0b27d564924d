#pragma once
// The page groups of app/pages/: each group's register file hands its pages'
// factories to the page registry (RegisterPageFactory). A new page adds one
// line to its group's Register<Group>Pages.
#include <span>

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

// The groups by name (the folder names), for tests that go group by group.
struct PageGroup {
    const char* name;
    void (*registerPages)();
};
std::span<const PageGroup> PageGroupTable();
