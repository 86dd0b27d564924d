#include "app/config/UnreadLinesText.h"

#include "foundation/LangResource.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"
#include "platform/TextPages.h"

#include <algorithm>

namespace {

constexpr UINT kStrNotReadKey = 4786;
constexpr UINT kStrNotReadSection = 4787;
constexpr UINT kStrUnreadName = 4788;      // "[%s] %s：%s"
constexpr UINT kStrControlInSection = 4789;
constexpr UINT kStrUnreadHead = 4830;
constexpr UINT kStrUnreadLine = 4831;      // "第%s行 [%s] %s：%s"
constexpr UINT kStrNoEquals = 4832;
constexpr UINT kStrControlInKey = 4833;
constexpr UINT kStrRepeatedKey = 4794;
constexpr UINT kStrRepeatedSection = 4795;
constexpr UINT kStrBeforeFirst = 4796;
constexpr UINT kStrMoreLines = 4797;       // "……另有%s行"
constexpr UINT kStrUnreadLineBare = 4799;  // "第%s行 %s：%s"
constexpr UINT kStrNoLineEnd = 4850;
constexpr UINT kStrControlInValue = 4851;
constexpr UINT kStrMissingSection = 4852;
constexpr UINT kStrMissingKey = 4853;
constexpr UINT kStrUnreadSection = 4854;   // "[%s]：%s"
constexpr UINT kStrHeldNow = 4870;         // "%s；现取值为 %s": why, then the value held
constexpr UINT kStrEmptyValue = 4871;
constexpr UINT kStrNotANumber = 4872;      // "%s": the value the file holds
constexpr UINT kStrOutOfRange = 4873;
constexpr UINT kStrNotWhole = 4874;
constexpr UINT kStrOtherKind = 4875;
constexpr UINT kStrMissingMember = 4876;
constexpr UINT kStrMissingObject = 4877;
constexpr UINT kStrWrittenTwice = 4878;
constexpr UINT kStrMemberLine = 4879;      // "%s：%s": a member's path, why
constexpr UINT kStrNotReadMember = 4881;
constexpr UINT kStrNotReadObject = 4882;
constexpr UINT kStrWithoutPartner = 4883;
constexpr UINT kStrTakenOtherwise = 4884;
constexpr UINT kStrHoldsEquals = 5140;     // "%s": the value's whole text
constexpr UINT kStrReadsBothWays = 5146;   // "%s", "%s": the reading taken, the other
constexpr UINT kStrNotUtf8Throughout = 5147;
constexpr std::size_t kNameShown = 40;
constexpr std::size_t kPathShown = 80;     // a member's path names the objects above it

// A member of a JSON document: its own words where a section's or a key's would mislead.
UINT MemberWhyId(ini::LineProblem problem) {
    switch (problem) {
    case ini::LineProblem::MissingKey: return kStrMissingMember;
    case ini::LineProblem::MissingSection: return kStrMissingObject;
    case ini::LineProblem::RepeatedKey:
    case ini::LineProblem::RepeatedSection: return kStrWrittenTwice;
    case ini::LineProblem::UnknownKey: return kStrNotReadMember;
    case ini::LineProblem::UnknownSection: return kStrNotReadObject;
    default: return 0;
    }
}

UINT WhyId(ini::LineProblem problem) {
    switch (problem) {
    case ini::LineProblem::BeforeFirstSection: return kStrBeforeFirst;
    case ini::LineProblem::NoEquals: return kStrNoEquals;
    case ini::LineProblem::ControlInKey: return kStrControlInKey;
    case ini::LineProblem::ControlInSection: return kStrControlInSection;
    case ini::LineProblem::RepeatedKey: return kStrRepeatedKey;
    case ini::LineProblem::RepeatedSection: return kStrRepeatedSection;
    case ini::LineProblem::UnknownSection: return kStrNotReadSection;
    case ini::LineProblem::UnknownKey: return kStrNotReadKey;
    case ini::LineProblem::NoLineEnd: return kStrNoLineEnd;
    case ini::LineProblem::ControlInValue: return kStrControlInValue;
    case ini::LineProblem::ValueHoldsEquals: return kStrHoldsEquals;
    case ini::LineProblem::MissingSection: return kStrMissingSection;
    case ini::LineProblem::MissingKey: return kStrMissingKey;
    case ini::LineProblem::ValueNotANumber: return kStrNotANumber;
    case ini::LineProblem::ValueOutOfRange: return kStrOutOfRange;
    case ini::LineProblem::ValueNotWhole: return kStrNotWhole;
    case ini::LineProblem::ValueOfOtherKind: return kStrOtherKind;
    case ini::LineProblem::WithoutPartner: return kStrWithoutPartner;
    case ini::LineProblem::ValueTakenOtherwise: return kStrTakenOtherwise;
    }
    return kStrNoEquals;
}

// A name as the user can see it, read as its document reads its texts:
// control characters and the bytes the reading does not decode as \xNN, a
// long one cut.
std::wstring ShownName(const std::wstring& held, plat::TextReading reading, std::size_t most = kNameShown) {
    const std::wstring name =
        reading == plat::TextReading::Legacy ? held : plat::ReadText(plat::WideToLegacy(held), reading);
    std::wstring out;
    for (wchar_t c : name.substr(0, most)) {
        if (c < 0x20 || c == 0x7F) out += plat::WFormat(L"\\x%02X", static_cast<unsigned>(c));
        else if (plat::IsKeptByte(c)) out += plat::WFormat(L"\\x%02X", static_cast<unsigned>(c) & 0xFFu);
        else out += c;
    }
    if (name.size() > most) out += L"...";
    return out;
}

// Why the line is named, with the value the file holds where that is the
// cause, and the value the configuration now holds.
// A password's or key's values are masked, as its field masks them.
std::wstring WhyText(const IniUnreadLine& l, plat::TextReading reading) {
    const UINT memberId = l.member ? MemberWhyId(l.problem) : 0;
    const auto value = [&](const std::wstring& v) { return l.secret ? std::wstring(8, L'*') : ShownName(v, reading); };
    std::wstring why = FillPlaceholders(LoadLangString(memberId ? memberId : WhyId(l.problem)), {value(l.found)});
    if (l.held)
        why = FillPlaceholders(LoadLangString(kStrHeldNow),
                               {why, l.held->empty() ? LoadLangString(kStrEmptyValue) : value(*l.held)});
    return why;
}

// Which lines lead: what happened to the text where it stood (a line cut
// short, one not of the form key=value, in file order), then what that cost
// the configuration (a section on its defaults, then each setting held
// otherwise than the file writes it), then what the model does not read, and
// last the text before the first section.
int Weight(const IniUnreadLine& l) {
    using P = ini::LineProblem;
    if (l.problem == P::BeforeFirstSection) return 4;
    if (l.line != 0) return 0;
    switch (l.problem) {
    case P::MissingSection: return 1;
    case P::UnknownSection:
    case P::UnknownKey: return 3;
    default: return 2;
    }
}

}  // namespace

