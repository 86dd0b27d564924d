// The database object: loading, the signal list and the name lookups.
#include "app/a2l/A2lDatabase.h"

#include <optional>
#include <unordered_map>

#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lDatabasePrivate.h"
#include "app/a2l/A2lLog.h"

namespace {

// Gives the axis part of a component name. Axis 0 has no letter, and a number outside 0 to 6 gives
// "UNKNOWN" instead of failing, so a name can always be built.
const char* AxisLetter(int axis) {
    switch (axis) {
    case 0: return "";
    case 1: return "X";
    case 2: return "Y";
    case 3: return "Z";
    case 4: return "Z4";
    case 5: return "Z5";
    case 6: return "W";
    default: return "UNKNOWN";
    }
}

// Builds what is appended to the owner's name. Axis points on axis 1 of signal M give "M_X_AXIS",
// and the point count on axis 2 gives "M_NO_AXIS_PTS_Y". Kinds without a letter in their suffix
// ignore the axis, so two RESERVED entries of one layout get the same name; the name index copes
// because it keeps a list of nodes per name.
std::string ComponentSuffix(A2lComponentKind kind, int axis) {
    const std::string a = AxisLetter(axis);
    switch (kind) {
    case A2lComponentKind::FncValues: return "_FNC_VALUES";
    case A2lComponentKind::NoAxisPts: return "_NO_AXIS_PTS_" + a;
    case A2lComponentKind::AxisPts: return "_" + a + "_AXIS";
    case A2lComponentKind::AxisRescaleX: return "_AXIS_RESCALE_X";
    case A2lComponentKind::NoRescaleX: return "_NO_RESCALE_X";
    case A2lComponentKind::Identification: return "_ID";
    case A2lComponentKind::DistOp: return "_DIST_OP_" + a;
    case A2lComponentKind::Offset: return "_OFFSET_" + a;
    case A2lComponentKind::ShiftOp: return "_SHIFT_OP_" + a;
    case A2lComponentKind::SrcAddr: return "_SRC_ADDR_" + a;
    case A2lComponentKind::RipAddr: return "_RIP_ADDR_" + a;
    case A2lComponentKind::Reserved: return "_RESERVED";
    }
    // Reached only for a value outside the enumerators; the component would then carry its owner's
    // bare name.
    return {};
}

}  // namespace

// ---- records ------------------------------------------------------------------------

std::uint32_t A2lComponent::position() const {
    // A default-constructed layoutItem holds a null pointer and reports position 0, which
    // createSignalStructrue never accepts as part of a complete layout.
    return std::visit([](const auto* item) { return item ? item->position : 0u; }, layoutItem);
}

// The requires test is settled separately for each entry type at compile time, so an entry type
// without a dataType member compiles and takes the DT_UNKNOWN branch. A null entry gives the same
// answer.
SerializeA2l::DataType A2lComponent::dataType() const {
    return std::visit(
        [](const auto* item) -> SerializeA2l::DataType {
            if constexpr (requires { item->dataType; })
                return item ? item->dataType : SerializeA2l::DT_UNKNOWN;
            else
                return SerializeA2l::DT_UNKNOWN;
        },
        layoutItem);
}

// Both the kind and the stored alternative must agree. A node whose kind was set without the
// matching block therefore yields null, and callers can use this as a type test.
const A2lCharacteristic* A2lSignalNode::characteristic() const {
    const auto* p = std::get_if<const A2lCharacteristic*>(&block);
    return kind == A2lSignalKind::Characteristic && p ? *p : nullptr;
}
const A2lMeasurement* A2lSignalNode::measurement() const {
    const auto* p = std::get_if<const A2lMeasurement*>(&block);
    return kind == A2lSignalKind::Measurement && p ? *p : nullptr;
}
const A2lAxisPts* A2lSignalNode::axisPts() const {
    const auto* p = std::get_if<const A2lAxisPts*>(&block);
    return kind == A2lSignalKind::AxisPts && p ? *p : nullptr;
}
// The node keeps ownership; the returned pointer is good only while the node lives.
const A2lComponent* A2lSignalNode::component() const {
    const auto* p = std::get_if<std::unique_ptr<A2lComponent>>(&block);
    return kind == A2lSignalKind::Component && p ? p->get() : nullptr;
}

// valueKind says which union member was written, so only that one may be read. A Text cell, or an
// unknown kind, counts as 0.0.
double A2lDataCell::asDouble() const {
    switch (valueKind) {
    case Unsigned: return static_cast<double>(value.u);
    case Signed: return static_cast<double>(value.i);
    case Real: return value.d;
    default: return 0.0;
    }
}

// ---- the database -------------------------------------------------------------------

A2lDatabase::A2lDatabase() : d(std::make_unique<Private>()) {}

