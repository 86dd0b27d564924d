/*
 * Turns what happens in an export run into text for two readers: the caller's listener and the
 * trace log. XportSettings picks the Chinese or English format for a message key, and the
 * ...Message functions fill that format with the values of one event. Finished messages go through
 * XportNotifier::Notify, and issues also through TraceIssue; both look at the same pair of
 * thread-local pointers, so a thread can hold back its messages and their log lines together. Held
 * log lines reach the log when TraceHeld is given them. The settings, the listener pointer and the
 * log file are shared by the whole process, and the log is opened on first use.
 */
#include "recfiles/framexport/XportLog.h"

#include "recfiles/framexport/ChosenHeld.h"

#include "recfiles/recstore/DamageKinds.h"

#include "platform/DebugOutput.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"
#include "platform/LogSink.h"

#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace framexport {
namespace {

constexpr long long kLogSizeLimit = 50000000;
// Counts the terminating null, so an entry built here has at most 511 characters and a longer one
// is cut.
constexpr std::size_t kEntrySize = 512;

// The listener belongs to the caller and is not deleted here. The pointer is atomic because it can
// be set on one thread while Notify reads it on another.
std::atomic<IFrameXport::IOnTransDataListener*> g_listener{nullptr};

// Where the log goes: beside the program, unless a test process chose its own.
std::string& LogPathChosen() {
    // A static inside the function exists from the first call on, whatever order the globals of
    // other files are built in. It is returned by reference so that UseTraceLogForTesting can
    // assign it.
    static std::string path;
    return path;
}

class XportLogFile {
public:
    // The path is read here once, so a path chosen after the log is built changes nothing. Only
    // Append and the debug output are used in this constructor: TraceLine would call LogFile()
    // again while its static is still being built.
    XportLogFile()
        : file_(LogPathChosen().empty() ? plat::GetDataDir() + "framexport.log" : LogPathChosen(), "a+", kLogSizeLimit) {
        // Told to the debug output because a log that failed to open cannot report its own
        // failure.
        plat::OutputDebugString(
            ("Log file:" + file_.path() + (file_.IsOpen() ? " open success!\n" : " open failed!\n")).c_str());
        if (file_.IsOpen()) Append("================= Logging =================\n");
    }
    // Adds the time but no line end, so the text has to bring its own.
    void Append(const char* text) { file_.Append({plat::LogTimeStamp(), text}); }
    // Passes the module name and size limit that TraceLine uses, so that lines written in bulk
    // match single ones.
    void Trace(const char* function, unsigned line, const std::vector<std::string>& texts) {
        file_.AppendTrace("framexport", function, line, texts, kEntrySize);
    }
    const std::string& path() const { return file_.path(); }

private:
    plat::CappedLogFile file_;
};

// Built by the first caller; the language guarantees that threads arriving together wait for one
// construction.
XportLogFile& LogFile() {
    static XportLogFile log;
    return log;
}

// The texts of how a run ended.
const wchar_t* RunEndText(int key, bool chinese) {
    // A key that is not of this group gives null, which tells TextOf to go on looking. Texts with
    // one argument use a plain conversion, and the one with two numbers them so that a translation
    // may reorder them.
    switch (key) {
    case kMsgSourceLeftOut: return chinese ? L"未转换: %ls" : L"Not converted: %ls";
    case kMsgSourcePartly: return chinese ? L"只转换了一部分: %ls" : L"Converted only in part: %ls";
    case kMsgOutputStopped:
        return chinese ? L"转换已停止, 文件不完整, 已保留: %ls"
                       : L"The conversion was stopped; this file is incomplete and was kept: %ls";
    // Takes an unsigned int, while the frame counts further down take an unsigned long long; the
    // caller's argument has to match.
    case kMsgKeptWhole: return chinese ? L"保留的完整输出文件: %u 个" : L"Whole output files kept: %u";
    case kMsgOutputPartKept:
        return chinese ? L"源文件只转换了一部分, 此文件不完整, 已保留: %ls"
                       : L"Its source was converted only in part; this file is incomplete and was kept: %ls";
    case kMsgOutputGone:
        return chinese ? L"输出文件在转换结束时已不在磁盘上 (转换中被删除): %ls"
                       : L"This output file is no longer on the disk at the end (removed during the run): %ls";
    case kMsgLostNone:
        return chinese ? L"转换完成: 源文件有损坏, 但没有丢失任何帧, 读到的帧全部转换"
                       : L"Finished: the sources were damaged, but no frame was lost; every frame read was converted";
    case kMsgLostCount:
        return chinese ? L"转换完成, 但有 %llu 帧未转换" : L"Finished, but %llu frames were not converted";
    case kMsgLostAtLeast:
        return chinese ? L"转换完成, 但至少有 %llu 帧未转换" : L"Finished, but at least %llu frames were not converted";
    case kMsgLostUnknown:
        return chinese ? L"转换完成, 但有帧未转换, 数量无法确定"
                       : L"Finished, but frames were not converted; how many cannot be told";
    case kMsgLostAtLeastMore:
        return chinese ? L"转换完成, 但至少有 %llu 帧未转换, 另有数量无法确定的帧未转换"
                       : L"Finished, but at least %llu frames were not converted, and more that cannot be counted";
    case kMsgNothingWritten: return chinese ? L"未写入任何输出文件" : L"No output file was written";
    case kMsgNoCompleteCycle:
        return chinese ? L"未写入任何输出文件: 定时记录的 ID 没有一个完整的周期"
                       : L"No output file was written: no cycle of the timed identifiers was complete";
    case kMsgOutputRenamed:
        return chinese ? L"源文件同名, 其输出文件按所在文件夹命名: %1$ls -> %2$ls"
                       : L"Source files share a name; the outputs of %1$ls are named %2$ls";
    default: return nullptr;
    }
}

// The damage kind a message key names the damage of (0: none); their texts
// are the readers' own.
std::uint32_t DamageKindOfKey(int key) {
    // Both ring keys lead to the same kind and so to the same text. A new damage key needs a row
    // here, or TextOf falls through to "NULL" for it.
    static const std::pair<int, std::uint32_t> kKeys[] = {
        {kMsgDamageHeader, DTU_DAMAGE_HEADER},       {kMsgDamageInflate, DTU_DAMAGE_INFLATE},
        {kMsgDamageCut, DTU_DAMAGE_CUT},             {kMsgDamageUnreadable, DTU_DAMAGE_UNREADABLE},
        {kMsgDamageLength, DTU_DAMAGE_LENGTH},       {kMsgDamageStale, DTU_DAMAGE_STALE},
        {kMsgDamageRingOrdered, DTU_DAMAGE_RING},    {kMsgDamageRingSkipped, DTU_DAMAGE_RING},
        {kMsgDamageMissing, DTU_DAMAGE_MISSING},     {kMsgDamageZeros, DTU_DAMAGE_ZEROS},
        {kMsgDamageRecords, DTU_DAMAGE_RECORDS},     {kMsgDamageDuplicate, DTU_DAMAGE_DUPLICATE},
        {kMsgDamageFileHeader, DTU_DAMAGE_FILE_HEADER}, {kMsgDamageRead, DTU_DAMAGE_READ},
        {kMsgDamageJoined, DTU_DAMAGE_JOINED},       {kMsgDamageStart, DTU_DAMAGE_START},
        {kMsgDamageSeconds, DTU_DAMAGE_SECONDS},
    };
    for (const auto& [k, kind] : kKeys)
        if (k == key) return kind;
    // TextOf tests the result as a condition, so 0 must not be the value of a real kind.
    return 0;
}

}  // namespace

