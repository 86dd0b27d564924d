#pragma once
// Value rules of the CAN FD configuration document, shared by every section
// reader and writer: every flag, integer and code is a JSON number, texts are
// strings of legacy code-page bytes, and a member that is missing or of another
// type reads as 0 or the empty text.
#include "foundation/IniParse.h"
#include "foundation/Utility.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct cJSON;

// What the readers of one document could not take as the document writes it:
// the members they asked for and missed, the names written twice (the first
// counts), the values of another kind or out of their setting's range, and
// what no reader asked for. The member lookups and value readers below tell
// it while it lives, on the thread that made it; without one they tell
// nothing (a device's reply, the network protocol).
class CJsonReadNotes {
public:
    struct Note {
        ini::LineProblem problem;
        std::string holder;   // the path of the object that holds it ("" for the document, "A/B" below)
        std::string name;     // the member's name, or an element's index
        std::string found;    // a value not held as written: as the document writes it
        bool object = false;  // an object or an array
        bool needed = false;  // told whatever this model writes (a member not used for want of another)
        bool secret = false;  // a password or key: its values are not shown
    };

    explicit CJsonReadNotes(const cJSON* root);
    ~CJsonReadNotes();
    CJsonReadNotes(const CJsonReadNotes&) = delete;
    CJsonReadNotes& operator=(const CJsonReadNotes&) = delete;

    // What was noted, in the order noted, then the members and elements no
    // reader asked for (UnknownKey, UnknownSection for an object or array),
    // but the document's own members named in `ignored`, then the values read
    // that `written` (the document written from what the read gave) holds
    // otherwise and nothing named (ValueTakenOtherwise).
    std::vector<Note> Take(const std::vector<std::string>& ignored, const cJSON* written);

    // The notes of this thread's read; null when none is taken.
    static CJsonReadNotes* Current();
    void Read(const cJSON* item);
    void Missing(const cJSON* holder, const char* name, bool object);
    void Doubled(const cJSON* first);
    void Value(const cJSON* item, ini::LineProblem problem, bool needed = false);
    // The item and all it holds count as read.
    void ReadWhole(const cJSON* item);
    // The member at `key` (a path) below `obj` is a password or key (RecordDesc::Secret).
    void Secret(const cJSON* obj, const std::string& key);

private:
    struct Place {
        std::string holder, name;
    };
    void Add(Note note);
    void Unread(const cJSON* node, const std::vector<std::string>& ignored);
    void TakenOtherwise(const cJSON* written);
    bool AnyRead(const cJSON* node) const;

    CJsonReadNotes* m_outer;
    const cJSON* m_root;
    std::unordered_map<const cJSON*, Place> m_places;
    std::unordered_set<const cJSON*> m_read;
    std::unordered_set<const cJSON*> m_later;  // names written again after the first: named with it
    std::vector<Note> m_notes;
    std::unordered_map<std::string, size_t> m_noted;  // problem, holder and name of each note -> the note
    std::unordered_set<std::string> m_secrets;        // paths of the passwords and keys read
};

// A path below an object: "holder/name", or the name alone for the document's own members.
std::string JsonPlace(const std::string& holder, const std::string& name);
// The node at a path of member names and element indexes ("CAN/CAN0/Enable",
// "Cloud/EthName/0"); null when the document has none there.
const cJSON* JsonNodeAt(const cJSON* doc, const std::string& path);

// A number item against the numbers its setting holds as written ([least, most],
// whole): another kind, a fraction or a number outside them is noted.
void JsonNoteNumber(const cJSON* item, std::int64_t least, std::uint64_t most);
// An item a reader takes; noted as a value of another kind unless it `fits`.
void JsonNoteKind(const cJSON* item, bool fits);
// Of two members that count only together (a range's two ends), the one
// present when the object lacks the other: it is not used.
void JsonNoteMissingPartner(const cJSON* obj, const char* first, const char* second);

