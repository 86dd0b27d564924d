#pragma once
// Classic acceptance filters (code and mask of the CAN controller, REM in bit
// 31, EXT in bit 30, the standard ID in bits 29-19 or the extended ID in bits
// 29-1): their kinds and descriptions, the list limit of the filter page, and
// the filter calculator as a state class that its dialog only mirrors.
#include "app/pages/logic/AccMaskCells.h"
#include "foundation/ComboItem.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int kAccFilterMaxConditions = 8;

// Kinds of a pair.
enum AccFilterKind : int {
    AccKindAll = 0,          // 359 receive everything
    AccKindStdId = 1,        // 360 one standard ID
    AccKindExtId = 2,        // 361 one extended ID
    AccKindStdFree = 3,      // 362 standard frames, ID and REM set freely
    AccKindExtFree = 4,      // 363 extended frames, ID and REM set freely
    AccKindCustom = 5,       // 364 frame format not compared
};
int ClassifyAccCodeMask(std::uint32_t code, std::uint32_t mask);
// The kind's text; kinds 1 and 2 carry the identifier in decimal and hexadecimal.
std::wstring DescribeAccCodeMask(std::uint32_t code, std::uint32_t mask);
// The standard (bits 29-19) and extended (bits 29-1) identifier of a word.
inline std::uint32_t AccStdId(std::uint32_t word) { return (word >> 19) & 0x7FF; }
inline std::uint32_t AccExtId(std::uint32_t word) { return (word >> 1) & 0x1FFFFFFF; }

// A masked hex edit's text as a number: blanks trimmed, '_' read as '0', hexadecimal
// digits up to the first other character; 0 when nothing reads.
std::uint32_t ReadMaskedHex(const std::wstring& text);
// "%08X".
std::wstring AccWordText(std::uint32_t word);
// Adding a condition to a list of count rows: 365 from 8 rows on, else 0.
UINT CheckAccFilterAdd(int count);
// 365 with the limit put in.
std::wstring AccFilterFullMessage();

// Calculator ------------------------------------------------------------------------------
struct AccFilterCalcState {
    std::int32_t Mode = 0;       // 0..4, the mode table
    std::int32_t Custom = 0;     // code and mask typed directly
    std::int32_t SpecId = -1;    // the submitted identifier, -1 when none
    std::int32_t FrameType = 0;  // 0 standard, 1 extended, 2 both
    std::uint32_t Code = 0;
    std::uint32_t Mask = 0;
};
// Start state of a pair: kinds 2 and 4 extended with the ID of bits 29-1; kind 5 custom,
// both frame types, mode 0, no ID; others standard with the ID of bits 29-19; mode = kind.
AccFilterCalcState MakeAccFilterCalcState(std::uint32_t code, std::uint32_t mask);

// Modes (1022): 0 459 .. 4 463. Frame types (1008): 0 449, 1 450, 2 464.
std::span<const ComboItem> AccCalcModeTable();
std::span<const ComboItem> AccCalcFrameTypeTable();
// The two edits read with the frame type: 0 compares EXT as 0, 1 as 1, 2 leaves it out.
void ReadAccEdits(const std::wstring& codeText, const std::wstring& maskText, int frameType,
                  std::uint32_t* code, std::uint32_t* mask);

class CAccFilterCalc {
public:
    // The dialog as it opens on a start state.
    explicit CAccFilterCalc(const AccFilterCalcState& start);

    const AccFilterCalcState& State() const { return m_state; }

    // What the controls show.
    int ShownMode() const;  // 1022: in custom mode 3 for standard frames, else 4
    bool ModeListEnabled() const { return !m_state.Custom; }
    bool FrameTypeEnabled() const { return m_state.Custom != 0; }  // and the edits writable
    bool IdControlsShown() const { return !m_state.Custom && (m_state.Mode == 1 || m_state.Mode == 2); }
    bool ReportEnabled() const { return !m_state.Custom && (m_state.Mode == 3 || m_state.Mode == 4); }
    const std::vector<AccMaskCell>& Cells() const { return m_cells; }
    // The mode whose layout the report shows (in custom mode the shown mode).
    int LayoutMode() const { return m_state.Custom ? ShownMode() : m_state.Mode; }
    const std::wstring& IdText() const { return m_idText; }
    const std::wstring& CodeText() const { return m_codeText; }
    const std::wstring& MaskText() const { return m_maskText; }

    // A new mode in 1022 (ignored in custom mode, where the list is disabled).
    void SelectMode(int mode);
    // Submit of the identifier text: 0 when taken, else 465 (mode 1) or 466; the
    // cleaned text stays in IdText either way.
    UINT Submit(const std::wstring& text);
    // A click on cell index of Cells(); false when the cell is inert.
    bool ClickCell(size_t index);
    // The custom box.
    void SetCustom(bool on);
    // Custom mode: the user changed the edits or the frame type.
    void EditsChanged(const std::wstring& codeText, const std::wstring& maskText);
    void SelectFrameType(int frameType);
    // OK: the final state (in custom mode the edits read with the frame type).
    const AccFilterCalcState& Accept();

private:
    void Rebuild();
    void ShowPair(std::uint32_t code, std::uint32_t mask);
    void ShowStatePairInEdits();

    AccFilterCalcState m_state;
    std::vector<AccMaskCell> m_cells;
    std::wstring m_idText;
    std::wstring m_codeText;
    std::wstring m_maskText;
};
