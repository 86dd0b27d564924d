#include "app/signals/DbcExtractFilter.h"

#include "platform/TextPages.h"

namespace {

std::string UpperLatin1(std::string text) {
    for (char& ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) ch = static_cast<char>(c - 0x20);
    }
    return text;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::string FirstWord(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    return words.empty() ? std::string() : words.front();
}

// Keyword of a section: "BU_:" and "BS_:" name the same sections as "BU_" and "BS_".
std::string Keyword(const std::string& word) {
    std::string k = word;
    const std::size_t colon = k.find(':');
    if (colon != std::string::npos) k.resize(colon);
    return k;
}

bool IsBlank(const std::string& line) {
    for (char c : line)
        if (!IsSpace(c)) return false;
    return true;
}

// Updates the quote state over the line [from, to) of `text`; a backslash escapes the next
// character inside quotes. The line is walked by characters of the file's reading: a GBK
// character whose second byte is a backslash (誠 is D5 5C) escapes nothing.
bool EndsInsideQuotes(std::string_view text, std::size_t from, std::size_t to, bool inside,
                      plat::CharacterSteps& steps) {
    for (std::size_t i = from; i < to; i += steps(text, i)) {
        if (inside && text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == '"') inside = !inside;
    }
    return inside;
}

// The signal name of an SG_ line: the word after "SG_".
std::string SignalNameOf(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    return words.size() >= 2 ? words[1] : std::string();
}

}  // namespace

DbcExtractFilter::DbcExtractFilter(const std::vector<std::string>& selectedNames) {
    for (const std::string& n : selectedNames) m_names.insert(UpperLatin1(n));
}

bool DbcExtractFilter::IsSelected(const std::string& word) const { return m_names.count(UpperLatin1(word)) != 0; }

std::vector<DbcExtractFilter::Section> DbcExtractFilter::Split(std::string_view text, const plat::PageChoice& reading) {
    std::vector<Section> sections(1);  // the first holds what comes before any section
    plat::CharacterSteps steps(reading);
    bool inQuotes = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = pos;
        std::size_t end = text.find('\n', pos);
        std::string line(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line += '\n';

        const bool startsSection = !inQuotes && !IsBlank(line) && !IsSpace(line[0]);
        // An SG_ line written without indentation still belongs to its message.
        const bool orphanSignal = startsSection && FirstWord(line) == "SG_" && sections.back().keyword == "BO_";
        if (startsSection && !orphanSignal) sections.push_back({{}, Keyword(FirstWord(line))});
        sections.back().lines.push_back(line);
        inQuotes = EndsInsideQuotes(text, begin, pos, inQuotes, steps);
    }
    return sections;
}

std::string DbcExtractFilter::Filter(const std::string& file) const {
    // A byte-order mark is no part of the first line's first word: it stays before the extract,
    // which is the file's bytes and reads as the file does.
    std::size_t mark = 0;
    const plat::PageChoice reading = plat::ChooseFilePage(file, plat::kForeignFilePages, &mark);
    const std::vector<Section> sections = Split(std::string_view(file).substr(mark), reading);

    // First the messages, so that SIG_VALTYPE_ entries anywhere in the file find the
    // signals kept.
    std::vector<std::string> messageText(sections.size());
    std::set<std::pair<std::string, std::string>> keptSignals;  // (message id, signal name)
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        if (s.keyword != "BO_") continue;
        const std::vector<std::string> head = Words(s.lines.front());
        const std::string id = head.size() >= 2 ? head[1] : std::string();
        std::string out = s.lines.front();
        bool anySignal = false;
        for (std::size_t k = 1; k < s.lines.size(); ++k) {
            const std::string& line = s.lines[k];
            if (FirstWord(line) != "SG_") {
                out += line;
                continue;
            }
            const std::string name = SignalNameOf(line);
            if (!IsSelected(name)) continue;
            out += line;
            anySignal = true;
            keptSignals.insert({id, name});
        }
        if (anySignal) messageText[i] = std::move(out);
    }

    std::string out = file.substr(0, mark);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        std::string joined;
        for (const std::string& line : s.lines) joined += line;
        if (i == 0 || s.keyword == "VERSION" || s.keyword == "NS_" || s.keyword == "BS_" || s.keyword == "BU_") {
            out += joined;
        } else if (s.keyword == "BO_") {
            out += messageText[i];
        } else if (s.keyword == "VAL_TABLE_") {
            for (const std::string& word : Words(joined))
                if (IsSelected(word)) {
                    out += joined;
                    break;
                }
        } else if (s.keyword == "SIG_VALTYPE_") {
            const std::vector<std::string> words = Words(joined);
            if (words.size() >= 3 && keptSignals.count({words[1], words[2]})) out += joined;
        }
    }
    return out;
}
