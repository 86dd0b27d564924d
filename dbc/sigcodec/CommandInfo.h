#pragma once
// The key/value list that carries signal values as texts between the analyser
// and the coder: a message name and {signal name, value text} pairs in order.
// A list is made by Make and lives while it is held.
#include "dbc/sigcodec/KqThread.h"
#include "dbc/sigcodec/RefObj.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kq {

class CommandInfo : public RefObj<CommandInfo>, public NoneClonable {
public:
    // A new list held once; empty when no memory could be had.
    static Ref<CommandInfo> Make();

    // Pairs live back to back as key, zero, value, zero. When full the capacity
    // becomes used + used / 2 + what the new pair needs.
    bool Append(const char* key, const char* value);
    bool Append(std::string_view key, std::string_view value);
    bool AppendNumber(std::string_view key, double value);           // "%lf"
    bool AppendUnsigned(std::string_view key, std::uint64_t value);  // "%I64u"

    // f(index, key, value) for every pair in order.
    template <typename F>
    void ForEach(F&& f) const {
        std::uint32_t pos = 0;
        for (std::uint32_t index = 0; pos < used_; ++index) {
            std::string_view key(buffer_.data() + pos);
            pos += static_cast<std::uint32_t>(key.size()) + 1;
            std::string_view value(buffer_.data() + pos);
            pos += static_cast<std::uint32_t>(value.size()) + 1;
            f(index, key, value);
        }
    }

    bool Reset();
    bool SetName(const char* name);
    bool SetName(std::string_view name);
    std::string_view Name() const;  // the 128-byte name field, read with its length
    std::uint32_t Used() const { return used_; }
    std::uint32_t Capacity() const { return capacity_; }

protected:
    CommandInfo();
    ~CommandInfo() override = default;

private:
    std::vector<char> buffer_;
    std::uint32_t used_ = 0;
    std::uint32_t capacity_ = 0;
    char name_[128] = {};
};

}  // namespace kq
