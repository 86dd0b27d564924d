#pragma once
// What a load could not read as the file plainly writes it, or left out, named with its line so
// that the user is told, not only the log: a file an /include line names, a quoted string whose
// end the text alone cannot tell, a text read in a code page the file had to be taken to be in,
// a block whose keyword is written in another letter case, an object the reader or the database
// could not make anything of, bytes after a NUL that ends the text. The model holds the reading
// the reader chose.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/a2l/A2lFileText.h"

struct A2lReadNote {
    enum class Kind : std::uint8_t {
        IncludeNotRead,    // the file named after /include was not read: its objects are missing
        QuoteInDoubt,      // a backslash-quote before white space that both readings of the text allow
        StringHoldsBlock,  // a quoted string runs over a line that starts with /begin or /end
        TextDecoded,       // a text that is not UTF-8, read in the file's code page: `name` as read,
                           // `other` as UTF-8 reads its bytes when they are UTF-8 too
        KeywordCase,       // a block not read: `name` its keyword as written, `other` the keyword it reads as
        ObjectNotRead,     // a module's block the reader made no record of: `name` its keyword, `other` its name
        SignalLeftOut,     // an object the database made no signal of: `name` its keyword, `other` its name,
                           // `layout` its record layout, `reason` why, `count` the position missing
        TextEndsAtNul,     // the text ends at a NUL byte: `count` bytes after it not read
        NotUnicode,        // the byte-order mark promises a form the bytes do not keep: `name` the form,
                           // `count` the byte where they stop
        ProjectInModule,   // a whole PROJECT inside a MODULE, its modules read as the file's: `name`
                           // the project, `other` the module it stands in
        TextInDoubt,       // a text read as UTF-8 that the file's page would read otherwise: `name` as
                           // read, `other` as that page reads it (A2lReadNotes::choice says which)
    };
    static constexpr std::size_t kKinds = 11;
    enum class Reason : std::uint8_t { None, NoRecordLayout, EmptyRecordLayout, PositionMissing };

    Kind kind = Kind::IncludeNotRead;
    std::int32_t line = 0;         // where it stands (0: the file as a whole, or not known)
    std::string name{};            // the file not read; the block keyword a string holds; see Kind
    std::int32_t otherLine = 0;    // the line inside the string that starts with that keyword
    bool readAsEnd = false;        // a quote in doubt was read as its string's end
    std::string other{};
    std::string layout{};
    Reason reason = Reason::None;
    std::uint64_t count = 0;

    bool operator==(const A2lReadNote&) const = default;
};

struct A2lReadNotes {
    // At most this many are listed, and of one kind at most kMaxListedOfKind: a file of endless
    // doubts or texts does not fill the memory with them, nor hide the other kinds. Every note
    // is counted.
    static constexpr std::size_t kMaxListed = 1000;
    static constexpr std::size_t kMaxListedOfKind = 100;

    // The blocks and objects not read or left out, counted by what they have in common: their
    // kind, keyword (as written, for KeywordCase) and reason, with the first of them.
    struct Group {
        A2lReadNote first;
        std::size_t count = 0;
    };
    static constexpr std::size_t kMaxGroups = 64;

    std::vector<A2lReadNote> listed;  // in file order
    std::size_t unlisted = 0;         // further notes, counted only
    std::array<std::size_t, A2lReadNote::kKinds> counts{};  // of each kind, listed or not
    std::vector<Group> groups;        // of the kinds KeywordCase, ObjectNotRead, SignalLeftOut
    A2lCodePage codePage = A2lCodePage::Utf8;  // the texts of TextDecoded notes were read in this
    A2lPageChoice choice;                      // how it was chosen, and why when in doubt

    bool empty() const { return listed.empty() && unlisted == 0; }
    std::size_t count(A2lReadNote::Kind kind) const { return counts[static_cast<std::size_t>(kind)]; }
    void add(A2lReadNote note) {
        using Kind = A2lReadNote::Kind;
        if (note.kind == Kind::KeywordCase || note.kind == Kind::ObjectNotRead || note.kind == Kind::SignalLeftOut) {
            auto same = [&note](const Group& g) {
                return g.first.kind == note.kind && g.first.name == note.name && g.first.reason == note.reason;
            };
            auto g = std::find_if(groups.begin(), groups.end(), same);
            if (g != groups.end()) ++g->count;
            else if (groups.size() < kMaxGroups) groups.push_back({note, 1});
        }
        std::size_t& n = counts[static_cast<std::size_t>(note.kind)];
        if (listed.size() < kMaxListed && n < kMaxListedOfKind) listed.push_back(std::move(note));
        else ++unlisted;
        ++n;
    }
    // Puts the listed notes in file order (notes of the file as a whole first); notes of one
    // line keep the order they came in.
    void sortByLine() {
        std::stable_sort(listed.begin(), listed.end(),
                         [](const A2lReadNote& a, const A2lReadNote& b) { return a.line < b.line; });
    }
};
