#include "app/config/IniChannelSections.h"

#include <algorithm>
#include <charconv>

int ClampCount(int count, int max) { return std::clamp(count, 0, std::max(max, 0)); }

void AutoSendCfg::SetDefaults() {
    Enable = 0;
    Num = 0;
    Time = 0;
    for (AutoSendMsg& m : Msgs) {
        m.ID = 0;
        m.Chn = 0;
        m.Flag = 0;
        m.DataLen = 8;
        std::fill(std::begin(m.Data), std::end(m.Data), 0);
        m.Period = 1000;
        m.Cnt = -1;
        m.Timeout = 0;
    }
}

void IniWriteCanTiming(IniDocument& doc, const CanChannelCfg& cfg, const std::wstring& section) {
    doc.SetDecimal(section, L"Enable", cfg.Enable);
    doc.SetDecimal(section, L"UseRes", cfg.UseRes);
    doc.SetDecimal(section, L"Mode", cfg.Mode);
    doc.SetDecimal(section, L"BpsSeg1", cfg.Timing.BpsSeg1);
    doc.SetDecimal(section, L"BpsSeg2", cfg.Timing.BpsSeg2);
    doc.SetDecimal(section, L"BpsSWJ", cfg.Timing.BpsSWJ);
    doc.SetDecimal(section, L"BpsSmp", cfg.Timing.BpsSmp);
    doc.SetDecimal(section, L"BpsBRP", cfg.Timing.BpsBRP);
}

void IniReadCanTiming(const IniDocument& doc, CanChannelCfg& cfg, const std::wstring& section) {
    cfg.Enable = static_cast<std::uint8_t>(doc.GetDecimal(section, L"Enable", 0));
    cfg.UseRes = static_cast<std::uint8_t>(doc.GetDecimal(section, L"UseRes", 0));
    cfg.Mode = static_cast<std::uint8_t>(doc.GetDecimal(section, L"Mode", 128));
    cfg.Timing.BpsSeg1 = static_cast<std::uint8_t>(doc.GetDecimal(section, L"BpsSeg1", 3));
    cfg.Timing.BpsSeg2 = static_cast<std::uint8_t>(doc.GetDecimal(section, L"BpsSeg2", 1));
    cfg.Timing.BpsSWJ = static_cast<std::uint8_t>(doc.GetDecimal(section, L"BpsSWJ", 0));
    cfg.Timing.BpsSmp = static_cast<std::uint8_t>(doc.GetDecimal(section, L"BpsSmp", 0));
    cfg.Timing.BpsBRP = static_cast<std::uint16_t>(doc.GetDecimal(section, L"BpsBRP", 11));
}

void IniWriteLinCfg(IniDocument& doc, const LinChannelCfg& cfg, const std::wstring& section) {
    doc.SetDecimal(section, L"Enable", cfg.Enable);
    doc.SetDecimal(section, L"Baud", cfg.Baud);
    doc.SetDecimal(section, L"DataLen", cfg.DataLen);
}

void IniReadLinCfg(const IniDocument& doc, LinChannelCfg& cfg, const std::wstring& section) {
    cfg.Enable = doc.GetDecimal(section, L"Enable", 0);
    cfg.Baud = doc.GetDecimal(section, L"Baud", 0);
    cfg.DataLen = doc.GetDecimal(section, L"DataLen", 8);
}

void IniWriteCanIdRange(IniDocument& doc, const CanIdRange& range, const std::wstring& section) {
    doc.SetDecimal(section, L"IdS", static_cast<int>(range.IdS));
    doc.SetDecimal(section, L"IdL", static_cast<int>(range.IdL));
    doc.SetDecimal(section, L"Ext", range.Ext);
    doc.SetDecimal(section, L"Chnl", range.Chnl);
}

void IniReadCanIdRange(const IniDocument& doc, CanIdRange& range, const std::wstring& section) {
    range.IdS = static_cast<std::uint32_t>(doc.GetDecimal(section, L"IdS", 0));
    range.IdL = static_cast<std::uint32_t>(doc.GetDecimal(section, L"IdL", 0));
    range.Ext = doc.GetDecimal(section, L"Ext", 0);
    range.Chnl = doc.GetDecimal(section, L"Chnl", 0);
}

