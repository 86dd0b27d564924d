#pragma once
// The row table (PageRowTable.txt beside this file): for each page row of
// each model, the key, the control, the kind and range, the factory value
// and, for the bits of a key, which box means which bit. It is written from
// what each page and record is to hold, not read from the code, so that a
// range, a factory value or a bit meaning that changes in the code (on load
// and on save alike) shows against it.
#include "app/kit/FormPage.h"

#include <string>
#include <vector>

namespace testkit {

class PageHarness;

struct PageRowEntry {
    int line = 0;               // in the table file
    int page = 0;
    std::vector<int> models;
    std::string key;            // "%d" an index, "%s" a name; "#<id>" a row without a key
    int ctrl = 0;               // 0: any
    std::string kind;           // check, bit, combo, radio, number, text, password, ip
    std::string range;          // as written; see the table's head
    std::string factory;        // "-" no check, "absent", "" the empty text as ""
    std::string note;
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
// alone saves that bit alone. The page is loaded again for the bits; one line
// per problem, naming the page, the model and the key.
std::vector<std::string> CheckRowsAgainstTable(PageHarness& h, CFormPage& page);

}  // namespace testkit
