#include "app/config/IniTriggerSections.h"

#include "app/config/IniChannelSections.h"

namespace {

const wchar_t kGen[] = L"GEN";

void WriteConditionList(IniDocument& doc, const std::vector<CanIdCondition>& list, const wchar_t* prefix) {
    for (size_t i = 0; i < list.size(); ++i)
        IniWriteCanIdCondition(doc, list[i], MakeIndexedSection(prefix, static_cast<int>(i)));
}

void ReadConditionList(const IniDocument& doc, std::vector<CanIdCondition>& list, const wchar_t* prefix,
                       int count) {
    list.clear();
    for (int i = 0; i < count; ++i) {
        CanIdCondition cond;
        IniReadCanIdCondition(doc, cond, MakeIndexedSection(prefix, i));
        list.push_back(cond);
    }
}

}  // namespace

void IniWriteCanIdCondition(IniDocument& doc, const CanIdCondition& cond, const std::wstring& section) {
    doc.SetDecimal(section, L"Type", cond.Type);
    switch (cond.Type) {
        case CondFrameId:
            doc.SetDecimal(section, L"Op", cond.Op);
            doc.SetDecimal(section, L"IdS", cond.IdS);
            doc.SetDecimal(section, L"IdL", cond.IdL);
            doc.SetDecimal(section, L"Ext", cond.Ext);
            doc.SetDecimal(section, L"Chnl", cond.Chnl);
            doc.SetUnsigned64(section, L"DataMask", cond.DataMask);
            doc.SetUnsigned64(section, L"DataFilter", cond.DataFilter);
            doc.SetDecimal(section, L"DataLen", cond.DataLen);
            break;
        case CondErrorFrame:
            doc.SetDecimal(section, L"Chnl", cond.Op);
            break;
        case CondDigitalInput:
            doc.SetDecimal(section, L"Chnl", cond.Op);
            doc.SetDecimal(section, L"DiType", cond.IdS);
            break;
        default:
            break;
    }
}

void IniReadCanIdCondition(const IniDocument& doc, CanIdCondition& cond, const std::wstring& section) {
    cond.Type = doc.GetDecimal(section, L"Type", 0);
    switch (cond.Type) {
        case CondFrameId:
            cond.Op = doc.GetDecimal(section, L"Op", 0);
            cond.IdS = doc.GetDecimal(section, L"IdS", 0);
            cond.IdL = doc.GetDecimal(section, L"IdL", 0);
            cond.Ext = doc.GetDecimal(section, L"Ext", 0);
            cond.Chnl = doc.GetDecimal(section, L"Chnl", 0);
            cond.DataMask = doc.GetUnsigned64(section, L"DataMask", 0);
            cond.DataFilter = doc.GetUnsigned64(section, L"DataFilter", 0);
            cond.DataLen = doc.GetDecimal(section, L"DataLen", 0);
            break;
        case CondErrorFrame:
            cond.Op = doc.GetDecimal(section, L"Chnl", 0);
            break;
        case CondDigitalInput:
            cond.Op = doc.GetDecimal(section, L"Chnl", 0);
            cond.IdS = doc.GetDecimal(section, L"DiType", 0);
            break;
        default:
            break;
    }
}

void IniWriteNetFltRule(IniDocument& doc, const CanIdCondition& rule, const std::wstring& section) {
    doc.SetDecimal(section, L"Type", rule.Type);
    if (rule.Type != CondFrameId && rule.Type != CondErrorFrame) return;
    doc.SetDecimal(section, L"Op", rule.Op);
    doc.SetDecimal(section, L"IdS", rule.IdS);
    doc.SetDecimal(section, L"IdL", rule.IdL);
    if (rule.Type == CondFrameId) doc.SetDecimal(section, L"Ext", rule.Ext);
    doc.SetDecimal(section, L"Chnl", rule.Chnl);
}

void IniReadNetFltRule(const IniDocument& doc, CanIdCondition& rule, const std::wstring& section) {
    rule.Type = doc.GetDecimal(section, L"Type", 0);
    if (rule.Type != CondFrameId && rule.Type != CondErrorFrame) return;
    rule.Op = doc.GetDecimal(section, L"Op", 0);
    rule.IdS = doc.GetDecimal(section, L"IdS", 0);
    rule.IdL = doc.GetDecimal(section, L"IdL", 0);
    if (rule.Type == CondFrameId) rule.Ext = doc.GetDecimal(section, L"Ext", 0) > 0 ? 1 : 0;
    rule.Chnl = doc.GetDecimal(section, L"Chnl", 0);
}

void IniWriteTimerData(IniDocument& doc, const TimerDataCfg& cfg, const std::wstring& section) {
    doc.SetDecimal(section, L"TmPd", cfg.TmPd);
    doc.SetDecimal(section, L"TmNDA", cfg.TmNDA);
    doc.SetValue(section, L"TmNDAUD", cfg.TmNDAUD);
}

