/*
 * Sorts a code and mask pair into a kind, words it for display, and runs the filter calculator
 * without any dialog. The calculator holds the pair in three forms: the words in m_state, the bit
 * cells in m_cells and the two edit texts. Outside custom mode a mode choice, a submitted
 * identifier or a cell click changes the state and then refreshes the other forms. In custom mode
 * the edit texts lead, the cells only preview them, and the state takes them over in Accept.
 * Whenever the layout may change, Rebuild has to run before ShowPair, which fills existing cells
 * only.
 */
#include "app/pages/logic/AccFilterRules.h"

#include "app/pages/logic/PageLogicUtil.h"
#include "foundation/LangResource.h"
#include "platform/NumText.h"

#include <algorithm>

namespace {

// The kind is added to this number, so the order of the kinds and of the texts must stay the same:
// kind 3 gives 362.
constexpr UINT kStrKindFirst = 359;  // 359..364 by kind
constexpr UINT kStrListFull = 365;
constexpr UINT kStrStdIdRange = 465;
constexpr UINT kStrExtIdRange = 466;

// The value takes in bit 30 as well as the ID, which changes no result in ClassifyAccCodeMask:
// masks without EXT have already left by then.
constexpr std::uint32_t kStdIdMask = 0x7FF80000;    // bits 29-19
constexpr std::uint32_t kExtIdMask = 0x3FFFFFFE;    // bits 29-1
// REM is left out of both submit masks, so a submitted identifier matches data and remote frames
// alike.
constexpr std::uint32_t kStdOnlyMask = 0x7FF80000;  // EXT and the standard ID compared
constexpr std::uint32_t kExtOnlyMask = 0x7FFFFFFE;  // EXT and the extended ID compared

constexpr ComboItem kModes[] = {{0, 459}, {1, 460}, {2, 461}, {3, 462}, {4, 463}};
constexpr ComboItem kFrameTypes[] = {{0, 449}, {1, 450}, {2, 464}};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Blanks (and with underscores also '_') cut at both ends; inner '_' read as '0'.
std::wstring CleanHexText(const std::wstring& text, bool trimUnderscores) {
    const auto cut = [&](wchar_t c) { return IsBlank(c) || (trimUnderscores && c == L'_'); };
    size_t b = 0, e = text.size();
    while (b < e && cut(text[b])) ++b;
    while (e > b && cut(text[e - 1])) --e;
    std::wstring out = text.substr(b, e - b);
    std::replace(out.begin(), out.end(), L'_', L'0');
    return out;
}

}  // namespace

int ClassifyAccCodeMask(std::uint32_t code, std::uint32_t mask) {
    // Bit 0 lies below both identifiers, so a mask of 1 still compares nothing that counts here.
    if (mask <= 1) return AccKindAll;
    if (!(mask & kAccExtBit)) return AccKindCustom;
    if (code & kAccExtBit) return (mask & kExtIdMask) == kExtIdMask ? AccKindExtId : AccKindExtFree;
    // One uncompared ID bit is enough for the free kind: mask 0x7FF80000 gives kind 1, 0x7FF00000
    // gives kind 3. REM has no influence.
    return (mask & kStdIdMask) == kStdIdMask ? AccKindStdId : AccKindStdFree;
}

std::wstring DescribeAccCodeMask(std::uint32_t code, std::uint32_t mask) {
    const int kind = ClassifyAccCodeMask(code, mask);
    const UINT id = kStrKindFirst + static_cast<UINT>(kind);
    if (kind != AccKindStdId && kind != AccKindExtId) return LoadLangString(id);
    const std::uint32_t ident = kind == AccKindStdId ? AccStdId(code) : AccExtId(code);
    std::wstring text = LangTextWith(id, L"%d", std::to_wstring(ident));
    // The decimal form is already in place; a text without %X stays as it is. Code 0x09180000 of
    // kind 1 gives 291 and 123.
    if (size_t at = text.find(L"%X"); at != std::wstring::npos) text.replace(at, 2, plat::WFormat(L"%X", ident));
    return text;
}

