/*
 * Moves trigger rules and the data and timeout detection settings between their records and INI
 * sections. The detection records are stored as a head with a rule count plus one record per rule.
 * Trigger sets have two layouts: the file form keeps the start/stop pair and both lists side by
 * side, while the device form keeps only the rules of the current TrgMode, in numbered TRG
 * sections under one shared TrgCnt. In both forms the GEN keys are read first, because they supply
 * the mode and, in the file form, the list sizes that the later steps depend on.
 */
#include "app/config/IniTriggerSections.h"

#include "app/config/IniChannelSections.h"

#include <algorithm>

namespace {

void IniWriteCondition(IniDocument& doc, const CanIdCondition& cond, const std::wstring& section) {
    IniWrite(doc, CanIdConditionDesc(), cond, section);
}
void IniReadCondition(const IniDocument& doc, CanIdCondition& cond, const std::wstring& section) {
    IniRead(doc, CanIdConditionDesc(), cond, section);
}

// Sections are numbered from 0, so three entries under TRG become TRG0, TRG1 and TRG2. No count is
// written here; the caller stores it, and a reader finds the entries only through that count.
void WriteConditionList(IniDocument& doc, const std::vector<CanIdCondition>& list, const wchar_t* prefix) {
    for (size_t i = 0; i < list.size(); ++i)
        IniWriteCondition(doc, list[i], MakeIndexedSection(prefix, static_cast<int>(i)));
}

// Rebuilds the list from nothing; a count of 0 or less leaves it empty.
void ReadConditionList(const IniDocument& doc, std::vector<CanIdCondition>& list, const wchar_t* prefix,
                       int count) {
    list.clear();
    for (int i = 0; i < count; ++i) {
        // A new condition for each section, so that a member the descriptor skips for this Type
        // can't carry over from the rule before.
        CanIdCondition cond;
        IniReadCondition(doc, cond, MakeIndexedSection(prefix, i));
        list.push_back(cond);
    }
}

// Each entry of a list read back from its own section.
void ReadConditionEntries(const IniDocument& doc, std::vector<CanIdCondition>& list, const wchar_t* prefix,
                          int max) {
    // The list already has its length from ReadListCount, and this trims it to the model's limit:
    // 12 entries with a max of 8 leave 8. A negative max is raised to 0 first, since casting it to
    // size_t would ask for an enormous list.
    if (static_cast<int>(list.size()) > max) list.resize(static_cast<size_t>(std::max(max, 0)));
    for (size_t i = 0; i < list.size(); ++i) IniReadCondition(doc, list[i], MakeIndexedSection(prefix, static_cast<int>(i)));
}

// Keeps the two count keys of TriggerSetDesc out of the device form, where TrgCnt means the rules
// of the current mode and is handled by the device functions themselves.
bool FileFormOnly(const DocContext& ctx) { return ctx.fileForm; }
DocContext FormContext(bool fileForm) {
    DocContext ctx;
    ctx.fileForm = fileForm;
    return ctx;
}

// The list is a template argument rather than a captured value, so one body serves both TrgList
// and TimerList and can still be handed to IniRule as a plain function.
template <std::vector<CanIdCondition> TriggerSetCfg::*List>
void WriteListCount(IniDocument& doc, const std::wstring& section, const std::string& key, const TriggerSetCfg& r,
                    const DocContext&) {
    doc.SetDecimal(section, recorddesc::Widen(key), static_cast<int>((r.*List).size()));
}
// Reading a count creates that many blank conditions, and their contents are filled in later by
// ReadConditionEntries. The number is clamped before the cast, so a wild count in the file doesn't
// decide how much memory is taken.
template <std::vector<CanIdCondition> TriggerSetCfg::*List, int Cap>
void ReadListCount(const IniDocument& doc, const std::wstring& section, const std::string& key, TriggerSetCfg& r,
                   const DocContext&) {
    (r.*List).assign(static_cast<size_t>(ClampCount(doc.GetDecimal(section, recorddesc::Widen(key), 0), Cap)),
                     CanIdCondition());
}

}  // namespace

namespace {

// These tests choose which keys a condition holds by its Type, which is why Type stands ahead of
// the dependent keys in both descriptors below.
bool IsFrameId(const CanIdCondition& c, const DocContext&) { return c.Type == CondFrameId; }
bool IsErrorOrInput(const CanIdCondition& c, const DocContext&) {
    return c.Type == CondErrorFrame || c.Type == CondDigitalInput;
}
bool IsDigitalInput(const CanIdCondition& c, const DocContext&) { return c.Type == CondDigitalInput; }
bool IsFrameIdOrError(const CanIdCondition& c, const DocContext&) {
    return c.Type == CondFrameId || c.Type == CondErrorFrame;
}

}  // namespace

