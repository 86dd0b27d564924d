#pragma once
// The INI text rules shared by the configuration document (wide text) and the
// update server's version text (8-bit text): lines end at CR, LFs at the start
// of a line are dropped, only spaces are trimmed, a section ends at the next
// untrimmed "[...]" line, a value ends at its first '=' and a repeated section
// replaces the earlier one whole.
#include <string>
#include <vector>

namespace ini {

// Pieces cut at every separator; LFs at the very start of a piece are dropped;
// n separators give n + 1 pieces (the empty text gives one empty piece).
template <class Str>
std::vector<Str> SplitPieces(const Str& text, typename Str::value_type separator) {
    std::vector<Str> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        const size_t stop = end == Str::npos ? text.size() : end;
        size_t from = start;
        while (from < stop && text[from] == '\n') ++from;
        pieces.push_back(text.substr(from, stop - from));
        if (end == Str::npos) return pieces;
        start = end + 1;
    }
}

// The lines of a text whose lines end with CR LF, CR or LF alike, without
// their ends; a final line end opens no further line (the empty text has none).
template <class Str>
std::vector<Str> SplitLines(const Str& text) {
    const typename Str::value_type ends[] = {'\r', '\n'};
    std::vector<Str> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of(ends, start, 2);
        if (end == Str::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// Without leading and trailing spaces (U+0020 only; tabs stay); a text of spaces
// only, or the empty text, comes back unchanged.
template <class Str>
Str TrimBlanks(const Str& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == Str::npos) return text;
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

template <class Str>
bool IsBracketed(const Str& line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Replaces the content of `sections` (a map from name to a map from key to
// value) with what the text holds.
template <class Str, class SectionMap>
void ParseSections(const Str& text, SectionMap& sections) {
    using KeyMap = typename SectionMap::mapped_type;
    sections.clear();
    const std::vector<Str> lines = SplitPieces(text, typename Str::value_type('\r'));
    size_t i = 0;
    while (i < lines.size()) {
        const Str head = TrimBlanks(lines[i]);
        if (!IsBracketed(head)) {
            ++i;  // nothing outside a section is read
            continue;
        }
        KeyMap keys;
        size_t j = i + 1;
        // Inside a section the end test looks at the untrimmed line, so an
        // indented bracketed line is a key.
        for (; j < lines.size() && !IsBracketed(lines[j]); ++j) {
            if (lines[j].empty()) continue;
            std::vector<Str> pieces = SplitPieces(lines[j], typename Str::value_type('='));
            keys[TrimBlanks(pieces[0])] = pieces.size() > 1 ? std::move(pieces[1]) : Str();
        }
        sections[head.substr(1, head.size() - 2)] = std::move(keys);
        i = j;
    }
}

}  // namespace ini
