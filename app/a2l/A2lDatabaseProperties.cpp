// Properties of a signal: data type, byte order, access, addresses, texts, limits and the
// file-wide XCP checksum and calibration pages.
#include <algorithm>

#include "app/a2l/A2lDatabase.h"
#include "app/a2l/A2lDatabasePrivate.h"
#include "app/a2l/A2lKeywords.h"
#include "app/a2l/A2lLog.h"

namespace {

using R = A2lResultCode;

// Turns the one-based axis number used throughout this code into the zero-based list index: axis 2
// reads entry 1. A null characteristic, an axis below 1 or one past the end of the list gives
// null, so callers can pass an unchecked owner and axis and test just the result.
const A2lAxisDescr* AxisDescr(const A2lCharacteristic* c, int axis) {
    if (!c || axis < 1 || static_cast<std::size_t>(axis) > c->axisDescrs.size()) return nullptr;
    return &c->axisDescrs[static_cast<std::size_t>(axis) - 1];
}

// The CCP and CANAPE_EXT address overrides of a block's interface data; true when any matched.
bool applyIfDataAddress(const A2lList<A2lIfData>& ifDatas, std::uint32_t& address, std::int32_t& extension) {
    // Matching blocks are applied in list order and each match overwrites the last, so with
    // several the final one decides. With no match, address and extension keep the values the
    // caller put in.
    bool found = false;
    for (const A2lIfData& data : ifDatas) {
        const auto& p = data.params;
        if (data.name == "ASAP1B_CCP") {
            // The parameters are a flat token list, so the scan looks for a keyword and reads the
            // values at fixed distances behind it. The loop header has no increment because the
            // step depends on whether a keyword matched.
            for (std::size_t i = 0; i < p.size();) {
                // The bound asks for three tokens after the keyword, although two are read here. A
                // block cut short is passed over token by token instead of being read past its
                // end.
                if ((p[i] == "DP_BLOB" || p[i] == "KP_BLOB") && i + 3 < p.size()) {
                    // The extension stands before the address here, at distances 1 and 2. In
                    // LINK_MAP below it is the other way round, with the address at 2 and the
                    // extension at 3.
                    extension = static_cast<std::int32_t>(ParseA2lUInt(p[i + 1]));
                    address = ParseA2lUInt(p[i + 2]);
                    found = true;
                    // Steps over the keyword and its three values, so that a value is not tested
                    // as a keyword itself.
                    i += 4;
                } else {
                    ++i;
                }
            }
        } else if (data.name == "CANAPE_EXT") {
            for (std::size_t i = 0; i < p.size();) {
                // Needs eight tokens after the keyword; a LINK_MAP at index 0 is therefore read
                // only if the list holds at least nine.
                if (p[i] == "LINK_MAP" && i + 8 < p.size()) {
                    address = ParseA2lUInt(p[i + 2]);
                    extension = static_cast<std::int32_t>(ParseA2lUInt(p[i + 3]));
                    found = true;
                    i += 9;
                } else {
                    ++i;
                }
            }
        }
    }
    return found;
}

// Multiplies the dimensions, {4, 3} giving 12, and stops growing at kMaxElementCount. An empty
// list gives 1, and a zero dimension gives 0 even after the cap was reached.
std::uint64_t SaturatingProduct(std::span<const std::uint32_t> dims) {
    std::uint64_t n = 1;
    for (std::uint32_t v : dims) {
        n *= v;  // each factor is below 2^32, so checking after each step is enough
        // The next multiplication fits in 64 bits as long as the cap is no more than 2^32; a
        // larger kMaxElementCount would need the check before the multiplication.
        if (n > A2lDatabase::kMaxElementCount) n = A2lDatabase::kMaxElementCount;
    }
    return n;
}

}  // namespace

