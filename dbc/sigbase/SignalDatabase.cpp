/*
 * Loads a database file and rebuilds its parsed content as linked records with lookup indexes.
 * Load drops the old content, reads and parses the text, then calls Build, which takes network
 * attributes first because they decide J1939 handling, then nodes because messages point to them,
 * then messages. Records live in heap entries owned by the stores, and the indexes and published
 * arrays hold plain pointers to them. Every record pointer given out therefore ends with the next
 * Load or Unload.
 */
#include "SignalDatabase.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/FileUtil.h"

namespace sigbase {
namespace {

// Value-description values become raw values by truncation. Negative values take the
// two's-complement form that sign-extended raw values of signed signals have; values the
// 64 bits cannot hold saturate instead of being undefined.
std::uint64_t ValueToRaw(double v) {
    // NaN would fail both range tests below and reach an undefined conversion.
    if (std::isnan(v)) return 0;
    if (v < 0) {
        if (v <= -9223372036854775808.0) return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
        // Converting a negative double straight to an unsigned type is undefined, so it passes
        // through int64: -1.0 becomes 0xFFFFFFFFFFFFFFFF.
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

bool IsTextType(std::uint32_t type) { return type == SIGBASE_ATTR_STRING || type == SIGBASE_ATTR_ENUM; }

}  // namespace

// From 240 upward the PF byte makes the next byte part of the group number: 0x18FEF100 gives
// 0xFEF1. Below 240 that byte is a destination address and is zeroed: 0x18EAFF00 gives 0xEA00. The
// masks also remove the priority and the extended flag in bit 31.
std::uint32_t PgnOf(std::uint32_t id) {
    const std::uint32_t pf = (id >> 16) & 0xFF;
    return pf >= 240 ? (id >> 8) & 0x3FFFF : (id >> 8) & 0x3FF00;
}

const SIGBASE_Signal* MessageEntry::FindSignal(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// The previous database is gone even when the new file is missing or empty.
SIGBASE_Status SignalDatabase::Load(const char* path, SIGBASE_ErrorCallback callback, void* context) {
    Unload();
    std::string text;
    try {
        if (!plat::ReadFileBytes(path, text)) return SIGBASE_NO_FILE;
    } catch (const std::bad_alloc&) {
        // Running out of memory while reading gives the same status as a file that cannot be read.
        return SIGBASE_NO_FILE;
    }
    if (text.empty()) return SIGBASE_EMPTY_FILE;
    // Set before parsing, so that the next Unload resets the parser even if Build fails.
    loaded_ = true;
    parser_.Parse(text, path, callback, context);
    return Build();
}

// The name maps are keyed by string views, which do not own their characters, so they are emptied
// before the parser is reset. signalOrder is kept for the next load.
void SignalDatabase::Unload() {
    messages_.clear();
    byId_.clear();
    byRecord_.clear();
    byPgn_.clear();
    nodeStore_.clear();
    nodeList_.clear();
    nodesByName_.clear();
    networkList_.clear();
    networkByName_.clear();
    attributeStore_.clear();
    if (loaded_) parser_.Reset();
    loaded_ = false;
}

// Builds one attribute record, owned by attributeStore_ until Unload. v.def must not be null, and
// owner must be an address that stays put, as it is stored in the record.
const SIGBASE_Attribute* SignalDatabase::MakeAttribute(const ParsedAttrValue& v, std::uint32_t objectKind,
                                                       const void* owner) {
    auto entry = std::make_unique<AttributeEntry>();
    SIGBASE_Attribute& a = entry->rec;
    std::memset(&a, 0, sizeof(a));
    const ParsedAttrDef& def = *v.def;
    a.name = v.name;
    a.objectKind = objectKind;
    a.owner = owner;
    // A type beyond the known ones is treated as an integer, so the switch below always finds a
    // case.
    a.valueType = def.type <= SIGBASE_ATTR_ENUM ? def.type : std::uint32_t{SIGBASE_ATTR_INT};
    switch (a.valueType) {
    case SIGBASE_ATTR_INT:
        a.range.intRange.min = def.intMin;
        a.range.intRange.max = def.intMax;
        a.defaultValue.intValue = def.defaultInt;
        a.value.intValue = v.intValue;
        break;
    case SIGBASE_ATTR_HEX:
        a.range.hexRange.min = def.hexMin;
        a.range.hexRange.max = def.hexMax;
        a.defaultValue.hexValue = def.defaultHex;
        a.value.hexValue = v.hexValue;
        break;
    case SIGBASE_ATTR_FLOAT:
        a.range.floatMin = def.floatMin;
        a.floatMax = def.floatMax;
        a.defaultValue.floatValue = def.defaultFloat;
        a.value.floatValue = v.floatValue;
        break;
    case SIGBASE_ATTR_STRING:
        a.defaultValue.text = def.defaultText;
        a.value.text = v.text;
        break;
    case SIGBASE_ATTR_ENUM:
        entry->enumTexts = def.enumTexts;
        // The terminator goes in before data() is taken, because growing the vector may move its
        // storage.
        entry->enumTexts.push_back(nullptr);
        a.range.enumTexts = entry->enumTexts.data();
        a.defaultValue.text = def.defaultText;
        a.value.text = v.text;
        break;
    }
    const SIGBASE_Attribute* rec = &entry->rec;
    attributeStore_.push_back(std::move(entry));
    return rec;
}

SIGBASE_Status SignalDatabase::Build() {
    // A file without the ProtocolType attribute is no J1939 database, whatever an
    // earlier load of this handle said.
    j1939 = 0;
    try {
        for (const ParsedAttrValue& v : parser_.NetworkAttributes()) {
            const SIGBASE_Attribute* a = MakeAttribute(v, SIGBASE_OBJ_NETWORK, nullptr);
            // With a repeated name the last attribute wins here, while networkList_ keeps them
            // all.
            networkByName_[a->name] = a;
            networkList_.push_back(a);
            // Has to be settled before any message is built, since BuildMessage reads j1939 to
            // decide on the group index. The comparison is exact and case-sensitive.
            if (std::strcmp(a->name, "ProtocolType") == 0)
                j1939 = IsTextType(a->valueType) && a->value.text && std::strcmp(a->value.text, "J1939") == 0 ? 1 : 0;
        }
        for (const auto& parsed : parser_.Nodes()) {
            auto node = std::make_unique<NodeEntry>();
            node->rec.name = parsed->name;
            // The node is already on the heap, so the owner address given to its attributes stays
            // valid when the pointer moves into nodeStore_.
            for (const ParsedAttrValue& v : parsed->attributes)
                node->attributes.push_back(MakeAttribute(v, SIGBASE_OBJ_NODE, &node->rec));
            node->attributes.push_back(nullptr);
            node->rec.attributes = node->attributes.data();
            NodeEntry* raw = node.get();
            nodeStore_.push_back(std::move(node));
            // This name is the DBC format's placeholder for no particular node. It is kept out of
            // the node list but stays in nodesByName_, so a message or signal that refers to it
            // still resolves.
            if (std::strcmp(raw->rec.name, "Vector__XXX") != 0) nodeList_.push_back(&raw->rec);
            nodesByName_[raw->rec.name] = raw;
        }
    } catch (const std::bad_alloc&) {
        return SIGBASE_NO_MEMORY;
    }
    for (const auto& parsed : parser_.Messages()) {
        // Each message has its own try block, so running out of memory on one does not stop those
        // after it.
        try {
            BuildMessage(*parsed);
        } catch (const std::bad_alloc&) {
            // The message is left out; the ones before it stay.
        }
    }
    return SIGBASE_OK;
}

// Builds one message with its signals, then enters it in the indexes. Each published array gets
// its null terminator before its data() pointer is stored, and must not grow afterwards.
void SignalDatabase::BuildMessage(const ParsedMessage& parsed) {
    auto entry = std::make_unique<MessageEntry>();
    SIGBASE_Message& m = entry->rec;
    m.id = parsed.id;
    m.size = parsed.size;
    m.name = parsed.name;
    m.comment = parsed.comment;
    // Depends on the nodes being built already; a name that is not found gives null.
    m.transmitter = parsed.transmitter ? FindNode(parsed.transmitter->name) : nullptr;

    for (const auto& ps : parsed.signals) {
        auto se = std::make_unique<SignalEntry>();
        SIGBASE_Signal& s = se->rec;
        s.name = ps->name;
        // The first letter decides and case matters: 'm' marks a signal present only at its
        // multiplexer value, 'M' the signal that carries that value.
        s.multiplexKind = ps->muxIndicator[0] == 'm' ? SIGBASE_MULTIPLEXED
                          : ps->muxIndicator[0] == 'M' ? SIGBASE_MULTIPLEXOR : SIGBASE_PLAIN;
        s.multiplexerValue = ps->muxValue;
        s.startBit = ps->startBit;
        s.length = ps->length;
        s.byteOrder = ps->motorola ? SIGBASE_MOTOROLA : SIGBASE_INTEL;
        s.isSigned = ps->isSigned;
        s.factor = ps->factor;
        s.offset = ps->offset;
        s.minimum = ps->minimum;
        s.maximum = ps->maximum;
        s.unit = ps->unit;
        for (const ParsedNode* r : ps->receivers) se->receivers.push_back(FindNode(r->name));
        se->receivers.push_back(nullptr);
        s.receivers = se->receivers.data();
        s.comment = ps->comment;
        s.valueType = ps->valueType;
        se->valueDescriptions.reserve(ps->valueDescriptions.size());
        for (const auto& [value, text] : ps->valueDescriptions)
            se->valueDescriptions.push_back(SIGBASE_ValDesc{ValueToRaw(value), text});
        // Pointers are collected in a second pass, once the vector is complete; taken while it was
        // filling, they would rely on it never reallocating.
        for (const SIGBASE_ValDesc& d : se->valueDescriptions) se->valueDescriptionPtrs.push_back(&d);
        se->valueDescriptionPtrs.push_back(nullptr);
        s.valueDescriptions = se->valueDescriptionPtrs.data();
        for (const ParsedAttrValue& v : ps->attributes)
            se->attributes.push_back(MakeAttribute(v, SIGBASE_OBJ_SIGNAL, &se->rec));
        se->attributes.push_back(nullptr);
        s.attributes = se->attributes.data();

        // If two signals share a name, the later one replaces the earlier in byName and so in
        // nameOrder, while fileOrder keeps both.
        entry->byName[s.name] = &se->rec;
        entry->fileOrder.push_back(&se->rec);
        // Moving the unique_ptr leaves the record where it is, so the pointers stored just above
        // stay valid.
        entry->owned.push_back(std::move(se));
    }
    // The map iterates in ascending key order, which makes nameOrder sorted without a separate
    // step.
    for (const auto& [name, sig] : entry->byName) entry->nameOrder.push_back(sig);
    // The order is fixed at load: a later change of signalOrder does not affect this array or the
    // multiplexer lists built from it until the next load.
    entry->signalArray = signalOrder ? entry->nameOrder : entry->fileOrder;
    entry->signalArray.push_back(nullptr);
    m.signals = entry->signalArray.data();

    if (parsed.multiplexor) {
        // The first multiplexor in array order is taken. Without one in the parsed message,
        // muxLists stays empty and every signal counts as active.
        for (const SIGBASE_Signal* const* s = m.signals; *s; ++s) {
            if ((*s)->multiplexKind == SIGBASE_MULTIPLEXOR) {
                m.multiplexor = *s;
                break;
            }
        }
        for (std::uint32_t value : parsed.muxValues) {
            auto& list = entry->muxLists[value];
            // Each list is complete for its value. With multiplexor M, plain A, B at 0 and C at 1,
            // the list for 1 holds M, A and C.
            for (const SIGBASE_Signal* const* s = m.signals; *s; ++s)
                if ((*s)->multiplexKind != SIGBASE_MULTIPLEXED || (*s)->multiplexerValue == value) list.push_back(*s);
        }
    }

    for (const ParsedAttrValue& v : parsed.attributes)
        entry->attributes.push_back(MakeAttribute(v, SIGBASE_OBJ_MESSAGE, &entry->rec));
    entry->attributes.push_back(nullptr);
    m.attributes = entry->attributes.data();

    MessageEntry* raw = entry.get();
    bool pgnListed = false;
    // Only a J1939 database gets group entries, and only for messages whose VFrameFormat text is
    // "J1939PG". The first attribute of that name decides.
    if (j1939 && !parsed.attributes.empty()) {
        for (const SIGBASE_Attribute* const* a = m.attributes; *a; ++a) {
            if (std::strcmp((*a)->name, "VFrameFormat") != 0) continue;
            pgnListed = IsTextType((*a)->valueType) && (*a)->value.text && std::strcmp((*a)->value.text, "J1939PG") == 0;
            break;
        }
    }
    // The entry is empty after this move, so the indexes use the raw pointer taken earlier.
    messages_.push_back(std::move(entry));
    // emplace keeps the first message of a repeated identifier; a later one can still be reached
    // by index or by record.
    byId_.emplace(raw->rec.id, raw);
    byRecord_.emplace(&raw->rec, raw);
    if (pgnListed) byPgn_.emplace(PgnOf(raw->rec.id), raw);
}

const MessageEntry* SignalDatabase::FindMessage(std::uint32_t id) const {
    auto it = byId_.find(id);
    if (it != byId_.end()) return it->second;
    // Identifiers without the extended flag have no parameter group, so only an exact match counts
    // for them.
    if (!(id & kExtendedFlag)) return nullptr;
    const std::uint32_t pf = (id >> 16) & 0xFF;
    auto [first, last] = byPgn_.equal_range(PgnOf(id));
    for (auto p = first; p != last; ++p) {
        // Compares the low 24 bits, so priority plays no part: database entry 0x98FEF1FE matches
        // 0x8CFEF123, because both have group 0xFEF1 and the source byte is 0xFE. For 0x98EA2110
        // the accepted patterns are 0xEAFE10, 0xEA21FE and 0xEAFEFE. When several entries match,
        // the one loaded first is returned.
        const std::uint32_t c = p->second->rec.id & 0xFFFFFF;
        // A source or destination address of 0xFE in the database stands for any address.
        const bool match = pf < 240 ? c == ((id & 0xFF00FF) | 0xFE00) || c == ((id & 0xFFFF00) | 0xFE) ||
                                          c == ((id & 0xFF0000) | 0xFEFE)
                                    : c == ((id & 0xFFFF00) | 0xFE);
        if (match) return p->second;
    }
    return nullptr;
}

// The pointer serves only as a key and is not dereferenced, so a record of another database gives
// null.
const MessageEntry* SignalDatabase::FindByRecord(const SIGBASE_Message* record) const {
    auto it = byRecord_.find(record);
    return it == byRecord_.end() ? nullptr : it->second;
}

// Scans the messages in load order, so the first of several with the same name is returned.
const MessageEntry* SignalDatabase::FindByName(std::string_view name) const {
    for (const auto& m : messages_)
        if (name == m->rec.name) return m.get();
    return nullptr;
}

// Expects the number in the form PgnOf produces, with a zero low byte for groups whose PF is below
// 240. The result is empty for a database that is not J1939.
std::vector<const MessageEntry*> SignalDatabase::MessagesByPgn(std::uint32_t pgn) const {
    std::vector<const MessageEntry*> out;
    auto [first, last] = byPgn_.equal_range(pgn);
    for (auto p = first; p != last; ++p) out.push_back(p->second);
    return out;
}

// Also finds the placeholder node that Nodes() leaves out.
const NodeEntry* SignalDatabase::FindNodeEntry(std::string_view name) const {
    auto it = nodesByName_.find(name);
    return it == nodesByName_.end() ? nullptr : it->second;
}

const SIGBASE_NetworkNode* SignalDatabase::FindNode(std::string_view name) const {
    const NodeEntry* n = FindNodeEntry(name);
    return n ? &n->rec : nullptr;
}

const SIGBASE_Attribute* SignalDatabase::FindNetworkAttribute(std::string_view name) const {
    auto it = networkByName_.find(name);
    return it == networkByName_.end() ? nullptr : it->second;
}

}  // namespace sigbase
