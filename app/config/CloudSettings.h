#pragma once
// What the configuration takes from the program settings: the maker's cloud host
// and the settings' [Main] Server and Port, which the upload defaults follow.
// The shell's settings object installs its own while it exists; without them the
// built-in defaults hold.
#include <functional>
#include <string>

// Host of the maker's cloud service: the default of the cloud and upload servers.
inline constexpr const wchar_t* kCloudHost = L"cloud.tervix.example";

struct CloudSettings {
    const void* owner = nullptr;         // who installed them
    std::function<std::wstring()> server;  // [Main] Server as it is now (empty: not set)
    std::function<std::wstring()> port;    // [Main] Port as it is now (empty: not set)
};

void InstallCloudSettings(CloudSettings settings);
// Clears the installed settings if owner installed them.
void RemoveCloudSettings(const void* owner);
