/*
 * Turns brace rules into binding objects and back, and carries values between a view model and a
 * widget through a DataBinding. RuleParser::Parse cuts a text into tokens; OnToken runs them
 * through a small state machine that gathers one key and one value and passes each finished pair
 * to the derived parser's OnKeyValue(key, value). That override fills the binding its parser
 * points to, which the static FromString functions create and return. State, key and value stay in
 * the parser between tokens, so a parser handles one text at a time.
 */
#include "bindery/vm/Binding.h"

#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/vm/ViewModel.h"

namespace vm {

DataBinding::DataBinding() : mode(TwoWay), trigger(Changing) {}
DataBinding::~DataBinding() {}

void DataBinding::AsOneWay() {
    // Once is kept; TwoWay and OneWayToModel both become OneWay.
    if (mode != Once) mode = OneWay;
}

bool DataBinding::GetPropW(ViewModel* vm, base::Value& value) {
    if (!vm || !vm->EvalProp(path, value)) return false;
    if (converter.empty()) return true;
    BINDERY_CHECK_TEXT(vm->HasConverter(this->converter), "vm->HasConverter(this->converter)", false);
    // The converter's output stays apart from its input and replaces value after the conversion.
    base::Value cvalue;
    BINDERY_CHECK_TEXT(vm->Convert(this->converter, value, cvalue), "vm->Convert(this->converter, value, cvalue)",
                       false);
    value = cvalue;
    return true;
}

bool DataBinding::SetPropW(ViewModel* vm, const base::Value& value, std::string& error) {
    if (!vm || !vm->HasProp(path)) {
        error = "no prop " + path;
        return false;
    }
    base::Value v(value);
    if (!converter.empty()) {
        if (!vm->HasConverter(converter)) {
            error = "no converter " + converter;
            return false;
        }
        base::Value cvalue;
        if (!vm->ConvertBack(converter, value, cvalue)) {
            error = "converter failed: " + converter;
            return false;
        }
        v = cvalue;
    }
    // Validation follows ConvertBack, so the validator judges the value in the form that is
    // stored, not the widget's form.
    if (!validator.empty()) {
        if (!vm->HasValidator(validator)) {
            error = "no validator " + validator;
            return false;
        }
        if (!vm->IsValidProp(validator, v, error)) return false;
    }
    return vm->SetPropW(path, v);
}

CommandBinding::CommandBinding() : close_window(false), update_model(false) {}
CommandBinding::~CommandBinding() {}

// ---------------------------------------------------------------------------

RuleParser::RuleParser() : state(STATE_START) {}
RuleParser::~RuleParser() {}

bool RuleParser::IEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && base::StrUtils::ToLower(a) == base::StrUtils::ToLower(b);
}

bool RuleParser::IsTrue(const std::string& text) { return IEqual(text, "true"); }

bool RuleParser::OnKeyValue() {
    // The pair is emptied whatever the handler returns; otherwise OnToken would append the next
    // value to this one.
    bool ok = OnKeyValue(key, value);
    key.clear();
    value.clear();
    return ok;
}

bool RuleParser::Parse(const std::string& text, const std::string& typeWord, const std::string& defaultKey) {
    type_word = typeWord;
    default_key = defaultKey;
    state = STATE_START;
    key.clear();
    value.clear();
    if (text.empty()) return true;

    const size_t n = text.size();
    size_t i = 0;
    bool inWord = false;
    size_t wordStart = 0;
    // Passes the whole text with the word's bounds, so OnToken can look back at the spaces in
    // front of it. Outside a word it does nothing, so separators and spaces can call it freely.
    auto endWord = [&](size_t end) {
        if (inWord) OnToken(text.substr(wordStart, end - wordStart), &text, wordStart, end);
        inWord = false;
    };
    while (i < n) {
        char c = text[i];
        // A quote opens a quoted token where no word is running; within a word, as in a"b, it is
        // an ordinary character. Separators and spaces between the quotes belong to the token, and
        // so do the quotes.
        if (c == '"' && !inWord) {
            // A quoted token runs to the next quote not directly after a backslash.
            size_t j = i + 1;
            while (j < n && !(text[j] == '"' && text[j - 1] != '\\')) ++j;
            if (j >= n) return true;  // never closed: dropped
            OnToken(text.substr(i, j + 1 - i), &text, i, j + 1);
            i = j + 1;
            continue;
        }
        if (c == ',' || c == '{' || c == '}' || c == '=') {
            endWord(i);
            OnToken(std::string(1, c), nullptr, i, i + 1);
        } else if (c == ' ') {
            endWord(i);
        } else if (!inWord) {
            inWord = true;
            wordStart = i;
        }
        ++i;
    }
    // The word that ends the text comes alone.
    if (inWord) OnToken(text.substr(wordStart), nullptr, wordStart, n);
    return true;
}