// Loads the language at once, so the first text asked of Instance() is already in the selected
// one.
XportSettings::XportSettings() { Reload(); }

XportSettings& XportSettings::Instance() {
    static XportSettings settings;
    return settings;
}

void XportSettings::Reload() {
    auto value = plat::ReadProfileString(plat::LocateProgramFile("language/config.ini"), L"LAST", L"Sel");
    // A missing value counts as selection 0, which means Chinese. The file is not watched: a
    // changed setting takes effect at the next Reload.
    selection_ = value ? plat::ParseIntPrefix(*value) : 0;
}

int XportSettings::Selection() const { return selection_; }

// Returns a new string each time. The message functions below take c_str() of it inside the call
// that uses it, because the pointer dies with the full expression.
std::wstring XportSettings::GetString(int key) const { return TextOf(key, selection_ == 0); }

std::wstring XportSettings::ErrorText(int error) const { return ErrorTextOf(error, selection_ == 0); }

// Looks in three places: the run-end texts, the damage kinds, then the switch. No key is in more
// than one of them, so the order does not affect the result; keep it so when adding keys. Both
// languages of a format must take the same arguments with the same types.
std::wstring XportSettings::TextOf(int key, bool chinese) {
    if (const wchar_t* text = RunEndText(key, chinese)) return text;
    if (const std::uint32_t kind = DamageKindOfKey(key)) {
        const recstore::DamageKindRow& row = recstore::DamageKindOf(kind);
        return chinese ? row.chinese : row.english;
    }
    switch (key) {
    case kMsgReading: return chinese ? L"正在读: " : L"Reading: ";
    case kMsgWriting: return chinese ? L"正在写: " : L"Writing: ";
    // The numbers are argument positions, not print order: the length is argument 6 but is printed
    // beside the offset, as in "block 3 (offset 4096, 512 bytes)". A format that numbers one
    // conversion has to number them all and skip no position.
    case kMsgDamagedBlock:
        return chinese ? L"数据块损坏: %1$ls 第%2$u块 (偏移 %3$llu, %6$llu 字节): %4$ls, 丢失帧数: %5$ls"
                       : L"Damaged block: %1$ls block %2$u (offset %3$llu, %6$llu bytes): %4$ls, frames lost: %5$ls";
    case kMsgTimeGoesBack:
        return chinese ? L"%1$ls: 记录时间有 %2$llu 处倒退, 最大一处在第 %3$llu 帧, 倒退 %4$ls 秒; 所有帧已按文件顺序保留"
                       : L"%1$ls: the recording's time goes back at %2$llu place(s), the largest at frame %3$llu by "
                         L"%4$ls s; every frame is kept in the file's order";
    case kMsgTimeInDoubt:
        return chinese ? L"%1$ls: 第 %2$llu 帧的时间有两种读法: 距前一帧 %3$ls 秒 (按此转换) 或 %4$ls 秒; "
                         L"数天的停顿与时钟回调给出相同的时间字 (共 %5$llu 处)"
                       : L"%1$ls: the time of frame %2$llu reads two ways: %3$ls s from the frame before it (as "
                         L"converted) or %4$ls s; a pause of days and a clock set back give the same time word (%5$llu "
                         L"such place(s))";
    case kMsgFramesDropped:
        return chinese ? L"%1$ls: %2$llu 帧未转换: %3$ls" : L"%1$ls: %2$llu frames not converted: %3$ls";
    // The drop texts are phrases, not sentences, since they are set in after the last colon of
    // kMsgFramesDropped: "<path>: 12 frames not converted: a data length no frame has".
    case kMsgDropOtherChannel:
        return chinese ? L"通道与文件名中的通道不符" : L"their channel is not the one the file name gives";
    case kMsgDropLength: return chinese ? L"数据长度无效" : L"a data length no frame has";
    case kMsgDropNoSlot: return chinese ? L"通道号超出范围" : L"a channel number out of range";
    case kMsgDropWideFrame:
        return chinese ? L"CAN FD 帧的数据超过 8 字节, 此格式无法保存"
                       : L"CAN FD frames of more than 8 data bytes, which this format cannot hold";
    case kMsgDropTriggerPoint: return chinese ? L"触发记录, 此格式不保存" : L"trigger records, which this format leaves out";
    case kMsgDropErrorFrame: return chinese ? L"错误帧, 此格式无法保存" : L"error frames, which this format cannot hold";
    case kMsgDropDigitalInput:
        return chinese ? L"数字输入记录, 此格式无法保存" : L"digital input records, which this format cannot hold";
    case kMsgDropNoRenderer:
        return chinese ? L"此格式没有该类记录的输出" : L"records of a kind this format has no output for";
    case kMsgDropOther: return chinese ? L"其他" : L"other";
    // Unlike the dropped frames, these are in the output, but cut short.
    case kMsgFramesShortened:
        return chinese ? L"%1$ls: %2$llu 帧 CAN FD 帧的数据超过 8 字节, 此格式只保存其前 8 字节"
                       : L"%1$ls: %2$llu CAN FD frames of more than 8 data bytes; this format holds their first 8 bytes only";
    case kMsgReadFailed:
        return chinese ? L"%1$ls 读取失败, 在第 %2$llu 帧之后; 其后的数据未转换"
                       : L"%1$ls: reading failed after frame %2$llu; what follows was not converted";
    case kMsgDbcNotLoaded:
        return chinese ? L"DBC 文件无法加载 (不存在或不是 DBC 文件): %ls"
                       : L"The DBC file cannot be loaded (missing, or not a DBC file): %ls";
    // Argument 2 is printed twice, so the caller passes it only once.
    case kMsgDbcReadAlike:
        return chinese ? L"%1$ls: 按 %2$ls 与按 %3$ls 读取, 文字都像正常文字; 已按 %2$ls 读取"
                       : L"%1$ls: read as %2$ls or as %3$ls, its texts look like text alike; they were read as %2$ls";
    case kMsgDbcReadUtf8Garbled:
        return chinese ? L"%1$ls: 文件的字节也是有效的 UTF-8, 但按 UTF-8 读取时有 %2$llu 处 (共 %3$llu 处) 非 ASCII 文字成为乱码, "
                         L"因此所有文字已按 %4$ls 读取"
                       : L"%1$ls: the file's bytes are valid UTF-8 too, but as UTF-8 %2$llu of its %3$llu non-ASCII "
                         L"passages read garbled, so all its texts were read as %4$ls";
    case kMsgDbcReadNotUtf8From:
        return chinese ? L"%1$ls: 从第 %2$d 行起有些文字不是 UTF-8: 这些文字已按 %3$ls 读取, 其余文字按 UTF-8 读取"
                       : L"%1$ls: from line %2$d on, some texts are not UTF-8: those were read as %3$ls, all others "
                         L"as UTF-8";
    case kMsgChosenNeverCame:
        return chinese ? L"所选报文 %1$ls 未出现在总线上, 其信号 %2$ls 不在任何输出文件中"
                       : L"The chosen message %1$ls never came on the bus; its signals %2$ls are in no output file";
    case kMsgChosenNotInDbc:
        return chinese ? L"所选报文 %1$ls 不在已加载的 DBC 文件中, 其信号 %2$ls 不在任何输出文件中"
                       : L"The chosen message %1$ls is in none of the loaded DBC files; its signals %2$ls are in no "
                         L"output file";
    case kMsgChosenNoSample:
        return chinese ? L"所选报文 %1$ls 出现在总线上, 但其信号 %2$ls 不在任何输出文件中"
                       : L"The chosen message %1$ls came on the bus, but its signals %2$ls are in no output file";
    case kMsgIdsNeverCame:
        return chinese ? L"CAN%1$u 的 %2$u 个 ID 未出现在总线上: %3$ls"
                       : L"CAN%1$u: %2$u identifier(s) never came on the bus: %3$ls";
    case kMsgIdsInNoRow:
        return chinese ? L"CAN%1$u 的 %2$u 个 ID 出现在总线上, 但定时记录没有完整的周期, 不在任何输出行中: %3$ls"
                       : L"CAN%1$u: %2$u identifier(s) came on the bus but are in no output row (no cycle of the "
                         L"timed identifiers was complete): %3$ls";
    case kMsgNothingChosen:
        return chinese ? L"没有选择要导出到 MAT 文件的信号" : L"No signal is chosen for the MAT export";
    case kMsgFramesInNoOutput:
        return chinese ? L"%1$ls: %2$llu 帧不在任何输出文件中" : L"%1$ls: %2$llu frames are in no output file";
    case kMsgOutputsBeginAgain:
        return chinese ? L"%1$ls: 第 %2$llu 帧的时间早于其输出文件的起始时间, 自该帧起写入新的输出文件"
                       : L"%1$ls: frame %2$llu lies before the start of its output files; new output files begin "
                         L"with it";
    case kMsgOutputsBeginPast:
        return chinese ? L"%1$ls: 第 %2$llu 帧距其输出文件的起始时间超出此格式的时间所能表示的范围, 自该帧起写入新的输出文件"
                       : L"%1$ls: frame %2$llu lies further from the start of its output files than this format's "
                         L"times reach; new output files begin with it";
    // This text and the next are not messages of their own: DamagedBlockMessage puts them in the
    // place of the number of frames lost.
    case kMsgFramesUnknown: return chinese ? L"未知" : L"unknown";
    case kMsgFramesAtLeast: return chinese ? L"至少 %u" : L"at least %u";
    case kMsgNoDbcHandle:
        return chinese ? L"MAT 导出需要已加载的 DBC 文件" : L"The MAT export needs a loaded DBC file";
    // The path is argument 1 and the reason argument 2, although the reason is printed first. The
    // other output and folder texts that give a reason keep this order too.
    case kMsgOutputRemoved:
        return chinese ? L"写文件失败 (%2$ls), 已删除不完整的文件: %1$ls"
                       : L"Writing failed (%2$ls); the incomplete file was removed: %1$ls";
    case kMsgOutputCut:
        return chinese ? L"写文件失败 (%2$ls), 文件不完整: %1$ls"
                       : L"Writing failed (%2$ls); this file is incomplete: %1$ls";
    case kMsgOutputUnfinished:
        return chinese ? L"转换未完成, 已删除不完整的文件: %ls"
                       : L"The conversion did not finish; the incomplete file was removed: %ls";
    case kMsgOutputUnfinishedKept:
        return chinese ? L"转换未完成, 文件不完整: %ls" : L"The conversion did not finish; this file is incomplete: %ls";
    case kMsgOutputNotCreated:
        return chinese ? L"无法创建文件 (%2$ls): %1$ls" : L"The file could not be created (%2$ls): %1$ls";
    case kMsgSourceNotOpened: return chinese ? L"无法打开文件: %ls" : L"The file cannot be opened: %ls";
    case kMsgFolderNotCreated:
        return chinese ? L"无法创建文件夹 (%2$ls): %1$ls" : L"The folder could not be created (%2$ls): %1$ls";
    case kMsgTemplateMissing:
        return chinese ? L"模板文件缺失或无法读取: %ls"
                       : L"The template file is missing or cannot be read: %ls";
    case kMsgSourceSkipped:
        return chinese ? L"文件头无法读取, 已跳过: %ls" : L"The file header cannot be read, file skipped: %ls";
    // An unknown key gives visible text, not a null or empty string. It holds no conversion, so it
    // is harmless as a format whatever arguments come with it.
    default: return L"NULL";
    }
}

