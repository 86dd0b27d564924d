#pragma once
// Hexadecimal texts of the diagnostic addresses: read up to the first
// character that is no hexadecimal digit (none readable gives 0; at most the
// eight digits of a 32-bit value count), shown with a fixed number of digits.
#include <QString>

#include <cstdint>

inline std::uint32_t ReadHexPrefix(const QString& text) {
    std::uint32_t value = 0;
    for (int i = 0; i < text.size() && i < 8; ++i) {
        const char16_t u = text.at(i).unicode();
        const int digit = u >= '0' && u <= '9'   ? u - '0'
                          : u >= 'a' && u <= 'f' ? u - 'a' + 10
                          : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                                 : -1;
        if (digit < 0) break;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

inline QString HexText(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}
