#pragma once
// The general conversion settings (first page of the upper tab) without their
// widgets: folders, output type, naming and its preview, the time range chosen
// with the two-thumb slider, the DBC files and the two selections the export
// dialogs edit (MAT signals, timed identifiers).
#include "app/convert/MatSettingInfo.h"
#include "app/convert/TimerIdInfo.h"

#include <cstdint>
#include <string>

// The snapshot the page takes and gives back.
struct GeneralSettingInfo {
    std::int32_t formatIndex = 0;  // same as type
    std::int32_t sourceKind = 1;
    std::int32_t type = 0;         // output type 0..11
    std::wstring srcDir;
    std::wstring dstDir;           // ~/CANData when the panel's was empty
    std::wstring fileName;         // name text
    std::wstring folderName;       // last part of the target folder
    std::int32_t nameMode = 0;     // 0 name + folder + sequence, 1 name + sequence, 2 name + date-time
    std::uint8_t timeFilter = 0;   // 1 when the chosen range is narrower than the scanned one
    std::int64_t startTimeMs = 0;  // chosen range, ms since 1970; 0 without filter
    std::int64_t endTimeMs = 0;
    std::wstring startTimeText;    // 14 digits of local time; empty without filter
    std::wstring endTimeText;
    std::wstring dbcPath;          // '&'-joined
    std::int32_t dbcProtocol = 0;  // 0 J1939, 1 plain CAN
    std::uint8_t channelMerge = 0;
    std::uint8_t showNaming = 0;   // naming controls visible (the page decides)
    MatSettingInfo matSetting;
    TimerIdInfo timerIds;
};

// Output types the panel names specially.
constexpr int kOutputCsvDbc = 8;
constexpr int kOutputMat = 10;

class CGeneralSettingModel {
public:
    GeneralSettingInfo GetSettingInfo();
    // Folders, type, DBC path and protocol, and the MAT selection's handle,
    // duplicate flag and time step from the info (its chosen signals stay);
    // then the preview is refreshed.
    void ApplySettingInfo(const GeneralSettingInfo& info);

    // Name preview of the naming mode.
    void UpdatePreview();
    const std::wstring& Preview() const { return preview_; }
    // The part of the target folder after its last separator; unchanged when it has none.
    const std::wstring& GetTargetFolderName();

    // The target folder edit was left: an empty one becomes ~/CANData.
    void OnTargetFolderLeft();
    // The name text as typed; false when it held a forbidden character, which
    // is removed (the panel then shows the invalid-name message).
    bool SetNameText(const std::wstring& text);

    // Time range --------------------------------------------------------------
    // The earliest and latest frame times of a scan ("%Y-%m-%d %H:%M:%S", local);
    // the chosen range becomes the whole range, the filter is off.
    void SetTimeRange(const std::wstring& first, const std::wstring& last);
    // Back to the whole range: thumbs at the ends, and the chosen range too;
    // the range's ends as the last scan found them stay shown. Only a new
    // source or a rescan asks for it: the chosen range holds otherwise.
    void ResetRange();
    // A new scan is coming: the texts of the last one go.
    void ClearRangeTexts();
    // A thumb moved (fractions 0..1 of the range); false before any scan.
    bool OnRangeChanged(double left, double right);
    bool HasRange() const { return fullStart_ != 0 || fullEnd_ != 0; }
    bool TimeFilterOn() const { return selStart_ != fullStart_ || selEnd_ != fullEnd_; }
    const std::wstring& RangeStartText() const { return rangeStart_; }
    const std::wstring& RangeEndText() const { return rangeEnd_; }
    // "Selected: [start,end]" in the current language; empty before any scan.
    std::wstring HintText() const;
    double LeftFraction() const { return left_; }
    double RightFraction() const { return right_; }
    std::int64_t SelectedStart() const { return selStart_; }
    std::int64_t SelectedEnd() const { return selEnd_; }

    // The DBC controls are shown for the DBC-signal CSV only.
    bool DbcControlsVisible() const { return type == kOutputCsvDbc; }

    // The MAT dialog edits a copy of this; OK hands it back.
    MatSettingInfo MatForDialog() const;
    void AcceptMatSetting(const MatSettingInfo& edited);
    bool HasExportIds() const { return ::HasExportIds(timerIds); }

    // Fields as the controls show them.
    std::int32_t sourceKind = 1;
    std::int32_t type = 0;
    std::wstring srcDir;
    std::wstring dstDir;
    std::int32_t nameMode = 0;
    std::wstring nameText;
    std::int32_t channelMerge = 0;
    std::wstring dbcPath;
    std::int32_t dbcProtocol = 1;
    MatSettingInfo mat;
    TimerIdInfo timerIds;

private:
    std::wstring preview_;
    std::wstring folderName_;
    std::wstring rangeStart_, rangeEnd_;
    std::wstring hintStart_, hintEnd_;  // the chosen range's ends as the hint shows them
    std::int64_t fullStart_ = 0, fullEnd_ = 0;
    std::int64_t selStart_ = 0, selEnd_ = 0;
    std::int64_t duration_ = 0;
    double left_ = 0.0, right_ = 1.0;
};
