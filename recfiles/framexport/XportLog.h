#pragma once
// Process-wide services of the export engine: the language selection and its
// message texts, the notifier that passes messages to the caller's listener,
// and the module's trace log ("framexport.log" beside the program).
#include "recfiles/framexport/FrameXport.h"
#include "recfiles/recstore/RecStore.h"
#include "platform/TextPages.h"

#include <string>
#include <vector>

namespace framexport {

enum MessageKey : int {
    kMsgReading = 0x2000,
    kMsgWriting = 0x2001,
    kMsgDamagedBlock = 0x2002,  // format: file, block number, offset, what happened, frames lost
    kMsgDamageHeader = 0x2003,
    kMsgDamageInflate = 0x2004,
    kMsgDamageCut = 0x2005,
    kMsgDamageUnreadable = 0x2006,
    kMsgFramesUnknown = 0x2007,
    kMsgNoDbcHandle = 0x2008,
    kMsgOutputRemoved = 0x2009,  // format: output path, system error text
    kMsgOutputCut = 0x200A,      // the same, when the file could not be removed
    kMsgSourceSkipped = 0x200B,  // format: source path
    kMsgDamageLength = 0x200C,
    kMsgOutputUnfinished = 0x200D,      // format: output path; removed because the run did not finish it
    kMsgOutputUnfinishedKept = 0x200E,  // the same, when the file could not be removed
    kMsgOutputNotCreated = 0x200F,      // format: output path, system error text
    kMsgDamageStale = 0x2010,
    kMsgDamageRingOrdered = 0x2011,
    kMsgDamageRingSkipped = 0x2012,
    kMsgDamageMissing = 0x2013,
    kMsgSourceNotOpened = 0x2014,  // format: source path
    kMsgFolderNotCreated = 0x2015,  // format: folder path, system error text
    kMsgTemplateMissing = 0x2016,   // format: template path
    kMsgDamageZeros = 0x2017,
    kMsgDamageRecords = 0x2018,
    kMsgDamageDuplicate = 0x2019,
    // format: source path, places, frame (counted from 1) after the largest step back, its seconds
    kMsgTimeGoesBack = 0x201A,
    kMsgFramesDropped = 0x201B,  // format: source path, frames, why (a drop's text, DropMessage)
    kMsgDropOtherChannel = 0x201C,
    kMsgDropLength = 0x201D,
    kMsgDropNoSlot = 0x201E,
    kMsgDamageFileHeader = 0x2020,
    kMsgDropWideFrame = 0x2030,
    kMsgDropTriggerPoint = 0x2031,
    kMsgDropErrorFrame = 0x2032,
    kMsgDropDigitalInput = 0x2033,
    kMsgDropNoRenderer = 0x2034,
    kMsgDropOther = 0x2035,
    // format: source path, the frame (counted from 1) before the start of its outputs, where new ones begin
    kMsgOutputsBeginAgain = 0x2036,
    kMsgDamageRead = 0x2037,
    kMsgDamageJoined = 0x2038,
    kMsgFramesAtLeast = 0x2039,  // format: the least number of frames lost
    kMsgDamageStart = 0x203A,
    kMsgDamageSeconds = 0x203B,
    kMsgFramesShortened = 0x203C,  // format: source path, frames whose data the format holds only in part
    kMsgReadFailed = 0x203D,       // format: source path, frames read before the read that failed
    kMsgDbcNotLoaded = 0x203E,     // format: DBC path
    // format: message, its chosen signals the outputs hold nothing of
    kMsgChosenNeverCame = 0x203F,
    kMsgChosenNotInDbc = 0x2040,
    kMsgChosenNoSample = 0x2041,
    // format: channel, how many identifiers, the first of them
    kMsgIdsNeverCame = 0x2042,
    kMsgIdsInNoRow = 0x2043,
    kMsgNothingChosen = 0x2044,
    kMsgFramesInNoOutput = 0x2045,  // format: source path, frames placed that no output kept
    // format: source path, the frame (from 1), its step as read and as it could as well be (seconds), places
    kMsgTimeInDoubt = 0x2046,
    // How the texts of a DBC file read where that is in doubt (plat::PageChoice::why):
    kMsgDbcReadAlike = 0x2047,        // format: DBC path, the reading taken, the other
    kMsgDbcReadUtf8Garbled = 0x2048,  // format: DBC path, texts garbled, texts weighed, the reading taken
    kMsgDbcReadNotUtf8From = 0x2049,  // format: DBC path, the first line not UTF-8, the reading of its texts
    // format: source path, the frame (counted from 1) too far from the start of its outputs, where new ones begin
    kMsgOutputsBeginPast = 0x204A,
};

// What a run that did not get through left, said at its end, and the names
// given to the outputs of sources that share a name (texts of GetString too).
enum RunEndKey : int {
    kMsgSourceLeftOut = 0x2100,  // format: source path; nothing of it in the outputs kept
    kMsgSourcePartly = 0x2101,   // format: source path; some of it in the outputs kept
    kMsgOutputStopped = 0x2102,  // format: output path; cut by a Stop, kept
    kMsgKeptWhole = 0x2103,      // format: number of whole output files left
    kMsgOutputRenamed = 0x2104,  // format: source path, the name its outputs take
    kMsgOutputPartKept = 0x2105, // format: output path; holds a source read only in part, kept
    kMsgOutputGone = 0x2106,     // format: output path; written, but not on the disk at the end
    // The verdict of a run whose frames were not all converted (the first of its issues):
    kMsgLostNone = 0x2107,       // damage was found, but no frame was lost
    kMsgLostCount = 0x2108,      // format: frames not converted
    kMsgLostAtLeast = 0x2109,    // format: the least number of frames not converted
    kMsgLostUnknown = 0x210A,    // how many cannot be told
    kMsgLostAtLeastMore = 0x210B,  // format: frames not converted, and more that cannot be counted
    kMsgNothingWritten = 0x210C,   // the run wrote no output file
    kMsgNoCompleteCycle = 0x210D,  // the same, as no cycle of the timed identifiers was complete
};

class XportSettings {
public:
    static XportSettings& Instance();
    void Reload();  // Sel of [LAST] in language/config.ini beside the program
    int Selection() const;
    std::wstring GetString(int key) const;
    // Why a write failed, from its errno, in the selected language.
    std::wstring ErrorText(int error) const;
    // The same in Chinese (selection 0) or English (any other).
    static std::wstring TextOf(int key, bool chinese);
    static std::wstring ErrorTextOf(int error, bool chinese);

private:
    XportSettings();
    int selection_ = 0;
};

// How the texts of the DBC file at `path` read where that is in doubt (plat::PageChoice::why),
// naming the file; empty where the reading is sure.
std::wstring DbcReadingMessage(const std::wstring& path, const plat::PageChoice& reading);
// The conversion message that tells of one damaged range of a source file.
std::wstring DamagedBlockMessage(const std::wstring& path, const DTU_DamagedBlock& block);
// The note that a source file's time goes back at `places` places, the
// largest step by `micros` before frame `frame` (counted from 1): every frame
// is kept in the file's order.
std::wstring TimeGoesBackMessage(const std::wstring& path, std::uint64_t places, std::uint64_t frame,
                                 std::uint64_t micros);
// `frames` frames of a source file not converted, for the reason `why` (a kMsgDrop key).
std::wstring FramesDroppedMessage(const std::wstring& path, std::uint64_t frames, int why);
// `frames` frames of a source file whose data the format holds only in part.
std::wstring FramesShortenedMessage(const std::wstring& path, std::uint64_t frames);
// The read of a source file after its first `frames` frames failed.
std::wstring ReadFailedMessage(const std::wstring& path, std::uint64_t frames);
// What a run was asked for and its outputs do not hold, a line each.
struct ChosenHeld;
std::vector<std::wstring> ChosenMissingMessages(const ChosenHeld& chosen);
// The note that `places` version-2 frames of a source file have time words
// that read a pause of days or a clock set back alike, the first, `frame`
// (counted from 1), `read` ticks (100 us) on from the frame before it as
// converted, or `other`.
std::wstring TimeInDoubtMessage(const std::wstring& path, std::uint64_t places, std::uint64_t frame, std::int64_t read,
                                std::int64_t other);
// The note that frame `frame` (counted from 1) of a source file lies before
// the start of its outputs, so that new outputs begin with it.
std::wstring OutputsBeginAgainMessage(const std::wstring& path, std::uint64_t frame);
// The note that frame `frame` (counted from 1) of a source file lies further
// from the start of its outputs than the format's times reach, so that new
// outputs begin with it.
std::wstring OutputsBeginPastMessage(const std::wstring& path, std::uint64_t frame);

// A message this library told (in either language) as the language selected
// now tells it; any other text as it is. The page's log says its earlier
// lines again after a language switch.
std::wstring RetextMessage(const std::wstring& text);

class XportNotifier {
public:
    static XportNotifier& Instance();
    void SetListener(IFrameXport::IOnTransDataListener* listener);
    // Clears the listener only when it is still the given one.
    void ClearListener(IFrameXport::IOnTransDataListener* listener);
    void Notify(const std::wstring& text);
    // The messages of this thread go to `held` instead of the listener
    // (null: to the listener again), so that a source file converted beside
    // others is told in its turn; the log lines of the run's issues among
    // them go to `heldLog`, for the log when they are told (what a file
    // converted ahead and given up did is said nowhere, the log included).
    static void HoldOnThisThread(std::vector<std::wstring>* held, std::vector<std::string>* heldLog = nullptr);

private:
    XportNotifier() = default;
};

void TraceLine(const char* function, unsigned line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Many lines of one place, each traced as TraceLine traces its formatted
// text, in one write of the log (a line per variable of a large set).
void TraceLines(const char* function, unsigned line, const std::vector<std::string>& texts);
// One of the run's issues, traced as TraceLine traces a line; held with this
// thread's messages while those are held (XportNotifier::HoldOnThisThread).
void TraceIssue(const char* function, unsigned line, const std::wstring& message);
// Log lines held before, written as they were made.
void TraceHeld(const std::vector<std::string>& entries);
// Where the log file lives; empty until the first trace.
std::string TraceLogPath();
// Before the first trace: the log goes to `path` instead (a test process
// keeps one of its own: the log beside the program is every test process's,
// and one that passes its size empties it for all).
void UseTraceLogForTesting(const std::string& path);

}  // namespace framexport

#define FX_TRACE_ISSUE(function, message) ::framexport::TraceIssue((function), __LINE__, (message))
#define FX_TRACE(function, format, ...) \
    ::framexport::TraceLine((function), __LINE__, "" format __VA_OPT__(, ) __VA_ARGS__)