const RecordDesc<CanIdCondition>& CanIdConditionDesc() {
    using R = CanIdCondition;
    // The key Chnl appears twice, bound to different members, and works only because the two tests
    // never hold together. A digital input with Op 1 and IdS 2 is stored as Chnl=1 and DiType=2,
    // without an Op or IdS key. A Type outside these three kinds stores Type alone.
    static const auto d = RecordDesc<R>()
                              .Member("Type", &R::Type)
                              .Member("Op", &R::Op).HeldIf(IsFrameId)
                              .Member("IdS", &R::IdS).HeldIf(IsFrameId)
                              .Member("IdL", &R::IdL).Factory(3).HeldIf(IsFrameId)
                              .Member("Ext", &R::Ext).HeldIf(IsFrameId)
                              .Member("Chnl", &R::Chnl).HeldIf(IsFrameId)
                              .Member("DataMask", &R::DataMask).HeldIf(IsFrameId)
                              .Member("DataFilter", &R::DataFilter).HeldIf(IsFrameId)
                              .Member("DataLen", &R::DataLen).Factory(8).HeldIf(IsFrameId)
                              // The other kinds keep their channel in Op and a digital input's edge in IdS.
                              .Member("Chnl", &R::Op).HeldIf(IsErrorOrInput)
                              .Member("DiType", &R::IdS).HeldIf(IsDigitalInput);
    return d;
}

const RecordDesc<CanIdCondition>& NetFltRuleDesc() {
    using R = CanIdCondition;
    // Uses the same struct as the trigger conditions but another key layout: error frames keep Op,
    // IdS, IdL and Chnl under their own names, and only Ext is limited to frame IDs. A rule must
    // therefore be read with the descriptor it was written with.
    static const auto d = RecordDesc<R>()
                              .Member("Type", &R::Type)
                              .Member("Op", &R::Op).HeldIf(IsFrameIdOrError)
                              .Member("IdS", &R::IdS).HeldIf(IsFrameIdOrError)
                              .Member("IdL", &R::IdL).HeldIf(IsFrameIdOrError)
                              .Member("Ext", &R::Ext).Flag().HeldIf(IsFrameId)
                              .Member("Chnl", &R::Chnl).HeldIf(IsFrameIdOrError);
    return d;
}

const RecordDesc<TimerDataCfg>& TimerDataDesc() {
    using R = TimerDataCfg;
    static const auto d = RecordDesc<R>()
                              .Member("TmPd", &R::TmPd)
                              .Member("TmNDA", &R::TmNDA)
                              .Member("TmNDAUD", &R::TmNDAUD).Default(L"0000000000000000");
    return d;
}

const RecordDesc<DataDetectCfg>& DataDetectDesc() {
    using R = DataDetectCfg;
    // Num goes through a rule bounded by kDetectMaxRules, because it tells the counted read and
    // write how many rule records belong to this head.
    static const auto d = RecordDesc<R>("DS")
                              .Member("Enable", &R::Enable)
                              .IniRule("Num", &R::Num, WriteCount<R, kDetectMaxRules>, ReadCount<R, kDetectMaxRules>)
                              .Member("Mode", &R::Mode)
                              .Member("StopCon", &R::StopCon).Factory(3)
                              .Member("TrgEdge", &R::TrgEdge).Factory(1);
    return d;
}

const RecordDesc<DataDetectRule>& DataDetectRuleDesc() {
    using R = DataDetectRule;
    // The factory masks have every bit set, 32 for the ID and 64 for the data. The complement is
    // taken of a 64-bit zero so that the upper half of DataMask is covered without relying on sign
    // extension.
    static const auto d = RecordDesc<R>()
                              .Member("Chn", &R::Chn)
                              .Member("IDMask", &R::IDMask).Factory(0xFFFFFFFFu)
                              .Member("IDFilter", &R::IDFilter)
                              .Member("DataMask", &R::DataMask).Factory(~std::uint64_t{0})
                              .Member("DataFilter", &R::DataFilter)
                              .Member("DataLen", &R::DataLen).Factory(8);
    return d;
}