std::wstring UnreadLinesText(const std::vector<IniUnreadLine>& told, std::size_t most, plat::TextReading reading) {
    auto shown = [reading](const std::wstring& name, std::size_t cut = kNameShown) { return ShownName(name, reading, cut); };
    // The lines that cost the most lead: those cut off by "... and n more" cost the least.
    std::vector<IniUnreadLine> lines = told;
    std::stable_sort(lines.begin(), lines.end(),
                     [](const IniUnreadLine& a, const IniUnreadLine& b) { return Weight(a) < Weight(b); });
    std::wstring out;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i) {
        const IniUnreadLine& l = lines[i];
        const std::wstring number = std::to_wstring(l.line);
        const std::wstring why = WhyText(l, reading);
        if (!out.empty()) out += L"\n";
        if (l.member) {
            const std::wstring path = l.section == l.key || l.section.empty() ? l.key : l.section + L"/" + l.key;
            out += FillPlaceholders(LoadLangString(kStrMemberLine), {shown(path, kPathShown), why});
            continue;
        }
        const bool wholeSection =
            l.problem == ini::LineProblem::UnknownSection || l.problem == ini::LineProblem::MissingSection;
        if (l.problem == ini::LineProblem::BeforeFirstSection)
            out += FillPlaceholders(LoadLangString(kStrUnreadLineBare), {number, shown(l.key), why});
        else if (l.line == 0 && wholeSection)
            out += FillPlaceholders(LoadLangString(kStrUnreadSection), {shown(l.section), why});
        else if (l.line == 0)
            out += FillPlaceholders(LoadLangString(kStrUnreadName), {shown(l.section), shown(l.key), why});
        else
            out += FillPlaceholders(LoadLangString(kStrUnreadLine), {number, shown(l.section), shown(l.key), why});
    }
    if (lines.size() > most)
        out += L"\n" + FillPlaceholders(LoadLangString(kStrMoreLines), {std::to_wstring(lines.size() - most)});
    return out;
}

std::wstring UnreadFileText(const std::wstring& path, const std::vector<IniUnreadLine>& lines,
                            plat::TextReading reading) {
    return LoadLangString(kStrUnreadHead) + L"\n" + path + L"\n" + UnreadLinesText(lines, 8, reading);
}

std::wstring UnreadFileText(const std::wstring& path, const std::vector<IniUnreadLine>& lines,
                            const plat::TextForm& form) {
    std::wstring doubt;
    const auto name = [](plat::TextReading r) {
        return plat::Utf8ToWide(plat::TextPageName(r == plat::TextReading::Utf8 ? plat::TextPage::Utf8 : plat::TextPage::Legacy));
    };
    const plat::TextReading other =
        form.reading == plat::TextReading::Utf8 ? plat::TextReading::Legacy : plat::TextReading::Utf8;
    if (form.doubt == plat::TextDoubt::ReadsBothWays)
        doubt = FillPlaceholders(LoadLangString(kStrReadsBothWays), {name(form.reading), name(other)});
    else if (form.doubt == plat::TextDoubt::NotUtf8Throughout)
        doubt = LoadLangString(kStrNotUtf8Throughout);
    if (lines.empty()) return path + L"\n" + doubt;
    std::wstring text = LoadLangString(kStrUnreadHead) + L"\n" + path + L"\n";
    if (!doubt.empty()) text += doubt + L"\n";
    return text + UnreadLinesText(lines, 8, form.reading);
}
