/*
 * Answers what the calculator needs to know about a device: which timing calculator to create, its
 * SJW limits, clocks, rates and capabilities. The data sits in one constant table, and callers
 * address a device by its row number, not by its type id. Most queries go from the row to its type
 * id and then to the first row with that id, so an unknown row takes a defined fallback instead of
 * failing. The option lists are built as text with one entry per line and stored in a base::Value.
 */
#include "bittimer/calc/BitTimerFactory.h"

#include <string>
#include <vector>

#include "bittimer/calc/BitTimerBORDIXFDBitTiming.h"
#include "bittimer/calc/BitTimerCANFDGeneral.h"
#include "bittimer/calc/BitTimerNxpArm.h"
#include "bittimer/calc/BitTimerORBUSFDBitTiming.h"
#include "bittimer/calc/BitTimerSJA1000.h"
#include "bittimer/calc/BitTimerTERVIX.h"
#include "platform/NumText.h"

namespace {

// clang-format off
constexpr DeviceKindRow kRows[BitTimerFactory::kRowCount] = {
    {6, "SERRA", 1, 0, 1, 3, 3, 1, 16},
    {8, "ZENTRA", 1, 0, 1, 3, 3, 1, 16},
    {37, "TERVIX-KA1", 3, 0, 1, 3, 3, 1, 24},
    {32, "TERVIX-KX", 3, 0, 1, 3, 3, 1, 24},
    {33, "TERVIX-KB", 4, 0, 1, 3, 3, 1, 48},
    {909, "TERVIXFD-PBX", 7, 1, 0, 32, 8, 1, 40},
    {906, "SPANRA", 2, 0, 1, 3, 3, 1, 16},
    {907, "SPANRA+", 2, 0, 1, 3, 3, 1, 60},
    {900, "SPANRAFD", 6, 1, 0, 127, 15, 0, 60},
    {908, "MOLDRA-A", 2, 0, 1, 3, 3, 1, 24},
    {44, "MOLDRAFD-A", 6, 1, 0, 127, 15, 1, 60},
    {48, "QUORIX_TCP", 7, 1, 0, 32, 8, 1, 40},
    {49, "QUORIX_UDP", 7, 1, 0, 32, 8, 1, 40},
    {50, "AIRIX-A_TCP", 7, 1, 0, 32, 8, 1, 40},
    {51, "AIRIX-A_UDP", 7, 1, 0, 32, 8, 1, 40},
    {66, "AIRIX-B_TCP", 7, 1, 0, 32, 8, 1, 40},
    {67, "AIRIX-B_UDP", 7, 1, 0, 32, 8, 1, 40},
    {52, "QUORIX-B_TCP", 7, 1, 0, 32, 8, 1, 40},
    {53, "QUORIX-B_UDP", 7, 1, 0, 32, 8, 1, 40},
    {55, "QUORIX-A_TCP", 7, 1, 0, 32, 8, 1, 40},
    {56, "QUORIX-A_UDP", 7, 1, 0, 32, 8, 1, 40},
    {57, "QUORIX-C_TCP", 7, 1, 0, 32, 8, 1, 40},
    {58, "QUORIX-C_UDP", 7, 1, 0, 32, 8, 1, 40},
    {54, "VELMIX-A", 8, 1, 0, 127, 15, 1, 60},
    {901, "TRESSA-F1", 2, 0, 1, 3, 3, 1, 16},
    {902, "TRESSA-F2", 2, 0, 1, 3, 3, 1, 16},
    {903, "TRESSA-S1", 2, 0, 1, 3, 3, 1, 16},
    {904, "TRESSA-S2", 1, 0, 1, 3, 3, 1, 16},
    {905, "TRESSA-S3", 1, 0, 1, 3, 3, 1, 16},
    {13, "DINRA-A", 1, 0, 1, 3, 3, 1, 16},
    {23, "EG20T-CAN", 1, 0, 1, 3, 3, 1, 16},
    {9, "BUSKA-A", 1, 0, 1, 3, 3, 1, 16},
    {10, "BUSKA-B", 1, 0, 1, 3, 3, 1, 16},
    {11, "STAKRA-A", 1, 0, 1, 3, 3, 1, 16},
    {15, "STAKRA-B", 1, 0, 1, 3, 3, 1, 16},
    {30, "BORDIX-A1", 1, 0, 1, 3, 3, 1, 16},
    {19, "BORDIX-A2", 2, 0, 1, 3, 3, 1, 36},
    {22, "BORDIX-A3", 2, 0, 1, 3, 3, 1, 36},
    {7, "BORDIX-B1", 1, 0, 1, 3, 3, 1, 16},
    {1, "BORDIX-B2", 1, 0, 1, 3, 3, 1, 16},
    {2, "BORDIX-C1", 1, 0, 1, 3, 3, 1, 16},
    {5, "BORDIX-C2", 1, 0, 1, 3, 3, 1, 16},
    {16, "BORDIX-C3", 1, 0, 1, 3, 3, 1, 16},
    {14, "BORDIX-C4", 1, 0, 1, 3, 3, 1, 16},
    {27, "BORDIXE-A1", 1, 0, 1, 3, 3, 1, 16},
    {28, "BORDIXE-A2", 1, 0, 1, 3, 3, 1, 16},
    {29, "BORDIXE-A3", 1, 0, 1, 3, 3, 1, 16},
    {24, "BORDIXE-B1", 1, 0, 1, 3, 3, 1, 16},
    {18, "BORDIXE-B2", 1, 0, 1, 3, 3, 1, 16},
    {39, "BORDIXFD-A", 5, 1, 0, 127, 15, 1, 80},
    {60, "BORDIXFD-B", 6, 1, 0, 127, 15, 1, 40},
    {61, "BORDIXFD-C", 6, 1, 0, 127, 15, 1, 40},
    {62, "BORDIXFD-MINI", 6, 1, 0, 127, 15, 1, 40},
    {63, "BORDIXFD-M2", 6, 1, 0, 127, 15, 1, 40},
    {62, "BORDIXFD-D", 6, 1, 0, 127, 15, 1, 40},
    {3, "ORBUS-A", 1, 0, 1, 3, 3, 1, 16},
    {4, "ORBUS-B", 1, 0, 1, 3, 3, 1, 16},
    {20, "ORBUS-C", 2, 0, 1, 3, 3, 1, 36},
    {21, "ORBUS-D", 2, 0, 1, 3, 3, 1, 36},
    {34, "ORBUS-E", 1, 0, 1, 3, 3, 1, 16},
    {42, "ORBUSFD-A", 6, 1, 0, 127, 15, 0, 60},
    {41, "ORBUSFD-B", 6, 1, 0, 127, 15, 0, 60},
    {43, "ORBUSFD-MINI", 6, 1, 0, 127, 15, 0, 60},
    {59, "ORBUSFD-C", 7, 1, 0, 32, 8, 1, 40},
    {77, "TERVIXFD_PA", 9, 1, 0, 128, 16, 1, 80},
};
// clang-format on

constexpr int kGeneralClocks[] = {90, 80, 60, 48, 36, 30, 24, 20, 16, 12};
constexpr int kShortClocks[] = {90, 60, 30, 20, 12};
// The first eight form the short list.
constexpr int kRates[] = {1000, 800, 500, 250, 125, 100, 50, 40, 25, 20, 10, 5};
// Cuts the list after 40, so 25, 20, 10 and 5 are left out. Inserting a rate among the first eight
// shifts this cut.
constexpr int kShortRateCount = 8;
constexpr int kDataPhaseRates[] = {8000, 5000, 4000, 2000};

// Gives 0 for a row outside the table. No table row may use 0 as its type id, or unknown rows
// would start to match it.
int OwnTypeId(int row) {
    const DeviceKindRow* r = BitTimerFactory::Row(row);
    return r ? r->typeId : 0;
}

// Attributes are read from the first row that carries the given row's type id,
// so rows sharing a type id answer alike. Type id 0 (outside the table) has none.
const DeviceKindRow* Match(int row) {
    const int typeId = OwnTypeId(row);
    // Type id 62 occurs twice: BORDIXFD-D is answered from the BORDIXFD-MINI row, so editing only
    // the later row would have no effect on these queries.
    for (const DeviceKindRow& r : kRows)
        if (r.typeId == typeId) return &r;
    return nullptr;
}

// The separator goes in front of each entry but the first, so the text has no trailing line break.
// An empty entry at the very start would vanish and shift the lines after it.
void AppendLine(std::string& text, const std::string& entry) {
    if (!text.empty()) text += '\n';
    text += entry;
}

void AppendNumbers(std::string& text, const int* first, const int* last) {
    for (const int* v = first; v != last; ++v) AppendLine(text, plat::Format("%d", *v));
}

// Returns 1 in every case, so the getters that end here do not report an unknown row through their
// return value.
int StoreText(const std::string& text, base::Value& out) {
    out.Str(text.c_str());
    return 1;
}

}  // namespace