// Size in bytes of one raw value. The result 0 stands for every type without a fixed numeric size
// listed here, and getInternalValue refuses to read such a type.
std::uint32_t A2lDatabase::dataTypeSize(int dataType) {
    switch (dataType) {
    case SerializeA2l::DT_UBYTE:
    case SerializeA2l::DT_SBYTE: return 1;
    case SerializeA2l::DT_UWORD:
    case SerializeA2l::DT_SWORD: return 2;
    case SerializeA2l::DT_ULONG:
    case SerializeA2l::DT_SLONG:
    case SerializeA2l::DT_FLOAT32: return 4;
    case SerializeA2l::DT_A_UINT64:
    case SerializeA2l::DT_A_INT64:
    case SerializeA2l::DT_FLOAT64: return 8;
    default: return 0;
    }
}

// Finds the type by the kind of signal: measurements and components carry it themselves, while
// characteristics and axis points name a record layout that has to be looked up first.
A2lResultCode A2lDatabase::getSignalDataType(const A2lSignalNode* node, SerializeA2l::DataType& out) const {
    if (!node) return R::PARAM_IN;
    if (const A2lCharacteristic* c = node->characteristic()) {
        // Text is answered before the record layout is looked up, so an ASCII characteristic gets
        // its type even when its layout can't be found.
        if (c->type == SerializeA2l::CT_ASCII) {
            out = SerializeA2l::DT_STRING;
            return R::OK;
        }
        const A2lRecordLayout* layout = findRecordLayout(c->deposit, {});
        if (!layout || !layout->fncValues.valid) return R::RECORD_LAYOUT_ERR;
        out = layout->fncValues.dataType;
        return R::OK;
    }
    if (const A2lMeasurement* m = node->measurement()) {
        out = m->dataType;
        return R::OK;
    }
    if (const A2lAxisPts* a = node->axisPts()) {
        const A2lRecordLayout* layout = findRecordLayout(a->depositOfRecordLayout, {});
        if (!layout) return R::RECORD_LAYOUT_ERR;
        // The layout's own axis point entry comes first, and with several entries the first in the
        // map's order is taken. The function value entry serves only when there is no axis point
        // entry.
        if (!layout->axisPtsMap.empty()) {
            out = layout->axisPtsMap.begin()->second.dataType;
            return R::OK;
        }
        if (!layout->fncValues.valid) return R::RECORD_LAYOUT_ERR;
        out = layout->fncValues.dataType;
        return R::OK;
    }
    if (const A2lComponent* c = node->component()) {
        // Just the value and axis point components have a type to report here; the other kinds are
        // refused before dataType() is asked.
        if (c->kind != A2lComponentKind::FncValues && c->kind != A2lComponentKind::AxisPts) return R::NOT_SUPPORT;
        out = c->dataType();
        return R::OK;
    }
    // Reached by a node that is none of the four kinds. The result is OK but out keeps what the
    // caller put in, which is why calcSignalPhysicsValue starts from DT_UNKNOWN and checks for it
    // afterwards.
    return R::OK;
}

// The order stated by the block or axis wins over the module's common order. OK can still come
// with BO_UNKNOWN when neither states one, so callers have to check both the result code and the
// value.
A2lResultCode A2lDatabase::getSignalByteOrder(const A2lSignalNode* node, SerializeA2l::ByteOrder& out) const {
    if (!node) return R::PARAM_IN;
    // The module is needed even if the signal states its own order, because the fallback is read
    // before the signal is looked at.
    const A2lModule* module = findModule(node->module);
    if (!module) {
        LogA2lError("A2lDatabase::getSignalByteOrder", __LINE__, "Module name %s not find!", node->module.c_str());
        return R::PARAM_IN;
    }
    const SerializeA2l::ByteOrder fallback = module->modCommon.byteOrder;
    auto own = [&](SerializeA2l::ByteOrder b) { return b != SerializeA2l::BO_UNKNOWN ? b : fallback; };
    // Set up front so that a node which takes none of the assignments below still gets the
    // module's order.
    out = fallback;
    if (const A2lCharacteristic* c = node->characteristic()) out = own(c->byteOrder);
    else if (const A2lMeasurement* m = node->measurement()) out = own(m->byteOrder);
    else if (const A2lAxisPts* a = node->axisPts()) out = own(a->byteOrder);
    else if (const A2lComponent* comp = node->component()) {
        // The owner may be null, or no characteristic at all; AxisDescr then returns null and the
        // fallback stays.
        const A2lCharacteristic* owner = comp->parentSignal ? comp->parentSignal->characteristic() : nullptr;
        if (comp->axis == 1 || comp->axis == 2)
            if (const A2lAxisDescr* axis = AxisDescr(owner, comp->axis)) out = own(axis->byteOrder);
    }
    return R::OK;
}

