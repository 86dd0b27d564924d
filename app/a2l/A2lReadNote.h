#pragma once
// What a load could not read as the file plainly writes it, named with its line so that the
// user is told, not only the log: a file an /include line names, and a quoted string whose end
// the text alone cannot tell. The model holds the reading the reader chose.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct A2lReadNote {
    enum class Kind : std::uint8_t {
        IncludeNotRead,    // the file named after /include was not read: its objects are missing
        QuoteInDoubt,      // a backslash-quote before white space that both readings of the text allow
        StringHoldsBlock,  // a quoted string runs over a line that starts with /begin or /end
    };
    Kind kind = Kind::IncludeNotRead;
    std::int32_t line = 0;         // where it stands
    std::string name;              // the file not read; the block keyword a string holds
    std::int32_t otherLine = 0;    // the line inside the string that starts with that keyword
    bool readAsEnd = false;        // a quote in doubt was read as its string's end

    bool operator==(const A2lReadNote&) const = default;
};

struct A2lReadNotes {
    // At most this many are listed; a file of endless doubts does not fill the memory with them.
    static constexpr std::size_t kMaxListed = 1000;

    std::vector<A2lReadNote> listed;  // in file order
    std::size_t unlisted = 0;         // further notes, counted only

    bool empty() const { return listed.empty() && unlisted == 0; }
    void add(A2lReadNote note) {
        if (listed.size() < kMaxListed) listed.push_back(std::move(note));
        else ++unlisted;
    }
};
