#pragma once
#include "platform/TextPages.h"
// The signal database of one handle and the tolerant DBC reader that fills it:
// it understands the sections the decoder needs, skips every other line and
// logs what it cannot read; only a duplicate message identifier or an
// unreadable file fail a load.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sigcodec {

enum AttrValueType : std::uint32_t { kAttrInt = 0, kAttrHex = 1, kAttrFloat = 2, kAttrString = 3, kAttrEnum = 4 };

// Protocol as the database holds it.
enum : std::uint32_t { kProtocolJ1939 = 0, kProtocolCan = 1, kProtocolUnset = 2 };

// Size of the payload buffers of the coder: 255 packets of 7 bytes.
constexpr std::uint32_t kPayloadBytes = 1785;

struct AttrDefinition {
    std::string objectType;
    std::string name;
    std::uint32_t valueType = kAttrInt;
    std::string defaultText;
    std::int32_t defaultInt = 0;
    double defaultFloat = 0;
    std::uint32_t defaultHex = 0;
    std::vector<std::string> enumTexts;
    double floatMin = 0, floatMax = 0;
    std::int32_t intMin = 0, intMax = 0;
    std::uint32_t hexMin = 0, hexMax = 0;
};

struct AttrValue {
    std::string objectType;  // "BU_", "BO_", "SG_", "EV_", "" for the network, or as written
    std::string name;
    std::uint32_t messageId = 0;
    std::string objectName;
    std::uint32_t valueType = kAttrInt;  // of its definition
    std::string text;
    std::int32_t intValue = 0;
    double floatValue = 0;
    std::uint32_t hexValue = 0;
};

struct ValueDesc {
    double value;
    std::string text;
};

struct DbcSignal {
    std::string name;
    std::string muxIndicator;
    std::uint32_t muxValue = 0;
    std::uint32_t startBit = 0;
    std::uint32_t bitLength = 0;
    double factor = 1, offset = 0, minimum = 0, maximum = 0;
    std::string unit;
    std::string comment;
    bool motorola = false;
    bool isSigned = false;
    std::uint64_t raw = 0;  // last decoded raw value; raw of physical 0 after loading
    std::uint8_t valueType = 0;
    std::vector<AttrValue> attrs;
    std::vector<ValueDesc> values;
    std::uint32_t order = 0;  // position among the message's signals in the file
};

struct DbcMessage {
    std::uint32_t id = 0;  // as written: bit 31 set for extended identifiers
    std::uint32_t size = 0;
    std::string name;
    std::string transmitter;
    std::string comment;
    std::vector<DbcSignal> signalList;  // in order number
    std::vector<AttrValue> attrs;
    // How the texts of the file the message came from read (plat::ChooseFilePage): they are kept
    // as that file's bytes, and cut and read so.
    plat::PageChoice reading;
    // Signal indexes in the order of a message record: by start bit, then bit
    // length, then file order; only the first 256 signals of the file.
    std::vector<std::uint32_t> recordOrder;
    // Indexes into signalList in the order of the signals' names (one entry a name).
    std::vector<std::uint32_t> signalIndex;

    DbcSignal* FindSignal(std::string_view name);
    const DbcSignal* FindSignal(std::string_view name) const;
};

struct DbcNode {
    std::string name;
    std::vector<AttrValue> attrs;
};

// Bytes of the payload that a signal's bits occupy; false when they leave a
// buffer of `bufferBytes` (the walk of the coder would read or write outside).
bool SignalByteSpan(std::uint32_t startBit, std::uint32_t bitLength, bool motorola, std::uint32_t bufferBytes,
                    std::uint32_t* lsbPosition = nullptr);

class DBCImpl {
public:
    DBCImpl();

    bool Load(const std::string& path, bool merge);

    std::map<std::uint32_t, DbcMessage>& Messages() { return messages_; }
    const std::map<std::uint32_t, DbcMessage>& Messages() const { return messages_; }
    const std::vector<DbcNode>& Nodes() const { return nodes_; }
    std::uint32_t Protocol() const { return protocol_; }

    DbcMessage* MessageById(std::uint32_t id);
    DbcMessage* MessageByName(std::string_view name);
    DbcSignal* SignalOf(std::uint32_t messageId, std::string_view name);

private:
    bool Parse(std::string text);

    // Scanner.
    char Ch() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void Advance();
    void MoveTo(size_t p);  // forward only, at most to the end
    void ArriveAt(size_t p);  // forward over characters none of which is a line break
    void SkipBlanks();
    void SkipLine();
    std::string_view Token();
    std::string Quoted();
    std::string_view Rest() const { return std::string_view(text_).substr(pos_ < text_.size() ? pos_ : text_.size()); }
    void PushMark();
    bool PopMark();
    void DropMark() { marks_.pop_back(); }

    bool ParseBO();
    void ParseSignals(DbcMessage& msg);
    void ReadSignals(DbcMessage& msg, std::vector<DbcSignal>& list);  // the list of msg's signals
    void ParseBU();
    void ParseCM();
    void ParseBADef();
    void ParseBADefault();
    void ParseBA();
    void ParseVAL();
    void ParseSigValType();
    void SkipNS();
    void ReadValue(std::uint32_t valueType, AttrValue& out);
    void Finish();

    std::map<std::uint32_t, DbcMessage> messages_;
    std::vector<DbcNode> nodes_;
    std::unordered_map<std::string, size_t> nodeIndex_;
    std::unordered_map<std::string, std::uint32_t> nameIndex_;
    std::map<std::string, AttrDefinition> attrDefs_;

    std::string text_;
    plat::PageChoice reading_;
    plat::CharacterSteps steps_;  // through the characters of the text as reading_ reads them
    size_t pos_ = 0;
    size_t tokenStart_ = 0;
    std::int32_t line_ = 1;
    struct Mark {
        size_t tokenStart, pos;
        std::int32_t line;
    };
    std::vector<Mark> marks_;
    std::vector<DbcSignal> signalScratch_;
    std::vector<std::uint32_t> indexScratch_;
    std::string layoutText_;  // a signal's layout without blanks, kept for the next

    std::uint32_t protocol_ = kProtocolUnset;
    bool merge_ = false;
    bool signedNote_ = false;
};

}  // namespace sigcodec
