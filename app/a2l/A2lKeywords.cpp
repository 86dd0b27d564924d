/*
 * Turns single tokens of an A2L file into values: words into the numbers of the SerializeA2l enums
 * through fixed tables, and numerals into integers or doubles. The word parsers pass through
 * Lookup and cast its result. The integer parsers share ScanInteger, which reads as far as it can,
 * and then each fits the result to its own range. No parser here reports an error: a bad token
 * ends as a fallback, a clamped limit or the value of its readable start. The functions share only
 * constant tables, so they can be called in any order.
 */
#include "app/a2l/A2lKeywords.h"

#include <charconv>
#include <cstddef>
#include <limits>

#include "platform/NumText.h"

namespace {

using WordValue = A2lWordValue;

// The table's length comes from its type, so adding a word needs no count. `otherwise` is the
// result meant for a word that is not listed.
template <std::size_t N>
int Lookup(std::string_view word, const WordValue (&table)[N], int otherwise = 0) {
    return LookupA2lWord(word, table, otherwise);
}

// These numbers are cast straight to the enum, so they must equal the values in SerializeA2l; the
// compiler does not check that. Numbering from 1, as most of the tables do, leaves 0 for an
// unlisted word.
constexpr WordValue kCharaTypes[] = {{"ASCII", 1},  {"CURVE", 2},  {"MAP", 3},     {"CUBOID", 4},
                                     {"CUBE_4", 5}, {"CUBE_5", 6}, {"VAL_BLK", 7}, {"VALUE", 8}};
constexpr WordValue kAxisAttributes[] = {
    {"CURVE_AXIS", 1}, {"COM_AXIS", 2}, {"FIX_AXIS", 3}, {"RES_AXIS", 4}, {"STD_AXIS", 5}};
constexpr WordValue kByteOrders[] = {{"LITTLE_ENDIAN", 1},     {"BIG_ENDIAN", 2},        {"MSB_LAST", 3},
                                     {"MSB_FIRST", 4},         {"MSB_FIRST_MSW_LAST", 5}, {"MSB_LAST_MSW_FIRST", 6}};
constexpr WordValue kMonotony[] = {{"MON_DECREASE", 1},    {"MON_INCREASE", 2}, {"STRICT_DECREASE", 3},
                                   {"STRICT_INCREASE", 4}, {"MONOTONOUS", 5},   {"STRICT_MON", 6},
                                   {"NOT_MON", 7}};
constexpr WordValue kCalibAccess[] = {
    {"CALIBRATION", 1}, {"NO_CALIBRATION", 2}, {"NOT_IN_MCD_SYSTEM", 3}, {"OFFLINE_CALIBRATION", 4}};
constexpr WordValue kAddressTypes[] = {
    {"PBYTE", 1}, {"PWORD", 2}, {"PLONG", 3}, {"PLONGLONG", 4}, {"DIRECT", 5}};
constexpr WordValue kDataTypes[] = {{"UBYTE", 1},    {"SBYTE", 2},        {"UWORD", 3},        {"SWORD", 4},
                                    {"ULONG", 5},    {"SLONG", 6},        {"A_UINT64", 7},     {"A_INT64", 8},
                                    {"FLOAT32_IEEE", 9}, {"FLOAT64_IEEE", 10}};
constexpr WordValue kConversionTypes[] = {{"IDENTICAL", 1}, {"FORM", 2},       {"LINEAR", 3},  {"RAT_FUNC", 4},
                                          {"TAB_INTP", 5},  {"TAB_NOINTP", 6}, {"TAB_VERB", 7}};
constexpr WordValue kSegmentPrgTypes[] = {{"CALIBRATION_VARIABLES", 1}, {"CODE", 2},         {"DATA", 3},
                                          {"EXCLUDE_FROM_FLASH", 4},    {"OFFLINE_DATA", 5}, {"RESERVED", 6},
                                          {"SERAM", 7},                 {"VARIABLES", 8}};
constexpr WordValue kMemoryTypes[] = {{"EEPROM", 1}, {"EPROM", 2},    {"FLASH", 3},      {"RAM", 4},
                                      {"ROM", 5},    {"REGISTER", 6}, {"NOT_IN_ECU", 7}};
constexpr WordValue kIndexModes[] = {{"ALTERNATE_CURVES", 1},
                                     {"ALTERNATE_WITH_X", 2},
                                     {"ALTERNATE_WITH_Y", 3},
                                     {"COLUMN_DIR", 4},
                                     {"ROW_DIR", 5}};
constexpr WordValue kEncodings[] = {{"UTF8", 1}, {"UTF16", 2}, {"UTF32", 3}};
// The same words have other numbers in kIndexModes, where ROW_DIR is 5 and COLUMN_DIR is 4, so the
// two tables cannot stand in for each other.
constexpr WordValue kLayouts[] = {{"ROW_DIR", 1}, {"COLUMN_DIR", 2}};
constexpr WordValue kDeposits[] = {{"ABSOLUTE", 1}, {"DIFFERENCE", 2}};
// Numbered apart from kConversionTypes: TAB_VERB is 3 here and 7 there.
constexpr WordValue kCompuTabTypes[] = {{"TAB_INTP", 1}, {"TAB_NOINTP", 2}, {"TAB_VERB", 3}};
constexpr WordValue kIndexOrders[] = {{"INDEX_INCR", 1}, {"INDEX_DECR", 2}};
constexpr WordValue kDataSizes[] = {{"BYTE", 1}, {"WORD", 2}, {"LONG", 3}};
constexpr WordValue kLayoutPrgTypes[] = {{"PRG_CODE", 1}, {"PRG_DATA", 2}, {"PRG_RESERVED", 3}};
constexpr WordValue kSegmentAttributes[] = {{"INTERN", 1}, {"EXTERN", 2}};
// The last number breaks the sequence, so a new checksum word must take its number from the enum
// and not from its place in the table.
constexpr WordValue kChecksumTypes[] = {{"XCP_ADD_11", 1}, {"XCP_ADD_12", 2},      {"XCP_ADD_14", 3},
                                        {"XCP_ADD_22", 4}, {"XCP_ADD_24", 5},      {"XCP_ADD_44", 6},
                                        {"XCP_CRC_16", 7}, {"XCP_CRC_16_CITT", 8}, {"XCP_CRC_32", 9},
                                        {"XCP_USER_DEFINED", 255}};
// Here 0 is a real answer, "not allowed", so it cannot also mark an unlisted word; the parsers of
// the three access tables therefore take the fallback from their caller.
constexpr WordValue kEcuAccess[] = {{"ECU_ACCESS_NOT_ALLOWED", 0},
                                    {"ECU_ACCESS_WITHOUT_XCP_ONLY", 1},
                                    {"ECU_ACCESS_WITH_XCP_ONLY", 2},
                                    {"ECU_ACCESS_DONT_CARE", 3}};
constexpr WordValue kReadAccess[] = {{"XCP_READ_ACCESS_NOT_ALLOWED", 0},
                                     {"XCP_READ_ACCESS_WITHOUT_ECU_ONLY", 1},
                                     {"XCP_READ_ACCESS_WITH_ECU_ONLY", 2},
                                     {"XCP_READ_ACCESS_DONT_CARE", 3}};
constexpr WordValue kWriteAccess[] = {{"XCP_WRITE_ACCESS_NOT_ALLOWED", 0},
                                      {"XCP_WRITE_ACCESS_WITHOUT_ECU_ONLY", 1},
                                      {"XCP_WRITE_ACCESS_WITH_ECU_ONLY", 2},
                                      {"XCP_WRITE_ACCESS_DONT_CARE", 3}};

// Tests the six blanks that isspace knows in the "C" locale, but without depending on the locale
// or on char being non-negative.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Letters count on past 'f' up to 35, and 99 is above every base used here, so the one test `d >=
// base` in ScanInteger stops at any character that is no digit of the base.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// The strtoul/strtol scan with base 0: magnitude, sign and whether the magnitude
// overflowed 64 bits.
struct IntScan {
    std::uint64_t magnitude = 0;
    bool negative = false;
    // Once set, `magnitude` no longer holds the token's value, because a digit that did not fit
    // was dropped; callers have to test this first.
    bool overflow = false;
};

// Stops at the first character that is no digit and does not say so: "12abc" gives 12, while an
// empty token or a word gives 0.
IntScan ScanInteger(std::string_view t) {
    IntScan r;
    std::size_t i = 0;
    while (i < t.size() && IsSpace(t[i])) ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        r.negative = t[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == '0') {
        // The prefix counts only with a hexadecimal digit behind it: "0x1F" gives 31, but "0x"
        // alone is read as octal, where the 0 is taken and the 'x' ends the scan.
        if (i + 2 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X') && DigitValue(t[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else {
            // The leading 0 is left in place and read as a digit, which changes nothing. "010"
            // gives 8, and "08" gives 0 because 8 is no octal digit.
            base = 8;
        }
    }
    for (; i < t.size(); ++i) {
        int d = DigitValue(t[i]);
        if (d >= base) break;
        // Tested before multiplying, as the product itself would wrap unnoticed. With
        // 1844674407370955161 read so far, a further 5 still fits 64 bits and a further 6 does
        // not.
        if (r.magnitude > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base) {
            r.overflow = true;
            continue;
        }
        r.magnitude = r.magnitude * base + static_cast<unsigned>(d);
    }
    return r;
}

}  // namespace