bool RuleParser::OnToken(const std::string& token, const std::string* source, size_t start, size_t end) {
    if (token == "{") return true;
    // The closing brace delivers the last pair, as no comma follows it.
    if (token == "}") {
        OnKeyValue();
        return true;
    }
    // One token can pass through several states. In {SetLanguage, Args=zh_CN} the token
    // SetLanguage is not the type word Command, so it goes on to STATE_FIRST and becomes the value
    // of the default key Name.
    for (;;) {
        switch (state) {
        case STATE_START:
            state = STATE_FIRST;
            if (IEqual(token, type_word)) return true;
            continue;  // the same token again, in the first-item state
        case STATE_FIRST:
            key = default_key;
            // A first item that is not the default key is a value, so {brp} means Path=brp, and
            // other keys belong after the first comma. In {Path=brp} STATE_KEY takes the token
            // Path again.
            if (!IEqual(token, default_key)) {
                value = token;
                state = STATE_VALUE;
                return true;
            }
            state = STATE_KEY;
            continue;
        case STATE_KEY:
            if (token == "=") {
                state = STATE_VALUE;
            } else if (token == ",") {
                // In {Path, Mode=OneWay} no equals sign follows the default key, so its own text
                // becomes the value and the path is "Path".
                if (IEqual(key, default_key)) {
                    value = key;
                    OnKeyValue();
                } else {
                    key = token;
                }
            } else {
                key = token;
            }
            return true;
        case STATE_VALUE:
            if (token == ",") {
                OnKeyValue();
                state = STATE_KEY;
            } else if (!source || value.empty()) {
                // The first piece of a value drops the spaces before it. An equals sign inside a
                // value has no source and is added as it is.
                value += token;
            } else {
                // Keep the spaces that stand in front of a later word.
                size_t from = start;
                while (from > 0 && (*source)[from - 1] == ' ') --from;
                // For Path=a b, from steps back over the space and value grows from "a" to "a b".
                // Spaces before a comma or brace are dropped, since no word follows to bring them
                // in.
                value += source->substr(from, end - from);
            }
            return true;
        default:
            state = STATE_START;
            return true;
        }
    }
}

// ---------------------------------------------------------------------------

bool DataBindingParser::OnKeyValue(const std::string& k, const std::string& v) {
    DataBinding* b = binding_;
    if (!b) return false;
    if (IEqual(k, "Path")) {
        // {Path} alone arrives with an empty value, and the lower-cased key becomes the path.
        if (v.empty() && b->path.empty()) b->path = base::StrUtils::ToLower(k);
        else b->path = v;
    } else if (IEqual(k, "Mode")) {
        // A text that matches no mode leaves the mode as it was, whereas an unknown trigger text
        // below means Explicit.
        if (v == "TwoWay") b->mode = DataBinding::TwoWay;
        else if (IEqual(v, "OneWay")) b->mode = DataBinding::OneWay;
        else if (IEqual(v, "Once")) b->mode = DataBinding::Once;
        else if (IEqual(v, "OneWayToModel")) b->mode = DataBinding::OneWayToModel;
    } else if (IEqual(k, "Converter")) {
        b->converter = v;
    } else if (IEqual(k, "Validator")) {
        b->validator = v;
    } else if (IEqual(k, "Trigger")) {
        if (IEqual(v, "Changed")) b->trigger = DataBinding::Changed;
        else if (IEqual(v, "Changing")) b->trigger = DataBinding::Changing;
        else b->trigger = DataBinding::Explicit;
    } else {
        b->extras[base::StrUtils::ToLower(k)] = v;
    }
    return true;
}