std::wstring XportSettings::ErrorTextOf(int error, bool chinese) {
    // Expects the errno saved right after the failed call, since later calls may overwrite it. A
    // used-up quota is told as a full disk.
    switch (error) {
    case ENOSPC:
    case EDQUOT: return chinese ? L"磁盘空间不足" : L"the disk is full";
    case EFBIG: return chinese ? L"文件太大" : L"the file is too large";
    case EROFS: return chinese ? L"磁盘为只读" : L"the disk is read-only";
    case EACCES:
    case EPERM: return chinese ? L"没有写入权限" : L"no permission to write";
    case EIO: return chinese ? L"读写磁盘出错" : L"the disk could not be read or written";
    // When a file is being created, ENOENT means that a folder on its path is missing, not the
    // file itself.
    case ENOENT:
    case ENOTDIR: return chinese ? L"文件夹不存在" : L"the folder does not exist";
    // An error without a text of its own keeps its number, so 16 reads "system error 16".
    default: return plat::WFormat(chinese ? L"系统错误 %d" : L"system error %d", error);
    }
}

std::wstring DbcReadingMessage(const std::wstring& path, const plat::PageChoice& reading) {
    const XportSettings& texts = XportSettings::Instance();
    const auto name = [](plat::TextPage page) { return plat::Utf8ToWide(plat::TextPageName(page)); };
    using Why = plat::PageChoice::Why;
    // Without a default, the compiler can warn when a new reason has no case here. The return
    // after the switch covers a value outside the enumeration.
    switch (reading.why) {
    case Why::Sure: return {};
    case Why::AlikeWell:
        return plat::WFormat(texts.GetString(kMsgDbcReadAlike).c_str(), path.c_str(), name(reading.taken).c_str(),
                             name(reading.other).c_str());
    case Why::Utf8Garbled:
        return plat::WFormat(texts.GetString(kMsgDbcReadUtf8Garbled).c_str(), path.c_str(),
                             static_cast<unsigned long long>(reading.garbled),
                             static_cast<unsigned long long>(reading.runs), name(reading.taken).c_str());
    // Names `other` and not `taken`: most of the message is about the texts that are not UTF-8,
    // and `other` is the page those were read in.
    case Why::NotUtf8:
        return plat::WFormat(texts.GetString(kMsgDbcReadNotUtf8From).c_str(), path.c_str(), static_cast<int>(reading.line),
                             name(reading.other).c_str());
    }
    return {};
}

