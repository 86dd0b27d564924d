#pragma once
// The part of a DBC file the device needs to decode the selected signals: the header
// sections (VERSION, NS_, BS_, BU_), the value tables named like a selected signal, each
// message with at least one selected signal (its BO_ line and only the SG_ lines of
// selected signals) and the SIG_VALTYPE_ entries of the signals kept. Comments,
// attributes, value descriptions and every other section are left out.
//
// The file is cut into sections, not lines: a section runs from a line that starts in
// the first column to the next such line, and text inside quotes (a comment over several
// lines) never starts one, so no piece of a dropped section survives on its own. Quotes are
// found by characters of the file's one reading (plat::ChooseFilePage).
// Signals are matched by name only, without case, so a selected name keeps that signal
// in every message that has one.
#include "platform/TextPages.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class DbcExtractFilter {
public:
    // Names of the selected signals (IVxSignal::name, UTF-8).
    explicit DbcExtractFilter(const std::vector<std::string>& selectedNames);

    // The extract of a whole DBC file's bytes; line ends come out as LF, a byte-order mark stays.
    std::string Filter(const std::string& file) const;

private:
    struct Section {
        std::vector<std::string> lines;  // each with its LF
        std::string keyword;             // first word of the first line, without a trailing ':'
    };

    static std::vector<Section> Split(std::string_view text, const plat::PageChoice& reading);
    bool IsSelected(const std::string& word) const;

    std::set<std::string> m_names;  // upper-cased
};
