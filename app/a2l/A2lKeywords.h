#pragma once
// Keyword tables of the A2L model and the number conversions the generators use.
// Keywords compare exactly (letter case included); an unlisted word gives the value 0.
// Numbers never go through the process locale.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SerializeA2l.pb.h"

// One row of a keyword table.
struct A2lWordValue {
    std::string_view word;
    int value;
};

// The value of `word` in `table` (exact comparison), `otherwise` when it is not listed.
template <std::size_t N>
int LookupA2lWord(std::string_view word, const A2lWordValue (&table)[N], int otherwise) {
    for (const A2lWordValue& e : table)
        if (e.word == word) return e.value;
    return otherwise;
}

SerializeA2l::CharaType ParseA2lCharaType(std::string_view word);
SerializeA2l::AxisDescrAttributeType ParseA2lAxisAttribute(std::string_view word);
SerializeA2l::ByteOrder ParseA2lByteOrder(std::string_view word);
SerializeA2l::MonotonyType ParseA2lMonotony(std::string_view word);
SerializeA2l::CalibAccessType ParseA2lCalibAccess(std::string_view word);
SerializeA2l::AddressType ParseA2lAddressType(std::string_view word);
SerializeA2l::DataType ParseA2lDataType(std::string_view word);
SerializeA2l::ConversionType ParseA2lConversionType(std::string_view word);
SerializeA2l::MemSegPrgType ParseA2lSegmentPrgType(std::string_view word);
SerializeA2l::MemoryType ParseA2lMemoryType(std::string_view word);
SerializeA2l::RcdLayoutIndexMode ParseA2lIndexMode(std::string_view word);

// The smaller tables of the element blocks.
SerializeA2l::EncodingType ParseA2lEncoding(std::string_view word);
SerializeA2l::LayoutType ParseA2lLayout(std::string_view word);
SerializeA2l::DepositType ParseA2lDeposit(std::string_view word);
SerializeA2l::CompuTabType ParseA2lCompuTabType(std::string_view word);
SerializeA2l::IndexOrder ParseA2lIndexOrder(std::string_view word);
SerializeA2l::DataSize ParseA2lDataSize(std::string_view word);
SerializeA2l::MemoryLayoutPrgType ParseA2lMemoryLayoutPrgType(std::string_view word);
SerializeA2l::MemSegAttrType ParseA2lSegmentAttribute(std::string_view word);
SerializeA2l::XcpChecksumType ParseA2lChecksumType(std::string_view word, SerializeA2l::XcpChecksumType otherwise);
// Page access words: the position of the word in its table, `otherwise` for any other word.
std::uint8_t ParseA2lEcuAccess(std::string_view word, std::uint8_t otherwise);
std::uint8_t ParseA2lXcpReadAccess(std::string_view word, std::uint8_t otherwise);
std::uint8_t ParseA2lXcpWriteAccess(std::string_view word, std::uint8_t otherwise);

// True when the whole text is an optional sign followed by decimal digits with an optional
// fraction, or by an optional fraction alone (so "" and "-" pass; "1.", "1e3", "0x10" do not).
bool IsA2lNumber(std::string_view text);

// Integer prefixes with automatic base (0x/0X hexadecimal, leading 0 octal, else decimal):
// leading white space and a sign are accepted, reading stops at the first character that
// does not fit, no digit gives 0. Results saturate to the 32-bit range the files were
// written for (a minus wraps in the unsigned forms, as C does).
std::uint32_t ParseA2lUInt(std::string_view text);
// The unsigned form kept to its low 8 or 16 bits, for the narrower record fields.
inline std::uint8_t ParseA2lUInt8(std::string_view text) { return static_cast<std::uint8_t>(ParseA2lUInt(text)); }
inline std::uint16_t ParseA2lUInt16(std::string_view text) { return static_cast<std::uint16_t>(ParseA2lUInt(text)); }
std::int32_t ParseA2lInt(std::string_view text);
std::uint64_t ParseA2lUInt64(std::string_view text);
// Decimal floating-point prefix in the C locale; 0.0 when no number starts the text.
double ParseA2lDouble(std::string_view text);
