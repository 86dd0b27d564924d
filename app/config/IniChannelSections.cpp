/*
 * Maps the bus records to and from INI sections through descriptors that tie key names to fields,
 * which IniWrite and IniRead apply in either direction. The two list records keep a count in their
 * home section and one numbered section per entry, so a reader takes and bounds the count before
 * it visits the entries. Send data has no length key: the length travels in the number of hex
 * digits.
 */
#include "app/config/IniChannelSections.h"

#include <algorithm>
#include <charconv>

// The inner max keeps the upper bound at 0 or above, because std::clamp is undefined when its low
// bound exceeds its high one. With max 64, 70 gives 64 and -3 gives 0; a max of -1 gives 0.
int ClampCount(int count, int max) { return std::clamp(count, 0, std::max(max, 0)); }

namespace {

// The send data as hex digits; the data length is the number of digit pairs read.
void WriteSendData(IniDocument& doc, const std::wstring& section, const std::string& key, const AutoSendMsg& m,
                   const DocContext&) {
    doc.SetValue(section, recorddesc::Widen(key), FormatDataHex(m.Data, m.DataLen));
}
void ReadSendData(const IniDocument& doc, const std::wstring& section, const std::string& key, AutoSendMsg& m,
                  const DocContext&) {
    // A missing key is read as "0", which is one group, so the entry gets DataLen 1 and a zero
    // byte. A key stored with an empty value gives DataLen 0.
    ParseDataHex(doc.GetValue(section, recorddesc::Widen(key), L"0"), m.Data, m.DataLen);
}

}  // namespace

const RecordDesc<CanChannelCfg>& CanChannelIniDesc() {
    using R = CanChannelCfg;
    // Built on the first call and kept, so the returned reference stays valid. The timing fields
    // sit in the nested Timing struct and need lambdas; these return references so that one
    // accessor serves both writing and reading.
    static const auto d = RecordDesc<R>()
                              .Member("Enable", &R::Enable).Factory(1)
                              .Member("UseRes", &R::UseRes).Factory(1)
                              .Member("Mode", &R::Mode).Default(0x80)
                              .Member("BpsSeg1", [](auto& r) -> auto& { return r.Timing.BpsSeg1; }).Default(3)
                              .Member("BpsSeg2", [](auto& r) -> auto& { return r.Timing.BpsSeg2; }).Default(1)
                              .Member("BpsSWJ", [](auto& r) -> auto& { return r.Timing.BpsSWJ; })
                              .Member("BpsSmp", [](auto& r) -> auto& { return r.Timing.BpsSmp; })
                              .Member("BpsBRP", [](auto& r) -> auto& { return r.Timing.BpsBRP; }).Default(11);
    return d;
}

const RecordDesc<LinChannelCfg>& LinChannelIniDesc() {
    using R = LinChannelCfg;
    static const auto d = RecordDesc<R>("LIN0")
                              .Member("Enable", &R::Enable)
                              .Member("Baud", &R::Baud).Factory(9600)
                              .Member("DataLen", &R::DataLen).Default(8);
    return d;
}

const RecordDesc<CanIdRange>& CanIdRangeDesc() {
    using R = CanIdRange;
    static const auto d = RecordDesc<R>()
                              .Member("IdS", &R::IdS).Signed()
                              .Member("IdL", &R::IdL).Signed()
                              .Member("Ext", &R::Ext)
                              .Member("Chnl", &R::Chnl);
    return d;
}

const RecordDesc<FlipOverCfg>& FlipOverDesc() {
    // Count is left out because it is the size of the vector, which IniWriteFlipOver and
    // IniReadFlipOver handle themselves.
    static const auto d = RecordDesc<FlipOverCfg>("FlipOver").Member("Enable", &FlipOverCfg::Enable);
    return d;
}

const RecordDesc<AutoSendCfg>& AutoSendDesc() {
    using R = AutoSendCfg;
    static const auto d = RecordDesc<R>("PSend")
                              .Member("Enable", &R::Enable)
                              .IniRule("Num", &R::Num, WriteCount<R, kAutoSendMaxMsgs>, ReadCount<R, kAutoSendMaxMsgs>)
                              .Member("Time", &R::Time);
    return d;
}

