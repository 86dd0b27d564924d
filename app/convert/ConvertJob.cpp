#include "app/convert/ConvertJob.h"

#include "foundation/LangResource.h"
#include "app/convert/ConvertText.h"

#include <algorithm>
#include <iterator>
#include <limits>

void FillFrameXportParams(const GeneralSettingInfo& g, const AdvancedSettingInfo& a, FrameXportParams& block) {
    block.type = g.type;
    block.sourceKind = g.sourceKind;
    block.nameMode = g.nameMode;
    block.srcDir = g.srcDir;
    block.dstDir = g.dstDir;
    block.fileName = g.fileName;
    block.folderName = g.folderName;
    block.splitMode = a.splitMode;
    block.abortOnError = a.failAbort;
    block.timeFilter = g.timeFilter;
    block.channelMerge = g.channelMerge;
    block.relativeTime = a.relativeTime;
    block.noSplit = a.splitMode != 0 && a.splitMode != 1 ? 1 : 0;
    if (a.splitMode == 0) {
        block.splitValue = static_cast<std::uint32_t>(std::max(a.frameCount, 0));
    } else if (a.splitMode == 1) {
        // Bytes in 32 bits: a size beyond 4 GiB means as large as it goes, not a wrapped tiny value.
        const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(a.sizeKB, 0)) * 1024;
        block.splitValue = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
    }
    block.startTimeMs = g.startTimeMs;
    block.endTimeMs = g.endTimeMs;
    block.startTimeText = g.startTimeText;
    block.endTimeText = g.endTimeText;
    block.timedPeriod = g.timerIds.period;
    block.triggerMode = a.triggerMode;
    block.triggerId = a.triggerId;
    // The library's field holds 100 bytes with the terminator.
    block.triggerText = ToAnsiCut(a.triggerText, 99);
    block.dbcPath = g.dbcPath;
    block.dbcProtocol = g.dbcProtocol;
    block.extractAroundTrigger = a.extractAroundTrigger;
    block.extractMinutes = a.extractMinutes;
    block.dbcHandle = g.matSetting.dbcHandle.Get();
    block.duplicateSignals = g.matSetting.duplicateSignals;
    block.selectedSignals = g.matSetting.selectedSignals;
    block.matStep = g.matSetting.matStep;
    block.timedPeriod2 = g.timerIds.period;
    for (int c = 0; c < kFrameXportSlots; ++c) {
        block.timedIds[c] = g.timerIds.timedIdsAll[c];
        block.exportIds[c] = g.timerIds.exportIds[c];
    }
}

void ComputeScanRange(SourceScanResult& result) {
    result.earliest = SourceScanResult::kNoEarliest;
    result.latest.clear();
    for (const SourceFileInfo& file : result.files) {
        if (!file.firstTime.empty() && file.firstTime < result.earliest) result.earliest = file.firstTime;
        if (!file.lastTime.empty() && file.lastTime > result.latest) result.latest = file.lastTime;
    }
}

void ApplyScanToParams(const SourceScanResult& result, FrameXportParams& block) {
    if (!result.listed) return;
    block.fileCount = static_cast<std::int32_t>(result.files.size());
    block.fileSelected.assign(result.files.size(), 1);
}

void SetFileSelected(FrameXportParams& block, int row, bool checked) {
    if (row < 0 || row >= block.fileCount) return;
    if (block.fileSelected.size() < static_cast<std::size_t>(block.fileCount))
        block.fileSelected.resize(static_cast<std::size_t>(block.fileCount), 0);
    block.fileSelected[static_cast<std::size_t>(row)] = checked ? 1 : 0;
}

