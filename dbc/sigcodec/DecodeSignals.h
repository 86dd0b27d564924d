#pragma once
// Decoding for bulk exporters inside this code base: the messages of one DBC
// database and a decode that writes the physical values of one message's
// signals straight into the caller's array. The values are those that
// SIGCODEC_Analyse and SIGCODEC_CalcActualValue give for the same frame, but
// no 135,536-byte message record is cleared and filled per frame.
#include "dbc/sigcodec/BitPlan.h"
#include "platform/TextPages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sigcodec {

struct DbcMessage;
class DBCEx;
class DBCCoder;

// Texts as the file they came from reads (plat::ForeignFileReading), in UTF-8: the whole characters
// the message record holds of them (a name at most 128 bytes, a unit at most 11).
struct DecodedSignalInfo {
    std::string name;
    std::string unit;
};

struct DecodedMessageInfo {
    std::uint32_t id = 0;  // bits 0-28, bit 31 for an extended identifier
    std::string name;
    std::vector<DecodedSignalInfo> signalList;  // in the order of the message record
};

class SignalDecoder {
public:
    SignalDecoder();
    ~SignalDecoder();
    SignalDecoder(const SignalDecoder&) = delete;
    SignalDecoder& operator=(const SignalDecoder&) = delete;

    // Loads a DBC file (UTF-8 path); with merge the file is added to what is
    // held. The protocol follows the database, as a codec handle's does.
    bool Load(const std::string& path, bool merge);

    // The message SIGCODEC_GetMessageById finds for the identifier; -1 when none.
    int FindMessage(std::uint32_t id) const;
    const DecodedMessageInfo& Message(int index) const { return infos_[static_cast<std::size_t>(index)].info; }

    // Decodes a frame record (SIGCODEC_CanFrame for kind 0, SIGCODEC_CanFdFrame
    // for kind 1) as SIGCODEC_Analyse does. When it decodes into message
    // `index`, values[i] gets the physical value of signal i and active[i]
    // whether the multiplexer keeps it; otherwise false and nothing is written.
    bool Decode(const void* frame, std::uint8_t kind, int index, double* values, bool* active) const;

private:
    struct SignalPlan {
        std::uint32_t startBit, bitLength;
        bool motorola, isSigned;
        std::uint8_t valueType, muxKind;
        std::uint32_t muxValue;
        double factor, offset;
        BitPlan bits;  // the read of its bits from the payload
    };
    struct MessageEntry {
        const DbcMessage* message = nullptr;
        DecodedMessageInfo info;
        std::vector<SignalPlan> plan;
        int multiplexer = -1;  // first multiplexer signal, -1 when none
        std::uint32_t reach = 8;  // payload bytes the signals may read, from the first
        // The identifier word (bit 32 set) of the last single frame found to be
        // this message: the same word finds it again without a lookup.
        mutable std::uint64_t found = 0;
    };
    void Rebuild();

    std::unique_ptr<DBCEx> db_;
    std::unique_ptr<DBCCoder> coder_;
    std::vector<MessageEntry> infos_;  // in the database's list order
    std::unordered_map<std::uint32_t, int> firstOfNumber_;  // identifier bits 0-30: its first message
};

}  // namespace sigcodec
