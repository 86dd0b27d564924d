/*
 * Looks up, converts and writes values in cJSON trees and, while a CJsonReadNotes object is
 * current on the thread, records what a read finds odd. The collector first maps every node to its
 * place, since a cJSON node does not know its parent. Lookups go through JsonMember or
 * ContainerMember and conversions through the JsonItem functions, which report to the current
 * collector; without one they return the same values and note nothing. Take comes last: it adds
 * the members that nothing read and, given a written tree, the values held otherwise.
 */
#include "app/config/CANFDJsonValue.h"

#include "app/config/ConfigText.h"
#include "foundation/Utility.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

cJSON* JsonNewObject() { return cJSON_CreateObject(); }

// Notes of a read -----------------------------------------------------------------------------------------

namespace {

// The collector that reads on this thread report to, or null when none is wanted. Being per
// thread, it keeps reads on different threads from mixing their notes.
thread_local CJsonReadNotes* t_notes = nullptr;

std::string JsonText(const cJSON* item) {
    // The library allocates the text, so cJSON_free has to release it. If printing fails the
    // result is an empty string.
    std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(item), cJSON_free);
    return text ? std::string(text.get()) : std::string();
}

bool IsContainer(const cJSON* item) { return cJSON_IsObject(item) || cJSON_IsArray(item); }

}  // namespace

// An empty holder stands for the root: "" and "VIN" give "VIN", then "VIN" and "Mode" give
// "VIN/Mode".
std::string JsonPlace(const std::string& holder, const std::string& name) {
    return holder.empty() ? name : holder + "/" + name;
}

// Follows a place as JsonPlace builds it, one step at a time; in "Actions/0/Type" the middle step
// is an index because the node reached is an array. The first step that finds nothing ends the
// walk with null.
const cJSON* JsonNodeAt(const cJSON* doc, const std::string& path) {
    const cJSON* at = doc;
    for (size_t from = 0; at && from <= path.size();) {
        // On the last step find returns npos, which min turns into the path's length; from then
        // becomes length + 1 and ends the loop.
        const size_t slash = std::min(path.find('/', from), path.size());
        const std::string step = path.substr(from, slash - from);
        if (cJSON_IsArray(at)) {
            const bool digits = !step.empty() && step.find_first_not_of("0123456789") == std::string::npos;
            // Fewer than six digits keeps std::stoi within the range of int.
            at = digits && step.size() < 6 ? cJSON_GetArrayItem(at, std::stoi(step)) : nullptr;
        } else {
            at = cJSON_GetObjectItemCaseSensitive(at, step.c_str());
        }
        from = slash + 1;
    }
    return at;
}

// The places are keyed by node address, so the tree must outlive the collector and keep its nodes.
// The collector becomes current only at the end, and it remembers the one it replaces so that
// collectors can nest.
CJsonReadNotes::CJsonReadNotes(const cJSON* root) : m_outer(t_notes), m_root(root) {
    // Where every node stands, so that a reader that holds only the node names its place.
    std::vector<std::pair<const cJSON*, std::string>> open = {{root, std::string()}};
    while (!open.empty()) {
        // Copied and not referenced, because pop_back destroys the entry and emplace_back may move
        // the rest.
        const auto [node, path] = open.back();
        open.pop_back();
        int index = 0;
        for (const cJSON* c = node ? node->child : nullptr; c; c = c->next, ++index) {
            std::string name = cJSON_IsArray(node) ? std::to_string(index) : std::string(c->string ? c->string : "");
            m_places[c] = {path, name};
            if (IsContainer(c)) open.emplace_back(c, JsonPlace(path, name));
        }
    }
    t_notes = this;
}

// Gives the thread back to the outer collector, so nested ones must end in the reverse order of
// their creation.
CJsonReadNotes::~CJsonReadNotes() { t_notes = m_outer; }

CJsonReadNotes* CJsonReadNotes::Current() { return t_notes; }

// Keeps one note for each problem, holder and name. A repeat only raises the needed flag; the
// first note's text stays.
void CJsonReadNotes::Add(Note note) {
    // The stored number is the position that the note is about to take in m_notes.
    const auto [at, fresh] = m_noted.emplace(
        std::to_string(static_cast<int>(note.problem)) + '\n' + note.holder + '\n' + note.name, m_notes.size());
    if (!fresh) {
        m_notes[at->second].needed = m_notes[at->second].needed || note.needed;
        return;
    }
    m_notes.push_back(std::move(note));
}

void CJsonReadNotes::Read(const cJSON* item) {
    if (item) m_read.insert(item);
}

