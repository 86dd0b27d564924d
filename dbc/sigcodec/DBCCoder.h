#pragma once
// Payload <-> raw signal values: the two lookup indexes that match frames to
// messages, the numbered 7-byte packets of long payloads, Intel and Motorola
// bit walks, and the raw/physical conversions.
#include "dbc/sigcodec/BitPlan.h"
#include "dbc/sigcodec/CommandInfo.h"
#include "dbc/sigcodec/DBCImpl.h"
#include "dbc/sigcodec/SigCodec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sigcodec {

constexpr std::uint32_t kDecodeBufferBytes = 1793;
constexpr std::uint32_t kMaxPackets = 255;

// Raw value of the bits of a signal (start bit as written, Motorola start bit
// is the most significant one). Lengths above 64 log and give 0; bits outside
// the buffer are never read (the loader refuses such signals).
std::uint64_t ExtractBits(const std::uint8_t* payload, std::uint32_t bufferBytes, std::uint32_t startBit,
                          std::uint32_t bitLength, bool motorola);
// Replaces the signal's bits with the low bits of `value`; false for lengths
// above 64 or bits outside the buffer.
bool InsertBits(std::uint8_t* payload, std::uint32_t bufferBytes, std::uint32_t startBit, std::uint32_t bitLength,
                bool motorola, std::uint64_t value);

double CalcActualValue(const SIGCODEC_Signal& signal, std::uint64_t& raw);
// The conversion behind CalcActualValue, from the signal's fields.
inline double PhysicalValue(std::uint8_t valueType, std::uint32_t bitLength, bool isSigned, double factor,
                            double offset, std::uint64_t& raw) {
    double x;
    if (valueType == SIGCODEC_VALUE_FLOAT) {
        const std::uint32_t bits = static_cast<std::uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        x = f;
    } else if (valueType == SIGCODEC_VALUE_DOUBLE) {
        std::memcpy(&x, &raw, sizeof x);
    } else {
        const std::uint32_t L = bitLength;
        std::uint64_t v = raw;
        if (L < 64) v &= LowMask(L);
        const std::uint32_t top = L < 64 ? L : 64;
        if (isSigned && top > 0 && ((v >> (top - 1)) & 1))
            x = static_cast<double>(static_cast<std::int64_t>(v | ~LowMask(top - 1)));
        else
            x = static_cast<double>(v);
        raw = v;
    }
    return factor == 0 ? offset : factor * x + offset;
}
std::uint64_t CalcRawValue(const SIGCODEC_Signal& signal, double& physical);

// The value text of a decoded signal as the pairs carry it: the physical value
// ("%lf") for a scaled, signed-negative or floating signal, else the raw value.
std::string SignalValueText(const DbcSignal& signal, std::uint64_t raw);

class DBCCoder {
public:
    explicit DBCCoder(DBCImpl& db) : db_(db) {}

    void Rebuild(std::uint32_t protocol);
    std::uint32_t Protocol() const { return protocol_; }

    // x carries bit 31 for extended frames.
    DbcMessage* Lookup(std::uint32_t x, bool idOnly) const;

    // The message of the frames and their payload (kDecodeBufferBytes bytes,
    // zeroed first); null when no message matches or the packets do not fit it.
    // A caller that reads only the first `clearBytes` bytes may have only
    // those zeroed (the frames' bytes are copied all the same).
    DbcMessage* Assemble(const VCI_CanFrame* frames, std::uint32_t count, bool idOnly, std::uint8_t* payload,
                         std::uint32_t clearBytes = kDecodeBufferBytes) const;
    // The same for one frame of identifier word x (bit 31 for extended) and its eight data bytes.
    DbcMessage* AssembleOne(std::uint32_t x, const std::uint8_t* data, bool idOnly, std::uint8_t* payload,
                            std::uint32_t clearBytes = kDecodeBufferBytes) const;
    // Frames of one message (identifiers with bit 31 for extended frames) into
    // {signal name, value text} pairs, one per signal of the message in its
    // signal order; stores each raw value in the database.
    bool Decode(kq::CommandInfo& list, const VCI_CanFrame* frames, std::uint32_t count, bool idOnly);
    // The same without the pairs: stores each raw value in the database and
    // gives the message, null when the frames do not decode.
    DbcMessage* DecodeRaw(const VCI_CanFrame* frames, std::uint32_t count, bool idOnly);
    // {signal name, raw text} pairs into frames; empty on failure.
    std::vector<VCI_CanFrame> Encode(std::string_view messageName, const kq::CommandInfo& list);

private:
    DBCImpl& db_;
    std::uint32_t protocol_ = kProtocolUnset;
    std::unordered_map<std::uint32_t, DbcMessage*> byId_;       // low 29 bits: the extended message of a pair
    std::unordered_map<std::uint32_t, DbcMessage*> byExactId_;  // low 29 bits and the extended bit
    std::unordered_map<std::uint32_t, DbcMessage*> byGroup_;
};

}  // namespace sigcodec
