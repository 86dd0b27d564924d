#pragma once
// Bus side of a TERVIX configuration in INI form: a classic CAN channel with
// its bit timing, the LIN channel, CAN-ID ranges (filter and record-on-change
// lists) and the periodic send list. Each section has one writer and one
// reader over an IniDocument; the caller names the section where it is not
// fixed. Readers never fail: a missing key takes the reader default.
#include "app/config/CanIdRange.h"
#include "app/config/IniDocument.h"
#include "app/config/RecordDesc.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct CanBitTiming {
    std::uint8_t BpsSeg1 = 0;
    std::uint8_t BpsSeg2 = 0;
    std::uint8_t BpsSWJ = 0;
    std::uint8_t BpsSmp = 0;
    std::uint16_t BpsBRP = 0;
};

struct CanChannelCfg {
    CanBitTiming Timing;
    std::uint8_t Enable = 0;
    std::uint8_t UseRes = 0;  // termination resistor on
    std::uint8_t Mode = 0;    // flag bits; the configurations edit bits 7 and 6
};

struct LinChannelCfg {
    std::int32_t Enable = 0;
    std::int32_t Baud = 0;
    std::int32_t DataLen = 0;
};

// Record on change.
struct FlipOverCfg {
    std::int32_t Enable = 0;
    std::vector<CanIdRange> Ranges;
};

constexpr int kAutoSendMaxMsgs = 64;

struct AutoSendMsg {
    std::uint32_t ID = 0;
    std::uint8_t Chn = 0;
    std::uint8_t Flag = 0;
    std::uint8_t DataLen = 0;  // 0..8
    std::uint8_t Data[8] = {};
    std::int32_t Period = 0;
    std::int32_t Cnt = 0;
    std::int32_t UseDataWithVar = 0;
    std::wstring DataWithVar;
    std::int32_t Timeout = 0;
};

struct AutoSendCfg {
    std::int32_t Enable = 0;
    std::int32_t Num = 0;  // entries in use, 0..64
    std::int32_t Time = 0;
    std::array<AutoSendMsg, kAutoSendMaxMsgs> Msgs;

    // Factory values; the variable-data fields of the entries keep theirs.
    void SetDefaults();
};

// [CANn] of a classic channel: Enable, UseRes, Mode and the five timing keys;
// 8- and 16-bit fields keep the low bits of the number read.
const RecordDesc<CanChannelCfg>& CanChannelIniDesc();
// [LIN0].
const RecordDesc<LinChannelCfg>& LinChannelIniDesc();
// One range of a filter or record-on-change list ([FltN], [FlipOverN]).
const RecordDesc<CanIdRange>& CanIdRangeDesc();
// [FlipOver] without its Count; [PSend] and one [PSendN] per entry in use.
const RecordDesc<FlipOverCfg>& FlipOverDesc();
const RecordDesc<AutoSendCfg>& AutoSendDesc();
const RecordDesc<AutoSendMsg>& AutoSendMsgDesc();

// "FlipOver" with Enable and Count, then one "FlipOver<i>" per range. The
// reader takes at most maxRanges ranges (a negative Count reads none).
void IniWriteFlipOver(IniDocument& doc, const FlipOverCfg& cfg);
void IniReadFlipOver(const IniDocument& doc, FlipOverCfg& cfg, int maxRanges);

// "PSend" with Enable, Num and Time, then one "PSend<i>" per entry in use.
// Num outside 0..64 counts as the nearest bound on both sides; entries beyond
// Num are neither written nor read.
void IniWriteAutoSend(IniDocument& doc, const AutoSendCfg& cfg);
void IniReadAutoSend(const IniDocument& doc, AutoSendCfg& cfg);

// Send data as two upper-case hex digits per byte ("%02X"), the first
// DataLen (at most 8) bytes.
std::wstring FormatDataHex(const std::uint8_t* data, int dataLen);
// DataLen = the number of two-character groups (a trailing single character
// counts), at most 8; a group that is not hex reads 0.
void ParseDataHex(const std::wstring& text, std::uint8_t data[8], std::uint8_t& dataLen);

// A count read from a file, bounded to 0..max.
int ClampCount(int count, int max);

// The key of a record's Num (the entries in use that follow it), bounded to
// 0..Max both when written and when read.
template <class R, int Max>
void WriteCount(IniDocument& doc, const std::wstring& section, const std::string& key, const R& r, const DocContext&) {
    doc.SetDecimal(section, recorddesc::Widen(key), ClampCount(r.Num, Max));
}
template <class R, int Max>
void ReadCount(const IniDocument& doc, const std::wstring& section, const std::string& key, R& r, const DocContext&) {
    r.Num = ClampCount(doc.GetDecimal(section, recorddesc::Widen(key), 0), Max);
}

// GEN keys no member holds, written from the document's context and never
// read: CfgType (0 in the file form, 1 in the device form) and DevType (the model).
template <class R>
void WriteCfgType(IniDocument& doc, const std::wstring& section, const std::string& key, const R&,
                  const DocContext& ctx) {
    doc.SetDecimal(section, recorddesc::Widen(key), ctx.fileForm ? 0 : 1);
}
template <class R>
void WriteDevType(IniDocument& doc, const std::wstring& section, const std::string& key, const R&,
                  const DocContext& ctx) {
    doc.SetDecimal(section, recorddesc::Widen(key), ctx.typeIndex);
}

// A record with such a Num in its home section, then one "<home><i>" section
// per entry in use.
template <class R, class E, std::size_t N>
void IniWriteCounted(IniDocument& doc, const RecordDesc<R>& desc, const R& r, const RecordDesc<E>& entry,
                     const std::array<E, N>& entries) {
    IniWrite(doc, desc, r);
    const int num = ClampCount(r.Num, static_cast<int>(N));
    for (int i = 0; i < num; ++i)
        IniWrite(doc, entry, entries[static_cast<std::size_t>(i)], MakeIndexedSection(recorddesc::Widen(desc.Home()), i));
}
template <class R, class E, std::size_t N>
void IniReadCounted(const IniDocument& doc, const RecordDesc<R>& desc, R& r, const RecordDesc<E>& entry,
                    std::array<E, N>& entries) {
    IniRead(doc, desc, r);
    for (int i = 0; i < r.Num && i < static_cast<int>(N); ++i)
        IniRead(doc, entry, entries[static_cast<std::size_t>(i)], MakeIndexedSection(recorddesc::Widen(desc.Home()), i));
}
