#pragma once
// How a number field keeps its value in range: the one rule of every number
// edit. The maximum is enforced while the user types (a value above it is
// replaced at once); the whole range when the edit is left, when it is saved
// and when a value is loaded into it, so that a minimum of 10 does not turn
// the first typed digit "1" into 10 and no value outside the range reaches
// the configuration. Fields whose dialog clamps only on leaving, fields
// where 0 is a value of its own that switches the setting off, and
// hexadecimal fields say so in their rule.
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
    bool hex = false;        // text is upper-case hexadecimal digits ("%X")
    bool zeroIsOff = false;  // 0 ("off") is a value besides min..max
    bool lowerCase = false;  // hex: the digits in lower case ("%x")
    bool blankStays = false; // an empty text stays empty when left (reads as 0): a part not given

    // The value of a text: its leading number (decimal or hexadecimal), 0 when none.
    std::int64_t Read(const QString& text) const;
    QString Text(std::int64_t value) const;
    // The value limited to the range (0 stays 0 where it means off).
    std::int64_t Clamped(std::int64_t value) const;
    // The corrected text after a change, or nothing when the text stays.
    std::optional<QString> WhileTyping(const QString& text) const;
    // The text when the edit is left: the clamped value's text, or nothing
    // when the text already is that (leading zeros and an empty text go, but
    // where blankStays; hexadecimal digits in range keep their width).
    std::optional<QString> OnLeaving(const QString& text) const;
};
