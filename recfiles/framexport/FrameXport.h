#pragma once
// framexport: converts the loggers' record files into analysis formats.
// logstudio loads the library at run time and asks GetTransInstance for the
// conversion manager; the parameter block and the interfaces below are plain
// in-process C++ (both sides share one C++ runtime).
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(FRAMEXPORT_BUILD)
#define FRAMEXPORT_API __attribute__((visibility("default")))
#else
#define FRAMEXPORT_API
#endif

// Output slots: CAN channels 0..7, digital inputs 8 and 9, LIN 10.
constexpr int kFrameXportSlots = 11;

// Output formats (FrameXportParams::type).
enum FrameXportType : std::int32_t {
    kExportScopix = 0,
    kExportRecvix = 1,
    kExportCsvMulti = 2,
    kExportCsvSingle = 3,
    kExportTxt = 4,
    kExportAsc = 5,
    kExportProvix = 6,
    kExportCsv = 7,
    kExportCsvDbc = 8,
    kExportTrc = 9,
    kExportMat = 10,
    kExportBlf = 11,
};

// Results of IFrameXport::Start.
enum FrameXportResult : std::int32_t {
    kXportOk = 0,             // also: stopped by Stop
    kXportNoExporter = 1,     // Init not called or failed
    kXportOpenFailed = 2,     // target folder not created, or a source not opened
    kXportWriteFailed = 3,    // an output write failed (not disk full, not a bad handle)
    kXportReadFailed = 4,     // reading a source file failed
    kXportNoSource = 5,       // nothing to convert
    kXportNotTimed = 6,       // no source folder, or not a timed recording
    kXportNoTimedData = 7,    // timed recording without timed data
    kXportDiskFull = 8,       // a write failed because the disk is full
    kXportBadHandle = 9,      // a write failed on an invalid handle
    kXportNothingInRange = 11,  // every frame read lay outside the chosen time range: nothing was written
    kXportDbcMissing = 13,    // the format decodes signals but no DBC handle was given
    kXportConfigCount = 14,   // not exactly one ".ini" configuration beside the records
    kXportDamaged = 17,       // every readable record converted, but source blocks or files were damaged
    kXportEndedAtDamage = 18, // "abort" chosen: the run ended at a damaged file, and files after it were not converted
    // every record read converted and no loss found, but a source's header was
    // left stale: whether blocks behind its count were lost cannot be told
    kXportStaleHeader = 19,
    // every frame converted that the format can hold; the frames of kinds it
    // has no record for (error frames, long CAN FD frames ...) were left out, each kind counted
    kXportFormatLimits = 20,
    // the run went through, but a chosen signal or identifier is in no output
    // (one that never came on the bus is named so)
    kXportChosenMissing = 21,
    kXportNothingChosen = 22,  // a signal format with no signal chosen: nothing to convert
    // every frame converted, but the time of a version-2 frame reads two ways
    // alike (a pause of days or a clock set back): the issues say which was taken
    kXportTimesInDoubt = 23,
};

// The bounds of a time range left open: from the data's first frame, or to
// its last, however far the scanned span fell short of it.
constexpr std::int64_t kRangeOpenStart = -(std::int64_t{1} << 60);
constexpr std::int64_t kRangeOpenEnd = std::int64_t{1} << 60;

