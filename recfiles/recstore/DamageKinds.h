#pragma once
// The kinds of damage the record readers name (DTU_DamageKind): what each
// says, in Chinese and in English, and what its count of frames lost may be.
#include "recfiles/recstore/RecStore.h"
#include "recfiles/recstore/RuleSeam.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace recstore {

// What a count of frames lost may be: always 0 (what it covers holds no
// frames, or they were read), a number where the file proves it (else
// "unknown", or "at least" a number), or never known.
enum class LostPolicy : std::uint8_t { kNone, kCounted, kUnknown };

struct DamageKindRow {
    std::uint32_t kind;
    LostPolicy lost;
    const wchar_t* chinese;
    const wchar_t* english;
};

inline constexpr DamageKindRow kDamageKinds[] = {
    {DTU_DAMAGE_HEADER, LostPolicy::kCounted, L"块头无效, 其记录已按所在位置读取",
     L"invalid block header; its records were read where they lie"},
    {DTU_DAMAGE_INFLATE, LostPolicy::kCounted, L"无法解压, 已跳过", L"data do not decompress, skipped"},
    {DTU_DAMAGE_CUT, LostPolicy::kCounted, L"被文件末尾截断", L"cut short by the end of the file"},
    {DTU_DAMAGE_UNREADABLE, LostPolicy::kUnknown, L"块头无效, 文件其余部分无法读取",
     L"invalid block header, the rest of the file is lost"},
    {DTU_DAMAGE_LENGTH, LostPolicy::kNone, L"块长度无效, 已读到下一块为止", L"invalid block length, read up to the next block"},
    {DTU_DAMAGE_STALE, LostPolicy::kUnknown, L"文件头未更新, 只计入此块之前的块; 此块及其后的块已转换",
     L"the file header was not updated and counts only the blocks before this one; this block and those after it "
     L"were converted"},
    {DTU_DAMAGE_RING, LostPolicy::kNone, L"块内写入位置无效, 已按帧时间排序",
     L"invalid write position in the block, its frames put in the order of their times"},
    {DTU_DAMAGE_MISSING, LostPolicy::kCounted, L"文件头计入的块缺失 (文件末尾被截断或中间的块丢失)",
     L"blocks the file header counts are missing (the end of the file cut off, or blocks lost inside it)"},
    {DTU_DAMAGE_ZEROS, LostPolicy::kCounted, L"一段全零数据 (数据未写入存储卡), 其中的记录已跳过",
     L"a run of zeros (the data never reached the card), the records in it left out"},
    {DTU_DAMAGE_RECORDS, LostPolicy::kCounted, L"记录无效 (长度或标识符无效, 重复文件中其他记录, 或错位), 已跳过",
     L"records that are no frames (a length or identifier no frame has, copies of other records of the file, or "
     L"records out of place), left out"},
    {DTU_DAMAGE_DUPLICATE, LostPolicy::kCounted, L"数据块被重复写入, 副本已跳过",
     L"the block was written twice, the copy left out"},
    {DTU_DAMAGE_FILE_HEADER, LostPolicy::kNone, L"文件头无效, 其后的数据块已按其版本读取",
     L"the file header is unreadable; the blocks behind it were read as their version"},
    {DTU_DAMAGE_READ, LostPolicy::kUnknown, L"存储卡自此字节起拒绝读取 (读取出错), 其后的数据未转换",
     L"the card refused to read from this byte on (a read error); what follows was not converted"},
    {DTU_DAMAGE_JOINED, LostPolicy::kCounted, L"另一段记录的文件头 (两段记录被拼接), 其后的帧按其自身的起始时间转换",
     L"the file header of a second recording joined to the first; its frames were converted with its own start"},
    {DTU_DAMAGE_START, LostPolicy::kNone, L"文件头中的起始时间无效, 起始时间取自文件名 (精确到秒)",
     L"the start time in the file header is lost; the start was taken from the file's name, to the second"},
    {DTU_DAMAGE_NO_START, LostPolicy::kNone, L"文件头及其中的起始时间丢失, 各帧时间从读到的最早一帧起算 (1970-01-01 00:00)",
     L"the file header is lost with the recording's start; every frame's time counts from the earliest frame read "
     L"(1970-01-01 00:00)"},
    {DTU_DAMAGE_SWAPPED, LostPolicy::kNone, L"文件的两个簇 (其一可为含文件头的第一个簇) 在存储卡上位置互换, 两者的记录已按原位置读取",
     L"two of the file's clusters (the first, its header with it, or later ones) were swapped on the card; the records "
     L"of both were read in their place"},
    {DTU_DAMAGE_SECONDS, LostPolicy::kNone, L"文件头中的秒数偏移无效, 未计入起始时间",
     L"the seconds offset in the file header is not one a logger writes; it was not added to the start"},
};

inline const DamageKindRow& DamageKindOf(std::uint32_t kind) {
    for (const DamageKindRow& row : kDamageKinds)
        if (row.kind == kind) return row;
    return kDamageKinds[3];  // no kind of ours: the rest is lost
}

// What proved a block written twice a copy, in both languages, the first that held.
struct CopyProofRow {
    std::uint32_t flag;
    const wchar_t* chinese;
    const wchar_t* english;
    Rule rule;  // its row, and name in the library's trace
};

inline constexpr CopyProofRow kCopyProofs[] = {
    {DTU_COPY_RETRIED, L"紧接在其原块之后: 重试的写入", L"right behind its like: a retried write", Rule::kRetried},
    {DTU_COPY_UNCOUNTED, L"文件头未计入", L"the file header does not count it", Rule::kUncounted},
    {DTU_COPY_PUT_IN, L"前后的块在时间上相接", L"the blocks around it go on from each other", Rule::kPutIn},
    {DTU_COPY_PAST_END, L"位于记录末尾之后", L"behind the recording's end", Rule::kPastEnd},
    {DTU_COPY_BEFORE_LIKE, L"其原块不在其位置, 是插入的", L"its like lies out of its place and was put in", Rule::kLikeOutOfPlace},
    {DTU_COPY_CARD, L"存储卡按扇区复制", L"a card's copy of whole sectors", Rule::kCardCopy},
    {DTU_COPY_LEAP, L"时间跳跃, 总线不会如此", L"a leap in time no bus makes", Rule::kLeap},
};

// A damaged range's text in the log: its kind's, and for a copy what proved it.
inline std::wstring DamageText(const DTU_DamagedBlock& d, bool chinese) {
    const DamageKindRow& row = DamageKindOf(d.kind);
    std::wstring text = chinese ? row.chinese : row.english;
    if (d.kind == DTU_DAMAGE_DUPLICATE)
        for (const CopyProofRow& proof : kCopyProofs)
            if (d.flags & proof.flag) return text + (chinese ? L" (" : L" (") + (chinese ? proof.chinese : proof.english) + L")";
    return text;
}

}  // namespace recstore