// Underscores at the ends count as digits here, because each place of the masked edit has its
// weight: "12__" reads as 0x1200. Submit trims them instead.
std::uint32_t ReadMaskedHex(const std::wstring& text) { return ReadHex32(CleanHexText(text, false)); }

std::wstring AccWordText(std::uint32_t word) { return plat::WFormat(L"%08X", word); }

UINT CheckAccFilterAdd(int count) { return count >= kAccFilterMaxConditions ? kStrListFull : 0; }

std::wstring AccFilterFullMessage() {
    return LangTextWith(kStrListFull, L"%d", std::to_wstring(kAccFilterMaxConditions));
}

AccFilterCalcState MakeAccFilterCalcState(std::uint32_t code, std::uint32_t mask) {
    AccFilterCalcState s;
    const int kind = ClassifyAccCodeMask(code, mask);
    s.Mode = kind;
    if (kind == AccKindExtId || kind == AccKindExtFree) {
        s.FrameType = 1;
        s.SpecId = static_cast<std::int32_t>(AccExtId(code));
    } else if (kind == AccKindCustom) {
        s.Custom = 1;
        s.FrameType = 2;
        // The kind stored above is 5, which the mode table does not have, so the mode goes back to
        // 0.
        s.Mode = 0;
        s.SpecId = -1;
    } else {
        s.FrameType = 0;
        s.SpecId = static_cast<std::int32_t>(AccStdId(code));
    }
    s.Code = code;
    s.Mask = mask;
    return s;
}

std::span<const ComboItem> AccCalcModeTable() { return kModes; }
std::span<const ComboItem> AccCalcFrameTypeTable() { return kFrameTypes; }

void ReadAccEdits(const std::wstring& codeText, const std::wstring& maskText, int frameType,
                  std::uint32_t* code, std::uint32_t* mask) {
    std::uint32_t c = ReadMaskedHex(codeText), m = ReadMaskedHex(maskText);
    // The frame type overrides whatever EXT bit was typed: with type 0 a code of 0x40000000
    // becomes 0. Type 2 clears the mask bit only and leaves the code as typed.
    if (frameType == 0) {
        c &= ~kAccExtBit;
        m |= kAccExtBit;
    } else if (frameType == 1) {
        c |= kAccExtBit;
        m |= kAccExtBit;
    } else {
        m &= ~kAccExtBit;
    }
    *code = c;
    *mask = m;
}

// Calculator -------------------------------------------------------------------------------------

CAccFilterCalc::CAccFilterCalc(const AccFilterCalcState& start) : m_state(start) {
    // The pair is shown but not read back from the cells, so opening and accepting at once returns
    // it unchanged, even with bits that have no cell.
    Rebuild();
    ShowPair(m_state.Code, m_state.Mask);
    if (IdControlsShown() && m_state.SpecId != -1)
        m_idText = plat::WFormat(L"%X", static_cast<std::uint32_t>(m_state.SpecId));
    ShowStatePairInEdits();
}

int CAccFilterCalc::ShownMode() const {
    if (!m_state.Custom) return m_state.Mode;
    return m_state.FrameType == 0 ? 3 : 4;
}

void CAccFilterCalc::Rebuild() { m_cells = FlattenAccMaskGroups(CalcMaskGroups(LayoutMode())); }

void CAccFilterCalc::ShowPair(std::uint32_t code, std::uint32_t mask) { ShowPairInCells(m_cells, code, mask); }

void CAccFilterCalc::ShowStatePairInEdits() {
    m_codeText = AccWordText(m_state.Code);
    m_maskText = AccWordText(m_state.Mask);
}