// Clearing first releases the nodes and indexes before the model they point into, whatever the
// member order in Private.
A2lDatabase::~A2lDatabase() { clear(); }

const A2lReadNotes& A2lDatabase::readNotes() const { return d->notes; }
const std::string& A2lDatabase::path() const { return d->path; }
const A2lAsap2& A2lDatabase::model() const { return d->model; }
const std::vector<std::unique_ptr<A2lSignalNode>>& A2lDatabase::signals() const { return d->signals; }

void A2lDatabase::clear() {
    // Nodes and indexes refer into the model: they go first.
    d->index.clear();
    // The name index holds raw pointers to these nodes and to their components, so it has to be
    // emptied before they are destroyed.
    d->signals.clear();
    d->moduleIndexes.clear();
    // From here until the next buildIndexes, findModule and lookups that name a module return
    // null.
    d->moduleIndex.reset();
    d->model.asap2Version.clear();
    d->model.a2mlVersion.clear();
    d->model.project = A2lProject();
    d->path.clear();
    d->notes = A2lReadNotes();
}

// The indexes are built after parsing because they refer to the model's records, and before
// createSignals because that resolves record layouts through them. They are built on failure too,
// so lookups match whatever the parser left in the model, while the signal list stays empty.
A2lResultCode A2lDatabase::load(const std::string& path) {
    clear();
    d->path = path;
    const A2lResultCode rc = ParseA2lFile(path, d->model, &d->notes);
    buildIndexes();
    if (rc != A2lResultCode::OK) return rc;
    createSignals();
    return A2lResultCode::OK;
}

// Same sequence as load, but path() stays empty since clear() has reset it.
A2lResultCode A2lDatabase::loadText(std::string_view text) {
    clear();
    const A2lResultCode rc = ParseA2lText(text, d->model, &d->notes);
    buildIndexes();
    if (rc != A2lResultCode::OK) return rc;
    createSignals();
    return A2lResultCode::OK;
}

// Entry k of moduleIndexes must belong to module k of the model: findIn converts a module pointer
// into that index. Adding, removing or reordering modules afterwards requires another call.
void A2lDatabase::buildIndexes() {
    d->moduleIndexes.clear();
    d->moduleIndexes.reserve(d->model.project.modules.size());
    for (const A2lModule& m : d->model.project.modules) d->moduleIndexes.emplace_back(m);
    d->moduleIndex.emplace(d->model.project.modules);
}

// Turns the model into signals, module by module, with characteristics first, then measurements,
// then axis points. This order matters for duplicate names: findSignal returns the first node
// entered that fits.
void A2lDatabase::createSignals() {
    d->index.clear();
    d->signals.clear();
    // Indexing comes before the move, which leaves the local pointer null. The raw pointers stay
    // valid because only the unique_ptr moves into the list, not the node itself.
    auto enter = [this](std::unique_ptr<A2lSignalNode> node) {
        d->index[node->name].push_back(node.get());
        for (const auto& c : node->components) d->index[c->name].push_back(c.get());
        d->signals.push_back(std::move(node));
    };
    // Only logs; createSignalStructrue has already added the note that tells the user why.
    auto discard = [](const std::string& name) {
        LogA2lError("A2lDatabase::createSignals", __LINE__, "Parse signal %s failed, discard it!", name.c_str());
    };
    for (const A2lModule& m : d->model.project.modules) {
        auto make = [&m](const std::string& name, A2lSignalKind kind, auto* block) {
            auto node = std::make_unique<A2lSignalNode>();
            node->name = name;
            node->kind = kind;
            node->block = block;
            node->module = m.name;
            return node;
        };
        for (const A2lCharacteristic& c : m.characteristics) {
            auto node = make(c.name, A2lSignalKind::Characteristic, &c);
            if (createSignalStructrue(c.deposit, *node)) enter(std::move(node));
            else discard(c.name);
        }
        // A measurement is entered without a record layout check, so it cannot be left out here
        // and has no components.
        for (const A2lMeasurement& meas : m.measurements) enter(make(meas.name, A2lSignalKind::Measurement, &meas));
        for (const A2lAxisPts& a : m.axisPtses) {
            auto node = make(a.name, A2lSignalKind::AxisPts, &a);
            if (createSignalStructrue(a.depositOfRecordLayout, *node)) enter(std::move(node));
            else discard(a.name);
        }
    }
}