SerializeA2l::CharaType ParseA2lCharaType(std::string_view w) {
    return static_cast<SerializeA2l::CharaType>(Lookup(w, kCharaTypes));
}
SerializeA2l::AxisDescrAttributeType ParseA2lAxisAttribute(std::string_view w) {
    return static_cast<SerializeA2l::AxisDescrAttributeType>(Lookup(w, kAxisAttributes));
}
// Words of like meaning stay apart, LITTLE_ENDIAN as 1 and MSB_LAST as 3, so code that acts on the
// result must handle each value.
SerializeA2l::ByteOrder ParseA2lByteOrder(std::string_view w) {
    return static_cast<SerializeA2l::ByteOrder>(Lookup(w, kByteOrders));
}
SerializeA2l::MonotonyType ParseA2lMonotony(std::string_view w) {
    return static_cast<SerializeA2l::MonotonyType>(Lookup(w, kMonotony));
}
SerializeA2l::CalibAccessType ParseA2lCalibAccess(std::string_view w) {
    return static_cast<SerializeA2l::CalibAccessType>(Lookup(w, kCalibAccess));
}
SerializeA2l::AddressType ParseA2lAddressType(std::string_view w) {
    return static_cast<SerializeA2l::AddressType>(Lookup(w, kAddressTypes));
}
SerializeA2l::DataType ParseA2lDataType(std::string_view w) {
    return static_cast<SerializeA2l::DataType>(Lookup(w, kDataTypes));
}
SerializeA2l::ConversionType ParseA2lConversionType(std::string_view w) {
    return static_cast<SerializeA2l::ConversionType>(Lookup(w, kConversionTypes));
}
SerializeA2l::MemSegPrgType ParseA2lSegmentPrgType(std::string_view w) {
    return static_cast<SerializeA2l::MemSegPrgType>(Lookup(w, kSegmentPrgTypes));
}
SerializeA2l::MemoryType ParseA2lMemoryType(std::string_view w) {
    return static_cast<SerializeA2l::MemoryType>(Lookup(w, kMemoryTypes));
}
SerializeA2l::RcdLayoutIndexMode ParseA2lIndexMode(std::string_view w) {
    return static_cast<SerializeA2l::RcdLayoutIndexMode>(Lookup(w, kIndexModes));
}
SerializeA2l::EncodingType ParseA2lEncoding(std::string_view w) {
    return static_cast<SerializeA2l::EncodingType>(Lookup(w, kEncodings));
}
SerializeA2l::LayoutType ParseA2lLayout(std::string_view w) {
    return static_cast<SerializeA2l::LayoutType>(Lookup(w, kLayouts));
}
SerializeA2l::DepositType ParseA2lDeposit(std::string_view w) {
    return static_cast<SerializeA2l::DepositType>(Lookup(w, kDeposits));
}
SerializeA2l::CompuTabType ParseA2lCompuTabType(std::string_view w) {
    return static_cast<SerializeA2l::CompuTabType>(Lookup(w, kCompuTabTypes));
}
SerializeA2l::IndexOrder ParseA2lIndexOrder(std::string_view w) {
    return static_cast<SerializeA2l::IndexOrder>(Lookup(w, kIndexOrders));
}
SerializeA2l::DataSize ParseA2lDataSize(std::string_view w) {
    return static_cast<SerializeA2l::DataSize>(Lookup(w, kDataSizes));
}
SerializeA2l::MemoryLayoutPrgType ParseA2lMemoryLayoutPrgType(std::string_view w) {
    return static_cast<SerializeA2l::MemoryLayoutPrgType>(Lookup(w, kLayoutPrgTypes));
}
SerializeA2l::MemSegAttrType ParseA2lSegmentAttribute(std::string_view w) {
    return static_cast<SerializeA2l::MemSegAttrType>(Lookup(w, kSegmentAttributes));
}
// The fallback is the caller's because the table leaves its choice open; it comes as an enum value
// and passes through int unchanged.
SerializeA2l::XcpChecksumType ParseA2lChecksumType(std::string_view w, SerializeA2l::XcpChecksumType otherwise) {
    return static_cast<SerializeA2l::XcpChecksumType>(Lookup(w, kChecksumTypes, otherwise));
}
// The narrowing loses nothing: the table ends at 3 and the fallback is already 8 bits wide.
std::uint8_t ParseA2lEcuAccess(std::string_view w, std::uint8_t otherwise) {
    return static_cast<std::uint8_t>(Lookup(w, kEcuAccess, otherwise));
}
std::uint8_t ParseA2lXcpReadAccess(std::string_view w, std::uint8_t otherwise) {
    return static_cast<std::uint8_t>(Lookup(w, kReadAccess, otherwise));
}
std::uint8_t ParseA2lXcpWriteAccess(std::string_view w, std::uint8_t otherwise) {
    return static_cast<std::uint8_t>(Lookup(w, kWriteAccess, otherwise));
}