const RecordDesc<TimeoutDetectCfg>& TimeoutDetectDesc() {
    using R = TimeoutDetectCfg;
    static const auto d = RecordDesc<R>("DST")
                              .Member("Enable", &R::Enable)
                              .IniRule("Num", &R::Num, WriteCount<R, kDetectMaxRules>, ReadCount<R, kDetectMaxRules>)
                              .Member("Mode", &R::Mode)
                              .Member("StopCon", &R::StopCon).Factory(3)
                              .Member("TrgEdge", &R::TrgEdge).Factory(1)
                              .Member("Delay", &R::Delay).Factory(300);
    return d;
}

const RecordDesc<TimeoutDetectRule>& TimeoutDetectRuleDesc() {
    using R = TimeoutDetectRule;
    static const auto d = RecordDesc<R>()
                              .Member("Chn", &R::Chn)
                              .Member("ID", &R::ID)
                              .Member("Ext", &R::Ext)
                              .Member("Period", &R::Period).Unsigned64().Factory(1000);
    return d;
}

// Goes through all of Rules whatever Num says, so a rule that is enabled later starts from factory
// values.
void DataDetectCfg::SetDefaults() {
    DataDetectDesc().SetFactory(*this);
    for (DataDetectRule& r : Rules) DataDetectRuleDesc().SetFactory(r);
}

void TimeoutDetectCfg::SetDefaults() {
    TimeoutDetectDesc().SetFactory(*this);
    for (TimeoutDetectRule& r : Rules) TimeoutDetectRuleDesc().SetFactory(r);
}

// The head descriptor and the rule descriptor must be passed to the write and the read in the same
// pairing, or the rules come back under the wrong keys.
void IniWriteDataDetect(IniDocument& doc, const DataDetectCfg& cfg) {
    IniWriteCounted(doc, DataDetectDesc(), cfg, DataDetectRuleDesc(), cfg.Rules);
}

void IniReadDataDetect(const IniDocument& doc, DataDetectCfg& cfg) {
    IniReadCounted(doc, DataDetectDesc(), cfg, DataDetectRuleDesc(), cfg.Rules);
}

void IniWriteTimeoutDetect(IniDocument& doc, const TimeoutDetectCfg& cfg) {
    IniWriteCounted(doc, TimeoutDetectDesc(), cfg, TimeoutDetectRuleDesc(), cfg.Rules);
}

void IniReadTimeoutDetect(const IniDocument& doc, TimeoutDetectCfg& cfg) {
    IniReadCounted(doc, TimeoutDetectDesc(), cfg, TimeoutDetectRuleDesc(), cfg.Rules);
}

// Trigger set -----------------------------------------------------------------------------

const RecordDesc<TriggerSetCfg>& TriggerSetDesc() {
    using R = TriggerSetCfg;
    // TrgMode belongs to both forms. Each Only applies to the count rule just before it, so both
    // counts need their own. Reading in the file form also resizes the two lists, which drops
    // whatever they held before.
    static const auto d = RecordDesc<R>("GEN")
                              .Member("TrgMode", &R::TrgMode)
                              .IniRule("TrgCnt", &R::TrgList, WriteListCount<&R::TrgList>,
                                       ReadListCount<&R::TrgList, kTriggerListMax>)
                              .Only(FileFormOnly)
                              .IniRule("TimerTrgCnt", &R::TimerList, WriteListCount<&R::TimerList>,
                                       ReadListCount<&R::TimerList, kTimerListCap>)
                              .Only(FileFormOnly);
    return d;
}

CanIdCondition FactoryCondition(std::int32_t idS) {
    CanIdCondition c;
    CanIdConditionDesc().SetFactory(c);
    // The first ID differs by place: the start rule's is 0 on some models.
    c.IdS = idS;
    return c;
}

// Writes the pair and both lists whatever TrgMode is, so rules of the modes not in use survive a
// save. Two trigger and one timer entry give TrgCnt=2, TimerTrgCnt=1 and the sections TRG0, TRG1
// and TimerTrg0.
void IniWriteTriggersFile(IniDocument& doc, const TriggerSetCfg& cfg) {
    IniWrite(doc, TriggerSetDesc(), cfg, FormContext(true));
    IniWriteCondition(doc, cfg.On, L"TRGON");
    IniWriteCondition(doc, cfg.Off, L"TRGOFF");
    WriteConditionList(doc, cfg.TrgList, L"TRG");
    WriteConditionList(doc, cfg.TimerList, L"TimerTrg");
}