std::wstring DamagedBlockMessage(const std::wstring& path, const DTU_DamagedBlock& block) {
    const XportSettings& texts = XportSettings::Instance();
    // The unknown mark is a special value of framesLost, so it is tested first; otherwise it would
    // be printed as a count. With framesLost 12 the result is "at least 12" if the flag is set and
    // "12" if not.
    const std::wstring lost = block.framesLost == DTU_FRAMES_UNKNOWN ? texts.GetString(kMsgFramesUnknown)
                              : block.flags & DTU_LOST_AT_LEAST
                                  ? plat::WFormat(texts.GetString(kMsgFramesAtLeast).c_str(), block.framesLost)
                                  : std::to_wstring(block.framesLost);
    return plat::WFormat(texts.GetString(kMsgDamagedBlock).c_str(), path.c_str(), block.block,
                         static_cast<unsigned long long>(block.offset), recstore::DamageText(block, texts.Selection() == 0).c_str(),
                         lost.c_str(), static_cast<unsigned long long>(block.length));
}

std::wstring TimeGoesBackMessage(const std::wstring& path, std::uint64_t places, std::uint64_t frame,
                                 std::uint64_t micros) {
    // The fraction is padded to six digits: 2000030 microseconds give 2 and 30, printed
    // "2.000030"; without the padding it would read "2.30".
    const std::wstring seconds = plat::WFormat(L"%llu.%06llu", static_cast<unsigned long long>(micros / 1000000),
                                               static_cast<unsigned long long>(micros % 1000000));
    // std::uint64_t can be unsigned long, which %llu does not name, hence the casts here and in
    // the functions below.
    return plat::WFormat(XportSettings::Instance().GetString(kMsgTimeGoesBack).c_str(), path.c_str(),
                         static_cast<unsigned long long>(places), static_cast<unsigned long long>(frame),
                         seconds.c_str());
}