// Accepts plain decimals with an optional sign; "0x10" and "1e5" fail at their letter.
// ScanA2lKeywords ends a number list at the first token refused here, so widening the rule would
// make such lists take more tokens.
bool IsA2lNumber(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    auto digits = [&] {
        std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - start;
    };
    // The count is ignored on purpose of the next test: digits before the point may be absent, so
    // ".5" passes.
    digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        // A point needs a digit behind it, so "5." is refused.
        if (digits() == 0) return false;
    }
    return i == t.size();
}

std::uint32_t ParseA2lUInt(std::string_view text) {
    IntScan s = ScanInteger(text);
    // The limit applies to the magnitude before the sign, so a negative token too large for 32
    // bits gives the maximum too.
    if (s.overflow || s.magnitude > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    std::uint32_t v = static_cast<std::uint32_t>(s.magnitude);
    // A negative token wraps as unsigned arithmetic does: "-1" gives 4294967295.
    return s.negative ? static_cast<std::uint32_t>(0u - v) : v;
}

std::int32_t ParseA2lInt(std::string_view text) {
    IntScan s = ScanInteger(text);
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (s.negative) {
        // The negative side reaches one further than the positive: 2147483648 is still exact here,
        // and anything larger is clamped to the minimum.
        if (s.overflow || s.magnitude > kMax + 1) return std::numeric_limits<std::int32_t>::min();
        // Negated in 64 bits, since 2147483648 does not fit a 32-bit signed integer before the
        // sign is applied.
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(s.magnitude));
    }
    if (s.overflow || s.magnitude > kMax) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(s.magnitude);
}

std::uint64_t ParseA2lUInt64(std::string_view text) {
    IntScan s = ScanInteger(text);
    if (s.overflow) return std::numeric_limits<std::uint64_t>::max();
    // The subtraction wraps modulo 2^64, so "-1" gives 18446744073709551615.
    return s.negative ? 0u - s.magnitude : s.magnitude;
}

double ParseA2lDouble(std::string_view text) {
    // Plain decimal tokens (nearly all of them) are read without a copy; anything else
    // (leading blanks or '+', hexadecimal, trailing letters) takes the strtod rule.
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole token must have been used: for "0x10" from_chars stops after the 0 and reports no
    // error, so without the test on `end` the result would be 0. A number out of range sets `ec`
    // and also goes on to the fallback.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
    return plat::ParseDoublePrefix(text);
}
