#pragma once
// One handle's database: the library-owned records built from a parsed DBC file and the
// indexes behind every lookup. Read-only between loads, so lookups may run in parallel.
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbc/sigbase/DbcParser.h"
#include "dbc/sigbase/SigBase.h"

namespace sigbase {

struct AttributeEntry {
    SIGBASE_Attribute rec{};
    std::vector<const char*> enumTexts;   // null-terminated
};

struct NodeEntry {
    SIGBASE_NetworkNode rec{};
    std::vector<const SIGBASE_Attribute*> attributes;
};

struct SignalEntry {
    SIGBASE_Signal rec{};
    std::vector<const SIGBASE_NetworkNode*> receivers;
    std::vector<SIGBASE_ValDesc> valueDescriptions;
    std::vector<const SIGBASE_ValDesc*> valueDescriptionPtrs;
    std::vector<const SIGBASE_Attribute*> attributes;
};

struct MessageEntry {
    SIGBASE_Message rec{};
    std::vector<std::unique_ptr<SignalEntry>> owned;          // file order
    std::vector<const SIGBASE_Signal*> fileOrder;
    std::vector<const SIGBASE_Signal*> nameOrder;
    std::map<std::string_view, const SIGBASE_Signal*> byName;  // byte-wise ascending
    std::vector<const SIGBASE_Signal*> signalArray;            // null-terminated, as published
    std::vector<const SIGBASE_Attribute*> attributes;          // null-terminated
    // Multiplexer value to the signals active at it, in signal array order.
    std::map<std::uint64_t, std::vector<const SIGBASE_Signal*>> muxLists;

    const SIGBASE_Signal* FindSignal(std::string_view name) const;
    const std::vector<const SIGBASE_Signal*>& InOrder(bool byName) const { return byName ? nameOrder : fileOrder; }
};

// Bit 31 of a message identifier: the frame is extended (29-bit).
constexpr std::uint32_t kExtendedFlag = 0x80000000u;

// The parameter group number of a 29-bit identifier (PDU1 leaves the destination out).
std::uint32_t PgnOf(std::uint32_t id);

class SignalDatabase {
public:
    SIGBASE_Status Load(const char* path, SIGBASE_ErrorCallback callback, void* context);
    void Unload();

    std::uint8_t signalOrder = 1;
    std::uint8_t j1939 = 0;

    std::size_t MessageCount() const { return messages_.size(); }
    const MessageEntry* MessageAt(std::size_t index) const { return messages_[index].get(); }
    // Exact identifier first, then the J1939 parameter-group match with 0xFE wildcards.
    const MessageEntry* FindMessage(std::uint32_t id) const;
    const MessageEntry* FindByRecord(const SIGBASE_Message* record) const;
    const MessageEntry* FindByName(std::string_view name) const;
    std::vector<const MessageEntry*> MessagesByPgn(std::uint32_t pgn) const;

    const std::vector<const SIGBASE_NetworkNode*>& Nodes() const { return nodeList_; }
    const SIGBASE_NetworkNode* FindNode(std::string_view name) const;
    const NodeEntry* FindNodeEntry(std::string_view name) const;

    const std::vector<const SIGBASE_Attribute*>& NetworkAttributes() const { return networkList_; }
    const SIGBASE_Attribute* FindNetworkAttribute(std::string_view name) const;

private:
    SIGBASE_Status Build();
    const SIGBASE_Attribute* MakeAttribute(const ParsedAttrValue& value, std::uint32_t objectKind, const void* owner);
    void BuildMessage(const ParsedMessage& parsed);

    DbcParser parser_;
    bool loaded_ = false;
    std::vector<std::unique_ptr<AttributeEntry>> attributeStore_;
    std::vector<std::unique_ptr<NodeEntry>> nodeStore_;
    std::vector<const SIGBASE_NetworkNode*> nodeList_;
    std::unordered_map<std::string_view, NodeEntry*> nodesByName_;
    std::vector<const SIGBASE_Attribute*> networkList_;
    std::unordered_map<std::string_view, const SIGBASE_Attribute*> networkByName_;
    std::vector<std::unique_ptr<MessageEntry>> messages_;
    std::unordered_map<std::uint32_t, MessageEntry*> byId_;
    std::unordered_map<const SIGBASE_Message*, MessageEntry*> byRecord_;
    std::multimap<std::uint32_t, MessageEntry*> byPgn_;
};

}  // namespace sigbase
