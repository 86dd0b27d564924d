#pragma once
// The INI text rules shared by the configuration document (wide text) and the
// update server's version text (8-bit text): only spaces are trimmed, a section
// ends at the next untrimmed "[...]" line, a value ends at its first '=' and a
// repeated section replaces the earlier one whole. What ends a line is the
// reader's: the version text ends its lines at CR (LFs at the start of a line
// dropped), the configuration document at each of CR LF, CR and LF.
#include "platform/IniLines.h"

#include <string>

namespace ini {

// Replaces the content of `sections` (a map from name to a map from key to
// value) with what the text holds.
template <class Str, class SectionMap>
void ParseSections(const Str& text, SectionMap& sections, LineEnd ends) {
    sections.clear();
    typename SectionMap::mapped_type* keys = nullptr;
    for (const auto& line : ReadLines(text, ends, Dialect::Document)) {
        if (line.kind == LineKind::Head) {
            keys = &sections[Str(line.name)];
            keys->clear();
        } else if (line.kind == LineKind::Key) {
            (*keys)[Str(line.name)] = Str(line.value);
        }
    }
}

}  // namespace ini
