#pragma once
// How a number field keeps its value in range. The one rule every page uses:
// the maximum is enforced while the user types (a value above it is replaced
// at once), the minimum only when the edit is left, on save and on load, so
// that a minimum of 10 does not turn the first typed digit "1" into 10.
// Fields whose page clamps only on leaving, keep-zero fields (0 means "off"
// and stays 0) and hexadecimal fields say so in their rule.
#include <QString>

#include <cstdint>
#include <optional>

struct NumberRule {
    enum class Clamp {
        WhileTyping,  // maximum on every change, whole range on leaving
        OnLeaving,    // whole range on leaving only
    };
    std::int64_t min = 0;
    std::int64_t max = 2147483647;
    Clamp clamp = Clamp::WhileTyping;
    bool keepZero = false;  // 0 is left as it is
    bool hex = false;       // text is upper-case hexadecimal digits ("%X")

    // The value of a text: its leading number (decimal or hexadecimal), 0 when none.
    std::int64_t Read(const QString& text) const;
    QString Text(std::int64_t value) const;
    // The value limited to the range (0 stays 0 for keep-zero fields).
    std::int64_t Clamped(std::int64_t value) const;
    // The corrected text after a change, or nothing when the text stays.
    std::optional<QString> WhileTyping(const QString& text) const;
    // The corrected text when the edit is left, or nothing when the text stays
    // (a text in range stays as typed, an empty text too when 0 is in range).
    std::optional<QString> OnLeaving(const QString& text) const;
};