void CAccFilterCalc::SelectMode(int mode) {
    if (m_state.Custom || mode < 0 || mode > 4) return;
    m_state.Mode = mode;
    m_state.FrameType = mode == 0 ? 2 : (mode == 2 || mode == 4 ? 1 : 0);
    if (mode == 0) {
        // The code needs no clearing here: with an empty mask all cells show X, and the read-back
        // below returns zero for both words.
        m_state.Mask = 0;
    } else if (m_state.FrameType == 0) {
        // EXT is set in the pair before the cells are filled, as ShowPair overwrites the value the
        // layout gave the EXT cell.
        m_state.Mask |= kAccExtBit;
        m_state.Code &= ~kAccExtBit;
    } else {
        m_state.Mask |= kAccExtBit;
        m_state.Code |= kAccExtBit;
    }
    // Going from mode 4 to mode 3 with mask 0x7FFFFFFE leaves cells for bits 31 to 19 only, so the
    // mask read back is 0x7FF80000.
    Rebuild();
    ShowPair(m_state.Code, m_state.Mask);
    if (mode == 1 || mode == 2) m_idText.clear();
    // Bits the new layout has no cell for are dropped from the pair.
    ReadPairFromCells(m_cells, &m_state.Code, &m_state.Mask);
    ShowStatePairInEdits();
}

UINT CAccFilterCalc::Submit(const std::wstring& text) {
    m_idText = CleanHexText(text, true);
    std::uint64_t id = 0;
    const bool read = ScanHex64(m_idText, &id);
    const bool standard = m_state.Mode == 1;
    // Text that does not read as a number is as far out of range as a number that is.
    if (!read || id > (standard ? 0x7FFull : 0x1FFFFFFFull)) return standard ? kStrStdIdRange : kStrExtIdRange;
    const auto ident = static_cast<std::uint32_t>(id);
    m_state.SpecId = static_cast<std::int32_t>(ident);
    if (standard) {
        m_state.Code = ident << 19;
        m_state.Mask = kStdOnlyMask;
    } else {
        // The shift binds tighter than the OR: identifier 0x123 gives 0x40000246. The mode does
        // not change here, so the cells need no Rebuild.
        m_state.Code = kAccExtBit | ident << 1;
        m_state.Mask = kExtOnlyMask;
    }
    ShowPair(m_state.Code, m_state.Mask);
    ShowStatePairInEdits();
    return 0;
}

bool CAccFilterCalc::ClickCell(size_t index) {
    if (!ReportEnabled() || index >= m_cells.size()) return false;
    AccMaskCell& cell = m_cells[index];
    if (cell.IsSeparator() || !cell.editable) return false;
    cell.value = NextAccMaskValue(cell.value);
    // The whole pair is read again, not just the clicked bit, so bits without a cell that came in
    // with the start state are dropped at the first click.
    ReadPairFromCells(m_cells, &m_state.Code, &m_state.Mask);
    ShowStatePairInEdits();
    return true;
}

void CAccFilterCalc::SetCustom(bool on) {
    m_state.Custom = on ? 1 : 0;
    // The mode is moved to a free one so that leaving custom mode lands on clickable cells, not on
    // the identifier edit. Frame type 2 counts as extended.
    if (on) m_state.Mode = m_state.FrameType == 0 ? 3 : 4;
    Rebuild();
    ShowPair(m_state.Code, m_state.Mask);
    // Leaving custom mode: the edits show again the pair that OK will give.
    if (!on) ShowStatePairInEdits();
}

void CAccFilterCalc::EditsChanged(const std::wstring& codeText, const std::wstring& maskText) {
    m_codeText = codeText;
    m_maskText = maskText;
    // Only the cells follow the typing; m_state keeps the earlier pair, which is what lets
    // SetCustom(false) bring it back.
    if (!m_state.Custom) return;
    std::uint32_t code = 0, mask = 0;
    ReadAccEdits(m_codeText, m_maskText, m_state.FrameType, &code, &mask);
    ShowPair(code, mask);
}

void CAccFilterCalc::SelectFrameType(int frameType) {
    if (!m_state.Custom || frameType < 0 || frameType > 2) return;
    m_state.FrameType = frameType;
    Rebuild();
    // The same texts are read again under the new type: a mask of all zeros shows EXT as 0 for
    // type 0, 1 for type 1 and X for type 2.
    EditsChanged(m_codeText, m_maskText);
}

const AccFilterCalcState& CAccFilterCalc::Accept() {
    if (m_state.Custom) ReadAccEdits(m_codeText, m_maskText, m_state.FrameType, &m_state.Code, &m_state.Mask);
    return m_state;
}