const RecordDesc<AutoSendMsg>& AutoSendMsgDesc() {
    using R = AutoSendMsg;
    static const auto d = RecordDesc<R>()
                              .Member("Chn", &R::Chn)
                              .Member("ID", &R::ID).Signed()
                              .Member("Flag", &R::Flag)
                              .IniRule("Data", &R::Data, WriteSendData, ReadSendData)
                              .Member("Period", &R::Period).Factory(1000)
                              .Member("Cnt", &R::Cnt).Factory(-1)
                              .Member("Timeout", &R::Timeout)
                              .Member("UseDataWithVar", &R::UseDataWithVar)
                              .Member("DataWithVar", &R::DataWithVar);
    return d;
}

void AutoSendCfg::SetDefaults() {
    AutoSendDesc().SetFactory(*this);
    for (AutoSendMsg& m : Msgs) {
        // The variable data of an entry outlives a reset.
        const std::int32_t useVar = m.UseDataWithVar;
        // Taken out before SetFactory, since the descriptor lists both variable-data fields, and
        // put back after it.
        std::wstring var = std::move(m.DataWithVar);
        AutoSendMsgDesc().SetFactory(m);
        m.UseDataWithVar = useVar;
        m.DataWithVar = std::move(var);
        // The descriptor has no key for DataLen, so length and bytes are set here; a reset entry
        // is written as sixteen zero digits.
        m.DataLen = 8;
        std::fill(std::begin(m.Data), std::end(m.Data), 0);
    }
}

void IniWriteFlipOver(IniDocument& doc, const FlipOverCfg& cfg) {
    IniWrite(doc, FlipOverDesc(), cfg);
    doc.SetDecimal(L"FlipOver", L"Count", static_cast<int>(cfg.Ranges.size()));
    for (size_t i = 0; i < cfg.Ranges.size(); ++i)
        IniWrite(doc, CanIdRangeDesc(), cfg.Ranges[i], MakeIndexedSection(L"FlipOver", static_cast<int>(i)));
}

void IniReadFlipOver(const IniDocument& doc, FlipOverCfg& cfg, int maxRanges) {
    // Without this, a second read into the same record would append to the ranges of the first.
    cfg.Ranges.clear();
    IniRead(doc, FlipOverDesc(), cfg);
    // The count alone decides how many ranges result: Count=10 with maxRanges 4 reads FlipOver0 to
    // FlipOver3.
    const int count = ClampCount(doc.GetDecimal(L"FlipOver", L"Count", 0), maxRanges);
    for (int i = 0; i < count; ++i) {
        // A fresh record for each section, so nothing carries over from the range before.
        CanIdRange range;
        IniRead(doc, CanIdRangeDesc(), range, MakeIndexedSection(L"FlipOver", i));
        cfg.Ranges.push_back(range);
    }
}

void IniWriteAutoSend(IniDocument& doc, const AutoSendCfg& cfg) {
    IniWriteCounted(doc, AutoSendDesc(), cfg, AutoSendMsgDesc(), cfg.Msgs);
}

void IniReadAutoSend(const IniDocument& doc, AutoSendCfg& cfg) {
    // With Num=3 only entries 0 to 2 are read; the others keep what they held before the call.
    IniReadCounted(doc, AutoSendDesc(), cfg, AutoSendMsgDesc(), cfg.Msgs);
}

std::wstring FormatDataHex(const std::uint8_t* data, int dataLen) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (int i = 0; i < std::min(dataLen, 8); ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

void ParseDataHex(const std::wstring& text, std::uint8_t data[8], std::uint8_t& dataLen) {
    // Rounding up counts a trailing single digit: "123" gives two groups, 0x12 and 0x03. Bytes of
    // data past the last group are left as they were.
    const size_t groups = std::min<size_t>((text.size() + 1) / 2, 8);
    dataLen = static_cast<std::uint8_t>(groups);
    for (size_t i = 0; i < groups; ++i) {
        // A group is read as far as it holds hex digits; none reads 0.
        char group[2] = {0, 0};
        const size_t n = std::min<size_t>(2, text.size() - 2 * i);
        for (size_t k = 0; k < n; ++k) {
            const wchar_t c = text[2 * i + k];
            // A plain cast could turn a wide character into a digit, as U+0131 would become '1';
            // '?' ends the number instead.
            group[k] = c < 0x80 ? static_cast<char>(c) : '?';
        }
        unsigned value = 0;
        // On failure from_chars leaves value at 0, and it stops at the first character that is no
        // hex digit: "1G" gives 1, "G1" gives 0.
        std::from_chars(group, group + n, value, 16);
        data[i] = static_cast<std::uint8_t>(value);
    }
}