// Created on the first call and shared from then on. The queries read only constant tables, so the
// order of calls does not matter.
const BitTimerFactory& BitTimerFactory::Instance() {
    static const BitTimerFactory instance;
    return instance;
}

// The bounds check for row numbers: a negative or too large row gives a null pointer. The pointer
// refers to the static table and must not be deleted.
const DeviceKindRow* BitTimerFactory::Row(int row) { return row >= 0 && row < kRowCount ? &kRows[row] : nullptr; }

// Each call makes a new calculator that the caller owns. The result is null for a row outside the
// table. Kinds 1 to 4 ignore `dataPhase`; 5 and 6 choose a class by it, and 7 to 9 pass it to the
// constructor.
std::unique_ptr<IBitTimer> BitTimerFactory::CreateCalculator(int row, bool dataPhase) const {
    const DeviceKindRow* r = Match(row);
    switch (r ? r->calcKind : 0) {
    case 1: return std::make_unique<BitTimerSJA1000>();
    case 2: return std::make_unique<BitTimerNxpArm>();
    case 3: return std::make_unique<BitTimerTERVIX>();
    case 4: return std::make_unique<BitTimerTERVIXMini>();
    case 5:
        if (dataPhase) return std::make_unique<BitTimerBORDIXFDDBitTiming>();
        return std::make_unique<BitTimerBORDIXFDABitTiming>();
    case 6:
        if (dataPhase) return std::make_unique<BitTimerORBUSFDDBitTiming>();
        return std::make_unique<BitTimerORBUSFDABitTiming>();
    case 7: return std::make_unique<BitTimerCANFDGeneral>(dataPhase);
    case 8: return std::make_unique<BitTimerCANFDGeneralVELMIX>(dataPhase);
    case 9: return std::make_unique<BitTimerTERVIXFD>(dataPhase);
    default: return nullptr;
    }
}