void IniWriteFlipOver(IniDocument& doc, const FlipOverCfg& cfg) {
    doc.SetDecimal(L"FlipOver", L"Enable", cfg.Enable);
    doc.SetDecimal(L"FlipOver", L"Count", static_cast<int>(cfg.Ranges.size()));
    for (size_t i = 0; i < cfg.Ranges.size(); ++i)
        IniWriteCanIdRange(doc, cfg.Ranges[i], MakeIndexedSection(L"FlipOver", static_cast<int>(i)));
}

void IniReadFlipOver(const IniDocument& doc, FlipOverCfg& cfg, int maxRanges) {
    cfg.Ranges.clear();
    cfg.Enable = doc.GetDecimal(L"FlipOver", L"Enable", 0);
    const int count = ClampCount(doc.GetDecimal(L"FlipOver", L"Count", 0), maxRanges);
    for (int i = 0; i < count; ++i) {
        CanIdRange range;
        IniReadCanIdRange(doc, range, MakeIndexedSection(L"FlipOver", i));
        cfg.Ranges.push_back(range);
    }
}

void IniWriteAutoSend(IniDocument& doc, const AutoSendCfg& cfg) {
    const int num = ClampCount(cfg.Num, kAutoSendMaxMsgs);
    doc.SetDecimal(L"PSend", L"Enable", cfg.Enable);
    doc.SetDecimal(L"PSend", L"Num", num);
    doc.SetDecimal(L"PSend", L"Time", cfg.Time);
    for (int i = 0; i < num; ++i) {
        const AutoSendMsg& m = cfg.Msgs[i];
        const std::wstring sec = MakeIndexedSection(L"PSend", i);
        doc.SetDecimal(sec, L"Chn", m.Chn);
        doc.SetDecimal(sec, L"ID", static_cast<int>(m.ID));
        doc.SetDecimal(sec, L"Flag", m.Flag);
        doc.SetValue(sec, L"Data", FormatDataHex(m.Data, m.DataLen));
        doc.SetDecimal(sec, L"Period", m.Period);
        doc.SetDecimal(sec, L"Cnt", m.Cnt);
        doc.SetDecimal(sec, L"Timeout", m.Timeout);
        doc.SetDecimal(sec, L"UseDataWithVar", m.UseDataWithVar);
        doc.SetValue(sec, L"DataWithVar", m.DataWithVar);
    }
}

void IniReadAutoSend(const IniDocument& doc, AutoSendCfg& cfg) {
    cfg.Enable = doc.GetDecimal(L"PSend", L"Enable", 0);
    cfg.Num = ClampCount(doc.GetDecimal(L"PSend", L"Num", 0), kAutoSendMaxMsgs);
    cfg.Time = doc.GetDecimal(L"PSend", L"Time", 0);
    for (int i = 0; i < cfg.Num; ++i) {
        AutoSendMsg& m = cfg.Msgs[i];
        const std::wstring sec = MakeIndexedSection(L"PSend", i);
        m.Chn = static_cast<std::uint8_t>(doc.GetDecimal(sec, L"Chn", 0));
        m.ID = static_cast<std::uint32_t>(doc.GetDecimal(sec, L"ID", 0));
        m.Flag = static_cast<std::uint8_t>(doc.GetDecimal(sec, L"Flag", 0));
        ParseDataHex(doc.GetValue(sec, L"Data", L"0"), m.Data, m.DataLen);
        m.Period = doc.GetDecimal(sec, L"Period", 0);
        m.Cnt = doc.GetDecimal(sec, L"Cnt", 0);
        m.Timeout = doc.GetDecimal(sec, L"Timeout", 0);
        m.UseDataWithVar = doc.GetDecimal(sec, L"UseDataWithVar", 0);
        m.DataWithVar = doc.GetValue(sec, L"DataWithVar", L"");
    }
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
    const size_t groups = std::min<size_t>((text.size() + 1) / 2, 8);
    dataLen = static_cast<std::uint8_t>(groups);
    for (size_t i = 0; i < groups; ++i) {
        // A group is read as far as it holds hex digits; none reads 0.
        char group[2] = {0, 0};
        const size_t n = std::min<size_t>(2, text.size() - 2 * i);
        for (size_t k = 0; k < n; ++k) {
            const wchar_t c = text[2 * i + k];
            group[k] = c < 0x80 ? static_cast<char>(c) : '?';
        }
        unsigned value = 0;
        std::from_chars(group, group + n, value, 16);
        data[i] = static_cast<std::uint8_t>(value);
    }
}