std::wstring TimeInDoubtMessage(const std::wstring& path, std::uint64_t places, std::uint64_t frame, std::int64_t read,
                                std::int64_t other) {
    // (Seconds signed, to the word's 100 us.)
    auto seconds = [](std::int64_t ticks) {
        // The sign is printed apart from the number because the division would lose it for steps
        // under a second: -600 ticks give 0 and 600, printed "-0.0600". A step of 12345 ticks
        // reads "+1.2345", and zero gets a plus.
        const unsigned long long whole = static_cast<unsigned long long>(ticks < 0 ? -ticks : ticks);
        return plat::WFormat(L"%lc%llu.%04llu", ticks < 0 ? L'-' : L'+', whole / 10000, whole % 10000);
    };
    // The format wants the frame second and the places last, the reverse of this function's
    // parameters and of TimeGoesBackMessage.
    return plat::WFormat(XportSettings::Instance().GetString(kMsgTimeInDoubt).c_str(), path.c_str(),
                         static_cast<unsigned long long>(frame), seconds(read).c_str(), seconds(other).c_str(),
                         static_cast<unsigned long long>(places));
}

std::wstring FramesDroppedMessage(const std::wstring& path, std::uint64_t frames, int why) {
    const XportSettings& texts = XportSettings::Instance();
    // The reason is itself a message key, looked up in the same language as the sentence around
    // it.
    return plat::WFormat(texts.GetString(kMsgFramesDropped).c_str(), path.c_str(),
                         static_cast<unsigned long long>(frames), texts.GetString(why).c_str());
}