// Fills the node with one component per layout entry, sorted by position. A layout with function
// values at 3, the X count at 1 and the X points at 2 gives _NO_AXIS_PTS_X, _X_AXIS, _FNC_VALUES.
// On false the node has no components and a read note holds the reason.
bool A2lDatabase::createSignalStructrue(const std::string& layoutName, A2lSignalNode& node) {
    static const char* const kOrigin = "A2lDatabase::createSignalStructrue";
    // The object stays in the model, without a signal: the load's result names it.
    auto leftOut = [&](A2lReadNote::Reason reason, std::uint64_t position) {
        A2lReadNote note;
        note.kind = A2lReadNote::Kind::SignalLeftOut;
        note.name = node.kind == A2lSignalKind::AxisPts ? "AXIS_PTS" : "CHARACTERISTIC";
        note.other = node.name;
        note.layout = layoutName;
        note.reason = reason;
        // The first missing position when the reason is PositionMissing, otherwise 0.
        note.count = position;
        d->notes.add(std::move(note));
        return false;
    };
    const A2lRecordLayout* layout = findRecordLayout(layoutName, node.module);
    if (!layout) {
        LogA2lError(kOrigin, __LINE__, "Can not found record layout %s!", layoutName.c_str());
        return leftOut(A2lReadNote::Reason::NoRecordLayout, 0);
    }
    // The ordered map does the sorting and keeps one component per position.
    std::map<std::uint32_t, A2lComponent> byPosition;
    auto put = [&](A2lComponentKind kind, A2lLayoutItem item, int axis) {
        A2lComponent c;
        c.kind = kind;
        c.layoutItem = item;
        c.name = node.name + ComponentSuffix(kind, axis);
        c.axis = static_cast<SerializeA2l::AXIS>(axis);
        // Stays valid because the caller allocated the node on the heap and later moves only its
        // owning pointer.
        c.parentSignal = &node;
        const std::uint32_t position = c.position();
        byPosition[position] = std::move(c);  // a later entry at the same position stays
    };
    // The order of these calls decides who wins a shared position: if function values and X axis
    // points both claim position 1, the axis points replace the function values. RESERVED entries
    // come last and so displace anything before them.
    if (layout->fncValues.valid) put(A2lComponentKind::FncValues, &layout->fncValues, 0);
    if (layout->axisRescaleX.valid) put(A2lComponentKind::AxisRescaleX, &layout->axisRescaleX, 1);
    if (layout->noRescaleX.valid) put(A2lComponentKind::NoRescaleX, &layout->noRescaleX, 1);
    if (layout->id.valid) put(A2lComponentKind::Identification, &layout->id, 0);
    for (const auto& [axis, e] : layout->axisPtsMap) put(A2lComponentKind::AxisPts, &e, axis);
    auto putAll = [&](A2lComponentKind kind, const std::map<SerializeA2l::AXIS, A2lPositionedEntry>& list) {
        for (const auto& [axis, e] : list) put(kind, &e, axis);
    };
    putAll(A2lComponentKind::DistOp, layout->distOpMap);
    putAll(A2lComponentKind::NoAxisPts, layout->noAxisPtsMap);
    putAll(A2lComponentKind::RipAddr, layout->ripAddrMap);
    putAll(A2lComponentKind::Offset, layout->offsetMap);
    putAll(A2lComponentKind::ShiftOp, layout->shiftMap);
    putAll(A2lComponentKind::SrcAddr, layout->srcAddrMap);
    for (const A2lReserved& r : layout->reserved) put(A2lComponentKind::Reserved, &r, 0);

    const std::size_t n = byPosition.size();
    if (n == 0) {
        LogA2lError(kOrigin, __LINE__, "No component in record layout %s!", layoutName.c_str());
        return leftOut(A2lReadNote::Reason::EmptyRecordLayout, 0);
    }
    // The n distinct positions must be exactly 1 to n. With 1, 2 and 4, n is 3 and position 3 is
    // reported missing; with 0 and 1, position 2 is. Two entries sharing a position count once, so
    // 1, 1, 2 passes with two components.
    for (std::size_t p = 1; p <= n; ++p) {
        if (!byPosition.count(static_cast<std::uint32_t>(p))) {
            LogA2lError(kOrigin, __LINE__, "Can not found position %d in record layout %s!", static_cast<int>(p),
                        layoutName.c_str());
            return leftOut(A2lReadNote::Reason::PositionMissing, p);
        }
    }
    node.components.reserve(n);
    // The map runs in ascending order, so components[i] holds position i + 1. The name is copied
    // to the child before the component is moved away.
    for (auto& [position, c] : byPosition) {
        auto child = std::make_unique<A2lSignalNode>();
        child->name = c.name;
        child->kind = A2lSignalKind::Component;
        child->module = node.module;
        child->block = std::make_unique<A2lComponent>(std::move(c));
        node.components.push_back(std::move(child));
    }
    // True only when neither static flag is set and the layout itself stores a point count, either
    // for the rescale axis or for at least one normal axis.
    node.variableLayout = !layout->staticRecordLayout && !layout->staticAddressOffsets &&
                          (layout->noRescaleX.valid || !layout->noAxisPtsMap.empty());
    return true;
}

