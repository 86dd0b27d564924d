#pragma once
// The generic block tree of an A2L text: one A2lBlock per "/begin" ... "/end" pair.
// Tokens are views into the text being parsed (or into the reader's small store of
// unescaped strings), so the tree is only valid while the parse that built it runs.
#include <cstdint>
#include <string_view>
#include <vector>

struct A2lBlock {
    // Line counter right after the "/begin" token and the character that ended it.
    std::int32_t line = 0;
    // The token after "/begin".
    std::string_view name;
    // Every other token of the block in file order (quoted strings without their quotes);
    // an A2ML block holds exactly one: its raw content.
    std::vector<std::string_view> params;
    std::vector<A2lBlock> subBlocks;
    // Set by the reader on a MODULE block of a PROJECT whose sub-blocks it has already
    // turned into a module record while reading (those sub-blocks are then not kept in
    // subBlocks); -1 for every other block.
    std::int32_t prepared = -1;
};

struct A2lBlockTree {
    std::vector<std::string_view> params;  // tokens outside every block
    std::vector<A2lBlock> blocks;          // top-level blocks
};