// A component has no access rights of its own, so the loop climbs through parentSignal until it
// meets a block that can decide. The virtual check is repeated at each level, which makes the
// parts of a virtual characteristic read-only too.
bool A2lDatabase::isSignalWritable(const A2lSignalNode* node) const {
    while (node) {
        if (isVirtualSignal(node)) return false;
        // An explicit calibration access outranks the read-only flag: CAT_CALIBRATION is writable
        // even with readOnly set, and any other known access is not writable even without it. The
        // flag counts only when the access is unknown.
        auto byAccess = [](SerializeA2l::CalibAccessType access, bool readOnly) {
            if (access != SerializeA2l::CAT_UNKNOWN) return access == SerializeA2l::CAT_CALIBRATION;
            return !readOnly;
        };
        if (const A2lCharacteristic* c = node->characteristic()) return byAccess(c->calibAccessType, c->readOnly);
        if (const A2lMeasurement* m = node->measurement()) return m->readWrite;
        if (const A2lAxisPts* a = node->axisPts()) return byAccess(a->calibAccessType, a->readOnly);
        const A2lComponent* comp = node->component();
        // A node without a component ends the climb here, and so does a component without a
        // parent; both come out as not writable.
        node = comp ? comp->parentSignal : nullptr;
    }
    return false;
}

// Components and axis points are reported as not virtual, without a look at the parent. A caller
// that cares about the parent has to climb itself, as isSignalWritable does.
bool A2lDatabase::isVirtualSignal(const A2lSignalNode* node) const {
    if (!node) return false;
    if (const A2lCharacteristic* c = node->characteristic()) return c->virtualChara.valid;
    if (const A2lMeasurement* m = node->measurement()) return !m->virtualMeasuring.empty();
    return false;
}

// Climbs from a component to the block that holds it and gives that block's start address, with no
// offset for the component added. Address and extension are in-out: a part that no source supplies
// keeps the caller's value, so preset both before the call.
A2lResultCode A2lDatabase::getSignalStartAddress(const A2lSignalNode* node, std::uint32_t& address,
                                                 std::int32_t& extension) const {
    while (node) {
        if (const A2lMeasurement* m = node->measurement()) {
            // For a measurement the order is the reverse of the other blocks: its own address and
            // extension go in first, and the interface data applied afterwards can replace them.
            if (m->ecuAddressValid) address = m->ecuAddress;
            if (m->ecuAddressExtensionValid) extension = m->ecuAddressExtension;
            applyIfDataAddress(m->ifDatas, address, extension);
            return R::OK;
        }
        auto ownBlock = [&](const auto& b) {
            // Must run before the block's own values. With interface data giving address 0x1000
            // and extension 2, and a block at 0x2000 without a valid extension, the result is
            // 0x2000 with extension 2.
            applyIfDataAddress(b.ifDatas, address, extension);
            address = b.address;  // the block's own address always wins
            if (b.ecuAddressExtensionValid) extension = b.ecuAddressExtension;
            return R::OK;
        };
        if (const A2lCharacteristic* c = node->characteristic()) return ownBlock(*c);
        if (const A2lAxisPts* a = node->axisPts()) return ownBlock(*a);
        const A2lComponent* comp = node->component();
        if (!comp) return R::NOT_SUPPORT;
        node = comp->parentSignal;
    }
    // Reached with a null node, or with a component whose parent link is null.
    return R::PARAM_IN;
}

