/*
 * Turns a value into text by way of a 64-byte stack buffer and copies it before the buffer goes;
 * options are then cut at each newline, so a trailing newline gives a last empty entry.
 */
#include "bittimer/common/view_model/OptionText.h"

std::string OptionText(const base::Value& value) {
    char buffer[64];
    const char* text = value.ToStr(buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

std::vector<std::string> SplitOptions(const base::Value& options) {
    std::vector<std::string> entries;
    const std::string text = OptionText(options);
    if (text.empty()) return entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        entries.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return entries;
}
