#pragma once
// The parameters a block of the model needs: a block with fewer positional parameters, or with
// fewer table entries than its count says, is dropped by its generator (a PROJECT or MODULE with
// fewer fails the whole model). One table for the generators and for the tokenizer's look at
// the readings of a quote, which keeps the reading under which every object keeps its record.
#include <cstdint>
#include <string_view>

struct A2lBlockNeeds {
    int positional = 0;  // parameters the generator reads by position
    int countAt = -1;    // the positional parameter (from 0) that counts the table entries after them
    int entryWidth = 0;  // parameters per table entry
};

constexpr A2lBlockNeeds A2lNeedsOf(std::string_view block) {
    struct Row {
        std::string_view block;
        A2lBlockNeeds needs;
    };
    constexpr Row kRows[] = {
        {"PROJECT", {2}},         {"MODULE", {2}},          {"CHARACTERISTIC", {9}},   {"MEASUREMENT", {8}},
        {"AXIS_DESCR", {6}},      {"AXIS_PTS", {10}},       {"COMPU_METHOD", {5}},     {"FORMULA", {1}},
        {"COMPU_TAB", {4, 3, 2}}, {"COMPU_VTAB", {4, 3, 2}}, {"COMPU_VTAB_RANGE", {3, 2, 3}},
        {"GROUP", {2}},           {"IF_DATA", {1}},         {"MOD_PAR", {1}},          {"MOD_COMMON", {1}},
        {"RECORD_LAYOUT", {1}},   {"CALIBRATION_METHOD", {2}}, {"MEMORY_LAYOUT", {8}}, {"MEMORY_SEGMENT", {12}},
    };
    for (const Row& r : kRows)
        if (r.block == block) return r.needs;
    return {};
}

constexpr int A2lRequiredParams(std::string_view block) { return A2lNeedsOf(block).positional; }