// Gives the dimensions, their product, or both, since either pointer may be null. On failure sizes
// is left empty while count is not touched, so count has a meaning only with OK.
A2lResultCode A2lDatabase::getElementCount(const A2lSignalNode* node, std::vector<std::uint32_t>* sizes,
                                           std::uint64_t* count) const {
    if (sizes) sizes->clear();
    if (!node) return R::PARAM_IN;
    auto give = [&](const auto& list) {
        if (sizes) sizes->assign(list.begin(), list.end());
        // The count is capped at kMaxElementCount while sizes keeps the full dimensions, so
        // multiplying sizes by hand can give more than count.
        if (count) *count = SaturatingProduct(list);
        return R::OK;
    };
    if (const A2lMeasurement* m = node->measurement()) {
        // The matrix dimensions are preferred to the array size, and a measurement with neither is
        // a single element, {1}.
        if (!m->matrixDim.empty()) return give(m->matrixDim);
        if (m->arraySizeValid) return give(std::vector<std::uint32_t>{m->arraySize});
        return give(std::vector<std::uint32_t>{1});
    }
    if (const A2lCharacteristic* c = node->characteristic()) {
        // Only value blocks and texts have a plain element count here. Curves, maps and single
        // values get NOT_SUPPORT, not a count of 1.
        if (c->type != SerializeA2l::CT_VAL_BLK && c->type != SerializeA2l::CT_ASCII) return R::NOT_SUPPORT;
        if (!c->matrixDim.empty()) return give(c->matrixDim);
        // A number of 0 is taken as not given, so the signal then counts as one element and not as
        // empty.
        if (c->number != 0) return give(std::vector<std::uint32_t>{c->number});
        return give(std::vector<std::uint32_t>{1});
    }
    return R::NOT_SUPPORT;
}

// Tells whether an array was declared, not whether there is more than one element: a measurement
// with a valid array size of 1 is true here, and a plain one is false although getElementCount
// gives {1} for both.
bool A2lDatabase::hasArrayDimension(const A2lSignalNode* node) const {
    if (!node) return false;
    if (const A2lMeasurement* m = node->measurement()) return m->arraySizeValid || !m->matrixDim.empty();
    if (const A2lCharacteristic* c = node->characteristic())
        return c->type == SerializeA2l::CT_VAL_BLK || c->type == SerializeA2l::CT_ASCII;
    return false;
}

// Works for characteristics only; for other kinds AxisDescr receives null and the answer is false.
bool A2lDatabase::isFixAxis(const A2lSignalNode* node, int axis) const {
    if (!node || axis < 1 || axis > 4) return false;
    const A2lAxisDescr* descr = AxisDescr(node->characteristic(), axis);
    return descr && descr->attribute == SerializeA2l::FIX_AXIS;
}

// The count is written only with OK. An axis that is missing and an axis that isn't fixed both
// give NOT_SUPPORT.
A2lResultCode A2lDatabase::getFixAxisPointCount(const A2lSignalNode* node, int axis, std::uint32_t& count) const {
    if (!node) return R::PARAM_IN;
    const A2lCharacteristic* c = node->characteristic();
    if (!c) return R::NOT_SUPPORT;
    const A2lAxisDescr* descr = axis >= 1 && axis <= 4 ? AxisDescr(c, axis) : nullptr;
    if (!descr || descr->attribute != SerializeA2l::FIX_AXIS) return R::NOT_SUPPORT;
    // The first valid parameter form decides: the two formula-like forms state their count, and
    // the list form is counted by its entries. A fixed axis with none of the three counts as two
    // points.
    if (descr->fixAxisPar.valid) count = descr->fixAxisPar.numberapo;
    else if (descr->fixAxisParDist.valid) count = descr->fixAxisParDist.numberapo;
    else if (descr->fixAxisParList.valid) count = static_cast<std::uint32_t>(descr->fixAxisParList.axisPtsValue.size());
    else count = 2;
    return R::OK;
}

