#pragma once
// The judgments of the card model that a test build can switch off, one at
// a time, its answer fixed whatever the bytes say: the reads still hold to
// the file's bytes, whatever a judgment decides (each is judgment, not
// bounds). Builds without RECSTORE_RULE_SEAM (every build but that of the
// test under AddressSanitizer that switches them off) have no switch.
#include <cstdint>

namespace recstore {

enum class Rule : std::uint32_t {
    kSound,        // a block header's fields are a logger's
    kLeads,        // a sound header's length leads on to the next header
    kTrusted,      // a chain of headers found after damage is the file's own
    kShaped,       // the first records at a place have a frame's shape and go on in time
    kHolds,        // a block's grid holds to where its length ends
    kLengthOnly,   // a header lost its length alone
    kGoesOn,       // a block goes on from another in time
    kCopy,         // a block that repeats one read before is a copy
    kRecordShape,  // a record has a frame's shape
    kCount
};

#ifdef RECSTORE_RULE_SEAM
// The rule switched off (kCount: none) and the answer it gives.
struct RuleSwitch {
    Rule off = Rule::kCount;
    bool answer = false;
};
RuleSwitch& RulesOff();
// The judgment `verdict` of `rule`, or the fixed answer when it is switched off.
inline bool Judged(Rule rule, bool verdict) {
    const RuleSwitch& s = RulesOff();
    return s.off == rule ? s.answer : verdict;
}
// The fixed answer of `rule` (0 or 1), -1 when it judges.
inline int Fixed(Rule rule) {
    const RuleSwitch& s = RulesOff();
    return s.off == rule ? static_cast<int>(s.answer) : -1;
}
#else
constexpr bool Judged(Rule, bool verdict) { return verdict; }
constexpr int Fixed(Rule) { return -1; }
#endif

}  // namespace recstore
