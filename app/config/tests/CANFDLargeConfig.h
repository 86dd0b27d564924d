/*
 * Builds a CAN FD configuration in memory with its lists filled up to the limits, and hands it to
 * a model through the setters. Fill drives the work: it takes rule sets from FullRuleSet, which
 * strings together FullRule results, and trigger frames from FullSendMsg. Contents follow from
 * small integer seeds, with no randomness, so repeated fills pass the same values.
 */
#pragma once
// The largest CAN FD configuration a document carries: 24 channels with full
// periodic send lists, 32 triggers of 8 actions, full rule sets everywhere.
// Shared by the document tests and the benchmark.
#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgFDJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace canfd_large {

// The model with 24 CAN channels and 4 LIN channels.
constexpr int kIndex = 21;

// Seed 25, for example, gives channel 1, Ext 1, IDs 25 to 281 and times 1500 to 5100. Data bytes
// wrap modulo 256 in the casts.
inline CANFDFilterRule FullRule(int seed) {
    CANFDFilterRule r;
    r.Criteria = RuleChn | RuleFd | RuleExt | RuleRtr | RuleLen | RuleIdRange | RuleTimeRange | RuleData | RuleErr;
    r.Err = 0;
    r.Chn = seed % 24;
    r.Fd = 1;
    r.Ext = seed & 1;
    r.Rtr = 0;
    r.Len = 64;
    r.BeginID = seed;
    r.EndID = seed + 0x100;
    r.BeginTime = 60 * seed;
    r.EndTime = 60 * seed + 3600;
    r.FilterDataCount = r.MaskDataCount = kCanFdMaxData;
    for (int i = 0; i < kCanFdMaxData; ++i) {
        r.FilterData[i] = static_cast<std::uint8_t>(seed + i);
        r.MaskData[i] = static_cast<std::uint8_t>(0xFF - i);
    }
    return r;
}

// Rule i takes seed + i, so sets of neighbouring seeds share all but one rule; an odd seed makes a
// whitelist.
inline CANFDRuleSet FullRuleSet(int seed) {
    CANFDRuleSet set;
    set.Whitelist = seed & 1;
    set.IsAnd = 1;
    for (int i = 0; i < kCanFdMaxRules; ++i) set.Rules.push_back(FullRule(seed + i));
    return set;
}

inline CANFDSendMsg FullSendMsg(int seed) {
    CANFDSendMsg m;
    m.Chn = seed % 24;
    m.MsgID = 0x18FF0000u + static_cast<std::uint32_t>(seed);
    m.MsgFlag = 5;
    m.DataLen = kCanFdMaxData;
    for (int i = 0; i < kCanFdMaxData; ++i) m.Data[i] = static_cast<std::uint8_t>(seed * 3 + i);
    return m;
}

// Expects a model with 24 CAN channels, such as kIndex, since the channel loop is fixed at that
// number.
inline void Fill(CDeviceCfgFDJson& cfg) {
    for (unsigned ch = 0; ch < 24; ++ch) {
        CANFDPeriodSendCfg ps;
        ps.Enable = 1;
        for (int i = 0; i < kCanFdMaxPeriodMsgs; ++i) {
            CANFDPeriodSendMsg m;
            m.Enable = 1;
            m.Period = 10 + i;
            m.Cnt = i;
            // Each channel has its own block of 256 IDs: channel 2, message 3 gets 0x203.
            m.MsgID = static_cast<int>(ch * 0x100 + i);
            m.MsgFlag = 4;
            m.DataLen = kCanFdMaxData;
            for (int b = 0; b < kCanFdMaxData; ++b) m.Data[b] = static_cast<std::uint8_t>(ch + i + b);
            ps.Table.push_back(m);
        }
        cfg.SetCanPSend(ch, &ps);
    }
    CANFDFilterCfg filter;
    filter.Enable = 1;
    filter.Whitelist = 0;
    filter.Rules = FullRuleSet(1).Rules;
    cfg.SetFilter(&filter);
    CANFDRecordModeCfg rm;
    // Read first, so that the fields not assigned below go back unchanged.
    cfg.GetRecordMode(&rm);
    rm.StartCond = FullRuleSet(2);
    rm.EndCond = FullRuleSet(3);
    rm.MsgTrg = FullRuleSet(4);
    rm.Flip = FullRuleSet(5);
    rm.Flip.Whitelist = 1;  // not carried by the document: keep the factory value
    cfg.SetRecordMode(&rm);

    std::vector<CANFDTriggerCfg> triggers;
    for (int t = 0; t < kCanFdMaxTriggers; ++t) {
        CANFDTriggerCfg trg;
        trg.Enable = 1;
        trg.Repeat = t & 1;
        // Even triggers match frames, odd ones signals. RichDocument keeps only the first two and
        // relies on getting one of each.
        if (t % 2 == 0) {
            trg.Event.Type = TrgEventCanMsg;
            trg.Event.Rules = FullRuleSet(t);
        } else {
            trg.Event.Type = TrgEventDbcSignal;
            for (int s = 0; s < 8; ++s) {
                CANFDSignalCondition c;
                c.Chn = static_cast<std::uint32_t>(s);
                c.MsgID = 0x100u + static_cast<std::uint32_t>(s);
                c.StartBit = 8;
                c.SignalName = "Signal" + std::to_string(s);
                c.Type = s & 1;
                // Type 0 fills the value list, type 1 the range. These numbers are exact in binary
                // floating point.
                if (c.Type == 0) c.Value = {0.5, 1.25, -3.0};
                else {
                    c.MinValue = -1.5;
                    c.MaxValue = 1e6;
                }
                trg.Event.Signals.push_back(c);
            }
        }
        for (int a = 0; a < kCanFdMaxTriggerActions; ++a) {
            CANFDTriggerActionCfg act;
            act.Type = TrgActionSendCan;
            // Trigger 1, action 2, message 3 uses seed 13; neighbouring actions overlap in three
            // of their four frames.
            for (int m = 0; m < 4; ++m) act.Msgs.push_back(FullSendMsg(t * 8 + a + m));
            trg.Actions.push_back(act);
        }
        triggers.push_back(trg);
    }
    cfg.SetTrigger(triggers);

    std::vector<CANFDForwarderCfg> fwd(kCanFdMaxForwarders);
    for (CANFDForwarderCfg& f : fwd) f.SetDefaults();
    cfg.SetForwarder(fwd);
}

}  // namespace canfd_large
