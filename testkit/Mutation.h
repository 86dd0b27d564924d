#pragma once
// Seeded mutations for hostile-input runs: the same seed gives the same inputs, so a
// failure names the iteration that replays it. Edits are those that break readers in
// practice: flipped bytes, pieces of the format's own syntax in odd places, cut and
// repeated ranges, and length or count fields set to extreme values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testkit {

class Mutator {
public:
    explicit Mutator(std::uint64_t seed, std::vector<std::string> pieces = {})
        : state_(seed), pieces_(std::move(pieces)) {}

    std::uint64_t Next() {  // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return n ? static_cast<std::size_t>(Next() % n) : 0; }

    // One to eight edits of the input; the result is at most maxSize bytes.
    std::string Mutate(std::string s, std::size_t maxSize) {
        const int edits = 1 + static_cast<int>(Below(8));
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = Below(s.size() + 1);
            switch (Below(7)) {
            case 0:  // flip a byte
                if (!s.empty()) s[Below(s.size())] = static_cast<char>(Next() & 0xFF);
                break;
            case 1:  // a piece of the format's syntax
                if (!pieces_.empty()) s.insert(at, pieces_[Below(pieces_.size())]);
                break;
            case 2:  // delete a range
                s.erase(at, Below(64));
                break;
            case 3: {  // repeat a range
                const std::size_t from = Below(s.size() + 1);
                s.insert(at, s.substr(from, Below(256)));
                break;
            }
            case 4:  // cut the input
                s.resize(at);
                break;
            case 5: {  // a 32-bit little-endian field set to an extreme value
                static constexpr std::uint32_t kExtremes[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF,
                                                              0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 80, 12};
                const std::uint32_t v = kExtremes[Below(sizeof(kExtremes) / sizeof(kExtremes[0]))];
                for (int b = 0; b < 4 && at + static_cast<std::size_t>(b) < s.size(); ++b)
                    s[at + static_cast<std::size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
                break;
            }
            default:  // a run of one byte
                s.insert(at, std::string(1 + Below(300), static_cast<char>(Next() & 0xFF)));
                break;
            }
            if (s.size() > maxSize) s.resize(maxSize);
        }
        return s;
    }

private:
    std::uint64_t state_;
    std::vector<std::string> pieces_;
};

}  // namespace testkit
