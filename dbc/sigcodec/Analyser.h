#pragma once
// The per-handle layer between the exported functions and the database: frames
// into message records (multiplex filter, value descriptions), records back
// into frames, listing and identifier matching, and the node list.
#include "dbc/sigcodec/DBCCoder.h"
#include "dbc/sigcodec/DBCEx.h"
#include "dbc/sigcodec/SigCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sigcodec {

// Keeps plain signals, multiplexers and the multiplexed signals that the first
// multiplexer's value selects, in order, at the front of the record.
void ApplyMultiplexFilter(SIGCODEC_Message& record);

// Multiplex kind of a signal's indicator ("M", "m<n>" or none); *value gets n.
std::uint8_t MuxKindOf(const std::string& indicator, std::uint32_t* value);

// The message an identifier names, in list order: same identifier (bits 0-30),
// or under J1939 the same group fields.
const DbcMessage* MatchMessageById(const std::vector<DbcMessage*>& list, std::uint32_t id, bool j1939);

class CAnalyser {
public:
    CAnalyser() : coder_(db_.Impl()) {}
    virtual ~CAnalyser() = default;

    // Whatever the result, the indexes and the node list follow the database.
    bool Load(const std::string& path, bool merge);
    void SetProtocol(std::uint8_t protocol) { coder_.Rebuild(protocol); }
    std::uint32_t Protocol() const { return coder_.Protocol(); }

    // Frames as VCI_CanFrame (extended flag, identifier without bit 31).
    bool Decode(SIGCODEC_Message* out, const VCI_CanFrame* frames, std::uint32_t count, bool idOnly);
    void Translate(const DbcMessage& msg, SIGCODEC_Message& out) const;
    bool Encode(const SIGCODEC_Message* record, std::vector<VCI_CanFrame>& frames);

    std::uint32_t MessageCount() const { return db_.Count(); }
    bool FirstMessage(SIGCODEC_Message* out);
    bool NextMessage(SIGCODEC_Message* out);
    bool MessageById(std::uint32_t id, SIGCODEC_Message* out) const;

    std::uint32_t NodeCount() const { return static_cast<std::uint32_t>(db_.Impl().Nodes().size()); }
    bool NodeAt(std::uint32_t index, SIGCODEC_NetworkNode* out) const;

    // The signal's value table, found with the handle's lookup rule; null when unknown.
    // `reading`, when given, receives how the texts of the table read.
    const std::vector<ValueDesc>* ValueTable(std::uint32_t messageId, std::string_view signalName,
                                             const plat::PageChoice** reading = nullptr) const;

private:
    DBCEx db_;
    DBCCoder coder_;
};

}  // namespace sigcodec