void IniReadTriggersFile(const IniDocument& doc, TriggerSetCfg& cfg, const TriggerLimits& limits) {
    // Must run before the lists are read: it gives them their length, and ReadConditionEntries
    // only fills entries that already exist.
    IniRead(doc, TriggerSetDesc(), cfg, FormContext(true));
    IniReadCondition(doc, cfg.On, L"TRGON");
    IniReadCondition(doc, cfg.Off, L"TRGOFF");
    ReadConditionEntries(doc, cfg.TrgList, L"TRG", limits.TrgListMax);
    ReadConditionEntries(doc, cfg.TimerList, L"TimerTrg", limits.TimerListMax);
}

// Timer rules also go to TRG sections here, not to TimerTrg as in the file form, so TrgMode is the
// only thing that tells a reader which kind they are. Rules of the other modes are not written.
void IniWriteTriggersDevice(IniDocument& doc, const TriggerSetCfg& cfg, DeviceTriggerStyle style) {
    IniWrite(doc, TriggerSetDesc(), cfg, FormContext(false));
    switch (cfg.TrgMode) {
        case TrgModeStartStop:
            // The pair has a fixed count of 2, with the start rule in TRG0 and the stop rule in
            // TRG1.
            doc.SetDecimal(kGenSection, L"TrgCnt", 2);
            IniWriteCondition(doc, cfg.On, L"TRG0");
            IniWriteCondition(doc, cfg.Off, L"TRG1");
            return;
        case TrgModeTriggerList:
            doc.SetDecimal(kGenSection, L"TrgCnt", static_cast<int>(cfg.TrgList.size()));
            WriteConditionList(doc, cfg.TrgList, L"TRG");
            return;
        case TrgModeTimerList:
            doc.SetDecimal(kGenSection, L"TrgCnt", static_cast<int>(cfg.TimerList.size()));
            WriteConditionList(doc, cfg.TimerList, L"TRG");
            return;
        case TrgModeContinuous:
        case TrgModeNone:
            doc.SetDecimal(kGenSection, L"TrgCnt", 0);
            return;
        default:
            // For a mode not listed above, only the Mini style states a count of 0; otherwise
            // TrgCnt is left as the document has it.
            if (style == DeviceTriggerStyle::Mini) doc.SetDecimal(kGenSection, L"TrgCnt", 0);
            return;
    }
}

void IniReadTriggersDevice(const IniDocument& doc, TriggerSetCfg& cfg, const TriggerLimits& limits,
                           DeviceTriggerStyle style) {
    // Fetches TrgMode, which the switch below needs; the file-form counts are skipped, so the
    // lists keep their length for now.
    IniRead(doc, TriggerSetDesc(), cfg, FormContext(false));
    const int count = doc.GetDecimal(kGenSection, L"TrgCnt", 0);
    // Classic starts from an empty set, so rules of the modes not in use are lost on reading, and
    // it goes on even with a count of 0.
    if (style == DeviceTriggerStyle::Classic) {
        cfg.On = CanIdCondition();
        cfg.Off = CanIdCondition();
        cfg.TrgList.clear();
        cfg.TimerList.clear();
    } else if (count <= 0) {
        // Outside the Classic style a missing or zero count keeps the pair and both lists as the
        // caller passed them; only TrgMode has been updated.
        return;
    }
    switch (cfg.TrgMode) {
        case TrgModeStartStop:
            // The pair has two places; further TRG sections are not taken.
            cfg.On = CanIdCondition();
            // The reset matters outside the Classic style, where nothing was cleared above and old
            // values could remain in members the new Type doesn't hold. The count isn't used for
            // the pair: both sections are read even if it is 1.
            cfg.Off = CanIdCondition();
            IniReadCondition(doc, cfg.On, L"TRG0");
            IniReadCondition(doc, cfg.Off, L"TRG1");
            break;
        case TrgModeTriggerList:
            // The count comes straight from the document and is cut to the model's limit:
            // TrgCnt=20 with a limit of 8 reads TRG0 to TRG7.
            ReadConditionList(doc, cfg.TrgList, L"TRG", ClampCount(count, limits.TrgListMax));
            break;
        case TrgModeTimerList:
            ReadConditionList(doc, cfg.TimerList, L"TRG", ClampCount(count, limits.TimerListMax));
            break;
        // Other modes have no rules to read. The set is then empty for Classic and unchanged for
        // the rest.
        default:
            break;
    }
}
