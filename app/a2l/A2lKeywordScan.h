#pragma once
// The shared rules of the element generators: the parameter count check and the keyword
// scan over the parameters that follow the positional ones.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lKeywords.h"

// `values` of a keyword that takes every following token that reads as a number.
inline constexpr int kA2lNumberList = -1;

template <class Record>
struct A2lKeywordRule {
    std::string_view keyword;
    int values;  // tokens taken after the keyword; 0 for a flag
    void (*apply)(Record& record, const std::string_view* values, std::size_t count);
};

// One rule table of a generator, made of the rule sets its block shares with other blocks and
// its own rules. A keyword stands in one set only: the scan applies the first rule of a
// keyword, so a second one would never apply; a table that lists one twice does not compile.
template <class Record, std::size_t... N>
constexpr auto JoinA2lRules(const A2lKeywordRule<Record> (&... sets)[N]) {
    std::array<A2lKeywordRule<Record>, (N + ...)> table{};
    auto next = table.begin();
    ((next = std::copy(std::begin(sets), std::end(sets), next)), ...);
    for (std::size_t i = 0; i < table.size(); ++i)
        for (std::size_t j = i + 1; j < table.size(); ++j)
            if (table[i].keyword == table[j].keyword) throw "a keyword stands twice in one rule table";
    return table;
}

// False when the block has fewer than `count` parameters; the loss-params line is written
// when it has at least one.
inline bool CheckA2lParamCount(A2LParser& parser, const char* function, int sourceLine, const A2lBlock& block,
                               std::size_t count) {
    if (block.params.size() >= count) return true;
    if (!block.params.empty())
        parser.logError(function, sourceLine, "[Line %d] Parse %.*s error, loss params!", block.line,
                        static_cast<int>(block.params[0].size()), block.params[0].data());
    return false;
}

// Reads the parameters from `start` on, left to right. A listed keyword with all its values
// present is applied and the scan moves past the values; one too close to the end is logged
// and skipped alone; every other token is skipped alone (so the values of an unlisted
// keyword are each looked at as keywords too). Inside XCP segment blocks a keyword without
// its values is skipped silently (`logMissing` false).
template <class Record>
void ScanA2lKeywords(A2LParser& parser, const char* function, const A2lBlock& block, std::size_t start,
                     Record& record, std::type_identity_t<std::span<const A2lKeywordRule<Record>>> rules,
                     bool logMissing = true) {
    const auto& p = block.params;
    std::size_t i = start;
    while (i < p.size()) {
        const std::string_view token = p[i];
        const A2lKeywordRule<Record>* rule = nullptr;
        // Keywords start with a capital letter; values mostly do not.
        if (!token.empty() && token[0] >= 'A' && token[0] <= 'Z') {
            for (const auto& r : rules) {
                if (r.keyword == token) {
                    rule = &r;
                    break;
                }
            }
        }
        if (!rule) {
            ++i;
            continue;
        }
        const std::string_view* values = p.data() + i + 1;
        const std::size_t left = p.size() - i - 1;
        if (rule->values == kA2lNumberList) {
            std::size_t n = 0;
            while (n < left && IsA2lNumber(values[n])) ++n;
            rule->apply(record, values, n);
            i += 1 + n;
            continue;
        }
        const std::size_t need = static_cast<std::size_t>(rule->values);
        if (left < need) {
            if (logMissing)
                parser.logError(function, __LINE__, "[Line %d] Parse %.*s error!", block.line,
                            static_cast<int>(token.size()), token.data());
            ++i;
            continue;
        }
        rule->apply(record, values, need);
        i += 1 + need;
    }
}

// Reads `count` table entries of `width` parameters each, from parameter `next` on (moved
// past them). False, with the log line naming `what`, when the parameters run out first;
// so a huge declared count ends at the first missing entry.
template <class Value, class Make>
bool ReadA2lTableEntries(A2LParser& parser, const char* function, const A2lBlock& block, std::size_t& next,
                         std::uint32_t count, std::size_t width, const char* what, A2lList<Value>& out,
                         Make make) {
    const auto& p = block.params;
    for (std::uint32_t k = 0; k < count; ++k, next += width) {
        if (p.size() < next + width) {
            parser.logError(function, __LINE__, "[Line %d] Parse %s error!", block.line, what);
            return false;
        }
        out.push_back(make(p.data() + next));
    }
    return true;
}

// Shorthand for the rule tables: A2L_RULE("KEYWORD", values, statements using r, v and n),
// inside a generator that names its record type R, or in a rule set shared by several records
// (a variable template over R).
#define A2L_RULE(keyword, count, ...)                                           \
    {                                                                           \
        keyword, count, [](R& r, const std::string_view* v, std::size_t n) {    \
            (void)r;                                                            \
            (void)v;                                                            \
            (void)n;                                                            \
            __VA_ARGS__;                                                        \
        }                                                                       \
    }
