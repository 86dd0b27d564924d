#pragma once
// A line-oriented reader for the subset of the DBC format this library serves. It never
// stops early: a malformed item is reported through the load error callback, abandoned,
// and the scan goes on with the rest of the text.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dbc/sigbase/InternTable.h"
#include "dbc/sigbase/SigBase.h"
#include "platform/TextPages.h"

namespace sigbase {

struct ParsedAttrDef {
    const char* objectKind = nullptr;   // "" for network, or the interned "BU_", "BO_", "SG_", "EV_"
    const char* name = nullptr;
    std::uint32_t type = SIGBASE_ATTR_INT;
    std::int32_t intMin = 0, intMax = 0;
    std::uint32_t hexMin = 0, hexMax = 0;
    double floatMin = 0, floatMax = 0;
    std::vector<const char*> enumTexts;
    const char* defaultText = nullptr;
    std::int32_t defaultInt = 0;
    double defaultFloat = 0;
    std::uint32_t defaultHex = 0;
};

struct ParsedAttrValue {
    const char* objectKind = nullptr;
    const char* name = nullptr;
    std::uint32_t messageId = 0;
    const char* objectName = nullptr;
    const ParsedAttrDef* def = nullptr;
    const char* text = nullptr;   // STRING and ENUM
    std::int32_t intValue = 0;
    double floatValue = 0;
    std::uint32_t hexValue = 0;
};

struct ParsedNode {
    const char* name = nullptr;
    std::vector<ParsedAttrValue> attributes;
};

struct ParsedSignal {
    const char* name = nullptr;
    const char* muxIndicator = nullptr;   // as written: "", "M", "m<digits>" or another identifier
    std::uint32_t muxValue = 0;
    std::uint32_t startBit = 0;
    std::uint32_t length = 0;
    std::uint8_t motorola = 0;
    std::uint8_t isSigned = 0;
    double factor = 0, offset = 0, minimum = 0, maximum = 0;
    const char* unit = nullptr;
    std::vector<const ParsedNode*> receivers;
    const char* comment = nullptr;
    std::uint32_t valueType = 0;
    std::vector<std::pair<double, const char*>> valueDescriptions;
    std::vector<ParsedAttrValue> attributes;
    std::uint32_t position = 0;
};

struct ParsedMessage {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    const char* name = nullptr;
    const ParsedNode* transmitter = nullptr;
    const char* comment = nullptr;
    std::vector<ParsedAttrValue> attributes;
    std::unordered_map<const char*, ParsedSignal*> signalsByName;   // keyed by interned name
    std::vector<std::unique_ptr<ParsedSignal>> signals;             // file order
    const ParsedSignal* multiplexor = nullptr;
    std::set<std::uint32_t> muxValues;

    ParsedSignal* FindSignal(const char* internedName) const;
};

class DbcParser {
public:
    DbcParser();

    // Drops the parsed model; interned texts stay.
    void Reset();
    bool HasContent() const { return hasContent_; }

    // Parses a whole file's text. `path` goes into every error report.
    void Parse(std::string_view text, const char* path, SIGBASE_ErrorCallback callback, void* context);

    // The network attributes after a parse: every network definition with its given value,
    // or a value made of the definition's defaults.
    std::vector<ParsedAttrValue> NetworkAttributes() const;

    const std::vector<std::unique_ptr<ParsedNode>>& Nodes() const { return nodes_; }
    const std::vector<std::unique_ptr<ParsedMessage>>& Messages() const { return messages_; }
    const ParsedNode* FindNode(const char* name) const;
    InternTable& Interned() { return intern_; }

    // How the file's bytes above 0x7F were read: UTF-8 or a code page, weighed over the whole file
    // as every file from another tool is (plat::ChoosePage).
    const plat::PageChoice& Reading() const { return page_; }

private:
    struct Position {
        const char* cursor;
        const char* tokenStart;
        std::int32_t line;
    };

    char Cur() const { return cursor_ < end_ ? *cursor_ : '\0'; }
    bool AtEnd() const { return cursor_ >= end_; }
    Position Save() const { return {cursor_, tokenStart_, line_}; }
    void Restore(const Position& p);
    void SkipBlanks();
    const char* ReadIdentifier();
    const char* ReadQuoted(bool convert);
    void EndLine();
    void CountLineEnd(const char* at);
    void Report(std::int32_t kind, std::int32_t element, const char* name);

    void ParseNewSymbols();
    void ParseNodes();
    void ParseMessage();
    bool ParseSignalBlock(ParsedMessage& message);
    bool ParseSignal(ParsedMessage& message, const char* name);
    void ParseComment();
    void ParseValueDescriptions();
    void ParseSignalValueType();
    void ParseAttributeDefinition();
    void ParseAttributeDefault();
    void ParseAttributeValue();
    // Reads a value of the definition's type into the value fields given.
    void ReadTypedValue(const ParsedAttrDef& def, const char** text, std::int32_t* i, double* f, std::uint32_t* u);

    ParsedMessage* FindMessage(std::uint64_t id) const;
    ParsedSignal* FindSignal(std::uint64_t id, const char* name) const;
    ParsedNode* FindNodeMutable(const char* name) const;

    InternTable intern_;
    struct Keywords {
        const char *cm, *ba, *baDef, *baDefDef, *bo, *ns, *bu, *sg, *ev, *val, *sigValType, *vectorXxx, *empty;
    } kw_;

    // scanner
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
    const char* cursor_ = nullptr;
    const char* tokenStart_ = nullptr;
    std::int32_t line_ = 1;
    plat::PageChoice page_;
    plat::CharacterSteps steps_;  // through the characters of the text as page_ reads them
    const char* path_ = nullptr;
    SIGBASE_ErrorCallback callback_ = nullptr;
    void* context_ = nullptr;
    _SIGBASEFileError error_{};

    // model
    bool hasContent_ = false;
    std::vector<std::unique_ptr<ParsedNode>> nodes_;
    std::unordered_map<const char*, ParsedNode*> nodesByName_;
    std::vector<std::unique_ptr<ParsedMessage>> messages_;
    std::unordered_map<std::uint32_t, ParsedMessage*> messagesById_;
    std::unordered_map<const char*, std::unique_ptr<ParsedAttrDef>> definitions_;
    std::vector<const ParsedAttrDef*> networkDefinitions_;
    std::unordered_map<const char*, ParsedAttrValue> networkValues_;
};

}  // namespace sigbase
