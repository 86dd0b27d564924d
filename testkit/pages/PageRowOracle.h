#pragma once
// The row table (PageRowTable.txt beside this file): for each page row of
// each model, the key, the control, the kind and range, the factory value
// and, for the bits of a key, which box means which bit. It is written from
// what each page and record is to hold, not read from the code, so that a
// range, a factory value or a bit meaning that changes in the code (on load
// and on save alike) shows against it.
#include "app/kit/FormPage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

class PageHarness;

// How a key's document value stands for its row's value where the two differ
// (a range in the table that ends in "stored ..."):
//   stored 1=0,0=1          the row's value 1 is written 0, 0 is written 1
//   stored 0=2.4G,1=5G      the row's values are written as these words
//   stored base64           the text is written encoded (Base64 of its legacy
//                           bytes, '=' written as '-'); the table's factory
//                           value is the text itself
//   stored none             the key is never written
//   stored when set         the key is written only once the row was edited
//                           (or a document held it), by a flag of the record
struct StoredForm {
    enum class Kind { Plain, Mapped, Encoded, Unwritten, WhenSet };
    Kind kind = Kind::Plain;
    std::vector<std::pair<std::int64_t, std::string>> values;  // Mapped: the row's value, the document's text

    // The document's text for the row's value; nothing when the table maps no such value.
    std::optional<std::string> Of(std::int64_t value) const;
    // The row's value a document text stands for; nothing when none maps to it.
    std::optional<std::int64_t> Back(const std::string& text) const;
};

// The stored form the table gives the key (Plain when it gives none).
const StoredForm& StoredFormOf(const std::string& key);
// A document value as FlattenDocument spells it: JSON texts quoted, numbers bare.
std::string SpelledValue(const std::string& text, bool jsonDocument);
// The encoded form of legacy bytes, and back (empty when the text is not one).
std::string EncodeStoredText(const std::string& bytes);
std::string DecodeStoredText(const std::string& text);

struct PageRowEntry {
    int line = 0;               // in the table file
    int page = 0;
    std::vector<int> models;
    std::string key;            // "%d" an index, "%s" a name; "#<id>" a row without a key
    int ctrl = 0;               // 0: any
    std::string kind;           // check, bit, combo, radio, number, text, password, ip
    std::string range;          // as written, without its stored form; see the table's head
    StoredForm stored;          // how the document holds the row's value
    std::string factory;        // "-" no check, "absent", "" the empty text as ""
    std::string note;
    bool held = false;          // "held": the model's rule holds the key whatever a document says
};

// The table, read once.
const std::vector<PageRowEntry>& PageRowTable();

// Whether documents varied row by row must leave the row's key alone: the
// table says the model's document holds no such key (a value the model does
// not keep, whose control may show all the same), or that the key is one
// share of 100 that the page's share model stores with the others.
bool TableLeavesKeyToPage(int page, int model, const FieldInfo& f);

// Every bound row of the open page against the table: a row the table does
// not know, another control, kind or range, a factory value that differs in
// the model's factory configuration or its shipped file, and for each bit of
// a key: a document with only that bit set ticks its box alone, and that box
// alone saves that bit alone; a key written only once set is missing from
// the document until its row is edited, and there after the edit. The page is loaded again for the bits; one line
// per problem, naming the page, the model and the key.
std::vector<std::string> CheckRowsAgainstTable(PageHarness& h, CFormPage& page);

}  // namespace testkit