void CJsonReadNotes::Missing(const cJSON* holder, const char* name, bool object) {
    std::string path;
    // The root has no entry in m_places, so it is told apart by address and leaves the path empty.
    if (holder != m_root) {
        const auto at = m_places.find(holder);
        if (at == m_places.end()) return;  // no object of the document (a reader's stand-in)
        path = JsonPlace(at->second.holder, at->second.name);
    }
    Add({object ? ini::LineProblem::MissingSection : ini::LineProblem::MissingKey, path, name, {}, object});
}

// Lookups take the first of several members with the same name. The later ones go into m_later,
// which Unread and TakenOtherwise pass over, so a repeated name is noted once.
void CJsonReadNotes::Doubled(const cJSON* first) {
    const auto at = m_places.find(first);
    if (at == m_places.end()) return;
    // The later ones, and what they hold, are no members of their own that nothing read.
    for (const cJSON* c = first->next; c; c = c->next)
        if (c->string && std::strcmp(c->string, first->string) == 0) m_later.insert(c);
    Add({ini::LineProblem::RepeatedKey, at->second.holder, at->second.name, {}, IsContainer(first)});
}

void CJsonReadNotes::Value(const cJSON* item, ini::LineProblem problem, bool needed) {
    const auto at = m_places.find(item);
    if (at == m_places.end()) return;
    Add({problem, at->second.holder, at->second.name, JsonText(item), IsContainer(item), needed});
}

// Marks a node and everything below it, for members that are noted as a whole and should not turn
// up again as unread.
void CJsonReadNotes::ReadWhole(const cJSON* item) {
    Read(item);
    for (const cJSON* c = item ? item->child : nullptr; c; c = c->next) ReadWhole(c);
}

bool CJsonReadNotes::AnyRead(const cJSON* node) const {
    if (m_read.count(node)) return true;
    for (const cJSON* c = node->child; c; c = c->next)
        if (AnyRead(c)) return true;
    return false;
}

// Goes down only into containers that were read at least in part. An object that nothing touched
// gives one note for itself and none for its members. The ignored names count at the top level
// only.
void CJsonReadNotes::Unread(const cJSON* node, const std::vector<std::string>& ignored) {
    for (const cJSON* c = node->child; c; c = c->next) {
        if (m_later.count(c) ||
            (node == m_root && c->string && std::find(ignored.begin(), ignored.end(), c->string) != ignored.end()))
            continue;
        if (m_read.count(c) || (IsContainer(c) && AnyRead(c))) {
            if (IsContainer(c)) Unread(c, ignored);
            continue;
        }
        const Place& at = m_places[c];
        Add({IsContainer(c) ? ini::LineProblem::UnknownSection : ini::LineProblem::UnknownKey, at.holder, at.name, {},
             IsContainer(c)});
    }
}

void CJsonReadNotes::TakenOtherwise(const cJSON* written) {
    // A value read whole that the configuration holds otherwise by a rule of
    // its setting (a flag read as 0 or 1, the DBC flags that follow the
    // triggers, a device-type code below 1): named with what it holds, unless
    // it or an object above it is named already.
    std::unordered_set<std::string> named;
    // Includes what Unread has just added, since Take runs it first.
    for (const Note& n : m_notes) named.insert(JsonPlace(n.holder, n.name));
    // The lambda gets itself as an argument because it cannot name itself in order to recurse.
    const auto walk = [&](const auto& self, const cJSON* node) -> void {
        for (const cJSON* c = node ? node->child : nullptr; c; c = c->next) {
            if (m_later.count(c)) continue;
            const Place& at = m_places[c];
            const std::string place = JsonPlace(at.holder, at.name);
            // Skips the whole branch, so nothing below a named object is compared.
            if (named.count(place)) continue;
            if (IsContainer(c)) {
                self(self, c);
                continue;
            }
            const cJSON* held = JsonNodeAt(written, place);
            if (!m_read.count(c) || !held || IsContainer(held) || SameWrittenValue(JsonText(c), JsonText(held))) continue;
            Add({ini::LineProblem::ValueTakenOtherwise, at.holder, at.name, JsonText(c), false});
        }
    };
    walk(walk, m_root);
}

void CJsonReadNotes::Secret(const cJSON* obj, const std::string& key) {
    std::string path;
    if (obj != m_root) {
        const auto at = m_places.find(obj);
        if (at == m_places.end()) return;
        path = JsonPlace(at->second.holder, at->second.name);
    }
    // Only the place is kept; Take sets the flag on the notes, so it does not matter whether a
    // note came before or after this call.
    m_secrets.insert(JsonPlace(path, key));
}

