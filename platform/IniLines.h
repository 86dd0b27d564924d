#pragma once
// The one tokeniser of INI text, for 8-bit and wide text alike: lines, section
// heads and key lines. The readers differ in what ends a line and in how a line
// reads (the dialect); each names its own, and what it then makes of the heads
// and keys (case, repeated names, quotes) is its own affair. Lines, names and
// values are views into the text given.
#include <string>
#include <string_view>
#include <type_traits>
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

// A blank or a control character (C0 and DEL): what a cut copy, an editor or a
// stray byte leaves at the end of a line, and nothing a name is made of.
template <class Ch>
bool IsBlankOrControl(Ch c) {
    const auto u = static_cast<std::make_unsigned_t<Ch>>(c);
    return u <= 0x20 || u == 0x7F;
}

enum class LineEnd {
    // LF ends a line and takes one CR before it along; so does the end of the
    // text. Any other CR stays in the line.
    Lf,
    // CR ends a line, and LFs at the start of a line are dropped: CR LF reads as
    // CR, and an LF inside a line stays there.
    Cr,
    // CR LF, CR and LF each end a line.
    Any,
};

// Hands the lines, without their ends, to `each` in order. A final line end
// opens no further line, and the empty text has none.
template <class Ch, class Each>
void ForEachLine(std::basic_string_view<Ch> text, LineEnd ends, Each&& each) {
    using View = std::basic_string_view<Ch>;
    const Ch endChars[] = {Ch('\r'), Ch('\n')};
    size_t start = 0;
    while (start < text.size()) {
        if (ends == LineEnd::Cr) {
            while (start < text.size() && text[start] == '\n') ++start;
            if (start == text.size()) break;
        }
        const size_t end = ends == LineEnd::Lf   ? text.find(Ch('\n'), start)
                           : ends == LineEnd::Cr ? text.find(Ch('\r'), start)
                                                 : text.find_first_of(View(endChars, 2), start);
        View line = text.substr(start, end == View::npos ? View::npos : end - start);
        if (ends == LineEnd::Lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (end == View::npos) {
            if (!line.empty()) each(line);
            break;
        }
        each(line);
        start = end + 1;
        if (ends == LineEnd::Any && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

// The lines without their ends, as ForEachLine gives them.
template <class Ch>
std::vector<std::basic_string_view<Ch>> SplitLines(std::basic_string_view<Ch> text, LineEnd ends) {
    std::vector<std::basic_string_view<Ch>> lines;
    ForEachLine(text, ends, [&lines](std::basic_string_view<Ch> line) { lines.push_back(line); });
    return lines;
}
template <class Ch>
std::vector<std::basic_string_view<Ch>> SplitLines(const std::basic_string<Ch>& text, LineEnd ends) {
    return SplitLines(std::basic_string_view<Ch>(text), ends);
}
template <class Ch>
void SplitLines(const std::basic_string<Ch>&& text, LineEnd ends) = delete;  // the lines would outlive it

enum class Dialect {
    // The private-profile rules: blanks (space, tab, CR, LF) trimmed around the
    // line, names and values; a head is '[' up to the first ']', whatever
    // follows; ';' starts a comment line; a key line needs an '=', and its value
    // runs to the end of the line.
    Profile,
    // The configuration document's rules: spaces trimmed from keys, nothing
    // else; a head is a whole "[...]" line, blanks before its '[' and blanks
    // and control characters after its ']' aside; every other line that is
    // not empty is a key line, a key without '=' having the empty value; a
    // value ends at its next '=' and drops its leading LFs; no comments.
    Document,
    // The program's own settings file: the document's rules, but a value runs to the end of its
    // line, '=' and all (a folder "/data/run=7"): no device reads it.
    Settings,
};

enum class LineKind { Other, Head, Key };

template <class Ch>
struct Line {
    std::basic_string_view<Ch> text;  // as it stands, without its end
    LineKind kind = LineKind::Other;
    std::basic_string_view<Ch> name;  // a head's section, or a key line's key
    std::basic_string_view<Ch> value;
};

// One line, read by the dialect's rules. Nothing before the first head is a key
// line; afterHead tells whether a head came before.
template <class Ch>
Line<Ch> ReadLine(std::basic_string_view<Ch> text, Dialect dialect, bool afterHead) {
    using View = std::basic_string_view<Ch>;
    Line<Ch> line;
    line.text = text;
    if (dialect == Dialect::Profile) {
        auto trim = [](View s) {
            auto blank = [](Ch c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
            while (!s.empty() && blank(s.front())) s.remove_prefix(1);
            while (!s.empty() && blank(s.back())) s.remove_suffix(1);
            return s;
        };
        const View t = trim(text);
        if (const size_t close = t.find(Ch(']')); t.size() >= 2 && t.front() == '[' && close != View::npos) {
            line.kind = LineKind::Head;
            line.name = trim(t.substr(1, close - 1));
            return line;
        }
        const size_t eq = t.find(Ch('='));
        if (!afterHead || t.empty() || t.front() == ';' || eq == View::npos) return line;
        line.kind = LineKind::Key;
        line.name = trim(t.substr(0, eq));
        line.value = trim(t.substr(eq + 1));
        return line;
    }
    // Blanks before the '[' and blanks or control bytes after the ']' (an
    // indent, a stray space or NUL) leave a head a head, inside a section as
    // before the first: read as a key line it would drop its whole section and
    // pour the section's keys into the one before.
    View head = text;
    while (!head.empty() && (head.front() == Ch(' ') || head.front() == Ch('\t'))) head.remove_prefix(1);
    while (!head.empty() && head.back() != Ch(']') && IsBlankOrControl(head.back())) head.remove_suffix(1);
    if (IsBracketed(head)) {
        line.kind = LineKind::Head;
        line.name = head.substr(1, head.size() - 2);
        return line;
    }
    if (!afterHead || text.empty()) return line;
    auto piece = [&text](size_t from, size_t end) {
        const size_t stop = end == View::npos ? text.size() : end;
        while (from < stop && text[from] == '\n') ++from;
        return text.substr(from, stop - from);
    };
    const size_t eq = text.find(Ch('='));
    line.kind = LineKind::Key;
    line.name = TrimBlanks(piece(0, eq));
    if (eq != View::npos)
        line.value = piece(eq + 1, dialect == Dialect::Settings ? View::npos : text.find(Ch('='), eq + 1));
    return line;
}

// Hands every line of the text, read, to `each` in order.
template <class Ch, class Each>
void ForEachReadLine(std::basic_string_view<Ch> text, LineEnd ends, Dialect dialect, Each&& each) {
    bool afterHead = false;
    ForEachLine(text, ends, [&](std::basic_string_view<Ch> one) {
        const Line<Ch> line = ReadLine(one, dialect, afterHead);
        afterHead = afterHead || line.kind == LineKind::Head;
        each(line);
    });
}

// Every line of the text, read in order.
template <class Ch>
std::vector<Line<Ch>> ReadLines(std::basic_string_view<Ch> text, LineEnd ends, Dialect dialect) {
    std::vector<Line<Ch>> lines;
    ForEachReadLine(text, ends, dialect, [&lines](const Line<Ch>& line) { lines.push_back(line); });
    return lines;
}
template <class Ch>
std::vector<Line<Ch>> ReadLines(const std::basic_string<Ch>& text, LineEnd ends, Dialect dialect) {
    return ReadLines(std::basic_string_view<Ch>(text), ends, dialect);
}
template <class Ch>
void ReadLines(const std::basic_string<Ch>&& text, LineEnd ends, Dialect dialect) = delete;

}  // namespace ini
