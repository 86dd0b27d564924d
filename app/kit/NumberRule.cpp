/*
 * Converts number-field text to a 64-bit value and back, and decides when the text must be
 * replaced. WhileTyping and OnLeaving build on Read, Clamped and Text and return nothing when the
 * text may stay; putting a returned text into the edit is the caller's job.
 */
#include "app/kit/NumberRule.h"

#include "platform/NumText.h"

#include <algorithm>

std::int64_t NumberRule::Read(const QString& text) const {
    if (!hex) return plat::ParseInt64Prefix(std::wstring_view(text.toStdWString()));
    // Hexadecimal digits up to the first other character; a value that does not
    // fit stops growing at the largest 64-bit value.
    std::int64_t v = 0;
    for (QChar q : text.trimmed()) {
        const char16_t c = q.unicode();
        int d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else break;
        // Tested before the shift, which would otherwise overflow the signed value.
        if (v > (INT64_MAX >> 4)) return INT64_MAX;
        v = (v << 4) | d;
    }
    return v;
}

QString NumberRule::Text(std::int64_t value) const {
    if (!hex) return QString::number(static_cast<qlonglong>(value));
    const QString digits = QString::number(static_cast<qulonglong>(value), 16);
    return lowerCase ? digits : digits.toUpper();
}

std::int64_t NumberRule::Clamped(std::int64_t value) const {
    // With a range of 10 to 60, 0 stays 0 but 5 becomes 10.
    if (zeroIsOff && value == 0) return 0;
    if (value > max) value = max;
    if (value < min) value = min;
    return value;
}

std::optional<QString> NumberRule::WhileTyping(const QString& text) const {
    if (clamp != Clamp::WhileTyping) return std::nullopt;
    if (Read(text) > max) return Text(max);
    return std::nullopt;
}

std::optional<QString> NumberRule::OnLeaving(const QString& text) const {
    if (blankStays && text.isEmpty()) return std::nullopt;
    const std::int64_t v = Read(text);
    const std::int64_t c = Clamped(v);
    // Hexadecimal digits keep their width ("05") while the value is in range.
    if (hex && c == v && !text.trimmed().isEmpty()) return std::nullopt;
    const QString fixed = Text(c);
    // Compares texts, not values: decimal "007" is in range yet becomes "7".
    if (fixed == text) return std::nullopt;
    return fixed;
}