std::wstring FramesShortenedMessage(const std::wstring& path, std::uint64_t frames) {
    return plat::WFormat(XportSettings::Instance().GetString(kMsgFramesShortened).c_str(), path.c_str(),
                         static_cast<unsigned long long>(frames));
}

std::wstring ReadFailedMessage(const std::wstring& path, std::uint64_t frames) {
    // A count of 0 means that the very first read failed, and the message then says "after frame
    // 0".
    return plat::WFormat(XportSettings::Instance().GetString(kMsgReadFailed).c_str(), path.c_str(),
                         static_cast<unsigned long long>(frames));
}

namespace {

// Names joined by ", ", as the legacy code page has them.
std::wstring NameList(const std::vector<std::string>& names) {
    std::wstring list;
    for (const std::string& name : names) list += (list.empty() ? L"" : L", ") + plat::LegacyToWide(name);
    return list;
}

// The first identifiers of a list (an extended one with its eight digits), and
// an ellipsis for the rest: a timed range can list hundreds.
std::wstring IdList(const std::vector<std::uint32_t>& keys) {
    constexpr std::size_t kShown = 8;
    std::wstring list;
    for (std::size_t i = 0; i < keys.size() && i < kShown; ++i) {
        // The low 29 bits are the identifier and the top bit marks an extended one. So 0x123
        // prints as "0x123", but 0x80000123 as "0x00000123", which keeps the two apart although
        // their numbers are equal.
        const std::uint32_t id = keys[i] & 0x1FFFFFFFu;
        list += (list.empty() ? L"" : L", ") + plat::WFormat(keys[i] & 0x80000000u ? L"0x%08x" : L"0x%x", id);
    }
    // Eight identifiers are listed in full; the ellipsis comes with the ninth. The message around
    // the list still gives the full count.
    if (keys.size() > kShown) list += L", …";
    return list;
}

}  // namespace