// The order matters: unread members first, so that TakenOtherwise sees them as named, and the
// secret flags last, so that they cover every note. The notes are moved out while m_noted keeps
// their old positions, so nothing may be added afterwards and a collector is taken from once.
std::vector<CJsonReadNotes::Note> CJsonReadNotes::Take(const std::vector<std::string>& ignored,
                                                        const cJSON* written) {
    if (m_root) Unread(m_root, ignored);
    if (written) TakenOtherwise(written);
    for (Note& n : m_notes) n.secret = m_secrets.count(JsonPlace(n.holder, n.name)) != 0;
    return std::move(m_notes);
}

// Notes at most one problem, testing kind, then fraction, then range: against 0 to 255, 1.5 is not
// whole and 300 is out of range. It changes no value; the conversion is left to the caller.
void JsonNoteNumber(const cJSON* item, std::int64_t least, std::uint64_t most) {
    CJsonReadNotes* notes = CJsonReadNotes::Current();
    if (!notes || !item) return;
    notes->Read(item);
    if (!cJSON_IsNumber(item)) return notes->Value(item, ini::LineProblem::ValueOfOtherKind);
    const double v = item->valuedouble;
    if (v != std::trunc(v)) return notes->Value(item, ini::LineProblem::ValueNotWhole);
    if (v < static_cast<double>(least) || v > static_cast<double>(most))
        notes->Value(item, ini::LineProblem::ValueOutOfRange);
}

void JsonNoteKind(const cJSON* item, bool fits) {
    CJsonReadNotes* notes = CJsonReadNotes::Current();
    if (!notes || !item) return;
    notes->Read(item);
    if (!fits) notes->Value(item, ini::LineProblem::ValueOfOtherKind);
}

// Asks the library directly and not JsonMember, so that the check itself adds no notes about
// missing or repeated members.
void JsonNoteMissingPartner(const cJSON* obj, const char* first, const char* second) {
    CJsonReadNotes* notes = CJsonReadNotes::Current();
    if (!notes || !cJSON_IsObject(obj)) return;
    const cJSON* a = cJSON_GetObjectItemCaseSensitive(obj, first);
    const cJSON* b = cJSON_GetObjectItemCaseSensitive(obj, second);
    // True when both are there or both are missing; only a lone one is noted.
    if (!a == !b) return;
    // Named as not used, whatever this model writes; what it holds is no member nothing read.
    notes->Value(a ? a : b, ini::LineProblem::WithoutPartner, true);
    notes->ReadWhole(a ? a : b);
}

// Lookups and values --------------------------------------------------------------------------------------

const cJSON* JsonMember(const cJSON* obj, const char* name) {
    if (!obj || !name) return nullptr;
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(obj, name);
    if (CJsonReadNotes* notes = CJsonReadNotes::Current(); notes && cJSON_IsObject(obj)) {
        if (!item) {
            notes->Missing(obj, name, false);
        } else {
            notes->Read(item);
            // One later namesake is enough here, because Doubled collects the rest itself.
            for (const cJSON* c = item->next; c; c = c->next)
                if (c->string && std::strcmp(c->string, name) == 0) {
                    notes->Doubled(item);
                    break;
                }
        }
    }
    return item;
}

namespace {

// A member that holds an object or an array: missing as one, noted as such;
// present of another kind, noted as a value of another kind.
const cJSON* ContainerMember(const cJSON* obj, const char* name, cJSON_bool (*kind)(const cJSON*)) {
    CJsonReadNotes* notes = CJsonReadNotes::Current();
    const cJSON* item = nullptr;
    // Tested before JsonMember, which would note the gap as a missing key and not as a missing
    // section.
    if (notes && cJSON_IsObject(obj) && !cJSON_GetObjectItemCaseSensitive(obj, name)) {
        notes->Missing(obj, name, true);
    } else {
        item = JsonMember(obj, name);
        if (item) JsonNoteKind(item, kind(item));
    }
    // The cJSON type tests return false for null, so a missing member and one of the wrong kind
    // both give null.
    return kind(item) ? item : nullptr;
}

}  // namespace

const cJSON* JsonSection(const cJSON* obj, const char* name) { return ContainerMember(obj, name, cJSON_IsObject); }

const cJSON* JsonArrayMember(const cJSON* obj, const char* name) { return ContainerMember(obj, name, cJSON_IsArray); }