DataBinding* DataBindingParser::FromString(const std::string& text) {
    BINDERY_CHECK_TEXT(text.size() > 2, "str.size() > 2", nullptr);
    DataBinding* b = new DataBinding();
    DataBindingParser parser(b);
    parser.Parse(text, "Binding", "Path");
    return b;
}

bool DataBindingParser::FromString(const std::string& text, std::vector<DataBinding*>& out) {
    size_t i = 0;
    const size_t n = text.size();
    // Runs of line-end characters count as one break, so Windows line ends and blank lines add no
    // rules.
    while (i < n) {
        while (i < n && (text[i] == '\r' || text[i] == '\n')) ++i;
        size_t start = i;
        while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
        if (i > start) {
            if (DataBinding* b = FromString(text.substr(start, i - start))) out.push_back(b);
        }
    }
    return true;
}

std::string DataBindingParser::ToString(const DataBinding* b) {
    if (!b) return std::string();
    // Path, Trigger and Mode are written even at their defaults: {Binding Path=brp,
    // Trigger=Changing, Mode=TwoWay}.
    std::string s = "{Binding Path=" + b->path;
    s += ", Trigger=";
    s += b->trigger == DataBinding::Changed ? "Changed" : (b->trigger == DataBinding::Explicit ? "Explicit" : "Changing");
    s += ", Mode=";
    switch (b->mode) {
    case DataBinding::OneWayToModel: s += "OneWayToModel"; break;
    case DataBinding::Once: s += "Once"; break;
    case DataBinding::OneWay: s += "OneWay"; break;
    default: s += "TwoWay"; break;
    }
    if (!b->converter.empty()) s += ", Converter=" + b->converter;
    if (!b->validator.empty()) s += ", Validator=" + b->validator;
    s += "}";
    return s;
}

bool CommandBindingParser::OnKeyValue(const std::string& k, const std::string& v) {
    CommandBinding* b = binding_;
    if (!b) return false;
    if (IEqual(k, "Name")) {
        b->name = v;
    } else if (IEqual(k, "Args")) {
        b->args = v;
    } else if (IEqual(k, "CloseWindow")) {
        b->close_window = IsTrue(v);
    } else if (IEqual(k, "UpdateModel")) {
        b->update_model = IsTrue(v);
    } else if (IEqual(k, "Triggers") || IEqual(k, "Trigger")) {
        size_t from = 0, bar;
        // For "Clicked|Changed" bar is 7, so "Clicked" is stored and from becomes 8; "Changed" is
        // added after the loop. An empty piece between two bars is kept, one after the last bar is
        // not.
        while ((bar = v.find('|', from)) != std::string::npos) {
            b->triggers.push_back(v.substr(from, bar - from));
            from = bar + 1;
        }
        if (from < v.size()) b->triggers.push_back(v.substr(from));
    }
    return true;
}

CommandBinding* CommandBindingParser::FromString(const std::string& text) {
    // There is no length check here: an empty text gives a binding with the constructor's
    // defaults.
    CommandBinding* b = new CommandBinding();
    CommandBindingParser parser(b);
    parser.Parse(text, "Command", "Name");
    return b;
}

std::string CommandBindingParser::ToString(const CommandBinding* b) {
    if (!b) return std::string();
    std::string s = "{Command Name=" + b->name;
    if (!b->args.empty()) s += ", Args=" + b->args;
    if (b->close_window) s += ", CloseWindow=True";
    if (b->update_model) s += ", UpdateModel=True";
    if (!b->triggers.empty()) {
        s += ", Triggers=";
        for (size_t i = 0; i < b->triggers.size(); ++i) {
            if (i) s += '|';
            s += b->triggers[i];
        }
    }
    s += "}";
    return s;
}

}  // namespace vm