// Lines come in the order of `chosen`, all messages before the channels. Each entry of `messages`
// gives a line, while a channel gives up to two.
std::vector<std::wstring> ChosenMissingMessages(const ChosenHeld& chosen) {
    const XportSettings& texts = XportSettings::Instance();
    std::vector<std::wstring> lines;
    for (const ChosenHeld::Message& m : chosen.messages) {
        // The order of the tests matters: a message in no loaded DBC file is told as that, whether
        // or not it came. What is left is a message that is known and came but gave no sample.
        const int key = !m.known ? kMsgChosenNotInDbc : !m.came ? kMsgChosenNeverCame : kMsgChosenNoSample;
        lines.push_back(plat::WFormat(texts.GetString(key).c_str(), plat::LegacyToWide(m.name).c_str(),
                                      NameList(m.absent).c_str()));
    }
    for (const ChosenHeld::Channel& c : chosen.channels) {
        // The pairs hold pointers, so the identifier lists are not copied. An empty list gives no
        // line.
        for (const auto& [key, ids] : {std::pair{kMsgIdsNeverCame, &c.neverCame}, std::pair{kMsgIdsInNoRow, &c.inNoRow}}) {
            if (ids->empty()) continue;
            lines.push_back(plat::WFormat(texts.GetString(key).c_str(), static_cast<unsigned>(c.channel),
                                          static_cast<unsigned>(ids->size()), IdList(*ids).c_str()));
        }
    }
    return lines;
}

std::wstring OutputsBeginAgainMessage(const std::wstring& path, std::uint64_t frame) {
    return plat::WFormat(XportSettings::Instance().GetString(kMsgOutputsBeginAgain).c_str(), path.c_str(),
                         static_cast<unsigned long long>(frame));
}

std::wstring OutputsBeginPastMessage(const std::wstring& path, std::uint64_t frame) {
    return plat::WFormat(XportSettings::Instance().GetString(kMsgOutputsBeginPast).c_str(), path.c_str(),
                         static_cast<unsigned long long>(frame));
}