// Several nodes may share a name, across modules or within one. A module name filters them,
// components included since they carry their owner's module; without one the first entered wins.
const A2lSignalNode* A2lDatabase::findSignal(std::string_view name, std::string_view module) const {
    auto it = d->index.find(name);
    if (it == d->index.end()) return nullptr;
    for (const A2lSignalNode* node : it->second) {
        if (!node) continue;
        if (module.empty() || node->module == module) return node;
    }
    return nullptr;
}

// ---- lookups ------------------------------------------------------------------------

const A2lModule* A2lDatabase::findModule(std::string_view name) const {
    return d->moduleIndex ? d->moduleIndex->find(name) : nullptr;
}

// Shared by the record lookups; pick selects which per-module index to search. A named module is
// searched alone, with no fallback to the others, and an unknown one gives null. An empty name
// tries the modules in model order and returns the first hit.
template <class Record, class Pick>
const Record* A2lDatabase::Private::findIn(std::string_view name, std::string_view module, Pick pick) const {
    if (!module.empty()) {
        const A2lModule* m = moduleIndex ? moduleIndex->find(module) : nullptr;
        if (!m) return nullptr;
        // The pointer difference is the module's place in the model's vector, which is also its
        // place in moduleIndexes. This holds only because moduleIndex returns pointers into that
        // same vector.
        const std::size_t k = static_cast<std::size_t>(m - model.project.modules.data());
        return pick(moduleIndexes[k]).find(name);
    }
    for (const A2lModuleIndex& mi : moduleIndexes)
        if (const Record* r = pick(mi).find(name)) return r;
    return nullptr;
}

const A2lRecordLayout* A2lDatabase::findRecordLayout(std::string_view name, std::string_view module) const {
    // The trailing auto& makes the lambda return a reference; without it each lookup would copy
    // the whole index.
    return d->findIn<A2lRecordLayout>(name, module, [](const A2lModuleIndex& m) -> auto& { return m.layouts; });
}
const A2lCompuMethod* A2lDatabase::findCompuMethod(std::string_view name, std::string_view module) const {
    return d->findIn<A2lCompuMethod>(name, module, [](const A2lModuleIndex& m) -> auto& { return m.methods; });
}
const A2lCompuTab* A2lDatabase::findCompuTab(std::string_view name, std::string_view module) const {
    return d->findIn<A2lCompuTab>(name, module, [](const A2lModuleIndex& m) -> auto& { return m.tabs; });
}
const A2lCompuVTab* A2lDatabase::findCompuVTab(std::string_view name, std::string_view module) const {
    return d->findIn<A2lCompuVTab>(name, module, [](const A2lModuleIndex& m) -> auto& { return m.vtabs; });
}
const A2lCompuVTabRange* A2lDatabase::findCompuVTabRange(std::string_view name, std::string_view module) const {
    return d->findIn<A2lCompuVTabRange>(name, module, [](const A2lModuleIndex& m) -> auto& { return m.ranges; });
}

// Uses the same name and module as createSignalStructrue, so it finds the layout the components
// were built from. Measurements and components give null; for a component, ask with its parent
// signal.
const A2lRecordLayout* A2lDatabase::recordLayoutOfSignal(const A2lSignalNode* node) const {
    if (!node) return nullptr;
    if (const A2lCharacteristic* c = node->characteristic()) return findRecordLayout(c->deposit, node->module);
    if (const A2lAxisPts* a = node->axisPts()) return findRecordLayout(a->depositOfRecordLayout, node->module);
    return nullptr;
}

// A component is answered through its parent. For other nodes the module name decides, and only if
// it names no known module are the modules searched for an object of the same kind and name, the
// first match winning.
const A2lModule* A2lDatabase::moduleOfSignal(const A2lSignalNode* node) const {
    if (!node) return nullptr;
    if (const A2lComponent* c = node->component()) return moduleOfSignal(c->parentSignal);
    if (const A2lModule* m = findModule(node->module)) return m;
    for (const A2lModule& m : d->model.project.modules) {
        // Works for lists of records, compared by their name member, and for lists of plain names,
        // compared directly.
        auto holds = [&](const auto& list) {
            for (const auto& r : list)
                if constexpr (requires { r.name; }) {
                    if (r.name == node->name) return true;
                } else if (r == node->name) {
                    return true;
                }
            return false;
        };
        switch (node->kind) {
        case A2lSignalKind::Characteristic: if (holds(m.characteristics)) return &m; break;
        case A2lSignalKind::Measurement: if (holds(m.measurements)) return &m; break;
        case A2lSignalKind::AxisPts: if (holds(m.axisPtses)) return &m; break;
        case A2lSignalKind::Instance: if (holds(m.instances)) return &m; break;
        case A2lSignalKind::Blob: if (holds(m.blobs)) return &m; break;
        default: break;
        }
    }
    return nullptr;
}