// Looks for the axis among the node's own components first, then follows the references of the
// axis description. Null covers both an axis without a signal and a reference that leads to the
// wrong kind of signal.
const A2lSignalNode* A2lDatabase::getAxisSignal(const A2lSignalNode* node, int axis) const {
    if (!node) return nullptr;
    for (const auto& child : node->components) {
        const A2lComponent* c = child->component();
        // The pointer belongs to the node's component list, so it is valid only while that child
        // exists.
        if (c && c->kind == A2lComponentKind::AxisPts && c->axis == axis) return child.get();
    }
    const A2lAxisDescr* descr = AxisDescr(node->characteristic(), axis);
    if (!descr) return nullptr;
    // Once an axis points reference is given, its outcome is final: if it fails, the curve axis
    // reference is not tried.
    if (!descr->axisPtsRef.empty()) {
        const A2lSignalNode* s = findSignal(descr->axisPtsRef, node->module);
        return s && s->kind == A2lSignalKind::AxisPts ? s : nullptr;
    }
    if (!descr->curveAxisRef.empty()) {
        const A2lSignalNode* s = findSignal(descr->curveAxisRef, node->module);
        // A curve axis has to be a characteristic of type CT_CURVE; a map or a measurement under
        // that name is rejected.
        return s && s->characteristic() && s->characteristic()->type == SerializeA2l::CT_CURVE ? s : nullptr;
    }
    return nullptr;
}

// The list has one entry per axis description, in order, so axis 1 is entry 0. A measurement
// succeeds with an empty list, which differs from the NOT_SUPPORT of a component.
A2lResultCode A2lDatabase::getSignalMaxAxisPoints(const A2lSignalNode* node,
                                                  std::vector<std::uint32_t>& counts) const {
    counts.clear();
    if (!node) return R::PARAM_IN;
    if (const A2lCharacteristic* c = node->characteristic()) {
        for (const A2lAxisDescr& a : c->axisDescrs) counts.push_back(a.maxAxisPoints);
        return R::OK;
    }
    if (node->measurement()) return R::OK;
    if (const A2lAxisPts* a = node->axisPts()) {
        counts.push_back(a->maxAxisPoints);
        return R::OK;
    }
    LogA2lError("A2lDatabase::getSignalMaxAxisPoints", __LINE__, "TODO signal type %d", static_cast<int>(node->kind));
    return R::NOT_SUPPORT;
}

// Axis 0 asks for the conversion of the values and 1 to 4 for that of an axis. The axis number
// matters only for characteristics; measurements and axis points ignore it and give their single
// conversion.
std::string A2lDatabase::getSignalConversion(const A2lSignalNode* node, int axis) const {
    if (!node) return {};
    if (const A2lCharacteristic* c = node->characteristic()) {
        if (axis == 0) return c->conversion;
        const A2lAxisDescr* descr = axis >= 1 && axis <= 4 ? AxisDescr(c, axis) : nullptr;
        if (!descr) return {};
        // Fixed and standard axes carry the conversion in their own description. For the other
        // kinds it is taken from the signal the axis refers to.
        if (descr->attribute == SerializeA2l::FIX_AXIS || descr->attribute == SerializeA2l::STD_AXIS)
            return descr->conversion;
        const std::string& ref = !descr->axisPtsRef.empty() ? descr->axisPtsRef : descr->curveAxisRef;
        if (ref.empty()) return {};
        const A2lSignalNode* s = findSignal(ref, node->module);
        // Only the referenced signal's own conversion: no further reference is followed.
        return s && s->kind != A2lSignalKind::Component ? getSignalConversion(s, 0) : std::string();
    }
    if (const A2lMeasurement* m = node->measurement()) return m->conversion;
    if (const A2lAxisPts* a = node->axisPts()) return a->conversion;
    return {};
}