XportNotifier& XportNotifier::Instance() {
    static XportNotifier notifier;
    return notifier;
}

// Replaces whatever listener was set before; null leaves none.
void XportNotifier::SetListener(IFrameXport::IOnTransDataListener* listener) { g_listener.store(listener); }

void XportNotifier::ClearListener(IFrameXport::IOnTransDataListener* listener) {
    // Compares and clears in one step: if A was set and then B, a late ClearListener(A) finds B
    // and leaves it in place.
    g_listener.compare_exchange_strong(listener, nullptr);
}

namespace {
// Null means that messages are not held, which is how each thread starts. The vectors belong to
// the caller, who has to end the hold on the same thread before they are destroyed.
thread_local std::vector<std::wstring>* t_heldMessages = nullptr;
thread_local std::vector<std::string>* t_heldLog = nullptr;
}  // namespace

void XportNotifier::HoldOnThisThread(std::vector<std::wstring>* held, std::vector<std::string>* heldLog) {
    t_heldMessages = held;
    // A log list given without a message list is ignored, so log lines are never held while
    // messages go straight out.
    t_heldLog = held ? heldLog : nullptr;
}

void XportNotifier::Notify(const std::wstring& text) {
    // Pushes without a lock, so no other thread may use the vector while this one holds messages
    // in it.
    if (t_heldMessages) {
        t_heldMessages->push_back(text);
        return;
    }
    // The pointer is loaded once, so the one tested is the one called. Without a listener the
    // message is dropped.
    if (auto* listener = g_listener.load()) listener->OnMessage(text.c_str());
}

void TraceLine(const char* function, unsigned line, const char* format, ...) {
    char entry[kEntrySize];
    int head = std::snprintf(entry, sizeof(entry), "%s: DBG: %s<%u>: ", "framexport", function ? function : "", line);
    // snprintf returns the length the prefix would have had, which can be more than fits. With 511
    // or more there is no room for any of the body, and the cut prefix is logged alone; going on
    // would write past the buffer.
    if (head >= 0 && static_cast<std::size_t>(head) < sizeof(entry) - 1) {
        va_list args;
        va_start(args, format);
        std::string body = plat::FormatV(format, args);  // C locale, whatever the process set
        va_end(args);
        // The body is passed as an argument and not as the format, so percent signs in it stay as
        // they are. The size given is what the prefix left over, and a longer body is cut there.
        std::snprintf(entry + head, sizeof(entry) - head, "%s", body.c_str());
    }
    plat::OutputDebugString(entry);
    LogFile().Append(entry);
}

void TraceIssue(const char* function, unsigned line, const std::wstring& message) {
    // Tests the same pointer as Notify, so an issue's log line and its message are either both
    // held or both sent at once.
    if (!t_heldMessages) {
        TraceLine(function, line, "%s\n", plat::WideToUtf8(message).c_str());
        return;
    }
    // Held with the message: said in its turn, or with it never.
    if (!t_heldLog) return;
    char entry[kEntrySize];
    // Builds the entry with the same prefix and limit as TraceLine, because TraceHeld later writes
    // it without adding either.
    std::snprintf(entry, sizeof(entry), "%s: DBG: %s<%u>: %s\n", "framexport", function ? function : "", line,
                  plat::WideToUtf8(message).c_str());
    t_heldLog->push_back(entry);
}

void TraceHeld(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        // The entries already have their prefix, so they bypass TraceLine. Append stamps them now,
        // so the log shows the time they were told, not the time they were made.
        plat::OutputDebugString(entry.c_str());
        LogFile().Append(entry.c_str());
    }
}

void TraceLines(const char* function, unsigned line, const std::vector<std::string>& texts) {
    // Written at once even while this thread's messages are held; only TraceIssue takes part in
    // holding.
    LogFile().Trace(function, line, texts);
}

// Asking for the path builds the log if nothing was traced yet, so a test has to choose its own
// path before this call too.
std::string TraceLogPath() { return LogFile().path(); }

// Only stores the path, which is used when the log is built. An empty path keeps the default
// place.
void UseTraceLogForTesting(const std::string& path) { LogPathChosen() = path; }

}  // namespace framexport