// Member lookup (case-sensitive; the first of equal names counts). Null when
// obj is null or has no such member. With notes taken, a member missing from
// an object and a name written twice are noted.
const cJSON* JsonMember(const cJSON* obj, const char* name);
// A section: the member only when it is a JSON object, so that a section of
// the wrong type counts as missing (and is noted).
const cJSON* JsonSection(const cJSON* obj, const char* name);
// The member only when it is a JSON array (one of another kind is noted).
const cJSON* JsonArrayMember(const cJSON* obj, const char* name);

// Item values. Numbers are read from the double, never from the saturated
// integer copy: integers are truncated toward zero (saturating at the int32
// range), unsigned fields are taken modulo 2^32 so that -1 and 4294967295 both
// give the all-ones mask.
// Each notes a value of another kind or out of its range ([int32], [int32
// and uint32], any number, [0, 255], a string).
std::int32_t JsonItemI32(const cJSON* item);
std::uint32_t JsonItemU32(const cJSON* item);
double JsonItemDouble(const cJSON* item);
std::uint8_t JsonItemByte(const cJSON* item);  // integer cut to its low 8 bits
std::string JsonItemText(const cJSON* item);   // the empty text for another kind
// The values alone, nothing noted: for a reader that noted the item against
// its setting's own range.
std::int32_t JsonTruncI32(const cJSON* item);
std::uint32_t JsonModuloU32(const cJSON* item);

// Member values (0 or empty when missing or of another type).
std::int32_t JsonReadI32(const cJSON* obj, const char* name);
std::uint32_t JsonReadU32(const cJSON* obj, const char* name);
double JsonReadDouble(const cJSON* obj, const char* name);
std::string JsonReadText(const cJSON* obj, const char* name);

// Elements of a JSON array as bytes (numbers cut to 8 bits, other elements 0),
// at most maxCount; the number stored. 0 when array is not an array.
int JsonReadIntArray(const cJSON* array, std::uint8_t* bytes, int maxCount);

// Writers: each adds one member; allocation failures drop the member.
void JsonAddI32(cJSON* obj, const char* name, std::int32_t value);
void JsonAddU32(cJSON* obj, const char* name, std::uint32_t value);
void JsonAddDouble(cJSON* obj, const char* name, double value);
void JsonAddText(cJSON* obj, const char* name, const std::string& text);
// Attaches child under name; deletes it when obj is null.
void JsonAddChild(cJSON* obj, const char* name, cJSON* child);
// An array of the first count bytes (count clamped to 0..maxCount).
cJSON* JsonMakeByteArray(const std::uint8_t* bytes, int count, int maxCount);

// Collections are objects of numbered members ("Rule0", "Rule1", ...).
// Writes the first cap entries of the list; null when the object cannot be built.
template <class T, class Writer>
cJSON* JsonWriteNumbered(const std::vector<T>& list, const char* prefix, size_t cap, Writer write);
// Empties the list and reads prefix0, prefix1, ... in order until the first
// number that is missing, at most cap; read(member) returns the entry.
template <class T, class Reader>
void JsonReadNumberedUntilGap(const cJSON* obj, const char* prefix, int cap, std::vector<T>& list, Reader read);

cJSON* JsonNewObject();  // null when memory runs out

template <class T, class Writer>
cJSON* JsonWriteNumbered(const std::vector<T>& list, const char* prefix, size_t cap, Writer write) {
    cJSON* obj = JsonNewObject();
    if (!obj) return nullptr;
    const size_t n = std::min(list.size(), cap);
    for (size_t i = 0; i < n; ++i) JsonAddChild(obj, StrAppendInt(prefix, static_cast<int>(i)).c_str(), write(list[i]));
    return obj;
}

template <class T, class Reader>
void JsonReadNumberedUntilGap(const cJSON* obj, const char* prefix, int cap, std::vector<T>& list, Reader read) {
    list.clear();
    for (int i = 0; i < cap; ++i) {
        const cJSON* member = JsonSection(obj, StrAppendInt(prefix, i).c_str());
        if (!member) break;
        list.push_back(read(member));
    }
}