// Cuts towards zero and holds at the limits: -1.9 gives -1 and 3000000000 gives 2147483647. A null
// item or one that is no number gives 0.
std::int32_t JsonTruncI32(const cJSON* item) {
    if (!cJSON_IsNumber(item)) return 0;
    const double v = std::trunc(item->valuedouble);
    // Written as a negated comparison so that a NaN is caught here too and never reaches the cast.
    if (!(v >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Wraps where JsonTruncI32 holds at the limit: -1 gives 4294967295 and 4294967296 gives 0.
std::uint32_t JsonModuloU32(const cJSON* item) {
    if (!cJSON_IsNumber(item)) return 0;
    const double v = std::trunc(item->valuedouble);
    // Through a 64-bit integer so that negatives wrap instead of being undefined.
    constexpr double kLimit = 9.2e18;
    // Just inside the 64-bit range, so the cast below is defined; anything beyond it, or a NaN,
    // gives 0.
    if (!(v > -kLimit && v < kLimit)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

std::int32_t JsonItemI32(const cJSON* item) {
    JsonNoteNumber(item, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return JsonTruncI32(item);
}

std::uint32_t JsonItemU32(const cJSON* item) {
    // The lower bound is the signed minimum, so an address written as -1 passes without a note.
    JsonNoteNumber(item, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max());
    return JsonModuloU32(item);
}

double JsonItemDouble(const cJSON* item) {
    JsonNoteKind(item, cJSON_IsNumber(item));
    return JsonGetNumber(item);
}

// Keeps the low eight bits: 300 is noted as out of range and comes back as 44.
std::uint8_t JsonItemByte(const cJSON* item) {
    JsonNoteNumber(item, 0, 0xFF);
    return static_cast<std::uint8_t>(JsonModuloU32(item) & 0xFFu);
}

std::string JsonItemText(const cJSON* item) {
    JsonNoteKind(item, cJSON_IsString(item));
    return JsonGetString(item);
}

// A missing member reads as 0 and is noted once, by JsonMember; the conversion ignores a null
// item.
std::int32_t JsonReadI32(const cJSON* obj, const char* name) { return JsonItemI32(JsonMember(obj, name)); }
std::uint32_t JsonReadU32(const cJSON* obj, const char* name) { return JsonItemU32(JsonMember(obj, name)); }
double JsonReadDouble(const cJSON* obj, const char* name) { return JsonItemDouble(JsonMember(obj, name)); }
std::string JsonReadText(const cJSON* obj, const char* name) { return JsonItemText(JsonMember(obj, name)); }

// maxCount has to be the room in bytes. Elements past it are not converted, so Unread lists them
// when the array itself was read.
int JsonReadIntArray(const cJSON* array, std::uint8_t* bytes, int maxCount) {
    if (!cJSON_IsArray(array) || !bytes) return 0;
    int count = 0;
    for (const cJSON* el = array->child; el && count < maxCount; el = el->next) bytes[count++] = JsonItemByte(el);
    return count;
}

void JsonAddI32(cJSON* obj, const char* name, std::int32_t value) {
    // A double holds every 32-bit integer exactly, signed or unsigned, so nothing is lost here or
    // in JsonAddU32.
    if (obj) cJSON_AddNumberToObject(obj, name, static_cast<double>(value));
}

void JsonAddU32(cJSON* obj, const char* name, std::uint32_t value) {
    if (obj) cJSON_AddNumberToObject(obj, name, static_cast<double>(value));
}

void JsonAddDouble(cJSON* obj, const char* name, double value) {
    if (obj) cJSON_AddNumberToObject(obj, name, value);
}

void JsonAddText(cJSON* obj, const char* name, const std::string& text) {
    // Legacy code-page bytes go in as they are; the library escapes only
    // quotes, backslashes and control characters.
    if (obj) cJSON_AddStringToObject(obj, name, text.c_str());
}

// Takes over the child in every case: it is attached, or deleted when there is no object or the
// insertion fails. A null child adds no member.
void JsonAddChild(cJSON* obj, const char* name, cJSON* child) {
    if (!child) return;
    if (!obj || !cJSON_AddItemToObject(obj, name, child)) cJSON_Delete(child);
}

cJSON* JsonMakeByteArray(const std::uint8_t* bytes, int count, int maxCount) {
    cJSON* array = cJSON_CreateArray();
    if (!array) return nullptr;
    // A count of zero or less gives an empty array and not null.
    if (count > maxCount) count = maxCount;
    for (int i = 0; i < count; ++i) {
        cJSON* n = cJSON_CreateNumber(bytes[i]);
        // Deleting a null node does nothing, so this covers both a failed creation and a failed
        // insertion.
        if (!n || !cJSON_AddItemToArray(array, n)) cJSON_Delete(n);
    }
    return array;
}
