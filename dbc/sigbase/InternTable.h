#pragma once
// Every identifier, quoted text and keyword of a DBC file is stored once; two tokens are
// equal exactly when their addresses are, so keyword dispatch and name maps compare
// pointers. Stored texts are zero-terminated and keep their address for the table's life.
#include <memory>
#include <string_view>
#include <unordered_map>

namespace sigbase {

class InternTable {
public:
    const char* Intern(std::string_view text);
    // The stored copy, or null when the text was never interned.
    const char* Find(std::string_view text) const;

private:
    std::unordered_map<std::string_view, std::unique_ptr<char[]>> texts_;  // keys view the values
};

}  // namespace sigbase
