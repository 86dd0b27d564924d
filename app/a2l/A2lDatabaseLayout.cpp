// Memory layout of structured signals: one address and size per element, and with a
// memory image each element's physical value; address, dimension and DAQ queries on top.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/a2l/A2lDatabase.h"
#include "app/a2l/A2lLog.h"

namespace {

using R = A2lResultCode;

// Walks a signal's components in order with one running address, aligning and advancing it per
// component, and records a cell for each element it passes. The walk needs the point count of each
// axis, which can come from another signal, while a dimension query may need the walk to read a
// stored count, so structureData and dimension call each other. Both carry the same Path, which
// turns an endless loop into CONVERSION_ERR. The address query runs the walk without an image and
// picks its answer from the cells, and the DAQ check builds on that address query.
constexpr const char* kStructure = "A2lDatabase::getSignalStructureData";

// Pins an overflowing product to the 64-bit maximum. With plain multiplication 2^33 * 2^31 would
// wrap to 0, and such a size could slip under the cell limit.
std::uint64_t SatMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// Same rule for sums: once the running address or cell count has overflowed it stays at the
// maximum instead of restarting near zero.
std::uint64_t SatAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// Narrows for the 32-bit output fields. 0x100000000 becomes 0xFFFFFFFF, where a bare cast would
// report a size of 0.
std::uint32_t Sat32(std::uint64_t v) {
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// Marks a query as under way for as long as it runs.
class PathEntry {
public:
    // The flag is part of the key because one node may rightly be on the path twice:
    // dimension(axis) can call structureData(axis) to read its stored count. Only the same node
    // with the same kind of query is a cycle. The search runs before the node is added, otherwise
    // each entry would find itself.
    PathEntry(std::vector<std::pair<const A2lSignalNode*, bool>>& path, const A2lSignalNode* node, bool structure)
        : path_(path), cycle_(std::find(path.begin(), path.end(), std::make_pair(node, structure)) != path.end()) {
        if (!cycle_) path_.emplace_back(node, structure);
    }
    // Pops only what this entry pushed; a cycle entry added nothing. This relies on entries ending
    // in reverse order of creation, which holds as long as they are plain locals of the recursive
    // queries.
    ~PathEntry() {
        if (!cycle_) path_.pop_back();
    }
    bool cycle() const { return cycle_; }

private:
    // Refers to the caller's path, which must outlive this entry.
    std::vector<std::pair<const A2lSignalNode*, bool>>& path_;
    bool cycle_;
};

}  // namespace

// Bytes skipped for a reserved item. An unlisted size code gives 0, so the running address stays
// where it is.
std::uint32_t A2lDatabase::reservedSize(int dataSize) {
    switch (dataSize) {
    case SerializeA2l::DS_BYTE: return 1;
    case SerializeA2l::DS_WORD: return 2;
    case SerializeA2l::DS_LONG: return 4;
    default: return 0;
    }
}

// Moves address up to the next boundary for dataType, counted from start and not from address
// zero. With start + 5 and a 4-byte type the remainder is 1, so 3 is added and the result is start
// + 8. Returns false and leaves address alone if it lies before start.
bool A2lDatabase::alignOffset(const A2lModule* module, const A2lRecordLayout* layout, std::uint64_t start,
                              int dataType, std::uint64_t& address) const {
    const A2lModCommon* common = module ? &module->modCommon : nullptr;
    std::uint64_t natural = 1;
    std::uint64_t configured = 1;
    // Picks the configured alignment by precedence: the record layout's own value, then the
    // module-wide one, then the type's size. The member pointers let one body serve each type
    // group.
    auto pick = [&](std::uint64_t size, bool A2lRecordLayout::*lv, std::uint32_t A2lRecordLayout::*lf,
                    bool A2lModCommon::*cv, std::uint32_t A2lModCommon::*cf) {
        natural = size;
        if (layout && layout->*lv) configured = layout->*lf;
        else if (common && common->*cv) configured = common->*cf;
        else configured = size;
    };
    using L = A2lRecordLayout;
    using C = A2lModCommon;
    switch (dataType) {
    case SerializeA2l::DT_UWORD:
    case SerializeA2l::DT_SWORD:
        pick(2, &L::alignmentWordValid, &L::alignmentWord, &C::alignmentWordValid, &C::alignmentWord);
        break;
    case SerializeA2l::DT_ULONG:
    case SerializeA2l::DT_SLONG:
        pick(4, &L::alignmentLongValid, &L::alignmentLong, &C::alignmentLongValid, &C::alignmentLong);
        break;
    case SerializeA2l::DT_FLOAT32:
        pick(4, &L::alignmentFloat32IeeeValid, &L::alignmentFloat32Ieee, &C::alignmentFloat32IeeeValid,
             &C::alignmentFloat32Ieee);
        break;
    case SerializeA2l::DT_A_UINT64:
    case SerializeA2l::DT_A_INT64:
        pick(8, &L::alignmentInt64Valid, &L::alignmentInt64, &C::alignmentInt64Valid, &C::alignmentInt64);
        break;
    case SerializeA2l::DT_FLOAT64:
        pick(8, &L::alignmentFloat64IeeeValid, &L::alignmentFloat64Ieee, &C::alignmentFloat64IeeeValid,
             &C::alignmentFloat64Ieee);
        break;
    // Other types keep alignment 1 and so are never moved.
    default: break;
    }
    // A configured value can loosen the alignment but not raise it above the type's size: 2 for a
    // 4-byte type gives 2, while 8 gives 4.
    std::uint64_t alignment = std::min(natural, configured);
    // A configured 0 would otherwise divide by zero in the remainder below.
    if (alignment == 0) alignment = 1;
    if (address < start) return false;
    const std::uint64_t rest = (address - start) % alignment;
    if (rest != 0) address = SatAdd(address, alignment - rest);
    return true;
}

A2lResultCode A2lDatabase::getSignalStructureData(const A2lSignalNode* node, const std::uint8_t* bytes,
                                                  std::size_t length, A2lStructureData& out) const {
    // A query from outside starts with an empty path; nested queries must go through structureData
    // and hand on their own path, or cycles would go unnoticed.
    Path path;
    return structureData(node, bytes, length, out, path);
}

// Fills out with one entry per component, in component order, each holding rows of cells. Without
// bytes the cells carry only address and size, and a layout that stores an axis count fails with
// PARAM_IN. On an error return, out may be partly filled.
A2lResultCode A2lDatabase::structureData(const A2lSignalNode* node, const std::uint8_t* bytes, std::size_t length,
                                         A2lStructureData& out, Path& path) const {
    if (!node) return R::PARAM_IN;
    // Past this point there is at least one component, which the front() fallback near the end
    // depends on.
    if (node->components.empty()) return R::NOT_SUPPORT;
    PathEntry entry(path, node, true);
    if (entry.cycle()) {
        LogA2lError(kStructure, __LINE__, "%s axis refers back to the signal!", node->name.c_str());
        return R::CONVERSION_ERR;
    }
    const A2lModule* module = moduleOfSignal(node);
    const A2lRecordLayout* layout = recordLayoutOfSignal(node);
    if (!layout) return R::RECORD_LAYOUT_ERR;

    std::uint32_t start32 = 0;
    std::int32_t extension = 0;
    getSignalStartAddress(node, start32, extension);
    // Widened to 64 bits so that address sums past 4 GiB do not wrap during the walk; cells narrow
    // the address again.
    const std::uint64_t start = start32;

    const A2lCharacteristic* chara = node->characteristic();
    // Row direction stands for axis-point signals, which have no function values, and for
    // characteristics whose layout leaves the mode unknown.
    int indexMode = SerializeA2l::RLIM_ROW_DIR;
    if (chara) {
        if (!layout->fncValues.valid) return R::RECORD_LAYOUT_ERR;
        if (layout->fncValues.indexMode != SerializeA2l::RLIM_UNKNOWN) indexMode = layout->fncValues.indexMode;
    } else if (!node->axisPts()) {
        return R::NOT_SUPPORT;
    }

    SerializeA2l::ByteOrder byteOrder = SerializeA2l::BO_UNKNOWN;
    A2lResultCode rc = getSignalByteOrder(node, byteOrder);
    if (rc != R::OK || byteOrder == SerializeA2l::BO_UNKNOWN) {
        LogA2lError(kStructure, __LINE__, "%s get byte order failed! ", node->name.c_str());
        return rc != R::OK ? rc : R::FAIL;
    }

    // Either flag means that space is reserved for the maximum number of axis points, so a smaller
    // stored count must not shift the components behind it.
    const bool isStatic = layout->staticRecordLayout || layout->staticAddressOffsets;
    // Points per axis for which space is set aside, keyed from 1: maxima[0] becomes axis 1.
    std::map<int, std::uint64_t> alloc;
    std::vector<std::uint32_t> maxima;
    getSignalMaxAxisPoints(node, maxima);
    for (std::size_t k = 0; k < maxima.size(); ++k) alloc[static_cast<int>(k) + 1] = maxima[k];
    // A fixed count from the layout can only lower the maximum, or supply a missing one. Static
    // layouts keep the maximum because it determines their offsets.
    if (!isStatic) {
        for (const auto& [axis, fix] : layout->fixNoAxisPtsMap) {
            auto it = alloc.find(axis);
            if (it == alloc.end() || fix.numberOfAxisPoints < it->second) alloc[axis] = fix.numberOfAxisPoints;
        }
    }
    for (auto& [axis, n] : alloc) {
        const A2lSignalNode* axisSignal = getAxisSignal(node, axis);
        // A component's dimension is found by laying out its parent, so if the axis is a component
        // of this signal, asking would lead straight back here. Its count comes from the maxima
        // and the walk below.
        if (!axisSignal || axisSignal->kind == A2lSignalKind::Component) continue;
        std::uint64_t count = 0;
        // Asked without an image, since bytes starts at this signal and not at the axis. A count
        // stored in the axis's own memory is therefore not read, and its maximum or fixed count is
        // used.
        rc = dimension(axisSignal, nullptr, count, nullptr, 0, path);
        if (rc == R::CONVERSION_ERR) return rc;  // the axis leads back here
        // On any other error the count found above stays in force.
        if (rc == R::OK) n = count;
    }
    // alloc is the space set aside, actual the points in use. They start equal and can differ only
    // in a static layout, once a stored count has been read.
    std::map<int, std::uint64_t> actual = alloc;

    // Emptied first so that cells from an earlier call cannot survive. The size is fixed before
    // the walk because the alternating modes write into the axis component's entry while handling
    // the function values.
    out.components.clear();
    out.components.resize(node->components.size());
    const A2lAxisPtsXYZ45* xItem = nullptr;
    const A2lAxisPtsXYZ45* yItem = nullptr;
    std::size_t xIndex = 0;
    std::size_t yIndex = 0;
    std::size_t fncIndex = node->components.size();
    // Finds the axis items ahead of the walk, as the function values may come before or after them
    // yet need their type and position. The first item per axis wins.
    for (std::size_t i = 0; i < node->components.size(); ++i) {
        const A2lComponent* c = node->components[i]->component();
        if (!c) continue;
        if (c->kind == A2lComponentKind::FncValues) fncIndex = i;
        if (c->kind != A2lComponentKind::AxisPts) continue;
        const auto* const* item = std::get_if<const A2lAxisPtsXYZ45*>(&c->layoutItem);
        if (!item) continue;
        if (c->axis == 1 && !xItem) xItem = *item, xIndex = i;
        if (c->axis == 2 && !yItem) yItem = *item, yIndex = i;
    }

    std::uint64_t cells = 0;
    // Counts cells over the whole signal, not per component, and is called before the rows grow,
    // so an oversized count is refused before its cells are created.
    auto reserveCells = [&](std::uint64_t n) {
        cells = SatAdd(cells, n);
        if (cells <= kMaxStructureCells) return true;
        LogA2lError(kStructure, __LINE__, "%s has too many elements!", node->name.c_str());
        return false;
    };
    // The image from `addr` on: a pointer and the bytes left (none past the end).
    auto at = [&](std::uint64_t addr, std::size_t& left) -> const std::uint8_t* {
        const std::uint64_t off = addr - start;
        if (!bytes || addr < start || off >= length) {
            left = 0;
            return nullptr;
        }
        left = length - static_cast<std::size_t>(off);
        return bytes + off;
    };
    // Cell for one function value, converted with the signal's own rules. If the conversion fails,
    // the cell keeps its default value and the walk goes on.
    auto valueCell = [&](std::uint64_t addr, std::uint32_t size) {
        A2lDataCell cell;
        cell.address = static_cast<std::uint32_t>(addr);
        cell.size = size;
        if (bytes) {
            std::size_t left = 0;
            const std::uint8_t* p = at(addr, left);
            double v = 0.0;
            if (calcSignalPhysicsValue(node, p, left, v) == R::OK) cell.value.d = v;
        }
        return cell;
    };
    // Cell for one axis point. The raw value is decoded with the signal's byte order and then
    // converted with the rule of that axis; if that conversion fails, the raw number is kept.
    auto axisCell = [&](std::uint64_t addr, SerializeA2l::DataType dataType, int axis) {
        A2lDataCell cell;
        cell.address = static_cast<std::uint32_t>(addr);
        cell.size = dataTypeSize(dataType);
        if (bytes) {
            std::size_t left = 0;
            const std::uint8_t* p = at(addr, left);
            const double raw = getInternalValue(byteOrder, dataType, p, left);
            double phys = raw;
            if (getPhyValueByCompuMethod(raw, getSignalConversion(node, axis), node->module, phys) != R::OK) phys = raw;
            cell.value.d = phys;
        }
        return cell;
    };

    std::uint64_t addr = start;
    // Order matters: a stored axis count shapes only the components that come after it in this
    // loop.
    for (std::size_t i = 0; i < node->components.size(); ++i) {
        const A2lComponent* comp = node->components[i]->component();
        if (!comp) return R::NOT_SUPPORT;
        // With an image, a component starting at or past its end stops the walk. Without one, the
        // layout is computed to the end.
        if (bytes && addr - start >= length) return R::DATA_BUFFER_TOO_SMALL;
        auto& rows = out.components[i];
        const SerializeA2l::DataType entryType = comp->dataType();
        const std::uint32_t entrySize = dataTypeSize(entryType);
        switch (comp->kind) {
        case A2lComponentKind::FncValues: {
            const SerializeA2l::CharaType type = chara ? chara->type : SerializeA2l::CT_UNKNOWN;
            if (type == SerializeA2l::CT_VALUE) {
                alignOffset(module, layout, start, entryType, addr);
                if (!reserveCells(1)) return R::FAIL;
                rows.push_back({valueCell(addr, entrySize)});
                addr = SatAdd(addr, entrySize);
            } else if (type == SerializeA2l::CT_VAL_BLK) {
                alignOffset(module, layout, start, entryType, addr);
                std::vector<std::uint32_t> dims;
                // Only the dimensions are wanted here, hence no count.
                getElementCount(node, &dims, nullptr);
                if (dims.empty()) {
                    LogA2lError(kStructure, __LINE__, "%s VAL_BLK length is 0!", node->name.c_str());
                    return R::FAIL;
                }
                // Rows of dims[0] elements; every further dimension adds rows.
                std::uint64_t rowCount = 1;
                // Dimensions {4, 3, 2} give 3 * 2 = 6 rows of 4 cells, laid out one after another
                // without gaps.
                for (std::size_t k = 1; k < dims.size(); ++k) rowCount = SatMul(rowCount, dims[k]);
                if (!reserveCells(SatMul(rowCount, dims[0]))) return R::FAIL;
                for (std::uint64_t r = 0; r < rowCount; ++r) {
                    auto& row = rows.emplace_back();
                    row.reserve(dims[0]);
                    for (std::uint32_t k = 0; k < dims[0]; ++k) {
                        row.push_back(valueCell(addr, entrySize));
                        addr += entrySize;
                    }
                }
            } else if (type == SerializeA2l::CT_ASCII) {
                alignOffset(module, layout, start, entryType, addr);
                std::uint64_t count = 0;
                getElementCount(node, nullptr, &count);
                if (count == 0) {
                    LogA2lError(kStructure, __LINE__, "%s ASCII length is 0!", node->name.c_str());
                    return R::FAIL;
                }
                const std::uint64_t total = SatMul(count, entrySize);
                // A text is a single cell, however long, and its size spans all characters.
                A2lDataCell cell;
                cell.valueKind = A2lDataCell::Text;
                cell.value.u = 0;
                cell.address = static_cast<std::uint32_t>(addr);
                cell.size = Sat32(total);
                if (bytes) {
                    std::size_t left = 0;
                    const std::uint8_t* p = at(addr, left);
                    // The text must lie in the image completely, as the search below reads up to
                    // total bytes.
                    if (!p || left < total) return R::DATA_BUFFER_TOO_SMALL;
                    const auto* text = reinterpret_cast<const char*>(p);
                    // Stops at the first NUL, or takes all bytes if there is none. The bytes
                    // "AB\0D" give the text "AB", while the cell's size stays 4.
                    cell.text.assign(text, std::find(text, text + total, '\0'));
                }
                if (!reserveCells(1)) return R::FAIL;
                rows.push_back({std::move(cell)});
                addr = SatAdd(addr, total);
            } else {
                SerializeA2l::DataType dataType = SerializeA2l::DT_UNKNOWN;
                rc = getSignalDataType(node, dataType);
                if (rc != R::OK) {
                    LogA2lError(kStructure, __LINE__, "%s, get data type failed! ", node->name.c_str());
                    return rc;
                }
                alignOffset(module, layout, start, dataType, addr);
                const std::uint64_t f = dataTypeSize(dataType);
                // An axis without an entry counts as one point, so a curve with 8 points becomes
                // one row of 8 values.
                auto count = [](const std::map<int, std::uint64_t>& m, int axis) {
                    auto it = m.find(axis);
                    return it == m.end() ? std::uint64_t{1} : it->second;
                };
                const std::uint64_t xA = count(actual, 1), yA = count(actual, 2);
                const std::uint64_t xL = count(alloc, 1), yL = count(alloc, 2);
                // Distance between neighbouring lines in memory. With 3 of 5 x points in use, a
                // static record layout starts the second row 5 elements in, other layouts 3
                // elements in.
                const std::uint64_t xS = layout->staticRecordLayout ? xL : xA;
                const std::uint64_t yS = layout->staticRecordLayout ? yL : yA;
                if (!reserveCells(SatMul(xA, yA))) return R::FAIL;
                const std::uint64_t s = addr;
                // Rows always run over y and cells over x, whatever the order in memory;
                // cellAddress alone knows the index mode. Callers can thus read a cell as row y,
                // column x in each mode.
                auto fillValues = [&](auto cellAddress) {
                    for (std::uint64_t y = 0; y < yA; ++y) {
                        auto& row = rows.emplace_back();
                        row.reserve(xA);
                        for (std::uint64_t x = 0; x < xA; ++x)
                            row.push_back(valueCell(cellAddress(x, y), static_cast<std::uint32_t>(f)));
                    }
                };
                if (indexMode == SerializeA2l::RLIM_ROW_DIR) {
                    // With 3 x points, 2 y points and 2-byte values, the cell x = 1, y = 1 lies at
                    // (1 * 3 + 1) * 2 = 8 bytes from s.
                    fillValues([&](std::uint64_t x, std::uint64_t y) { return s + (y * xS + x) * f; });
                    // Advances over the allocated space, not just the points in use, so the next
                    // component is found behind unused slots.
                    addr = SatAdd(s, SatMul(SatMul(xL, yL), f));
                } else if (indexMode == SerializeA2l::RLIM_COLUMN_DIR) {
                    // Here y runs fastest: in the same 3 by 2 example, x = 1, y = 1 lies at (1 * 2
                    // + 1) * 2 = 6 bytes from s.
                    fillValues([&](std::uint64_t x, std::uint64_t y) { return s + (x * yS + y) * f; });
                    addr = SatAdd(s, SatMul(SatMul(xL, yL), f));
                } else if (indexMode == SerializeA2l::RLIM_ALTERNATE_WITH_X ||
                           indexMode == SerializeA2l::RLIM_ALTERNATE_WITH_Y) {
                    const bool withX = indexMode == SerializeA2l::RLIM_ALTERNATE_WITH_X;
                    const char* modeName = withX ? "ALTERNATE_WITH_X" : "ALTERNATE_WITH_Y";
                    // A curve has no y axis to alternate with, so it is accepted only with X,
                    // where each group holds one value.
                    const bool typeOk = type == SerializeA2l::CT_MAP || (withX && type == SerializeA2l::CT_CURVE);
                    if (!typeOk) {
                        LogA2lError(kStructure, __LINE__, "%s IndexMode = %s, but signal type not support!",
                                    node->name.c_str(), modeName);
                        return R::FAIL;
                    }
                    const A2lAxisPtsXYZ45* item = withX ? xItem : yItem;
                    if (!item) {
                        LogA2lError(kStructure, __LINE__, "%s IndexMode = %s, but axis %s not in layout!",
                                    node->name.c_str(), modeName, withX ? "X" : "Y");
                        return R::FAIL;
                    }
                    // Groups of one axis point and the values that go with it, per x (per y).
                    const std::uint64_t ps = dataTypeSize(item->dataType);
                    // The positions in the record layout decide whether a group opens or closes
                    // with its axis point.
                    const bool pointFirst = item->position < layout->fncValues.position;
                    const std::uint64_t groupValues = withX ? yS : xS;
                    const std::uint64_t groups = withX ? xA : yA;
                    // With 2 values of 2 bytes and a 2-byte point, a group takes 6 bytes. For g =
                    // 1 the point lies at s + 6 if it comes first, otherwise behind its values at
                    // s + 10.
                    auto pointAddress = [&](std::uint64_t g) {
                        return pointFirst ? s + (groupValues * f + ps) * g : s + (g + 1) * groupValues * f + g * ps;
                    };
                    // Counterpart of pointAddress for value k of group g. In the same example the
                    // values of group 1 lie at s + 8 and s + 10 behind the point, or at s + 6 and
                    // s + 8 ahead of it.
                    auto valueAddress = [&](std::uint64_t g, std::uint64_t k) {
                        return pointFirst ? s + (groupValues * f + ps) * g + ps + k * f
                                          : s + (g * groupValues + k) * f + g * ps;
                    };
                    // The group index is x when alternating with X and y when alternating with Y,
                    // hence the swapped arguments.
                    if (withX) fillValues([&](std::uint64_t x, std::uint64_t y) { return valueAddress(x, y); });
                    else fillValues([&](std::uint64_t x, std::uint64_t y) { return valueAddress(y, x); });
                    // The axis points count towards the limit on top of the values reserved above.
                    if (!reserveCells(groups)) return R::FAIL;
                    // The points go into the axis component's own entry, because the AxisPts case
                    // skips this axis in alternating modes.
                    auto& axisRows = out.components[withX ? xIndex : yIndex];
                    axisRows.clear();
                    auto& points = axisRows.emplace_back();
                    for (std::uint64_t g = 0; g < groups; ++g)
                        points.push_back(axisCell(pointAddress(g), item->dataType, withX ? 1 : 2));
                    const std::uint64_t groupsAllocated = withX ? xL : yL;
                    const std::uint64_t valuesAllocated = withX ? yL : xL;
                    // Three allocated groups of 2 two-byte values and a two-byte point take (2 * 2
                    // + 2) * 3 = 18 bytes.
                    addr = SatAdd(s, SatMul(SatAdd(SatMul(valuesAllocated, f), ps), groupsAllocated));
                } else {
                    LogA2lError(kStructure, __LINE__, "%s index mode %d not support!", node->name.c_str(), indexMode);
                    return R::NOT_SUPPORT;
                }
            }
            break;
        }
        case A2lComponentKind::NoAxisPts: {
            // The count is stored in memory, so the layout behind it is unknown without an image.
            // storedAxisCount expects this failure and then keeps the maximum.
            if (!bytes) return R::PARAM_IN;
            alignOffset(module, layout, start, entryType, addr);
            std::size_t left = 0;
            const std::uint8_t* p = at(addr, left);
            // The raw number is used, without a conversion rule, because it is a count.
            const double v = getInternalValue(byteOrder, entryType, p, left);
            A2lDataCell cell;
            cell.value.d = v;
            cell.address = static_cast<std::uint32_t>(addr);
            cell.size = entrySize;
            if (!reserveCells(1)) return R::FAIL;
            rows.push_back({cell});
            addr = SatAdd(addr, entrySize);
            auto it = alloc.find(comp->axis);
            // A count outside 0 to the allocated points, or NaN, is shown in its cell but ignored
            // for the layout. With 16 allocated, 5 is taken over and 20 leaves 16 in place.
            if (it != alloc.end() && v >= 0.0 && v <= static_cast<double>(it->second)) {
                const auto stored = static_cast<std::uint64_t>(v);
                // Without static offsets the following components move up to the stored count;
                // with them only the number of points in use changes.
                if (!isStatic) it->second = stored;
                actual[comp->axis] = stored;
            }
            break;
        }
        case A2lComponentKind::AxisPts: {
            if ((indexMode == SerializeA2l::RLIM_ALTERNATE_WITH_X && comp->axis == 1) ||
                (indexMode == SerializeA2l::RLIM_ALTERNATE_WITH_Y && comp->axis == 2))
                break;  // laid out with the values
            auto it = actual.find(comp->axis);
            if (it == actual.end()) {
                LogA2lError(kStructure, __LINE__, "%s no actual axis points!", node->name.c_str());
                return R::FAIL;
            }
            alignOffset(module, layout, start, entryType, addr);
            if (!reserveCells(it->second)) return R::FAIL;
            auto& row = rows.emplace_back();
            for (std::uint64_t k = 0; k < it->second; ++k) {
                row.push_back(axisCell(addr, entryType, comp->axis));
                addr += entrySize;
            }
            const std::uint64_t allocated = alloc.count(comp->axis) ? alloc[comp->axis] : 0;
            // Skips the unused slots of a static layout: 5 points in use out of 16, at 2 bytes
            // each, leave 22 bytes to pass over.
            if (it->second < allocated) addr = SatAdd(addr, SatMul(entrySize, allocated - it->second));
            break;
        }
        case A2lComponentKind::AxisRescaleX: {
            // Rescale pairs only take up space, two elements per pair; no cells are made for them.
            alignOffset(module, layout, start, entryType, addr);
            const auto* const* item = std::get_if<const A2lAxisRescaleX*>(&comp->layoutItem);
            const std::uint64_t pairs = item && *item ? (*item)->maxNumberOfRescalePairs : 0;
            addr = SatAdd(addr, SatMul(SatMul(entrySize, pairs), 2));
            break;
        }
        case A2lComponentKind::Reserved: {
            const auto* const* item = std::get_if<const A2lReserved*>(&comp->layoutItem);
            // Reserved bytes are passed over without aligning first. The next component does its
            // own alignment.
            addr = SatAdd(addr, item && *item ? reservedSize((*item)->dataSize) : 0);
            break;
        }
        default:
            // Remaining kinds take one element of space and get no cells, so getSignalAddress
            // reports size 0 for them.
            alignOffset(module, layout, start, entryType, addr);
            addr = SatAdd(addr, entrySize);
            break;
        }
    }

    if (out.components.size() != node->components.size()) return R::FAIL;
    // A reference has to bind to something, so it falls back to the first entry; haveFnc keeps
    // that fallback from being changed.
    auto& fnc = fncIndex < out.components.size() ? out.components[fncIndex] : out.components.front();
    const bool haveFnc = fncIndex < out.components.size();
    // For a decreasing index, the memory order x2, x1, x0 comes out as x0, x1, x2. The values in
    // each row turn with their points, or the two would no longer match. Each cell keeps its own
    // address.
    if (xItem && xItem->indexOrder == SerializeA2l::IO_INDEX_DECR) {
        for (auto& row : out.components[xIndex]) std::reverse(row.begin(), row.end());
        if (haveFnc)
            for (auto& row : fnc) std::reverse(row.begin(), row.end());
    }
    // For y it is the order of the rows that turns; the cells within a row stay in place. The axis
    // itself is one row, so its cells are reversed.
    if (yItem && yItem->indexOrder == SerializeA2l::IO_INDEX_DECR) {
        for (auto& row : out.components[yIndex]) std::reverse(row.begin(), row.end());
        if (haveFnc) std::reverse(fnc.begin(), fnc.end());
    }
    out.startAddress = start32;
    // The full span from the start, including alignment gaps, reserved bytes and unused static
    // slots.
    out.totalSize = Sat32(addr - start);
    return R::OK;
}

// Accepts a signal by its total size in bytes: a single 4-byte value passes, an 8-byte one does
// not. A signal whose address cannot be determined counts as not capable.
bool A2lDatabase::isSignalDaqCapable(const A2lSignalNode* node) const {
    if (!node || isVirtualSignal(node)) return false;
    A2lSignalAddress address{};
    if (getSignalAddress(node, address) != R::OK) return false;
    return address.size == 1 || address.size == 2 || address.size == 4;
}

// Measurements are sized from their type and element count alone. Anything else is laid out
// through its owner, the parent signal for a component or the node itself.
A2lResultCode A2lDatabase::getSignalAddress(const A2lSignalNode* node, A2lSignalAddress& out) const {
    static const char* const kOrigin = "A2lDatabase::getSignalAddress";
    if (!node) return R::PARAM_IN;
    if (const A2lMeasurement* m = node->measurement()) {
        getSignalStartAddress(node, out.address, out.extension);
        std::uint64_t count = 1;
        getElementCount(node, nullptr, &count);
        out.size = Sat32(SatMul(dataTypeSize(m->dataType), count));
        return R::OK;
    }
    const A2lComponent* comp = node->component();
    const A2lSignalNode* owner = comp ? comp->parentSignal : node;
    if (!owner || owner->variableLayout) return R::PARAM_IN;  // the size depends on ECU memory
    A2lStructureData structure;
    // No image is needed, as only addresses and sizes are read from the result.
    A2lResultCode rc = getSignalStructureData(owner, nullptr, 0, structure);
    if (rc != R::OK) {
        LogA2lError(kOrigin, __LINE__, "%s get structure data failed!", owner->name.c_str());
        return rc;
    }
    // Sets the extension for both cases below, and the address that a component without cells ends
    // up with.
    rc = getSignalStartAddress(owner, out.address, out.extension);
    if (rc != R::OK) {
        LogA2lError(kOrigin, __LINE__, "%s can not get start address!", owner->name.c_str());
        return rc;
    }
    if (node == owner) {
        out.address = structure.startAddress;
        out.size = structure.totalSize;
        return R::OK;
    }
    std::size_t index = owner->components.size();
    // Components are matched by identity, since the position in the owner's list is also the index
    // into the structure's entries.
    for (std::size_t i = 0; i < owner->components.size(); ++i) {
        if (!owner->components[i]->component()) return R::FAIL;
        if (owner->components[i].get() == node) index = i;
    }
    if (index == owner->components.size() || index >= structure.components.size()) return R::FAIL;
    const auto& rows = structure.components[index];
    if (!rows.empty() && !rows.front().empty()) {
        const A2lDataCell& first = rows.front().front();
        out.address = first.address;
        // Takes the rows as a full rectangle: 3 rows of 4 two-byte values give 24 bytes. A text is
        // one cell that already carries its whole length.
        out.size = Sat32(SatMul(SatMul(rows.size(), rows.front().size()), first.size));
    } else {
        out.size = 0;
    }
    return R::OK;
}

A2lResultCode A2lDatabase::getSignalDimension(const A2lSignalNode* node, std::vector<std::uint32_t>* sizes,
                                              std::uint64_t& count, const std::uint8_t* bytes,
                                              std::size_t length) const {
    Path path;
    return dimension(node, sizes, count, bytes, length, path);
}

// Lowers count, which the caller presets to the maximum, to the fixed count of the layout and then
// to the count stored in memory, if the layout has one. Apart from a cycle, it returns OK even
// when the stored count cannot be read.
A2lResultCode A2lDatabase::storedAxisCount(const A2lSignalNode* owner, const A2lRecordLayout* layout, int axis,
                                           std::uint32_t maxAxisPoints, std::uint64_t& count,
                                           const std::uint8_t* bytes, std::size_t length, Path& path) const {
    const auto key = static_cast<SerializeA2l::AXIS>(axis);
    if (auto fix = layout->fixNoAxisPtsMap.find(key); fix != layout->fixNoAxisPtsMap.end())
        count = std::min<std::uint64_t>(count, fix->second.numberOfAxisPoints);
    if (!layout->noAxisPtsMap.count(key)) return R::OK;
    A2lStructureData structure;
    const A2lResultCode rc = structureData(owner, bytes, length, structure, path);
    // A cycle must be passed on; treated like the other errors, it would hide the circular
    // reference behind a plausible maximum.
    if (rc == R::CONVERSION_ERR) return rc;
    if (rc != R::OK) return R::OK;  // the count stays at its maximum
    for (std::size_t i = 0; i < owner->components.size() && i < structure.components.size(); ++i) {
        const A2lComponent* c = owner->components[i]->component();
        if (!c || c->kind != A2lComponentKind::NoAxisPts || c->axis != axis) continue;
        const auto& rows = structure.components[i];
        auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return !r.empty(); });
        if (row == rows.end()) continue;
        const double stored = row->front().asDouble();
        // An implausible count is dropped: with a maximum of 16, a stored 5 is used, while 200 or
        // NaN leaves count as it was.
        if (stored >= 0.0 && stored <= static_cast<double>(maxAxisPoints)) count = static_cast<std::uint64_t>(stored);
        break;
    }
    return R::OK;
}