void IniReadTimerData(const IniDocument& doc, TimerDataCfg& cfg, const std::wstring& section) {
    cfg.TmPd = doc.GetDecimal(section, L"TmPd", 0);
    cfg.TmNDA = doc.GetDecimal(section, L"TmNDA", 0);
    cfg.TmNDAUD = doc.GetValue(section, L"TmNDAUD", L"0000000000000000");
}

void DataDetectCfg::SetDefaults() {
    Enable = 0;
    Num = 0;
    Mode = 0;
    StopCon = 3;
    TrgEdge = 1;
    for (DataDetectRule& r : Rules) {
        r.Chn = 0;
        r.IDMask = 0xFFFFFFFFu;
        r.IDFilter = 0;
        r.DataLen = 8;
        r.DataMask = ~std::uint64_t{0};
        r.DataFilter = 0;
    }
}

void IniWriteDataDetect(IniDocument& doc, const DataDetectCfg& cfg) {
    const int num = ClampCount(cfg.Num, kDetectMaxRules);
    doc.SetDecimal(L"DS", L"Enable", cfg.Enable);
    doc.SetDecimal(L"DS", L"Num", num);
    doc.SetDecimal(L"DS", L"Mode", cfg.Mode);
    doc.SetDecimal(L"DS", L"StopCon", cfg.StopCon);
    doc.SetDecimal(L"DS", L"TrgEdge", cfg.TrgEdge);
    for (int i = 0; i < num; ++i) {
        const DataDetectRule& r = cfg.Rules[i];
        const std::wstring sec = MakeIndexedSection(L"DS", i);
        doc.SetDecimal(sec, L"Chn", r.Chn);
        doc.SetUnsigned(sec, L"IDMask", r.IDMask);
        doc.SetUnsigned(sec, L"IDFilter", r.IDFilter);
        doc.SetUnsigned64(sec, L"DataMask", r.DataMask);
        doc.SetUnsigned64(sec, L"DataFilter", r.DataFilter);
        doc.SetDecimal(sec, L"DataLen", r.DataLen);
    }
}

void IniReadDataDetect(const IniDocument& doc, DataDetectCfg& cfg) {
    cfg.Enable = doc.GetDecimal(L"DS", L"Enable", 0);
    cfg.Mode = doc.GetDecimal(L"DS", L"Mode", 0);
    cfg.StopCon = doc.GetDecimal(L"DS", L"StopCon", 0);
    cfg.TrgEdge = doc.GetDecimal(L"DS", L"TrgEdge", 0);
    cfg.Num = ClampCount(doc.GetDecimal(L"DS", L"Num", 0), kDetectMaxRules);
    for (int i = 0; i < cfg.Num; ++i) {
        DataDetectRule& r = cfg.Rules[i];
        const std::wstring sec = MakeIndexedSection(L"DS", i);
        r.Chn = doc.GetDecimal(sec, L"Chn", 0);
        r.IDMask = doc.GetUnsigned(sec, L"IDMask", 0);
        r.IDFilter = doc.GetUnsigned(sec, L"IDFilter", 0);
        r.DataMask = doc.GetUnsigned64(sec, L"DataMask", 0);
        r.DataFilter = doc.GetUnsigned64(sec, L"DataFilter", 0);
        r.DataLen = doc.GetDecimal(sec, L"DataLen", 0);
    }
}

void IniWriteTimeoutDetect(IniDocument& doc, const TimeoutDetectCfg& cfg) {
    const int num = ClampCount(cfg.Num, kDetectMaxRules);
    doc.SetDecimal(L"DST", L"Enable", cfg.Enable);
    doc.SetDecimal(L"DST", L"Num", num);
    doc.SetDecimal(L"DST", L"Mode", cfg.Mode);
    doc.SetDecimal(L"DST", L"StopCon", cfg.StopCon);
    doc.SetDecimal(L"DST", L"TrgEdge", cfg.TrgEdge);
    doc.SetDecimal(L"DST", L"Delay", cfg.Delay);
    for (int i = 0; i < num; ++i) {
        const TimeoutDetectRule& r = cfg.Rules[i];
        const std::wstring sec = MakeIndexedSection(L"DST", i);
        doc.SetDecimal(sec, L"Chn", r.Chn);
        doc.SetUnsigned(sec, L"ID", r.ID);
        doc.SetUnsigned(sec, L"Ext", r.Ext);
        doc.SetUnsigned64(sec, L"Period", r.Period);
    }
}

