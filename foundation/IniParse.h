#pragma once
// The INI text rules shared by the configuration document (wide text) and the
// update server's version text (8-bit text): only spaces are trimmed, a section
// ends at the next untrimmed "[...]" line, a value ends at its first '=' and a
// repeated section replaces the earlier one whole. What ends a line is the
// reader's: the version text ends its lines at CR (LFs at the start of a line
// dropped), the configuration document at each of CR LF, CR and LF.
#include "platform/IniLines.h"

#include <cstddef>
#include <string>

namespace ini {

// Lines the rules take otherwise than a "key=value" line of a section: what
// they held is not read, or not read as it was meant.
enum class LineProblem {
    BeforeFirstSection,  // a line with text before the first section line: ignored
    NoEquals,            // a line of a section without '=': a key with no value
    ControlInKey,        // a key holding control characters: no key of any reader
    ControlInSection,    // a section name holding control characters: no section of any reader
    RepeatedKey,         // a key a section gave before: the earlier value is lost
    RepeatedSection,     // a section line the text had before: the earlier keys are lost
    NoLineEnd,           // the last line has no line end: the text may have been cut inside it
    ControlInValue,      // control characters ended a value: dropped from it
    ValueHoldsEquals,    // a value holding '=': read up to it, as the devices read it (the rest is the text found)
    // Told by a reader that knows its sections and keys, never by the parse:
    UnknownSection,      // a section the reader has no use for (a name cut or misspelt)
    UnknownKey,          // a key of a known section the reader has no use for
    MissingSection,      // a section the reader asked for and the text lacks: its keys took their defaults
    MissingKey,          // a key the reader asked for and its section lacks: it took its default
    ValueNotANumber,     // a number setting whose value writes no number: held as the reading rule gives
    ValueOutOfRange,     // a number outside what its setting holds: held as the reading rule gives
    ValueNotWhole,       // a number with a fraction for a whole-number setting: held without it
    ValueOfOtherKind,    // a value of another kind than its setting's (a text for a number): held as 0 or empty
    WithoutPartner,      // a value that counts only with another the text lacks (a range's one end): not used
    ValueTakenOtherwise, // a value its setting's rule takes as another (a flag of 5 as 1): held so
};

// What happens to control characters (C0 but the tab, and DEL) that end a value.
enum class ValueEnd {
    Keep,  // the value keeps them
    Cut,   // they are dropped and the line is told (ControlInValue)
};

// Told nothing.
struct NoLineProblems {
    template <class Str>
    void operator()(LineProblem, std::size_t, const Str&, const Str&, const Str&) const {}
};

template <class View>
bool HoldsOnlyBlanks(const View& text) {
    for (auto c : text)
        if (!IsBlankOrControl(c)) return false;
    return true;
}

template <class View>
bool HoldsNoControl(const View& text) {
    for (auto c : text)
        if (c != ' ' && IsBlankOrControl(c)) return false;
    return true;
}

// A control character that ends a value only by accident: a stray byte of a
// cut copy or an editor, never typed (a tab may be).
template <class Ch>
bool IsStrayControl(Ch c) {
    return c != Ch('\t') && c != Ch(' ') && IsBlankOrControl(c);
}

// Replaces the content of `sections` (a map from name to a map from key to
// value) with what the text holds. Every line the rules take otherwise than
// meant is told to `problem` (kind, line number from 1, the section, the
// line's key or, for a section line, its name, and the text the line holds
// where that is the cause: a value's whole text after its first '='); lines of
// blanks and control characters alone are not told. A last line with text but
// no line end is told as well: a text cut short ends so, inside a value as
// often as not.
// The dialect is the document's, or the settings file's (whose values run to the line's end).
template <class Str, class SectionMap, class Problem = NoLineProblems>
void ParseSections(const Str& text, SectionMap& sections, LineEnd ends, Problem&& problem = {},
                   ValueEnd valueEnd = ValueEnd::Keep, Dialect dialect = Dialect::Document) {
    sections.clear();
    typename SectionMap::mapped_type* keys = nullptr;
    Str section;
    std::size_t number = 0;
    Str lastName;          // the last line's key, section or text
    bool lastBlank = true;  // the last line held blanks and control characters alone
    ForEachReadLine(std::basic_string_view<typename Str::value_type>(text), ends, dialect, [&](const auto& line) {
        ++number;
        lastBlank = HoldsOnlyBlanks(line.text);
        lastName = Str(line.kind == LineKind::Other ? line.text : line.name);
        if (line.kind == LineKind::Head) {
            section = Str(line.name);
            if (!HoldsNoControl(section)) problem(LineProblem::ControlInSection, number, section, section, Str());
            if (sections.count(section)) problem(LineProblem::RepeatedSection, number, section, section, Str());
            keys = &sections[section];
            keys->clear();
            return;
        }
        if (HoldsOnlyBlanks(line.text)) {
            if (line.kind == LineKind::Key) (*keys)[Str(line.name)] = Str(line.value);
            return;
        }
        if (line.kind != LineKind::Key) {
            problem(LineProblem::BeforeFirstSection, number, section, Str(line.text), Str());
            return;
        }
        Str key(line.name);
        auto value = line.value;
        const auto eq = line.text.find(typename Str::value_type('='));
        if (eq == Str::npos) problem(LineProblem::NoEquals, number, section, key, Str());
        else if (!HoldsNoControl(key)) problem(LineProblem::ControlInKey, number, section, key, Str());
        else if (dialect == Dialect::Document && line.text.find(typename Str::value_type('='), eq + 1) != Str::npos)
            problem(LineProblem::ValueHoldsEquals, number, section, key, Str(line.text.substr(eq + 1)));
        if (valueEnd == ValueEnd::Cut && !value.empty() && IsStrayControl(value.back())) {
            while (!value.empty() && IsStrayControl(value.back())) value.remove_suffix(1);
            problem(LineProblem::ControlInValue, number, section, key, Str());
        }
        const auto [at, fresh] = keys->insert_or_assign(std::move(key), Str(value));
        if (!fresh) problem(LineProblem::RepeatedKey, number, section, at->first, Str());
    });
    if (!text.empty() && text.back() != '\r' && text.back() != '\n' && !lastBlank)
        problem(LineProblem::NoLineEnd, number, section, lastName, Str());
}

}  // namespace ini
