#pragma once
// The user's last conversion choices between runs: "config.ini" (folders,
// format, options) and "signals.txt" (the DBC signals chosen for MAT export),
// both in the settings folder (GetModuleFolder).
#include "app/convert/AdvancedSettingModel.h"
#include "app/convert/GeneralSettingModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ISigCodecApi;

// What config.ini holds: folders, output type, DBC protocol and the advanced
// options. A missing file or key gives its default (trigger by text, J1939).
struct ConvertSettings {
    GeneralSettingInfo general;
    AdvancedSettingInfo advanced;
};

ConvertSettings LoadConvertSettings(const std::string& iniPath);
// Writes the keys one by one, each as it is (a value the legacy code page
// cannot hold makes the file UTF-8 with a mark). False when the file could not
// be written.
bool SaveConvertSettings(const std::string& iniPath, const GeneralSettingInfo& general,
                         const AdvancedSettingInfo& advanced);

// signals.txt: "message:signal:signal;message:signal;" in byte order.
std::string SignalsToText(const SelectedSignals& chosen);
// Replaces the selection with the records of the text; text after the last ';'
// and a record without ':' are ignored.
void SignalsFromText(std::string_view text, SelectedSignals& chosen);
// False when the file cannot be read (the selection is then unchanged).
bool LoadSelectedSignals(const std::string& path, SelectedSignals& chosen);
bool SaveSelectedSignals(const std::string& path, const SelectedSignals& chosen);

// Loads each '&'-separated DBC path into the codec, merged with what it holds;
// a file that cannot be loaded is skipped. The number loaded.
int LoadDbcPathList(ISigCodecApi& api, SIGCODEC_Handle handle, const std::wstring& dbcPath);

// Start-up of the page: config.ini and signals.txt into the two panels. The
// stored DBC files are merged into the page's codec, which becomes the MAT
// selection's; the advanced panel then takes the limits of the stored output
// type (a stored trigger mode must not reach a type without trigger marks).
// The advanced panel's limits for the widgets to show.
std::optional<CAdvancedSettingModel::TypeControls> LoadConvertPanels(const std::string& iniPath,
                                                                     const std::string& signalsPath,
                                                                     const CDbcHandle& pageCodec,
                                                                     CGeneralSettingModel& general,
                                                                     CAdvancedSettingModel& advanced);
// Program close: the two panels into config.ini and signals.txt.
bool SaveConvertPanels(const std::string& iniPath, const std::string& signalsPath, CGeneralSettingModel& general,
                       const CAdvancedSettingModel& advanced);

// The two files in the settings folder.
std::string ConvertSettingsPath();
std::string SelectedSignalsPath();
