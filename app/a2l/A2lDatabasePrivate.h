#pragma once
// The data of an A2lDatabase: the model, the signals and the name indexes over both.
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/a2l/A2lDatabase.h"
#include "app/a2l/A2lNameIndex.h"

// The name indexes of one module's records.
struct A2lModuleIndex {
    explicit A2lModuleIndex(const A2lModule& m)
        : layouts(m.recordLayouts), methods(m.compuMethods), tabs(m.compuTables), vtabs(m.compuVTables),
          ranges(m.compuVTabRanges) {}
    A2lNameIndex<A2lRecordLayout> layouts;
    A2lNameIndex<A2lCompuMethod> methods;
    A2lNameIndex<A2lCompuTab> tabs;
    A2lNameIndex<A2lCompuVTab> vtabs;
    A2lNameIndex<A2lCompuVTabRange> ranges;
};

struct A2lDatabase::Private {
    std::string path;
    A2lAsap2 model;
    A2lReadNotes notes;
    std::vector<std::unique_ptr<A2lSignalNode>> signals;
    // Signals and components under their names, in creation order; keys view the node names.
    std::unordered_map<std::string_view, std::vector<const A2lSignalNode*>> index;
    std::vector<A2lModuleIndex> moduleIndexes;  // one per module of the project, in order
    std::optional<A2lNameIndex<A2lModule>> moduleIndex;

    // The record of that name in the named module, or in the first module that holds one.
    template <class Record, class Pick>
    const Record* findIn(std::string_view name, std::string_view module, Pick pick) const;
};