// Finds the element count and, if sizes is given, the count per axis. Characteristics ask their
// axis signals recursively; axis points and axis components start from the maximum and let
// storedAxisCount lower it.
A2lResultCode A2lDatabase::dimension(const A2lSignalNode* node, std::vector<std::uint32_t>* sizes,
                                     std::uint64_t& count, const std::uint8_t* bytes, std::size_t length,
                                     Path& path) const {
    if (sizes) sizes->clear();
    if (!node) return R::PARAM_IN;
    const A2lCharacteristic* chara = node->characteristic();
    // These have no axes to follow, so they are answered before the path is touched.
    if (node->measurement() ||
        (chara && (chara->type == SerializeA2l::CT_VAL_BLK || chara->type == SerializeA2l::CT_ASCII))) {
        count = 1;
        getElementCount(node, sizes, &count);
        return R::OK;
    }
    PathEntry entry(path, node, false);
    if (entry.cycle()) {
        LogA2lError("A2lDatabase::getSignalDimension", __LINE__, "%s axis refers back to the signal!",
                    node->name.c_str());
        return R::CONVERSION_ERR;
    }
    if (chara) {
        std::uint64_t n[2] = {1, 1};
        for (int axis = 1; axis <= 2; ++axis) {
            std::uint32_t fixed = 0;
            if (isFixAxis(node, axis) && getFixAxisPointCount(node, axis, fixed) == R::OK) n[axis - 1] = fixed;
            // A separate axis signal overrides a fixed axis count. An error there ends the query,
            // since a guessed axis would give a wrong product.
            if (const A2lSignalNode* axisSignal = getAxisSignal(node, axis)) {
                std::uint64_t c = 0;
                const A2lResultCode rc = dimension(axisSignal, nullptr, c, bytes, length, path);
                if (rc != R::OK) return rc;
                n[axis - 1] = c;
            }
        }
        // 8 by 5 points give a count of 40 and sizes {8, 5}. Only the product is capped; the sizes
        // keep the axis counts.
        count = std::min(SatMul(n[0], n[1]), kMaxElementCount);
        if (sizes) {
            sizes->push_back(Sat32(n[0]));
            // A second axis of one point is left out, so a curve with 8 points reports {8} and a
            // single value {1}.
            if (n[1] > 1) sizes->push_back(Sat32(n[1]));
        }
        return R::OK;
    }
    if (const A2lAxisPts* a = node->axisPts()) {
        count = a->maxAxisPoints;
        if (const A2lRecordLayout* layout = recordLayoutOfSignal(node)) {
            // An axis-points signal describes its own points as axis 1 of its layout.
            const A2lResultCode rc = storedAxisCount(node, layout, 1, a->maxAxisPoints, count, bytes, length, path);
            if (rc != R::OK) return rc;
        }
        if (sizes) sizes->push_back(Sat32(count));
        return R::OK;
    }
    if (const A2lComponent* comp = node->component()) {
        const A2lSignalNode* owner = comp->parentSignal;
        const A2lCharacteristic* ownerChara = owner ? owner->characteristic() : nullptr;
        // Among components only the axis points of a characteristic have a dimension here.
        if (comp->kind != A2lComponentKind::AxisPts || !ownerChara) return R::PARAM_IN;
        std::uint32_t maxAxisPoints = 0;
        // Axis numbers start at 1 and the descriptions at 0. If there is no matching description
        // the maximum stays 0, and then only a stored count of 0 would be accepted.
        if ((comp->axis == 1 || comp->axis == 2) && ownerChara->axisDescrs.size() >= static_cast<std::size_t>(comp->axis))
            maxAxisPoints = ownerChara->axisDescrs[comp->axis - 1].maxAxisPoints;
        count = maxAxisPoints;
        if (const A2lRecordLayout* layout = recordLayoutOfSignal(owner)) {
            const A2lResultCode rc =
                storedAxisCount(owner, layout, comp->axis, maxAxisPoints, count, bytes, length, path);
            if (rc != R::OK) return rc;
        }
        if (sizes) sizes->push_back(Sat32(count));
        return R::OK;
    }
    return R::NOT_SUPPORT;
}
