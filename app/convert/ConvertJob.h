#pragma once
// What one conversion is made of: the parameter block filled from the two
// panels, the source files of a scan, and the report of a run's result.
#include "app/convert/AdvancedSettingModel.h"
#include "app/convert/GeneralSettingModel.h"
#include "recfiles/framexport/FrameXport.h"

#include <cstdint>
#include <string>
#include <vector>

// Fills the block for a run. The block lives between runs: the scan and the
// file list set its file selection, and a split per source file keeps the
// previous split value.
void FillFrameXportParams(const GeneralSettingInfo& general, const AdvancedSettingInfo& advanced,
                          FrameXportParams& block);

// What a scan of the source folder found.
struct SourceScanResult {
    static constexpr const char* kNoEarliest = "99990312122316";

    std::wstring folder;
    bool listed = false;  // the library handed back a list
    std::vector<SourceFileInfo> files;
    std::string earliest = kNoEarliest;  // earliest first-frame time of the files
    std::string latest;                  // latest last-frame time
    // Both ends known: the panel can offer the time range.
    bool HasTimeRange() const { return earliest != kNoEarliest && !latest.empty(); }
};
// Earliest and latest over the files (byte-wise order of the time texts).
void ComputeScanRange(SourceScanResult& result);

// A listed scan selects every file it found.
void ApplyScanToParams(const SourceScanResult& result, FrameXportParams& block);
// One file's check box; rows outside the scan are ignored.
void SetFileSelected(FrameXportParams& block, int row, bool checked);

// The code a run ends with when the library refused its parameters.
constexpr int kConvertInitFailed = -1;

// How a run's end is told to the user.
struct ConvertReport {
    std::wstring logText;        // line for the message log; empty: none
    std::wstring boxText;        // message box text; empty: none
    bool askOpenFolder = false;  // boxText asks whether to open the target folder (Yes/No)
    bool warning = false;        // the run ended, but not whole: a warning, not a plain notice
    bool reachedEnd = false;     // every source converted whole: the bar shows its end
};
// `issues` are the library's lines of what the run met (damaged sources,
// outputs that could not be written); the box names them. A damaged run's
// (17) first line is its verdict, which leads the box. Where no folder can
// be opened (`canOpenFolder` false), a success names the target folder
// instead of offering to open it.
ConvertReport MakeConvertReport(int code, std::int64_t elapsedMs, bool stoppedByUser,
                                const std::vector<std::wstring>& issues = {}, bool canOpenFolder = true,
                                const std::wstring& folder = {});
// The text of a result code 1..22; empty for others.
std::wstring ConvertResultText(int code);