namespace {

// Lines of the box beyond which the rest of the issues is only counted.
constexpr std::size_t kIssuesShown = 10;
constexpr unsigned kIdsDamaged = 10530003;
constexpr unsigned kIdsMoreIssues = 10530004;
constexpr unsigned kIdsEndedAtDamage = 10530006;
constexpr unsigned kIdsStaleHeader = 4980;
constexpr unsigned kIdsFormatLimits = 10530007;
constexpr unsigned kIdsOpenFolder = 10530008;
constexpr unsigned kIdsChosenMissing = 10530009;
constexpr unsigned kIdsNothingChosen = 10530010;
constexpr unsigned kIdsStopped = 10530013;
constexpr unsigned kIdsDoneIn = 10530014;
constexpr unsigned kIdsTimesInDoubt = 10530016;

// The text, then the issues a line each (the text may be empty: the issues alone).
std::wstring WithIssues(std::wstring text, const std::vector<std::wstring>& issues) {
    const auto line = [&](const std::wstring& more) { text += (text.empty() ? L"" : L"\n") + more; };
    for (std::size_t i = 0; i < issues.size() && i < kIssuesShown; ++i) line(issues[i]);
    if (issues.size() > kIssuesShown)
        line(FormatCountText(LoadLangString(kIdsMoreIssues), static_cast<long long>(issues.size() - kIssuesShown)));
    return text;
}

}  // namespace

std::wstring ConvertResultText(int code) {
    static constexpr unsigned kIds[] = {0,   544, 545, 546, 547, 548, 549, 1250, 550,        551,
                                        552, 553, 554, 641, 643, 113, 114, kIdsDamaged, kIdsEndedAtDamage,
                                        kIdsStaleHeader, kIdsFormatLimits, kIdsChosenMissing, kIdsNothingChosen,
                                        kIdsTimesInDoubt};
    if (code < 1 || code >= static_cast<int>(std::size(kIds))) return {};
    return LoadLangString(kIds[code]);
}

ConvertReport MakeConvertReport(int code, std::int64_t elapsedMs, bool stoppedByUser,
                                const std::vector<std::wstring>& issues, bool canOpenFolder, const std::wstring& folder) {
    ConvertReport report;
    const long long seconds = std::max<std::int64_t>(elapsedMs, 0) / 1000;
    // A success offers to open the folder only where the desktop can open one.
    const auto success = [&](std::wstring text) {
        report.askOpenFolder = canOpenFolder;
        report.reachedEnd = true;
        if (canOpenFolder) return text.empty() ? LoadLangString(543) : text + L"\n" + LoadLangString(kIdsOpenFolder);
        return (text.empty() ? L"" : text + L"\n") + LoadLangString(kIdsDoneIn) + L"\n" + folder;
    };
    if (code == kConvertInitFailed) {
        report.logText = report.boxText = LoadLangString(555);
    } else if (code == 0 && stoppedByUser) {
        // A stopped run is no success to open: the log says it stopped and after how long.
        report.logText = FormatCountText(LoadLangString(kIdsStopped), seconds) + L"\n";
    } else if (code == 0) {
        report.logText = FormatCountText(LoadLangString(542), seconds) + L"\n";
        report.boxText = success({});
    } else if (code == kXportFormatLimits) {
        // Every frame the format can hold is there: a success, which names
        // the frames of the kinds the format has no record for.
        report.logText = FormatCountText(LoadLangString(542), seconds) + L"\n";
        report.boxText = success(WithIssues(ConvertResultText(code), issues));
    } else if (code == kXportDamaged && !issues.empty()) {
        // The library's verdict leads: how many frames were not converted,
        // or that the damage lost none; the lines after it say where.
        report.logText = issues.front() + L" " + std::to_wstring(seconds) + L" s\n";
        report.boxText = WithIssues(issues.front(), {issues.begin() + 1, issues.end()});
        report.warning = true;
    } else if (code == kXportDamaged || code == kXportEndedAtDamage || code == kXportStaleHeader ||
               code == kXportChosenMissing || code == kXportTimesInDoubt) {
        // Every readable record is there, but not every record (nor, ended at
        // a damaged file, every file), or whether every record is there
        // cannot be told, or a chosen signal or identifier is in no output,
        // or a frame's time reads two ways: no success box.
        report.logText = ConvertResultText(code) + L" " + std::to_wstring(seconds) + L" s\n";
        report.boxText = WithIssues(ConvertResultText(code), issues);
        report.warning = true;
    } else if (!ConvertResultText(code).empty()) {
        report.logText = ConvertResultText(code);
        report.boxText = WithIssues(report.logText, issues);
    } else if (!issues.empty()) {
        // A result this page has no text for: the library tells it in its own
        // words. Its lines are in the log already; the first closes the run there.
        report.logText = issues.front();
        report.boxText = WithIssues({}, issues);
        report.warning = true;
    }
    return report;
}