struct FrameXportParams {
    std::int32_t type = kExportTxt;
    std::int32_t sourceKind = 1;  // not used by the library
    std::int32_t nameMode = 0;    // 0 name + folder + sequence, 1 name + sequence, 2 name + date-time
    std::wstring srcDir;
    std::wstring dstDir;
    std::wstring fileName;    // name text of the output files
    std::wstring folderName;  // last component of the target folder
    std::int32_t splitMode = 2;     // 0 by frame count, 1 by size, 2 one output per source file
    std::int32_t abortOnError = 0;  // 1: a refused record ends the pass over its chunk
    std::uint8_t timeFilter = 0;
    std::uint8_t channelMerge = 0;  // all CAN channels into one output, both inputs into one
    std::uint8_t relativeTime = 0;
    std::uint8_t noSplit = 0;
    std::uint32_t splitValue = 0;   // frames (mode 0) or bytes (mode 1) per output file
    std::int64_t startTimeMs = 0;   // time range, ms since 1970; 0 when off
    std::int64_t endTimeMs = 0;     // (kRangeOpenStart, kRangeOpenEnd: no bound on that side)
    std::wstring startTimeText;     // YYYYMMDDhhmmss, local time
    std::wstring endTimeText;
    std::uint32_t timedPeriod = 0;
    std::int32_t fileCount = 0;              // source files the caller's scan found
    std::vector<std::uint8_t> fileSelected;  // 1: convert source file i (scan order)
    std::int32_t triggerMode = 0;            // 0 trigger by CAN identifier, 1 by text
    std::uint32_t triggerId = 0;
    std::string triggerText;                 // legacy code-page bytes
    std::uint8_t reserved = 0;               // copied along, not used
    std::wstring dbcPath;                    // several joined with '&'
    std::int32_t dbcProtocol = 0;
    std::int32_t extractAroundTrigger = 0;   // 1: only the records around trigger points
    std::int32_t extractMinutes = 0;
    std::uint32_t dbcHandle = 0;
    std::uint32_t duplicateSignals = 0;
    std::map<std::string, std::set<std::string>> selectedSignals;
    std::uint32_t matStep = 0;
    std::uint32_t timedPeriod2 = 0;
    // Per channel; bit 31 marks an extended identifier.
    std::array<std::vector<std::uint32_t>, kFrameXportSlots> timedIds;
    std::array<std::vector<std::uint32_t>, kFrameXportSlots> exportIds;
};

struct SourceFileInfo {
    std::wstring path;
    std::string firstTime;  // "%Y-%m-%d %H:%M:%S" local time; empty when unreadable
    std::string lastTime;   // never earlier than firstTime
};

class IFrameXport {
public:
    class IOnTransDataListener {
    public:
        virtual void OnProgress(double percent) = 0;  // 0..100
        virtual void OnMessage(const wchar_t* text) = 0;

    protected:
        ~IOnTransDataListener() = default;
    };

    virtual bool Init(const FrameXportParams* params) = 0;
    virtual std::int32_t Start() = 0;  // blocks; FrameXportResult
    virtual void Stop() = 0;           // from another thread
    virtual void Release() = 0;        // destroys the manager
    virtual bool IsRunning() = 0;
    virtual void Reserved(void* unused) = 0;
    virtual void SetListener(IOnTransDataListener* listener) = 0;
    // The vector belongs to the manager and stays valid until the next scan or Release.
    virtual void ScanFiles(const std::wstring& folder, std::vector<SourceFileInfo>** out, std::int32_t kind) = 0;
    virtual void ReloadSettings(std::int32_t unused) = 0;
    // What the last Start met on the way, one line each naming its file:
    // damaged or unreadable source blocks and files, outputs that could not
    // be written, that a Stop cut or that are no longer on the disk. A run
    // that did not get through leads with why, then how many whole outputs
    // it left and the source files it did not convert, or converted only in
    // part. A damaged run (17) leads with its verdict: how many frames were
    // not converted, or that none was lost; a run that wrote no output says
    // so next. Valid until the next Init.
    virtual void GetIssues(std::vector<std::wstring>* out) {
        if (out) out->clear();
    }
    // A message the library told (OnMessage, GetIssues), in either language,
    // as the language of the last ReloadSettings says it; any other text as
    // it is. A log says its earlier lines again after a language switch.
    virtual std::wstring RetextMessage(const std::wstring& text) { return text; }

protected:
    virtual ~IFrameXport() = default;
};

extern "C" FRAMEXPORT_API IFrameXport* GetTransInstance();
using GetTransInstanceFn = IFrameXport* (*)();