int BitTimerFactory::GetMaxSjw(int row, bool dataPhase) const {
    const DeviceKindRow* r = Match(row);
    // An unknown row gets the same limit as the classic CAN rows.
    if (!r) return 3;
    return dataPhase ? r->maxSjwData : r->maxSjwNominal;
}

namespace {
// The general CAN FD calculators (kinds 7 to 9) take SJW as its length in time
// quanta; the others take the register value, one less than the length.
bool CountsSjwInQuanta(const DeviceKindRow* r) { return r && r->calcKind >= 7 && r->calcKind <= 9; }
}  // namespace

// Also true for an unknown row, which fits the register values 0 to 3 that GetSjwOptions lists for
// it.
bool BitTimerFactory::ShowSjwPlusOne(int row) const { return !CountsSjwInQuanta(Match(row)); }

// Returns the clock of the table row even if the device lets the user choose one; SPANRAFD gives
// 60, for example. Only an unknown row gives 0.
int BitTimerFactory::GetFixedClock(int row) const {
    const DeviceKindRow* r = Match(row);
    return r ? r->clockMHz : 0;
}

int BitTimerFactory::RowOfTypeId(int typeId) const {
    for (int i = 0; i < kRowCount; ++i)
        if (kRows[i].typeId == typeId) return i;
    // An unknown type id falls back to the first row, so the caller cannot tell it from a real
    // match there. For 62 the search ends at BORDIXFD-MINI.
    return 0;
}

bool BitTimerFactory::IsFd(int row) const {
    const DeviceKindRow* r = Match(row);
    return r && r->isFd != 0;
}

bool BitTimerFactory::SupportsTripleSampling(int row) const {
    const DeviceKindRow* r = Match(row);
    return r && r->tripleSampling != 0;
}

bool BitTimerFactory::IsTypeIdIn38To40(int row) const {
    const int id = OwnTypeId(row);
    return id >= 38 && id <= 40;
}

bool BitTimerFactory::IsTypeIdIn41To43(int row) const {
    const int id = OwnTypeId(row);
    return id >= 41 && id <= 43;
}

bool BitTimerFactory::IsTypeId900(int row) const { return OwnTypeId(row) == 900; }

int BitTimerFactory::GetDeviceNames(base::Value& out) const {
    std::string text;
    // Goes through the table itself, so line n of the text is row n and both rows with type id 62
    // are listed.
    for (const DeviceKindRow& r : kRows) AppendLine(text, r.modelName);
    return StoreText(text, out);
}

int BitTimerFactory::GetSjwOptions(int row, bool dataPhase, base::Value& out) const {
    // A length in quanta starts at 1, a register value at 0. A kind 7 device thus offers 1 to 32
    // in the nominal phase, a kind 6 device 0 to 127.
    const int first = CountsSjwInQuanta(Match(row)) ? 1 : 0;
    const int last = GetMaxSjw(row, dataPhase);
    std::string text;
    for (int v = first; v <= last; ++v) AppendLine(text, plat::Format("%d", v));
    return StoreText(text, out);
}

int BitTimerFactory::GetClockOptions(int row, base::Value& out) const {
    std::string text;
    const DeviceKindRow* r = Match(row);
    // A fixed clock leaves a single option. The table rows without one have type id 900 or 41 to
    // 43 and take the short list, so the general list currently serves only rows outside the
    // table.
    if (r && r->fixedClock) {
        AppendLine(text, plat::Format("%d", r->clockMHz));
    } else if (IsTypeIdIn41To43(row) || IsTypeId900(row)) {
        AppendNumbers(text, std::begin(kShortClocks), std::end(kShortClocks));
    } else {
        AppendNumbers(text, std::begin(kGeneralClocks), std::end(kGeneralClocks));
    }
    return StoreText(text, out);
}

int BitTimerFactory::GetRateOptions(int row, bool dataPhase, base::Value& out) const {
    std::string text;
    // The data phase rates go in front of the nominal ones, which keeps the whole list descending:
    // 8000 down to 2000, then 1000 and below. Type id 900 gets 4 + 8 = 12 entries in the data
    // phase.
    if (dataPhase) AppendNumbers(text, std::begin(kDataPhaseRates), std::end(kDataPhaseRates));
    const int* last = IsTypeId900(row) ? kRates + kShortRateCount : std::end(kRates);
    AppendNumbers(text, kRates, last);
    return StoreText(text, out);
}
