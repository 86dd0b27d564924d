#pragma once
// What the configuration takes from the program settings: the maker's cloud host
// and the settings' [Main] Server and Port, which the upload defaults follow.
// The shell's settings object installs itself while it exists; without one the
// built-in defaults hold.
#include <string>

// Host of the maker's cloud service: the default of the cloud and upload servers.
inline constexpr const wchar_t* kCloudHost = L"cloud.tervix.example";

class ICloudSettings {
public:
    // [Main] Server and Port as the settings hold them (empty: not set).
    virtual std::wstring GetServer() const = 0;
    virtual std::wstring GetPort() const = 0;

protected:
    ~ICloudSettings() = default;
};

// The installed settings, or null when none are.
const ICloudSettings* CurrentCloudSettings();
void InstallCloudSettings(const ICloudSettings* settings);
// Clears the installed settings if they are these.
void RemoveCloudSettings(const ICloudSettings* settings);