// Extends getSignalConversion to components. A component on axis 1 or 2 takes the conversion
// written in the owner's axis description, without following the axis references that
// getSignalConversion would follow.
std::string A2lDatabase::getNodeConversion(const A2lSignalNode* node) const {
    if (!node) return {};
    const A2lComponent* comp = node->component();
    if (!comp) return getSignalConversion(node, 0);
    const A2lCharacteristic* owner = comp->parentSignal ? comp->parentSignal->characteristic() : nullptr;
    if (comp->axis == 1 || comp->axis == 2)
        if (const A2lAxisDescr* descr = AxisDescr(owner, comp->axis)) return descr->conversion;
    return {};
}

// The conversion is fetched before the null check because getNodeConversion accepts a null node.
// NO_COMPU_METHOD is the reserved name for values used as they are, so it is never looked up as a
// method.
const A2lCompuMethod* A2lDatabase::getSignalCompuMethod(const A2lSignalNode* node) const {
    const std::string conv = getNodeConversion(node);
    if (!node || conv == "NO_COMPU_METHOD") return nullptr;
    return findCompuMethod(conv, node->module);
}

// The result codes differ on purpose: NOT_SUPPORT means the signal has no verbal conversion, FAIL
// means it has one but its table can't be found.
A2lResultCode A2lDatabase::getSignalVerbalTable(const A2lSignalNode* node, A2lVerbalTable& out) const {
    if (!node) return R::PARAM_IN;
    const A2lCompuMethod* method = getSignalCompuMethod(node);
    if (!method || method->convType != SerializeA2l::CVT_TAB_VERB) return R::NOT_SUPPORT;
    // Both kinds of table are searched under the same name, the plain one first, so it wins if the
    // name exists in both. Readers must look at kind before table: 1 is a plain table, 2 a range
    // table.
    if (const A2lCompuVTab* t = findCompuVTab(method->compuTabRef, node->module)) {
        out.kind = 1;
        out.table = t;
        return R::OK;
    }
    if (const A2lCompuVTabRange* t = findCompuVTabRange(method->compuTabRef, node->module)) {
        out.kind = 2;
        out.table = t;
        return R::OK;
    }
    return R::FAIL;
}

// Takes the name from the block itself and uses the node's own name only when there is no block
// behind it.
std::string A2lDatabase::getSignalName(const A2lSignalNode* node) const {
    if (!node) return {};
    if (const A2lCharacteristic* c = node->characteristic()) return c->name;
    if (const A2lMeasurement* m = node->measurement()) return m->name;
    if (const A2lAxisPts* a = node->axisPts()) return a->name;
    if (const A2lComponent* c = node->component()) return c->name;
    return node->name;
}

std::string A2lDatabase::getSignalLongIdentifier(const A2lSignalNode* node) const {
    if (!node) return {};
    if (const A2lCharacteristic* c = node->characteristic()) return c->longIdentifier;
    if (const A2lMeasurement* m = node->measurement()) return m->longIdentifier;
    if (const A2lAxisPts* a = node->axisPts()) return a->longIdentifier;
    return {};
}

// A value component shares the unit of its owner, so the call is repeated on the parent. An axis
// component takes the unit of the axis points block it belongs to, or else of the matching axis
// description.
std::string A2lDatabase::getSignalPhysUnit(const A2lSignalNode* node) const {
    if (!node) return {};
    if (const A2lCharacteristic* c = node->characteristic()) return c->physUnit;
    if (const A2lMeasurement* m = node->measurement()) return m->physUnit;
    if (const A2lAxisPts* a = node->axisPts()) return a->physUnit;
    const A2lComponent* comp = node->component();
    if (!comp || !comp->parentSignal) return {};
    const A2lSignalNode* owner = comp->parentSignal;
    if (comp->kind == A2lComponentKind::FncValues) return getSignalPhysUnit(owner);
    if (comp->kind == A2lComponentKind::AxisPts) {
        if (const A2lAxisPts* a = owner->axisPts()) return a->physUnit;
        if (const A2lAxisDescr* descr = AxisDescr(owner->characteristic(), comp->axis)) return descr->physUnit;
    }
    return {};
}

