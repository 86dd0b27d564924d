#pragma once
// Documents in which every key that a field-table row names holds a valid
// value other than its default and other than its neighbours', made from a
// model's default document (the factory values) and the rows' own ranges,
// options and character sets:
//   numbers   distinct values inside each row's range (times its scale)
//   check     0/1, bits of one key in distinct patterns: slot i takes bit k
//             of i + 1 in variant k, so any two slots differ in some variant
//             and each takes both values over VariantCount variants
//   combo, radio  another item of the row's own table in each variant
//   text      Latin and Chinese characters (only the row's characters
//             where it limits them), within its length
//   address   distinct dotted addresses
// A swapped pair of keys, a bit saved as its neighbour, a value written to
// the wrong key or a key a page rewrites show as a difference after the
// page's load and save.
#include "app/kit/FieldTable.h"

#include <span>
#include <string>
#include <vector>

namespace testkit {

struct VariedDocument {
    std::string bytes;                  // the document to load
    std::vector<std::string> keys;      // the keys given a new value
    std::vector<std::string> problems;  // rows whose key the document lacks, and the like
};

// How many variants make every boolean slot of the rows take both values.
int VariantCount(std::span<const FieldInfo> rows);
// The default document with the rows' keys varied; `invert` flips every
// boolean slot of the variant (the complement pattern).
VariedDocument VaryDocument(const std::string& defaults, std::span<const FieldInfo> rows, int variant,
                            bool invert = false);
// The default document with every key of a text row (a text, a password, an
// address held as text) holding one of `texts` as its bytes: the rows take
// them in turn, starting with text `variant`; a key the document stores
// encoded holds them encoded. `keys` names the keys given a text.
VariedDocument WithTexts(const std::string& defaults, std::span<const FieldInfo> rows,
                         std::span<const std::string> texts, int variant);

}  // namespace testkit
