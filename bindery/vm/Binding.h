#pragma once
// Binding rules: the brace texts that tie widget properties to view-model
// properties ("{Path=brp, Mode=OneWay}") and widget signals to commands
// ("{SetLanguage, Args=zh_CN}"), their parsers and their text forms.
#include <map>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/base/RefObj.h"
#include "bindery/base/Value.h"

namespace vm {

class ViewModel;

class BINDERY_API DataBinding : public base::RefObj<DataBinding>, public base::NoneClonable {
public:
    enum { TwoWay = 0, OneWay = 1, OneWayToModel = 2, Once = 3 };
    enum { Changed = 0, Changing = 1, Explicit = 2 };

    DataBinding();
    ~DataBinding() override;

    void AsOneWay();
    // Reads path (a property or an expression) through the converter.
    bool GetPropW(ViewModel* vm, base::Value& value);
    // Writes a widget's value back through converter and validator.
    bool SetPropW(ViewModel* vm, const base::Value& value, std::string& error);

    std::map<std::string, std::string> extras;  // other keys, lower-cased
    int mode;
    std::string path;
    std::string converter;
    std::string validator;
    int trigger;
};

class BINDERY_API CommandBinding : public base::RefObj<CommandBinding>, public base::NoneClonable {
public:
    CommandBinding();
    ~CommandBinding() override;

    std::string name;
    std::string args;
    std::vector<std::string> triggers;
    bool close_window;
    bool update_model;
};

class BINDERY_API RuleParser {
public:
    enum { STATE_START = 0, STATE_FIRST = 1, STATE_KEY = 3, STATE_VALUE = 4 };

    RuleParser();
    virtual ~RuleParser();
    virtual bool OnKeyValue(const std::string& key, const std::string& value) = 0;

    static bool IEqual(const std::string& a, const std::string& b);
    static bool IsTrue(const std::string& text);

protected:
    bool Parse(const std::string& text, const std::string& typeWord, const std::string& defaultKey);
    // Hands the current key and value over and empties both.
    bool OnKeyValue();
    // source is null for one-character tokens and for the word that ends the text.
    bool OnToken(const std::string& token, const std::string* source, size_t start, size_t end);

    std::string key;
    std::string value;
    std::string type_word;
    std::string default_key;
    int state;
};

class BINDERY_API DataBindingParser : public RuleParser {
public:
    explicit DataBindingParser(DataBinding* binding) : binding_(binding) {}
    bool OnKeyValue(const std::string& key, const std::string& value) override;

    // The caller owns the result (Unref); null for a text shorter than 3 characters.
    static DataBinding* FromString(const std::string& text);
    // One rule per line; appends every rule made.
    static bool FromString(const std::string& text, std::vector<DataBinding*>& out);
    static std::string ToString(const DataBinding* binding);

private:
    using RuleParser::OnKeyValue;
    DataBinding* binding_;
};

class BINDERY_API CommandBindingParser : public RuleParser {
public:
    explicit CommandBindingParser(CommandBinding* binding) : binding_(binding) {}
    bool OnKeyValue(const std::string& key, const std::string& value) override;

    static CommandBinding* FromString(const std::string& text);
    static std::string ToString(const CommandBinding* binding);

private:
    using RuleParser::OnKeyValue;
    CommandBinding* binding_;
};

}  // namespace vm