// Limits exist for whole blocks and for axis components on axis 1 or 2 of a characteristic. In all
// other cases lower and upper keep the caller's values.
A2lResultCode A2lDatabase::getSignalLimits(const A2lSignalNode* node, double& lower, double& upper) const {
    if (!node) return R::PARAM_IN;
    // Generic because the blocks and the axis description share no type here, only the member
    // names lowerLimit and upperLimit.
    auto give = [&](const auto& b) {
        lower = b.lowerLimit;
        upper = b.upperLimit;
        return R::OK;
    };
    if (const A2lCharacteristic* c = node->characteristic()) return give(*c);
    if (const A2lMeasurement* m = node->measurement()) return give(*m);
    if (const A2lAxisPts* a = node->axisPts()) return give(*a);
    const A2lComponent* comp = node->component();
    if (comp && comp->kind == A2lComponentKind::AxisPts && comp->parentSignal && (comp->axis == 1 || comp->axis == 2))
        if (const A2lAxisDescr* descr = AxisDescr(comp->parentSignal->characteristic(), comp->axis))
            return give(*descr);
    return R::NOT_SUPPORT;
}

// Returns 0 when found and 1 when not, so the result must not be tested like a bool. The first
// segment with a valid checksum wins, in file order, and an empty module name searches all
// modules.
int A2lDatabase::getXcpChecksum(A2lXcpChecksum& out, std::string_view module) const {
    for (const A2lModule& m : d->model.project.modules) {
        if (!module.empty() && m.name != module) continue;
        for (const A2lMemorySegment& seg : m.modPar.memorySegments) {
            if (seg.ifCfg.valid && seg.ifCfg.checksum.valid) {
                out = seg.ifCfg.checksum;
                return 0;
            }
        }
    }
    return 1;
}

int A2lDatabase::getCalibrationPages(std::uint8_t& workingPage, std::uint8_t& referencePage,
                                     std::string_view module) const {
    const auto& modules = d->model.project.modules;
    // Decided by the first module alone and before the module argument is looked at; the pages are
    // then fixed at 0 and 1.
    if (!modules.empty() && modules.front().asap1bCCP.valid) {  // a CCP file
        workingPage = 0;
        referencePage = 1;
        return 0;
    }
    for (const A2lModule& m : modules) {
        if (!module.empty() && m.name != module) continue;
        for (const A2lMemorySegment& seg : m.modPar.memorySegments) {
            // A segment with fewer than two pages can't supply both a working and a reference
            // page.
            if (!seg.ifCfg.valid || seg.ifCfg.pages.size() < 2) continue;
            // The flags start anew for each segment, so both pages must come from the same one. A
            // segment with just one kind may still have written its output, therefore use the
            // pages only when the result is 0.
            bool working = false;
            bool reference = false;
            for (const A2lXcpPage& page : seg.ifCfg.pages) {
                // The write access alone sorts the pages: page 0 with access 3 and page 1 with
                // access 0 give working page 0 and reference page 1. If several pages are of one
                // kind, the last one is kept.
                if (page.xcpWriteAccess == 0) {  // XCP_WRITE_ACCESS_NOT_ALLOWED
                    referencePage = page.pageNumber;
                    reference = true;
                } else {
                    workingPage = page.pageNumber;
                    working = true;
                }
            }
            if (working && reference) return 0;
        }
    }
    return 1;
}