void IniReadTimeoutDetect(const IniDocument& doc, TimeoutDetectCfg& cfg) {
    cfg.Enable = doc.GetDecimal(L"DST", L"Enable", 0);
    cfg.Mode = doc.GetDecimal(L"DST", L"Mode", 0);
    cfg.StopCon = doc.GetDecimal(L"DST", L"StopCon", 0);
    cfg.TrgEdge = doc.GetDecimal(L"DST", L"TrgEdge", 0);
    cfg.Delay = doc.GetDecimal(L"DST", L"Delay", 0);
    cfg.Num = ClampCount(doc.GetDecimal(L"DST", L"Num", 0), kDetectMaxRules);
    for (int i = 0; i < cfg.Num; ++i) {
        TimeoutDetectRule& r = cfg.Rules[i];
        const std::wstring sec = MakeIndexedSection(L"DST", i);
        r.Chn = doc.GetDecimal(sec, L"Chn", 0);
        r.ID = doc.GetUnsigned(sec, L"ID", 0);
        r.Ext = doc.GetUnsigned(sec, L"Ext", 0);
        r.Period = static_cast<std::uint32_t>(doc.GetUnsigned64(sec, L"Period", 0));
    }
}

// Trigger set -----------------------------------------------------------------------------

void IniWriteTriggersFile(IniDocument& doc, const TriggerSetCfg& cfg) {
    doc.SetDecimal(kGen, L"TrgMode", cfg.TrgMode);
    IniWriteCanIdCondition(doc, cfg.On, L"TRGON");
    IniWriteCanIdCondition(doc, cfg.Off, L"TRGOFF");
    doc.SetDecimal(kGen, L"TrgCnt", static_cast<int>(cfg.TrgList.size()));
    WriteConditionList(doc, cfg.TrgList, L"TRG");
    doc.SetDecimal(kGen, L"TimerTrgCnt", static_cast<int>(cfg.TimerList.size()));
    WriteConditionList(doc, cfg.TimerList, L"TimerTrg");
}

void IniReadTriggersFile(const IniDocument& doc, TriggerSetCfg& cfg, const TriggerLimits& limits) {
    cfg.TrgMode = doc.GetDecimal(kGen, L"TrgMode", 0);
    IniReadCanIdCondition(doc, cfg.On, L"TRGON");
    IniReadCanIdCondition(doc, cfg.Off, L"TRGOFF");
    ReadConditionList(doc, cfg.TrgList, L"TRG", ClampCount(doc.GetDecimal(kGen, L"TrgCnt", 0), limits.TrgListMax));
    ReadConditionList(doc, cfg.TimerList, L"TimerTrg",
                      ClampCount(doc.GetDecimal(kGen, L"TimerTrgCnt", 0), limits.TimerListMax));
}

void IniWriteTriggersDevice(IniDocument& doc, const TriggerSetCfg& cfg, DeviceTriggerStyle style) {
    doc.SetDecimal(kGen, L"TrgMode", cfg.TrgMode);
    switch (cfg.TrgMode) {
        case TrgModeStartStop:
            doc.SetDecimal(kGen, L"TrgCnt", 2);
            IniWriteCanIdCondition(doc, cfg.On, L"TRG0");
            IniWriteCanIdCondition(doc, cfg.Off, L"TRG1");
            return;
        case TrgModeTriggerList:
            doc.SetDecimal(kGen, L"TrgCnt", static_cast<int>(cfg.TrgList.size()));
            WriteConditionList(doc, cfg.TrgList, L"TRG");
            return;
        case TrgModeTimerList:
            doc.SetDecimal(kGen, L"TrgCnt", static_cast<int>(cfg.TimerList.size()));
            WriteConditionList(doc, cfg.TimerList, L"TRG");
            return;
        case TrgModeContinuous:
        case TrgModeNone:
            doc.SetDecimal(kGen, L"TrgCnt", 0);
            return;
        default:
            if (style == DeviceTriggerStyle::Mini) doc.SetDecimal(kGen, L"TrgCnt", 0);
            return;
    }
}

void IniReadTriggersDevice(const IniDocument& doc, TriggerSetCfg& cfg, const TriggerLimits& limits,
                           DeviceTriggerStyle style) {
    cfg.TrgMode = doc.GetDecimal(kGen, L"TrgMode", 0);
    const int count = doc.GetDecimal(kGen, L"TrgCnt", 0);
    if (style == DeviceTriggerStyle::Classic) {
        cfg.On = CanIdCondition();
        cfg.Off = CanIdCondition();
        cfg.TrgList.clear();
        cfg.TimerList.clear();
    } else if (count <= 0) {
        return;
    }
    switch (cfg.TrgMode) {
        case TrgModeStartStop:
            // The pair has two places; further TRG sections are not taken.
            cfg.On = CanIdCondition();
            cfg.Off = CanIdCondition();
            IniReadCanIdCondition(doc, cfg.On, L"TRG0");
            IniReadCanIdCondition(doc, cfg.Off, L"TRG1");
            break;
        case TrgModeTriggerList:
            ReadConditionList(doc, cfg.TrgList, L"TRG", ClampCount(count, limits.TrgListMax));
            break;
        case TrgModeTimerList:
            ReadConditionList(doc, cfg.TimerList, L"TRG", ClampCount(count, limits.TimerListMax));
            break;
        default:
            break;
    }
}
